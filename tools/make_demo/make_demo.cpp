// make_demo: writes the example documents through the program's own classes.
//
//   make_demo examples/demo.ctl
//       channels of the simulated device read at different timings, one of them through
//       a conversion, and a calculated virtual channel over two of them;
//   make_demo --modbus-slave examples/modbus-slave.ctl
//       the same device channels served to Modbus masters by a Modbus TCP slave on port
//       1502, and two channels that masters write.
//
// It lies in the build folder, which is its installation folder (where the device files
// are installed). The document names that folder's persist folder, so it belongs to one
// checkout and build: tools/run writes it afresh each time.
// Exit status: 0 when the document was written, 1 when it could not be, 2 for bad usage.
#include <iostream>
#include <memory>
#include <string>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/v_channel.h"
#include "comm/comm_device.h"
#include "comm/comm_eserver.h"
#include "core/object_registry.h"
#include "devices/data_acquire.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "platform/install_folder.h"

namespace {

constexpr int32_t kMockwellId = 8; // the simulated device, as its device file declares it

// A channel of the simulated device; deviceId 0 makes a channel of no device.
bool AddLocalChannel(CConnection& local, const std::string& name, int32_t ioType, uint32_t number, double timing,
                     const std::string& conversion = "None", uint32_t modbusRegister = 0,
                     int32_t deviceId = kMockwellId) {
    CChannel channel;
    channel.Name = name;
    channel.DeviceId = deviceId;
    channel.DeviceNumber = 1;
    channel.IOType = ioType;
    channel.Channel = number;
    channel.Timing = timing;
    channel.strConversion = conversion;
    channel.HistoryLength = 600;
    channel.ModbusRegister = modbusRegister;
    return local.GetChannelList().AddOrUpdateChannel(channel, "Local") != 0;
}

// A sine every tenth of a second, a slower one every second (A to D and Dig In), and
// random values of channel 10 every half second, scaled to percent; with registers, the
// sine and the slow channel are published as floats (registers 10000 and 10002) and the
// noise as an integer (register 1).
bool AddDeviceChannels(CConnection& local, bool withRegisters) {
    local.GetConversionList().Add("Percent", "Value * 10");
    return AddLocalChannel(local, "Wave", 0, 2, 0.1, "None", withRegisters ? 10000 : 0) &&
           AddLocalChannel(local, "Slow", 3, 5, 1.0, "None", withRegisters ? 10002 : 0) &&
           AddLocalChannel(local, "Noise", 6, 10, 0.5, "Percent", withRegisters ? 1 : 0);
}

bool AddDemo(CConnection& local, CConnection& virtuals) {
    CVChannel sum;
    sum.Name = "Sum";
    sum.Expression = "Wave[0] + Slow[0]";
    return AddDeviceChannels(local, false) && virtuals.GetChannelList().AddOrUpdateChannel(sum, "V");
}

// The device channels under their registers, "Setpoint" (register 100) and "Level"
// (register 10100, a float) that take what masters write, and a Modbus TCP slave on a TCP
// server port listening on 1502.
bool AddModbusSlave(CControlDoc& document, CConnection& local, CObjectRegistry& registry) {
    if (!AddDeviceChannels(local, true) || !AddLocalChannel(local, "Setpoint", 0, 0, 0, "None", 100, 0) ||
        !AddLocalChannel(local, "Level", 0, 0, 0, "None", 10100, 0))
        return false;
    auto* server = new CCommEServer;
    server->SetName("ModbusPort");
    server->Port = 1502;
    document.GetDataAcquire().GetCommPorts().Add("ModbusPort", registry.RegisterObject(server));
    auto slave = std::make_unique<CCommDevice>();
    slave->SetName("ModbusSlave");
    slave->SetId(9000); // an id no device file uses
    slave->SetPortName("ModbusPort");
    slave->SetProtocolName("ModbusTCP Slave");
    document.GetDataAcquire().GetDeviceList().AddDevice(std::move(slave));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool modbus = argc == 3 && std::string(argv[1]) == "--modbus-slave";
    if (argc != 2 && !modbus) {
        std::cerr << "usage: make_demo [--modbus-slave] FILE.ctl\n";
        return 2;
    }
    InitInstallationFolder();
    CObjectRegistry registry;
    CControlDoc document;
    document.OnNewDocument();
    CConnection* local = nullptr;
    CConnection* virtuals = nullptr;
    if (!document.GetConnectionList().FindConnection("Local", local) ||
        !document.GetConnectionList().FindConnection("V", virtuals)) {
        std::cerr << "make_demo: the new document lacks its connections\n";
        return 1;
    }
    const bool added = modbus ? AddModbusSlave(document, *local, registry) : AddDemo(*local, *virtuals);
    std::string error;
    if (!added || !document.OnSaveDocument(argv[argc - 1], &error)) {
        std::cerr << "make_demo: " << (added ? error : "a channel could not be added") << '\n';
        document.OnCloseDocument();
        return 1;
    }
    document.OnCloseDocument();
    return 0;
}
