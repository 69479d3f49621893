#pragma once
#include "core/object_clone.h"
#include "shell/controls/data_grid.h"

// The grid that edits a colour threshold list: a "Threshold:" column of numbers and a
// "Color:" column of colour cells, sorted by threshold. The owner copies its list into
// m_colors and calls LoadColors when it fills its controls, and calls SaveColors and
// copies m_colors back when it saves them; rows are added and deleted through the data
// grid's row operations.
class CColorsGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CColorsGrid(QWidget* parent = nullptr);
    ~CColorsGrid() override;

    void OnSetup() override;
    // One row per entry of the list: the threshold in column 0, the colour in column 1.
    void LoadColors();
    // Ends an open edit, sorts the rows by threshold, and rebuilds the list from them in
    // ascending threshold order; rows with an empty threshold are dropped.
    void SaveColors();

    CObArray m_colors; // owned CColors, in list order

private:
    CColorCellType m_colorCellType;
    int m_nColorCellTypeIndex = -1;
};
