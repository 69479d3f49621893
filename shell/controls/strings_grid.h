#pragma once
#include "core/object_clone.h"
#include "pages/strings_entry.h"
#include "shell/controls/data_grid.h"

// The grid that edits a value-to-text list: a "Threshold" column of numbers and a "Text"
// column, sorted by threshold. The owner copies its list into m_strings and calls LoadRows
// when it fills its controls, and calls SaveRows and copies m_strings back when it saves
// them; rows are added and deleted through the data grid's row operations.
class CStringsGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CStringsGrid(QWidget* parent = nullptr);
    ~CStringsGrid() override;

    void OnSetup() override;
    // One row per entry of the list: the threshold in column 0, the text in column 1.
    void LoadRows();
    // Ends an open edit, sorts the rows by threshold and rebuilds the list from them in
    // that order; rows with an empty threshold are dropped, whatever their text.
    void SaveRows();

    CTypedObArray<CStrings> m_strings; // owned, in list order
};
