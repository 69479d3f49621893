#pragma once
// A grid whose expression column is edited in place in an expression box of the dialog
// (a sibling of the grid), which stands over the cell while it is open; leaving the box
// commits its text to the cell. The other columns edit as the data grid does.
#include <string>

#include "shell/controls/data_grid.h"

class CExpressionEdit;

class CExpressionCellGrid : public CDataGrid {
    Q_OBJECT

public:
    CExpressionCellGrid(int expressionColumn, QWidget* parent = nullptr);

    void SetCellEditor(CExpressionEdit* box) { m_editor = box; }
    // Stores what the box holds into its cell, when it is open.
    void CommitCellEditor();
    // The expression column opens the box over the cell.
    bool OnEditStart(int column, int row) override;
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override;

private:
    int m_expressionColumn;
    CExpressionEdit* m_editor = nullptr;
};
