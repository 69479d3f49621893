/*
 * Keeps the grid's cells in row records, each holding three side cells and the data cells, and
 * applies the editing, highlighting and sorting rules to them. Cell is the bounds-checked way in
 * for text access and heading lookups, and NewCell supplies the cells of added rows. The current
 * row is a position and not a link to a row, so operations that shift rows call UpdateRowHighlight
 * afterwards or leave that to their caller. Sorting carries whole rows along, side cells included,
 * whereas moving a row up or down exchanges data cells only.
 */
#include "shell/controls/grid_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/number_format.h"

namespace {

// The text read as a decimal number (0 when empty or not one). NaN reads as 0 too, so
// that number columns keep a strict order.
double CellNumber(const std::string& text) {
    // strtod stops at the first character that does not fit, so "12 ms" reads as 12 and "abc" as
    // 0.
    const double value = std::strtod(text.c_str(), nullptr);
    return std::isnan(value) ? 0.0 : value;
}

// Builds the form in which texts are compared: "abc  " and "ABC" both become "ABC". Only a to z
// are raised; other bytes keep their value.
std::string SortKey(const std::string& text) {
    std::string key = text;
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

} // namespace

int GridSortEvaluate(const SGridCell* first, const SGridCell* second, int direction) {
    // A missing cell sorts last whatever the direction, and two missing ones are equal.
    if (!first) return second ? 1 : 0;
    if (!second) return -1;
    const bool ascending = direction != kSortDescending;
    // One cell that is not text is enough to compare both as numbers. Then "10" follows "9",
    // whereas as texts "10" would come first; an empty text counts as 0 here.
    if (first->dataType != kGridText || second->dataType != kGridText) {
        const double a = CellNumber(first->text), b = CellNumber(second->text);
        const int order = a > b ? 1 : (a == b ? 0 : -1);
        return ascending ? order : -order;
    }
    const std::string a = SortKey(first->text), b = SortKey(second->text);
    // These returns come before the direction is applied, which is what keeps empty texts at the
    // end of a descending sort too. A text of blanks only counts as empty, because SortKey has
    // trimmed it.
    if (a.empty() && b.empty()) return 0;
    if (b.empty()) return -1;
    if (a.empty()) return 1;
    const int order = a.compare(b);
    const int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
    return ascending ? sign : -sign;
}

bool GridNumberKeyAccepted(int key) {
    // Codes up to 26 are control characters such as backspace (8), Tab (9), Enter (13) and Ctrl+A
    // to Ctrl+Z, so editing keys keep working in number columns.
    if (key <= 26) return true;
    return (key >= '0' && key <= '9') || key == '.' || key == '-';
}

CGridTable::CGridTable() = default;

SGridCell CGridTable::NewCell(int column) const {
    const SGridCell* model = ColumnDefault(column);
    return model ? *model : m_gridDefault;
}

void CGridTable::SetColumnCount(int columns) {
    columns = std::clamp(columns, 0, kMaxColumns);
    // The defaults grow before the rows do, because the loop below copies each new cell from
    // m_columnDefaults. Existing columns keep their defaults, headings and cells; shrinking drops
    // those on the right.
    m_columnDefaults.resize(static_cast<size_t>(columns), m_gridDefault);
    m_headings.resize(static_cast<size_t>(columns), m_headingDefault);
    for (SRow& row : m_rows) {
        const size_t had = row.cells.size();
        row.cells.resize(static_cast<size_t>(columns));
        for (size_t c = had; c < row.cells.size(); ++c) row.cells[c] = m_columnDefaults[c];
    }
    m_columns = columns;
}

void CGridTable::SetRowCount(int rows) {
    rows = std::max(rows, 0);
    while (Rows() > rows) m_rows.pop_back();
    while (Rows() < rows) {
        SRow row;
        for (int c = 0; c < m_columns; ++c) row.cells.push_back(NewCell(c));
        m_rows.push_back(std::move(row));
    }
    // Keeps the current row inside the grid: with 3 rows left, row 5 becomes 2, and with none left
    // it becomes -1, meaning no current row.
    if (m_currentRow >= Rows()) m_currentRow = Rows() - 1;
}

void CGridTable::Clear() {
    m_rows.clear();
    m_columnDefaults.clear();
    m_headings.clear();
    m_columns = 0;
    m_gridDefault = SGridCell();
    m_headingDefault = SGridCell();
    for (SGridCell& cell : m_headingSide) cell = SGridCell();
    m_currentRow = -1;
    m_currentColumn = 0;
}

// Shares the bounds check and index mapping of the const overload. The pointer refers into the
// table's vectors, so it must not be kept across a change of the row or column count or a sort.
SGridCell* CGridTable::Cell(int column, int row) {
    return const_cast<SGridCell*>(static_cast<const CGridTable*>(this)->Cell(column, row));
}

const SGridCell* CGridTable::Cell(int column, int row) const {
    if (column < kFirstColumn || column >= m_columns || row < -1 || row >= Rows()) return nullptr;
    // Side columns -3, -2 and -1 map to array indexes 0, 1 and 2, in the heading row as in the
    // data rows.
    if (row == -1) return column < 0 ? &m_headingSide[column + 3] : &m_headings[static_cast<size_t>(column)];
    const SRow& r = m_rows[static_cast<size_t>(row)];
    return column < 0 ? &r.side[column + 3] : &r.cells[static_cast<size_t>(column)];
}

SGridCell* CGridTable::ColumnDefault(int column) {
    return column >= 0 && column < m_columns ? &m_columnDefaults[static_cast<size_t>(column)] : nullptr;
}

const SGridCell* CGridTable::ColumnDefault(int column) const {
    return column >= 0 && column < m_columns ? &m_columnDefaults[static_cast<size_t>(column)] : nullptr;
}

bool CGridTable::SetText(int column, int row, const std::string& text) {
    SGridCell* cell = Cell(column, row);
    if (!cell) return false;
    cell->text = text;
    return true;
}

std::string CGridTable::Text(int column, int row) const {
    const SGridCell* cell = Cell(column, row);
    return cell ? cell->text : std::string();
}

// The two arguments are treated differently: a row out of range clears the current row, while a
// column out of range leaves the current column as it was. The highlight is not redrawn here.
void CGridTable::SetCurrent(int column, int row) {
    m_currentRow = row >= 0 && row < Rows() ? row : -1;
    if (column >= 0 && column < m_columns) m_currentColumn = column;
}

bool CGridTable::InsertRow(int index) {
    // An index equal to the row count is valid and appends.
    if (index < 0 || index > Rows()) return false;
    SRow row;
    for (int c = 0; c < m_columns; ++c) row.cells.push_back(NewCell(c));
    m_rows.insert(m_rows.begin() + index, std::move(row));
    return true;
}

bool CGridTable::DeleteRow(int index) {
    if (index < 0 || index >= Rows()) return false;
    m_rows.erase(m_rows.begin() + index);
    // The index stays put, so after deleting the current row the one below takes its place; after
    // deleting the last row the new last one does, or -1 when the grid is empty.
    if (m_currentRow >= Rows()) m_currentRow = Rows() - 1;
    return true;
}

bool CGridTable::SwapRowData(int a, int b) {
    if (a < 0 || b < 0 || a >= Rows() || b >= Rows()) return false;
    std::swap(m_rows[static_cast<size_t>(a)].cells, m_rows[static_cast<size_t>(b)].cells);
    return true;
}

void CGridTable::SortBy(int column, int direction) {
    if (column < 0 || column >= m_columns) return;
    const size_t c = static_cast<size_t>(column);
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const SRow& a, const SRow& b) {
        // Equal cells give false both ways, as the strict ordering of stable_sort requires, so
        // ties keep their present order.
        return GridSortEvaluate(&a.cells[c], &b.cells[c], direction) < 0;
    });
}

