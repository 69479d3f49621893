/*
 * Shows names and their status in two text columns and opens the item behind a double-clicked row.
 * The grid does not know what it lists: it passes the connection name and the row's first cell to
 * a handler. The four free functions at the end fit that handler and share one lookup, which finds
 * the connection under the list's lock and calls the right list while still holding it.
 */
#include "shell/controls/summary_grid.h"

#include "alarms/pid_list.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "logging/export_list.h"
#include "logging/logging_list.h"
#include "platform/critical_section.h"
#include "sequences/sequence_list.h"

CSummaryGrid::CSummaryGrid(QWidget* parent) : CDataGrid(parent) { setObjectName("CSummaryGrid"); }

void CSummaryGrid::OnSetup() {
    CDataGrid::OnSetup();
    Table().GridDefault().alignment = 1;
    Table().GridDefault().dataType = kGridText;
    SetNumberCols(2);
    const int widths[] = {150, 500};
    for (int column = 0; column < 2; ++column) {
        SetColWidth(column, widths[column]);
        Table().ColumnDefault(column)->alignment = 1;
        Table().ColumnDefault(column)->dataType = kGridText;
    }
    SetCellLabelFromResource(0, -1, 60722);
    SetCellLabelFromResource(1, -1, 8007);
    Table().SetSort(0, true);
    UpdateRowHighlight();
    RedrawAll();
}

void CSummaryGrid::OnDoubleClick(int, int row, bool) {
    // Row -1 holds the headings, so a double click there opens nothing, and neither does one while
    // no handler is set.
    if (row >= 0 && m_openHandler) m_openHandler(m_connectionName, Table().Text(0, row));
}

namespace {

// Runs `open` on the named connection under the document lock.
template <typename Open>
void OpenInConnection(const std::string& connection, Open open) {
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    CConnectionList& connections = document->GetConnectionList();
    // Held until open returns, because found points to an object of the list that this lock
    // guards.
    CSingleLock lock(&connections.GetLock(), true);
    CConnection* found = nullptr;
    if (!connections.FindConnection(connection, found) || !found) return;
    open(*found);
}

} // namespace

void OpenSummarySequence(const std::string& connection, const std::string& name) {
    OpenInConnection(connection, [&](CConnection& c) { c.GetSequenceList().OpenSequence(name); });
}

void OpenSummaryPID(const std::string& connection, const std::string& name) {
    OpenInConnection(connection, [&](CConnection& c) { c.GetPIDList().OpenByName(name); });
}

void OpenSummaryLogging(const std::string& connection, const std::string& name) {
    OpenInConnection(connection, [&](CConnection& c) { c.GetLoggingList().OpenSetView(name); });
}

void OpenSummaryExport(const std::string& connection, const std::string& name) {
    OpenInConnection(connection, [&](CConnection& c) { c.GetExportList().OpenSetView(name); });
}
