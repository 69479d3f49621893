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
#include "tests/support/mockwell_install.h"

namespace {

TEST(CloudRoad, EveryFifthReadingReachesThePeer) {
    InstallMockwell();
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

    // Values of the requests until three have come; then the readings stop, the task ends
    // and what it did not post is still queued.
    std::vector<std::pair<double, double>> posted; // (time, value)
    const auto take = [&](const SPeerRequest& request) {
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
    };
    SPeerRequest request;
    while (posted.size() < 3) {
        ASSERT_TRUE(peer.NextRequest(request));
        take(request);
    }
    doc->GetTimingManager().ClearTimings();
    const auto connector = nubravor::CurrentConnector();
    const auto task = connector->GetAutoFlushTask();
    QKV_shutdown();
    ASSERT_TRUE(task->WaitUntilEnded(std::chrono::seconds(20)));
    // Each request was written out before its reply, so all are in by now.
    while (peer.NextRequest(request, std::chrono::milliseconds(100))) take(request);
    for (const nubravor::SValueRecord& record : connector->CopyQueue()) posted.emplace_back(record.time, record.value);

    CChannel* read = nullptr;
    ASSERT_TRUE(local->GetChannelList().FindChannel("Wave", read));
    EXPECT_EQ(posted.size(), read->GetHistoryCount() / 5) << "every fifth reading";
    const double bias = GetTimeZoneBias();
    for (const auto& [time, value] : posted) {
        // The device's reading at its own time, sent in universal time (two decimals).
        EXPECT_NEAR(value, std::sin((time + bias) / 3), 0.01);
    }
    doc->OnCloseDocument();
}

} // namespace
