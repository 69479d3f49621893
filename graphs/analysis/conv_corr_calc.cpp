/*
 * Runs a convolution or correlation of two expressions and delivers the result. Calculate saves
 * the choices, evaluates both expressions in full, cuts each by its own range, applies one library
 * function and stores the outcome in "V". Only then does it add the report line and the graph,
 * whose Y expression reads the stored channel back. Each failure posts one alert and ends the run.
 */
#include "graphs/analysis/conv_corr_calc.h"

#include "core/number_format.h"
#include "expr/value.h"
#include "graphs/analysis/results_bar.h"
#include "platform/profile.h"

namespace {

constexpr const char* kCreateGraphKey = "ConvCorrCreateGraph";
constexpr const char* kNormalKey = "ConvCorrNormal";
// Convolve, ConvolveFFT, Correlate, CorrelateFFT.
constexpr int kConvolve = 49, kConvolveFFT = 50, kCorrelate = 51, kCorrelateFFT = 52;

} // namespace

void CConvCorrCalc::ReadSettings() {
    createGraph = GetProfileInt(kAnalysisSettings, kCreateGraphKey, 1) != 0;
    normal = GetProfileInt(kAnalysisSettings, kNormalKey, 1) != 0;
}

void CConvCorrCalc::WriteSettings() const {
    WriteProfileInt(kAnalysisSettings, kCreateGraphKey, createGraph ? 1 : 0);
    WriteProfileInt(kAnalysisSettings, kNormalKey, normal ? 1 : 0);
}

bool CConvCorrCalc::Calculate(const SAnalysisHost& host) {
    const std::string name = CalculationName();
    // Returns false so that a failing step can alert and leave in one statement. Each tail starts
    // with a space because it follows the bare calculation name.
    const auto fail = [&name](const std::string& tail) {
        PostAnalysisAlert(name + tail);
        return false;
    };
    if (!host.document)
        return fail(" calculation failed.  Unable to find the document.  Save immediately to a new file "
                    "name and restart.");
    if (outputName.empty()) return fail(" calculation failed.  No destination channel name specified.");
    // The choices are saved once an output name is present, so they are kept even if an expression
    // fails below.
    WriteSettings();
    CValue first;
    if (!EvaluateAnalysisExpression(firstExpression, first))
        return fail(" calculation failed.  Unable to compile 1st expression.");
    CValue second;
    if (!EvaluateAnalysisExpression(secondExpression, second))
        return fail(" calculation failed.  Unable to compile 2nd expression.");
    CutByShape(first, ReadAnalysisRange(firstFrom, firstTo));
    CutByShape(second, ReadAnalysisRange(secondFrom, secondTo));

    // The two flags pick one of four codes: correlate with normal off gives 52, and neither flag
    // set gives 50.
    const int code = correlate ? (normal ? kCorrelate : kCorrelateFFT) : (normal ? kConvolve : kConvolveFFT);
    CValue result;
    std::string error;
    if (!result.ApplyBinaryFunction(first, second, code, error)) return fail(" calculation failed: " + error);

    const std::string heading =
        "Result from " + name + " calculation of " + firstExpression + " vs " + secondExpression + ".";
    const std::string range = RangeLine(firstFrom, firstTo);
    const std::string type = normal ? "Normal type calculation" : "FFT type calculation";
    if (!WriteResultChannels(*host.document, {{outputName, heading + "\r\n" + range + type, &result}}))
        return fail(
            " calculation failed.  Unable to find V (Virtual Channel) list.  Save immediately to a new file "
            "name and restart");

    if (result.IsSingleValue() && host.results)
        host.results->AddResult(heading + " = " + FormatNumber(result.GetNumber()) + "\r\n" + range + type,
                                0);
    if (createGraph) {
        // One row with several columns still gets a graph. A single number, or a result without
        // rows, goes to the alert instead.
        if (result.GetNumRows() >= 2 || (result.GetNumRows() == 1 && !result.IsSingleValue())) {
            const bool times = result.HasTimes();
            SResultGraph graph{"V." + outputName, times ? "Time" : ""};
            // A result with times is plotted against "Time" and keeps the axis's time settings;
            // otherwise the X expression is empty and the axis is made plain.
            graph.plainXAxis = !times;
            AddResultGraph(*host.document, graph);
        } else {
            PostAnalysisAlert("Result of " + name + " is 1 dimensional.  No graph created");
        }
    }
    return true;
}
