#include "platform/thread.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/critical_section.h"
#include "platform/event.h"

namespace {

int CallingNice() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

struct SApcProbe {
    std::atomic<int> runs{0};
    std::thread::id ranOn;
};

void ProbeApc(uintptr_t arg) {
    auto* probe = reinterpret_cast<SApcProbe*>(arg);
    probe->ranOn = std::this_thread::get_id();
    probe->runs.fetch_add(1);
}

uintptr_t Arg(SApcProbe& probe) {
    return reinterpret_cast<uintptr_t>(&probe);
}

} // namespace

TEST(Thread, ApcEndsLongAlertableSleepAndRunsOnTheWorker) {
    auto probe = std::make_shared<SApcProbe>();
    auto result = std::make_shared<std::atomic<uint32_t>>(1);
    auto workerId = std::make_shared<std::thread::id>();
    CEvent sleeping(true, false);
    auto worker = CWorkerThread::Create([=, &sleeping] {
        *workerId = std::this_thread::get_id();
        sleeping.Set();
        result->store(SleepAlertable(10000));
        return 0u;
    });
    ASSERT_TRUE(sleeping.Wait(5000));
    EXPECT_TRUE(QueueApc(*worker, ProbeApc, Arg(*probe)));
    ASSERT_TRUE(worker->Wait(5000));
    EXPECT_EQ(kWaitIoCompletion, result->load());
    EXPECT_EQ(1, probe->runs.load());
    EXPECT_EQ(*workerId, probe->ranOn);
}

TEST(Thread, AlertableSleepRunsApcsAlreadyQueuedAndTimesOutWithout) {
    SApcProbe probe;
    ASSERT_TRUE(QueueApc(CurrentThreadRecord(), ProbeApc, Arg(probe)));
    ASSERT_TRUE(QueueApc(CurrentThreadRecord(), ProbeApc, Arg(probe)));
    EXPECT_EQ(kWaitIoCompletion, SleepAlertable(10000));
    EXPECT_EQ(2, probe.runs.load()); // every queued APC runs in one alertable wake
    EXPECT_EQ(0u, SleepAlertable(5));
}

TEST(Thread, DeadlineSleepEndsAtItsDeadlineNeverBefore) {
    int64_t now = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&now));
    // A deadline already passed, one just ahead and one a few milliseconds ahead.
    for (const int64_t ahead : {int64_t{-1000000}, int64_t{0}, int64_t{200000}, int64_t{5000000}}) {
        ASSERT_TRUE(QueryPerformanceCounter(&now));
        const int64_t deadline = now + ahead;
        EXPECT_EQ(0u, SleepAlertableUntil(deadline)) << ahead;
        ASSERT_TRUE(QueryPerformanceCounter(&now));
        EXPECT_GE(now, deadline) << ahead;
    }
}

// Every APC ends the sleep it meets at once, however its queuing falls against the
// sleeper's own steps: each round's APC is queued as the worker goes back to sleep, and a
// lost wake-up leaves the worker asleep for the hour it asked for.
TEST(Thread, EveryApcEndsTheSleepWithoutLostWakeUps) {
    constexpr int kRounds = 2000;
    struct SShared {
        std::atomic<int> runs{0};
        CEvent woke{false, false};
    };
    auto shared = std::make_shared<SShared>();
    auto worker = CWorkerThread::Create([shared] {
        for (int i = 0; i < kRounds; ++i) {
            int64_t now = 0;
            QueryPerformanceCounter(&now);
            // Alternately the deadline sleep and the relative one.
            const uint32_t result = i % 2 ? SleepAlertable(3600000) : SleepAlertableUntil(now + 3600000000000);
            if (result != kWaitIoCompletion) return 1u;
            shared->woke.Set();
        }
        return 0u;
    });
    const auto apc = [](uintptr_t arg) { reinterpret_cast<SShared*>(arg)->runs.fetch_add(1); };
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(QueueApc(*worker, apc, reinterpret_cast<uintptr_t>(shared.get())));
        ASSERT_TRUE(shared->woke.Wait(10000)) << "round " << i;
        ASSERT_EQ(i + 1, shared->runs.load());
    }
    ASSERT_TRUE(worker->Wait(10000));
    EXPECT_EQ(0u, worker->ExitCode());
}

