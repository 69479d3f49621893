/*
 * Fills two editable grids from lists of annotation objects and rebuilds those lists from the cell
 * texts. Both share a base that edits the expression column in a box belonging to the page, laid
 * over the cell, in place of the grid's own editor. SetPage has to come before OnSetup, which sets
 * up no columns while there is no box. Saving ends any open edit, deletes the old objects and
 * makes new ones from the rows, so a pointer taken from a list earlier is dangling afterwards.
 */
#include "graphs/ui/annot_grids.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "core/exposer.h"
#include "shell/controls/expression_edit.h"

namespace {

constexpr int kExpressionLabel = 8020, kTextLabel = 8021, kColorLabel = 8022, kAxisLabel = 60703,
              kTypeLabel = 60704;
// Line grid columns.
constexpr int kLineAxis = 2, kLineType = 3, kLineColor = 4;
// Columns 0 and 1 hold the expression and the text in both grids; the column numbers differ only
// from 2 on.
constexpr int kAxisColor = 2;
constexpr const char* kNewLineStyle = "Dashed Line";
constexpr uint32_t kNewLineColor = 255;

// A trailing newline adds no empty entry: "a\nb\n" gives two lines and an empty text gives none. A
// blank line in the middle is kept as an empty string.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Colours are kept in the cells as decimal text, so "255" is read as 255.0 and then narrowed to 32
// bits. A text that does not begin with a number reads as 0.
uint32_t ColorOfCell(const std::string& text) { return TruncateTo32(std::strtod(text.c_str(), nullptr)); }

} // namespace

// --- Shared --------------------------------------------------------------------------------

CAnnotGridBase::CAnnotGridBase(QWidget* parent) : CDataGrid(parent) {}

// Both pointers are borrowed, so the box and the axes must outlive their use here. The axes are
// read again on each refresh or new row, not copied.
void CAnnotGridBase::SetPage(CExpressionEdit* editor, const CTypedObArray<CAxis>* axes) {
    m_editor = editor;
    m_axes = axes;
}

void CAnnotGridBase::SetUpColumns(const std::vector<int>& widths, const std::vector<int>& headings,
                                  int colorColumn) {
    // The cell types are members registered by address; the columns refer to them by the numbers
    // returned here.
    const int colorType = AddCellType(&m_colorCellType);
    m_nExpressionCellType = AddCellType(&m_expressionCellType);
    SetNumberCols(static_cast<int>(widths.size()));
    for (size_t column = 0; column < widths.size(); ++column) {
        SetColWidth(static_cast<int>(column), widths[column]);
        // Row -1 addresses the column's heading. The headings are indexed by the count of widths,
        // so there must be at least as many of them.
        SetCellLabelFromResource(static_cast<int>(column), -1, headings[column]);
    }
    Table().ColumnDefault(colorColumn)->cellType = colorType;
    Table().ColumnDefault(colorColumn)->dataType = kGridNumber;
    Table().ColumnDefault(0)->cellType = m_nExpressionCellType;
}

// For an expression cell this returns false even when editing has begun, because the page's box
// does the editing; callers cannot take false to mean that nothing was opened.
bool CAnnotGridBase::OnEditStart(int column, int row) {
    if (!m_editor) return false;
    const SGridCell* cell = Table().Cell(column, row);
    // The test for 0 or more keeps any cell from counting as an expression cell while SetUpColumns
    // has not yet registered the type and the number is still -1.
    if (cell && cell->cellType == m_nExpressionCellType && m_nExpressionCellType >= 0) {
        if (!CDataGrid::OnEditStart(column, row)) return false;
        // The page's box stands over the cell with its text; leaving it commits to the grid.
        const QRect rect = visualRect(model()->index(row, column));
        // The cell's rectangle is in viewport coordinates but setGeometry works in those of the
        // box's parent, hence the mapping; that parent must be an ancestor of the viewport. The
        // box is at least 22 pixels high, so an 18 pixel row gets a 22 pixel box and a 30 pixel
        // row keeps 30.
        const QPoint topLeft = viewport()->mapTo(m_editor->parentWidget(), rect.topLeft());
        m_editor->setGeometry(QRect(topLeft, QSize(rect.width(), std::max(rect.height(), 22))));
        m_editor->SetText(Table().Text(column, row).c_str());
        // The owner tells grids that share one box whose cell it is editing; the finish and commit
        // code below acts only when it is this grid.
        m_editor->m_pOwningGrid = this;
        m_editor->show();
        m_editor->raise();
        m_editor->setFocus();
        return false; // the grid's own editor stays closed
    }
    return CDataGrid::OnEditStart(column, row);
}

