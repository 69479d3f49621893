#pragma once
#include <functional>
#include <string>

class CFitRunner;
class CValue;

// The curve fit as the analysis tools call it: the inputs and results as values. The
// inputs are put into plain row order in place; their contents stay.
struct SCurveFitValues {
    std::string model;
    CValue* x = nullptr;
    CValue* y = nullptr;
    CValue* weights = nullptr; // optional: used when it has as many numbers as y
    CValue* start = nullptr;   // one row per coefficient
    CValue* hold = nullptr;    // optional: non-zero holds coefficient i at its start value
    CValue* lower = nullptr;   // optional coefficient bounds
    CValue* upper = nullptr;
    std::string figureOfMerit; // "Linear Least Squares", otherwise absolute deviation
    std::string method;        // "Both", "Downhill Simplex", otherwise Levenberg-Marquardt
    bool breakout = false;
    // Results, each written only when given: the coefficients (one row each), the fitted
    // curve and the residuals (one row per point), the goodness of fit (one number).
    CValue* coefficients = nullptr;
    CValue* curve = nullptr;
    CValue* residuals = nullptr;
    CValue* goodness = nullptr;
};

struct SCurveFitInput;
struct SCurveFitOutput;

// The values as the fit engine's input (their numbers in plain row order). False with
// "C1116 Tried to do a curve fit using a string array" when any given value holds texts.
bool CurveFitInputOf(const SCurveFitValues& fit, SCurveFitInput& input, std::string* error);
// Writes the results into the result values that are given.
void StoreCurveFitOutput(const SCurveFitValues& fit, const SCurveFitOutput& output);

// Watches a started fit (the status dialog shows its figure of merit and may cancel it);
// returns when the fit has ended or was cancelled.
using FitWatcher = std::function<void(CFitRunner& runner)>;

// Fits the model on a worker thread and waits for it (through the watcher when given).
// False with the message in *error: "C1116 Tried to do a curve fit using a string array"
// when any given value holds texts, "C1117 Curve Fit error: %s" when the fit cannot run,
// fails or is cancelled.
bool CurveFitValues(const SCurveFitValues& fit, std::string* error, const FitWatcher& watcher = {});
