// The one-line display text of values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/number_format.h"
#include "expr/value.h"
#include "tests/expr/value_test_support.h"

namespace {

TEST(ValueFormat, Tables) {
    CValue value;
    const struct {
        std::vector<double> numbers;
        uint32_t rows, columns, depth;
        int precision;
        std::string expected;
    } cases[] = {
        {{3.14159}, 1, 1, 1, 2, "3.14"},
        {{3.14159}, 1, 1, 1, -1, FormatNumber(3.14159)},
        {{1, 2, 3}, 3, 1, 1, 0, "{1, 2, 3}"},
        {{1, 2, 3, 4}, 2, 2, 1, 0, "{{1, 2}, {3, 4}}"},
        {{1, 2}, 1, 2, 1, 0, "{{1, 2}}"},
        {{1, 2}, 1, 1, 2, 0, "{{{1, 2}}}"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 2, 2, 2, 0, "{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}"},
        {{kNaN, -1e308, 5}, 3, 1, 1, 1, "{NaN, -NaN, 5.0}"},
        {{kNaN}, 1, 1, 1, 3, "NaN"},
        {{0.5, 2}, 2, 1, 1, -1, "{0.5, 2}"},
    };
    for (const auto& c : cases) {
        value.SetFromDoubleArrays(c.numbers, c.rows, c.columns, c.depth);
        EXPECT_EQ(value.FormatDisplay(c.precision, 0), c.expected) << c.expected;
    }
}

// A number at a precision shows as the C library's "%.*f" writes it: ties rounded to even,
// the sign of a negative number that rounds to zero, tiny and huge numbers, and numbers of
// every magnitude at every precision.
TEST(ValueFormat, FixedPointAsTheLibraryWritesIt) {
    CValue value;
    const auto check = [&](double number, int precision) {
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.*f", precision, number);
        value.SetNumber(number);
        EXPECT_EQ(value.FormatDisplay(precision, 0), expected) << number << " at " << precision;
    };
    for (const double number : {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, -0.0625, 0.0005, -0.0004, 1e-300,
                                -4.9e-324, 0.999999999, 9.9999999995, 123456.789, 4503599627370495.5,
                                9007199254740991.0, 9007199254740992.0, -9007199254740993.0, 1e21, 1e100})
        for (int precision = 0; precision <= 12; ++precision) check(number, precision);
    uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 100000; ++i) {
        // Numbers from 1e-12 to 1e17, either sign, and halves of small units.
        const double magnitude = std::pow(10.0, static_cast<double>(next() % 2900) / 100.0 - 12.0);
        double number = magnitude * static_cast<double>(next() % 1000000) / 1e6;
        if (i % 4 == 0) number = static_cast<double>(next() % 200000) / 1024.0;
        if (next() % 2) number = -number;
        check(number, static_cast<int>(next() % 11));
    }
}

TEST(ValueFormat, MaximumCountsTextsHandlesAndEmpty) {
    CValue value;
    std::vector<double> thirty(30);
    for (int i = 0; i < 30; ++i)
        thirty[i] = i;
    MakeColumn(value, thirty);
    EXPECT_EQ(value.FormatDisplay(0, 0),
              "{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}");
    EXPECT_EQ(value.FormatDisplay(0, 3), "{0, 1, 2}");
    value.SetFromDoubleArrays({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 3, 1);
    EXPECT_EQ(value.FormatDisplay(0, 2), "{{1, 2}, {4, 5}}");

    value.SetFromStringArray({"a", "b"}, 2, 1, 1);
    EXPECT_EQ(value.FormatDisplay(-1, 0), "{\"a\", \"b\"}");
    value.SetString("a");
    EXPECT_EQ(value.FormatDisplay(-1, 0), "a");

    // A text history lists its rows newest first.
    CValue history;
    for (int i = 1; i <= 4; ++i) {
        CValue row;
        row.SetString(std::string(1, char('a' + i - 1)), i);
        history.AddToHistory(row, 3, 0, nullptr);
    }
    ASSERT_NE(history.GetCurrentIndex(), 0u);
    EXPECT_EQ(history.FormatDisplay(-1, 0), "{\"d\", \"c\", \"b\"}");

    CCountedObjects objects(1);
    CValue handle;
    handle.SetObjectHandle(objects.Id(0));
    EXPECT_EQ(handle.FormatDisplay(-1, 0), "Object(s)");

    CValue empty;
    EXPECT_EQ(empty.FormatDisplay(-1, 0), "");
}

} // namespace
