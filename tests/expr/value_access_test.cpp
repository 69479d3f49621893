// Values as single numbers, texts and handles; element access, sizing, scalar views,
// constants, copies out, validation, unrolling and kind conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "expr/array3d.h"
#include "expr/value.h"
#include "tests/expr/value_test_support.h"

namespace {

TEST(ValueModel, EmptyValueAndClear) {
    CValue value;
    EXPECT_EQ(value.GetRows(), 0u);
    EXPECT_EQ(value.GetNumCols(), 1u);
    EXPECT_EQ(value.GetDepth(), 1u);
    EXPECT_TRUE(value.IsColumn()); // 0 rows of one column
    EXPECT_EQ(value.GetNumber(), 0);
    EXPECT_EQ(value.GetString(), "");

    CValue history;
    MakeHistory(history, 3, {{1, 10}, {2, 20}});
    CkvObject scope;
    history.SetPointerScope(&scope);
    history.SetKind(1);
    history.Clear();
    EXPECT_EQ(history.GetRows(), 0u);
    EXPECT_EQ(history.GetCurrentIndex(), 0u);
    EXPECT_EQ(history.GetKind(), 0u);
    EXPECT_TRUE(history.Times().empty());
    EXPECT_EQ(history.GetAddCount(), 2u);         // kept
    EXPECT_EQ(history.GetPointerScope(), &scope); // kept
}

TEST(ValueModel, ValidateMakesAShortValueAColumn) {
    CValue value;
    value.SetFromBuffer(std::vector<double>{1, 2, 3, 4, 5, 6}.data(), 2, 3, 1);
    EXPECT_EQ(value.GetNumCols(), 3u);
    // 2 x 3 declared over 4 numbers becomes a column of 4.
    value.SetFromDoubleArrays({1, 2, 3, 4}, 2, 3, 1);
    EXPECT_EQ(value.GetRows(), 4u);
    EXPECT_EQ(value.GetNumCols(), 1u);
    EXPECT_EQ(value.GetDepth(), 1u);
}

TEST(ValueModel, UnrollPutsTheRingInNewestFirstOrder) {
    CValue history;
    MakeHistory(history, 4, {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}});
    ASSERT_NE(history.GetCurrentIndex(), 0u);
    history.Unroll();
    EXPECT_EQ(history.GetCurrentIndex(), 0u);
    EXPECT_EQ(history.Numbers(), (std::vector<double>{6, 5, 4, 3}));
    EXPECT_EQ(history.Times(), (std::vector<double>{60, 50, 40, 30}));
}

TEST(ValueAccess, SingleNumbersAndTexts) {
    CValue value;
    value.SetNumber(5, 0);
    EXPECT_TRUE(value.Times().empty());
    value.SetNumber(5, 1.6e9);
    EXPECT_EQ(value.Times(), std::vector<double>{1.6e9});
    EXPECT_EQ(value.GetTime(), 1.6e9);
    EXPECT_EQ(value.GetTimeCount(), 1u);

    value.SetString("12.5");
    EXPECT_EQ(value.GetNumber(), 12.5);
    value.SetString("abc");
    EXPECT_EQ(value.GetNumber(), kNaN);
    EXPECT_EQ(value.GetString(), "abc");
    EXPECT_TRUE(value.Numbers().empty());

    // 2e100 is a missing value, -2e100 is not (but shows as "-NaN").
    EXPECT_TRUE(IsNaN(2e100));
    EXPECT_FALSE(IsNaN(-2e100));
    value.SetNumber(-2e100);
    EXPECT_EQ(value.FormatDisplay(-1, 0), "-NaN");
}

