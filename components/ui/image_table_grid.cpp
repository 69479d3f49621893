/*
 * Edits a list of image states as table rows with a live picture in each. A row finds its state
 * through a handle number stored as the text of its symbol cell, so sorting the rows does not
 * break the link. FillFromStates writes m_states into the table, and ReadBackStates must run
 * before the states are read again. Until then only rotation and the two flips are copied to the
 * state, after an edit, so that the picture follows. m_states and m_handles run in parallel, and
 * changes to one must be matched in the other.
 */
#include "components/ui/image_table_grid.h"

#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/number_format.h"
#include "pages/kv_dc.h"

namespace {

// Indexed by column number, so the entries must stay in the order of the grid's column constants.
constexpr struct {
    const char* heading;
    int width;
    int dataType;
    int decimals;
} kColumns[] = {{"Thres:", 50, kGridNumber, 2},  {"Symbol:", 65, kGridText, -1}, {"Rotation:", 50, kGridNumber, 2},
                {"HFlip?", 35, kGridYesNo, -1},  {"VFlip?", 35, kGridYesNo, -1}, {"Rotate:", 40, kGridNumber, 0},
                {"Order:", 35, kGridNumber, 0}};
constexpr int kRowHeight = 65;

// Reads the leading number and ignores the rest: "12abc" gives 12, and empty or non-numeric text
// gives 0.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string Text(double number) { return FormatNumber(number); }

} // namespace

// --- The picture cell ---------------------------------------------------------------------------

bool CSymbolCellType::Draw(QPainter& painter, const QRect& rect, const SGridCell& cell) {
    // Empty or non-numeric text parses as 0, which StateOfHandle answers with null, so a row
    // without a state is reported as not drawn.
    CImageStates* state = m_grid.StateOfHandle(static_cast<uint32_t>(std::strtoul(cell.text.c_str(), nullptr, 10)));
    if (!state) return false;
    // Leaves one pixel free on each side: a 65 by 65 cell gets a 63 by 63 picture. A cell with no
    // room left counts as drawn.
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    if (inner.width() <= 0 || inner.height() <= 0) return true;
    try {
        QImage picture(inner.size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        // Each draw turns the picture on by the state's step: from 0, a step of 10 gives 10, 20,
        // 30. A step of 0 resets the angle, so a still picture shows only its own base angle.
        if (state->m_nRotationStep == 0)
            m_fRunningAngle = 0;
        else
            m_fRunningAngle += state->m_nRotationStep;
        {
            // The inner block ends the drawing context before the finished image is copied to the
            // cell.
            CkvDC dc(&picture);
            state->Draw(dc, CRect(0, 0, inner.width(), inner.height()), m_fRunningAngle, false, false, 0, false,
                        false, 0, 0);
        }
        painter.drawImage(inner.topLeft(), picture);
    } catch (...) { // a picture that cannot be drawn leaves the cell white
    }
    return true;
}

// --- The grid -----------------------------------------------------------------------------------

CImageTableGrid::CImageTableGrid(QWidget* parent) : CDataGrid(parent) {
    setObjectName("CImageTableGrid");
}

// The grid owns the states in its array, so whoever fills m_states must hand over clones and not
// objects it still owns.
CImageTableGrid::~CImageTableGrid() {
    DeleteAllObjects(m_states);
}

void CImageTableGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(kColumnCount);
    // Registering the picture cell type yields the number that the symbol column is given after
    // the loop, replacing the default set up there.
    const int symbolType = AddCellType(&m_symbolCellType);
    for (int c = 0; c < kColumnCount; ++c) {
        SetColWidth(c, kColumns[c].width);
        SGridCell* cell = Table().ColumnDefault(c);
        cell->dataType = kColumns[c].dataType;
        cell->decimals = kColumns[c].decimals;
        if (kColumns[c].dataType == kGridYesNo) {
            cell->cellType = kCheckBoxCellType;
            cell->cellTypeEx = 4096;
        }
        // Row -1 is the heading row.
        Table().SetText(c, -1, kColumns[c].heading);
    }
    Table().ColumnDefault(kSymbol)->cellType = symbolType;
    Table().ColumnDefault(kSymbol)->alignment = 1;
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    Table().SetSort(kThreshold, true);
    UpdateRowHighlight();
    RedrawAll();
}

