#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "expr/curve_fit.h"
#include "platform/thread.h"

// Runs one curve fit on a worker thread: start, watch the figure of merit, cancel, wait,
// or be told when it ends. The worker shares ownership of the fit's context, so the
// runner (or its owner) may go away while the worker still runs. A cancelled fit stops at
// its next model evaluation; the worker is never killed.
class CFitRunner {
public:
    // Called once on the fitting thread when the fit routine has returned (finished,
    // cancelled or failed), so the context holds its outcome. It runs under the runner's
    // notice lock: it must be short (post an event, set a flag) and must not call back
    // into the runner.
    using EndCallback = std::function<void()>;

    CFitRunner() = default;
    // Drops the end callback, then cancels a fit still running and waits up to one
    // second; a worker that has not ended by then is abandoned (see Abandon).
    ~CFitRunner();
    CFitRunner(const CFitRunner&) = delete;
    CFitRunner& operator=(const CFitRunner&) = delete;

    // Sets the context's running flag and starts RunCurveFit on a worker thread at the
    // given priority (default: the calling thread's), with an optional end callback.
    // False while an earlier fit of this runner is still running.
    bool Start(std::shared_ptr<CFitContext> context, int priority, EndCallback onEnd = {});
    bool Start(std::shared_ptr<CFitContext> context, EndCallback onEnd = {});

    bool IsRunning() const;
    // The fit's latest figure of merit (0 before any).
    double FigureOfMerit() const;
    // Clears the running flag; the fit ends at its next model evaluation.
    void Cancel();
    // True when the fit has ended within `ms` milliseconds (kInfinite: no limit), or when
    // no fit was started.
    bool Wait(uint32_t ms);
    // The end callback will not be called any more; when it is running now, this returns
    // after it has.
    void ClearEndCallback();
    // Gives up on a fit that has not ended: the end callback is dropped, the worker is
    // marked abandoned and left to end on its own (it keeps its share of the context, which
    // no one else may read while it runs), and an alert says so. Nothing after the end.
    void Abandon();
    bool IsAbandoned() const { return m_thread && m_thread->IsAbandoned(); }

    const std::shared_ptr<CFitContext>& Context() const { return m_context; }

private:
    struct SEndNotice;

    std::shared_ptr<CFitContext> m_context;
    std::shared_ptr<CWorkerThread> m_thread;
    std::shared_ptr<SEndNotice> m_notice;
};

// Test seam: the routine that fits started from now on run in place of RunCurveFit
// (null: RunCurveFit).
using FitRoutine = void (*)(CFitContext& context);
void SetFitRoutineForTesting(FitRoutine routine);
