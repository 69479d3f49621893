/*
 * Fills a two-column grid from a list of threshold and colour entries and rebuilds that list from
 * the grid's text. Setup must run first, since it creates the columns and registers the cell type
 * that paints a number as a colour. Between loading and saving, edits change the rows and leave
 * the list as it was.
 */
#include "shell/controls/colors_grid.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "components/colors.h"
#include "core/exposer.h"
#include "core/number_format.h"

namespace {
constexpr int kThresholdColumn = 0;
constexpr int kColorColumn = 1;
constexpr int kThresholdLabel = 8058;
constexpr int kColorLabel = 8022;
} // namespace

CColorsGrid::CColorsGrid(QWidget* parent) : CDataGrid(parent) { setObjectName("CColorsGrid"); }

CColorsGrid::~CColorsGrid() {
    DeleteAllObjects(m_colors);
}

void CColorsGrid::OnSetup() {
    // Has to come first: the base setup clears the table and the cell types, and would undo what
    // follows.
    CDataGrid::OnSetup();
    Table().GridDefault().alignment = 1;
    SetNumberCols(2);
    // The base setup has registered one type at index 3, so this one gets 4. The grid keeps the
    // pointer, which is why the type is a member.
    m_nColorCellTypeIndex = AddCellType(&m_colorCellType);
    SetColWidth(kThresholdColumn, 75);
    SetColWidth(kColorColumn, 125);
    Table().ColumnDefault(kThresholdColumn)->dataType = kGridNumber;
    Table().ColumnDefault(kColorColumn)->dataType = kGridNumber;
    Table().ColumnDefault(kColorColumn)->cellType = m_nColorCellTypeIndex;
    // Row -1 is the heading row.
    SetCellLabelFromResource(kThresholdColumn, -1, kThresholdLabel);
    SetCellLabelFromResource(kColorColumn, -1, kColorLabel);
    Table().SetSort(kThresholdColumn, true);
    UpdateRowHighlight();
    RedrawAll();
}

void CColorsGrid::LoadColors() {
    SetNumberRows(static_cast<int>(m_colors.size()));
    for (size_t i = 0; i < m_colors.size(); ++i) {
        const auto* entry = dynamic_cast<const CColors*>(m_colors[i]);
        if (!entry) continue;
        const int row = static_cast<int>(i);
        Table().SetText(kThresholdColumn, row, FormatNumber(entry->m_dThreshold));
        Table().SetText(kColorColumn, row, std::to_string(entry->m_nColor));
    }
    RedrawAll();
}

void CColorsGrid::SaveColors() {
    // Taking the focus away ends an open edit and stores it.
    if (QWidget* parent = parentWidget()) parent->setFocus();
    EndEdit();
    Table().SetSort(kThresholdColumn, true);
    DeleteAllObjects(m_colors);
    for (int row = 0; row < GetNumberRows(); ++row) {
        const std::string threshold = Table().Text(kThresholdColumn, row);
        if (threshold.empty()) continue;
        const double color = std::strtod(Table().Text(kColorColumn, row).c_str(), nullptr);
        // Both values are read back from text; text that does not start with a number reads as 0.
        m_colors.push_back(new CColors(TruncateTo32(color), std::strtod(threshold.c_str(), nullptr)));
    }
    // Rows with equal thresholds keep their grid order. The casts hold because the loop above adds
    // nothing but CColors.
    std::stable_sort(m_colors.begin(), m_colors.end(), [](const CObject* a, const CObject* b) {
        return static_cast<const CColors*>(a)->m_dThreshold < static_cast<const CColors*>(b)->m_dThreshold;
    });
    RedrawAll();
}
