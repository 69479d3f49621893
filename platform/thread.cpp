#include "platform/thread.h"

#include <linux/capability.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>

namespace {

std::atomic<uint64_t> g_nextSerial{1};
std::atomic<uint64_t> g_guiSerial{0};

// Owns the calling thread's record; when the thread ends, APCs to it are refused.
struct SThreadRecordHolder {
    std::shared_ptr<CThreadRecord> record;
    ~SThreadRecordHolder() {
        if (record) record->MarkEnded();
    }
};
thread_local SThreadRecordHolder t_holder;

int CallingTid() {
    return static_cast<int>(syscall(SYS_gettid));
}

// The calling thread's record, without taking a reference: the thread's own holder keeps
// it for as long as the thread runs.
CThreadRecord& CallingRecord() {
    if (!t_holder.record) CurrentThreadRecord();
    return *t_holder.record;
}

timespec MonotonicTimespec(int64_t ns) {
    if (ns < 0) ns = 0;
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// The CLOCK_MONOTONIC time `ms` milliseconds from now.
timespec MonotonicAfter(uint32_t ms) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonotonicTimespec(static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec + int64_t{ms} * 1000000);
}

bool IsPriorityLevel(int level) {
    switch (level) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        return true;
    default:
        return false;
    }
}

int NiceForLevel(int level) {
    switch (level) {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -5;
    case THREAD_PRIORITY_HIGHEST:
        return -10;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        return 0;
    }
}

// Applies a level to a thread, best effort: a change the system refuses leaves the thread
// where it was. On Linux, nice values and scheduling policies are per thread.
void ApplyPriority(int tid, int level) {
    if (level == THREAD_PRIORITY_TIME_CRITICAL) {
        sched_param param{};
        param.sched_priority = 1;
        if (sched_setscheduler(tid, SCHED_FIFO, &param) == 0) return;
    } else {
        const int policy = sched_getscheduler(tid);
        if (policy == SCHED_FIFO || policy == SCHED_RR) {
            sched_param param{};
            sched_setscheduler(tid, SCHED_OTHER, &param);
        }
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceForLevel(level));
}

bool HasCapSysNice() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

// The lowest nice value an unprivileged thread may set (RLIMIT_NICE maps 1..40 to 19..-20).
int NiceFloor() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) return 20;
    if (limit.rlim_cur == RLIM_INFINITY) return -20;
    return 20 - static_cast<int>(limit.rlim_cur);
}

} // namespace

// ---- thread records -------------------------------------------------------------

CThreadRecord::CThreadRecord() : m_serial(g_nextSerial.fetch_add(1)) {}

CThreadRecord::~CThreadRecord() {
    if (m_wakeFd >= 0) close(m_wakeFd);
}

bool CThreadRecord::QueueApc(ApcRoutine routine, uintptr_t arg) {
    bool onDescriptor;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) return false;
        m_apcs.push_back({routine, arg});
        onDescriptor = m_waitingOnDescriptor;
    }
    // Woken after the lock is released: a thread woken on a busy core would otherwise
    // run at once into the lock and hand the core straight back.
    Wake();
    if (onDescriptor) {
        const uint64_t one = 1;
        // A full counter still reads as readable, so a failed write loses no wake-up.
        [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
    }
    return true;
}

bool CThreadRecord::RunPendingApcs() {
    bool ran = false;
    for (;;) {
        SApc apc;
        {
            std::lock_guard lock(m_mutex);
            if (m_apcs.empty()) return ran;
            apc = m_apcs.front();
            m_apcs.pop_front();
        }
        // Outside the lock: an APC may queue further APCs.
        if (apc.routine) apc.routine(apc.arg);
        ran = true;
    }
}

bool CThreadRecord::HasPendingApcs() const {
    std::lock_guard lock(m_mutex);
    return !m_apcs.empty();
}

uint32_t CThreadRecord::ArmSleep() {
    // Sequentially consistent with Wake's increment: either Wake sees the bit and wakes
    // the futex, or this thread sees whatever the waker changed before its increment.
    return m_wakeWord.fetch_or(1u) | 1u;
}

bool CThreadRecord::SleepArmed(uint32_t armed, const timespec* deadline) {
    // An absolute CLOCK_MONOTONIC deadline (the bitset wait's clock), so a sleep that is
    // interrupted and resumed does not end later than asked.
    const long result = syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_wakeWord),
                                FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, armed, deadline, nullptr,
                                FUTEX_BITSET_MATCH_ANY);
    return !(result != 0 && errno == ETIMEDOUT);
}