void CGridTable::AddRow(bool append) {
    if (m_currentRow < 0 || append) {
        SetRowCount(Rows() + 1);
        m_currentRow = Rows() - 1;
    } else {
        // Inserts above the current row without changing m_currentRow, which makes the new row the
        // current one: with row 2 current, the new row becomes 2 and the old one 3.
        InsertRow(m_currentRow);
    }
    UpdateRowHighlight();
}

void CGridTable::DeleteCurrentRow() {
    DeleteRow(m_currentRow);
    UpdateRowHighlight();
    m_modified = true;
}

void CGridTable::MoveRowUp() {
    if (m_currentRow <= 0) return;
    SwapRowData(m_currentRow, m_currentRow - 1);
    // The index follows the exchanged cells, so the same data stays current and repeated calls
    // keep moving it.
    --m_currentRow;
    UpdateRowHighlight();
}

void CGridTable::MoveRowDown() {
    if (m_currentRow < 0 || m_currentRow >= Rows() - 1) return;
    SwapRowData(m_currentRow, m_currentRow + 1);
    ++m_currentRow;
    UpdateRowHighlight();
}

// Rewrites every row instead of only the old and new current ones, so it also clears marks that a
// sort or an insertion has moved. Any other background a data cell had is overwritten.
void CGridTable::UpdateRowHighlight() {
    for (int r = 0; r < Rows(); ++r) {
        SRow& row = m_rows[static_cast<size_t>(r)];
        const bool current = r == m_currentRow;
        row.side[2].text = current ? ">" : "";
        for (SGridCell& cell : row.cells) cell.background = current ? m_currentRowColor : kGridWhite;
    }
}

