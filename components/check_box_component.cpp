/*
 * Draws and operates a check box bound to a target value, either as one captioned box or as a grid
 * of boxes over an array. Drawing reads the target afresh each time, so no checked state is kept
 * here. The plain form leaves the mouse handling to the button base and only flips the target in
 * OnClick; the array form handles the mouse messages itself. Grid hit testing depends on an
 * earlier draw, since DrawArray stores the cell size and the limited column and row counts that
 * CellAt uses.
 */
#include "components/check_box_component.h"

#include <algorithm>

#include "components/control_dialogs.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "core/string_table.h"
#include "core/translation.h"
#include "document/document_access.h"
#include "expr/value.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CCheckBoxComponent, CButtonComponent, VERSIONABLE_SCHEMA | 1)

SCheckBoxCells SCheckBoxCells::Compute(const CRect& rect, uint32_t columns, uint32_t rows, uint32_t margin) {
    SCheckBoxCells cells;
    cells.columns = std::clamp<uint32_t>(columns, 1, kMaxCells);
    cells.rows = std::clamp<uint32_t>(rows, 1, kMaxCells);
    // Only the gaps between cells are subtracted, one fewer than the cells, and 64-bit arithmetic
    // keeps a huge margin from overflowing. For a 100 by 50 rectangle with 4 columns, 2 rows and
    // margin 2, the width left is 94 and the height 48; 94 / 4 = 23 and 48 / 2 = 24, so the side
    // is 23.
    const int64_t width = int64_t{rect.right} - rect.left - int64_t{margin} * (cells.columns - 1);
    const int64_t height = int64_t{rect.bottom} - rect.top - int64_t{margin} * (cells.rows - 1);
    // Returns with side still 0, which DrawArray and CellAt both take to mean that there are no
    // cells.
    if (width < 0 || height < 0) return cells;
    cells.side = static_cast<int32_t>(std::min(width / cells.columns, height / cells.rows));
    return cells;
}

CRect SCheckBoxCells::Cell(const CRect& rect, int32_t side, uint32_t margin, uint32_t column, uint32_t row) {
    // The step from one cell to the next is side plus margin: with side 23 and margin 2, column 1
    // starts 25 to the right of the rectangle's left edge.
    const int32_t left = rect.left + static_cast<int32_t>(column * (side + margin));
    const int32_t top = rect.top + static_cast<int32_t>(row * (side + margin));
    return {left, top, left + side, top + side};
}

CCheckBoxComponent::CCheckBoxComponent() {
    strCaption = LoadStringResource(8057);
}

CCheckBoxComponent::~CCheckBoxComponent() = default;

void CCheckBoxComponent::Serialize(CArchive& ar) {
    CButtonComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << Array << ArrayCols << ArrayRows << ArrayMargin;
    } else {
        uint32_t version = 0;
        ar >> version;
        // A version 1 record has no array fields; reading them anyway would consume the bytes of
        // the target that follows. The fields then keep the values they already had.
        if (version >= 2) ar >> Array >> ArrayCols >> ArrayRows >> ArrayMargin;
    }
    m_setChannel.Serialize(ar);
}

void CCheckBoxComponent::OnMemberChanged() {
    CButtonComponent::OnMemberChanged();
    m_setChannel.Parse();
}

void CCheckBoxComponent::InitProperties() {
    // The members are registered by address, once per object. The button's own InitProperties is
    // not called, so anything this component should expose has to be listed here.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("ForeColor", kMemberUnsigned, &ForeColor, "Style", "", "color");
    AddMember("BackColor", kMemberUnsigned, &BackColor, "Style", "", "color");
    AddMember("FontSize", kMemberFloat, &XSizeMin, "Style", "", "pinteger");
    AddVariable("Caption", kMemberText, &strCaption, 1, 1, 0, 0);
    AddVariable("FontName", kMemberText, &strFontName, 1, 1, 0, 0);
    AddVariable("SetChannel", kMemberSpecifier, &m_setChannel, 1, 1, 0, 0);
    AddMember("Array", kMemberInt, &Array, "Array", "", "bool");
    AddMember("ArrayCols", kMemberUnsigned, &ArrayCols, "Array", "", "pinteger");
    AddMember("ArrayRows", kMemberUnsigned, &ArrayRows, "Array", "", "pinteger");
    AddMember("ArrayMargin", kMemberUnsigned, &ArrayMargin, "Array", "", "integer");
    AddMember("strCaption", kMemberText, &strCaption, "Contents", "", "string");
    AddMember("strFontName", kMemberText, &strFontName, "Style", "", "font");
    AddMember("strSetChannel", kMemberSpecifier, &m_setChannel, "Contents", "", "string");
}

void CCheckBoxComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect rect = ScaleRect(m_rect, scale);
    if (!Visible || !dc.RectVisible(rect) || fullBackground || background) return;
    if (NeedsRebuild()) Rebuild();
    if (Array) {
        // The array form has no caption, so it leaves before a font is selected and has none to
        // restore.
        DrawArray(dc, rect);
        return;
    }

    bool unused = false;
    CFont* previousFont = SelectCachedFont(dc, ButtonFontHeight(scale), unused);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(ForeColor);
    // The box is a square as high as the component; the caption starts one unit to the right of it
    // and takes the remaining width.
    const int32_t side = rect.bottom - rect.top;
    dc.DrawText(TranslateText(strCaption), CRect{rect.left + side + 1, rect.top, rect.right, rect.bottom},
                DT_SINGLELINE | DT_VCENTER);

    CValue value;
    unsigned state = DFCS_BUTTONCHECK;
    if (m_bPressed) state |= DFCS_PUSHED;
    // A target that cannot be read shows as unchecked, just like one that reads 0.
    if (ReadTarget(m_setChannel, value) && value.GetNumber() != 0) state |= DFCS_CHECKED;
    CRect box{rect.left, rect.top, rect.left + side, rect.bottom};
    dc.DrawFrameControl(&box, DFC_BUTTON, state);
    dc.SelectObject(previousFont);
}

void CCheckBoxComponent::DrawArray(CDC& dc, const CRect& rect) {
    const SCheckBoxCells cells = SCheckBoxCells::Compute(rect, ArrayCols, ArrayRows, ArrayMargin);
    // The limited counts go back into the members so that CellAt and OnLButtonUp work with the
    // grid that was drawn: 0 columns becomes 1, and 5000 becomes 1000.
    ArrayCols = cells.columns;
    ArrayRows = cells.rows;
    m_nCellSize = cells.side;
    if (cells.side <= 0) return;

    CValue value;
    // The target is read once for the whole grid. Elements are addressed row first, then column,
    // and one that GetNumberAt cannot supply is drawn unchecked.
    const bool read = ReadTarget(m_setChannel, value);
    for (uint32_t c = 0; c < cells.columns; ++c) {
        for (uint32_t r = 0; r < cells.rows; ++r) {
            unsigned state = DFCS_BUTTONCHECK;
            double element = 0;
            if (read && value.GetNumberAt(element, r, c, 0) && element != 0) state |= DFCS_CHECKED;
            if (static_cast<int32_t>(c) == m_nPressedColumn && static_cast<int32_t>(r) == m_nPressedRow)
                state |= DFCS_PUSHED;
            CRect cell = SCheckBoxCells::Cell(rect, cells.side, ArrayMargin, c, r);
            dc.DrawFrameControl(&cell, DFC_BUTTON, state);
        }
    }
}

bool CCheckBoxComponent::CellAt(int32_t x, int32_t y, uint32_t& column, uint32_t& row) const {
    // The size is 0 until the first array draw, so no cell can be hit before then; the test also
    // keeps the pitch below from being zero.
    if (m_nCellSize <= 0 || x < m_rect.left || y < m_rect.top) return false;
    // The cells lie on a regular grid: the one a point falls in is found by division.
    const int64_t pitch = int64_t{m_nCellSize} + ArrayMargin;
    const int64_t dx = int64_t{x} - m_rect.left, dy = int64_t{y} - m_rect.top;
    const int64_t c = dx / pitch, r = dy / pitch;
    // The last two tests reject points in the gap after a cell. With side 23 and margin 2 the
    // pitch is 25: an offset of 30 gives column 1 with remainder 5, a hit, while 24 gives column 0
    // with remainder 24, which lies in the margin.
    if (c >= ArrayCols || r >= ArrayRows || dx - c * pitch >= m_nCellSize || dy - r * pitch >= m_nCellSize) return false;
    column = static_cast<uint32_t>(c);
    row = static_cast<uint32_t>(r);
    return true;
}

