// The idle worker: collapsing of repeated calls, withdrawing, restarting, failing calls and
// completion routines, on real threads with bounded waits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/alert_queue.h"
#include "pages/idler.h"
#include "tests/support/stop_grace.h"

namespace {

constexpr auto kBound = std::chrono::seconds(10);

// What the calls of one test did, in order; a call may hold until the test releases it.
struct SLog {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> ran;              // ids in the order the calls started
    std::vector<bool> cancelAtStart;   // the cancel flag as each call saw it on entry
    std::vector<bool> cancelAtRelease; // the flag as a held call saw it when released
    int holding = -1;                  // the id that is held, -1 when none
    bool released = false;

    template <class P>
    bool WaitFor(P predicate) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, kBound, predicate);
    }
    void Release() {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
    std::vector<int> Ran() {
        std::lock_guard lock(m);
        return ran;
    }
};

struct SCall {
    SLog* log;
    int id;
    bool hold = false;
    bool fail = false;
};

void Work(uintptr_t argument, const std::atomic<int32_t>* cancel) {
    auto& call = *reinterpret_cast<SCall*>(argument);
    SLog& log = *call.log;
    std::unique_lock lock(log.m);
    const bool fail = call.fail;
    log.ran.push_back(call.id);
    log.cancelAtStart.push_back(cancel->load() != 0);
    if (call.hold) {
        log.holding = call.id;
        log.cv.notify_all();
        log.cv.wait_for(lock, kBound, [&] { return log.released; });
        log.cancelAtRelease.push_back(cancel->load() != 0);
        log.holding = -1;
    }
    log.cv.notify_all();
    // Nothing of the test's is touched once the lock is left: a test may end right then.
    lock.unlock();
    if (fail) throw std::runtime_error("drawing failed");
}

uintptr_t Arg(SCall& call) { return reinterpret_cast<uintptr_t>(&call); }

// A second function: same argument, different call.
void RunToo(uintptr_t argument, const std::atomic<int32_t>* cancel) { Work(argument, cancel); }

class IdlerTest : public testing::Test {
protected:
    void SetUp() override { DrainAlertQueue(); }
    // Holds the worker in call `held` until Release.
    void Hold(SCall& held) {
        held.hold = true;
        idler.Queue(Work, Arg(held));
        ASSERT_TRUE(log.WaitFor([&] { return log.holding == held.id; }));
    }
    // Queues a marker call and waits until it ran: every call queued before it has started.
    void Drain() {
        SCall marker{&log, 999};
        idler.Queue(Work, Arg(marker));
        ASSERT_TRUE(log.WaitFor([&] { return !log.ran.empty() && log.ran.back() == 999; }));
    }

    SLog log;
    CIdler idler{THREAD_PRIORITY_IDLE};
};

TEST_F(IdlerTest, RepeatedCallsCollapseWhileWaitingOrRunning) {
    SCall held{&log, 1};
    SCall other{&log, 2};
    Hold(held);
    idler.Queue(Work, Arg(held)); // the running call: dropped
    for (int i = 0; i < 3; ++i) idler.Queue(Work, Arg(other));
    idler.Queue(RunToo, Arg(other)); // another function: a call of its own
    EXPECT_EQ(idler.QueuedCount(), 3u);
    log.Release();
    ASSERT_TRUE(log.WaitFor([&] { return log.ran.size() == 3; }));
    Drain();
    EXPECT_EQ(log.Ran(), (std::vector<int>{1, 2, 2, 999}));
}

