// Curve fitting: noiseless data from known coefficients is fitted back, every model of the
// catalogue; methods, figures of merit, weights, held coefficients, bounds, errors, the
// fitted expressions, and the runner's cancel and end notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/doc_exposer.h"
#include "core/number_format.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/curve_fit.h"
#include "expr/evaluator.h"
#include "expr/fit_models.h"
#include "expr/fit_runner.h"
#include "expr/value.h"
#include "platform/event.h"

namespace {

std::vector<double> Grid(double from, double to, int count) {
    std::vector<double> x;
    for (int i = 0; i < count; ++i) x.push_back(from + (to - from) * i / (count - 1));
    return x;
}

std::vector<double> Model(const std::string& name, const std::vector<double>& a, const std::vector<double>& x) {
    std::vector<double> y(x.size());
    EXPECT_TRUE(EvaluateFitModel(name, a.data(), static_cast<int>(a.size()), x.data(), y.data(), x.size())) << name;
    return y;
}

SCurveFitInput Input(const std::string& model, const std::vector<double>& x, const std::vector<double>& y,
                     const std::vector<double>& start, const std::string& method = "Levenberg-Marquardt") {
    SCurveFitInput in;
    in.model = model;
    in.x = x;
    in.y = y;
    in.start = start;
    in.figureOfMerit = "Linear Least Squares";
    in.method = method;
    return in;
}

double MaxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

TEST(FitModels, CatalogueNamesAndCoefficients) {
    EXPECT_EQ(FitModels().size(), 30u);
    ASSERT_NE(FindFitModel("Hill's Equation"), nullptr);
    EXPECT_STREQ(FindFitModel("Hill's Equation")->coefficients, "base,max,half,rate");
    EXPECT_EQ(FindFitModel("line"), nullptr); // names are case-sensitive
    EXPECT_EQ(FitCoefficientNames("Polynomial", 2), (std::vector<std::string>{"k0", "k1", "k2"}));
    EXPECT_EQ(FitCoefficientNames("Decaying Exponential Sum", 0),
              (std::vector<std::string>{"y0", "A1", "B1", "A2", "B2"}));

    // Unknown names and too few coefficients leave the output untouched.
    const double a[] = {1, 2}, x[] = {3};
    double y[] = {-7};
    EXPECT_FALSE(EvaluateFitModel("Nope", a, 2, x, y, 1));
    EXPECT_FALSE(EvaluateFitModel("Gaussian", a, 2, x, y, 1));
    EXPECT_EQ(y[0], -7);
    ASSERT_TRUE(EvaluateFitModel("Polynomial", a, 2, x, y, 1));
    EXPECT_EQ(y[0], 7); // exactly the two terms 1 + 2x
}

struct SModelCase {
    const char* model;
    std::vector<double> coefficients;
    double from, to;
    bool identifiable; // false: only the curve is unique (symmetries, degenerate terms)
    double startFactor = 1.05;
};

TEST(CurveFit, EveryModelFitsNoiselessDataBack) {
    const SModelCase cases[] = {
        {"Line", {1, 2}, 0, 9, true},
        {"Polynomial", {1, -2, 0.5}, -3, 3, true},
        {"Gaussian", {1, 3, 2, 1.5}, -2, 6, false}, // width and -width
        {"Lorentzian", {0.5, 2, 1, 0.8}, -3, 5, true},
        {"Decaying Exponential", {1, 4, 0.7}, 0, 6, true},
        {"Decaying Exponential Sum", {0.5, 3, 0.3, 2, 2.0}, 0, 8, false}, // the two terms swap
        {"Sin", {1, 2, 1.3, 0.4}, 0, 10, false, 1.02},                    // phase modulo 2 pi
        {"Hill's Equation", {1, 5, 2, 3}, 0.2, 6, true},
        {"Sigmoid", {1, 4, 3, 0.7}, 0, 6, true},
        {"Power Function", {1, 2, 1.5}, 0.5, 5, true},
        {"Log-Normal", {0.5, 3, 2, 0.6}, 0.3, 8, false}, // width and -width
        {"Exponential", {1, 0.5, 0.4}, 0, 5, true},
        {"Modified Exponential", {1, 2, -1.5}, 0.5, 5, true},
        {"Natural Log", {1, 2}, 0.5, 10, true},
        {"Reciprocal Natural Log", {0.5, 1, 0.8}, 1, 10, true},
        {"Vapor Pressure", {0.5, 1, -2, 0.5}, 1, 10, true},
        {"Modified Power Function", {1, 2, 1.3}, 0, 5, true},
        {"Shifted Power Function", {1, 2, -1, 1.5}, 0, 5, true},
        {"Geometric", {1, 2, 0.3}, 0.5, 4, true},
        {"Root", {1, 3}, 0.5, 5, true},
        {"Hoerl", {1, 2, 0.8, 1.2}, 0.5, 6, true},
        {"Modified Hoerl", {1, 2, 0.5, 1.2}, 0.5, 6, true},
        {"Reciprocal", {0.5, 1, 0.5}, 0, 6, true},
        {"Reciprocal Quadratic", {0.5, 1, 0.3, 0.1}, 0, 6, true},
        {"Exponential type 2", {1, 3, 0.8}, 0, 6, true},
        {"Exponential type 3", {1, 2, 0.5, 0.9}, 0, 6, false}, // only y0 + A*B is fixed
        {"Saturation Growth", {0.5, 4, 1.5}, 0, 8, true},
        {"Hyperbolic", {1, 3}, 0.5, 5, true},
        {"Heat Capacity", {1, 0.5, 2}, 0.5, 5, true},
        {"Rational Function", {1, 2, 0.3, 0.1}, 0, 5, true},
    };
    ASSERT_EQ(std::size(cases), FitModels().size());
    for (const auto& c : cases) {
        const std::vector<double> x = Grid(c.from, c.to, 25);
        const std::vector<double> y = Model(c.model, c.coefficients, x);
        std::vector<double> start = c.coefficients;
        for (double& s : start) s *= c.startFactor;
        SCurveFitOutput out;
        std::string error;
        ASSERT_TRUE(CurveFit(Input(c.model, x, y, start), out, &error)) << c.model << ": " << error;
        ASSERT_EQ(out.coefficients.size(), c.coefficients.size()) << c.model;
        ASSERT_EQ(out.curve.size(), x.size());
        const double scale = MaxAbs(y);
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_NEAR(out.curve[i], y[i], 1e-7 * scale) << c.model << " at x = " << x[i];
            EXPECT_NEAR(out.residuals[i], out.curve[i] - y[i], 1e-12 * scale) << c.model;
        }
        EXPECT_LT(out.goodness, 1e-12 * scale * scale) << c.model;
        if (c.identifiable) {
            for (size_t k = 0; k < c.coefficients.size(); ++k)
                EXPECT_NEAR(out.coefficients[k], c.coefficients[k], 1e-5 * (std::fabs(c.coefficients[k]) + 1e-3))
                    << c.model << " coefficient " << k;
        }
    }
}

