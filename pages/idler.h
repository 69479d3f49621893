#pragma once
#include <atomic>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "platform/thread.h"

// The work of one deferred call: its argument and the worker's cancel flag, which a long
// call may watch to stop early.
using IdlerFunction = void (*)(uintptr_t argument, const std::atomic<int32_t>* cancel);

// One queued call. Two calls are the same call when their function and argument are equal;
// the completion fields take no part in that.
class CIdlerCall : public CDocumentObject {
public:
    CIdlerCall(IdlerFunction function, uintptr_t argument, ApcRoutine completion,
               std::shared_ptr<CThreadRecord> completionThread, uintptr_t completionArgument);
    ~CIdlerCall() override;

    bool IsSameCall(IdlerFunction function, uintptr_t argument) const {
        return m_function == function && m_argument == argument;
    }

    IdlerFunction m_function;
    uintptr_t m_argument;
    ApcRoutine m_completion;
    std::shared_ptr<CThreadRecord> m_completionThread;
    uintptr_t m_completionArgument;
};

// A thread of its own that runs deferred calls one after another in the order queued, at the
// priority given. A call already waiting (or running) is not queued again, so a burst of
// requests for one target collapses into one call. Calls run without the queue lock held.
//
// Each worker thread shares one state (queue, flags, lock) with the idler; Restart gives the
// new thread a fresh state, so a thread that did not stop in time and was left running on
// its own never touches the new queue, and never reaches freed memory.
class CIdler : public CDocumentObject {
public:
    explicit CIdler(int priority);
    ~CIdler() override;
    CIdler(const CIdler&) = delete;
    CIdler& operator=(const CIdler&) = delete;

    // Appends the call unless the same call waits or runs already; wakes the worker either
    // way. While refusing, nothing is queued and the completion routine (when given) is
    // queued to its thread at once.
    void Queue(IdlerFunction function, uintptr_t argument, ApcRoutine completion = nullptr,
               std::shared_ptr<CThreadRecord> completionThread = nullptr,
               uintptr_t completionArgument = 0);
    // Withdraws the call: a waiting one is deleted; the running (first) one is asked to stop
    // through the cancel flag and removed when it returns.
    void Cancel(IdlerFunction function, uintptr_t argument);
    // Sets the cancel flag and deletes every call but the first.
    void CancelPending();
    // Throws the queue away. While a call runs, the thread is replaced too (the running call
    // sees the cancel flag and finishes first); an idle thread holds nothing of the calls and
    // stays, so no one waits for it. Calls are refused until the owner clears the refusing
    // flag.
    void Restart();

    void SetRefusing(bool refusing) { m_refusing.store(refusing ? 1 : 0); }
    bool IsRefusing() const { return m_refusing.load() != 0; }
    int Priority() const { return m_priority; }
    const std::string& Name() const { return m_name; }

    // The calls waiting, the first (running or about to run) included.
    size_t QueuedCount() const;
    bool IsCancelSet() const;

private:
    struct SState {
        std::mutex lock; // guards the queue
        std::vector<std::unique_ptr<CIdlerCall>> queue;
        // Calls that ran or were withdrawn, kept for the next ones queued, so that a warm
        // worker queues and runs without allocating.
        std::vector<std::unique_ptr<CIdlerCall>> spare;
        std::atomic<int32_t> running{1};
        std::atomic<int32_t> cancel{0};
        bool busy = false; // a call runs (from taking it until it is removed); under lock
        // The worker's thread record, set before the worker runs and never changed, so
        // that a call is queued without reaching for the thread handle.
        std::shared_ptr<CThreadRecord> worker;
    };

    static uint32_t IdlerThread(const std::shared_ptr<SState>& state);
    // Under the state's lock: the queued call at `at` leaves the queue for the spares.
    static void Recycle(SState& state, std::vector<std::unique_ptr<CIdlerCall>>::iterator at);
    void StartThread();
    void StopThread();

    std::shared_ptr<SState> m_state;
    std::atomic<int32_t> m_refusing{0};
    const int m_priority;
    std::string m_name = "Idler";
    CThreadHandle m_thread;
    mutable std::mutex m_stateLock; // guards m_state itself across Restart
};

// For a deletion that queued calls may refer to: restarts the idlers (their queues emptied,
// refusing calls) and lets them accept calls again when it goes, also by an exception.
class CIdlersRestarted {
public:
    explicit CIdlersRestarted(std::initializer_list<CIdler*> idlers);
    ~CIdlersRestarted();
    CIdlersRestarted(const CIdlersRestarted&) = delete;
    CIdlersRestarted& operator=(const CIdlersRestarted&) = delete;

private:
    std::vector<CIdler*> m_idlers;
};
