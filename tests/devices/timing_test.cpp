// Timing groups: the grouping by (Timing, Offset), reads on the grid, rebuild by mark and
// sweep, stop and start, the lag rule and the thread's prefix and object release.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/clock.h"
#include "core/thread_services.h"
#include "devices/device.h"
#include "devices/legacy_device.h"
#include "devices/timing_manager.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/value.h"
#include "platform/install_folder.h"
#include "platform/library.h"
#include "platform/object.h"
#include "platform/profile.h"
#include "core/alert_queue.h"

namespace {

constexpr int32_t kDeviceId = 40;

struct SRead {
    double time = 0;
    std::thread::id thread;
    int32_t deviceNumber = 0;
    int32_t ioType = 0;
    uint32_t channel = 0;
    bool hasValues = false;
    double interval = 0;
    std::string specifier;
    std::string name;
};

class CMarkerObject : public CObject {};

// Records every request with the time it arrived; a hook may stall or fail one.
class CRecordingDevice : public CDevice {
public:
    CRecordingDevice() : CDevice("Recorder", kDeviceId) {}

    void AddRequest(int32_t, uint32_t deviceNumber, int32_t ioType, uint32_t channel, CValue* output,
                    double interval, CValue* setValue, const std::string& specifier,
                    const std::string& channelName) override {
        SRead read{GetClockTime(), std::this_thread::get_id(), static_cast<int32_t>(deviceNumber), ioType, channel,
                   output != nullptr || setValue != nullptr, interval, specifier, channelName};
        std::function<void()> hook;
        {
            std::lock_guard guard(m_mutex);
            m_reads.push_back(read);
            hook = std::move(m_onceHook);
            m_onceHook = nullptr;
        }
        m_changed.notify_all();
        if (hook) hook();
    }
    void EndGroupRead() override {
        {
            std::lock_guard guard(m_mutex);
            ++m_ends;
        }
        m_changed.notify_all();
    }

    // Runs once, on the thread of the next request, after it was recorded.
    void SetOnceHook(std::function<void()> hook) {
        std::lock_guard guard(m_mutex);
        m_onceHook = std::move(hook);
    }
    std::vector<SRead> Reads(const std::string& name = {}) {
        std::lock_guard guard(m_mutex);
        std::vector<SRead> list;
        for (const SRead& read : m_reads)
            if (name.empty() || read.name == name) list.push_back(read);
        return list;
    }
    int Ends() {
        std::lock_guard guard(m_mutex);
        return m_ends;
    }
    // Bounded wait for `count` reads of the channel (all channels when empty).
    bool WaitForReads(const std::string& name, size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::count_if(m_reads.begin(), m_reads.end(), [&](const SRead& read) {
                       return name.empty() || read.name == name;
                   }) >= static_cast<std::ptrdiff_t>(count);
        });
    }
    bool WaitForEnds(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_ends >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SRead> m_reads;
    int m_ends = 0;
    std::function<void()> m_onceHook;
};

class TimingTest : public testing::Test {
protected:
    void SetUp() override {
        m_doc.OnNewDocument();
        auto device = std::make_unique<CRecordingDevice>();
        m_device = device.get();
        m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
        CConnection* local = nullptr;
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
        m_local = local;
        DrainAlertQueue();
    }
    void TearDown() override {
        Timings().ClearTimings();
        CTiming::SetLagLimitForTesting(10.0);
        DrainAlertQueue();
    }

    CTimingManager& Timings() { return m_doc.GetTimingManager(); }

