#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/event.h"

// Threads, APCs, alertable waits and priorities.
//
// Every thread (worker or not) has a thread record, created on first use, that holds its
// APC queue. An APC queued to a thread runs on that thread the next time it sleeps or waits
// alertably; the sleep or wait then ends early with kWaitIoCompletion.

// The GUI thread: one thread (the shell's, or a test's main thread) registers itself.
void RegisterGuiThread();
bool IsGuiThread();
// True once some thread has registered as the GUI thread.
bool HasGuiThread();

// An APC routine; it receives the one pointer-sized argument given to QueueApc.
using ApcRoutine = void (*)(uintptr_t);

// Thread priority levels. TIME_CRITICAL maps to SCHED_FIFO where the system allows it, the
// others to nice values; a level the system refuses leaves the thread where it was.
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The exit code of a thread that has not ended.
constexpr uint32_t kStillActive = 259;

// The per-thread state behind APCs and alertable waits.
class CThreadRecord {
public:
    CThreadRecord();
    ~CThreadRecord();
    CThreadRecord(const CThreadRecord&) = delete;
    CThreadRecord& operator=(const CThreadRecord&) = delete;

    // A number unique to this thread for the life of the process (never reused, unlike a tid).
    uint64_t Serial() const { return m_serial; }

    // Queues an APC; false (and nothing queued) once the thread has ended.
    bool QueueApc(ApcRoutine routine, uintptr_t arg);

    // Runs the queued APCs on the calling thread (which must own this record); true when
    // at least one ran.
    bool RunPendingApcs();

    // The priority level last asked for (the system may have refused to apply it).
    int Priority() const;
    // False for a value that is no priority level; a level the system refuses is still
    // recorded and answers true (best effort).
    bool SetPriority(int level);

    // The thread has ended: APCs are refused from now on and pending ones dropped.
    void MarkEnded();

private:
    friend class CWorkerThread;
    friend class CEvent;
    friend class CTemporaryLowPriority;
    friend uint32_t SleepAlertable(uint32_t ms);
    friend uint32_t SleepAlertableUntil(int64_t deadline);
    friend uint32_t WaitForDescriptorAlertable(int fd, short events, uint32_t ms);
    friend std::shared_ptr<CThreadRecord> CurrentThreadRecord();

    struct SApc {
        ApcRoutine routine;
        uintptr_t arg;
    };

    // Called on the thread itself when it starts running under this record: makes it the
    // calling thread's record and applies the priority chosen so far.
    static void AttachToCallingThread(const std::shared_ptr<CThreadRecord>& record);
    bool HasPendingApcsLocked() const { return !m_apcs.empty(); }
    bool HasPendingApcs() const;

    // The thread's sleeps wait on one word: whatever may end a sleep (a queued APC, a set
    // event the thread waits on) first changes what the sleeper looks at, then calls Wake.
    // A sleep is: ArmSleep, look at the state, SleepArmed with the armed word, DisarmSleep.
    // Only the owning thread sleeps on its record.
    uint32_t ArmSleep();
    // False once the absolute CLOCK_MONOTONIC deadline (null: none) has passed; true when
    // woken, or when the word had changed since it was armed.
    bool SleepArmed(uint32_t armed, const timespec* deadline);
    void DisarmSleep();
    void Wake();
    // On the owning thread: sleeps until the deadline (null: none) or until queued APCs
    // have run (kWaitIoCompletion; also for APCs waiting at the call); 0 at the deadline.
    // A timed sleep with nothing queued is one futex wait and nothing else.
    uint32_t SleepAlertably(const timespec* deadline);
    // The calling thread's record, without taking a reference (its thread keeps it), and
    // the CLOCK_MONOTONIC time `ms` milliseconds from now, as the sleeps take deadlines.
    static CThreadRecord& Calling();
    static timespec MonotonicAfter(uint32_t ms);

    const uint64_t m_serial;
    mutable std::mutex m_mutex;
    // Bit 0: the owner is about to sleep or sleeps; each wake adds 2.
    std::atomic<uint32_t> m_wakeWord{0};
    std::deque<SApc> m_apcs;
    bool m_ended = false;
    // While the thread waits on a descriptor: an eventfd that a queued APC writes to, so
    // that the descriptor wait ends (made on the first such wait, closed with the record).
    int m_wakeFd = -1;
    bool m_waitingOnDescriptor = false;
    int m_tid = 0; // 0 until the thread runs
    int m_priority = THREAD_PRIORITY_NORMAL;
};

// The calling thread's record (created on first use for threads we did not start).
std::shared_ptr<CThreadRecord> CurrentThreadRecord();

// Queues an APC to a thread; false when the thread has ended.
bool QueueApc(const std::shared_ptr<CThreadRecord>& thread, ApcRoutine routine, uintptr_t arg);