// Whatever the value held, SetNumber leaves exactly one plain number, timed only when a time
// is given: written in place when the shape already fits, rebuilt otherwise.
TEST(ValueAccess, SetNumberLeavesOnePlainNumberFromAnyShape) {
    const double row[3] = {1, 2, 3};
    const double times[2] = {10, 20};
    const std::vector<std::function<void(CValue&)>> starts = {
        [](CValue&) {},                                           // empty
        [](CValue& v) { v.SetNumber(4, 0); },                     // untimed number
        [](CValue& v) { v.SetNumber(4, 7); },                     // timed number
        [&](CValue& v) { v.SetFromBuffer(row, 1, 3, 1, times); }, // a row of three
        [&](CValue& v) { v.SetFromBuffer(row, 2, 1, 1, times); }, // two timed rows
        [](CValue& v) { v.SetString("abc", 5); },                 // a text
        [](CValue& v) {
            v.SetNumber(4, 7);
            v.SetKind(1);
            v.SetPointerName("A");
        }, // a pointer
    };
    for (size_t k = 0; k < starts.size(); ++k)
        for (const double time : {0.0, 1.6e9}) {
            SCOPED_TRACE("start " + std::to_string(k) + ", time " + std::to_string(time));
            CValue value;
            starts[k](value);
            value.SetNumber(9.5, time);
            EXPECT_EQ(value.GetKind(), 0u);
            EXPECT_TRUE(value.GetPointerName().empty());
            EXPECT_FALSE(value.IsString());
            EXPECT_TRUE(value.IsSingleValue());
            EXPECT_EQ(value.Numbers(), std::vector<double>{9.5});
            EXPECT_EQ(value.Times(), time != 0 ? std::vector<double>{time} : std::vector<double>{});
        }
}

TEST(ValueAccess, ScalarViewsReadTheNewestRowOrTheMean) {
    // A history whose newest row is not in slot 0: GetNumber reads the newest slot,
    // GetNumberAt reads stored slot 0.
    CValue history;
    MakeHistory(history, 3, {{1, 10}, {2, 20}, {3, 30}, {4, 40}});
    ASSERT_EQ(history.GetCurrentIndex(), 2u);
    EXPECT_EQ(history.GetNumber(), 4);
    EXPECT_EQ(history.GetTime(), 40);
    double at = 0;
    EXPECT_TRUE(history.GetNumberAt(at, 0, 0, 0));
    EXPECT_EQ(at, history.Numbers()[0]);

    CValue array;
    std::vector<double> times{100, 200};
    array.SetFromDoubleArrays({1, 2, 3, 10, 20, 30}, 2, 3, 1, &times);
    EXPECT_EQ(array.GetNumber(), 2); // newest (first) row
    EXPECT_EQ(array.GetString(), "2");
    array.SetFromDoubleArrays({1, 2, 3, 10, 20, 30}, 2, 3, 1);
    EXPECT_EQ(array.GetNumber(), 11); // all six
}

TEST(ValueAccess, HandlesKeepTheirReferences) {
    CCountedObjects objects(2);
    {
        CValue value;
        value.SetObjectHandle(objects.Id(0));
        EXPECT_EQ(objects.Held(0), 1);
        value.SetObjectHandle(objects.Id(0)); // same id: the new reference comes first
        EXPECT_EQ(objects.Held(0), 1);
        EXPECT_EQ(value.GetString(), "");
        EXPECT_EQ(value.GetNumber(), static_cast<double>(objects.Id(0)));
        EXPECT_EQ(value.GetFirstHandle(), objects.Id(0));
        double flat = 0;
        EXPECT_FALSE(value.GetFlatNumber(0, flat));
        std::vector<double> out;
        EXPECT_FALSE(value.GetNumberArray(out));
        EXPECT_FALSE(value.GetTimeAt(0, flat));

        value.SetObjectHandle(objects.Id(1));
        EXPECT_EQ(objects.Held(0), 0);
        EXPECT_EQ(objects.Held(1), 1);

        // Writing a plain number gives up the handles rather than mixing ids and numbers.
        value.SetNumberAt(7, 0, 1, 0, 0);
        EXPECT_FALSE(value.HasHandles());
        EXPECT_EQ(objects.Held(1), 0);

        objects.MakeHandles(value, {0, 1, 1});
        EXPECT_EQ(objects.TotalHeld(), 3);
        value.ReleaseHandles();
        EXPECT_EQ(objects.TotalHeld(), 0);
        EXPECT_EQ(value.Numbers().size(), 3u); // the ids stay as numbers

        objects.MakeHandles(value, {0, 1, 1});
        value.SetSize(1, 1, 1, true, false); // to texts: every id dropped
        EXPECT_EQ(objects.TotalHeld(), 0);

        objects.MakeHandles(value, {0, 1});
        value.SetString("x");
        EXPECT_EQ(objects.TotalHeld(), 0);
        objects.MakeHandles(value, {0, 1});
    }
    EXPECT_EQ(objects.TotalHeld(), 0);
}