    void SetChannel(const std::string& name, double timing, double offset, uint32_t number = 1) {
        CChannel channel;
        channel.Name = name;
        channel.DeviceId = kDeviceId;
        channel.DeviceNumber = 2;
        channel.IOType = 3;
        channel.Channel = number;
        channel.strSpecifier = "spec " + name;
        channel.Timing = timing;
        channel.Offset = offset;
        ASSERT_TRUE(m_local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
    }

    // Seconds after the grid point at or before the time.
    double Lateness(double time, double timing, double offset) const {
        const double since = time - m_doc.m_dTimeOrigin - offset;
        return since - std::floor(since / timing) * timing;
    }
    int64_t GridIndex(double time, double timing, double offset) const {
        return static_cast<int64_t>(std::floor((time - m_doc.m_dTimeOrigin - offset) / timing));
    }

    static std::vector<std::string> Names(const CTiming& group) {
        std::vector<std::string> names;
        for (const CTimingData& request : group.GetRequests())
            names.push_back(request.channelName);
        return names;
    }
    // Bounded wait for the group's thread to end by itself.
    static bool WaitUntilNoThread(const CTiming& group) {
        const std::shared_ptr<CWorkerThread> thread = group.GetThread();
        return (!thread || thread->Wait(10000)) && !group.HasThread();
    }

    CControlDoc m_doc;
    CRecordingDevice* m_device = nullptr;
    CConnection* m_local = nullptr;
};

TEST(TimingGridTest, FirstTickIsTheFirstGridPointStrictlyAfterNow) {
    struct SCase {
        double now, timing, offset, expected;
    } cases[] = {
        {100.2, 1.0, 0.5, 100.5}, {100.5, 1.0, 0.5, 101.5}, {99.0, 1.0, 0.5, 99.5},
        {100.0, 0.2, 0.0, 100.2}, {100.31, 0.2, 0.1, 100.5}, {107.0, 5.0, 0.0, 110.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.now);
        CTimingGrid grid(100.0, c.timing, c.offset);
        grid.SkipPast(c.now);
        EXPECT_NEAR(grid.Due(), c.expected, 1e-9);
        EXPECT_GT(grid.Due(), c.now);
    }
}

TEST(TimingGridTest, TenMillionStepsOfOneMillisecondLandExactlyOnTheGrid) {
    const double origin = 1700000123.0; // a document's origin is a whole second
    const double timing = 0.001;
    CTimingGrid grid(origin, timing, 0.0);
    grid.SkipPast(origin + 0.0004);
    ASSERT_EQ(grid.Index(), 1.0);
    double added = grid.Due(); // the due time as adding Timing at every step would have it
    constexpr int kSteps = 10000000;
    for (int step = 1; step <= kSteps; ++step) {
        grid.Advance(grid.Due());
        added += timing;
        if (step % 1000000 == 0) {
            ASSERT_EQ(grid.Due(), origin + grid.Index() * timing) << step;
        }
    }
    EXPECT_EQ(grid.Index(), kSteps + 1.0);
    EXPECT_EQ(grid.Due(), origin + (kSteps + 1.0) * timing);
    // The fault this replaces: the sum has drifted by a good part of a second.
    EXPECT_GT(std::fabs(added - grid.Due()), 0.1);
}

TEST(TimingGridTest, ATimingTooSmallToMoveTheDueTimeStillWaitsForALaterPoint) {
    const double origin = 1700000000.0;
    for (double timing : {1e-9, 1e-12, 5e-300}) {
        SCOPED_TRACE(timing);
        CTimingGrid grid(origin, timing, 0.0);
        ASSERT_TRUE(grid.HasPoints());
        double now = origin + 1234.5678;
        grid.SkipPast(now);
        EXPECT_GT(grid.Due(), now);
        for (int tick = 0; tick < 5; ++tick) {
            const double before = grid.Due();
            now = before; // the tick ran on time
            grid.Advance(now);
            EXPECT_GT(grid.Due(), now) << "no tick without a wait";
            EXPECT_GT(grid.Due(), before);
            EXPECT_EQ(grid.Index(), std::floor(grid.Index())) << "whole grid steps only";
        }
    }
    for (double timing : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(CTimingGrid(origin, timing, 0.0).HasPoints()) << timing;
}

TEST(TimingGroupTest, RequestsAreKeptUniqueAndSweptByMark) {
    CTiming group;
    group.AddTimingData(1, 2, 3, 4, "s", "A");
    group.AddTimingData(1, 2, 3, 4, "s", "A"); // equal in all six fields
    group.AddTimingData(1, 2, 3, 4, "s", "a"); // names are compared byte for byte
    group.AddTimingData(1, 2, 3, 5, "s", "A");
    ASSERT_EQ(group.GetRequests().size(), 3u);

    group.MarkAllStale();
    group.AddTimingData(1, 2, 3, 5, "s", "A");
    group.RemoveStale();
    const std::vector<CTimingData> left = group.GetRequests();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].channel, 5u);
    EXPECT_EQ(left[0].stale, 0);
    // After a sweep the kept request is still found and a swept one comes back once.
    group.AddTimingData(1, 2, 3, 5, "s", "A");
    group.AddTimingData(1, 2, 3, 4, "s", "A");
    group.AddTimingData(1, 2, 3, 4, "s", "A");
    ASSERT_EQ(group.GetRequests().size(), 2u);
    EXPECT_EQ(group.GetRequests()[1].channel, 4u);
}

