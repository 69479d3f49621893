/*
 * Fits a chosen model to the data of two expressions and publishes coefficients, curve, residuals
 * and goodness. Calculate evaluates and cuts the data, packs it with the coefficient settings into
 * a fit input, and prepares a context that the caller's driver runs. The finished or abandoned fit
 * is then turned into values, which feed the report line, the channels and the fitted trace in
 * that order. The order matters at the start too: X may feed Y, yet times and point numbers for X
 * can only be made from Y.
 */
#include "graphs/analysis/curve_fit_calc.h"

#include <cstdio>

#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "expr/curve_fit.h"
#include "expr/curve_fit_values.h"
#include "expr/fit_models.h"
#include "expr/value.h"
#include "expr/vocabulary.h"
#include "graphs/analysis/results_bar.h"
#include "graphs/graph_component.h"
#include "platform/profile.h"

namespace {

constexpr const char* kTool = "Curve Fit";
// No space follows the colon; the detail is joined straight on.
constexpr const char* kFailed = "Curve Fit calculation failed:";
constexpr const char* kGraphTypeKey = "CurveFitGraphType";
constexpr const char* kFormulaKey = "CurveFitFormula";
constexpr const char* kOrderKey = "CurveFitOrder";
constexpr const char* kMethodKey = "CurveFitMethod";
constexpr const char* kMeritKey = "CurveFitMerit";
constexpr const char* kBreakoutKey = "CurveFitBreakout";
constexpr uint32_t kAddedTraceColor = 255; // red
constexpr const char* kAddedTraceAxis = "LeftAxis1";
// Equal scale texts leave the axis's scale as it is.
constexpr const char* kKeepScale = "-999";

// The X expression's kind: "Time" (any case, trailing white space allowed), empty (point
// numbers), or an expression to evaluate.
enum class EXKind { Expression, Time, PointNumbers };
// Only the end is trimmed. "time  " is Time, and a text of nothing but white space counts as empty
// and so means point numbers.
EXKind XKindOf(const std::string& text) {
    const size_t end = text.find_last_not_of(" \t\r\n");
    const std::string trimmed = end == std::string::npos ? std::string() : text.substr(0, end + 1);
    if (trimmed.empty()) return EXKind::PointNumbers;
    return IsSameName(trimmed, "Time") ? EXKind::Time : EXKind::Expression;
}

// Makes one row per number, in one column at depth 1, so row i always belongs to entry i of the
// vector.
void SetColumn(CValue& value, const std::vector<double>& numbers) {
    value.SetFromDoubleArrays(numbers, static_cast<uint32_t>(numbers.size()), 1, 1);
}

std::string Display(CValue& value, int precision) { return value.FormatDisplay(precision, 0); }

// "C1117 Curve Fit error: %s" with the detail.
std::string FitErrorText(const std::string& detail) {
    return FormatStringResource(kCurveFitErrorId, {detail});
}

} // namespace

// The whole entry text is returned, in the form that Calculate later splits at the colon. The
// model list must not be empty.
std::string CCurveFitCalc::DefaultFunction() { return FitModelEntryText(FitModels().front()); }

void CCurveFitCalc::ReadSettings() {
    graphChoice = GetProfileInt(kAnalysisSettings, kGraphTypeKey, kFitCreateGraph);
    function = GetProfileString(kAnalysisSettings, kFormulaKey, DefaultFunction());
    order = static_cast<unsigned>(GetProfileInt(kAnalysisSettings, kOrderKey, static_cast<int>(kMinFitOrder)));
    method = GetProfileString(kAnalysisSettings, kMethodKey, "Both");
    merit = GetProfileString(kAnalysisSettings, kMeritKey, "Linear Least Squares");
    breakout = GetProfileInt(kAnalysisSettings, kBreakoutKey, 0) != 0;
}

void CCurveFitCalc::WriteSettings() const {
    WriteProfileInt(kAnalysisSettings, kGraphTypeKey, graphChoice);
    WriteProfileString(kAnalysisSettings, kFormulaKey, function);
    WriteProfileInt(kAnalysisSettings, kOrderKey, static_cast<int>(order));
    WriteProfileString(kAnalysisSettings, kMethodKey, method);
    WriteProfileString(kAnalysisSettings, kMeritKey, merit);
    WriteProfileInt(kAnalysisSettings, kBreakoutKey, breakout ? 1 : 0);
}