TEST(ValueAccess, SizingAndSingleElements) {
    CValue value;
    value.SetNumberAt(9, 0, 2, 0, 0);
    EXPECT_EQ(value.GetRows(), 3u);
    EXPECT_EQ(value.Numbers(), (std::vector<double>{0, 0, 9}));
    EXPECT_TRUE(value.Times().empty());

    value.SetNumberAt(5, 1.6e9, 1, 0, 0);
    EXPECT_EQ(value.Times(), (std::vector<double>{0, 1.6e9, 0}));
    // Inside the array the number is written in place; a time 0 leaves the row's time.
    value.SetNumberAt(6, 1.7e9, 0, 0, 0);
    value.SetNumberAt(8, 0, 1, 0, 0);
    EXPECT_EQ(value.Numbers(), (std::vector<double>{6, 8, 9}));
    EXPECT_EQ(value.Times(), (std::vector<double>{1.7e9, 1.6e9, 0}));

    // Growing columns keeps flat positions (callers size first).
    CValue grid;
    grid.SetSize(2, 2, 1, false, true);
    grid.SetNumberAt(4, 0, 1, 1, 0);
    double x = 0;
    EXPECT_TRUE(grid.GetNumberAt(x, 1, 1, 0));
    EXPECT_EQ(x, 4);
    EXPECT_FALSE(grid.GetNumberAt(x, 2, 0, 0));
    EXPECT_FALSE(grid.GetNumberAt(x, 0, 2, 0));
    std::string text;
    EXPECT_FALSE(grid.GetStringAt(text, 0, 0, 0));
    EXPECT_TRUE(grid.GetFlatNumber(3, x));
    EXPECT_FALSE(grid.GetFlatNumber(4, x));

    grid.SetStringAt("t", 0, 0, 1, 0); // becomes a text value of the same shape
    EXPECT_TRUE(grid.IsString());
    EXPECT_TRUE(grid.Numbers().empty());
    EXPECT_TRUE(grid.GetFlatString(1, text));
    EXPECT_EQ(text, "t");
    EXPECT_FALSE(grid.GetFlatNumber(1, x));

    double t = 0;
    CValue timed;
    MakeColumn(timed, {1, 2}, {10, 20});
    EXPECT_TRUE(timed.GetTimeAt(1, t));
    EXPECT_EQ(t, 20);
    EXPECT_FALSE(timed.GetTimeAt(2, t));
    EXPECT_EQ(t, kNaN);
}

TEST(ValueAccess, Setters) {
    CValue value;
    value.SetFromFloatArray({1.5f, 2.5f}, 2, 1, 7);
    EXPECT_EQ(value.GetRows(), 1u);
    EXPECT_EQ(value.GetNumCols(), 2u);
    EXPECT_EQ(value.Times(), std::vector<double>{7});

    value.SetFromDWordArray({4294967295u, 1}, 2, 1, 0);
    EXPECT_EQ(value.Numbers(), (std::vector<double>{4294967295.0, 1}));
    EXPECT_TRUE(value.Times().empty());

    std::vector<double> times{1, 2};
    value.SetFromFloatArrays({1, 2, 3, 4}, 2, 2, 1, &times);
    EXPECT_EQ(value.GetNumCols(), 2u);
    EXPECT_EQ(value.Times(), times);

    value.SetFromStringArray({"a", "b", "c"}, 3, 1, 1);
    EXPECT_TRUE(value.IsString());
    EXPECT_EQ(value.GetRows(), 3u);

    // A kit array of extents (depth 2, columns 3, rows 4): element (row k, column j,
    // depth i) is the kit's (i, j, k). The times stay only when they fit the rows.
    CArray3D kit(2, 3, 4);
    kit(1, 2, 3) = 42;
    std::vector<double> four{1, 2, 3, 4};
    value.SetFromDoubleArrays({0, 0, 0, 0}, 4, 1, 1, &four);
    value.SetFromKitArray(kit);
    EXPECT_EQ(value.GetRows(), 4u);
    EXPECT_EQ(value.GetNumCols(), 3u);
    EXPECT_EQ(value.GetDepth(), 2u);
    double x = 0;
    EXPECT_TRUE(value.GetNumberAt(x, 3, 2, 1));
    EXPECT_EQ(x, 42);
    EXPECT_EQ(value.Times().size(), 4u);
    value.SetFromKitArray(CArray3D(1, 1, 2));
    EXPECT_TRUE(value.Times().empty());
}

