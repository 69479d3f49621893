/*
 * Shows a value as a table and lets its numbers and times be edited in place. FillFromValue sets
 * up the columns for the value's shape, copies the value into the arrays, sizes the rows and has
 * OnGetCell write each cell. An edit passes OnEditStart, OnEditVerify for its keys and
 * OnEditFinish, which stores into the arrays and leaves m_value alone. Display and editing must
 * agree on how a column and row map to an array index.
 */
#include "components/ui/value_grid.h"

#include <cstdio>

#include "core/number_format.h"
#include "core/time_text.h"

namespace {
constexpr int kValueLabel = 8060;
constexpr int kTimeLabel = 60694;
constexpr int kValuesLabel = 60695;
constexpr int kRowLabel = 60696;
constexpr int kDefaultWidth = 100;

// Judges one key at a time, not the finished text: "1-2" passes key by key, while an exponent such
// as "1e5" cannot be typed because "e" is refused.
bool NumberKey(int key) {
    if (key <= 26) return true; // control keys
    if (key >= '0' && key <= '9') return true;
    switch (key) {
    case '-':
    case '.':
    case 'A':
    case 'N':
    case 'a':
    case 'n':
        return true;
    default:
        return false;
    }
}
} // namespace

CValueGrid::CValueGrid(QWidget* parent) : CDataGrid(parent) {}

CValueGrid::~CValueGrid() = default;

void CValueGrid::OnSetup() {
    CDataGrid::OnSetup();
    const uint32_t rows = m_value.GetRows();
    const uint32_t columns = m_value.GetNumCols();
    const uint32_t depth = m_value.GetDepth();
    const bool hasTimes = m_value.HasTimes();
    const bool texts = m_value.IsString();
    // Without times, column 1 holds the values; in the two other layouts it holds the times and
    // the values start at column 2. A value with no times and no rows takes one of the timed
    // layouts.
    if (!hasTimes && rows != 0) {
        SetNumberCols(2);
        SetColWidth(0, 40);
        SetColWidth(1, kDefaultWidth);
        SetCellLabelFromResource(1, -1, kValueLabel);
    } else if ((columns == 1 && depth == 1) || depth != 1) {
        SetNumberCols(3);
        SetColWidth(0, 40);
        SetColWidth(1, 140);
        SetColWidth(2, kDefaultWidth);
        SetCellLabelFromResource(1, -1, kTimeLabel);
        SetCellLabelFromResource(2, -1, kValueLabel);
    } else {
        // Row number and time come before the values, so a timed value of 4 columns and depth 1
        // gets 6 grid columns, with values in 2 to 5.
        SetNumberCols(static_cast<int>(columns) + 2);
        for (int column = 2; column < GetNumberCols(); ++column)
            SetColWidth(column, kDefaultWidth);
        SetColWidth(0, 40);
        SetColWidth(1, 140);
        SetCellLabelFromResource(1, -1, kTimeLabel);
        SetCellLabelFromResource(2, -1, kValuesLabel);
    }
    SetCellLabelFromResource(0, -1, kRowLabel);
    // The row numbers stay in place while the value columns scroll sideways.
    SetFirstColumnFrozen(true);
    // The value columns of a number value take number keys only.
    const int firstValueColumn = hasTimes || rows == 0 ? 2 : 1;
    for (int column = firstValueColumn; column < GetNumberCols(); ++column)
        Table().ColumnDefault(column)->dataType = texts ? kGridText : kGridNumber;
    Table().ColumnDefault(0)->dataType = kGridNumber;
    if (texts) m_bReadOnly = 1;
}

void CValueGrid::FillFromValue() {
    OnSetup();
    m_bModified = 0;
    m_numbers.clear();
    // clear keeps the capacity, so shrink_to_fit asks for the memory of a previous large value to
    // be given back.
    m_numbers.shrink_to_fit();
    m_times.clear();
    m_times.shrink_to_fit();
    m_texts.clear();
    m_texts.shrink_to_fit();
    // A copy that fails leaves its array empty, so the cells do not show partial contents.
    if (!m_value.GetNumberArray(m_numbers)) m_numbers.clear();
    if (!m_value.GetStringArray(m_texts)) m_texts.clear();
    size_t rows = 0;
    if (m_value.HasTimes()) {
        if (!m_value.GetTimeArray(m_times)) m_times.clear();
        rows = m_times.size();
    } else {
        // With times there is a row per time, however many numbers belong to it; without them
        // there is a row per element, texts taking precedence over numbers.
        rows = m_texts.empty() ? m_numbers.size() : m_texts.size();
    }
    SetNumberRows(static_cast<int>(rows));
    // Starts at row -1 so that the headings are made as well.
    for (int column = 0; column < GetNumberCols(); ++column)
        for (int row = -1; row < GetNumberRows(); ++row)
            if (SGridCell* cell = Table().Cell(column, row)) OnGetCell(column, row, *cell);
    RedrawAll();
}