// The driver runs the prepared fit and says how it ended. Until it returns nothing is reported or
// stored, so a failure before then leaves the channels and graphs untouched. A missing "V" is
// noticed only after the report line has been added.
bool CCurveFitCalc::Calculate(const SAnalysisHost& host, const CurveFitDriver& driver) {
    // The comma operator posts the alert and then yields false, which keeps each failure to one
    // statement.
    if (!host.document) return PostAnalysisAlert(NoDocumentText(kTool)), false;

    // The data: X first, so that Y may use it as "Value".
    const EXKind xKind = XKindOf(xExpression);
    CValue x, y, weights;
    if (xKind == EXKind::Expression && !EvaluateAnalysisExpression(xExpression, x))
        return PostAnalysisAlert("Calculation failed.  Unable to compile X expression."), false;
    // X is passed even when it is still empty, as it is for times and point numbers, which are
    // filled in from Y just below.
    if (!EvaluateAnalysisExpression(yExpression, y, &x)) return PostAnalysisAlert(kExpressionFailedText), false;
    std::string error;
    // This must come before the cuts: the rows kept by a range then carry the times or point
    // numbers they had in the whole of Y.
    if (xKind == EXKind::Time) x.SetFromTimes(y);
    else if (xKind == EXKind::PointNumbers) x.ApplyUnaryFunction(y, static_cast<int>(GetFunctionCode("Point")), error);
    // Weights that do not evaluate leave the fit unweighted, silently.
    if (!EvaluateAnalysisExpression(weightsExpression, weights)) weights.Clear();

    const SAnalysisRange range = ReadAnalysisRange(rangeFrom, rangeTo);
    // Without a range, from stays 0, so this is false and CutByShape returns without cutting.
    const bool byTime = range.from > 1e9;
    // X and Y are cut by the same bounds, but CutByShape goes by each value's own shape, so their
    // sizes may still differ; the size check before the fit catches that.
    for (CValue* value : {&x, &y})
        byTime ? CutRows(*value, range) : CutByShape(*value, range);
    // Weights without rows mean an unweighted fit, so they are left alone here and get no line in
    // the notes.
    if (weights.GetNumRows() > 0) byTime ? CutRows(weights, range) : CutByShape(weights, range);

    std::vector<double> initial, holds, lower, upper;
    // The four lists are filled in step, so row i of each column describes the same coefficient.
    for (const CCurveFitCoefficient& c : coefficients) {
        initial.push_back(c.initial);
        holds.push_back(c.hold);
        lower.push_back(c.lower);
        upper.push_back(c.upper);
    }
    CValue initialValues, holdValues, lowerValues, upperValues;
    SetColumn(initialValues, initial);
    SetColumn(holdValues, holds);
    SetColumn(lowerValues, lower);
    SetColumn(upperValues, upper);

    // The fit.
    SCurveFitValues fit;
    // The model's name is the part before the first colon: "A: b" gives "A". The notes and the
    // fitted expression use the full text.
    fit.model = ExtractField(function, 0, ":");
    // The structure only borrows these values by address, so they must outlive the CurveFitInputOf
    // call.
    fit.x = &x;
    fit.y = &y;
    fit.weights = &weights;
    fit.start = &initialValues;
    fit.hold = &holdValues;
    fit.lower = &lowerValues;
    fit.upper = &upperValues;
    fit.figureOfMerit = merit;
    fit.method = method;
    fit.breakout = breakout;
    SCurveFitInput input;
    if (!CurveFitInputOf(fit, input, &error)) return PostAnalysisAlert(kFailed + error), false;
    // The engine would take its number of points from X alone.
    if (input.x.size() != input.y.size())
        return PostAnalysisAlert(kFailed + FitErrorText("X has " + std::to_string(input.x.size()) + " values, Y has " +
                                                        std::to_string(input.y.size()))),
               false;
    // Shared ownership lets a driver hold on to the context after it has returned, for instance
    // when the fit was abandoned.
    auto context = std::make_shared<CFitContext>();
    if (!PrepareCurveFit(input, *context, &error)) return PostAnalysisAlert(kFailed + error), false;
    // What the context holds before the fit writes to it: an abandoned fit delivers this.
    const std::vector<double> started(context->coefficients, context->coefficients + context->count);
    SCurveFitOutput output;
    // An abandoned fit is evaluated at the copied starting coefficients, not at whatever the
    // context holds by now. A cancelled fit that did end is collected and delivered like a
    // finished one, because of the Deliver argument.
    if (driver(context) == ECurveFitEnd::Abandoned)
        EvaluateCurveFitAt(*context, started, output);
    else if (!CollectCurveFit(*context, output, &error, ECancelledFit::Deliver))
        return PostAnalysisAlert(kFailed + error), false;
    CValue fitted, curve, residuals, goodness;
    SetColumn(fitted, output.coefficients);
    SetColumn(curve, output.curve);
    SetColumn(residuals, output.residuals);
    goodness.SetNumber(output.goodness);

    // The texts.
    const std::string summary =
        " result from Curve Fit calculation of " + yExpression + " vs " + xExpression + " to " + function + "\r\n";
    const std::string weighted = weights.GetNumRows() > 0 ? "Weighted with " + weightsExpression + "\r\n" : "";
    const std::string inputs = "Initial Values: " + Display(initialValues, 3) + "\r\n" +
                               "Holds: " + Display(holdValues, 3) + "\r\n" +
                               "Upper Bounds: " + Display(upperValues, 3) + "\r\n" +
                               "Lower Bounds: " + Display(lowerValues, 3) + "\r\n";
    // The text opens with a space so that each label can go in front, as in "Residual result from
    // Curve Fit calculation of ...". The report line and all four channels share it.
    const std::string notes = summary + RangeLine(rangeFrom, rangeTo) + weighted + inputs;
    if (host.results)
        host.results->AddResult("Coefficient" + notes + "Coeffs: " + Display(fitted, 6) +
                                    " Goodness of Fit: " + Display(goodness, 6),
                                0);

    // The channels, then the graph.
    std::vector<SResultChannel> channels;
    // The entries point at local values, which is enough because WriteResultChannels copies them
    // before it returns.
    const SResultChannel all[] = {{coefficientsName, "Coefficient" + notes, &fitted},
                                  {curveName, "Curve Value" + notes, &curve},
                                  {goodnessName, "Goodness of Fit" + notes, &goodness},
                                  {residualsName, "Residual" + notes, &residuals}};
    // An empty name means that this result is not wanted. With all four empty the call below
    // writes nothing, but still fails if "V" is missing.
    for (const SResultChannel& channel : all)
        if (!channel.name.empty()) channels.push_back(channel);
    if (!WriteResultChannels(*host.document, channels)) return PostAnalysisAlert(NoVirtualListText(kTool)), false;

    // The fitted trace plots against the X the fit used. A trace draws "Time" and point
    // numbers from its own Y, which the fitted curve (a function of x) cannot give before
    // x is there, so those become the expressions of the data's times and point numbers.
    const std::string expression = BuildFittedExpression(function, output.coefficients);
    // For a Y expression "V.a" this gives "GetTime(V.a)" or "Point(V.a)". The range is not part of
    // these texts, so the trace covers all the data and not just the fitted rows.
    const std::string fittedX = xKind == EXKind::Time           ? "GetTime(" + yExpression + ")"
                                : xKind == EXKind::PointNumbers ? "Point(" + yExpression + ")"
                                                                : xExpression;
    if (graphChoice == kFitCreateGraph) {
        AddResultGraph(*host.document, {expression, fittedX});
    } else if (graphChoice == kFitAddToGraph) {
        // The target is held weakly: if that graph has gone, lock gives null, no trace is added
        // and the calculation still succeeds.
        if (std::shared_ptr<CGraphComponent> target = graph.lock())
            target->CreateTrace(expression, fittedX, kAddedTraceColor, kAddedTraceAxis, kKeepScale, kKeepScale, 0);
    }
    return true;
}
