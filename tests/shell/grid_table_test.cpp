// The data grid's rules without a window: sorting, row operations, row data, edit keys
// and reading a macro table back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/controls/grid_table.h"

namespace {

// A table with one column of that data type holding the texts, one per row.
CGridTable Column(int dataType, const std::vector<std::string>& texts) {
    // The type goes into the grid default and no cell is given one of its own, so the tests that
    // build on this helper rely on cells taking their type from there.
    CGridTable table;
    table.GridDefault().dataType = dataType;
    table.SetColumnCount(1);
    table.SetRowCount(static_cast<int>(texts.size()));
    for (size_t row = 0; row < texts.size(); ++row) table.SetText(0, static_cast<int>(row), texts[row]);
    return table;
}

// Reads rows from 0 upwards, so the heading row -1 and the side headings are left out. A table
// without rows gives an empty list.
std::vector<std::string> ColumnTexts(const CGridTable& table, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < table.Rows(); ++row) texts.push_back(table.Text(column, row));
    return texts;
}

TEST(GridTable, SortsTextsAndNumbersInBothDirections) {
    struct SCase {
        int dataType;
        std::vector<std::string> texts;
        int direction;
        std::vector<std::string> sorted;
    };
    // Empty texts go last in both directions, so descending is not simply ascending turned round.
    // The pair "9" and "10" shows why the data type matters: as text "10" comes first because '1'
    // is below '9', as numbers 9 comes first.
    const SCase cases[] = {
        {kGridText, {"b", "", "A"}, kSortAscending, {"A", "b", ""}},
        {kGridText, {"", "A", "b"}, kSortDescending, {"b", "A", ""}},
        {kGridText, {"", "b", "", "A"}, kSortDescending, {"b", "A", "", ""}},
        {kGridText, {"9", "10"}, kSortAscending, {"10", "9"}},
        {kGridNumber, {"9", "10"}, kSortAscending, {"9", "10"}},
        {kGridNumber, {"9", "10", ""}, kSortDescending, {"10", "9", ""}},
        // Upper-cased and without trailing blanks, texts that differ only so stay in order.
        {kGridText, {"b  ", "B", "a"}, kSortAscending, {"a", "b  ", "B"}},
    };
    // Each case gets a fresh table, so no order or sort state carries over from the case before.
    for (const SCase& c : cases) {
        CGridTable table = Column(c.dataType, c.texts);
        table.SortBy(0, c.direction);
        EXPECT_EQ(ColumnTexts(table, 0), c.sorted) << "data type " << c.dataType << " direction " << c.direction;
    }
}

TEST(GridTable, ComparisonIsAStrictOrder) {
    SGridCell empty, alsoEmpty, a, number;
    a.text = "a";
    number.dataType = kGridNumber;
    // Read as a floating-point value, "nan" is unequal even to itself, which would give a sort
    // contradictory answers. The comparison has to call it equal to itself and to a number cell
    // whose text was not set.
    number.text = "nan";
    SGridCell zero;
    zero.dataType = kGridNumber;
    // A result of -1 puts the first cell ahead. The expectations are the same for both directions
    // because the direction must not move empty cells away from the end, and swapping the two
    // arguments must flip the sign.
    for (int direction : {kSortAscending, kSortDescending}) {
        EXPECT_EQ(GridSortEvaluate(&empty, &alsoEmpty, direction), 0);
        EXPECT_EQ(GridSortEvaluate(&a, &empty, direction), -1);
        EXPECT_EQ(GridSortEvaluate(&empty, &a, direction), 1);
        EXPECT_EQ(GridSortEvaluate(&number, &number, direction), 0);
        EXPECT_EQ(GridSortEvaluate(&number, &zero, direction), 0);
        // A null cell ranks like an empty one: equal to another null, behind a cell with text.
        EXPECT_EQ(GridSortEvaluate(nullptr, nullptr, direction), 0);
        EXPECT_EQ(GridSortEvaluate(nullptr, &a, direction), 1);
        EXPECT_EQ(GridSortEvaluate(&a, nullptr, direction), -1);
    }
}

