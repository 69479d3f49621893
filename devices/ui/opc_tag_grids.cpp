/*
 * Shows the OPC tags of one host and server in a table and keeps a channel list in step with it.
 * FillFromChannels builds the rows from the list, AddTag appends a row with its channel, and edits
 * and deletions change the list under its lock. The tag in column 0 ties a row to its channel.
 * Input values wait in a map after OnRawData until ShowValues copies them to the table; output
 * values typed by the user go to the document's connection instead.
 */
#include "devices/ui/opc_tag_grids.h"

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/number_format.h"
#include "core/section_lock.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"

namespace {
// "Tag", "Channel Name", "Value"
constexpr int kHeadings[] = {60700, 8028, 8060};
} // namespace

COPCTagGrid::COPCTagGrid(bool output, CChannelList& channels, const std::string& connectionName, QWidget* parent)
    : CDataGrid(parent), m_output(output), m_channels(channels), m_connectionName(connectionName) {}

void COPCTagGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(3);
    const int widths[2][3] = {{150, 150, 40}, {125, 125, 45}};
    for (int column = 0; column < 3; ++column) {
        SetColWidth(column, widths[m_output ? 1 : 0][column]);
        SetCellLabelFromResource(column, -1, kHeadings[column]);
    }
}

// The tag column stays closed to editing because RowChannel looks the channel up by that text.
bool COPCTagGrid::OnEditStart(int column, int) { return column == 1 || (m_output && column == 2); }

// The pointer belongs to the channel list, so callers take the list's lock before the call and
// keep it while they use the channel.
CChannel* COPCTagGrid::RowChannel(int row) {
    return opc_tags::FindTagChannel(m_channels, m_output, m_host, m_server, Table().Text(0, row));
}

bool COPCTagGrid::OnEditFinish(int column, int row, const std::string& text, bool cancelled) {
    if (cancelled) return true;
    if (column == 1) {
        // The table still has the old name at this point, and that is the key under which the
        // channel is found.
        const std::string old = Table().Text(1, row);
        CSingleLock lock(&m_channels.GetLock(), true);
        if (text.empty()) {
            m_channels.RemoveChannel(old);
        } else {
            CChannel* channel = nullptr;
            if (m_channels.FindChannel(old, channel)) channel->Rename(text);
        }
        return true;
    }
    if (column == 2 && m_output) {
        // An empty or unchanged text sets nothing, so leaving the cell without a change does not
        // raise the output again.
        if (text.empty() || text == Table().Text(2, row)) return true;
        CValue value;
        value.SetNumber(TextToNumber(text));
        CChannelSpecifier spec;
        spec.SetText(Table().Text(1, row));
        CControlDoc* doc = nullptr;
        if (!GetDocument(doc)) return true;
        {
            CSingleLock docLock(&doc->GetConnectionList().GetLock(), true);
            CConnection* connection = nullptr;
            if (doc->GetConnectionList().FindConnection(m_connectionName, connection)) {
                std::string error; // the road's own message; nothing to tell here
                connection->SetMember(spec, value, error);
            }
        }
        // The output command this raised is carried out once the locks are released, as
        // after a script's assignment.
        doc->GetConnectionList().ExecutePendingCommands();
        return true;
    }
    return CDataGrid::OnEditFinish(column, row, text, cancelled);
}

void COPCTagGrid::DeleteCurrentRow() {
    const int row = GetCurrentRow();
    if (row >= 0 && row < GetNumberRows()) {
        CSingleLock lock(&m_channels.GetLock(), true);
        // The channel goes first, since its lookup needs the tag text of the row that the base
        // call then deletes.
        if (CChannel* channel = RowChannel(row)) m_channels.RemoveChannel(channel->Name);
    }
    CDataGrid::DeleteCurrentRow();
}

void COPCTagGrid::SetServer(const std::string& host, const std::string& server) {
    m_host = host;
    m_server = server;
}

void COPCTagGrid::FillFromChannels() {
    SetNumberRows(0);
    const opc_tags::SFill fill = opc_tags::Fill(m_channels, m_output, m_host, m_server);
    // AddTag numbers new channels from here: with a highest of 7 the next tag gets 8.
    m_highest = fill.highest;
    SetNumberRows(static_cast<int>(fill.rows.size()));
    for (size_t i = 0; i < fill.rows.size(); ++i) {
        Table().SetText(0, static_cast<int>(i), fill.rows[i].first);
        Table().SetText(1, static_cast<int>(i), fill.rows[i].second);
    }
    RedrawAll();
}

void COPCTagGrid::AddTag(const std::string& tag, const std::string& name) {
    // A duplicate tag leaves before m_highest is raised, so it uses up no channel number.
    for (int row = 0; row < GetNumberRows(); ++row)
        if (Table().Text(0, row) == tag) return;
    const int row = GetNumberRows();
    SetNumberRows(row + 1);
    Table().SetText(0, row, tag);
    Table().SetText(1, row, name);
    CChannel channel;
    opc_tags::MakeTagChannel(channel, name, m_output, ++m_highest, m_host, m_server, tag);
    m_channels.AddOrUpdateChannel(channel, m_connectionName);
    RedrawAll();
}

void COPCTagGrid::ApplyEdits() {
    if (QWidget* parent = parentWidget()) parent->setFocus();
    // An edit still open in a cell must end before the loop, which reads the names from the table.
    EndEdit();
    for (int row = 0; row < GetNumberRows(); ++row) {
        const std::string name = Table().Text(1, row);
        CSingleLock lock(&m_channels.GetLock(), true);
        CChannel* channel = RowChannel(row);
        if (!channel) continue;
        if (name.empty()) {
            m_channels.RemoveChannel(channel->Name);
            continue;
        }
        channel->Rename(name);
        if (m_output) channel->Timing = 0;
    }
}

COPCInputTagGrid::COPCInputTagGrid(CChannelList& channels, const std::string& connectionName, QWidget* parent)
    : COPCTagGrid(false, channels, connectionName, parent), m_list(channels) {}

void COPCInputTagGrid::OnRawData(CBroadcastable* object) { m_values.OnRawData(object, m_list); }

void COPCInputTagGrid::ShowValues() {
    // The key is compared with the Channel Name column, so several rows with the same name all get
    // the text, and a key that matches no row is dropped.
    m_values.Drain([this](const std::string& key, const std::string& text) {
        for (int row = 0; row < GetNumberRows(); ++row)
            if (Table().Text(1, row) == key) Table().SetText(2, row, text);
    });
    RedrawAll();
}

COPCOutputTagGrid::COPCOutputTagGrid(CChannelList& channels, const std::string& connectionName, QWidget* parent)
    : COPCTagGrid(true, channels, connectionName, parent) {}
