#include "expr/curve_fit_values.h"

#include <algorithm>
#include <memory>

#include "core/string_table.h"
#include "expr/curve_fit.h"
#include "expr/fit_runner.h"
#include "expr/value.h"
#include "platform/event.h"

namespace {

// The first count numbers of a value in plain order (all of them when count is 0).
std::vector<double> NumbersOf(CValue* value, uint64_t count = 0) {
    if (!value) return {};
    value->Unroll();
    const std::vector<double>& numbers = value->Numbers();
    const uint64_t n = std::min<uint64_t>(count ? count : value->GetNumRowsCols() * value->GetDepth(), numbers.size());
    return std::vector<double>(numbers.begin(), numbers.begin() + static_cast<ptrdiff_t>(n));
}

void SetColumn(CValue* value, const std::vector<double>& numbers) {
    if (value) value->SetFromDoubleArrays(numbers, static_cast<uint32_t>(numbers.size()), 1, 1);
}

} // namespace

bool CurveFitInputOf(const SCurveFitValues& fit, SCurveFitInput& input, std::string* error) {
    for (const CValue* v : {fit.x, fit.y, fit.weights, fit.start, fit.hold, fit.lower, fit.upper, fit.coefficients,
                            fit.curve, fit.residuals, fit.goodness})
        if (v && v->IsString()) {
            if (error) *error = LoadStringResource(kCurveFitStringArrayId);
            return false;
        }
    input = SCurveFitInput();
    input.model = fit.model;
    if (fit.x) input.x = NumbersOf(fit.x, fit.x->GetNumRowsCols());
    if (fit.y) input.y = NumbersOf(fit.y, fit.y->GetNumRowsCols());
    if (fit.weights) input.weights = NumbersOf(fit.weights, fit.weights->GetNumRowsCols());
    // The coefficient count is the start values' row count.
    if (fit.start) input.start = NumbersOf(fit.start, fit.start->GetNumRows());
    input.hold = NumbersOf(fit.hold);
    input.lower = NumbersOf(fit.lower);
    input.upper = NumbersOf(fit.upper);
    input.figureOfMerit = fit.figureOfMerit;
    input.method = fit.method;
    input.breakout = fit.breakout;
    return true;
}

void StoreCurveFitOutput(const SCurveFitValues& fit, const SCurveFitOutput& output) {
    SetColumn(fit.coefficients, output.coefficients);
    SetColumn(fit.curve, output.curve);
    SetColumn(fit.residuals, output.residuals);
    if (fit.goodness) fit.goodness->SetNumber(output.goodness);
}

bool CurveFitValues(const SCurveFitValues& fit, std::string* error, const FitWatcher& watcher) {
    SCurveFitInput input;
    if (!CurveFitInputOf(fit, input, error)) return false;
    auto context = std::make_shared<CFitContext>();
    if (!PrepareCurveFit(input, *context, error)) return false;
    {
        CFitRunner runner;
        if (!runner.Start(context)) {
            if (error) *error = "C1117 Curve Fit error: The fit could not be started";
            return false;
        }
        if (watcher) watcher(runner);
        // A cancelled fit ends at its next model evaluation.
        runner.Wait(kInfinite);
    }
    SCurveFitOutput output;
    if (!CollectCurveFit(*context, output, error)) return false;
    StoreCurveFitOutput(fit, output);
    return true;
}
