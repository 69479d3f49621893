#include "scripting/user_thread.h"

#include <algorithm>
#include <exception>

#include "core/alert.h"
#include "core/doc_exposer.h"
#include "core/exposer.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/thread_services.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "sequences/sequence_function.h"

namespace {

// "Invalid Parameter Specified"
constexpr int kIdsInvalidParameter = 60930;
// "Thread already running"
constexpr int kIdsThreadRunning = 61007;
// "Thread not found"
constexpr int kIdsThreadNotFound = 61008;
// "Thread stopped"
constexpr int kIdsThreadStopped = 61009;

// The thread name of argument 1 (Start) or 0 (Stop, Status), trimmed. False when the
// argument does not evaluate; the error text is then the evaluation's own.
bool EvaluateName(CChannelSpecifier& spec, int argument, std::string& name, std::string& error) {
    CValue value;
    if (!spec.EvaluateIndex(argument, 0, value, nullptr, nullptr, &error)) return false;
    name = TrimWhiteSpace(value.GetString());
    return true;
}

} // namespace

// One start of a thread: what the worker runs and what it shares with its CUserThread.
struct CUserThread::SRun {
    std::string code;
    std::string name;
    CDocExposer* owner = nullptr;
    // Keeps a registered owner alive while the worker may use it.
    std::unique_ptr<CObjectRef> ownerPin;
    // An owner outside the registry: it must outlive the worker. Fixed at the start.
    bool ownerUnpinned = false;
    std::weak_ptr<void> ownerShare;
    // A share of such an owner, taken by a stopper that leaves the worker running; the
    // worker lets it go when it ends. The lock orders the hand-over with that end.
    std::mutex endLock;
    bool ended = false;
    std::shared_ptr<void> ownerHeld;
    // The running flag, the status number (the line) and the status text (the function),
    // handed to the sequence engine with the call.
    SRunControl control;
    // The worker until it is forgotten (on its way out, or when it is abandoned).
    CThreadHandle thread;
    // The worker for those who wait for its end, also after it was forgotten.
    std::weak_ptr<CWorkerThread> worker;
};

int MapScriptThreadPriority(int scriptPriority) {
    switch (scriptPriority) {
    case 0:
        return THREAD_PRIORITY_IDLE;
    case 1:
        return THREAD_PRIORITY_BELOW_NORMAL;
    case 2:
        return THREAD_PRIORITY_NORMAL;
    case 3:
        return THREAD_PRIORITY_ABOVE_NORMAL;
    case 4:
        return THREAD_PRIORITY_HIGHEST;
    case 5:
        return THREAD_PRIORITY_TIME_CRITICAL;
    default:
        return scriptPriority;
    }
}

// --- CUserThread ---------------------------------------------------------------------------

CUserThread::CUserThread() = default;

CUserThread::~CUserThread() {
    Stop();
}

int CUserThread::Start(std::unique_ptr<CObjectRef> ownerPin) {
    std::unique_ptr<CObjectRef> unused; // a pin not taken is let go after the lock
    std::lock_guard lock(m_lock);
    if (m_run && !m_run->thread.IsEmpty()) return 0; // the pin goes with the argument, after the lock
    auto run = std::make_shared<SRun>();
    run->code = m_strCode;
    run->name = GetName();
    run->owner = m_pOwner;
    run->ownerPin = std::move(ownerPin);
    run->ownerUnpinned = m_pOwner && !run->ownerPin;
    run->ownerShare = m_ownerShare;
    run->control.currentLine.store(-1);
    run->control.running.store(1);
    std::shared_ptr<CWorkerThread> worker;
    try {
        worker = CWorkerThread::Create([run] { return UserThreadProc(run); }, m_nPriority, true, kScriptThreadStack);
        run->thread.Set(worker);
        run->worker = worker;
        m_run = run;
        worker->Resume();
    } catch (const std::exception&) {
        // No thread could be made: the entry stays as not running.
        run->control.running.store(0);
        run->thread.Clear();
        unused = std::move(run->ownerPin);
        return 0;
    }
    return 1;
}

std::shared_ptr<CWorkerThread> CUserThread::WakeToStop(std::shared_ptr<SRun>& run) {
    {
        std::lock_guard lock(m_lock);
        run = m_run;
    }
    if (!run) return nullptr;
    run->control.running.store(0);
    return WakeThreadToStop(run->thread);
}

