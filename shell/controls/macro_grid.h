#pragma once
#include <string>
#include <vector>

#include "shell/controls/data_grid.h"

// The table of the text-macro dialog: one row per macro, its name and the text that
// replaces it. The owner fills the two lists before set-up and reads them back after.
class CMacroGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CMacroGrid(QWidget* parent = nullptr);

    void OnSetup() override;
    // Ends any open edit, then refills the lists from the rows, dropping rows without a
    // name.
    void ReadBackLists();

    std::vector<std::string> m_names;
    std::vector<std::string> m_texts;
};