TEST(TimingGroupTest, AGroupReadsTheSpinSettingWhenItIsMade) {
    GetClockTime(); // the clock's start writes the entry back
    ASSERT_EQ(GetProfileInt("Settings", "MaxSpinTime", -1), 2);
    WriteProfileInt("Settings", "MaxSpinTime", 1);
    EXPECT_EQ(GetMaxSpinTime(), 2);
    CTiming group;
    EXPECT_EQ(GetMaxSpinTime(), 1);
    EXPECT_EQ(GetProfileInt("Settings", "MaxSpinTime", -1), 1);
}

TEST_F(TimingTest, ChannelsAreGroupedAndReadOnTheirGrid) {
    // C stands between the two channels of one grid, which still share one group.
    SetChannel("A", 0.2, 0.05, 1);
    SetChannel("C", 0.2, 0.1, 3);
    SetChannel("B", 0.2, 0.05, 2);
    Timings().RebuildTimingGroups();

    const auto groups = Timings().GetGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(Names(*groups[0]), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Names(*groups[1]), std::vector<std::string>{"C"});

    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(m_device->WaitForReads(name, 6)) << name;
    struct SExpect {
        const char* name;
        double offset;
    } expects[] = {{"A", 0.05}, {"B", 0.05}, {"C", 0.1}};
    for (const SExpect& e : expects) {
        SCOPED_TRACE(e.name);
        const std::vector<SRead> reads = m_device->Reads(e.name);
        std::vector<double> late;
        for (const SRead& read : reads) {
            EXPECT_EQ(read.interval, 0.2);
            EXPECT_FALSE(read.hasValues);
            EXPECT_EQ(read.specifier, std::string("spec ") + e.name);
            EXPECT_EQ(read.deviceNumber, 2);
            EXPECT_EQ(read.ioType, 3);
            late.push_back(Lateness(read.time, 0.2, e.offset));
        }
        // Generous bounds: the precise lateness is the benchmark's business.
        std::sort(late.begin(), late.end());
        EXPECT_LT(late[late.size() / 2], 0.03) << "reads fall just after their grid points";
        EXPECT_LT(late.back(), 0.15);
        for (size_t i = 1; i < reads.size(); ++i)
            EXPECT_EQ(GridIndex(reads[i].time, 0.2, e.offset), GridIndex(reads[i - 1].time, 0.2, e.offset) + 1)
                << "one read per grid point";
    }
    // A and B share one thread; C has its own.
    const std::vector<SRead> a = m_device->Reads("A");
    const std::vector<SRead> b = m_device->Reads("B");
    const std::vector<SRead> c = m_device->Reads("C");
    EXPECT_EQ(a[0].thread, b[0].thread);
    EXPECT_NE(a[0].thread, c[0].thread);
    EXPECT_GE(m_device->Ends(), 6) << "every tick ends the group read";
}

TEST_F(TimingTest, RebuildKeepsUnchangedGroupsAndSweepsMovedChannels) {
    SetChannel("A", 0.1, 0.0, 1);
    SetChannel("B", 0.1, 0.0, 2);
    Timings().RebuildTimingGroups();
    ASSERT_TRUE(m_device->WaitForReads("A", 2));
    const auto first = Timings().GetGroups();
    ASSERT_EQ(first.size(), 1u);
    const std::thread::id thread = m_device->Reads("A").back().thread;

    // Unchanged channels: no new group, no new request, the same thread goes on.
    Timings().RebuildTimingGroups();
    const auto second = Timings().GetGroups();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(Names(*second[0]), (std::vector<std::string>{"A", "B"}));
    const size_t before = m_device->Reads("A").size();
    ASSERT_TRUE(m_device->WaitForReads("A", before + 2));
    EXPECT_EQ(m_device->Reads("A").back().thread, thread);

    // B moves to a new group; the old one keeps ticking without it.
    SetChannel("B", 0.15, 0.0, 2);
    Timings().RebuildTimingGroups();
    const auto third = Timings().GetGroups();
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0], first[0]);
    EXPECT_EQ(Names(*third[0]), std::vector<std::string>{"A"});
    EXPECT_EQ(Names(*third[1]), std::vector<std::string>{"B"});
    double timing = 0;
    double offset = 0;
    third[1]->GetTimingOffset(timing, offset);
    EXPECT_EQ(timing, 0.15);
    const size_t bReads = m_device->Reads("B").size();
    ASSERT_TRUE(m_device->WaitForReads("B", bReads + 2));
    EXPECT_EQ(m_device->Reads("B").back().interval, 0.15);

    // No channel at all: every group stays and keeps ending its group reads.
    m_local->GetChannelList().ClearAll();
    Timings().RebuildTimingGroups();
    ASSERT_EQ(Timings().GetGroupCount(), 2u);
    for (const auto& group : Timings().GetGroups()) {
        EXPECT_TRUE(group->GetRequests().empty());
        EXPECT_TRUE(group->IsRunning());
    }
    const size_t reads = m_device->Reads().size();
    const int ends = m_device->Ends();
    ASSERT_TRUE(m_device->WaitForEnds(ends + 4));
    // A tick that was under way at the sweep may still have read its last request.
    EXPECT_LE(m_device->Reads().size(), reads + 2);
}

