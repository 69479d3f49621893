// make_demo: writes the example documents through the program's own classes.
//
//   make_demo examples/demo.ctl
//       channels of the simulated device read at different timings, one of them through
//       a conversion, a calculated virtual channel over two of them, and a start page with
//       their newest values, a gauge and a graph of the sine;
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
#include "components/value_component.h"
#include "pages/page.h"
#include "platform/install_folder.h"
#include "tools/make_demo/start_page.h"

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

// The value component's type code (as the page's "Add" menu makes it).
constexpr int kValueCode = 1;

// The device channels under their registers, "Setpoint" (register 100) and "Level"
// (register 10100, a float) that take what masters write, and a Modbus TCP slave on a TCP
// server port listening on 1502.
// The values example: the demo's channels and a start page of 200 values of the 10 Hz
// channel, in a grid of 8 columns by 25 rows.
bool AddValuesPage(CControlDoc& document) {
    CPage* page = document.GetPageCount() > 0 ? document.GetPage(0) : nullptr;
    if (!page) return false;
    page->m_bInitialPage = 1;
    for (int i = 0; i < 200; ++i) {
        const int32_t left = 10 + (i % 8) * 150;
        const int32_t top = 10 + (i / 8) * 32;
        auto* value = dynamic_cast<CDisplayValueComponent*>(page->CreateComponent(kValueCode, left, top, left + 140, top + 28));
        if (!value) return false;
        value->strCaption = "W" + std::to_string(i);
        value->strExpression = "Wave[0] + " + std::to_string(i);
        value->strUnits = "V";
        value->Precision = 3;
    }
    return true;
}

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
    const bool values = argc == 3 && std::string(argv[1]) == "--values";
    const std::string last = argc > 1 ? argv[argc - 1] : "";
    if (argc == 2 && (last == "--help" || last == "-h")) {
        std::cout << "usage: make_demo [--modbus-slave | --values] FILE.ctl\n"
                     "  writes the example document FILE.ctl (with --modbus-slave: the Modbus slave example; with\n"
                     "  --values: a page of 200 values of the 10 Hz channel)\n";
        return 0;
    }
    // A document is never named like an option.
    if ((argc != 2 && !modbus && !values) || last.empty() || last[0] == '-') {
        std::cerr << "usage: make_demo [--modbus-slave | --values] FILE.ctl\n";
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
    const bool added = modbus   ? AddModbusSlave(document, *local, registry)
                       : values ? AddDemo(*local, *virtuals) && AddValuesPage(document)
                                : AddDemo(*local, *virtuals) && AddStartPage(document);
    std::string error;
    if (!added || !document.OnSaveDocument(argv[argc - 1], &error)) {
        std::cerr << "make_demo: " << (added ? error : "a channel could not be added") << '\n';
        document.OnCloseDocument();
        return 1;
    }
    document.OnCloseDocument();
    return 0;
}
