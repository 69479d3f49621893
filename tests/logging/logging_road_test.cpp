// Points on their way into running sets: the simulated device read by a running document
// reaches the Local connection's sets through its channels, converted or unconverted.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "channels/channel.h"
#include "core/number_format.h"
#include "channels/channel_list.h"
#include "devices/timing_manager.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "logging/logging_list.h"
#include "platform/event.h"
#include "platform/install_folder.h"
#include "tests/logging/logging_fixture.h"
#include "tests/support/mockwell_install.h"

namespace {

// What a set's write cycles wrote for its one channel: (time, value) of the first row
// with a value, and a wake-up when it arrives.
struct SFirstRow {
    void operator()(const SLoggingRows& rows) {
        std::lock_guard guard(mutex);
        if (rows.RowCount() == 0 || rows.Values[1] == kNaN || written.Wait(0)) return;
        time = rows.Values[0];
        value = rows.Values[1];
        names = rows.Names;
        written.Set();
    }
    std::mutex mutex;
    CEvent written{true, false};
    double time = 0;
    double value = 0;
    std::vector<std::string> names;
};

TEST(LoggingRoad, RunningSetsOfTheLocalConnectionLogTheDevicesReadings) {
    InstallMockwell();
    auto doc = std::make_unique<CControlDoc>();
    doc->OnNewDocument();
    CConnection* local = nullptr;
    ASSERT_TRUE(doc->GetConnectionList().FindConnection("Local", local));
    CChannel channel;
    channel.Name = "Wave";
    channel.DeviceId = kMockwellId;
    channel.DeviceNumber = 1;
    channel.Channel = 2;
    channel.Timing = 0.1;
    ASSERT_TRUE(local->GetChannelList().AddOrUpdateChannel(channel, "Local"));

    CLoggingList& list = local->GetLoggingList();
    SFirstRow converted;
    SFirstRow raw;
    for (const char* name : {"Converted", "Raw"}) {
        ASSERT_TRUE(list.AddSet(name));
        CLogging& set = *list.FindSet(name);
        ASSERT_TRUE(Call(set, "AddChannel(\"Wave\", 9)"));
        set.EditSettings([&](SLoggingSettings& s) {
            s.ExcelTime = 0;
            s.RefreshRate = 0.2;
            s.LogUnconverted = std::string(name) == "Raw";
            s.FileName = std::string(name) + ".csv";
        });
        set.SetRowSinkForTesting(std::string(name) == "Raw" ? std::function<void(const SLoggingRows&)>(std::ref(raw))
                                                             : std::ref(converted));
        set.Start();
    }
    doc->GetTimingManager().RebuildTimingGroups();
    // Points wait one second before a cycle takes them.
    EXPECT_TRUE(converted.written.Wait(20000));
    EXPECT_TRUE(raw.written.Wait(20000));
    doc->GetTimingManager().ClearTimings();
    list.StopAll();

    for (SFirstRow* rows : {&converted, &raw}) {
        std::lock_guard guard(rows->mutex);
        EXPECT_EQ(rows->names, (std::vector<std::string>{"TheTime", "Wave"}));
        EXPECT_NEAR(rows->value, std::sin(rows->time / 3), 1e-9) << "the device's reading at its own time";
    }
    doc->OnCloseDocument();
    for (const char* file : {"Converted.csv", "Raw.csv"}) {
        std::ifstream in(GetInstallationFolder() + file);
        std::string header;
        std::getline(in, header);
        EXPECT_EQ(header, "TheTime,Wave\r") << file;
    }
}

} // namespace
