#pragma once
// The data behind the program's data grid, without any window: the cells, the current
// row and column, the sort state and the rules the grid applies to them (row operations,
// hidden row data, heading-click sorting, the sort comparison, which keys an edit takes).
// Out-of-range rows, columns and slots change nothing; operations that need a current
// row do nothing without one.
#include <cstdint>
#include <string>
#include <vector>

// A cell's data type.
enum EGridDataType : int { kGridText = 1, kGridNumber = 2, kGridYesNo = 3 };

// Cell types: the built-in ones, then those a grid registers (the sort arrow first).
enum EGridCellType : int { kNormalCellType = 0, kDropListCellType = 1, kCheckBoxCellType = 2 };

// Extended types of the sort-arrow heading cell.
constexpr int kSortArrowAscending = 32;
constexpr int kSortArrowDescending = 16;
// Direction codes of a sort.
constexpr int kSortAscending = 1;
constexpr int kSortDescending = 2;

constexpr uint32_t kGridWhite = 0xFFFFFF;
// Colours are 32-bit values with red in the low byte.
constexpr uint32_t GridRgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

struct SGridCell {
    std::string text;
    int dataType = kGridText;
    int cellType = kNormalCellType;
    int cellTypeEx = 0;
    int decimals = -1; // a number's count of decimals; -1: as written
    uint32_t background = kGridWhite;
    uint32_t textColor = 0;
    int alignment = 0;   // 1 = left; 0 the grid's own
    bool readOnly = false;
    std::vector<std::string> choices; // a drop list's entries
};

// The comparison of the heading-click sort: negative when the first cell sorts first, 0
// when they are equal, positive when the second sorts first. A missing cell is null.
// Numbers (either cell not text) compare by value; texts compare upper-cased without
// trailing blanks, with empty texts last in both directions.
int GridSortEvaluate(const SGridCell* first, const SGridCell* second, int direction);

// Whether an in-place edit of a cell whose column holds numbers takes a typed key:
// characters above code 26 only when they are digits, "." or "-".
bool GridNumberKeyAccepted(int key);

class CGridTable {
public:
    CGridTable();

    // Column -1 is the visible side heading, -2 and -3 the hidden row-data cells; row -1
    // is the heading row.
    static constexpr int kFirstColumn = -3;
    static constexpr int kMaxColumns = 32000;

    int Columns() const { return m_columns; }
    int Rows() const { return static_cast<int>(m_rows.size()); }
    // New rows take their columns' default cells; new columns take the column default.
    void SetColumnCount(int columns);
    void SetRowCount(int rows);
    // Empties the grid and its defaults.
    void Clear();

    // Null outside the grid.
    SGridCell* Cell(int column, int row);
    const SGridCell* Cell(int column, int row) const;
    // The cell a new row's cell of that column starts as (null outside the columns).
    SGridCell* ColumnDefault(int column);
    const SGridCell* ColumnDefault(int column) const;
    SGridCell& GridDefault() { return m_gridDefault; }
    SGridCell& HeadingDefault() { return m_headingDefault; }
    // Sets a text; false outside the grid.
    bool SetText(int column, int row, const std::string& text);
    std::string Text(int column, int row) const;

    int CurrentRow() const { return m_currentRow; }
    int CurrentColumn() const { return m_currentColumn; }
    // Moves the current cell; a row outside the rows means none (-1).
    void SetCurrent(int column, int row);

    // Inserts a row at the index (the rows below move down); false outside 0 .. rows.
    bool InsertRow(int index);
    bool DeleteRow(int index);
    // Exchanges the data cells (columns 0 and up) of two rows; side headings stay.
    bool SwapRowData(int a, int b);
    // Orders the rows by one column, stably; side headings move with their rows.
    void SortBy(int column, int direction);

    // The owners' row operations.
    void AddRow(bool append);
    void DeleteCurrentRow();
    void MoveRowUp();
    void MoveRowDown();
    // ">" in the current row's side heading and the current-row colour on its cells; the
    // other rows white and unmarked.
    void UpdateRowHighlight();
    void SetCurrentRowColor(uint32_t color) { m_currentRowColor = color; }
    uint32_t CurrentRowColor() const { return m_currentRowColor; }

    // The two hidden integers of a row, slot 0 and 1; false for other rows and slots.
    bool SetRowData(int row, uint8_t slot, int32_t value);
    bool GetRowData(int row, uint8_t slot, uint32_t& value) const;

    // The heading-click sort: the clicked column becomes the sort column ascending, or
    // flips direction when it already is; its heading shows the sort arrow.
    void SortByHeading(int column);
    // Sorts by the column in that direction and puts the arrow on its heading.
    void SetSort(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    void SetSortArrowType(int cellType) { m_sortArrowType = cellType; }
    int SortArrowType() const { return m_sortArrowType; }

    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // Whether an in-place edit of this cell may start (drop lists change only through
    // their list); starting one marks the table modified.
    bool EditStart(int column, int row);
    // Whether the edit of a cell in that column takes the typed key.
    bool EditVerify(int column, int key) const;

private:
    struct SRow {
        SGridCell side[3]; // columns -3, -2, -1
        std::vector<SGridCell> cells;
    };
    SGridCell NewCell(int column) const;

    int m_columns = 0;
    std::vector<SRow> m_rows;
    std::vector<SGridCell> m_columnDefaults;
    SGridCell m_gridDefault;
    SGridCell m_headingDefault;
    SGridCell m_headingSide[3];
    std::vector<SGridCell> m_headings;
    int m_currentRow = -1;
    int m_currentColumn = 0;
    uint32_t m_currentRowColor = GridRgb(255, 255, 200);
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    int m_sortArrowType = -1;
    bool m_modified = false;
};

// Reads a macro table back: the name and text of every row, in the table's order, whose
// name (column 0) is not empty.
void ReadMacroRows(const CGridTable& table, std::vector<std::string>& names, std::vector<std::string>& texts);