bool CAnnotGridBase::OnEditFinish(int column, int row, const std::string& text, bool cancelled) {
    if (m_editor && m_editor->isVisible() && m_editor->m_pOwningGrid == this) {
        // Marked as committed first, so that its own focus loss commits nothing.
        m_editor->SetText(CExpressionEdit::kCommittedMarker);
        // With the owner cleared, CommitExpressionBox ignores the box from here on.
        m_editor->m_pOwningGrid = nullptr;
        m_editor->hide();
    }
    return CDataGrid::OnEditFinish(column, row, text, cancelled);
}

void CAnnotGridBase::CommitExpressionBox() {
    if (m_editor && m_editor->isVisible() && m_editor->m_pOwningGrid == this) {
        const std::string text = m_editor->GetText();
        // The marker means that the text was already stored; without this test the marker itself
        // would be written into the cell as an expression.
        if (text != CExpressionEdit::kCommittedMarker) FinishInPlaceEdit(text);
    }
}

void CAnnotGridBase::EndEditing() {
    // The focus moves away first, so an open editor sees its focus loss before the two calls below
    // deal with the page's box and then the grid's own editor.
    if (QWidget* parent = parentWidget()) parent->setFocus();
    CommitExpressionBox();
    EndEdit();
}

// --- Axis annotations -------------------------------------------------------------------------

CAxisAnnotGrid::CAxisAnnotGrid(QWidget* parent) : CAnnotGridBase(parent) { setObjectName("CAxisAnnotGrid"); }

// The array holds plain pointers, so the objects have to be freed explicitly.
CAxisAnnotGrid::~CAxisAnnotGrid() { DeleteAllObjects(m_annotations); }

void CAxisAnnotGrid::OnSetup() {
    CDataGrid::OnSetup();
    if (!HasPage()) return;
    SetUpColumns({420, 200, 100}, {kExpressionLabel, kTextLabel, kColorLabel}, kAxisColor);
    UpdateRowHighlight();
    RedrawAll();
}

// The row count is set to the number of annotations, so an empty list leaves no rows. Colours are
// written in decimal, the form ColorOfCell reads back.
void CAxisAnnotGrid::LoadAnnotations() {
    SetNumberRows(static_cast<int>(m_annotations.size()));
    for (size_t i = 0; i < m_annotations.size(); ++i) {
        const CAxisAnnotation& annotation = *m_annotations[i];
        const int row = static_cast<int>(i);
        Table().SetText(0, row, annotation.m_expression.m_strText);
        Table().SetText(1, row, annotation.m_strText);
        Table().SetText(kAxisColor, row, std::to_string(annotation.m_nColor));
    }
    RedrawAll();
}

void CAxisAnnotGrid::SaveAnnotations() {
    // Must come before the rows are read, or the text still being typed in an open cell would be
    // missed.
    EndEditing();
    DeleteAllObjects(m_annotations);
    for (int row = 0; row < GetNumberRows(); ++row) {
        const std::string expression = Table().Text(0, row);
        const std::string text = Table().Text(1, row);
        // Skipped rows make list positions differ from row numbers: if row 1 of three has no text,
        // row 2 becomes annotation 1.
        if (expression.empty() || text.empty()) continue;
        auto* annotation = new CAxisAnnotation;
        annotation->m_expression.m_strText = expression;
        annotation->m_strText = text;
        annotation->m_nColor = ColorOfCell(Table().Text(kAxisColor, row));
        m_annotations.push_back(annotation);
    }
}