namespace {

// Hands the worker of a run a share of its owner, for as long as the worker runs. False
// when the owner is no longer held by anyone (it is going) or never was; true also when
// the worker has ended meanwhile.
bool HoldOwnerForWorker(CUserThread::SRun& run) {
    std::shared_ptr<void> share = run.ownerShare.lock();
    if (!share) return false;
    std::lock_guard lock(run.endLock);
    if (!run.ended) run.ownerHeld = std::move(share);
    return true; // a share not handed goes after the lock: the owner's other holders keep it
}

} // namespace

int CUserThread::AwaitStop(const std::shared_ptr<SRun>& run, const std::shared_ptr<CWorkerThread>& worker,
                           std::chrono::steady_clock::time_point deadline) {
    // A worker may be left running only while something keeps its owner alive: a registered
    // owner's pin, or a share of an owner outside the registry. An owner that nobody holds
    // any more is being destroyed, so its worker is waited for until it ends.
    if (run->ownerUnpinned) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!worker->Wait(static_cast<uint32_t>(std::max<int64_t>(0, left.count()))) && !HoldOwnerForWorker(*run))
            worker->Wait(kInfinite);
    }
    const int ended = AwaitThreadStop(worker, run->thread, deadline);
    // An abandoned worker keeps its run record; the next start makes a new one.
    if (run->thread.Get() == worker) run->thread.Clear();
    return ended;
}

int CUserThread::Stop() {
    std::shared_ptr<SRun> run;
    const std::shared_ptr<CWorkerThread> worker = WakeToStop(run);
    if (!worker) return 0;
    return AwaitStop(run, worker, StopThreadDeadline());
}

bool CUserThread::WaitForEnd(uint32_t ms) const {
    std::shared_ptr<SRun> run;
    {
        std::lock_guard lock(m_lock);
        run = m_run;
    }
    const std::shared_ptr<CWorkerThread> worker = run ? run->worker.lock() : nullptr;
    return !worker || worker->Wait(ms);
}

bool CUserThread::IsRunning() const {
    std::lock_guard lock(m_lock);
    return m_run && m_run->control.running.load() != 0;
}

int32_t CUserThread::GetStatusNumber() const {
    std::lock_guard lock(m_lock);
    return m_run ? m_run->control.currentLine.load() : -1;
}

std::string CUserThread::GetStatusText() const {
    std::lock_guard lock(m_lock);
    return m_run ? m_run->control.currentFunction.Get() : std::string();
}

std::string CUserThread::GetStatus() const {
    std::shared_ptr<SRun> run;
    {
        std::lock_guard lock(m_lock);
        run = m_run;
    }
    if (!run || run->control.running.load() == 0) return LoadStringResource(kIdsThreadStopped);
    return FormatMessage("%s, %d", run->control.currentFunction.Get().c_str(), run->control.currentLine.load());
}

uint32_t UserThreadProc(const std::shared_ptr<CUserThread::SRun>& run) {
    std::string error;
    try {
        CChannelSpecifier spec;
        spec.SetText(run->code);
        // The call carries the run control: the sequence engine stops when its running flag
        // is cleared and keeps the status text and number in it.
        spec.SetCallFlag(1);
        spec.SetCallPointer(0, &run->control);
        CDocExposer documentScope;
        CDocExposer* owner = run->owner ? run->owner : &documentScope;
        spec.SetContextObject(owner);
        CValue result;
        try {
            owner->GetOuterMember(spec, result, error);
            // The code's own failures come back as its error text, whatever the answer.
            if (!error.empty())
                PostAlert(FormatMessage("Error in thread %s: %s", run->name.c_str(), error.c_str()));
        } catch (...) {
            PostAlert(FormatMessage("Unknown error in thread %s: %s", run->name.c_str(), error.c_str()));
        }
    } catch (...) {
        PostAlert("Unknown error in user thread");
    }
    // The thread is forgotten before the flag falls, so a start that finds the entry
    // stopped always finds it free to start again.
    run->ownerPin.reset();
    run->thread.Clear();
    run->control.running.store(0);
    // The last act: a share handed over by a stopper may be the owner's last one, and the
    // owner then goes here.
    std::shared_ptr<void> ownerHeld;
    {
        std::lock_guard lock(run->endLock);
        run->ended = true;
        ownerHeld = std::move(run->ownerHeld);
    }
    return 0;
}

// --- CUserThreadList -------------------------------------------------------------------------

CUserThreadList::~CUserThreadList() {
    RemoveAll();
}

std::shared_ptr<CUserThread> CUserThreadList::FindThread(const std::string& name) {
    std::lock_guard lock(m_lock);
    for (const auto& thread : m_threads)
        if (IsSameName(thread->GetName(), name)) return thread;
    return nullptr;
}

