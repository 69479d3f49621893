// The signal-processing, thermocouple and curve-fit numerics as the dispatch and the
// analysis tools reach them: codes, shapes, times and errors (the numerics themselves are
// checked in their own tests).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "expr/curve_fit_values.h"
#include "expr/fit_runner.h"
#include "expr/value.h"
#include "tests/expr/eval_support.h"
#include "tests/expr/function_test_support.h"

namespace {

// Feeds inputs with known answers to operations picked by numeric code, then to the curve fit, and
// compares the results within a tolerance. Some text operands succeed with an unchanged, empty or
// marker result, so a true return alone says little. A curve fit takes its inputs and outputs as
// plain pointers in one SCurveFitValues; they must stay valid through the call, and fields not
// reassigned carry over to the next one.
constexpr int kConvolve = 49, kConvolveFFT = 50, kCorrelate = 51, kCorrelateFFT = 52, kFFTReal = 105,
              kFFTModulus = 107, kFFTNorm = 108, kHanning = 110, kTypeJ = 70, kTypeK = 71;

// A size mismatch returns from this helper only, so the calling test goes on. The tolerance is
// absolute.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TEST(BuiltinWiring, WindowsKeepShapeAndTimes) {
    std::string error;
    CValue result;
    const std::vector<double> times{8, 7, 6, 5, 4, 3, 2, 1};
    // Ones as input make the output the window itself, and the falling times would show any
    // sorting.
    ASSERT_TRUE(Unary(result, Column(std::vector<double>(8, 1.0), times), kHanning, error)) << error;
    const std::vector<double> w = Numbers(result);
    ASSERT_EQ(w.size(), 8u);
    // Points are taken in the middle of the 8 steps, at (i + 0.5) / 8, so the first and last are
    // equal and neither is 0.
    EXPECT_NEAR(w[0], 0.5 - 0.5 * std::cos(2 * M_PI * 0.5 / 8), 1e-12); // about 0.038, not 0
    EXPECT_NEAR(w[0], w[7], 1e-12);
    EXPECT_EQ(TimesOf(result), times);
    EXPECT_EQ(EvalText("PoissonWindow({1, 1, 1}, 0)"), "{1, 1, 1}");
}

TEST(BuiltinWiring, FourierViewsDropTheTimes) {
    std::string error;
    CValue result;
    const auto constant = Column({2, 2, 2, 2}, {4, 3, 2, 1});
    ASSERT_TRUE(Unary(result, constant, kFFTModulus, error)) << error;
    // Nothing is divided by the length: four 2s add up to 8 in the first element, and the norm
    // below is its square, 64.
    ExpectNear(Numbers(result), {8, 0, 0, 0}, 1e-12);
    EXPECT_FALSE(result.HasTimes());
    ASSERT_TRUE(Unary(result, constant, kFFTNorm, error));
    ExpectNear(Numbers(result), {64, 0, 0, 0}, 1e-12);
    ASSERT_TRUE(Unary(result, constant, kFFTReal, error));
    EXPECT_FALSE(result.HasTimes());

    ASSERT_TRUE(Unary(result, Text("abc"), kFFTReal, error)); // a text comes back unchanged
    EXPECT_EQ(TextsOf(result), (std::vector<std::string>{"abc"}));
}

TEST(BuiltinWiring, ConvolutionAndCorrelation) {
    struct SCase {
        int code;
        Val a, b;
        std::vector<double> expected;
    };
    // Two inputs of 2 give 2+2-1 = 3 elements: {1, 2} with {1, 1} gives 1, 2+1, 2. Uncut, {1, 1,
    // 1} would give four: 1, 3, 3, 2. In the correlation, lag 1 is 2*1 = 2 and lag -1 is 1*0 = 0,
    // so swapping the operands would reverse the result.
    const SCase cases[] = {
        {kConvolve, Column({1, 2}), Column({1, 1}), {1, 3, 2}},
        {kConvolve, Column({1, 2}), Column({1, 1, 1}), {1, 3, 2}}, // the longer is cut first
        {kConvolveFFT, Column({1, 2}), Column({1, 0}), {1, 2, 0}},
        {kCorrelate, Column({1, 2}), Column({1, 0}), {0, 1, 2}}, // lags -1, 0, 1
        {kCorrelateFFT, Column({1, 2}), Column({1, 0}), {0, 1, 2}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.code);
        std::string error;
        CValue result;
        ASSERT_TRUE(Binary(result, c.a, c.b, c.code, error)) << error;
        ExpectNear(Numbers(result), c.expected, 1e-12);
    }
    std::string error;
    CValue result;
    EXPECT_FALSE(Binary(result, Column({1, 2}), Text("a"), kConvolve, error));
    EXPECT_EQ(error, "C1097 String operator found when number expected.");
}