// --- Line annotations -------------------------------------------------------------------------

CLineAnnotGrid::CLineAnnotGrid(QWidget* parent) : CAnnotGridBase(parent) { setObjectName("CLineAnnotGrid"); }

CLineAnnotGrid::~CLineAnnotGrid() { DeleteAllObjects(m_annotations); }

void CLineAnnotGrid::OnSetup() {
    CDataGrid::OnSetup();
    if (!HasPage()) return;
    SetUpColumns({250, 150, 150, 100, 100}, {kExpressionLabel, kTextLabel, kAxisLabel, kTypeLabel, kColorLabel},
                 kLineColor);
    Table().ColumnDefault(kLineAxis)->cellType = kDropListCellType;
    SGridCell* type = Table().ColumnDefault(kLineType);
    type->cellType = kDropListCellType;
    type->choices = SplitLines(CLineAnnotation::LineStyleChoices());
    // Needs the axis column's default to be in place, since it puts the titles there as well as
    // into existing cells.
    RefreshAxisChoices();
    UpdateRowHighlight();
}

void CLineAnnotGrid::RefreshAxisChoices() {
    if (!HasPage() || !m_axes) return;
    std::vector<std::string> titles;
    for (const CAxis* axis : *m_axes) titles.push_back(axis->m_strTitle);
    // The default serves rows added later, while the loop updates cells that already exist. Only
    // the choices change: a row keeps its axis text even when no axis has that title any more.
    Table().ColumnDefault(kLineAxis)->choices = titles;
    for (int row = 0; row < GetNumberRows(); ++row)
        if (SGridCell* cell = Table().Cell(kLineAxis, row)) cell->choices = titles;
    RedrawAll();
}

void CLineAnnotGrid::AddRow(bool append) {
    CDataGrid::AddRow(append);
    if (!HasPage() || !m_axes) return;
    // An appended row is the last one, so index 2 once there are three rows. Otherwise the current
    // row is taken as the new one, and a negative index leaves nothing to fill.
    const int row = append ? GetNumberRows() - 1 : GetCurrentRow();
    if (row < 0) return;
    // With no axes the title stays empty, as front() must not be called on an empty array.
    Table().SetText(kLineAxis, row, m_axes->empty() ? std::string() : m_axes->front()->m_strTitle);
    Table().SetText(kLineType, row, kNewLineStyle);
    Table().SetText(kLineColor, row, std::to_string(kNewLineColor));
    RedrawAll();
}

void CLineAnnotGrid::LoadAnnotations() {
    SetNumberRows(static_cast<int>(m_annotations.size()));
    for (size_t i = 0; i < m_annotations.size(); ++i) {
        CLineAnnotation& annotation = *m_annotations[i];
        const int row = static_cast<int>(i);
        Table().SetText(0, row, annotation.m_expression.m_strText);
        Table().SetText(1, row, annotation.m_strText);
        Table().SetText(kLineAxis, row, annotation.m_strAxisTitle);
        // The style travels through the grid as text; SaveAnnotations turns it back with
        // SetLineStyleFromText.
        Table().SetText(kLineType, row, annotation.GetLineStyleText());
        Table().SetText(kLineColor, row, std::to_string(annotation.m_nColor));
    }
    RedrawAll();
}

void CLineAnnotGrid::SaveAnnotations() {
    EndEditing();
    DeleteAllObjects(m_annotations);
    for (int row = 0; row < GetNumberRows(); ++row) {
        const std::string expression = Table().Text(0, row);
        // Only the expression is required here; unlike an axis annotation, a line may have an
        // empty text.
        if (expression.empty()) continue;
        auto* annotation = new CLineAnnotation;
        annotation->m_expression.m_strText = expression;
        annotation->m_strText = Table().Text(1, row);
        annotation->m_strAxisTitle = Table().Text(kLineAxis, row);
        annotation->SetLineStyleFromText(Table().Text(kLineType, row));
        annotation->m_nColor = ColorOfCell(Table().Text(kLineColor, row));
        m_annotations.push_back(annotation);
    }
}