int CUserThreadList::StartThread(const std::string& code, const std::string& name, int scriptPriority,
                                 CDocExposer* owner, std::string& error, std::weak_ptr<void> ownerShare) {
    // Pinned before the list's lock: an object shutting down stops its threads while it
    // holds the registry, so the registry is never asked for under the list's lock. A pin
    // the start does not take is let go after the lock.
    std::unique_ptr<CObjectRef> pin;
    if (owner && owner->GetId() != 0) pin = std::make_unique<CObjectRef>(owner->GetId());
    // Held across the search and the start, so that two starts of one name cannot both
    // find the entry stopped; starting waits for nothing.
    std::lock_guard lock(m_lock);
    std::shared_ptr<CUserThread> thread;
    for (const auto& entry : m_threads)
        if (IsSameName(entry->GetName(), name)) {
            thread = entry;
            break;
        }
    if (thread && thread->IsRunning()) return SetErrorTextFromResource(kIdsThreadRunning, error);
    if (!thread) {
        thread = std::make_shared<CUserThread>();
        m_threads.push_back(thread);
    }
    thread->SetName(name);
    thread->SetCode(code);
    thread->SetPriority(MapScriptThreadPriority(scriptPriority));
    thread->SetOwner(owner, std::move(ownerShare));
    thread->Start(std::move(pin));
    return 1;
}

int CUserThreadList::StopThread(const std::string& name, std::string& error) {
    const std::shared_ptr<CUserThread> thread = FindThread(name);
    if (!thread) return SetErrorTextFromResource(kIdsThreadNotFound, error);
    thread->Stop();
    return 1;
}

std::string CUserThreadList::GetThreadStatus(const std::string& name) {
    const std::shared_ptr<CUserThread> thread = FindThread(name);
    if (!thread) return LoadStringResource(kIdsThreadNotFound);
    return thread->GetStatus();
}

void CUserThreadList::RemoveAll() {
    std::vector<std::shared_ptr<CUserThread>> threads;
    {
        std::lock_guard lock(m_lock);
        threads.swap(m_threads);
    }
    // Every thread is woken before any is awaited, so that all share one grace.
    std::vector<std::shared_ptr<CUserThread::SRun>> runs(threads.size());
    std::vector<std::shared_ptr<CWorkerThread>> workers(threads.size());
    for (size_t i = 0; i < threads.size(); ++i)
        workers[i] = threads[i]->WakeToStop(runs[i]);
    const auto deadline = StopThreadDeadline();
    for (size_t i = 0; i < threads.size(); ++i)
        if (workers[i]) threads[i]->AwaitStop(runs[i], workers[i], deadline);
}

void CUserThreadList::WakeAllToStop() {
    std::vector<std::shared_ptr<CUserThread>> threads;
    {
        std::lock_guard lock(m_lock);
        threads = m_threads;
    }
    for (const auto& thread : threads) {
        std::shared_ptr<CUserThread::SRun> run;
        thread->WakeToStop(run);
    }
}

size_t CUserThreadList::GetCount() {
    std::lock_guard lock(m_lock);
    return m_threads.size();
}

// --- The script functions ----------------------------------------------------------------------

int ScriptStartThread(CUserThreadList& list, CChannelSpecifier& spec, CDocExposer* owner, std::string& error,
                      std::weak_ptr<void> ownerShare) {
    CValue code;
    std::string ignored;
    if (!spec.EvaluateIndex(0, 0, code, nullptr, nullptr, &ignored))
        return SetErrorTextFromResource(kIdsInvalidParameter, error);
    std::string name;
    if (!EvaluateName(spec, 1, name, ignored) || name.empty())
        return SetErrorTextFromResource(kIdsInvalidParameter, error);
    int priority = kDefaultScriptThreadPriority;
    if (!spec.GetList(2, 0).empty()) {
        CValue given;
        if (!spec.EvaluateIndex(2, 0, given, nullptr, nullptr, &ignored))
            return SetErrorTextFromResource(kIdsInvalidParameter, error);
        priority = static_cast<int32_t>(TruncateTo32(given.GetNumber()));
    }
    return list.StartThread(code.GetString(), name, priority, owner, error, std::move(ownerShare));
}

int ScriptStopThread(CUserThreadList& list, CChannelSpecifier& spec, std::string& error) {
    std::string name;
    if (!EvaluateName(spec, 0, name, error) || name.empty()) return 0;
    return list.StopThread(name, error);
}

int ScriptGetThreadStatus(CUserThreadList& list, CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string name;
    if (!EvaluateName(spec, 0, name, error) || name.empty()) return 0;
    value.SetString(list.GetThreadStatus(name));
    return 1;
}
