// The simulated device in a running document: timing groups read its channels through
// the plug-in device, the readings reach the histories and persist files, several groups
// call into the library at once, and a shut-down device loads the library again on its
// next use.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/raw_data.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/section_lock.h"
#include "devices/data_acquire.h"
#include "devices/device_list.h"
#include "devices/legacy_device.h"
#include "devices/timing_manager.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/value.h"
#include "platform/install_folder.h"
#include "sequences/sequence.h"
#include "tests/support/mockwell_install.h"

namespace {

bool IsMockwellMapped() {
    const std::string path = GetInstallationFolder() + "Mockwell.so";
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

struct SRow {
    double time;
    double value;
};

class MockwellDocumentTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InstallMockwell(); }

    void SetUp() override {
        m_doc = std::make_unique<CControlDoc>();
        m_doc->OnNewDocument();
        CConnection* local = nullptr;
        ASSERT_TRUE(m_doc->GetConnectionList().FindConnection("Local", local));
        m_local = local;
        CDevice* device = nullptr;
        ASSERT_TRUE(m_doc->GetDataAcquire().GetDeviceList().FindDeviceById(kMockwellId, device));
        m_device = dynamic_cast<CLegacyDevice*>(device);
        ASSERT_NE(m_device, nullptr);
        DrainAlertQueue();
        CBroadcaster::SetSendObserver([stored = m_stored](const CBroadcastable& object, int) {
            if (!dynamic_cast<const CRawData*>(&object)) return;
            {
                std::lock_guard guard(stored->mutex);
                ++stored->batches;
            }
            stored->changed.notify_all();
        });
    }
    void TearDown() override {
        if (m_doc) {
            m_doc->GetTimingManager().ClearTimings();
            m_doc->OnCloseDocument();
        }
        m_doc.reset();
        CBroadcaster::SetSendObserver(nullptr);
    }

    void AddChannel(const std::string& name, int32_t ioType, uint32_t number, double timing, double offset = 0,
                    uint32_t persist = 0) {
        CChannel channel;
        channel.Name = name;
        channel.DeviceId = kMockwellId;
        channel.DeviceNumber = 1;
        channel.IOType = ioType;
        channel.Channel = number;
        channel.Timing = timing;
        channel.Offset = offset;
        channel.PersistAmount = persist;
        ASSERT_TRUE(m_local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
    }

    CChannel* Find(const std::string& name) {
        CChannel* channel = nullptr;
        m_local->GetChannelList().FindChannel(name, channel);
        return channel;
    }

    // The history's rows, oldest first.
    std::vector<SRow> History(const std::string& name) {
        CChannel* channel = Find(name);
        std::vector<SRow> rows;
        if (!channel) return rows;
        CSingleLock lock(&channel->GetLock(), true);
        return Rows(channel->History);
    }
    // Reading the arrays puts a history ring into plain order (same rows, newest first).
    static std::vector<SRow> Rows(CValue& value) {
        std::vector<double> numbers, times;
        value.GetNumberArray(numbers);
        value.GetTimeArray(times);
        std::vector<SRow> rows;
        for (size_t row = std::min(numbers.size(), times.size()); row-- > 0;)
            rows.push_back({times[row], numbers[row]});
        return rows;
    }

    // The document runs on its own; the test waits (with a bound only a hang reaches) until
    // every named channel has taken that many more readings. Each batch the store passes
    // on is a moment to look again.
    bool AwaitReadings(const std::vector<std::string>& names, size_t more) {
        std::vector<size_t> wanted;
        for (const std::string& name : names)
            wanted.push_back(History(name).size() + more);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            uint64_t seen = 0;
            {
                std::lock_guard guard(m_stored->mutex);
                seen = m_stored->batches;
            }
            bool all = true;
            for (size_t i = 0; i < names.size() && all; ++i)
                all = History(names[i]).size() >= wanted[i];
            if (all) return true;
            std::unique_lock guard(m_stored->mutex);
            if (!m_stored->changed.wait_until(guard, deadline, [&] { return m_stored->batches != seen; }))
                return false;
        }
    }

    struct SStored {
        std::mutex mutex;
        std::condition_variable changed;
        uint64_t batches = 0;
    };
    std::shared_ptr<SStored> m_stored = std::make_shared<SStored>();
    std::unique_ptr<CControlDoc> m_doc;
    CConnection* m_local = nullptr;
    CLegacyDevice* m_device = nullptr;
};