size_t CValueGrid::ElementIndex(int column, int row, size_t elementCount) const {
    const size_t times = m_times.size();
    if (times == 0) return static_cast<size_t>(row);
    if (elementCount == times) return static_cast<size_t>(row);
    // Elements lie row after row. With 12 numbers and 4 times perRow is 3, so column 3 of row 2
    // gives 3 * 2 + 3 - 2 = 7. Callers pass a column of at least 2 here; a smaller one could wrap
    // the unsigned result.
    const size_t perRow = elementCount / times;
    return perRow * static_cast<size_t>(row) + static_cast<size_t>(column) - 2;
}

void CValueGrid::OnGetCell(int column, int row, SGridCell& cell) {
    const size_t N = m_numbers.size(), T = m_times.size(), S = m_texts.size();
    if (row < 0) {
        // Numbering starts at the first value column, so grid column 2 is "Value 0:". With one
        // number per time the heading from OnSetup stays.
        if (column >= 2 && T != N) {
            char heading[32];
            std::snprintf(heading, sizeof heading, "Value %d:", column - 2);
            cell.text = heading;
        }
        return;
    }
    if (column == 0) {
        cell.text = FormatNumber(row);
        return;
    }
    const bool texts = S != 0;
    const size_t elements = texts ? S : N;
    // The arrays are public and may have changed size since the last fill, so the row count is
    // brought back in line with them.
    if (T != 0 && static_cast<size_t>(GetNumberRows()) != T) SetNumberRows(static_cast<int>(T));
    if (T == 0 && static_cast<size_t>(GetNumberRows()) != elements) SetNumberRows(static_cast<int>(elements));
    cell.text.clear();
    if (T != 0 && column == 1) {
        if (static_cast<size_t>(row) < T)
            cell.text = FormatTimeStamp(m_times[static_cast<size_t>(row)], true);
        return;
    }
    // One element per time fills column 2 only; without this test further columns would repeat it,
    // since ElementIndex ignores the column in that case.
    if (T != 0 && elements == T && column != 2) return;
    const size_t index = ElementIndex(column, row, elements);
    if (index >= elements) return;
    cell.text = texts ? m_texts[index] : FormatNumber(m_numbers[index]);
}

bool CValueGrid::OnEditStart(int column, int row) {
    if (m_bReadOnly || column == 0) return false;
    return CDataGrid::OnEditStart(column, row);
}

bool CValueGrid::OnEditVerify(int column, int, int key) {
    const SGridCell* defaults = Table().ColumnDefault(column);
    // Columns not typed as numbers, such as text columns, accept every key.
    if (!defaults || defaults->dataType != kGridNumber) return true;
    return NumberKey(key);
}

bool CValueGrid::OnEditFinish(int column, int row, const std::string& text, bool cancelled) {
    if (column == 0 || row < 0) return false;
    if (!cancelled) {
        const size_t N = m_numbers.size(), T = m_times.size();
        if (T != 0 && column == 1) {
            if (static_cast<size_t>(row) < T) {
                m_times[static_cast<size_t>(row)] = TextToTime(text);
                m_bModified = 1;
            }
        } else {
            // The same mapping as ElementIndex, with the numbers as the elements: for 12 numbers
            // and 4 times, column 4 of row 1 gives 4 + 1 * 3 - 2 = 5.
            const size_t index = T != 0 && T != N
                                     ? static_cast<size_t>(column) + static_cast<size_t>(row) * (N / T) - 2
                                     : static_cast<size_t>(row);
            if (index < N) {
                m_numbers[index] = TextToNumber(text);
                m_bModified = 1;
            }
        }
    }
    // The base class is told of cancelled edits too, so that it can end the edit.
    return CDataGrid::OnEditFinish(column, row, text, cancelled);
}