TEST(CurveFit, LineThroughThreePoints) {
    SCurveFitOutput out;
    ASSERT_TRUE(CurveFit(Input("Line", {0, 1, 2}, {1, 3, 5}, {0, 0}), out, nullptr));
    EXPECT_NEAR(out.coefficients[0], 1, 1e-9);
    EXPECT_NEAR(out.coefficients[1], 2, 1e-9);
    for (double r : out.residuals) EXPECT_NEAR(r, 0, 1e-9);
    EXPECT_NEAR(out.goodness, 0, 1e-15);
}

TEST(CurveFit, OtherMethodsReachTheSameCurve) {
    const std::vector<double> truth{1, 3, 2, 1.5};
    const std::vector<double> x = Grid(-2, 6, 30), y = Model("Gaussian", truth, x);
    for (const char* method : {"Downhill Simplex", "Both"}) {
        for (bool breakout : {false, true}) {
            SCurveFitInput in = Input("Gaussian", x, y, {0.8, 2.5, 2.4, 1.2}, method);
            in.breakout = breakout;
            SCurveFitOutput out;
            ASSERT_TRUE(CurveFit(in, out, nullptr)) << method;
            for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(out.curve[i], y[i], 1e-5) << method << " " << breakout;
        }
    }
}

TEST(CurveFit, AbsoluteDeviationIgnoresAnOutlier) {
    const std::vector<double> x = Grid(0, 9, 10);
    std::vector<double> y = Model("Line", {1, 2}, x);
    y[4] += 50;
    for (const char* method : {"Levenberg-Marquardt", "Downhill Simplex"}) {
        SCurveFitInput in = Input("Line", x, y, {0, 1}, method);
        in.figureOfMerit = "Minimum Absolute Deviation";
        SCurveFitOutput out;
        ASSERT_TRUE(CurveFit(in, out, nullptr)) << method;
        EXPECT_NEAR(out.coefficients[0], 1, 1e-4) << method;
        EXPECT_NEAR(out.coefficients[1], 2, 1e-4) << method;
        EXPECT_NEAR(out.goodness, 50, 1e-3) << method; // the sum of |r|
    }
    // Least squares on the same data is pulled toward the outlier.
    SCurveFitOutput ls;
    ASSERT_TRUE(CurveFit(Input("Line", x, y, {0, 1}), ls, nullptr));
    EXPECT_GT(std::fabs(ls.coefficients[0] - 1), 1.0);
}