void CThreadRecord::DisarmSleep() {
    m_wakeWord.fetch_and(~1u, std::memory_order_relaxed);
}

void CThreadRecord::Wake() {
    // A thread that is not about to sleep looks at its state before its next sleep, so the
    // system call is made only for one that is.
    if (m_wakeWord.fetch_add(2u) & 1u)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_wakeWord), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr,
                nullptr, 0);
}

int CThreadRecord::Priority() const {
    std::lock_guard lock(m_mutex);
    return m_priority;
}

bool CThreadRecord::SetPriority(int level) {
    if (!IsPriorityLevel(level)) return false;
    // Applied under the lock so that a thread starting at the same moment cannot apply an
    // older level after this one.
    std::lock_guard lock(m_mutex);
    m_priority = level;
    if (m_tid != 0 && !m_ended) ApplyPriority(m_tid, level);
    return true;
}

void CThreadRecord::MarkEnded() {
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_apcs.clear();
}

void CThreadRecord::AttachToCallingThread(const std::shared_ptr<CThreadRecord>& record) {
    t_holder.record = record;
    std::lock_guard lock(record->m_mutex);
    record->m_tid = CallingTid();
    // A new thread inherits its creator's scheduling; give it its own level.
    ApplyPriority(record->m_tid, record->m_priority);
}

std::shared_ptr<CThreadRecord> CurrentThreadRecord() {
    if (!t_holder.record) {
        auto record = std::make_shared<CThreadRecord>();
        record->m_tid = CallingTid();
        t_holder.record = std::move(record);
    }
    return t_holder.record;
}

void RegisterGuiThread() {
    g_guiSerial.store(CurrentThreadRecord()->Serial());
}

bool IsGuiThread() {
    const uint64_t gui = g_guiSerial.load();
    return gui != 0 && gui == CurrentThreadRecord()->Serial();
}

bool HasGuiThread() { return g_guiSerial.load() != 0; }

bool QueueApc(const std::shared_ptr<CThreadRecord>& thread, ApcRoutine routine, uintptr_t arg) {
    return thread && thread->QueueApc(routine, arg);
}

bool QueueApc(CWorkerThread& thread, ApcRoutine routine, uintptr_t arg) {
    return thread.Record()->QueueApc(routine, arg);
}

uint32_t CThreadRecord::SleepAlertably(const timespec* deadline) {
    for (;;) {
        const uint32_t armed = ArmSleep();
        if (HasPendingApcs()) {
            DisarmSleep();
            break;
        }
        const bool woken = SleepArmed(armed, deadline);
        DisarmSleep();
        // APCs queued right at the deadline still run and answer.
        if (!woken && !HasPendingApcs()) return 0;
        // Woken (or interrupted): look again.
    }
    RunPendingApcs();
    return kWaitIoCompletion;
}

uint32_t SleepAlertable(uint32_t ms) {
    CThreadRecord& record = CallingRecord();
    if (ms == kInfinite) return record.SleepAlertably(nullptr);
    const timespec deadline = MonotonicAfter(ms);
    return record.SleepAlertably(&deadline);
}

CThreadRecord& CThreadRecord::Calling() {
    return CallingRecord();
}

timespec CThreadRecord::MonotonicAfter(uint32_t ms) {
    return ::MonotonicAfter(ms);
}

uint32_t SleepAlertableUntil(int64_t deadline) {
    // The performance counter is CLOCK_MONOTONIC nanoseconds, the futex wait's clock.
    const timespec until = MonotonicTimespec(deadline);
    return CallingRecord().SleepAlertably(&until);
}

void UseMinimalTimerSlack() {
    // 1 ns is the least the kernel takes (0 would restore the default).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void SleepPlain(uint32_t ms) {
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool QueryPerformanceCounter(int64_t* count) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    *count = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return true;
}

bool QueryPerformanceFrequency(int64_t* frequency) {
    *frequency = 1000000000;
    return true;
}

// ---- worker threads -------------------------------------------------------------

namespace {
std::atomic<ThreadCreateHook> g_createHook{nullptr};
} // namespace

void SetThreadCreateHookForTesting(ThreadCreateHook hook) {
    g_createHook.store(hook);
}

