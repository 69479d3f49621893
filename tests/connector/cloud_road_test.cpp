// A channel of the simulated device marked for the cloud reaches the peer with every
// fifth reading, in universal time.
#include <cmath>
#include <filesystem>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/clock.h"
#include "devices/timing_manager.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "platform/install_folder.h"
#include "tests/connector/connector_fixture.h"

namespace {

constexpr int32_t kMockwellId = 8; // as the installed device file declares it

TEST(CloudRoad, EveryFifthReadingReachesThePeer) {
    const std::string folder = GetInstallationFolder();
    for (const char* file : {"Mockwell.so", "Mockwell.dds"})
        std::filesystem::copy_file(std::string(KV_PLUGIN_BUILD_DIR) + file, folder + file,
                                   std::filesystem::copy_options::skip_existing);
    CTestPeer peer;
    auto doc = std::make_unique<CControlDoc>();
    doc->OnNewDocument();
    CConnection* local = nullptr;
    ASSERT_TRUE(doc->GetConnectionList().FindConnection("Local", local));
    CChannel channel;
    channel.Name = "Wave";
    channel.DeviceId = kMockwellId;
    channel.DeviceNumber = 1;
    channel.Channel = 2;
    channel.Timing = 0.02;
    channel.Nubrava = 1;
    channel.NubravaInterval = 5;
    ASSERT_TRUE(local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
    doc->GetNubravaObject().SetSettings("road", "svc", "127.0.0.1", 80);
    doc->GetTimingManager().RebuildTimingGroups();

    // Values of the requests until three have come.
    std::vector<std::pair<double, double>> posted; // (time, value)
    while (posted.size() < 3) {
        SPeerRequest request;
        ASSERT_TRUE(peer.NextRequest(request));
        Json::Value body;
        std::string errors;
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        ASSERT_TRUE(reader->parse(request.body.data(), request.body.data() + request.body.size(), &body, &errors));
        EXPECT_EQ(body["c"].asString(), "road");
        for (const Json::Value& record : body["data"]) {
            EXPECT_EQ(record[0].asString(), "Wave");
            posted.emplace_back(record[1].asDouble(), record[2].asDouble());
        }
    }
    doc->GetTimingManager().ClearTimings();

    const double bias = GetTimeZoneBias();
    for (size_t i = 0; i < posted.size(); ++i) {
        const auto [time, value] = posted[i];
        // The device's reading at its own time, sent in universal time (two decimals).
        EXPECT_NEAR(value, std::sin((time + bias) / 3), 0.01);
        if (i > 0) EXPECT_GE(time - posted[i - 1].first, 5 * 0.02 - 0.015) << "every fifth reading";
    }
    doc->OnCloseDocument();
}

} // namespace