TEST(Thread, ApcToAnEndedThreadIsRefused) {
    auto worker = CWorkerThread::Create([] { return 7u; });
    ASSERT_TRUE(worker->Wait(5000));
    EXPECT_TRUE(worker->HasEnded());
    EXPECT_EQ(7u, worker->ExitCode());
    SApcProbe probe;
    EXPECT_FALSE(QueueApc(*worker, ProbeApc, Arg(probe)));
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto worker = CWorkerThread::Create(
        [ran] {
            ran->store(true);
            return 3u;
        },
        THREAD_PRIORITY_NORMAL, true);
    EXPECT_FALSE(worker->Wait(50));
    EXPECT_EQ(kStillActive, worker->ExitCode());
    EXPECT_FALSE(ran->load());
    worker->Resume();
    worker->Resume(); // a second resume does nothing
    ASSERT_TRUE(worker->Wait(5000));
    EXPECT_TRUE(ran->load());
    EXPECT_EQ(3u, worker->ExitCode());
}

TEST(Thread, WorkerOutlivesItsOwnersHandle) {
    auto release = std::make_shared<CEvent>(true, false);
    auto done = std::make_shared<CEvent>(true, false);
    auto handle = std::make_unique<CThreadHandle>();
    handle->Set(CWorkerThread::Create([release, done] {
        release->Wait(kInfinite);
        done->Set();
        return 0u;
    }));
    handle.reset(); // the owner drops its only reference while the thread runs
    release->Set();
    EXPECT_TRUE(done->Wait(5000));
}

TEST(Thread, ThreadClearsItsOwnHandleOnItsWayOut) {
    CThreadHandle handle;
    CEvent go(true, false);
    handle.Set(CWorkerThread::Create([&] {
        go.Wait(kInfinite);
        handle.Clear();
        return 0u;
    }));
    auto thread = handle.Get();
    ASSERT_TRUE(thread);
    go.Set();
    ASSERT_TRUE(thread->Wait(5000));
    EXPECT_TRUE(handle.IsEmpty());
}

TEST(Thread, OnlyTheRegisteredThreadIsTheGuiThread) {
    EXPECT_TRUE(IsGuiThread()); // the test main registered itself
    auto onWorker = std::make_shared<std::atomic<int>>(-1);
    auto worker = CWorkerThread::Create([onWorker] {
        onWorker->store(IsGuiThread());
        return 0u;
    });
    ASSERT_TRUE(worker->Wait(5000));
    EXPECT_EQ(0, onWorker->load());
}

TEST(Thread, PerformanceCounterAdvancesInNanoseconds) {
    int64_t frequency = 0, a = 0, b = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(1000000000, frequency);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    SleepPlain(2);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE(b - a, 2000000);
}

TEST(Thread, PriorityLevelsApplyToTheWorkerItself) {
    const int startNice = CallingNice(); // a new thread starts from its creator's
    CEvent go(true, false);
    auto nice = std::make_shared<std::atomic<int>>(-100);
    auto worker = CWorkerThread::Create([&go, nice] {
        go.Wait(kInfinite);
        nice->store(CallingNice());
        return 0u;
    });
    EXPECT_EQ(THREAD_PRIORITY_NORMAL, GetThreadPriority(*worker));
    EXPECT_FALSE(SetThreadPriority(*worker, 7)); // no such level
    // Lowering is always allowed, so it must reach the worker's own scheduling.
    EXPECT_TRUE(SetThreadPriority(*worker, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(THREAD_PRIORITY_LOWEST, GetThreadPriority(*worker));
    go.Set();
    ASSERT_TRUE(worker->Wait(5000));
    // A thread already lower than that may be refused the raise.
    EXPECT_EQ(std::max(startNice, 10), nice->load());
}

TEST(Thread, TemporaryLowPriorityAlwaysRestoresTheCaller) {
    const int level = GetCurrentThreadPriority();
    const int nice = CallingNice();
    {
        CTemporaryLowPriority lowered;
        EXPECT_EQ(lowered.Lowered() ? 10 : nice, CallingNice());
    }
    EXPECT_EQ(level, GetCurrentThreadPriority());
    EXPECT_EQ(nice, CallingNice());
}

TEST(Thread, UnprivilegedCallerIsNotLoweredForGood) {
    auto outcome = std::make_shared<std::atomic<int>>(-1);
    auto worker = CWorkerThread::Create([outcome] {
        // Drop the right to raise priority on this thread only (capabilities are per thread).
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &header, data) != 0) return 1u;
        data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
        if (syscall(SYS_capset, &header, data) != 0) return 1u;
        rlimit limit{};
        getrlimit(RLIMIT_NICE, &limit);
        const int nice = CallingNice();
        const bool canRaiseBack =
            limit.rlim_cur == RLIM_INFINITY || nice >= 20 - static_cast<int>(limit.rlim_cur);
        bool lowered;
        {
            CTemporaryLowPriority guard;
            lowered = guard.Lowered();
        }
        outcome->store((lowered && !canRaiseBack) || CallingNice() != nice ? 0 : 1);
        return 0u;
    });
    ASSERT_TRUE(worker->Wait(5000));
    ASSERT_EQ(0u, worker->ExitCode()) << "capabilities not available";
    EXPECT_EQ(1, outcome->load());
}