TEST(GridTable, HeadingClicksToggleAndMoveTheSortWithItsArrow) {
    CGridTable table;
    // 3 is the cell type the heading of the sorted column has to take on; the loop below looks for
    // it there and for the normal type in the other headings.
    table.SetSortArrowType(3);
    table.SetColumnCount(3);
    table.SetRowCount(3);
    // The rows pair up as x-2, z-3, y-1, so sorting by column 2 leaves column 0 in an order that
    // shows whole rows have moved. Column 1 stays without texts.
    const char* column0[] = {"x", "z", "y"};
    const char* column2[] = {"2", "3", "1"};
    for (int row = 0; row < 3; ++row) {
        table.SetText(0, row, column0[row]);
        table.SetText(2, row, column2[row]);
    }
    struct SStep {
        int click;
        int sortColumn;
        bool ascending;
        std::vector<std::string> column0;
    };
    // The steps run on one table and build on each other. The first click on column 2 sorts up (1,
    // 2, 3 gives y, x, z), the second click turns it round, and a click on another column starts
    // ascending again.
    const SStep steps[] = {
        {2, 2, true, {"y", "x", "z"}},
        {2, 2, false, {"z", "x", "y"}},
        {0, 0, true, {"x", "y", "z"}},
    };
    for (const SStep& step : steps) {
        table.SortByHeading(step.click);
        EXPECT_EQ(table.SortColumn(), step.sortColumn);
        EXPECT_EQ(table.SortAscending(), step.ascending);
        EXPECT_EQ(ColumnTexts(table, 0), step.column0) << "after a click on " << step.click;
        for (int column = 0; column < 3; ++column) {
            // Row -1 holds the column headings. When the sort moves to another column, the old
            // heading must go back to the normal type, or two arrows would show.
            const SGridCell& heading = *table.Cell(column, -1);
            EXPECT_EQ(heading.cellType, column == step.sortColumn ? 3 : kNormalCellType) << column;
            if (column == step.sortColumn)
                EXPECT_EQ(heading.cellTypeEx, step.ascending ? kSortArrowAscending : kSortArrowDescending);
        }
    }
}