TEST(CurveFit, WeightsHeldCoefficientsAndBounds) {
    const std::vector<double> x = Grid(0, 9, 10);
    std::vector<double> y = Model("Line", {1, 2}, x);
    y[7] += 10;

    // A zero weight takes the bad point out; a weight list of the wrong length is ignored.
    SCurveFitInput weighted = Input("Line", x, y, {0, 1});
    weighted.weights.assign(10, 1.0);
    weighted.weights[7] = 0;
    SCurveFitOutput out;
    ASSERT_TRUE(CurveFit(weighted, out, nullptr));
    EXPECT_NEAR(out.coefficients[0], 1, 1e-7);
    EXPECT_NEAR(out.coefficients[1], 2, 1e-7);
    EXPECT_NEAR(out.residuals[7], -10, 1e-6);

    SCurveFitInput wrongLength = weighted;
    wrongLength.weights.resize(9);
    SCurveFitOutput unweighted, plain;
    ASSERT_TRUE(CurveFit(wrongLength, unweighted, nullptr));
    ASSERT_TRUE(CurveFit(Input("Line", x, y, {0, 1}), plain, nullptr));
    EXPECT_NEAR(unweighted.coefficients[0], plain.coefficients[0], 1e-9);
    EXPECT_GT(std::fabs(unweighted.coefficients[0] - 1), 0.1);

    // A held coefficient keeps its start value; the others fit around it.
    SCurveFitInput held = Input("Line", x, Model("Line", {1, 2}, x), {0, 2.5});
    held.hold = {0, 1};
    ASSERT_TRUE(CurveFit(held, out, nullptr));
    EXPECT_EQ(out.coefficients[1], 2.5);
    EXPECT_NEAR(out.coefficients[0], 1 - 0.5 * 4.5, 1e-7); // mean of y - 2.5 x

    // Bounds hold the slope at its limit; a 1e308 limit is no limit.
    SCurveFitInput bounded = Input("Line", x, Model("Line", {1, 2}, x), {0, 1});
    bounded.lower = {-100, 0};
    bounded.upper = {kNaN, 1.5};
    ASSERT_TRUE(CurveFit(bounded, out, nullptr));
    EXPECT_NEAR(out.coefficients[1], 1.5, 1e-12);
    EXPECT_NEAR(out.coefficients[0], 1 + 0.5 * 4.5, 1e-6);
}

