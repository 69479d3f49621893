/*
 * Evaluates an expression, cuts the value to the range and sends a text of basic statistics to the
 * host's results bar. The report is built by evaluating one small library expression per statistic
 * against the same cut data, so the figures all describe the same points.
 */
#include "graphs/analysis/gen_stats_calc.h"

#include <cstdio>
#include <limits>

#include "core/number_format.h"
#include "expr/value.h"
#include "graphs/analysis/results_bar.h"

namespace {

constexpr const char* kTool = "General Stats";

// The number of the statistic expression evaluated with the data as "Value"; a statistic
// that fails on the data shows as "NaN".
std::string Statistic(const char* expression, CValue& data) {
    // The data is handed over under the name "Value", which the expressions in ReportText refer
    // to. A failure affects only its own figure, and the rest of the report still appears.
    CValue result;
    if (!EvaluateAnalysisExpression(expression, result, &data))
        return FormatNumber(std::numeric_limits<double>::quiet_NaN());
    return FormatNumber(result.GetNumber());
}

} // namespace

std::string CGenStatsCalc::ReportText(CValue& data) const {
    // The range is named only when both ends are filled in.
    std::string text = rangeFrom.empty() || rangeTo.empty()
                           ? "Stats for: " + expression + " for the entire trace"
                           : "Stats for: " + expression + " from: " + rangeFrom + " to " + rangeTo;
    // For the values 2, 4 and 9 this gives 3 points, and below a mean of 5, a minimum of 2 and a
    // maximum of 9.
    text += "\r# of points: " + std::to_string(static_cast<int>(data.GetNumRowsCols()));
    text += "  Mean: " + Statistic("Avg(Value)", data);
    text += "  SD: " + Statistic("StdDev(Value)", data);
    text += "\rMin: " + Statistic("Min(Value)", data);
    text += "  Max: " + Statistic("Max(Value)", data);
    text += "  Variance: " + Statistic("Variance(Value)", data);
    return text + "\r";
}

bool CGenStatsCalc::Calculate(const SAnalysisHost& host) {
    if (!host.document) return PostAnalysisAlert(NoDocumentText(kTool)), false;
    if (!host.results) {
        PostAnalysisAlert(
            std::string(kTool) +
            " calculation failed.  Unable to find the main window frame.  Save immediately to a new file "
            "name and restart.");
        return false;
    }
    CValue data;
    if (!EvaluateAnalysisExpression(expression, data)) {
        PostAnalysisAlert(kExpressionFailedText);
        return false;
    }
    // The cut must come before ReportText, which counts whatever it is given.
    CutByShape(data, ReadAnalysisRange(rangeFrom, rangeTo));
    host.results->AddResult(ReportText(data), 0);
    return true;
}