bool CCheckBoxComponent::OnClick(const std::string&, bool pressed) {
    CControlDoc* document = nullptr;
    // Only the release flips the target, so one click counts once. The document is fetched just to
    // make sure there is one.
    if (Array || pressed || !GetDocument(document)) return false;
    CValue value;
    double flipped = 1;
    // Any number other than 0 counts as checked: 5 becomes 0, and 0 becomes 1. An unreadable
    // target keeps the preset 1.
    if (ReadTarget(m_setChannel, value)) flipped = value.GetNumber() != 0 ? 0 : 1;
    value.Clear();
    value.SetNumber(flipped);
    WriteTarget(m_setChannel, value);
    return true;
}

bool CCheckBoxComponent::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    if (!Array) return CButtonComponent::OnLButtonDown(flags, x, y);
    uint32_t column = 0, row = 0;
    // A press on a margin lies inside the rectangle but on no cell, so it is not taken.
    if (!m_rect.PtInRect({x, y}) || !CellAt(x, y, column, row)) return false;
    m_nPressedColumn = static_cast<int32_t>(column);
    m_nPressedRow = static_cast<int32_t>(row);
    Invalidate();
    return true;
}

bool CCheckBoxComponent::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    if (!Array) return CButtonComponent::OnMouseMove(flags, x, y);
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    if (m_nPressedColumn >= 0 && !m_rect.PtInRect({x, y})) {
        // Resetting the column alone is enough to let go of the cell, as no drawn cell has column
        // -1; the row may keep its old number.
        m_nPressedColumn = -1;
        Invalidate();
    }
    return false;
}

bool CCheckBoxComponent::OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) {
    if (!Array) return CButtonComponent::OnLButtonUp(flags, x, y, pageName);
    CControlDoc* document = nullptr;
    uint32_t column = 0, row = 0;
    if (!m_rect.PtInRect({x, y}) || !GetDocument(document) || !CellAt(x, y, column, row)) {
        m_nPressedColumn = -1;
        return false;
    }
    CValue value;
    if (!ReadTarget(m_setChannel, value)) value.Clear();
    double element = 0;
    const bool exists = value.GetNumberAt(element, row, column, 0);
    const double flipped = exists && element == 0 ? 1 : 0;
    // The array is brought to the grid's size before the element is stored, so that the cell's
    // position exists in it. WriteTarget then assigns the whole array, not just the one element.
    value.SetSize(ArrayRows, ArrayCols, 1, false, false);
    value.SetNumberAt(flipped, 0, row, column, 0);
    WriteTarget(m_setChannel, value);
    m_nPressedColumn = -1;
    Invalidate();
    return true;
}

bool CCheckBoxComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    return HandOverRect(cursor, hitTest, message);
}

bool CCheckBoxComponent::EditProperties() {
    SControlDialog dialog(SControlDialog::kCheckBox);
    dialog.helpKey = "CheckBoxComponent";
    FillControlDialog(dialog, m_setChannel);
    dialog.array = Array;
    dialog.rows = ArrayRows;
    dialog.columns = ArrayCols;
    dialog.margin = ArrayMargin;
    if (!RunControlDialog(dialog)) return true;

    // The dialog worked on copies, so a cancel has changed nothing. The row and column counts are
    // taken over as entered; the next array draw limits them.
    TakeBackControlDialog(dialog, m_setChannel);
    Array = dialog.array;
    ArrayCols = dialog.columns;
    ArrayMargin = dialog.margin;
    ArrayRows = dialog.rows;
    // Has to follow the assignments above, so that the rebuild it asks for sees the new values.
    OnMemberChanged();
    return true;
}
