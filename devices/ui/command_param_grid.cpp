/*
 * Shows command parameters in two columns and keeps the prompt column out of editing. The caller
 * puts the parameters into the vector behind Params() and then calls FillGrid, which sizes the
 * grid to the vector and writes a prompt and a typed value per row. Values go one way here, from
 * the parameters to the cells, so a change to the vector shows after the next FillGrid.
 */
#include "devices/ui/command_param_grid.h"

#include <algorithm>

#include "core/number_format.h"
#include "devices/device_command.h"

std::vector<std::string> SplitParamChoices(const std::string& choices) {
    // An empty field ends the list wherever it stands ("a,b,,c" and "a,b," both give a
    // and b), so fields are cut here rather than read as fields that stand for a blank.
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= choices.size()) {
        // With no comma left, find gives npos, which min cuts down to the size. For "a,b" the cuts
        // fall at 1 and 3; start is then 4, past the size of 3, and the loop ends.
        const size_t comma = std::min(choices.find(',', start), choices.size());
        if (comma == start) break;
        entries.push_back(choices.substr(start, comma - start));
        start = comma + 1;
    }
    return entries;
}

CCommandParamGrid::CCommandParamGrid(QWidget* parent) : CDataGrid(parent) {}

CCommandParamGrid::~CCommandParamGrid() = default;

void CCommandParamGrid::OnSetup() {
    CDataGrid::OnSetup();
    Table().GridDefault().dataType = kGridText;
    SetNumberCols(2);
    SetColWidth(0, 200);
    SetColWidth(1, 250);
    Table().SetText(0, -1, "Prompt:");
    Table().SetText(1, -1, "Value:");
}

bool CCommandParamGrid::OnEditStart(int column, int row) {
    if (column == 0) return false;
    return CDataGrid::OnEditStart(column, row);
}

void CCommandParamGrid::FillGrid() {
    SetNumberRows(static_cast<int>(m_params.size()));
    for (size_t i = 0; i < m_params.size(); ++i) {
        const CCommandParam* param = m_params[i].get();
        // The row is the index in m_params, so a skipped entry does not shift the rows after it.
        if (!param) continue;
        const int row = static_cast<int>(i);
        Table().SetText(0, row, param->m_strName + ":");
        SGridCell* value = Table().Cell(1, row);
        if (!value) continue;
        if (param->m_bText) {
            if (!param->m_strChoices.empty()) {
                value->cellType = kDropListCellType;
                value->choices = SplitParamChoices(param->m_strChoices);
            }
            value->dataType = kGridText;
            value->text = param->m_strValue;
        } else {
            value->dataType = kGridNumber;
            value->text = FormatNumber(param->m_dValue);
        }
    }
    RedrawAll();
}