TEST(GridTable, RowOperationsFollowTheCurrentRow) {
    // With no rows there is no current row to insert at; the added row becomes row 0 and the
    // current one, marked by ">" in side heading column -1.
    CGridTable empty;
    empty.SetColumnCount(2);
    empty.AddRow(false);
    EXPECT_EQ(empty.Rows(), 1);
    EXPECT_EQ(empty.CurrentRow(), 0);
    EXPECT_EQ(empty.Text(-1, 0), ">");

    CGridTable table = Column(kGridText, {"r0", "r1", "r2", "r3"});
    // A new row takes its texts from the column defaults, which makes the inserted row easy to
    // find.
    table.ColumnDefault(0)->text = "new";
    table.SetCurrent(0, 2);
    // With false the row goes in at the current position: r2 moves from 2 to 3, and index 2, still
    // current, is now the new row.
    table.AddRow(false);
    EXPECT_EQ(ColumnTexts(table, 0), (std::vector<std::string>{"r0", "r1", "new", "r2", "r3"}));
    EXPECT_EQ(table.CurrentRow(), 2);
    // With true the row goes to the end whatever the current row is: five rows become six and row
    // 5 is current.
    table.AddRow(true);
    EXPECT_EQ(table.Rows(), 6);
    EXPECT_EQ(table.CurrentRow(), 5);
    // The colour and the ">" mark move together with the current row, so row 2, which was current
    // before, must be white again and have an empty side heading.
    EXPECT_EQ(table.Cell(0, 5)->background, table.CurrentRowColor());
    EXPECT_EQ(table.Cell(0, 2)->background, kGridWhite);
    EXPECT_EQ(table.Text(-1, 2), "");

    // Moves at the edges change nothing; elsewhere they swap data and keep side headings.
    CGridTable moves = Column(kGridText, {"a", "b", "c"});
    ASSERT_TRUE(moves.SetRowData(0, 0, 7));
    moves.SetCurrent(0, 0);
    moves.MoveRowUp();
    moves.SetCurrent(0, 2);
    moves.MoveRowDown();
    EXPECT_EQ(ColumnTexts(moves, 0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(moves.CurrentRow(), 2);
    // Away from the edges the move swaps rows 0 and 1, and the current row follows "a" down to 1.
    // The 7 stored for row 0 stays there, now beside "b", because row data lives in the side
    // headings.
    moves.SetCurrent(0, 0);
    moves.MoveRowDown();
    EXPECT_EQ(ColumnTexts(moves, 0), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(moves.CurrentRow(), 1);
    uint32_t data = 0;
    ASSERT_TRUE(moves.GetRowData(0, 0, data));
    EXPECT_EQ(data, 7u);

    // Without a current row, delete and moves do nothing.
    CGridTable none = Column(kGridText, {"a", "b"});
    none.SetCurrent(0, -1);
    none.DeleteCurrentRow();
    none.MoveRowUp();
    none.MoveRowDown();
    EXPECT_EQ(ColumnTexts(none, 0), (std::vector<std::string>{"a", "b"}));
    // The deleted row is the last one, so the current row has to step back from 1 to 0. The flag
    // is cleared just before, so that only the delete can have set it again.
    none.SetCurrent(0, 1);
    none.SetModified(false);
    none.DeleteCurrentRow();
    EXPECT_EQ(ColumnTexts(none, 0), (std::vector<std::string>{"a"}));
    EXPECT_EQ(none.CurrentRow(), 0);
    EXPECT_TRUE(none.Modified());
}

TEST(GridTable, RowDataKeepsTwoSlotsPerRow) {
    CGridTable table = Column(kGridText, {"a", "b", "c", "d"});
    // 99 is a marker: a refused read must leave the caller's variable untouched. Valid slots are 0
    // and 1, valid rows 0 to 3.
    uint32_t value = 99;
    EXPECT_FALSE(table.SetRowData(0, 2, 1));
    EXPECT_FALSE(table.SetRowData(4, 0, 1));
    EXPECT_FALSE(table.SetRowData(-1, 0, 1));
    EXPECT_FALSE(table.GetRowData(0, 2, value));
    EXPECT_FALSE(table.GetRowData(4, 1, value));
    EXPECT_EQ(value, 99u);
    ASSERT_TRUE(table.GetRowData(3, 1, value));
    EXPECT_EQ(value, 0u); // never written
    ASSERT_TRUE(table.SetRowData(3, 1, -5));
    ASSERT_TRUE(table.SetRowData(3, 0, 12));
    ASSERT_TRUE(table.GetRowData(3, 1, value));
    // The value is kept as signed text but read back as unsigned 32 bits: -5 becomes 4294967296 -
    // 5, which is 0xFFFFFFFB.
    EXPECT_EQ(value, 0xFFFFFFFBu);
    // Slot 0 lies in column -2 and slot 1 in column -3, so the two values of a row do not
    // overwrite each other.
    EXPECT_EQ(table.Text(-3, 3), "-5");
    EXPECT_EQ(table.Text(-2, 3), "12");
}

TEST(GridTable, EditRules) {
    CGridTable table = Column(kGridText, {"x"});
    table.SetColumnCount(2);
    table.ColumnDefault(1)->dataType = kGridNumber;
    // A number column lets through digits, the point, the minus sign and the control keys 8 and
    // 13. Plus and "e" are refused, so an exponent cannot be typed; the text column 0 takes
    // letters.
    for (int key : {int('0'), int('9'), int('.'), int('-'), 8 /* backspace */, 13})
        EXPECT_TRUE(table.EditVerify(1, key)) << key;
    for (int key : {'a', 'Z', ' ', '+', 'e'}) EXPECT_FALSE(table.EditVerify(1, key)) << key;
    EXPECT_TRUE(table.EditVerify(0, 'a'));

    // The refusal hangs on the cell type: the cell beside it in the same row can still be edited.
    table.Cell(0, 0)->cellType = kDropListCellType;
    EXPECT_FALSE(table.EditStart(0, 0));
    EXPECT_TRUE(table.Modified());
    EXPECT_TRUE(table.EditStart(1, 0));
}

TEST(GridTable, MacroRowsWithoutANameAreDropped) {
    CGridTable table;
    table.SetColumnCount(2);
    table.SetRowCount(3);
    const char* rows[][2] = {{"one", "1"}, {"", "lost"}, {"three", ""}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column) table.SetText(column, row, rows[row][column]);
    // The old entries must be gone afterwards, so the lists are replaced and not added to. A row
    // is dropped when its name is empty, but kept when only its text is; name and text stay at the
    // same index in both lists.
    std::vector<std::string> names{"old"}, texts{"old"};
    ReadMacroRows(table, names, texts);
    EXPECT_EQ(names, (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"1", ""}));
}

} // namespace