TEST(CurveFit, RefusedInputs) {
    const std::vector<double> x{1, 2, 3}, y{1, 2, 3};
    const struct {
        SCurveFitInput input;
        const char* message;
    } cases[] = {
        {Input("Straight", x, y, {0, 1}), "C1117 Curve Fit error: Unknown model"},
        {Input("Line", x, y, {}), "C1117 Curve Fit error: Between 1 and 25 coefficients are needed"},
        {Input("Polynomial", x, y, std::vector<double>(26, 0.0)),
         "C1117 Curve Fit error: Between 1 and 25 coefficients are needed"},
        {Input("Gaussian", x, y, {0, 1}), "C1117 Curve Fit error: Too few coefficients for the model"},
        {Input("Line", {}, {}, {0, 1}), "C1117 Curve Fit error: No points to fit"},
        {Input("Line", x, {1, 2}, {0, 1}), "C1117 Curve Fit error: Fewer Y values than X values"},
        {Input("Line", x, {kNaN, kNaN, kNaN}, {0, 1}),
         "C1117 Curve Fit error: No point has a number for both X and Y"},
        {Input("Line", {kNaN, 2, kNaN}, {1, kNaN, 3}, {0, 1}),
         "C1117 Curve Fit error: No point has a number for both X and Y"},
    };
    for (const auto& c : cases) {
        SCurveFitOutput out;
        std::string error;
        EXPECT_FALSE(CurveFit(c.input, out, &error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
    EXPECT_EQ(LoadStringResource(kCurveFitStringArrayId), "C1116 Tried to do a curve fit using a string array");

    // 25 coefficients is the limit, and fits (all but two held, to keep it quick).
    SCurveFitInput most = Input("Polynomial", x, y, std::vector<double>(25, 0.0));
    most.hold.assign(25, 1.0);
    most.hold[0] = most.hold[1] = 0;
    SCurveFitOutput out;
    ASSERT_TRUE(CurveFit(most, out, nullptr));
    EXPECT_NEAR(out.coefficients[1], 1, 1e-7);
}

TEST(CurveFit, NotANumberResultsBecomeTheMarker) {
    // ln of a negative x has no value: the curve and residual there are 1e308.
    SCurveFitOutput out;
    ASSERT_TRUE(CurveFit(Input("Natural Log", {-1, 1, 2, 3}, {0, 1, 2.386, 3.197}, {1, 2}), out, nullptr));
    EXPECT_EQ(out.curve[0], kNaN);
    EXPECT_EQ(out.residuals[0], kNaN);
    EXPECT_TRUE(std::isfinite(out.curve[1]));
}

TEST(FitRunner, CancelStopsTheFitAndPublishesMerit) {
    // A fit far too long to finish on its own: 25 coefficients, many points, simplex with
    // restarts. Cancel must end it at its next model evaluation.
    const std::vector<double> x = Grid(-1, 1, 200000);
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) y[i] = std::sin(5 * x[i]);
    SCurveFitInput in = Input("Polynomial", x, y, std::vector<double>(25, 0.1), "Downhill Simplex");
    in.breakout = true;
    auto context = std::make_shared<CFitContext>();
    ASSERT_TRUE(PrepareCurveFit(in, *context, nullptr));

    CFitRunner runner;
    ASSERT_TRUE(runner.Start(context));
    EXPECT_FALSE(runner.Start(context)); // one fit at a time
    runner.Cancel();
    ASSERT_TRUE(runner.Wait(10000));
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_TRUE(context->cancelled);
    SCurveFitOutput out;
    std::string error;
    EXPECT_FALSE(CollectCurveFit(*context, out, &error));
    EXPECT_EQ(error, "C1117 Curve Fit error: Fit cancelled");
    // Asked to, it delivers the best coefficients it reached.
    ASSERT_TRUE(CollectCurveFit(*context, out, &error, ECancelledFit::Deliver));
    EXPECT_EQ(out.coefficients.size(), 25u);
    EXPECT_EQ(out.curve.size(), x.size());
    EXPECT_TRUE(std::isfinite(out.goodness)) << "the goodness of the coefficients delivered";

    // A fit that runs to its end publishes its final figure of merit.
    auto done = std::make_shared<CFitContext>();
    ASSERT_TRUE(PrepareCurveFit(Input("Line", {0, 1, 2}, {1, 3, 6}, {0, 0}), *done, nullptr));
    CFitRunner second;
    ASSERT_TRUE(second.Start(done));
    ASSERT_TRUE(second.Wait(10000));
    EXPECT_FALSE(done->cancelled);
    EXPECT_NEAR(second.FigureOfMerit(), 1.0 / 6.0, 1e-9); // least-squares line through (0,1) (1,3) (2,6)
    EXPECT_EQ(second.FigureOfMerit(), done->finalMerit);
}

// A scope in which the bare name x (any case) is a number and every other name fails.
class CXScope : public CDocExposer {
public:
    double x = 0;
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        if (spec.GetSegmentCount() != 1 || !IsSameName(spec.SegmentAt(0), "x")) {
            error = "unknown name";
            return 0;
        }
        value.SetNumber(x);
        return 1;
    }
};

TEST(FitModels, FittedExpressionTexts) {
    const struct {
        const char* entry;
        std::vector<double> coefficients;
        const char* expected;
    } cases[] = {
        {"Line: m*x + b", {1, 2.5}, " 2.5*x + 1"},
        {"Polynomial: k0 + k1*x + k2*x^2 +...", {1, 2, 3}, "1 + 2*X + 3*X^2"},
        {"Polynomial: k0 + k1*x + k2*x^2 +...", {0.5, -2, 0, 4}, "0.5 + -2*X + 0*X^2 + 4*X^3"},
        // The shown formulas of these do not compile; the fitted ones do.
        {"Hill's Equation: base + (max - base)/(1+(half/x)^rate", {1, 5, 2, 3}, " 1 + (5 - 1)/(1+(2/x)^3)"},
        {"Exponential type 2: y0 + A*(1-exp(-Bx))", {1, 3, 0.8}, " 1 + 3*(1-exp(-0.8*x))"},
        {"Exponential type 3: y0 + A*(B-exp(-Cx))", {1, 2, 0.5, 0.9}, " 1 + 2*(0.5-exp(-0.9*x))"},
        // A negative number right after a minus sign is put in parentheses.
        {"Decaying Exponential: y0 + A*exp(-B*x)", {-1, 4, -0.25}, " -1 + 4*exp(-(-0.25)*x)"},
        {"Gaussian: y0 + A*exp(-((x - x0)/width)^2)", {0, -3, -2, 1.5}, " 0 + -3*exp(-((x - (-2))/1.5)^2)"},
        // Fewer coefficients than names replace only the first ones.
        {"Sin: y0 + A*sin(f*x+phi)", {1, 2}, " 1 + 2*sin(f*x+phi)"},
        // A name outside the catalogue gives the formula part as it is.
        {"Cubic: a*x^3", {1}, " a*x^3"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildFittedExpression(c.entry, c.coefficients), c.expected) << c.entry;
    EXPECT_EQ(FitModelEntryText(FitModels()[0]), "Line: m*x + b");
    EXPECT_STREQ(FindFitModel("Hill's Equation")->formula, "base + (max - base)/(1+(half/x)^rate");
}

TEST(FitModels, EveryFittedExpressionCompilesToItsModel) {
    // Negative coefficients wherever the model stays defined on the points, so that the
    // parentheses and the signs are exercised.
    const struct {
        const char* model;
        std::vector<double> coefficients;
    } cases[] = {
        {"Line", {-1, 2.5}},
        {"Polynomial", {1, -2, 0.5, 0.25}},
        {"Gaussian", {1, -3, -2, 1.5}},
        {"Lorentzian", {0.5, 2, -1, 0.8}},
        {"Decaying Exponential", {1, 4, -0.25}},
        {"Decaying Exponential Sum", {-0.5, 3, 0.3, -2, -0.5}},
        {"Sin", {1, -2, 1.25, -0.5}},
        {"Hill's Equation", {1, 5, 2, -3}},
        {"Sigmoid", {-1, 4, -3, 0.75}},
        {"Power Function", {1, -2, -1.5}},
        {"Log-Normal", {0.5, 3, 2, -0.5}},
        {"Exponential", {1, 0.5, -0.4}},
        {"Modified Exponential", {1, 2, -1.5}},
        {"Natural Log", {-1, 2}},
        {"Reciprocal Natural Log", {0.5, 1, -0.75}},
        {"Vapor Pressure", {0.5, -1, -2, 0.5}},
        {"Modified Power Function", {1, -2, 1.25}},
        {"Shifted Power Function", {1, 2, -1, -1.5}},
        {"Geometric", {1, 2, -0.25}},
        {"Root", {-1, 3}},
        {"Hoerl", {1, 2, 0.75, -1.25}},
        {"Modified Hoerl", {1, -2, 0.5, 1.25}},
        {"Reciprocal", {0.5, -1, 0.5}},
        {"Reciprocal Quadratic", {0.5, 1, -0.25, 0.125}},
        {"Exponential type 2", {1, 3, -0.25}},
        {"Exponential type 3", {1, 2, -0.5, -0.75}},
        {"Saturation Growth", {0.5, -4, 1.5}},
        {"Hyperbolic", {1, -3}},
        {"Heat Capacity", {-1, 0.5, 2}},
        {"Rational Function", {1, -2, 0.25, 0.125}},
    };
    ASSERT_EQ(std::size(cases), FitModels().size());
    for (const auto& c : cases) {
        const std::string text = BuildFittedExpression(FitModelEntryText(*FindFitModel(c.model)), c.coefficients);
        CFormulaList list;
        std::string error;
        ASSERT_TRUE(CompileExpression(text, list, error)) << c.model << ": " << text << ": " << error;
        CXScope scope;
        for (double x : {0.75, 1.5, 2.5, 4.0}) {
            double expected = 0;
            ASSERT_TRUE(EvaluateFitModel(c.model, c.coefficients.data(), static_cast<int>(c.coefficients.size()), &x,
                                         &expected, 1));
            ASSERT_TRUE(std::isfinite(expected)) << c.model << " at " << x;
            scope.x = x;
            CValue result;
            ASSERT_TRUE(EvaluateFormula(&list, nullptr, result, &scope, &error)) << c.model << ": " << error;
            EXPECT_NEAR(result.GetNumber(), expected, 1e-9 * (std::fabs(expected) + 1)) << c.model << ": " << text
                                                                                         << " at x = " << x;
        }
        DeleteFormulaItems(list);
    }
}

TEST(CurveFit, ResultsAtGivenCoefficients) {
    // The line 1 + x against y = {1, 3, 2}: residuals 0, -1, +1.
    const struct {
        const char* merit;
        std::vector<double> weights;
        double goodness;
    } cases[] = {
        {"Linear Least Squares", {}, 2},
        {"Linear Least Squares", {1, 2, 4}, 6},
        {"Min. Absolute Dev.", {1, 2, 4}, 6},
        {"Min. Absolute Dev.", {}, 2},
    };
    for (const auto& c : cases) {
        SCurveFitInput in = Input("Line", {0, 1, 2}, {1, 3, 2}, {5, 5});
        in.figureOfMerit = c.merit;
        in.weights = c.weights;
        CFitContext context;
        ASSERT_TRUE(PrepareCurveFit(in, context, nullptr));
        SCurveFitOutput out;
        EvaluateCurveFitAt(context, {1, 1}, out);
        EXPECT_EQ(out.coefficients, (std::vector<double>{1, 1}));
        EXPECT_EQ(out.curve, (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(out.residuals, (std::vector<double>{0, -1, 1}));
        EXPECT_EQ(out.goodness, c.goodness) << c.merit << " weights " << c.weights.size();
    }
}

// A fit routine that stays in its "model evaluation" until the test lets it go. The gate
// is never destroyed: an abandoned worker may still be leaving its wait as the process ends.
CEvent& g_release = *new CEvent(true, false);
void HeldFit(CFitContext& context) {
    g_release.Wait(kInfinite);
    context.cancelled = !context.Running();
}

TEST(FitRunner, EndCallbackRunsOnceOnTheFittingThreadAfterTheRoutine) {
    // A fit that ends by itself, and one cancelled long before its end: each tells once,
    // from the fitting thread, when the context already holds the outcome.
    for (const bool cancel : {false, true}) {
        const std::vector<double> x = Grid(-1, 1, cancel ? 200000 : 5);
        std::vector<double> y(x.size());
        for (size_t i = 0; i < x.size(); ++i) y[i] = std::sin(5 * x[i]);
        SCurveFitInput in = Input("Polynomial", x, y, std::vector<double>(cancel ? 25 : 3, 0.1), "Downhill Simplex");
        in.breakout = cancel;
        auto context = std::make_shared<CFitContext>();
        ASSERT_TRUE(PrepareCurveFit(in, *context, nullptr));

        CEvent ended{true, false};
        std::atomic<int> calls{0};
        std::thread::id caller;
        bool sawOutcome = false;
        CFitRunner runner;
        ASSERT_TRUE(runner.Start(context, [&] {
            caller = std::this_thread::get_id();
            sawOutcome = cancel ? context->cancelled : context->finalMerit > 0;
            ++calls;
            ended.Set();
        }));
        if (cancel) runner.Cancel();
        ASSERT_TRUE(ended.Wait(10000));
        ASSERT_TRUE(runner.Wait(10000));
        EXPECT_EQ(calls.load(), 1);
        EXPECT_NE(caller, std::this_thread::get_id());
        EXPECT_TRUE(sawOutcome) << (cancel ? "cancelled" : "finished");
    }
}

TEST(FitRunner, ClearedCallbackAndAbandonedFit) {
    SetFitRoutineForTesting(HeldFit);
    auto context = std::make_shared<CFitContext>();
    ASSERT_TRUE(PrepareCurveFit(Input("Line", {0, 1}, {1, 3}, {0, 0}), *context, nullptr));
    std::atomic<int> calls{0};
    {
        CFitRunner runner;
        ASSERT_TRUE(runner.Start(context, [&] { ++calls; }));
        SetFitRoutineForTesting(nullptr);
        // A cleared callback is not called when the fit ends.
        runner.ClearEndCallback();
        g_release.Set();
        ASSERT_TRUE(runner.Wait(10000));
        EXPECT_EQ(calls.load(), 0);
        EXPECT_FALSE(runner.IsAbandoned());
    }

    // A fit that does not end is abandoned: it keeps running on its own share of the
    // context, its callback never comes, and the runner's end neither waits nor kills it.
    g_release.Reset();
    SetFitRoutineForTesting(HeldFit);
    std::weak_ptr<CFitContext> watch;
    // Set when the last share of the abandoned fit's context goes; never destroyed, as the
    // worker may still be inside Set when the test has seen it.
    static CEvent& contextGone = *new CEvent(true, false);
    contextGone.Reset();
    {
        std::shared_ptr<CFitContext> held(new CFitContext, [](CFitContext* context) {
            delete context;
            contextGone.Set();
        });
        ASSERT_TRUE(PrepareCurveFit(Input("Line", {0, 1}, {1, 3}, {0, 0}), *held, nullptr));
        watch = held;
        CFitRunner runner;
        ASSERT_TRUE(runner.Start(held, [&] { ++calls; }));
        SetFitRoutineForTesting(nullptr);
        runner.Cancel();
        EXPECT_FALSE(runner.Wait(0));
        runner.Abandon();
        EXPECT_TRUE(runner.IsAbandoned());
        EXPECT_TRUE(runner.IsRunning());
    }
    EXPECT_FALSE(watch.expired()) << "the abandoned worker still holds the context";
    g_release.Set();
    // Let go, the abandoned fit ends on its own and gives its context back.
    EXPECT_TRUE(contextGone.Wait(10000));
    EXPECT_EQ(calls.load(), 0);
}

} // namespace
