#pragma once
// The dialogs the graph's commands ask through. The graph runs in the runtime library,
// which has no windows: the windows library installs one runner per dialog when it loads,
// and a test may put its own in. Without a runner the dialog counts as cancelled.
// Runners run on the GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CTrace;

// Quick Add Trace: the axis titles offered (in order, the first preselected) and the
// answers.
struct SQuickAddTrace {
    std::vector<std::string> offeredAxes;
    std::string yExpression;
    std::string xExpression = "Time";
    std::string axisName;
};
// True on OK.
using QuickAddTraceRunner = std::function<bool(SQuickAddTrace&)>;
void SetQuickAddTraceRunner(QuickAddTraceRunner runner);
bool RunQuickAddTrace(SQuickAddTrace& dialog);

// Graph capture: the graph's traces (shared, not copies; read on the GUI thread while the
// dialog runs), its title, and what the user chose.
struct SGraphCapture {
    // The dialog's results.
    static constexpr int kOk = 1;
    static constexpr int kOkCreateGraph = 109;

    std::vector<CTrace*> traces;
    std::string title;
    int32_t mode = 0;
    bool markersAvailable = false;
    std::vector<uint32_t> chosenRows;
    std::vector<std::string> chosenNames;
};
// kOk, kOkCreateGraph, or anything else for Cancel.
using GraphCaptureRunner = std::function<int(SGraphCapture&)>;
void SetGraphCaptureRunner(GraphCaptureRunner runner);
int RunGraphCapture(SGraphCapture& dialog);

// The channel choice before blanking: the names offered, and the names chosen on OK.
using ChannelChoiceRunner = std::function<bool(const std::vector<std::string>& names, std::vector<std::string>& chosen)>;
void SetChannelChoiceRunner(ChannelChoiceRunner runner);
bool RunChannelChoice(const std::vector<std::string>& names, std::vector<std::string>& chosen);