// The value is kept as decimal text in a side cell, so it follows its row through SortBy but stays
// at its position in SwapRowData.
bool CGridTable::SetRowData(int row, uint8_t slot, int32_t value) {
    if (row < 0 || row >= Rows() || slot > 1) return false;
    // Slot 0 lives in column -2, slot 1 in column -3.
    m_rows[static_cast<size_t>(row)].side[1 - slot].text = std::to_string(value);
    return true;
}

bool CGridTable::GetRowData(int row, uint8_t slot, uint32_t& value) const {
    if (row < 0 || row >= Rows() || slot > 1) return false;
    const std::string& text = m_rows[static_cast<size_t>(row)].side[1 - slot].text;
    // A slot that was never set has an empty text and reads as 0.
    value = text.empty() ? 0 : TextToUnsigned(text);
    return true;
}

void CGridTable::SortByHeading(int column) {
    if (column < 0 || column >= m_columns) return;
    // With column 2 sorted ascending, a click on 2 sorts it descending and another ascending
    // again; a click on 4 then starts ascending.
    SetSort(column, column == m_sortColumn ? !m_sortAscending : true);
}

void CGridTable::SetSort(int column, bool ascending) {
    if (column < 0 || column >= m_columns) return;
    // The old arrow must go before m_sortColumn is overwritten. Cell answers null when that column
    // no longer exists, and sorting the same column again simply gets its arrow back below.
    if (SGridCell* previous = Cell(m_sortColumn, -1)) {
        previous->cellType = kNormalCellType;
        previous->cellTypeEx = 0;
    }
    m_sortColumn = column;
    m_sortAscending = ascending;
    SortBy(column, ascending ? kSortAscending : kSortDescending);
    SGridCell& heading = m_headings[static_cast<size_t>(column)];
    heading.cellType = m_sortArrowType;
    heading.cellTypeEx = ascending ? kSortArrowAscending : kSortArrowDescending;
    // The sort moved the ">" mark and the colour along with their row, while m_currentRow still
    // names the old position, so both are set anew.
    UpdateRowHighlight();
}

bool CGridTable::EditStart(int column, int row) {
    m_modified = true;
    const SGridCell* cell = Cell(column, row);
    return !cell || cell->cellType != kDropListCellType;
}

bool CGridTable::EditVerify(int column, int key) const {
    // The column default's data type decides, not that of the edited cell; a column outside the
    // grid takes any key.
    const SGridCell* model = ColumnDefault(column);
    if (!model || model->dataType != kGridNumber) return true;
    return GridNumberKeyAccepted(key);
}

void ReadMacroRows(const CGridTable& table, std::vector<std::string>& names, std::vector<std::string>& texts) {
    names.clear();
    texts.clear();
    for (int row = 0; row < table.Rows(); ++row) {
        const std::string name = table.Text(0, row);
        // Skipping the whole row keeps names and texts the same length, so equal indexes belong
        // together. A named row with an empty text is kept.
        if (name.empty()) continue;
        names.push_back(name);
        texts.push_back(table.Text(1, row));
    }
}
