/*
 * Lends one edit box to the cells of one column. Starting an edit there lays the box over the cell
 * and refuses the grid's own editor; finishing puts the committed marker in the box, detaches it
 * and hides it. The box's owning-grid pointer is set from start to finish, so it tells whether an
 * edit is under way.
 */
#include "shell/controls/expression_cell_grid.h"

#include <algorithm>

#include "shell/controls/expression_edit.h"

CExpressionCellGrid::CExpressionCellGrid(int expressionColumn, QWidget* parent)
    : CDataGrid(parent), m_expressionColumn(expressionColumn) {}

void CExpressionCellGrid::CommitCellEditor() {
    if (m_editor && m_editor->isVisible() && m_editor->m_pOwningGrid) {
        const std::string text = m_editor->GetText();
        if (text != CExpressionEdit::kCommittedMarker) FinishInPlaceEdit(text);
    }
}

bool CExpressionCellGrid::OnEditStart(int column, int row) {
    if (column != m_expressionColumn || !m_editor) return CDataGrid::OnEditStart(column, row);
    // The box stands over the cell with its text; leaving it commits to the grid.
    const QRect cell = visualRect(model()->index(row, column));
    // mapTo needs the box's parent to be an ancestor of the viewport, which holds while the box is
    // the grid's sibling.
    const QPoint topLeft = viewport()->mapTo(m_editor->parentWidget(), cell.topLeft());
    // An 18 pixel row still gets a 22 pixel box.
    m_editor->setGeometry(QRect(topLeft, QSize(cell.width(), std::max(cell.height(), 22))));
    m_editor->SetText(Table().Text(column, row).c_str());
    m_editor->m_pOwningGrid = this;
    m_editor->show();
    m_editor->raise();
    m_editor->setFocus();
    return false;
}

bool CExpressionCellGrid::OnEditFinish(int column, int row, const std::string& text, bool cancelled) {
    if (m_editor && m_editor->isVisible()) {
        // Marked as committed first, so that its own focus loss commits nothing.
        m_editor->SetText(CExpressionEdit::kCommittedMarker);
        m_editor->m_pOwningGrid = nullptr;
        m_editor->hide();
    }
    return CDataGrid::OnEditFinish(column, row, text, cancelled);
}
