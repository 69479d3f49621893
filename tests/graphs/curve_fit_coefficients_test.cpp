// The curve fit's coefficient records: the defaults of each model, and the grid's cells
// and back (blank values, bounds only in pairs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/number_format.h"
#include "graphs/analysis/curve_fit_coefficients.h"

namespace {

// Checks table-driven expectations against ResetCoefficients, which refills a record list for a
// model, and against CoefficientOfCells and CellsOfCoefficient, which turn grid text into a record
// and back. Names reduces a record list to its names in order, so one comparison covers both count
// and sequence.
std::vector<std::string> Names(const std::vector<CCurveFitCoefficient>& records) {
    std::vector<std::string> names;
    for (const auto& r : records) names.push_back(r.name);
    return names;
}

TEST(CurveFitCoefficients, ResetToTheChosenModel) {
    // Order counts only for the polynomial: 4 gives k0 to k4, one more than the order, while the
    // exponential sum at 9 still gives five names.
    const struct {
        const char* function;
        unsigned order;
        std::vector<std::string> names;
    } cases[] = {
        {"Line: m*x + b", 2, {"b", "m"}},
        {"Polynomial: k0 + k1*x + k2*x^2 +...", 4, {"k0", "k1", "k2", "k3", "k4"}},
        {"Polynomial: k0 + k1*x + k2*x^2 +...", 6, {"k0", "k1", "k2", "k3", "k4", "k5", "k6"}},
        {"Decaying Exponential Sum: y0 + A1*exp(-B1*x) + A2*exp(-B2*x)", 9, {"y0", "A1", "B1", "A2", "B2"}},
        {"Hill's Equation: base + (max - base)/(1+(half/x)^rate", 2, {"base", "max", "half", "rate"}},
    };
    for (const auto& c : cases) {
        // Stale records with values of their own go in, so anything left over or appended shows up
        // in the names or defaults.
        std::vector<CCurveFitCoefficient> records{{"old", 7, 1, -1, 1}, {"older"}};
        ASSERT_TRUE(ResetCoefficients(c.function, c.order, records)) << c.function;
        EXPECT_EQ(Names(records), c.names) << c.function;
        for (const auto& r : records) {
            EXPECT_EQ(r.initial, 1.0);
            EXPECT_EQ(r.hold, 0);
            // Exact comparison works only because kNaN equals itself, unlike an IEEE NaN; minus
            // and plus kNaN mark an absent lower and upper bound.
            EXPECT_EQ(r.lower, -kNaN);
            EXPECT_EQ(r.upper, kNaN);
        }
    }
    // Only an exact list entry counts: a name alone, another case or a stale setting
    // changes nothing.
    for (const char* stale : {"Line", "line: m*x + b", "Line: m*x+b", ""}) {
        std::vector<CCurveFitCoefficient> records{{"kept", 3}};
        EXPECT_FALSE(ResetCoefficients(stale, 2, records)) << stale;
        // Must stop the test on failure, since records[0] is read next.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].name, "kept");
        EXPECT_EQ(records[0].initial, 3);
    }
}

TEST(CurveFitCoefficients, GridCellsAndBack) {
    const struct {
        CoefficientCells cells;
        double initial;
        int hold;
        double lower, upper;
        // Differs from the input where text is normalised: "2.5 " loses its space, and a lone "-5"
        // comes back blank.
        CoefficientCells shown; // the cells the record gives back
    } cases[] = {
        {{"b", "1", "0", "", ""}, 1, 0, -kNaN, kNaN, {"b", "1", "0", "", ""}},
        {{"m", "  ", "1", "-5", "5"}, kNaN, 1, -5, 5, {"m", "", "1", "-5", "5"}},
        {{"m", "2.5 ", "0", "-5", ""}, 2.5, 0, -kNaN, kNaN, {"m", "2.5", "0", "", ""}},
        {{"m", "-0.125", "0", "", "5"}, -0.125, 0, -kNaN, kNaN, {"m", "-0.125", "0", "", ""}},
        {{"k0", "0", "0", "0", "0"}, 0, 0, 0, 0, {"k0", "0", "0", "0", "0"}},
    };
    for (const auto& c : cases) {
        // Zero is a value, not a blank: "0" and "0" stay a real pair of bounds.
        const CCurveFitCoefficient record = CoefficientOfCells(c.cells);
        EXPECT_EQ(record.name, c.cells[0]);
        EXPECT_EQ(record.initial, c.initial) << c.cells[1];
        EXPECT_EQ(record.hold, c.hold);
        EXPECT_EQ(record.lower, c.lower) << c.cells[3] << " / " << c.cells[4];
        EXPECT_EQ(record.upper, c.upper) << c.cells[3] << " / " << c.cells[4];
        EXPECT_EQ(CellsOfCoefficient(record), c.shown);
    }
}

} // namespace
