// Histories: the ring, capacity, count limit, kind and shape changes; and the row
// operations (append, insert, remove, truncate, take and drop by time, blanking, times).
#include <gtest/gtest.h>

#include "core/number_format.h"
#include "expr/value.h"
#include "tests/expr/value_test_support.h"

namespace {

TEST(ValueHistory, CapacityKeepsTheNewestRows) {
    CValue history;
    std::vector<int> answers;
    for (int i = 1; i <= 5; ++i) {
        CValue row;
        row.SetNumber(i, i);
        answers.push_back(history.AddToHistory(row, 3, 0, nullptr));
    }
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(history.GetRows(), 3u);
    EXPECT_EQ(history.GetAddCount(), 5u);
    EXPECT_EQ(history.GetNumber(), 5);
    EXPECT_EQ(LogicalTimes(history), (std::vector<double>{5, 4, 3}));
    EXPECT_EQ(Logical(history), (std::vector<double>{5, 4, 3}));
}

TEST(ValueHistory, MultiRowSourcesInEitherTimeOrder) {
    for (const auto& times : {std::vector<double>{10, 20, 30}, std::vector<double>{30, 20, 10}}) {
        CValue source;
        const std::vector<double> numbers =
            times[0] == 10 ? std::vector<double>{1, 2, 3} : std::vector<double>{3, 2, 1};
        MakeColumn(source, numbers, times);
        CValue history;
        EXPECT_EQ(history.AddToHistory(source, 10, 0, nullptr), 0);
        EXPECT_EQ(LogicalTimes(history), (std::vector<double>{30, 20, 10}));
        EXPECT_EQ(Logical(history), (std::vector<double>{3, 2, 1}));
        EXPECT_EQ(history.GetAddCount(), 1u);
    }
    // Five rows into capacity 3 in one call drop rows.
    CValue source;
    MakeColumn(source, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5});
    CValue history;
    EXPECT_EQ(history.AddToHistory(source, 3, 0, nullptr), 1);
    EXPECT_EQ(Logical(history), (std::vector<double>{5, 4, 3}));
}

TEST(ValueHistory, CountLimitOverwritesTheNewestRow) {
    CValue history;
    uint32_t count = 0;
    std::vector<uint32_t> rows;
    for (int i = 1; i <= 8; ++i) {
        CValue row;
        row.SetNumber(i, i);
        history.AddToHistory(row, 10, 4, &count);
        rows.push_back(history.GetRows());
        if (i == 4 || i == 7) {
            EXPECT_EQ(history.GetNumber(), i);
        }
    }
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 2}));
    EXPECT_EQ(Logical(history), (std::vector<double>{8, 7}));
}

TEST(ValueHistory, ClearsOnKindOrShapeChangeAndRefusesWhatItCannotHold) {
    CValue history;
    MakeHistory(history, 5, {{1, 1}, {2, 2}});
    CValue text;
    text.SetString("a", 3);
    history.AddToHistory(text, 5, 0, nullptr);
    EXPECT_EQ(history.GetRows(), 1u);
    EXPECT_TRUE(history.IsString());
    EXPECT_EQ(history.GetString(), "a");

    CValue wide;
    std::vector<double> t{4};
    wide.SetFromDoubleArrays({1, 2}, 1, 2, 1, &t);
    history.AddToHistory(wide, 5, 0, nullptr);
    EXPECT_EQ(history.GetRows(), 1u);
    EXPECT_EQ(history.GetNumCols(), 2u);

    // A value with numbers but no times cannot become a history; a source without
    // times adds nothing.
    CValue plain;
    MakeColumn(plain, {1, 2});
    CValue row;
    row.SetNumber(3, 5);
    EXPECT_EQ(plain.AddToHistory(row, 5, 0, nullptr), 0);
    EXPECT_EQ(plain.GetRows(), 2u);
    CValue untimed;
    untimed.SetFromDoubleArrays({5, 6}, 1, 2, 1);
    EXPECT_EQ(history.AddToHistory(untimed, 5, 0, nullptr), 0);
    EXPECT_EQ(history.GetRows(), 1u);

    CCountedObjects objects(1);
    CValue handle;
    handle.SetObjectHandle(objects.Id(0));
    EXPECT_EQ(history.AddToHistory(handle, 5, 0, nullptr), 0);
    EXPECT_EQ(objects.Held(0), 1);
}

