#pragma once
#include <string>

// The main frame's results bar, in its least form: the bar keeps no window of its own in
// the frame's layout, so every result line goes through the alert queue and shows in the
// Command / Alert pane. The main frame owns the one bar; the analysis tools reach it
// through the frame, and a tool without a main frame has no bar to write to.
class CResultsBar {
public:
    // Queues the text as a report line with the time (0: now) and flag 0, so that an equal
    // line reported again is never dropped as a duplicate, and the line is shown with its
    // time. Any thread.
    void AddResult(const std::string& text, double time);
};