TEST_F(TimingTest, GroupsWithoutAGridStartButNeverTick) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SetChannel("Zero", 0.0, 0.0, 1);
    SetChannel("Negative", -1.0, 0.0, 2);
    SetChannel("NotANumber", nan, 0.0, 3);
    SetChannel("Ticking", 0.05, 0.0, 4);
    Timings().RebuildTimingGroups();
    Timings().RebuildTimingGroups();
    const auto groups = Timings().GetGroups();
    ASSERT_EQ(groups.size(), 4u) << "a value that is not a number does not add a group per rebuild";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(WaitUntilNoThread(*groups[i])) << i;
        EXPECT_TRUE(groups[i]->IsRunning()) << "started, its thread ended by itself";
    }
    ASSERT_TRUE(m_device->WaitForReads("Ticking", 3));
    EXPECT_EQ(m_device->Reads().size(), m_device->Reads("Ticking").size());
}

TEST_F(TimingTest, StopAllKeepsGroupsAndStartAllResumes) {
    SetChannel("A", 0.05, 0.0, 1);
    SetChannel("B", 0.07, 0.0, 2);
    Timings().RebuildTimingGroups();
    ASSERT_TRUE(m_device->WaitForReads("B", 1));

    Timings().StopAll();
    ASSERT_EQ(Timings().GetGroupCount(), 2u);
    for (const auto& group : Timings().GetGroups()) {
        EXPECT_FALSE(group->HasThread());
        EXPECT_FALSE(group->IsRunning());
        EXPECT_EQ(group->GetRequests().size(), 1u);
    }
    const size_t stopped = m_device->Reads().size();
    Timings().StartAll();
    ASSERT_TRUE(m_device->WaitForReads("", stopped + 4));
    Timings().StopAll();
    // A rebuild starts stopped groups again.
    const size_t again = m_device->Reads().size();
    Timings().RebuildTimingGroups();
    ASSERT_TRUE(m_device->WaitForReads("", again + 4));

    Timings().ClearTimings();
    EXPECT_EQ(Timings().GetGroupCount(), 0u);
    EXPECT_FALSE(Timings().HasTimingGroups());
}

// Stops that come before the first tick (as when a document is opened over one just
// opened) take threads that have not begun or are still waiting; the groups start again.
TEST_F(TimingTest, GroupsStoppedBeforeTheirFirstTickStartAgain) {
    SetChannel("A", 0.05, 0.0, 1);
    for (int i = 0; i < 50; ++i) {
        Timings().RebuildTimingGroups();
        Timings().StopAll();
        for (const auto& group : Timings().GetGroups()) {
            EXPECT_FALSE(group->HasThread());
            EXPECT_FALSE(group->IsRunning());
        }
        if (i % 10 == 9) Timings().ClearTimings();
    }
    const size_t stopped = m_device->Reads().size();
    Timings().RebuildTimingGroups();
    ASSERT_TRUE(m_device->WaitForReads("A", stopped + 2));
    Timings().ClearTimings();
}

TEST_F(TimingTest, SafeModeWithholdsTheGroupsUntilItIsLeft) {
    SetChannel("A", 0.05, 0.0, 1);
    m_doc.EnterSafeMode();
    Timings().RebuildTimingGroups();
    EXPECT_EQ(Timings().GetGroupCount(), 0u);
    m_doc.LeaveSafeMode();
    EXPECT_EQ(Timings().GetGroupCount(), 1u);
    EXPECT_TRUE(m_device->WaitForReads("A", 2));
}

TEST_F(TimingTest, AStallBeyondTheLagLimitRealignsOnceWithAnAlert) {
    CTiming::SetLagLimitForTesting(1.0);
    SetChannel("A", 0.5, 0.0, 1);
    // The first tick's request stalls 1.7 s: the next due point is then 1.2 s behind.
    m_device->SetOnceHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(1700)); });
    Timings().RebuildTimingGroups();
    ASSERT_TRUE(m_device->WaitForReads("A", 3));
    Timings().StopAll();

    const std::vector<SRead> reads = m_device->Reads("A");
    // The tick after the stall runs at once; the grid point that follows gets no tick; the
    // next tick is the second grid point after the end of the stall.
    EXPECT_GE(reads[1].time - reads[0].time, 1.69);
    EXPECT_EQ(GridIndex(reads[2].time, 0.5, 0.0), GridIndex(reads[1].time, 0.5, 0.0) + 2);
    EXPECT_LT(Lateness(reads[2].time, 0.5, 0.0), 0.25);

    std::vector<std::string> texts;
    for (const SAlertEntry& entry : DrainAlertQueue())
        texts.push_back(entry.text);
    EXPECT_EQ(texts, std::vector<std::string>{"Channel Error Timing = 0.50, Offset = 0.00: C1038 Timing lag, data "
                                              "acquisition stalled.  Resetting. Timing: 0.500, Offset: 0.000"});
}

