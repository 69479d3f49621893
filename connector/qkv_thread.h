#pragma once
// The base of the library's worker threads: explicit states, a stop request that ends
// the thread's waits at once, and shared ownership, so a thread that outlives its owner
// never reaches freed memory.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "connector/qkv_body.h"

namespace nubravor {

class QKVThread : public std::enable_shared_from_this<QKVThread> {
public:
    enum EState : int {
        kCreated = 1,
        kStartRequested = 2,
        kRunning = 4,
        kFinished = 16,
        kStopped = 32,
        kFailed = 0xF000,
    };

    explicit QKVThread(std::string name);
    QKVThread(const QKVThread&) = delete;
    QKVThread& operator=(const QKVThread&) = delete;
    // The thread routine holds a reference until it ends, so the destructor runs after it.
    virtual ~QKVThread();

    // Only in state created: starts the thread (the object must be owned by a shared_ptr).
    // False in any other state, or when no thread could be made.
    bool Start();
    // Asks the thread to stop; its waits end at once.
    void RequestStop();
    // Unless created or already stopped: asks the thread to stop and, when it is still
    // active, waits up to 3000 ms for it. A thread that has not ended by then is left
    // detached and marked abandoned, never killed; either way the state becomes stopped.
    void Stop();
    // Waits until the thread routine has ended (at once for a thread never started);
    // false on the time-out.
    bool WaitUntilEnded(std::chrono::milliseconds timeout);
    void WaitUntilEnded();

    const std::string& GetName() const { return m_name; }
    int GetState() const;
    bool IsRunning() const;
    bool IsStopRequested() const;
    bool IsAbandoned() const;
    // Why the thread failed, when it did.
    std::optional<QKVException> GetFailure() const;

    // Waits until every thread of the library has ended; false on the time-out.
    static bool WaitForAllThreads(std::chrono::milliseconds timeout);

protected:
    // The thread's work.
    virtual void run() = 0;
    // Waits the seconds, or less when a stop is requested; true when one was.
    bool WaitForStop(double seconds);

private:
    static void Routine(std::shared_ptr<QKVThread> self);

    const std::string m_name;
    mutable std::mutex m_lock;           // guards every field below
    std::condition_variable m_changed;   // a stop request, or the routine's end
    int m_state = kCreated;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_ended = false;                // the routine has returned from run and logged
    bool m_abandoned = false;
    std::unique_ptr<QKVException> m_failure;
    std::thread m_thread;
};

} // namespace nubravor
