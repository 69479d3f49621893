// make_demo: writes the example document examples/demo.ctl through the program's own
// classes: channels of the simulated device read at different timings, one of them
// through a conversion, and a calculated virtual channel over two of them.
//
//   make_demo examples/demo.ctl
//
// It lies in the build folder, which is its installation folder (where the device files
// are installed). The document names that folder's persist folder, so it belongs to one
// checkout and build: tools/run writes it afresh each time.
// Exit status: 0 when the document was written, 1 when it could not be, 2 for bad usage.
#include <iostream>
#include <string>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/v_channel.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "platform/install_folder.h"

namespace {

constexpr int32_t kMockwellId = 8; // the simulated device, as its device file declares it

bool AddLocalChannel(CConnection& local, const std::string& name, int32_t ioType, uint32_t number, double timing,
                     const std::string& conversion = "None") {
    CChannel channel;
    channel.Name = name;
    channel.DeviceId = kMockwellId;
    channel.DeviceNumber = 1;
    channel.IOType = ioType;
    channel.Channel = number;
    channel.Timing = timing;
    channel.strConversion = conversion;
    channel.HistoryLength = 600;
    return local.GetChannelList().AddOrUpdateChannel(channel, "Local") != 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_demo FILE.ctl\n";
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
    // A sine every tenth of a second, a slower one every second (A to D and Dig In),
    // and random values of channel 10 every half second, scaled to percent.
    local->GetConversionList().Add("Percent", "Value * 10");
    CVChannel sum;
    sum.Name = "Sum";
    sum.Expression = "Wave[0] + Slow[0]";
    const bool added = AddLocalChannel(*local, "Wave", 0, 2, 0.1) && AddLocalChannel(*local, "Slow", 3, 5, 1.0) &&
                       AddLocalChannel(*local, "Noise", 6, 10, 0.5, "Percent") &&
                       virtuals->GetChannelList().AddOrUpdateChannel(sum, "V");
    std::string error;
    if (!added || !document.OnSaveDocument(argv[1], &error)) {
        std::cerr << "make_demo: " << (added ? error : "a channel could not be added") << '\n';
        document.OnCloseDocument();
        return 1;
    }
    document.OnCloseDocument();
    return 0;
}