// Sleeps alertably: returns kWaitIoCompletion as soon as queued APCs have run (including
// APCs already waiting at the call), else 0 after `ms` milliseconds (kInfinite: no limit).
uint32_t SleepAlertable(uint32_t ms);

// Sleeps alertably until the performance counter (CLOCK_MONOTONIC nanoseconds) reaches
// `deadline`: an absolute deadline, so a sleep that starts late does not end late too.
// Returns kWaitIoCompletion as soon as queued APCs have run, else 0 at the deadline.
uint32_t SleepAlertableUntil(int64_t deadline);

// Asks for the least timer slack on the calling thread, so that its timed sleeps end within
// microseconds of their deadlines instead of the default 50 us late; best effort.
void UseMinimalTimerSlack();

// A plain sleep that APCs do not interrupt; 0 ms gives up the rest of the time slice.
void SleepPlain(uint32_t ms);

// The performance counter: nanoseconds of CLOCK_MONOTONIC; frequency 1e9 counts a second.
bool QueryPerformanceCounter(int64_t* count);
bool QueryPerformanceFrequency(int64_t* frequency);

// A worker thread with its own thread record. It is always shared-owned: the running
// thread holds a reference to its own object, so an owner may drop its handle at any time.
class CWorkerThread : public std::enable_shared_from_this<CWorkerThread> {
public:
    using Function = std::function<uint32_t()>;

    // Creates the thread; a suspended one starts running only at Resume. The function's
    // result is the thread's exit code; an exception escaping it ends the program. A stack
    // size (bytes, 0: the system's default) reserves that much address space for the
    // thread's stack; pages are committed only as the stack reaches them.
    static std::shared_ptr<CWorkerThread> Create(Function fn, int priority = THREAD_PRIORITY_NORMAL,
                                                 bool suspended = false, size_t stackSize = 0);
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts a suspended thread; does nothing when it already runs.
    void Resume();

    const std::shared_ptr<CThreadRecord>& Record() const { return m_record; }
    bool IsCurrentThread() const;

    // kStillActive until the function has returned.
    uint32_t ExitCode() const;
    bool HasEnded() const { return m_ended.load(); }

    // Waits for the end of the thread function: true when it ended within `ms`.
    bool Wait(uint32_t ms) { return m_finished.Wait(ms); }

    // Set when an owner gave up waiting and left the thread running on its own.
    void MarkAbandoned() { m_abandoned.store(true); }
    bool IsAbandoned() const { return m_abandoned.load(); }

private:
    CWorkerThread(Function fn, int priority);
    void Run();

    std::shared_ptr<CThreadRecord> m_record;
    Function m_fn;
    CEvent m_finished{true, false};
    std::once_flag m_started;
    std::atomic<uint32_t> m_exitCode{kStillActive};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_abandoned{false};
    size_t m_stackSize = 0;
};

// Test seam: called on the creating thread with the priority asked for each worker thread
// as it is created, before any level check (null: nothing is called).
using ThreadCreateHook = void (*)(int priority);
void SetThreadCreateHookForTesting(ThreadCreateHook hook);

bool QueueApc(CWorkerThread& thread, ApcRoutine routine, uintptr_t arg);
int GetThreadPriority(const CWorkerThread& thread);
bool SetThreadPriority(CWorkerThread& thread, int level);
int GetCurrentThreadPriority();
bool SetCurrentThreadPriority(int level);

// An owner's thread handle variable: empty means there is no thread. The owner and the
// thread itself (on its way out) may both change it, so every access takes its lock.
class CThreadHandle {
public:
    CThreadHandle() = default;
    CThreadHandle(const CThreadHandle&) = delete;
    CThreadHandle& operator=(const CThreadHandle&) = delete;

    std::shared_ptr<CWorkerThread> Get() const;
    void Set(std::shared_ptr<CWorkerThread> thread);
    void Clear() { Set(nullptr); }
    bool IsEmpty() const { return Get() == nullptr; }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<CWorkerThread> m_thread;
};

// Lowers the calling thread to THREAD_PRIORITY_LOWEST for its lifetime, but only when the
// system will let it return to its present scheduling afterwards: an unprivileged thread
// cannot raise its nice value again, and must not stay lowered for good.
class CTemporaryLowPriority {
public:
    CTemporaryLowPriority();
    ~CTemporaryLowPriority();
    CTemporaryLowPriority(const CTemporaryLowPriority&) = delete;
    CTemporaryLowPriority& operator=(const CTemporaryLowPriority&) = delete;

    bool Lowered() const { return m_lowered; }

private:
    bool m_lowered = false;
    int m_level = THREAD_PRIORITY_NORMAL;
    int m_policy = 0;
    int m_rtPriority = 0;
    int m_nice = 0;
};