// Returns 0 for a state that is not in the list. The search stops at the shorter of the two
// arrays, so a mismatch in length cannot read past the end.
uint32_t CImageTableGrid::HandleOf(const CImageStates* state) {
    for (size_t i = 0; i < m_states.size() && i < m_handles.size(); ++i)
        if (m_states[i] == state) return m_handles[i];
    return 0;
}

CImageStates* CImageTableGrid::StateOfHandle(uint32_t handle) const {
    if (handle == 0) return nullptr;
    for (size_t i = 0; i < m_states.size() && i < m_handles.size(); ++i)
        if (m_handles[i] == handle) return m_states[i];
    return nullptr;
}

CImageStates* CImageTableGrid::StateOfRow(int row) const {
    return StateOfHandle(static_cast<uint32_t>(std::strtoul(Table().Text(kSymbol, row).c_str(), nullptr, 10)));
}

// Accepts text starting with T or t as well as nonzero numbers, so "True" and "1" are yes, while
// "0" and empty text are no.
bool CImageTableGrid::IsYes(const std::string& text) {
    if (!text.empty() && (text[0] == 'T' || text[0] == 't')) return true;
    return TextToInt(text) != 0;
}

// Gives every state a fresh handle, because the counter is never set back here: if it stands at 3,
// two states get 4 and 5. Text left over from an earlier fill therefore cannot match a new state.
void CImageTableGrid::FillFromStates() {
    m_handles.clear();
    for (size_t i = 0; i < m_states.size(); ++i) m_handles.push_back(++m_nLastHandle);
    SetNumberRows(static_cast<int>(m_states.size()));
    for (size_t i = 0; i < m_states.size(); ++i) {
        const CImageStates& state = *m_states[i];
        const int row = static_cast<int>(i);
        Table().SetText(kThreshold, row, Text(state.m_fThreshold));
        Table().SetText(kSymbol, row, std::to_string(m_handles[i]));
        Table().SetText(kRotation, row, Text(state.m_fBaseAngle));
        Table().SetText(kHFlip, row, std::to_string(state.m_bFlipHorizontal));
        Table().SetText(kVFlip, row, std::to_string(state.m_bFlipVertical));
        Table().SetText(kRotate, row, std::to_string(state.m_nRotationStep));
        Table().SetText(kOrder, row, std::to_string(state.m_nOrder));
    }
    Table().SortBy(kHFlip, kSortAscending);
    Table().SetSort(kThreshold, true);
    UpdateRowHighlight();
    RedrawAll();
}

void CImageTableGrid::ReadBackStates() {
    // Taking the focus away ends an open edit and stores it.
    if (QWidget* parent = parentWidget()) parent->setFocus();
    EndEdit();
    Table().SetSort(kThreshold, true);
    for (int row = 0; row < GetNumberRows(); ++row) {
        // Rows may be in another order than m_states, so the state is looked up by handle and not
        // by row number. Rows without one are skipped.
        CImageStates* state = StateOfRow(row);
        if (!state) continue;
        state->m_fThreshold = static_cast<float>(Number(Table().Text(kThreshold, row)));
        // Fractions are cut off toward zero: 7.9 becomes 7 and -7.9 becomes -7.
        state->m_nRotationStep = static_cast<int16_t>(std::trunc(Number(Table().Text(kRotate, row))));
        state->m_nOrder = static_cast<int16_t>(std::trunc(Number(Table().Text(kOrder, row))));
        state->m_fBaseAngle = static_cast<float>(Number(Table().Text(kRotation, row)));
        state->m_bFlipHorizontal = IsYes(Table().Text(kHFlip, row)) ? 1 : 0;
        state->m_bFlipVertical = IsYes(Table().Text(kVFlip, row)) ? 1 : 0;
    }
    // Puts the states in order of threshold, then of m_nOrder, keeping full ties as they were.
    // Threshold and order pairs (5, 0), (1, 2), (1, 1) become (1, 1), (1, 2), (5, 0). Each handle
    // travels with its state, so the symbol cells still find the right picture.
    std::vector<std::pair<CImageStates*, uint32_t>> entries;
    for (size_t i = 0; i < m_states.size(); ++i) entries.emplace_back(m_states[i], i < m_handles.size() ? m_handles[i] : 0);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.first->m_fThreshold != b.first->m_fThreshold) return a.first->m_fThreshold < b.first->m_fThreshold;
        return a.first->m_nOrder < b.first->m_nOrder;
    });
    for (size_t i = 0; i < entries.size(); ++i) {
        m_states[i] = entries[i].first;
        if (i < m_handles.size()) m_handles[i] = entries[i].second;
    }
    RedrawAll();
}

