// Statistics along rows, columns and depth, with their skipping rules and extreme times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/number_format.h"
#include "expr/value.h"
#include "tests/expr/value_test_support.h"

namespace {

using Reduction = void (*)(const CValue&, CValue&, int);

std::vector<double> Along(Reduction reduce, const std::vector<double>& column) {
    CValue source, result;
    MakeColumn(source, column);
    reduce(source, result, 0);
    return result.Numbers();
}

TEST(ValueStats, SkippingRulesAlongRows) {
    const double inf = INFINITY;
    const struct {
        const char* name;
        Reduction reduce;
        std::vector<double> column;
        double expected;
    } cases[] = {
        {"mean skips NaN", &CValue::MeanAlong, {1, kNaN, 3}, 2},
        {"mean of NaNs", &CValue::MeanAlong, {kNaN, kNaN}, kNaN},
        {"mean skips infinity", &CValue::MeanAlong, {1, inf, 3}, 2},
        {"sum of NaNs", &CValue::SumAlong, {kNaN, kNaN}, 0},
        {"sum", &CValue::SumAlong, {1, 2, 2e100}, 3},
        {"max over -1e308", &CValue::MaxAlong, {-1e308, 5}, 5},
        {"max of only -1e308", &CValue::MaxAlong, {-1e308}, kNaN},
        {"min takes -1e308", &CValue::MinAlong, {-1e308, 5}, -1e308},
        {"min of NaNs", &CValue::MinAlong, {kNaN}, kNaN},
        {"variance", &CValue::VarianceAlong, {2, 4, 4, 4, 5, 5, 7, 9}, 32.0 / 7.0},
        {"variance skips NaN", &CValue::VarianceAlong, {2, 4, kNaN, 4, 4, 5, 5, 7, 9}, 32.0 / 7.0},
        {"variance of one", &CValue::VarianceAlong, {3}, kNaN},
        {"variance skips +inf", &CValue::VarianceAlong, {1, inf}, kNaN},
        {"variance keeps -inf", &CValue::VarianceAlong, {1, -inf}, NAN},
        {"std dev", &CValue::StdDevAlong, {2, 4, 4, 4, 5, 5, 7, 9}, std::sqrt(32.0 / 7.0)},
        {"std dev of one", &CValue::StdDevAlong, {3}, kNaN},
        {"std dev of equal", &CValue::StdDevAlong, {3, 3}, 0},
    };
    for (const auto& c : cases) {
        const auto result = Along(c.reduce, c.column);
        ASSERT_EQ(result.size(), 1u) << c.name;
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(result[0])) << c.name;
        else
            EXPECT_NEAR(result[0], c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.name;
    }
}

TEST(ValueStats, ShapesOfEachDimension) {
    // 2 rows x 3 columns x 2 layers, element = 100 r + 10 c + k.
    std::vector<double> numbers;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 2; ++k)
                numbers.push_back(100 * r + 10 * c + k);
    CValue source, result;
    source.SetFromDoubleArrays(numbers, 2, 3, 2);

    CValue::MeanAlong(source, result, 0);
    EXPECT_EQ(result.GetRows(), 1u);
    EXPECT_EQ(result.GetNumCols(), 3u);
    EXPECT_EQ(result.GetDepth(), 2u);
    EXPECT_EQ(result.Numbers(), (std::vector<double>{50, 51, 60, 61, 70, 71}));

    CValue::SumAlong(source, result, 1);
    EXPECT_EQ(result.GetRows(), 2u);
    EXPECT_EQ(result.GetNumCols(), 1u);
    EXPECT_EQ(result.Numbers(), (std::vector<double>{30, 33, 330, 333}));

    CValue::MaxAlong(source, result, 2);
    EXPECT_EQ(result.GetNumCols(), 3u);
    EXPECT_EQ(result.GetDepth(), 1u);
    EXPECT_EQ(result.Numbers(), (std::vector<double>{1, 11, 21, 101, 111, 121}));

    CValue texts;
    texts.SetFromStringArray({"1", "2"}, 2, 1, 1);
    CValue::SumAlong(texts, result, 0);
    EXPECT_EQ(result.Numbers(), std::vector<double>{0});
    CValue::MeanAlong(texts, result, 0);
    EXPECT_EQ(result.Numbers(), std::vector<double>{kNaN});

    // The source may be the result.
    CValue::SumAlong(source, source, 2);
    EXPECT_EQ(source.Numbers(), (std::vector<double>{1, 21, 41, 201, 221, 241}));
}

TEST(ValueStats, ExtremesCarryTheirRowTimes) {
    CValue history;
    MakeHistory(history, 3, {{7, 10}, {1, 20}, {5, 30}}); // newest first: 5@30, 1@20, 7@10
    CValue result;
    CValue::MinAlong(history, result, 0);
    EXPECT_EQ(result.GetNumber(), 1);
    EXPECT_EQ(result.Times(), std::vector<double>{20});
    CValue::MaxAlong(history, result, 0);
    EXPECT_EQ(result.GetNumber(), 7);
    EXPECT_EQ(result.Times(), std::vector<double>{10});

    // Along columns each row keeps its own time.
    CValue wide;
    std::vector<double> times{1, 2};
    wide.SetFromDoubleArrays({3, 9, 4, 2}, 2, 2, 1, &times);
    CValue::MaxAlong(wide, result, 1);
    EXPECT_EQ(result.Numbers(), (std::vector<double>{9, 4}));
    EXPECT_EQ(result.Times(), (std::vector<double>{1, 2}));
    CValue::MeanAlong(wide, result, 1);
    EXPECT_TRUE(result.Times().empty());
}

} // namespace

