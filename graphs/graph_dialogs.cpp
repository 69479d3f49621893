/*
 * Keeps one replaceable callback for each of three dialogs and runs it on request. A Set function
 * stores the callback, and the matching Run function copies it and calls the copy. Without a
 * callback, the Run functions answer false or 0.
 */
#include "graphs/graph_dialogs.h"

#include <mutex>
#include <utility>

namespace {

// The runners, each copied out under the lock and run without it.
std::mutex g_runnersMutex;
QuickAddTraceRunner g_quickAddTrace;
GraphCaptureRunner g_graphCapture;
ChannelChoiceRunner g_channelChoice;

template <class Runner> void Set(Runner& slot, Runner runner) {
    std::lock_guard<std::mutex> lock(g_runnersMutex);
    slot = std::move(runner);
}
// Returns by value: the copy is complete before the lock is released, so a later Set cannot
// disturb a dialog already running.
template <class Runner> Runner Get(const Runner& slot) {
    std::lock_guard<std::mutex> lock(g_runnersMutex);
    return slot;
}

} // namespace

void SetQuickAddTraceRunner(QuickAddTraceRunner runner) { Set(g_quickAddTrace, std::move(runner)); }
bool RunQuickAddTrace(SQuickAddTrace& dialog) {
    const QuickAddTraceRunner runner = Get(g_quickAddTrace);
    // The emptiness test comes first, so an unset runner is never called.
    return runner && runner(dialog);
}

void SetGraphCaptureRunner(GraphCaptureRunner runner) { Set(g_graphCapture, std::move(runner)); }
int RunGraphCapture(SGraphCapture& dialog) {
    const GraphCaptureRunner runner = Get(g_graphCapture);
    return runner ? runner(dialog) : 0;
}

void SetChannelChoiceRunner(ChannelChoiceRunner runner) { Set(g_channelChoice, std::move(runner)); }
bool RunChannelChoice(const std::vector<std::string>& names, std::vector<std::string>& chosen) {
    const ChannelChoiceRunner runner = Get(g_channelChoice);
    return runner && runner(names, chosen);
}
