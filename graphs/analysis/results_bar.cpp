#include "graphs/analysis/results_bar.h"

#include "core/alert_queue.h"

void CResultsBar::AddResult(const std::string& text, double time) {
    PostReportText(text, time);
}
