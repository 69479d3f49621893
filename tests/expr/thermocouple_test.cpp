// Thermocouple reference functions against published ITS-90 table values, the inverse
// functions over each of their ranges, the range edges, and the TypeX conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "expr/thermocouple.h"

namespace {

using E = EThermocouple;

const char* Name(EThermocouple type) {
    static const char* names[] = {"B", "J", "K", "N", "T", "E", "R", "S"};
    return names[static_cast<int>(type)];
}

// Values read from the published ITS-90 reference tables (degC, mV to three decimals),
// independent of the coefficients: most are the end points of the inverse functions'
// ranges as the tables list them, a few are round temperatures.
struct STablePoint {
    EThermocouple type;
    double celsius;
    double millivolts;
};

const STablePoint kTable[] = {
    {E::B, 250, 0.291},     {E::B, 700, 2.431},      {E::B, 1820, 13.820},
    {E::E, -270, -9.835},   {E::E, -200, -8.825},    {E::E, 100, 6.319},     {E::E, 1000, 76.373},
    {E::J, -210, -8.095},   {E::J, 100, 5.269},      {E::J, 760, 42.919},    {E::J, 1200, 69.553},
    {E::K, -270, -6.458},   {E::K, -200, -5.891},    {E::K, -100, -3.554},   {E::K, 100, 4.096},
    {E::K, 500, 20.644},    {E::K, 1000, 41.276},    {E::K, 1372, 54.886},
    {E::N, -270, -4.345},   {E::N, -200, -3.990},    {E::N, 100, 2.774},     {E::N, 600, 20.613},
    {E::N, 1300, 47.513},
    {E::R, -50, -0.226},    {E::R, 250, 1.923},      {E::R, 1064, 11.361},   {E::R, 1200, 13.228},
    {E::R, 1664.5, 19.739}, {E::R, 1768.1, 21.103},
    {E::S, -50, -0.236},    {E::S, 250, 1.874},      {E::S, 1064, 10.332},   {E::S, 1200, 11.951},
    {E::S, 1664.5, 17.536}, {E::S, 1768, 18.693},
    {E::T, -270, -6.258},   {E::T, -200, -5.603},    {E::T, -150, -4.648},   {E::T, -100, -3.379},
    {E::T, -50, -1.819},    {E::T, 400, 20.872},
};

// The temperature span each inverse function is published for; the tables hold the
// inverse functions to within 0.05 degC of the reference (direct) functions there, with
// one published exception: type K from 500 to 1372 degC, 0.06 degC.
struct SInverseRange {
    EThermocouple type;
    double from, to;
    double tolerance;
};

const SInverseRange kInverseRanges[] = {
    {E::B, 250, 700, 0.05},    {E::B, 700, 1820, 0.05},
    {E::E, -200, 0, 0.05},     {E::E, 0, 1000, 0.05},
    {E::J, -210, 0, 0.05},     {E::J, 0, 760, 0.05},      {E::J, 760, 1200, 0.05},
    {E::K, -200, 0, 0.05},     {E::K, 0, 500, 0.05},      {E::K, 500, 1372, 0.06},
    {E::N, -200, 0, 0.05},     {E::N, 0, 600, 0.05},      {E::N, 600, 1300, 0.05},
    {E::R, -50, 250, 0.05},    {E::R, 250, 1200, 0.05},   {E::R, 1064, 1664.5, 0.05},
    {E::R, 1664.5, 1768.1, 0.05},
    {E::S, -50, 250, 0.05},    {E::S, 250, 1200, 0.05},   {E::S, 1064, 1664.5, 0.05},
    {E::S, 1664.5, 1768.1, 0.05},
    {E::T, -200, 0, 0.05},     {E::T, 0, 400, 0.05},
};

bool InInverseSpan(EThermocouple type, double celsius) {
    for (const auto& r : kInverseRanges)
        if (r.type == type && celsius >= r.from && celsius <= r.to) return true;
    return false;
}

// The published tolerance of the inverse function at that temperature.
double InverseTolerance(EThermocouple type, double celsius) {
    return type == E::K && celsius > 500 ? 0.06 : 0.05;
}

// The temperature at which the reference function gives these microvolts, found by
// bisection within 10 degC of `near` (where the reference function rises).
double ReferenceCelsius(EThermocouple type, double microvolts, double near) {
    double lo = near - 10, hi = near + 10;
    EXPECT_LE(ThermocoupleMicrovolts(type, lo), microvolts);
    EXPECT_GE(ThermocoupleMicrovolts(type, hi), microvolts);
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (ThermocoupleMicrovolts(type, mid) < microvolts ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

TEST(Thermocouple, DirectFunctionsMatchPublishedTables) {
    for (const auto& p : kTable) {
        // The tables round to 1 uV.
        EXPECT_NEAR(ThermocoupleMicrovolts(p.type, p.celsius), p.millivolts * 1000, 0.5 + 1e-6)
            << "type " << Name(p.type) << " at " << p.celsius << " degC";
    }
}

TEST(Thermocouple, InverseFunctionsMatchPublishedTables) {
    for (const auto& p : kTable) {
        if (!InInverseSpan(p.type, p.celsius)) continue; // -270 degC lies outside every inverse set
        // The table's voltage is rounded to 1 uV, which at a slope of a few uV/degC is worth
        // more than the tolerance itself: the inverse is held to the temperature that the
        // reference function (pinned to the same table above) gives for that voltage.
        const double microvolts = p.millivolts * 1000;
        const double reference = ReferenceCelsius(p.type, microvolts, p.celsius);
        EXPECT_NEAR(ThermocoupleCelsius(p.type, microvolts), reference, InverseTolerance(p.type, p.celsius))
            << "type " << Name(p.type) << " at " << p.millivolts << " mV";
    }
}

TEST(Thermocouple, InverseFunctionsHoldOverEachRange) {
    for (const auto& r : kInverseRanges) {
        double worst = 0, worstAt = r.from;
        for (double t = r.from; t <= r.to + 1e-9; t += 0.25) {
            const double back = ThermocoupleCelsius(r.type, ThermocoupleMicrovolts(r.type, t));
            if (std::fabs(back - t) > worst) {
                worst = std::fabs(back - t);
                worstAt = t;
            }
        }
        EXPECT_LE(worst, r.tolerance) << "type " << Name(r.type) << " range " << r.from << " to " << r.to
                                      << ", worst at " << worstAt << " degC";
    }
}

TEST(Thermocouple, RangeEdgesJoin) {
    // Direct edges in degC and inverse edges in uV: just below and just above an edge the
    // two neighbouring polynomials must give the same result (within the inverse
    // functions' error), so a wrong set or a wrong edge shows as a jump.
    const struct {
        EThermocouple type;
        double edge;
    } directEdges[] = {{E::B, 630.615}, {E::E, 0}, {E::J, 760}, {E::K, 0}, {E::N, 0}, {E::T, 0},
                       {E::R, 1064.18}, {E::R, 1664.5}, {E::S, 1064.18}, {E::S, 1664.5}};
    for (const auto& d : directEdges) {
        EXPECT_NEAR(ThermocoupleMicrovolts(d.type, d.edge), ThermocoupleMicrovolts(d.type, d.edge + 1e-9), 0.5)
            << "type " << Name(d.type) << " direct edge " << d.edge;
    }
    const struct {
        EThermocouple type;
        double edge;
    } inverseEdges[] = {{E::B, 2431}, {E::E, 0}, {E::J, 0}, {E::J, 42919}, {E::K, 0}, {E::K, 20644},
                        {E::N, 0},    {E::N, 20613}, {E::T, 0}, {E::R, 1923}, {E::R, 13228}, {E::R, 19739},
                        {E::S, 1874}, {E::S, 11950}, {E::S, 17536}};
    for (const auto& d : inverseEdges) {
        // Both neighbouring sets hold the reference function there.
        const double below = ThermocoupleCelsius(d.type, d.edge);
        const double reference = ReferenceCelsius(d.type, d.edge, below);
        for (const double side : {below, ThermocoupleCelsius(d.type, d.edge + 1e-6)})
            EXPECT_NEAR(side, reference, InverseTolerance(d.type, reference))
                << "type " << Name(d.type) << " inverse edge " << d.edge;
    }
    // Outside every range the nearest range's polynomial answers; there is no error.
    EXPECT_TRUE(std::isfinite(ThermocoupleCelsius(E::K, 60000)));
    EXPECT_TRUE(std::isfinite(ThermocoupleMicrovolts(E::B, -10)));
}

TEST(Thermocouple, ConversionWithColdJunction) {
    const struct {
        int code;
        double hot, coldJunction, celsius, tolerance; // junction temperatures, degC
    } cases[] = {
        {71, 0, 0, 0, 1e-9},             // TypeK(0, 0)
        {71, 100, 0, 100, 0.05},         // type K at 100 degC
        {71, 25, 25, 25, 0.05},          // no voltage: the cold junction's own temperature
        {73, -166.5, 0, -166.5, 0.05},   // type T between table rows
        {70, 100, 20, 100, 0.05},        // type J, the cold junction at 20 degC
        {71, 1200, 30, 1200, 0.06},      // type K above 500 degC: the published exception
        {69, 1000, 0, 1000, 0.05}, {72, 1000, 0, 1000, 0.05}, {74, 1000, 0, 1000, 0.05},
        {75, 1000, 0, 1000, 0.05}, {76, 1000, 0, 1000, 0.05},
    };
    const EThermocouple types[] = {E::B, E::J, E::K, E::N, E::T, E::E, E::R, E::S}; // codes 69 to 76
    for (const auto& c : cases) {
        // The measured voltage: the reference function's voltage at the hot junction less
        // the one at the cold junction.
        const EThermocouple type = types[c.code - 69];
        const double volts =
            (ThermocoupleMicrovolts(type, c.hot) - ThermocoupleMicrovolts(type, c.coldJunction)) / 1e6;
        std::vector<double> values{volts};
        ASSERT_TRUE(ConvertThermocouple(c.code, values, {c.coldJunction}, nullptr));
        EXPECT_NEAR(values[0], c.celsius, c.tolerance) << "code " << c.code << " at " << volts << " V";
    }
}

TEST(Thermocouple, ColdJunctionPairingAndMissingNumbers) {
    // Ten rows with one cold-junction value: that value for every row.
    std::vector<double> single(10, 0.0);
    ASSERT_TRUE(ConvertThermocouple(70, single, {30}, nullptr));
    for (double v : single) EXPECT_NEAR(v, 30, 0.05);

    // Ten rows with ten cold-junction values: paired row by row.
    std::vector<double> paired(10, 0.0), cj;
    for (int i = 0; i < 10; ++i) cj.push_back(10.0 * i);
    ASSERT_TRUE(ConvertThermocouple(70, paired, cj, nullptr));
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(paired[i], 10.0 * i, 0.05) << "row " << i;

    // A missing voltage, a missing cold junction or none at all gives the missing marker.
    std::vector<double> missing{kNaN, 0.001};
    ASSERT_TRUE(ConvertThermocouple(71, missing, {0, kNaN}, nullptr));
    EXPECT_EQ(missing[0], kNaN);
    EXPECT_EQ(missing[1], kNaN);
    std::vector<double> noCold{0.001};
    ASSERT_TRUE(ConvertThermocouple(71, noCold, {}, nullptr));
    EXPECT_EQ(noCold[0], kNaN);
}

TEST(Thermocouple, CodeWithoutCoefficientsFails) {
    std::vector<double> values{0.001};
    std::string error;
    EXPECT_FALSE(ConvertThermocouple(77, values, {0}, &error));
    EXPECT_EQ(error, "C1096 Error in thermocouple conversion");
    EXPECT_FALSE(ConvertThermocouple(68, values, {0}, nullptr));
}

} // namespace