TEST_F(TimingTest, AlertsOfTheThreadNameTheGroupAndItsObjectsAreReleased) {
    SetChannel("A", 0.05, 0.25, 1);
    auto* marker = new CMarkerObject;
    m_device->SetOnceHook([marker] {
        RegisterThreadObject(marker);
        throw std::runtime_error("device failed");
    });
    Timings().RebuildTimingGroups();
    ASSERT_TRUE(m_device->WaitForReads("A", 2));
    EXPECT_EQ(IsThreadObject(marker), 1);
    Timings().StopAll();
    EXPECT_EQ(IsThreadObject(marker), 0) << "released when the group's thread ended";

    std::vector<std::string> texts;
    for (const SAlertEntry& entry : DrainAlertQueue())
        texts.push_back(entry.text);
    EXPECT_EQ(texts, std::vector<std::string>{
                         "Channel Error Timing = 0.05, Offset = 0.25: Unknown error adding read/write request - 2."});
}

// A timing thread that a plug-in keeps inside a read past the close of the document is
// left running on its own; when the read returns at last, the thread must not touch the
// document, its acquisition object or its devices' list, all freed by then.
TEST(TimingPlugInTest, AThreadHeldInAPlugInPastTheCloseNeverTouchesTheFreedDocument) {
    constexpr int32_t kPlugInId = 91;
    const std::string folder = GetInstallationFolder();
    std::filesystem::copy_file(KV_TEST_PLUGIN_DIR "TestPlugin_ar2.so", folder + "TestPlugin_ar2.so",
                               std::filesystem::copy_options::skip_existing);
    const auto library = CNamedLibrary::Load("TestPlugin_ar2.dll");
    ASSERT_TRUE(library);
    const auto holdNextRead = library->Function<void (*)()>("TestHoldNextRead");
    const auto waitReadHeld = library->Function<int32_t (*)(uint32_t)>("TestWaitReadHeld");
    const auto releaseRead = library->Function<void (*)()>("TestReleaseRead");
    ASSERT_TRUE(holdNextRead && waitReadHeld && releaseRead);

    // However the test ends: the read is released after the close, the grace restored.
    struct SAfterClose {
        void (*release)();
        ~SAfterClose() {
            release();
            SetStopThreadGraceForTesting(5000);
        }
    } afterClose{releaseRead};
    SetStopThreadGraceForTesting(20);
    DrainAlertQueue();
    auto doc = std::make_unique<CControlDoc>();
    doc->OnNewDocument();
    doc->GetDataAcquire().GetDeviceList().AddDevice(
        std::make_unique<CLegacyDevice>(kPlugInId, "Held", "TestPlugin_ar2.dll", folder + "held.dds"));
    CConnection* local = nullptr;
    ASSERT_TRUE(doc->GetConnectionList().FindConnection("Local", local));
    CChannel channel;
    channel.Name = "H";
    channel.DeviceId = kPlugInId;
    channel.Timing = 0.01;
    ASSERT_TRUE(local->GetChannelList().AddOrUpdateChannel(channel, "Local"));

    holdNextRead();
    doc->GetTimingManager().RebuildTimingGroups();
    ASSERT_EQ(waitReadHeld(10000), 1);
    const std::shared_ptr<CWorkerThread> thread = doc->GetTimingManager().GetGroups().at(0)->GetThread();
    ASSERT_TRUE(thread);

    doc.reset(); // gives up on the held thread, shuts the device down and frees everything
    EXPECT_TRUE(thread->IsAbandoned());
    EXPECT_FALSE(thread->HasEnded());
    releaseRead(); // the read returns into a thread whose document is gone
    EXPECT_TRUE(thread->Wait(10000));

    std::vector<std::string> texts;
    for (const SAlertEntry& entry : DrainAlertQueue())
        texts.push_back(entry.text);
    EXPECT_EQ(texts, std::vector<std::string>{"Thread did not stop within 5 seconds and was abandoned"});
}

} // namespace
