#include "core/thread_services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/object.h"
#include "core/alert_queue.h"

namespace {

constexpr uint32_t kStopGraceMs = 5000;
std::atomic<uint32_t> g_stopGraceMs{kStopGraceMs};

struct SThreadObject {
    CObject* object;
    uint64_t thread; // serial of the registering thread's record
};

// Never destroyed: objects still listed at program end may belong to threads (and plug-in
// libraries) that are gone or still running, so they are left alone.
struct SThreadObjectList {
    std::mutex mutex;
    std::vector<SThreadObject> entries; // registration order
};

SThreadObjectList& ThreadObjects() {
    static auto* list = new SThreadObjectList;
    return *list;
}

uint64_t CallingThreadSerial() {
    return CurrentThreadRecord()->Serial();
}

} // namespace

void NoOpApc(uintptr_t) {}

uint32_t SetStopThreadGraceForTesting(uint32_t ms) {
    return g_stopGraceMs.exchange(ms);
}

std::shared_ptr<CWorkerThread> WakeThreadToStop(const CThreadHandle& handle) {
    std::shared_ptr<CWorkerThread> thread = handle.Get();
    if (!thread || thread->IsCurrentThread()) return nullptr; // a thread never waits for itself
    QueueApc(*thread, NoOpApc, 0);
    return thread;
}

std::chrono::steady_clock::time_point StopThreadDeadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(g_stopGraceMs.load());
}

int AwaitThreadStop(const std::shared_ptr<CWorkerThread>& thread, const CThreadHandle& handle,
                    std::chrono::steady_clock::time_point deadline) {
    if (!thread) return 1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (thread->Wait(static_cast<uint32_t>(std::max<int64_t>(0, left.count())))) return 1;
    if (handle.Get() != thread) return 1; // the thread cleared its variable on its way out
    // Killing a thread would leave its locks held and its memory half-written; leave it
    // running instead. It holds shared ownership of its own state, so the owner may go on
    // to free what it owns.
    thread->MarkAbandoned();
    PostAlertText("Thread did not stop within 5 seconds and was abandoned", 0, 1);
    return 0;
}

int StopThreadWithApc(CThreadHandle& handle, uint32_t timeoutMs) {
    const std::shared_ptr<CWorkerThread> thread = handle.Get();
    if (!thread) return 1;
    if (thread->IsCurrentThread()) return 0; // a thread never waits for itself
    QueueApc(*thread, NoOpApc, 0);

    // Let the thread being stopped run first; the caller is lowered only where it can be
    // raised back, and the guard restores it on every return below.
    CTemporaryLowPriority lowered;
    SleepPlain(0);
    if (thread->HasEnded()) return 1;

    if (timeoutMs != 0) return thread->Wait(timeoutMs) ? 1 : 0;
    return AwaitThreadStop(thread, handle, StopThreadDeadline());
}

void RegisterThreadObject(CObject* object) {
    SThreadObjectList& list = ThreadObjects();
    const uint64_t thread = CallingThreadSerial();
    std::lock_guard lock(list.mutex);
    list.entries.push_back({object, thread});
}

void ReleaseThreadObjects() {
    SThreadObjectList& list = ThreadObjects();
    const uint64_t thread = CallingThreadSerial();
    std::vector<CObject*> doomed; // newest first
    {
        std::lock_guard lock(list.mutex);
        std::vector<SThreadObject> kept;
        kept.reserve(list.entries.size());
        for (auto it = list.entries.rbegin(); it != list.entries.rend(); ++it) {
            if (it->thread == thread) doomed.push_back(it->object);
        }
        for (const SThreadObject& entry : list.entries) {
            if (entry.thread != thread) kept.push_back(entry);
        }
        list.entries = std::move(kept);
    }
    // Outside the lock: a destructor may register or look up objects itself.
    for (CObject* object : doomed)
        delete object;
}

int IsThreadObject(const CObject* object) {
    SThreadObjectList& list = ThreadObjects();
    std::lock_guard lock(list.mutex);
    for (auto it = list.entries.rbegin(); it != list.entries.rend(); ++it) {
        if (it->object == object) return 1;
    }
    return 0;
}