void CImageTableGrid::AddRow(bool append) {
    CDataGrid::AddRow(append);
    m_states.push_back(new CImageStates);
    // Brings the handles to one less than the states, so the new handle lands at the new state's
    // index: with three states, two handles are kept and the third is added.
    m_handles.resize(m_states.size() - 1);
    m_handles.push_back(++m_nLastHandle);
    // The new state always goes to the end of m_states, while its row may be the current one; the
    // handle written below joins them.
    const int row = append || GetCurrentRow() < 0 ? GetNumberRows() - 1 : GetCurrentRow();
    for (int c = 0; c < kColumnCount; ++c)
        Table().SetText(c, row, c == kSymbol ? std::to_string(m_handles.back()) : "0");
    RedrawAll();
}

void CImageTableGrid::DeleteCurrentRow() {
    const int row = GetCurrentRow();
    if (row < 0) return;
    // The state has to be found before the base class removes the row, since its handle is in that
    // row's text. State and handle are erased together to keep the arrays aligned.
    if (CImageStates* state = StateOfRow(row)) {
        for (size_t i = 0; i < m_states.size(); ++i)
            if (m_states[i] == state) {
                m_states.erase(m_states.begin() + static_cast<std::ptrdiff_t>(i));
                if (i < m_handles.size()) m_handles.erase(m_handles.begin() + static_cast<std::ptrdiff_t>(i));
                delete state;
                break;
            }
    }
    CDataGrid::DeleteCurrentRow();
}

void CImageTableGrid::PasteIntoRow(int row) {
    if (CImageStates* state = StateOfRow(row)) state->PasteFromClipboard();
    RedrawAll();
}

// Copies just the values that change how the picture looks, so the redraw shows an edit at once.
// Threshold, step and order wait for ReadBackStates.
void CImageTableGrid::CopyRowTransform(int row) {
    CImageStates* state = StateOfRow(row);
    if (!state) return;
    state->m_fBaseAngle = static_cast<float>(Number(Table().Text(kRotation, row)));
    state->m_bFlipHorizontal = IsYes(Table().Text(kHFlip, row)) ? 1 : 0;
    state->m_bFlipVertical = IsYes(Table().Text(kVFlip, row)) ? 1 : 0;
    RedrawAll();
}

// Starting an edit on the picture pastes the clipboard into its state. Returning false keeps a
// text editor from opening over the handle.
bool CImageTableGrid::OnEditStart(int column, int row) {
    if (column == kSymbol) {
        PasteIntoRow(row);
        return false;
    }
    return CDataGrid::OnEditStart(column, row);
}

bool CImageTableGrid::OnEditFinish(int column, int row, const std::string& text, bool cancelled) {
    if (!cancelled) {
        // The text must be stored first, because CopyRowTransform reads it back from the table.
        Table().SetText(column, row, text);
        CopyRowTransform(row);
    }
    return true;
}

bool CImageTableGrid::OnCellTypeNotify(int cellType, int column, int row, int message, long parameter) {
    // The base class handles the check box first, so the copy below sees the cell as it stands
    // after that.
    const bool answer = CDataGrid::OnCellTypeNotify(cellType, column, row, message, parameter);
    if (cellType == kCheckBoxCellType) CopyRowTransform(row);
    return answer;
}

// Clicks on the other headings are ignored, so threshold is the one column the user can sort by.
void CImageTableGrid::OnTopHeadingClick(int column, int row, bool buttonDown) {
    if (column == kThreshold) CDataGrid::OnTopHeadingClick(column, row, buttonDown);
}

// Typed characters are dropped here and not passed to the base class.
void CImageTableGrid::OnCharDown(int, bool) {}

// Ctrl+V pastes a picture only while the symbol column of an existing row is current; elsewhere
// the key goes to the base grid.
void CImageTableGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier) && GetCurrentCol() == kSymbol &&
        GetCurrentRow() >= 0) {
        PasteIntoRow(GetCurrentRow());
        return;
    }
    CDataGrid::keyPressEvent(event);
}
