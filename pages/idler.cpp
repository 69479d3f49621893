#include "pages/idler.h"

#include <algorithm>

#include "core/alert.h"
#include "core/thread_services.h"

CIdlerCall::CIdlerCall(IdlerFunction function, uintptr_t argument, ApcRoutine completion,
                       std::shared_ptr<CThreadRecord> completionThread, uintptr_t completionArgument)
    : m_function(function),
      m_argument(argument),
      m_completion(completion),
      m_completionThread(std::move(completionThread)),
      m_completionArgument(completionArgument) {}

CIdlerCall::~CIdlerCall() = default;

namespace {

void QueueCompletion(ApcRoutine routine, const std::shared_ptr<CThreadRecord>& thread, uintptr_t arg) {
    if (routine && thread) QueueApc(thread, routine, arg);
}

} // namespace

CIdler::CIdler(int priority) : m_priority(priority) {
    m_state = std::make_shared<SState>();
    StartThread();
}

CIdler::~CIdler() {
    StopThread();
    std::shared_ptr<SState> state;
    {
        std::lock_guard guard(m_stateLock);
        state = m_state;
    }
    std::lock_guard guard(state->lock);
    state->queue.clear();
}

void CIdler::StartThread() {
    std::shared_ptr<SState> state;
    {
        std::lock_guard guard(m_stateLock);
        state = m_state;
    }
    auto thread = CWorkerThread::Create([state]() { return IdlerThread(state); }, m_priority, true);
    {
        // Under the lock a call is queued with; a call queued before this found no worker
        // to wake, and the worker looks at its queue before it first sleeps.
        std::lock_guard guard(m_stateLock);
        state->worker = thread->Record();
    }
    m_thread.Set(thread);
    thread->Resume();
}

void CIdler::StopThread() {
    std::shared_ptr<SState> state;
    {
        std::lock_guard guard(m_stateLock);
        state = m_state;
    }
    state->running.store(0);
    // A worker that does not end in time is left running on its own; it owns its state.
    StopThreadWithApc(m_thread, 0);
    m_thread.Clear();
}

uint32_t CIdler::IdlerThread(const std::shared_ptr<SState>& state) {
    // The queue is looked at before the first sleep: a call queued while the worker was
    // being made had no worker to wake.
    while (state->running.load()) {
        while (state->running.load()) {
            IdlerFunction function = nullptr;
            uintptr_t argument = 0;
            ApcRoutine completion = nullptr;
            std::shared_ptr<CThreadRecord> completionThread;
            uintptr_t completionArgument = 0;
            {
                std::lock_guard guard(state->lock);
                if (state->queue.empty()) break;
                state->busy = true;
                state->cancel.store(0);
                const CIdlerCall& call = *state->queue.front();
                function = call.m_function;
                argument = call.m_argument;
                completion = call.m_completion;
                completionThread = call.m_completionThread;
                completionArgument = call.m_completionArgument;
            }
            bool completed = false;
            try {
                function(argument, &state->cancel);
                completed = true;
            } catch (...) {
                // The call is dropped after the alert, with no completion routine, so that
                // it does not hold up the calls behind it.
                PostAlert("Unknown error in idler");
            }
            state->cancel.store(0);
            if (completed) QueueCompletion(completion, completionThread, completionArgument);
            std::lock_guard guard(state->lock);
            if (!state->queue.empty()) Recycle(*state, state->queue.begin());
            state->busy = false;
        }
        if (!state->running.load()) break;
        SleepAlertable(kInfinite);
    }
    return 0;
}

void CIdler::Recycle(SState& state, std::vector<std::unique_ptr<CIdlerCall>>::iterator at) {
    // A few spares serve any steady flow of calls; a burst's extra nodes go.
    constexpr size_t kSpares = 8;
    std::unique_ptr<CIdlerCall> call = std::move(*at);
    state.queue.erase(at);
    if (state.spare.size() >= kSpares) return;
    call->m_completionThread.reset(); // a spare keeps no thread alive
    state.spare.push_back(std::move(call));
}

void CIdler::Queue(IdlerFunction function, uintptr_t argument, ApcRoutine completion,
                   std::shared_ptr<CThreadRecord> completionThread, uintptr_t completionArgument) {
    if (m_refusing.load()) {
        QueueCompletion(completion, completionThread, completionArgument);
        return;
    }
    // The state is used under the lock that guards the pointer to it rather than through a
    // copy of the pointer: a warm call then takes the queue's lock and the worker's APC
    // queue and changes no count of shared owners.
    std::lock_guard stateGuard(m_stateLock);
    SState& state = *m_state;
    {
        std::lock_guard guard(state.lock);
        const bool waiting = std::any_of(state.queue.begin(), state.queue.end(),
                                         [&](const auto& call) { return call->IsSameCall(function, argument); });
        if (!waiting) {
            if (state.spare.empty()) {
                state.queue.push_back(std::make_unique<CIdlerCall>(function, argument, completion,
                                                                   std::move(completionThread), completionArgument));
            } else {
                std::unique_ptr<CIdlerCall> call = std::move(state.spare.back());
                state.spare.pop_back();
                call->m_function = function;
                call->m_argument = argument;
                call->m_completion = completion;
                call->m_completionThread = std::move(completionThread);
                call->m_completionArgument = completionArgument;
                state.queue.push_back(std::move(call));
            }
        }
    }
    // A worker that has ended refuses the wake.
    QueueApc(state.worker, NoOpApc, 0);
}

void CIdler::Cancel(IdlerFunction function, uintptr_t argument) {
    std::shared_ptr<SState> state;
    {
        std::lock_guard guard(m_stateLock);
        state = m_state;
    }
    std::lock_guard guard(state->lock);
    auto found = std::find_if(state->queue.begin(), state->queue.end(),
                              [&](const auto& call) { return call->IsSameCall(function, argument); });
    if (found == state->queue.end()) return;
    if (found == state->queue.begin())
        state->cancel.store(1);
    else
        Recycle(*state, found);
}

void CIdler::CancelPending() {
    std::shared_ptr<SState> state;
    {
        std::lock_guard guard(m_stateLock);
        state = m_state;
    }
    std::lock_guard guard(state->lock);
    state->cancel.store(1);
    while (state->queue.size() > 1) Recycle(*state, state->queue.end() - 1);
}

void CIdler::Restart() {
    m_refusing.store(1);
    std::shared_ptr<SState> old;
    {
        std::lock_guard guard(m_stateLock);
        old = m_state;
    }
    {
        std::lock_guard guard(old->lock);
        if (!old->busy) {
            // The worker takes its next call under this lock, so it finds the queue empty.
            old->queue.clear();
            old->cancel.store(0);
            return;
        }
        old->cancel.store(1);
    }
    StopThread();
    {
        std::lock_guard guard(old->lock);
        old->queue.clear();
    }
    {
        std::lock_guard guard(m_stateLock);
        m_state = std::make_shared<SState>();
    }
    StartThread();
}

size_t CIdler::QueuedCount() const {
    std::lock_guard stateGuard(m_stateLock);
    std::lock_guard guard(m_state->lock);
    return m_state->queue.size();
}

bool CIdler::IsCancelSet() const {
    std::lock_guard guard(m_stateLock);
    return m_state->cancel.load() != 0;
}

CIdlersRestarted::CIdlersRestarted(std::initializer_list<CIdler*> idlers) : m_idlers(idlers) {
    for (CIdler* idler : m_idlers) idler->Restart();
}

CIdlersRestarted::~CIdlersRestarted() {
    for (CIdler* idler : m_idlers) idler->SetRefusing(false);
}