CWorkerThread::CWorkerThread(Function fn, int priority)
    : m_record(std::make_shared<CThreadRecord>()), m_fn(std::move(fn)) {
    if (IsPriorityLevel(priority)) m_record->m_priority = priority;
}

std::shared_ptr<CWorkerThread> CWorkerThread::Create(Function fn, int priority, bool suspended, size_t stackSize) {
    if (ThreadCreateHook hook = g_createHook.load()) hook(priority);
    std::shared_ptr<CWorkerThread> thread(new CWorkerThread(std::move(fn), priority));
    thread->m_stackSize = stackSize;
    if (!suspended) thread->Resume();
    return thread;
}

void CWorkerThread::Resume() {
    std::call_once(m_started, [this] {
        // The running thread owns its own object, so it never outlives it.
        if (m_stackSize == 0) {
            std::thread([self = shared_from_this()] { self->Run(); }).detach();
            return;
        }
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) throw std::system_error(ENOMEM, std::generic_category());
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attributes, m_stackSize);
        auto* self = new std::shared_ptr<CWorkerThread>(shared_from_this());
        pthread_t id;
        const int failed = pthread_create(
            &id, &attributes,
            [](void* owner) -> void* {
                const std::shared_ptr<CWorkerThread> held = std::move(*static_cast<std::shared_ptr<CWorkerThread>*>(owner));
                delete static_cast<std::shared_ptr<CWorkerThread>*>(owner);
                held->Run();
                return nullptr;
            },
            self);
        pthread_attr_destroy(&attributes);
        if (failed) {
            delete self;
            throw std::system_error(failed, std::generic_category());
        }
    });
}

void CWorkerThread::Run() {
    CThreadRecord::AttachToCallingThread(m_record);
    const uint32_t code = m_fn();
    // Release what the function captured before the end is announced.
    m_fn = nullptr;
    m_exitCode.store(code);
    m_ended.store(true);
    m_record->MarkEnded();
    m_finished.Set();
}

bool CWorkerThread::IsCurrentThread() const {
    return m_record == CurrentThreadRecord();
}

uint32_t CWorkerThread::ExitCode() const {
    return m_ended.load() ? m_exitCode.load() : kStillActive;
}

int GetThreadPriority(const CWorkerThread& thread) {
    return thread.Record()->Priority();
}

bool SetThreadPriority(CWorkerThread& thread, int level) {
    return thread.Record()->SetPriority(level);
}

int GetCurrentThreadPriority() {
    return CurrentThreadRecord()->Priority();
}

bool SetCurrentThreadPriority(int level) {
    return CurrentThreadRecord()->SetPriority(level);
}

// ---- thread handle variable -----------------------------------------------------

std::shared_ptr<CWorkerThread> CThreadHandle::Get() const {
    std::lock_guard lock(m_mutex);
    return m_thread;
}

void CThreadHandle::Set(std::shared_ptr<CWorkerThread> thread) {
    std::shared_ptr<CWorkerThread> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_thread, std::move(thread));
    }
    // `previous` may be the last reference; it goes outside the lock.
}

// ---- temporary low priority -----------------------------------------------------

CTemporaryLowPriority::CTemporaryLowPriority() {
    const std::shared_ptr<CThreadRecord> record = CurrentThreadRecord();
    const int tid = CallingTid();
    m_level = record->Priority();
    m_policy = sched_getscheduler(tid);
    sched_param param{};
    if (m_policy < 0 || sched_getparam(tid, &param) != 0) return;
    m_rtPriority = param.sched_priority;
    errno = 0;
    m_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0) return;

    const int lowestNice = NiceForLevel(THREAD_PRIORITY_LOWEST);
    const bool plainPolicy = m_policy == SCHED_OTHER;
    if (plainPolicy && m_nice >= lowestNice) return; // already as low as that: nothing to gain
    const bool reversible = HasCapSysNice() || (plainPolicy && m_nice >= NiceFloor());
    if (!reversible) return;
    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
    m_lowered = true;
}

CTemporaryLowPriority::~CTemporaryLowPriority() {
    if (!m_lowered) return;
    const std::shared_ptr<CThreadRecord> record = CurrentThreadRecord();
    std::lock_guard lock(record->m_mutex);
    record->m_priority = m_level;
    const int tid = record->m_tid;
    if (m_policy != SCHED_OTHER) {
        sched_param param{};
        param.sched_priority = m_rtPriority;
        sched_setscheduler(tid, m_policy, &param);
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), m_nice);
}