TEST_F(IdlerTest, CancelWithdrawsWaitingCallsAndFlagsTheRunningOne) {
    SCall held{&log, 1};
    SCall withdrawn{&log, 2};
    SCall after{&log, 3};
    Hold(held);
    idler.Queue(Work, Arg(withdrawn));
    idler.Queue(Work, Arg(after));
    idler.Cancel(Work, Arg(withdrawn));
    EXPECT_EQ(idler.QueuedCount(), 2u);
    EXPECT_FALSE(idler.IsCancelSet());
    idler.Cancel(Work, Arg(held));
    EXPECT_TRUE(idler.IsCancelSet());
    EXPECT_EQ(idler.QueuedCount(), 2u); // the running call stays until it returns
    log.Release();
    ASSERT_TRUE(log.WaitFor([&] { return log.ran.size() == 2; }));
    std::lock_guard lock(log.m);
    EXPECT_EQ(log.ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(log.cancelAtRelease, (std::vector<bool>{true}));
    EXPECT_EQ(log.cancelAtStart, (std::vector<bool>{false, false})); // cleared for the next call
}

TEST_F(IdlerTest, CancelPendingKeepsOnlyTheFirstCall) {
    SCall calls[5] = {{&log, 1}, {&log, 2}, {&log, 3}, {&log, 4}, {&log, 5}};
    Hold(calls[0]);
    for (int i = 1; i < 5; ++i) idler.Queue(Work, Arg(calls[i]));
    EXPECT_EQ(idler.QueuedCount(), 5u);
    idler.CancelPending();
    EXPECT_EQ(idler.QueuedCount(), 1u);
    EXPECT_TRUE(idler.IsCancelSet());
    log.Release();
    Drain();
    EXPECT_EQ(log.Ran(), (std::vector<int>{1, 999}));
}

int g_completions = 0;
void CountCompletion(uintptr_t argument) { g_completions += static_cast<int>(argument); }

TEST_F(IdlerTest, RestartEmptiesTheQueueAndRefusesUntilCleared) {
    g_completions = 0;
    SCall held{&log, 1};
    SCall dropped{&log, 2};
    SCall refused{&log, 3};
    SCall later{&log, 4};
    Hold(held);
    idler.Queue(Work, Arg(dropped));
    // The held call outlives the stop's grace: its thread is left to finish on its own and a
    // new one takes over, while the old call still reaches only memory it owns.
    {
        const CShortStopGrace grace(50);
        idler.Restart();
    }
    EXPECT_EQ(idler.QueuedCount(), 0u);
    EXPECT_TRUE(idler.IsRefusing());
    log.Release();
    ASSERT_TRUE(log.WaitFor([&] { return log.holding == -1 && log.cancelAtRelease.size() == 1; }));
    EXPECT_TRUE(log.cancelAtRelease[0]);

    // Refused: not queued, but its completion routine comes at once.
    idler.Queue(Work, Arg(refused), CountCompletion, CurrentThreadRecord(), 7);
    EXPECT_EQ(idler.QueuedCount(), 0u);
    EXPECT_EQ(SleepAlertable(0), kWaitIoCompletion);
    EXPECT_EQ(g_completions, 7);

    idler.SetRefusing(false);
    idler.Queue(Work, Arg(later), CountCompletion, CurrentThreadRecord(), 5);
    ASSERT_TRUE(log.WaitFor([&] { return log.ran.back() == 4; }));
    EXPECT_EQ(SleepAlertable(10000), kWaitIoCompletion); // the completion reaches this thread
    EXPECT_EQ(g_completions, 12);
    EXPECT_EQ(log.Ran(), (std::vector<int>{1, 4}));
    DrainAlertQueue(); // the abandoned thread's alert
}

TEST_F(IdlerTest, LaterCallsCarryOnlyTheirOwnCompletions) {
    // The calls that ran or were withdrawn leave nothing of theirs to the calls queued
    // after them.
    g_completions = 0;
    SCall held{&log, 1};
    SCall withdrawn{&log, 2};
    SCall completed{&log, 3};
    SCall plain[3] = {{&log, 4}, {&log, 5}, {&log, 6}};
    Hold(held);
    idler.Queue(Work, Arg(withdrawn), CountCompletion, CurrentThreadRecord(), 100);
    idler.Cancel(Work, Arg(withdrawn));
    idler.Queue(Work, Arg(completed), CountCompletion, CurrentThreadRecord(), 5);
    log.Release();
    EXPECT_EQ(SleepAlertable(10000), kWaitIoCompletion);
    EXPECT_EQ(g_completions, 5);
    for (SCall& call : plain) idler.Queue(Work, Arg(call));
    Drain();
    EXPECT_EQ(SleepAlertable(0), 0u);
    EXPECT_EQ(g_completions, 5);
    EXPECT_EQ(log.Ran(), (std::vector<int>{1, 3, 4, 5, 6, 999}));
}

TEST_F(IdlerTest, ThrowingCallIsReportedAndTheNextCallStillRuns) {
    SCall held{&log, 1};
    SCall failing{&log, 2};
    SCall next{&log, 3};
    failing.fail = true;
    Hold(held);
    idler.Queue(Work, Arg(failing));
    idler.Queue(Work, Arg(next));
    log.Release();
    ASSERT_TRUE(log.WaitFor([&] { return log.ran.size() == 3; }));
    EXPECT_EQ(log.Ran(), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(WaitForAlerts(1, kBound));
    std::vector<SAlertEntry> alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Unknown error in idler");
    // The failed call was dropped: queued again, it runs again.
    failing.fail = false;
    idler.Queue(Work, Arg(failing));
    ASSERT_TRUE(log.WaitFor([&] { return log.ran.back() == 2; }));
}

} // namespace
