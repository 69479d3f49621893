// What the set views decide without their windows: whether edits differ from the set,
// which settings Apply copies, and the page buttons' row moves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "logging/export_set.h"
#include "logging/set_view_rows.h"

namespace {

using Rows = std::vector<SSetViewRow>;

// An entry reads name, figures, expression, while a view row reads name, expression, figures as
// text. These two constants hold the same set in both layouts, so comparing them unedited must
// find no difference.
const std::vector<SSetEntry> kEntries = {{"In", 6, "In[0]"}, {"Out", 3, "Out * 2"}};
const Rows kSameRows = {{"In", "In[0]", "6"}, {"Out", "Out * 2", "3"}};

// Each case starts from rows and settings equal to the set and changes them through edit. The two
// flags are the answers expected for the same edit, first for the logging view and then for the
// export view.
struct SDifferCase {
    const char* what;
    std::function<void(SLoggingSettings&, Rows&)> edit;
    bool loggingDiffers;
    bool exportDiffers;
};

TEST(SetViewRows, EditsDifferOnlyWhereTheViewSeesAChange) {
    // The cases tell apart what each view shows: an expression and the overwrite flag count only
    // for export, auto-start and the data file size only for logging. Figures compare by value, so
    // " 3" equals 3, while "x" counts as a change.
    const SDifferCase cases[] = {
        {"nothing", [](SLoggingSettings&, Rows&) {}, false, false},
        {"a name only in letter case", [](SLoggingSettings&, Rows& r) { r[0].Name = "IN"; }, false, false},
        {"figures written with blanks", [](SLoggingSettings&, Rows& r) { r[1].Figs = " 3"; }, false, false},
        {"one figure", [](SLoggingSettings&, Rows& r) { r[1].Figs = "4"; }, true, true},
        {"a figure that is no number", [](SLoggingSettings&, Rows& r) { r[1].Figs = "x"; }, true, true},
        {"the order", [](SLoggingSettings&, Rows& r) { std::swap(r[0], r[1]); }, true, true},
        {"a row more", [](SLoggingSettings&, Rows& r) { r.push_back({"Extra", "1", "6"}); }, true, true},
        {"an expression's letter case", [](SLoggingSettings&, Rows& r) { r[1].Expression = "out * 2"; }, false, true},
        {"the align threshold", [](SLoggingSettings& s, Rows&) { s.AlignThreshold = 0.5; }, true, true},
        {"the refresh rate", [](SLoggingSettings& s, Rows&) { s.RefreshRate = 1.0000001; }, true, true},
        {"the method", [](SLoggingSettings& s, Rows&) { s.LoggingMethod = "ODBC Database"; }, true, true},
        {"an SQL word", [](SLoggingSettings& s, Rows&) { s.SQLTextString = "VARCHAR"; }, true, true},
        {"auto-start", [](SLoggingSettings& s, Rows&) { s.AutoStart = 1; }, true, false},
        {"the data file size", [](SLoggingSettings& s, Rows&) { s.DataFileSize = 10; }, true, false},
        {"overwrite", [](SLoggingSettings& s, Rows&) { s.OverwriteExisting = 1; }, false, true},
        {"the time offset, which no page edits", [](SLoggingSettings& s, Rows&) { s.TimeOffset = 5; }, false, false},
    };
    const SLoggingSettings set;
    for (const SDifferCase& c : cases) {
        // Fresh copies for each case keep one edit from leaking into the next comparison.
        SLoggingSettings edited = set;
        Rows rows = kSameRows;
        c.edit(edited, rows);
        EXPECT_EQ(SetEditsDiffer(edited, rows, set, kEntries, false), c.loggingDiffers) << c.what;
        EXPECT_EQ(SetEditsDiffer(edited, rows, set, kEntries, true), c.exportDiffers) << c.what;
    }
}

TEST(SetViewRows, ApplyCopiesTheEditedSettingsOfItsViewOnly) {
    SLoggingSettings edited;
    edited.FileName = "run.csv";
    edited.AutoStart = 1;
    edited.OverwriteExisting = 1;
    edited.TimeOffset = 9;
    // Both targets start at their defaults, so a value still 0 after the copy shows that the view
    // left that setting alone. TimeOffset is 9 in the source and reaches neither of them.
    SLoggingSettings logging, exporting;
    CopyEditedSettings(edited, logging, false);
    CopyEditedSettings(edited, exporting, true);
    EXPECT_EQ(logging.FileName, "run.csv");
    EXPECT_EQ(logging.AutoStart, 1);
    EXPECT_EQ(logging.OverwriteExisting, 0);
    EXPECT_EQ(exporting.AutoStart, 0);
    EXPECT_EQ(exporting.OverwriteExisting, 1);
    EXPECT_EQ(logging.TimeOffset, 0);
    EXPECT_EQ(exporting.TimeOffset, 0);
}

TEST(SetViewRows, ReplacingEntriesDropsExportRowsWithoutNameOrExpression) {
    CExport set;
    // Of these four rows the second has no name and the third no expression, so for an export only
    // "A" and "C" survive, and "C" becomes entry 1.
    ReplaceSetEntries(set, {{"A", "1+1", "3"}, {"", "2", "6"}, {"B", "", "6"}, {"C", "C[0]", "x"}}, true);
    const std::vector<SSetEntry> entries = ReadSetEntries(set);
    // The count is asserted because the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "A");
    EXPECT_EQ(entries[0].Figures, 3);
    EXPECT_EQ(entries[0].Expression, "1+1");
    EXPECT_EQ(entries[1].Name, "C");
    EXPECT_EQ(entries[1].Figures, 0); // a Figs cell that is no number
    CLogging logging;
    // For logging the name and expression do not decide: the nameless row stays as a channel with
    // 6 figures, and the text "ignored" goes nowhere.
    ReplaceSetEntries(logging, {{"", "", "6"}, {"Tank", "ignored", "4"}}, false);
    EXPECT_EQ(logging.GetChannels(), (std::vector<std::pair<std::string, int32_t>>{{"", 6}, {"Tank", 4}}));
}

TEST(SetViewRows, UpAndDownSwapWithTheNeighbourAndStopAtTheEnds) {
    // The field moved is the row index the function returns, the new current row; order is the row
    // names joined after the move. Moving row 1 up swaps B with A, which gives 0 and "BAC". At an
    // end, or with -1 for no current row, index and order stay as they were.
    struct SCase {
        int current;
        bool up;
        int moved;
        const char* order;
    } cases[] = {
        {1, true, 0, "BAC"}, {1, false, 2, "ACB"}, {0, true, 0, "ABC"}, {2, false, 2, "ABC"}, {-1, true, -1, "ABC"},
    };
    for (const SCase& c : cases) {
        Rows rows = {{"A", "a", "1"}, {"B", "b", "2"}, {"C", "c", "3"}};
        EXPECT_EQ(MoveRow(rows, c.current, c.up), c.moved);
        std::string order;
        for (const SSetViewRow& row : rows) order += row.Name;
        EXPECT_EQ(order, c.order) << c.current << c.up;
    }
    Rows rows = {{"A", "a", "1"}, {"B", "b", "2"}};
    MoveRow(rows, 0, false);
    EXPECT_EQ(rows[1], (SSetViewRow{"A", "a", "1"})); // every cell travels with its row
}

TEST(SetViewRows, MovingChannelsTakesTheSelectionElseTheCurrentRow) {
    Rows available = {{"A", {}, {}}, {"B", {}, {}}, {"C", {}, {}}};
    Rows logged;
    // Selected in another order than the table's: they arrive in the table's order.
    EXPECT_TRUE(MoveRows(available, logged, {2, 0}, 1, true));
    // Selection {2, 0} outranks the current row 1, so A and C move and B stays. The last argument
    // true gives each arriving row "6" figures.
    EXPECT_EQ(logged, (Rows{{"A", {}, "6"}, {"C", {}, "6"}}));
    EXPECT_EQ(available, (Rows{{"B", {}, {}}}));
    // No selection: the current row.
    EXPECT_TRUE(MoveRows(logged, available, {}, 1, false));
    // Row 1 of the logged table is C. Moving back with false clears its figures and appends it
    // after B.
    EXPECT_EQ(available, (Rows{{"B", {}, {}}, {"C", {}, {}}}));
    // Neither: nothing.
    EXPECT_FALSE(MoveRows(available, logged, {}, -1, true));
    EXPECT_EQ(available.size(), 2u);
    EXPECT_EQ(logged.size(), 1u);
}

TEST(SetViewRows, FillingWithChannelsGivesTheirNewestValues) {
    // Each channel becomes a row whose expression is its name with index 0, shown with 6 figures.
    EXPECT_EQ(RowsForChannels({"A", "B"}), (Rows{{"A", "A[0]", "6"}, {"B", "B[0]", "6"}}));
    EXPECT_TRUE(RowsForChannels({}).empty());
}

} // namespace
