/*
 * Runs a worker's run() on its own std::thread and tracks it from start to end. Start gives the
 * routine a shared reference, so the object lives at least until Routine lets go of it. One mutex
 * guards the state, and one condition variable signals both a stop request and the routine's end,
 * which is why each wait tests its own predicate. A separate count of live routines, under its own
 * lock, lets WaitForAllThreads wait for the last of them.
 */
#include "connector/qkv_thread.h"

#include "connector/qkv_logger.h"

namespace nubravor {

namespace {

// The routines still running, so the library's unload can wait for them.
struct SLiveThreads {
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};

SLiveThreads& LiveThreads() {
    // Never freed: a thread that outlives the unload still counts itself out.
    static auto* live = new SLiveThreads;
    return *live;
}

constexpr auto kStopTimeout = std::chrono::milliseconds(3000);

} // namespace

QKVThread::QKVThread(std::string name) : m_name(std::move(name)) {}

QKVThread::~QKVThread() {
    if (!m_thread.joinable()) return;
    // The routine has released its reference: it is at its very end.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

bool QKVThread::Start() {
    std::shared_ptr<QKVThread> self = shared_from_this();
    // Held until m_thread is assigned: the new routine takes this lock first, so it cannot reach
    // run() while the handle is still being stored.
    std::lock_guard guard(m_lock);
    if (m_state != kCreated) return false;
    m_state = kStartRequested;
    m_running = true;
    {
        // Counted before the thread exists; otherwise WaitForAllThreads could see zero while a
        // routine is about to begin. The catch below takes the count back.
        std::lock_guard live(LiveThreads().lock);
        ++LiveThreads().count;
    }
    try {
        m_thread = std::thread(&QKVThread::Routine, std::move(self));
    } catch (const std::system_error&) {
        m_running = false;
        std::lock_guard live(LiveThreads().lock);
        --LiveThreads().count;
        return false;
    }
    return true;
}

void QKVThread::RequestStop() {
    debug(DefaultLogger(), "Requesting thread to stop: " + m_name);
    std::lock_guard guard(m_lock);
    m_stopRequested = true;
    m_changed.notify_all();
}

void QKVThread::Stop() {
    std::unique_lock guard(m_lock);
    if (m_state == kCreated || m_state == kStopped) return;
    m_stopRequested = true;
    m_changed.notify_all();
    // A routine that has already ended keeps its finished or failed state.
    if (!m_thread.joinable() || m_ended) return;
    const bool own = m_thread.get_id() == std::this_thread::get_id();
    // A thread stopping itself cannot wait for its own end, so it is only marked, and its handle
    // stays for the destructor to detach. For other callers the wait gives up m_lock, which
    // Routine needs to set m_ended.
    if (own || !m_changed.wait_for(guard, kStopTimeout, [this] { return m_ended; })) {
        m_abandoned = true;
        if (!own) m_thread.detach();
    }
    m_state = kStopped;
}

bool QKVThread::WaitUntilEnded(std::chrono::milliseconds timeout) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, timeout, [this] { return m_ended || m_state == kCreated; });
}

void QKVThread::WaitUntilEnded() {
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [this] { return m_ended || m_state == kCreated; });
}

bool QKVThread::WaitForStop(double seconds) {
    std::unique_lock guard(m_lock);
    const auto wait = std::chrono::duration<double>(seconds);
    // The predicate is tested before waiting, so a stop requested earlier returns true at once,
    // and a wake-up without a stop resumes the wait.
    return m_changed.wait_for(guard, wait, [this] { return m_stopRequested; });
}

int QKVThread::GetState() const {
    std::lock_guard guard(m_lock);
    return m_state;
}

bool QKVThread::IsRunning() const {
    std::lock_guard guard(m_lock);
    return m_running;
}

bool QKVThread::IsStopRequested() const {
    std::lock_guard guard(m_lock);
    return m_stopRequested;
}

bool QKVThread::IsAbandoned() const {
    std::lock_guard guard(m_lock);
    return m_abandoned;
}

std::optional<QKVException> QKVThread::GetFailure() const {
    std::lock_guard guard(m_lock);
    if (!m_failure) return std::nullopt;
    return *m_failure;
}

bool QKVThread::WaitForAllThreads(std::chrono::milliseconds timeout) {
    SLiveThreads& live = LiveThreads();
    std::unique_lock guard(live.lock);
    return live.ended.wait_for(guard, timeout, [&live] { return live.count == 0; });
}

void QKVThread::Routine(std::shared_ptr<QKVThread> self) {
    QKVThread& thread = *self;
    {
        std::lock_guard guard(thread.m_lock);
        // Swaps one state bit for another: 2 | 4 is 6, and clearing 2 leaves 4.
        thread.m_state = (thread.m_state | kRunning) & ~kStartRequested;
        thread.m_running = true;
    }
    debug(DefaultLogger(), "About to call Thread::run: " + thread.m_name);
    // Every exception has to end here, because one that leaves a std::thread's function terminates
    // the process.
    std::unique_ptr<QKVException> failure;
    try {
        thread.run();
        debug(DefaultLogger(), "Thread has finished: " + thread.m_name);
    } catch (const QKVException& e) {
        failure = std::make_unique<QKVException>(e);
    } catch (...) {
        failure = std::make_unique<QKVException>("Unknown Thread Exception: " + thread.m_name);
    }
    debug(DefaultLogger(), "Thread is no longer running: " + thread.m_name);
    {
        std::lock_guard guard(thread.m_lock);
        // A failure replaces even the stopped state that a timed-out Stop left behind; a normal
        // end keeps it.
        if (failure) {
            thread.m_state = kFailed;
            thread.m_failure = std::move(failure);
        } else if (thread.m_state != kStopped) {
            thread.m_state = kFinished;
        }
        thread.m_running = false;
        thread.m_ended = true;
        thread.m_changed.notify_all();
    }
    // May delete the object, so m_lock is already released and nothing below touches the thread.
    // The count drops only afterwards, so that zero also means these destructors have run.
    self.reset();
    SLiveThreads& live = LiveThreads();
    std::lock_guard guard(live.lock);
    if (--live.count == 0) live.ended.notify_all();
}

} // namespace nubravor
