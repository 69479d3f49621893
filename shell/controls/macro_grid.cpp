/*
 * Shows two parallel string lists as a grid of two text columns and reads them back. OnSetup
 * builds the columns and copies the lists into rows; ReadBackLists closes an open edit and
 * collects the rows again.
 */
#include "shell/controls/macro_grid.h"

#include <algorithm>

CMacroGrid::CMacroGrid(QWidget* parent) : CDataGrid(parent) { setObjectName("CMacroGrid"); }

void CMacroGrid::OnSetup() {
    CDataGrid::OnSetup();
    Table().GridDefault().alignment = 1;
    SetNumberCols(2);
    for (int column = 0; column < 2; ++column) {
        SetColWidth(column, 150);
        Table().ColumnDefault(column)->alignment = 1;
        Table().ColumnDefault(column)->dataType = kGridText;
    }
    Table().SetText(0, -1, "Macro Name:");
    Table().SetText(1, -1, "Text to substitute:");
    // Only complete pairs get a row: with 3 names and 2 texts the grid shows 2 rows.
    const size_t rows = std::min(m_names.size(), m_texts.size());
    SetNumberRows(static_cast<int>(rows));
    for (size_t row = 0; row < rows; ++row) {
        Table().SetText(0, static_cast<int>(row), m_names[row]);
        Table().SetText(1, static_cast<int>(row), m_texts[row]);
    }
    Table().SetSort(0, true);
    UpdateRowHighlight();
    RedrawAll();
}

void CMacroGrid::ReadBackLists() {
    // Taking the focus away ends an open edit and stores it.
    if (QWidget* parent = parentWidget()) parent->setFocus();
    EndEdit();
    ReadMacroRows(Table(), m_names, m_texts);
}
