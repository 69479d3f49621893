#pragma once
#include <atomic>
#include <string>
#include <vector>

// Curve fitting: one of the catalogue's models (expr/fit_models.h) fitted to x and y data
// by Levenberg-Marquardt, downhill simplex or both, with optional weights, held
// coefficients and coefficient bounds.

constexpr int kMaxFitCoefficients = 25;
// "C1116 Tried to do a curve fit using a string array": the caller's check that no input
// value holds texts, made before the numbers reach this file.
constexpr int kCurveFitStringArrayId = 8209;
// "C1117 Curve Fit error: %s"
constexpr int kCurveFitErrorId = 8210;

enum class EFigureOfMerit {
    LeastSquares,      // sum of w * r^2 (chi-square)
    AbsoluteDeviation, // sum of w * |r|
};

// Method levels: 1, 2 or 3, plus kFitBreakout to restart from perturbed coefficients
// after convergence, keeping the result when it is better (to leave a local minimum).
constexpr int kFitLevenbergMarquardt = 1;
constexpr int kFitDownhillSimplex = 2;
constexpr int kFitBoth = 3; // simplex first, then Levenberg-Marquardt from its result
constexpr int kFitBreakout = 4;

// The inputs in plain row order, as the values hold them.
struct SCurveFitInput {
    std::string model;
    std::vector<double> x, y;
    std::vector<double> weights; // used only when it has as many numbers as y
    std::vector<double> start;   // the start coefficients; their count is the model's
    std::vector<double> hold;    // non-zero: coefficient i keeps its start value
    std::vector<double> lower, upper; // missing entries (or 1e308) leave that side unbounded
    std::string figureOfMerit;   // "Linear Least Squares", otherwise absolute deviation
    std::string method;          // "Both", "Downhill Simplex", otherwise Levenberg-Marquardt
    bool breakout = false;
};

struct SCurveFitOutput {
    std::vector<double> coefficients; // one per coefficient
    std::vector<double> curve;        // the model at every x
    std::vector<double> residuals;    // curve minus y at every x
    double goodness = 0;              // the final figure of merit
};

// One fit's record, shared by the fitting routine, the model evaluation and whoever
// watches the fit. The watcher may read FigureOfMerit and clear Running from any thread;
// everything else belongs to the thread that runs the fit until it has ended.
class CFitContext {
public:
    std::string model;
    int count = 0;
    double coefficients[kMaxFitCoefficients] = {};
    bool held[kMaxFitCoefficients] = {};
    double lower[kMaxFitCoefficients] = {};
    double upper[kMaxFitCoefficients] = {};
    std::vector<double> x, y, weights;
    bool weighted = false;
    // count x count, row-major: the coefficients' covariance (J^T W J)^-1 at the end of
    // a weighted least-squares fit; rows and columns of held coefficients are 0.
    std::vector<double> covariance;
    EFigureOfMerit merit = EFigureOfMerit::LeastSquares;
    int method = kFitLevenbergMarquardt;

    std::atomic<double> figureOfMerit{0};
    std::atomic<bool> running{false};

    // Outcome, set by RunCurveFit.
    double finalMerit = 0;
    bool cancelled = false;
    std::string error; // non-empty when the fit failed

    double FigureOfMerit() const { return figureOfMerit.load(); }
    bool Running() const { return running.load(); }
    void Cancel() { running.store(false); }
};

// Checks the input and fills the context (running stays clear). Inputs the fit cannot
// use (no points, fewer y than x, an unknown model, no or more than 25 coefficients,
// fewer than the model has) fail with "C1117 Curve Fit error: %s".
bool PrepareCurveFit(const SCurveFitInput& input, CFitContext& context, std::string* errorText);

// The fit itself, on the calling thread. Every model evaluation first checks the running
// flag (a cleared flag abandons the fit: cancelled is set, the best coefficients found so
// far stay in the context) and publishes the best figure of merit so far.
void RunCurveFit(CFitContext& context);

// How CollectCurveFit answers for a cancelled fit: with an error, or with the best
// coefficients the fit had reached (and the figure of merit at them).
enum class ECancelledFit { Refuse, Deliver };

// The results of an ended fit: false with "C1117 Curve Fit error: %s" after a failure, and
// after a cancel unless asked to deliver. Not-a-number results are written as 1e308.
bool CollectCurveFit(const CFitContext& context, SCurveFitOutput& output, std::string* errorText,
                     ECancelledFit cancelled = ECancelledFit::Refuse);

// The results at the given coefficients (one per coefficient of the context): the
// curve, the residuals and their figure of merit. It reads only what PrepareCurveFit
// wrote, so it may run while a fit on that context has not ended.
void EvaluateCurveFitAt(const CFitContext& context, const std::vector<double>& coefficients,
                        SCurveFitOutput& output);

// Prepare, run on a worker thread (CFitRunner) at the caller's priority, wait for the end
// and collect.
bool CurveFit(const SCurveFitInput& input, SCurveFitOutput& output, std::string* errorText);