TEST(ValueHistory, CapacityChangesKeepTheNewestRowsInOrder) {
    CValue history;
    std::vector<std::pair<double, double>> rows;
    for (int i = 1; i <= 13; ++i)
        rows.push_back({double(i), double(i)});
    MakeHistory(history, 10, rows); // full, ring index not 0
    ASSERT_NE(history.GetCurrentIndex(), 0u);
    CValue row;
    row.SetNumber(14, 14);
    EXPECT_EQ(history.AddToHistory(row, 5, 0, nullptr), 1);
    EXPECT_EQ(Logical(history), (std::vector<double>{14, 13, 12, 11, 10}));
    EXPECT_EQ(LogicalTimes(history), (std::vector<double>{14, 13, 12, 11, 10}));
    CValue next;
    next.SetNumber(15, 15);
    history.AddToHistory(next, 8, 0, nullptr);
    EXPECT_EQ(Logical(history), (std::vector<double>{15, 14, 13, 12, 11, 10}));
}

TEST(ValueRows, AppendAlongAddsRowsAndReferences) {
    CValue log;
    CValue a, b;
    MakeColumn(a, {1, 2}, {1, 2});
    MakeColumn(b, {3}, {3});
    log.AppendAlong(a, 0);
    log.AppendAlong(b, 0);
    EXPECT_EQ(log.Numbers(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(log.Times(), (std::vector<double>{1, 2, 3}));
    CValue untimed;
    MakeColumn(untimed, {4});
    log.AppendAlong(untimed, 0);
    EXPECT_EQ(log.GetRows(), 4u);
    EXPECT_TRUE(log.Times().empty()); // no longer one time per row

    // A ring source is appended in newest-first order.
    CValue history, appended;
    MakeHistory(history, 3, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    appended.AppendAlong(history, 0);
    EXPECT_EQ(appended.Numbers(), (std::vector<double>{4, 3, 2}));

    CValue texts;
    texts.SetString("x");
    log.AppendAlong(texts, 0); // other kind: starts over
    EXPECT_EQ(log.GetRows(), 1u);
    EXPECT_TRUE(log.IsString());

    CValue wide; // another shape: starts over in the new shape
    wide.SetFromDoubleArrays({5, 6, 7}, 1, 3, 1);
    log.AppendAlong(wide, 0);
    log.AppendAlong(wide, 0);
    EXPECT_EQ(log.GetRows(), 2u);
    EXPECT_EQ(log.GetNumCols(), 3u);
    double last = 0;
    EXPECT_TRUE(log.GetNumberAt(last, 1, 2, 0));
    EXPECT_EQ(last, 7);

    CCountedObjects objects(2);
    {
        CValue handles;
        objects.MakeHandles(handles, {0, 1});
        CValue more;
        objects.MakeHandles(more, {1});
        handles.AppendAlong(more, 0);
        EXPECT_EQ(objects.Held(1), 3);
        handles.AppendAlong(a, 0); // plain numbers: the handles go
        EXPECT_FALSE(handles.HasHandles());
        EXPECT_EQ(objects.Held(0), 0);
        EXPECT_EQ(objects.Held(1), 1);
    }
    EXPECT_EQ(objects.TotalHeld(), 0);
}

TEST(ValueRows, InsertRowsConvertsTheSource) {
    CValue value;
    MakeColumn(value, {1, 4}, {1, 4});
    CValue middle;
    MakeColumn(middle, {2, 3}, {2, 3});
    value.InsertRowsAt(1, middle);
    EXPECT_EQ(value.Numbers(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(value.Times(), (std::vector<double>{1, 2, 3, 4}));
    CValue tail;
    MakeColumn(tail, {5});
    value.InsertRowsAt(99, tail); // clamped to the end
    EXPECT_EQ(value.GetRows(), 5u);
    EXPECT_EQ(value.Numbers().back(), 5);

    CValue texts;
    texts.SetFromStringArray({"a", "c"}, 2, 1, 1);
    CValue number;
    number.SetNumber(2);
    texts.InsertRowsAt(1, number);
    EXPECT_EQ(texts.Texts(), (std::vector<std::string>{"a", "2", "c"}));
    EXPECT_TRUE(number.IsString()); // the source itself was converted

    CCountedObjects objects(2);
    {
        CValue handles;
        objects.MakeHandles(handles, {0});
        CValue more;
        objects.MakeHandles(more, {1, 1});
        handles.InsertRowsAt(0, more);
        EXPECT_EQ(objects.Held(1), 4);
        EXPECT_EQ(handles.GetRows(), 3u);
        CValue plain;
        plain.SetNumber(1);
        handles.InsertRowsAt(0, plain); // plain into handles: the handles go
        EXPECT_FALSE(handles.HasHandles());
        EXPECT_EQ(objects.Held(0), 0);
        EXPECT_EQ(objects.Held(1), 2);
    }
    EXPECT_EQ(objects.TotalHeld(), 0);
}

TEST(ValueRows, RemoveAndTruncate) {
    CCountedObjects objects(4);
    CValue handles;
    objects.MakeHandles(handles, {0, 1, 2, 3});
    handles.RemoveRows(1, 2);
    EXPECT_EQ(objects.Held(0), 1);
    EXPECT_EQ(objects.Held(1), 0);
    EXPECT_EQ(objects.Held(2), 0);
    EXPECT_EQ(objects.Held(3), 1);
    EXPECT_EQ(handles.GetRows(), 2u);
    handles.RemoveRows(1, 100); // lowered to what is there
    EXPECT_EQ(handles.GetRows(), 1u);
    handles.RemoveRows(-1, 1);
    handles.RemoveRows(1, 1);
    EXPECT_EQ(handles.GetRows(), 1u);

    handles.TruncateRows(5); // no times: unchanged, but the references are given up
    EXPECT_EQ(handles.GetRows(), 1u);
    EXPECT_FALSE(handles.HasHandles());
    EXPECT_EQ(objects.TotalHeld(), 0);

    CValue history;
    MakeHistory(history, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    history.TruncateRows(2);
    EXPECT_EQ(history.Numbers(), (std::vector<double>{6, 5}));
    EXPECT_EQ(history.Times(), (std::vector<double>{6, 5}));
    history.TruncateRows(0);
    EXPECT_EQ(history.GetRows(), 0u);
}

TEST(ValueRows, TakeAndDropLeadingRowsByTime) {
    CValue log;
    std::vector<double> times{10, 20, 30, 40};
    log.SetFromDoubleArrays({1, 2, 3, 4, 5, 6, 7, 8}, 4, 2, 1, &times);
    CValue taken;
    taken.SetNumber(99);
    log.TakeRowsUpTo(5, taken); // before the first row: only the destination is cleared
    EXPECT_EQ(taken.GetRows(), 0u);
    EXPECT_EQ(log.GetRows(), 4u);
    log.TakeRowsUpTo(25, taken);
    EXPECT_EQ(taken.GetRows(), 2u);
    EXPECT_EQ(taken.GetNumCols(), 2u);
    EXPECT_EQ(taken.Numbers(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(taken.Times(), (std::vector<double>{10, 20}));
    EXPECT_EQ(log.Numbers(), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(log.Times(), (std::vector<double>{30, 40}));
    log.DropRowsUpTo(30);
    EXPECT_EQ(log.GetRows(), 1u);
    EXPECT_EQ(log.Numbers(), (std::vector<double>{7, 8}));
}

TEST(ValueRows, BlankTimeRangeFollowsTheRowTimes) {
    // A full two-column history whose ring index is not 0: the row carrying time 3 goes.
    CValue history;
    for (double t = 1; t <= 5; ++t) {
        CValue row;
        std::vector<double> one{t};
        row.SetFromDoubleArrays({t, -t}, 1, 2, 1, &one);
        history.AddToHistory(row, 4, 0, nullptr);
    }
    ASSERT_NE(history.GetCurrentIndex(), 0u);
    history.BlankTimeRange(3, 3);
    EXPECT_EQ(Logical(history), (std::vector<double>{5, -5, 4, -4, kNaN, kNaN, 2, -2}));

    CValue column;
    MakeColumn(column, {1, 2, 3}, {100, 200, 300});
    column.BlankTimeRange(150, 300);
    EXPECT_EQ(column.Numbers(), (std::vector<double>{1, kNaN, kNaN}));
    CValue untimed;
    MakeColumn(untimed, {1});
    untimed.BlankTimeRange(0, 1e10);
    EXPECT_EQ(untimed.GetNumber(), 1);
}

TEST(ValueRows, TimesOperations) {
    CValue value;
    MakeColumn(value, {1, 2});
    value.StampTimes();
    ASSERT_EQ(value.Times().size(), 2u);
    EXPECT_EQ(value.Times()[0], value.Times()[1]);
    EXPECT_GT(value.Times()[0], 1e9);

    CValue times;
    MakeColumn(times, {7, 8, 9});
    value.SetTimesAt(times, 1);
    EXPECT_EQ(value.GetRows(), 4u);
    EXPECT_EQ(value.Numbers().size(), 4u);
    EXPECT_EQ(value.Times()[1], 7);
    EXPECT_EQ(value.Times()[3], 9);
    value.SetTimesAt(times, -2);
    EXPECT_EQ(value.GetRows(), 4u);

    CValue fromTimes;
    std::string error;
    CValue untimed;
    MakeColumn(untimed, {1});
    EXPECT_FALSE(fromTimes.SetFromTimes(untimed, &error));
    EXPECT_EQ(error, "C1112 Tried to do a GetTime() on a value without any time associated");
    CValue history;
    MakeHistory(history, 3, {{1, 10}, {2, 20}, {3, 30}, {4, 40}});
    EXPECT_TRUE(fromTimes.SetFromTimes(history));
    EXPECT_EQ(fromTimes.Numbers(), (std::vector<double>{40, 30, 20}));
    EXPECT_EQ(fromTimes.Times(), (std::vector<double>{40, 30, 20}));
}

} // namespace
