#pragma once
#include <memory>
#include <string>
#include <vector>

#include "shell/controls/data_grid.h"

class CCommandParam;

// The entries of a text parameter's drop list: the comma-separated fields of its choices,
// in order, up to the first empty field.
std::vector<std::string> SplitParamChoices(const std::string& choices);

// The grid in which a device command's parameters are shown and edited: a "Prompt:" and a
// "Value:" column, a row per parameter. A text parameter with choices is a drop list, one
// without a plain text cell, a numeric one a number cell; the prompts are never edited.
class CCommandParamGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CCommandParamGrid(QWidget* parent = nullptr);
    ~CCommandParamGrid() override;

    void OnSetup() override;
    bool OnEditStart(int column, int row) override;

    // The parameters on show (owned); a null entry leaves its row empty.
    std::vector<std::unique_ptr<CCommandParam>>& Params() { return m_params; }
    // A row per parameter, filled from the parameters.
    void FillGrid();

private:
    std::vector<std::unique_ptr<CCommandParam>> m_params;
};