TEST(Event, ManualAndAutoResetOnOneThread) {
    CEvent manual(true, false);
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0)); // stays set
    manual.Reset();
    EXPECT_FALSE(manual.Wait(10));

    CEvent automatic(false, true);
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0)); // taken by the first wait
    EXPECT_EQ(kWaitTimeout, automatic.WaitAlertable(5));
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    auto gate = std::make_shared<CEvent>(false, false);
    auto passed = std::make_shared<CEvent>(false, false);
    auto count = std::make_shared<std::atomic<int>>(0);
    auto body = [gate, passed, count] {
        gate->Wait(kInfinite);
        count->fetch_add(1);
        passed->Set();
        return 0u;
    };
    auto a = CWorkerThread::Create(body);
    auto b = CWorkerThread::Create(body);
    gate->Set();
    ASSERT_TRUE(passed->Wait(5000));
    EXPECT_FALSE(passed->Wait(100)); // the other waiter is still held
    EXPECT_EQ(1, count->load());
    gate->Set();
    ASSERT_TRUE(a->Wait(5000));
    ASSERT_TRUE(b->Wait(5000));
    EXPECT_EQ(2, count->load());
}

TEST(Event, ManualResetReleasesEveryWaiterAcrossThreads) {
    auto gate = std::make_shared<CEvent>(true, false);
    std::vector<std::shared_ptr<CWorkerThread>> workers;
    for (int i = 0; i < 4; ++i)
        workers.push_back(CWorkerThread::Create([gate] { return gate->Wait(kInfinite) ? 1u : 0u; }));
    gate->Set();
    for (auto& worker : workers) {
        ASSERT_TRUE(worker->Wait(5000));
        EXPECT_EQ(1u, worker->ExitCode());
    }
}

TEST(Event, AlertableWaitEndsForApcButPlainWaitDoesNot) {
    CEvent never(true, false);
    SApcProbe probe;
    ASSERT_TRUE(QueueApc(CurrentThreadRecord(), ProbeApc, Arg(probe)));
    EXPECT_FALSE(never.Wait(10)); // the APC stays queued
    EXPECT_EQ(0, probe.runs.load());
    EXPECT_EQ(kWaitIoCompletion, never.WaitAlertable(10000));
    EXPECT_EQ(1, probe.runs.load());

    // An APC from another thread ends a wait already in progress.
    auto self = CurrentThreadRecord();
    CEvent waiting(true, false);
    auto sender = CWorkerThread::Create([&] {
        SleepPlain(20); // gives the main thread time to block first; not needed for correctness
        QueueApc(self, ProbeApc, Arg(probe));
        return 0u;
    });
    EXPECT_EQ(kWaitIoCompletion, never.WaitAlertable(10000));
    EXPECT_EQ(2, probe.runs.load());
    ASSERT_TRUE(sender->Wait(5000));
}

// Two threads hand a turn back and forth through auto-reset events: a Set that falls
// between a waiter's look at the event and its sleep must still wake it.
TEST(Event, SetsBetweenTwoThreadsAreNeverLost) {
    constexpr int kRounds = 2000;
    auto ping = std::make_shared<CEvent>(false, false);
    auto pong = std::make_shared<CEvent>(false, false);
    auto other = CWorkerThread::Create([ping, pong] {
        for (int i = 0; i < kRounds; ++i) {
            // Alertable and plain waits alike.
            const bool got = i % 2 ? ping->WaitAlertable(10000) == kWaitObject0 : ping->Wait(10000);
            if (!got) return 1u;
            pong->Set();
        }
        return 0u;
    });
    for (int i = 0; i < kRounds; ++i) {
        ping->Set();
        ASSERT_TRUE(pong->Wait(10000)) << "round " << i;
    }
    ASSERT_TRUE(other->Wait(10000));
    EXPECT_EQ(0u, other->ExitCode());
}

TEST(Event, AlertableWaitReportsTheEventFromAnotherThread) {
    CEvent ready(false, false);
    auto setter = CWorkerThread::Create([&] {
        ready.Set();
        return 0u;
    });
    EXPECT_EQ(kWaitObject0, ready.WaitAlertable(10000));
    ASSERT_TRUE(setter->Wait(5000));
}
