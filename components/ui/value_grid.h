#pragma once
// A grid that lists one value as a table: a row per row of the value with its row number,
// its time when the value has times, and its numbers or texts, a column per value column
// for a value of several columns. The grid copies the value's numbers, times and texts
// into three arrays and makes its cells from them whenever the owner refreshes it; numbers
// and times can be edited in place when the owner allows it (the edits stay in the arrays
// and set the modified flag; the owner takes them from there). Texts are shown read-only.
// GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "expr/value.h"
#include "shell/controls/data_grid.h"

class CValueGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CValueGrid(QWidget* parent = nullptr);
    ~CValueGrid() override;

    // The columns for the value's shape: "Row:" and "Value:" without times; "Row:",
    // "Time:" and "Value:" for one column (or depth); "Row:", "Time:" and one "Value n:"
    // per column otherwise. A value of texts makes the grid read-only.
    void OnSetup() override;
    // After the owner has put new contents into m_value: the set-up for its shape, the
    // three arrays copied out of it, the rows, and every cell.
    void FillFromValue();
    // The text of a cell (row -1: the heading) from the arrays; an index beyond its array
    // leaves the cell empty.
    void OnGetCell(int column, int row, SGridCell& cell);
    // The table keeps its order.
    void OnTopHeadingClick(int, int, bool) override {}
    // Never in the row-number column, never while read-only.
    bool OnEditStart(int column, int row) override;
    // Number cells take digits, "-", "." and the letters of "NaN"; control keys pass.
    bool OnEditVerify(int column, int row, int key) override;
    // A time in the time column, else a number ("NaN" and any other non-number storing
    // the not-a-number marker) at the cell's index.
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override;

    std::vector<double> m_numbers;
    std::vector<double> m_times;
    std::vector<std::string> m_texts;
    CValue m_value;
    int32_t m_bModified = 0;
    int32_t m_bReadOnly = 0;

private:
    // The index into the numbers (or texts) of a cell in a value column.
    size_t ElementIndex(int column, int row, size_t elementCount) const;
};