// A script's "read" asks the device for one reading of a channel that no timing group
// reads, and the reading reaches the channel's history.
TEST_F(MockwellDocumentTest, AScriptReadBringsOneReading) {
    AddChannel("Once", 0, 2, 0);
    std::string error;
    ASSERT_EQ(ExecuteCodeString("read(Once)", &error, nullptr), 1) << error;
    const std::vector<SRow> rows = History("Once");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].value, std::sin(rows[0].time / 3), 1e-9);
}

TEST_F(MockwellDocumentTest, AChannelAtATenthOfASecondFillsItsHistoryAndPersistFile) {
    constexpr uint32_t kChannel = 2;
    AddChannel("Wave", 0, kChannel, 0.1, 0, 100);
    const double started = GetClockTime();
    m_doc->GetTimingManager().RebuildTimingGroups();
    ASSERT_TRUE(AwaitReadings({"Wave"}, 15));
    m_doc->GetTimingManager().StopAll();
    const double stopped = GetClockTime();

    const std::vector<SRow> rows = History("Wave");
    ASSERT_GE(rows.size(), 15u);
    EXPECT_LE(static_cast<double>(rows.size()), (stopped - started) / 0.1 + 2) << "one reading per grid point at most";
    std::vector<double> late;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const double since = rows[i].time - m_doc->m_dTimeOrigin;
        late.push_back(since - std::floor(since / 0.1) * 0.1);
        EXPECT_NEAR(rows[i].value, std::sin(rows[i].time / (kChannel + 1)), 1e-9) << "the sine of its own time";
        if (i > 0) {
            EXPECT_GT(rows[i].time, rows[i - 1].time);
        }
    }
    // Generous bounds: how late exactly is the benchmark's business.
    std::sort(late.begin(), late.end());
    EXPECT_LT(late[late.size() / 2], 0.03) << "readings fall a few ms after their grid points";
    EXPECT_LT(late.back(), 0.09);

    CChannel* channel = Find("Wave");
    ASSERT_NE(channel, nullptr);
    CValue persisted;
    ASSERT_EQ(channel->GetPersistCount(), static_cast<int64_t>(rows.size()));
    ASSERT_EQ(channel->ReadPersistByIndex(0, static_cast<int64_t>(rows.size()) - 1, persisted), 1);
    const std::vector<SRow> points = Rows(persisted);
    ASSERT_EQ(points.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].time, rows[i].time) << i;
        EXPECT_DOUBLE_EQ(points[i].value, rows[i].value) << i;
    }

    // Clean shut-down: the library goes with the document, and nothing was reported.
    EXPECT_TRUE(IsMockwellMapped());
    m_doc->GetTimingManager().ClearTimings();
    m_doc->OnCloseDocument();
    m_doc.reset();
    EXPECT_FALSE(IsMockwellMapped());
    EXPECT_TRUE(DrainAlertQueue().empty());
}

TEST_F(MockwellDocumentTest, SeveralGroupsReadAtOnceAndAShutDownDeviceStartsAgain) {
    AddChannel("Fast", 0, 1, 0.05);
    AddChannel("Odd", 3, 2, 0.07, 0.01);
    AddChannel("Noise", 6, 10, 0.03, 0.02);
    AddChannel("Count", 4, 3, 0.11);
    m_doc->GetTimingManager().RebuildTimingGroups();
    ASSERT_EQ(m_doc->GetTimingManager().GetGroupCount(), 4u);
    ASSERT_TRUE(AwaitReadings({"Fast", "Odd", "Noise", "Count"}, 5));
    for (const SRow& row : History("Noise")) {
        EXPECT_GE(row.value, 0.0);
        EXPECT_LE(row.value, 10.0);
    }

    // Shut down while the groups go on: the next request loads the library again, and
    // readings only flow when "Startup" gave it the callbacks anew.
    m_device->ShutdownDevice();
    EXPECT_TRUE(AwaitReadings({"Fast"}, 3));
    m_doc->GetTimingManager().StopAll();
    EXPECT_TRUE(m_device->IsLoaded());
    EXPECT_TRUE(DrainAlertQueue().empty());
}

} // namespace
