#include "core/thread_services.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/event.h"
#include "platform/object.h"
#include "core/alert_queue.h"
#include "tests/support/stop_grace.h"

namespace {

int CallingNice() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// A worker that ignores its run flag: it ends only when released.
struct SStubborn {
    CEvent release{true, false};
    CEvent started{true, false};
    std::vector<int> scratch = std::vector<int>(64, 0);
};

std::shared_ptr<CWorkerThread> StartStubborn(const std::shared_ptr<SStubborn>& state) {
    return CWorkerThread::Create([state] {
        state->started.Set();
        state->release.Wait(kInfinite);
        // Touches its state after its owner may have let go of it.
        std::fill(state->scratch.begin(), state->scratch.end(), 1);
        return 0u;
    });
}

// A worker that waits for a far target and honours its run flag.
std::shared_ptr<CWorkerThread> StartTimedWorker(const std::shared_ptr<std::atomic<int32_t>>& run,
                                                CEvent& started) {
    return CWorkerThread::Create([run, &started] {
        started.Set();
        return static_cast<uint32_t>(WaitUntilTime(GetClockTime() + 3600, *run));
    });
}

} // namespace

TEST(StopThreadWithApc, EmptyHandleAnswersOneAtOnce) {
    CThreadHandle handle;
    EXPECT_EQ(1, StopThreadWithApc(handle, 0));
    EXPECT_EQ(1, StopThreadWithApc(handle, 200));
}

TEST(StopThreadWithApc, CallingThreadNeverWaitsForItself) {
    auto handle = std::make_shared<CThreadHandle>();
    auto answer = std::make_shared<std::atomic<int>>(-1);
    CEvent go(true, false);
    handle->Set(CWorkerThread::Create([handle, answer, &go] {
        go.Wait(kInfinite);
        answer->store(StopThreadWithApc(*handle, 0));
        return 0u;
    }));
    auto thread = handle->Get();
    go.Set();
    ASSERT_TRUE(thread->Wait(5000));
    EXPECT_EQ(0, answer->load());
    handle->Clear(); // breaks the worker's reference cycle to its own handle
}

TEST(StopThreadWithApc, WaitingWorkerWakesAndEnds) {
    for (uint32_t timeout : {0u, 5000u}) {
        auto run = std::make_shared<std::atomic<int32_t>>(1);
        CEvent started(true, false);
        CThreadHandle handle;
        handle.Set(StartTimedWorker(run, started));
        ASSERT_TRUE(started.Wait(5000));
        const int level = GetCurrentThreadPriority();
        const int nice = CallingNice();
        run->store(0);
        EXPECT_EQ(1, StopThreadWithApc(handle, timeout)) << timeout;
        auto thread = handle.Get();
        EXPECT_TRUE(thread->HasEnded());
        EXPECT_EQ(0u, thread->ExitCode()); // WaitUntilTime answered the cleared flag
        EXPECT_FALSE(thread->IsAbandoned());
        EXPECT_EQ(level, GetCurrentThreadPriority());
        EXPECT_EQ(nice, CallingNice());
    }
}

TEST(StopThreadWithApc, EndedThreadAnswersOneAndKeepsCallerPriority) {
    CThreadHandle handle;
    handle.Set(CWorkerThread::Create([] { return 0u; }));
    ASSERT_TRUE(handle.Get()->Wait(5000));
    const int level = GetCurrentThreadPriority();
    const int nice = CallingNice();
    EXPECT_EQ(1, StopThreadWithApc(handle, 0));
    EXPECT_EQ(level, GetCurrentThreadPriority());
    EXPECT_EQ(nice, CallingNice());
    EXPECT_FALSE(handle.IsEmpty()); // the owner clears its variable, not this call
}

TEST(StopThreadWithApc, ExplicitTimeOutLeavesALateThreadRunning) {
    auto state = std::make_shared<SStubborn>();
    CThreadHandle handle;
    handle.Set(StartStubborn(state));
    ASSERT_TRUE(state->started.Wait(5000));
    EXPECT_EQ(0, StopThreadWithApc(handle, 200));
    auto thread = handle.Get();
    EXPECT_FALSE(thread->HasEnded());
    EXPECT_FALSE(thread->IsAbandoned());
    EXPECT_TRUE(DrainAlertQueue().empty());
    state->release.Set();
    EXPECT_TRUE(thread->Wait(5000));
}