TEST(BuiltinWiring, Thermocouples) {
    std::string error;
    CValue result;
    // The first operand is in volts: 0.004096 V is the type K reading for about 100 degrees C with
    // the cold junction at 0.
    ASSERT_TRUE(Binary(result, Column({0, 0.004096, 0}, {3, 2, 1}), Number(0), kTypeK, error)) << error;
    ExpectNear(Numbers(result), {0, 100, 0}, 0.05);
    EXPECT_EQ(TimesOf(result), (std::vector<double>{3, 2, 1}));
    ASSERT_TRUE(Binary(result, Number(0), Number(25), kTypeK, error));
    ExpectNear(Numbers(result), {25}, 0.05);

    // One cold junction for every row, or one per row when the counts agree.
    std::vector<double> zeros(10, 0.0), junctions;
    // The junctions differ from row to row, so using the first for all rows would fail below.
    for (int i = 0; i < 10; ++i) junctions.push_back(10.0 * i);
    ASSERT_TRUE(Binary(result, Column(zeros), Number(20), kTypeJ, error));
    ExpectNear(Numbers(result), std::vector<double>(10, 20.0), 0.05);
    ASSERT_TRUE(Binary(result, Column(zeros), Column(junctions), kTypeJ, error));
    ExpectNear(Numbers(result), junctions, 0.05);

    // A text first operand gives an empty result; a text cold junction no temperatures.
    ASSERT_TRUE(Binary(result, Text("a"), Number(0), kTypeK, error));
    // Both text cases return true, so callers must look at the result itself.
    EXPECT_EQ(result.GetNumRows(), 0u);
    ASSERT_TRUE(Binary(result, Number(0), Text("a"), kTypeK, error));
    EXPECT_EQ(Numbers(result), (std::vector<double>{1e308}));
}

TEST(BuiltinWiring, CurveFitOfValues) {
    // The points lie on y = 1 + 2x, so the coefficients are offset 1 and slope 2, and the
    // residuals vanish.
    auto x = Column({0, 1, 2}), y = Column({1, 3, 5}), start = Column({0, 0});
    CValue coefficients, curve, residuals, goodness;
    SCurveFitValues fit;
    fit.model = "Line";
    fit.x = x.get();
    fit.y = y.get();
    fit.start = start.get();
    fit.figureOfMerit = "Linear Least Squares";
    fit.coefficients = &coefficients;
    fit.curve = &curve;
    fit.residuals = &residuals;
    fit.goodness = &goodness;
    std::string error;
    ASSERT_TRUE(CurveFitValues(fit, &error)) << error;
    ExpectNear(Numbers(coefficients), {1, 2}, 1e-6);
    ExpectNear(Numbers(curve), {1, 3, 5}, 1e-6);
    ExpectNear(Numbers(residuals), {0, 0, 0}, 1e-6);
    EXPECT_NEAR(goodness.GetNumber(), 0, 1e-9);
    EXPECT_FALSE(goodness.HasTimes());

    // A held coefficient keeps its start value.
    auto held = Column({1, 0});
    // The start 0.5 is away from the fitted offset 1, so an ignored hold would show.
    auto start2 = Column({0.5, 0});
    fit.hold = held.get();
    fit.start = start2.get();
    ASSERT_TRUE(CurveFitValues(fit, &error)) << error;
    EXPECT_EQ(Numbers(coefficients)[0], 0.5);

    // Texts anywhere are refused before the fit.
    auto text = Text("a");
    // Hold, start and data stay as in the fit that just succeeded, so the weights alone cause the
    // refusal.
    fit.weights = text.get();
    EXPECT_FALSE(CurveFitValues(fit, &error));
    EXPECT_EQ(error, "C1116 Tried to do a curve fit using a string array");
}

TEST(BuiltinWiring, ACancelledCurveFitFails) {
    // A fit far too large to end between its start and the cancel that follows at once:
    // only a fit that ignored the cancel would get to succeed (and only after a long run).
    std::vector<double> xs, ys;
    for (int i = 0; i < 200000; ++i) {
        const double x = i * 5e-5;
        xs.push_back(x);
        ys.push_back(1 + 2 * std::exp(-std::pow((x - 5) / 1.5, 2)));
    }
    // The start lies off the values used above, 1, 2, 5 and 1.5, so the fit has work to do.
    auto x = Column(xs), y = Column(ys), start = Column({0, 1, 4, 1});
    SCurveFitValues fit;
    fit.model = "Gaussian";
    fit.method = "Both";
    fit.breakout = true;
    fit.x = x.get();
    fit.y = y.get();
    fit.start = start.get();
    // Starts empty, so that zero rows at the end show nothing was written.
    auto coefficients = Column({});
    fit.coefficients = coefficients.get();
    std::string error;
    bool watched = false;
    // The cancel comes from the callback that receives the runner; watched shows that it was
    // called, so the fit was not refused before that point.
    const bool ok = CurveFitValues(fit, &error, [&](CFitRunner& runner) {
        watched = true;
        runner.Cancel();
    });
    EXPECT_TRUE(watched);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "C1117 Curve Fit error: Fit cancelled");
    EXPECT_EQ(coefficients->GetNumRows(), 0u) << "a cancelled fit writes no results";
}

} // namespace