TEST(ValueAccess, Constants) {
    const struct {
        int code;
        double value;
    } cases[] = {{159, 3.141592653589793},
                 {160, 0.577215664901532},
                 {171, 299792460},
                 {176, 6.022045e+23},
                 {181, 1e308}};
    CValue value;
    for (const auto& c : cases) {
        value.SetConstant(c.code);
        EXPECT_EQ(value.GetNumber(), c.value) << c.code;
        EXPECT_TRUE(value.Times().empty());
    }
    value.SetConstant(158);
    EXPECT_GT(value.GetNumber(), 1e9);
    value.SetNumber(1);
    value.SetConstant(182);
    EXPECT_EQ(value.GetNumber(), 1);
}

TEST(ValueAccess, CopiesOut) {
    CValue history;
    MakeHistory(history, 3, {{1, 10}, {2, 20}, {3, 30}, {4, 40}});
    std::vector<double> numbers, times;
    std::vector<std::string> texts;
    EXPECT_TRUE(history.GetNumberArray(numbers));
    EXPECT_EQ(numbers, (std::vector<double>{4, 3, 2}));
    EXPECT_TRUE(history.GetTimeArray(times));
    EXPECT_EQ(times, (std::vector<double>{40, 30, 20}));
    EXPECT_FALSE(history.GetStringArray(texts));

    CValue empty;
    EXPECT_FALSE(empty.GetNumberArray(numbers));
    CValue noTimes;
    MakeColumn(noTimes, {1});
    EXPECT_FALSE(noTimes.GetTimeArray(times));

    // Rows as floats: only number values of depth 1 with several columns; logical rows.
    CValue wide;
    for (double t = 1; t <= 3; ++t) {
        CValue row;
        std::vector<double> one{t};
        row.SetFromDoubleArrays({t, 1e308}, 1, 2, 1, &one);
        wide.AddToHistory(row, 2, 0, nullptr);
    }
    std::vector<float> floats;
    EXPECT_TRUE(wide.GetRowAsFloats(floats, 0));
    EXPECT_EQ(floats[0], 3.0f);
    EXPECT_TRUE(std::isinf(floats[1]));
    EXPECT_TRUE(wide.GetRowAsFloats(floats, 1));
    EXPECT_EQ(floats[0], 2.0f);
    EXPECT_FALSE(wide.GetRowAsFloats(floats, 2));
    EXPECT_FALSE(noTimes.GetRowAsFloats(floats, 0));
}

TEST(ValueKind, ConversionsKeepShapeAndTimes) {
    CValue value;
    std::vector<double> times{5, 6};
    value.SetFromStringArray({"1.5", "NaN"}, 2, 1, 1, &times);
    value.StringsToNumbers();
    EXPECT_EQ(value.Numbers(), (std::vector<double>{1.5, 1e308}));
    EXPECT_FALSE(value.IsString());
    EXPECT_EQ(value.Times(), times);
    value.NumbersToStrings();
    EXPECT_EQ(value.Texts(), (std::vector<std::string>{"1.5", "NaN"}));
    EXPECT_TRUE(value.Numbers().empty());

    CValue history;
    MakeHistory(history, 3, {{1, 10}, {2, 20}, {3, 30}, {4, 40}});
    history.NumbersToStrings();
    EXPECT_EQ(history.Texts(), (std::vector<std::string>{"4", "3", "2"}));

    CCountedObjects objects(1);
    CValue handles;
    objects.MakeHandles(handles, {0});
    handles.NumbersToStrings();
    handles.StringsToNumbers();
    EXPECT_TRUE(handles.HasHandles());
    EXPECT_FALSE(handles.IsString());
    EXPECT_EQ(objects.Held(0), 1);
}

} // namespace
