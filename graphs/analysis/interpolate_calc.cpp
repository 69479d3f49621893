/*
 * Interpolates Y against X at a third set of positions and writes the results, and optionally
 * those positions, as channels. X may be an expression of its own or be derived from Y as times or
 * point numbers. The order matters: X is derived from the whole of Y, then both are cut with the
 * same range so that their rows still pair up, and only then does the interpolation run.
 */
#include "graphs/analysis/interpolate_calc.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "expr/value.h"
#include "expr/vocabulary.h"
#include "platform/profile.h"

namespace {

constexpr const char* kTool = "Interpolate";
constexpr const char* kCreateGraphKey = "InterpolateCreateGraph";
constexpr const char* kPolyFitKey = "InterpolatePolyFit";
// These codes choose the operation in ApplyThreeOperandFunction.
constexpr int kInterpolatePoly = 10;
constexpr int kInterpolateRational = 11;

// The text in upper case without its trailing white space.
std::string UpperTrimmedRight(const std::string& text) {
    // Leading white space stays: "Time  " becomes "TIME", but " Time" keeps its blank and so does
    // not match the keyword.
    std::string upper = text;
    while (!upper.empty() && std::isspace(static_cast<unsigned char>(upper.back())))
        upper.pop_back();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return upper;
}

} // namespace

void CInterpolateCalc::ReadSettings() {
    createGraph = GetProfileInt(kAnalysisSettings, kCreateGraphKey, 1) != 0;
    polynomial = GetProfileInt(kAnalysisSettings, kPolyFitKey, 1) != 0;
}

void CInterpolateCalc::WriteSettings() const {
    WriteProfileInt(kAnalysisSettings, kCreateGraphKey, createGraph ? 1 : 0);
    WriteProfileInt(kAnalysisSettings, kPolyFitKey, polynomial ? 1 : 0);
}

bool CInterpolateCalc::Calculate(const SAnalysisHost& host) {
    if (!host.document) return PostAnalysisAlert(NoDocumentText(kTool)), false;
    if (yName.empty()) return PostAnalysisAlert(kNoDestinationText), false;
    WriteSettings();
    CValue y;
    if (!EvaluateAnalysisExpression(yExpression, y)) return PostAnalysisAlert(kExpressionFailedText), false;
    CValue x;
    std::string error;
    // Used only to recognise the special cases; the evaluator and the notes get the text as typed.
    // Text of nothing but white space counts as empty.
    const std::string xKind = UpperTrimmedRight(xExpression);
    if (xKind == "TIME") {
        x.SetFromTimes(y);
    } else if (xKind.empty()) {
        // Numbered before the cut, so the kept rows hold their point numbers from the whole of Y
        // instead of starting afresh.
        x.ApplyUnaryFunction(y, static_cast<int>(GetFunctionCode("Point")), error);
    } else if (!EvaluateAnalysisExpression(xExpression, x)) {
        return PostAnalysisAlert("Calculation failed.  Unable to compile X expression."), false;
    }
    CValue at;
    if (!EvaluateAnalysisExpression(toExpression, at))
        return PostAnalysisAlert("Calculation failed.  Unable to compile X To expression."), false;

    const SAnalysisRange range = ReadAnalysisRange(rangeFrom, rangeTo);
    // The start of the range alone decides the kind of cut, and X and Y take the same branch. The
    // positions in at are never cut.
    if (range.from > 1e9) {
        CutRows(x, range);
        CutRows(y, range);
    } else {
        CutByShape(x, range);
        CutByShape(y, range);
    }
    CValue result;
    if (!ApplyThreeOperandFunction(result, x, y, at, polynomial ? kInterpolatePoly : kInterpolateRational,
                                   error)) {
        PostAnalysisAlert(std::string(kTool) + " calculation failed: " + error);
        return false;
    }

    // Not const because its first letter is changed further down for the second channel.
    std::string heading =
        "Y result from Interpolation calculation of " + yExpression + " vs " + xExpression + ".\r\n";
    const std::string common = RangeLine(rangeFrom, rangeTo) + "Interpolated to " + toExpression + "\r\n" +
                               (polynomial ? "Using Polynomial Fit\r\n" : "Using Rational Fit\r\n");
    std::vector<SResultChannel> channels{
        {yName, heading + common + (xName.empty() ? std::string() : "Associated X Channel:" + xName),
         &result}};
    if (!xName.empty()) {
        // Turns "Y result from..." into "X result from...". The first channel's notes are already
        // built as a separate string and keep their "Y".
        heading[0] = 'X';
        channels.push_back({xName, heading + common + "Associated Y result channel:" + yName, &at});
    }
    if (!WriteResultChannels(*host.document, channels))
        return PostAnalysisAlert(NoVirtualListText(kTool)), false;
    // Without an X channel the graph takes the positions' expression itself as its X.
    if (createGraph)
        AddResultGraph(*host.document, {.yExpression = "V." + yName,
                                        .xExpression = xName.empty() ? toExpression : "V." + xName,
                                        .pairRows = true});
    return true;
}
