/*
 * Edits a list of thresholds and texts as grid rows. OnSetup makes the columns, LoadRows turns the
 * entries into cells, and SaveRows deletes those entries and builds new ones from the cells.
 * Pointers to entries of m_strings therefore do not survive a save.
 */
#include "shell/controls/strings_grid.h"

#include <string>

#include "core/number_format.h"

namespace {
constexpr int kThresholdColumn = 0;
constexpr int kTextColumn = 1;
constexpr int kThresholdLabel = 8058;
constexpr int kTextLabel = 8021;
} // namespace

CStringsGrid::CStringsGrid(QWidget* parent) : CDataGrid(parent) { setObjectName("CStringsGrid"); }

CStringsGrid::~CStringsGrid() {
    DeleteAllObjects(m_strings);
}

void CStringsGrid::OnSetup() {
    CDataGrid::OnSetup();
    Table().GridDefault().alignment = 1;
    SetNumberCols(2);
    SetColWidth(kThresholdColumn, 75);
    SetColWidth(kTextColumn, 150);
    Table().ColumnDefault(kThresholdColumn)->dataType = kGridNumber;
    SetCellTextFromResource(kThresholdColumn, -1, kThresholdLabel);
    SetCellTextFromResource(kTextColumn, -1, kTextLabel);
    Table().SetSort(kThresholdColumn, true);
    UpdateRowHighlight();
    RedrawAll();
}

void CStringsGrid::LoadRows() {
    SetNumberRows(static_cast<int>(m_strings.size()));
    for (size_t i = 0; i < m_strings.size(); ++i) {
        const CStrings* entry = m_strings[i];
        const int row = static_cast<int>(i);
        Table().SetText(kThresholdColumn, row, FormatNumber(entry->m_dThreshold));
        Table().SetText(kTextColumn, row, entry->m_strText);
    }
    RedrawAll();
}

void CStringsGrid::SaveRows() {
    // Taking the focus away ends an open edit and stores it.
    if (QWidget* parent = parentWidget()) parent->setFocus();
    EndEdit();
    Table().SetSort(kThresholdColumn, true);
    // The cells hold all that the new entries need, so the old ones can go before the loop.
    DeleteAllObjects(m_strings);
    for (int row = 0; row < GetNumberRows(); ++row) {
        const std::string threshold = Table().Text(kThresholdColumn, row);
        // The test is on the text, not on the number, so a row with a threshold of 0 is kept.
        if (threshold.empty()) continue;
        m_strings.push_back(new CStrings(Table().Text(kTextColumn, row), TextToNumber(threshold)));
    }
    RedrawAll();
}
