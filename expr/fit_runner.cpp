#include "expr/fit_runner.h"

#include <atomic>
#include <mutex>

#include "core/alert.h"

namespace {
constexpr uint32_t kStopWaitMs = 1000;
std::atomic<FitRoutine> g_routine{nullptr};
} // namespace

void SetFitRoutineForTesting(FitRoutine routine) { g_routine.store(routine); }

// Shared by the runner and its worker: the worker calls the callback under the lock, so
// that an owner that cleared it knows it is neither running nor going to run.
struct CFitRunner::SEndNotice {
    std::mutex mutex;
    EndCallback callback;
};

CFitRunner::~CFitRunner() {
    ClearEndCallback();
    if (!m_thread || m_thread->HasEnded() || m_thread->IsAbandoned()) return;
    Cancel();
    if (!m_thread->Wait(kStopWaitMs)) Abandon();
}

bool CFitRunner::Start(std::shared_ptr<CFitContext> context, EndCallback onEnd) {
    return Start(std::move(context), GetCurrentThreadPriority(), std::move(onEnd));
}

bool CFitRunner::Start(std::shared_ptr<CFitContext> context, int priority, EndCallback onEnd) {
    if (!context || IsRunning()) return false;
    ClearEndCallback();
    m_context = std::move(context);
    m_context->running.store(true);
    m_notice = std::make_shared<SEndNotice>();
    m_notice->callback = std::move(onEnd);
    // The worker holds its own references to the context and the notice.
    std::shared_ptr<CFitContext> shared = m_context;
    std::shared_ptr<SEndNotice> notice = m_notice;
    const FitRoutine routine = g_routine.load();
    m_thread = CWorkerThread::Create(
        [shared, notice, routine]() -> uint32_t {
            (routine ? routine : RunCurveFit)(*shared);
            std::lock_guard<std::mutex> lock(notice->mutex);
            if (notice->callback) {
                EndCallback callback = std::move(notice->callback);
                notice->callback = nullptr;
                callback();
            }
            return 0;
        },
        priority);
    return m_thread != nullptr;
}

bool CFitRunner::IsRunning() const { return m_thread && !m_thread->HasEnded(); }

double CFitRunner::FigureOfMerit() const { return m_context ? m_context->FigureOfMerit() : 0.0; }

void CFitRunner::Cancel() {
    if (m_context) m_context->Cancel();
}

bool CFitRunner::Wait(uint32_t ms) { return !m_thread || m_thread->Wait(ms); }

void CFitRunner::ClearEndCallback() {
    if (!m_notice) return;
    std::lock_guard<std::mutex> lock(m_notice->mutex);
    m_notice->callback = nullptr;
}

void CFitRunner::Abandon() {
    ClearEndCallback();
    if (!m_thread || m_thread->HasEnded() || m_thread->IsAbandoned()) return;
    m_thread->MarkAbandoned();
    PostAlert("Curve fit did not stop within a second of Cancel; it is left to end on its own");
}