TEST(StopThreadWithApc, ZeroTimeOutAbandonsALateThreadWithoutKillingIt) {
    const CShortStopGrace grace(200);
    auto state = std::make_shared<SStubborn>();
    CThreadHandle handle;
    handle.Set(StartStubborn(state));
    ASSERT_TRUE(state->started.Wait(5000));
    EXPECT_EQ(0, StopThreadWithApc(handle, 0));
    auto thread = handle.Get();
    EXPECT_TRUE(thread->IsAbandoned());
    EXPECT_FALSE(thread->HasEnded());
    const std::vector<SAlertEntry> alerts = DrainAlertQueue();
    ASSERT_EQ(1u, alerts.size());
    EXPECT_EQ("Thread did not stop within 5 seconds and was abandoned", alerts[0].text);
    EXPECT_EQ(1, alerts[0].flag);

    // The owner lets go of everything; the thread still runs safely on what it owns.
    handle.Clear();
    CEvent* release = &state->release;
    auto keep = std::weak_ptr<SStubborn>(state);
    state.reset();
    ASSERT_FALSE(keep.expired());
    release->Set();
    EXPECT_TRUE(thread->Wait(5000));
    EXPECT_EQ(0u, thread->ExitCode());
}

TEST(StopThreadWithApc, ZeroTimeOutAnswersOneWhenTheThreadClearedItsVariable) {
    const CShortStopGrace grace(1000);
    // Woken by the stop's APC, the thread empties its handle variable on its way out but
    // is still busy when the grace runs out.
    auto handle = std::make_shared<CThreadHandle>();
    auto state = std::make_shared<SStubborn>();
    handle->Set(CWorkerThread::Create([handle, state] {
        state->started.Set();
        SleepAlertable(kInfinite);
        handle->Clear();
        state->release.Wait(kInfinite);
        return 0u;
    }));
    auto thread = handle->Get();
    ASSERT_TRUE(state->started.Wait(5000));
    EXPECT_EQ(1, StopThreadWithApc(*handle, 0));
    EXPECT_FALSE(thread->IsAbandoned());
    EXPECT_TRUE(DrainAlertQueue().empty());
    state->release.Set();
    EXPECT_TRUE(thread->Wait(5000));
}

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_destroyed;

class CProbeObject : public CObject {
public:
    explicit CProbeObject(std::string name) : m_name(std::move(name)) {}
    ~CProbeObject() override {
        std::lock_guard lock(g_logMutex);
        g_destroyed.push_back(m_name);
    }

private:
    std::string m_name;
};

std::vector<std::string> Destroyed() {
    std::lock_guard lock(g_logMutex);
    return g_destroyed;
}

} // namespace

TEST(ThreadObjects, ReleaseDestroysOnlyTheCallersObjectsNewestFirst) {
    {
        std::lock_guard lock(g_logMutex);
        g_destroyed.clear(); // the log outlives the case: a repeated run starts it again
    }
    auto* mine1 = new CProbeObject("mine1");
    auto* mine2 = new CProbeObject("mine2");
    auto* theirsFirst = new CProbeObject("theirs1");
    auto* theirs = new CProbeObject("theirs2");
    RegisterThreadObject(mine1);
    RegisterThreadObject(nullptr); // a null entry is dropped without a destructor call
    RegisterThreadObject(mine2);

    CEvent registered(true, false), release(true, false);
    auto worker = CWorkerThread::Create([&] {
        RegisterThreadObject(theirsFirst);
        ReleaseThreadObjects(); // nothing of the main thread's goes
        RegisterThreadObject(theirs);
        registered.Set();
        release.Wait(kInfinite);
        ReleaseThreadObjects();
        return 0u;
    });
    ASSERT_TRUE(registered.Wait(5000));
    EXPECT_EQ(std::vector<std::string>{"theirs1"}, Destroyed()); // only its own first one
    EXPECT_EQ(1, IsThreadObject(mine1));

    ReleaseThreadObjects();
    EXPECT_EQ((std::vector<std::string>{"theirs1", "mine2", "mine1"}), Destroyed());
    EXPECT_EQ(0, IsThreadObject(mine1));
    EXPECT_EQ(1, IsThreadObject(theirs)); // another thread's object is found and survives

    ReleaseThreadObjects(); // nothing left of this thread: nothing changes
    EXPECT_EQ(3u, Destroyed().size());

    release.Set();
    ASSERT_TRUE(worker->Wait(5000));
    EXPECT_EQ(4u, Destroyed().size());
    EXPECT_EQ(0, IsThreadObject(theirs));
}