TEST(ValueStats, AWrappedRingGivesWhatItsUnrolledCopyGives) {
    // Capacity 5, two columns, eight rows added: the ring has wrapped.
    CValue ring;
    for (int i = 0; i < 8; ++i) {
        CValue row;
        const std::vector<double> time{1000.0 + i};
        row.SetFromDoubleArrays({double(i * 7 % 5), double(10 - i)}, 1, 2, 1, &time);
        ring.AddToHistory(row, 5, 0, nullptr);
    }
    ASSERT_NE(ring.GetCurrentIndex(), 0u);
    CValue plain;
    plain.Copy(ring);
    plain.Unroll();
    for (Reduction reduce : {&CValue::MeanAlong, &CValue::SumAlong, &CValue::MinAlong, &CValue::MaxAlong,
                             &CValue::VarianceAlong, &CValue::StdDevAlong})
        for (int dimension = 0; dimension < 3; ++dimension) {
            CValue fromRing, fromPlain;
            reduce(ring, fromRing, dimension);
            reduce(plain, fromPlain, dimension);
            EXPECT_EQ(fromRing.Numbers(), fromPlain.Numbers()) << dimension;
            EXPECT_EQ(fromRing.Times(), fromPlain.Times()) << dimension;
            EXPECT_EQ(fromRing.GetRows(), fromPlain.GetRows());
        }
    EXPECT_NE(ring.GetCurrentIndex(), 0u) << "the ring is read in place, not unrolled";
}

// A mean and a sum are the additions, in row order, of the numbers that count: the same
// bits as that plain loop, whatever the column's length (pairs and a lone last row), where
// the skipped rows lie, and whether the rows are read whole, as a subset in place, or from
// a wrapped ring. Rounding makes the order visible (1e16 + 1 - 1e16 is not 1).
TEST(ValueStats, MeansAndSumsAreTheInOrderAdditionsOfTheRowsThatCount) {
    const double inf = INFINITY;
    const std::vector<double> pattern{1e16, 1, -0.0, kNaN, -1e16, 0.1, 2e100, -inf, 1e100, 3, inf, -1e308, -1e308, 0.3};
    const auto plain = [](const std::vector<double>& rows, bool mean) {
        double sum = 0;
        uint64_t count = 0;
        for (double x : rows)
            if (std::isfinite(x) && x <= 1e100) {
                sum += x;
                ++count;
            }
        return mean ? (count ? sum / static_cast<double>(count) : kNaN) : sum;
    };
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (size_t start = 0; start < pattern.size(); ++start)
        for (size_t length = 0; start + length <= pattern.size(); ++length) {
            const std::vector<double> rows(pattern.begin() + start, pattern.begin() + start + length);
            for (const bool mean : {true, false}) {
                const double expected = plain(rows, mean);
                const auto whole = Along(mean ? &CValue::MeanAlong : &CValue::SumAlong, rows);
                ASSERT_EQ(whole.size(), 1u);
                EXPECT_TRUE(same(whole[0], expected)) << start << "+" << length << " " << whole[0] << " " << expected;
                if (length == 0) continue;
                // The same rows as a subset of a longer column, read in place.
                CValue column;
                MakeColumn(column, pattern);
                uint64_t first = 0, last = 0;
                ASSERT_TRUE(column.RowsOfSubset(double(start), double(start + length - 1), first, last));
                const double inPlace = CValue::StatisticOfRows(column, first, last, mean ? 134 : 137).number;
                EXPECT_TRUE(same(inPlace, expected)) << start << "+" << length;
            }
        }
    // A wrapped ring of the pattern, newest row first: its rows in their two runs.
    CValue ring;
    for (size_t i = pattern.size(); i-- > 0;) {
        CValue row;
        row.SetNumber(pattern[i], 1000.0 + double(pattern.size() - i));
        ring.AddToHistory(row, 9, 0, nullptr);
    }
    ASSERT_NE(ring.GetCurrentIndex(), 0u);
    const std::vector<double> newest(pattern.begin(), pattern.begin() + 9);
    for (const bool mean : {true, false}) {
        CValue result;
        (mean ? &CValue::MeanAlong : &CValue::SumAlong)(ring, result, 0);
        EXPECT_TRUE(same(result.Numbers()[0], plain(newest, mean)));
        uint64_t first = 0, last = 0;
        ASSERT_TRUE(ring.RowsOfSubset(1, 7, first, last));
        const std::vector<double> middle(pattern.begin() + 1, pattern.begin() + 8);
        EXPECT_TRUE(same(CValue::StatisticOfRows(ring, first, last, mean ? 134 : 137).number, plain(middle, mean)));
    }
}
