/*
 * Shows the traffic of one serial port of a named connection and lets the user name the channels
 * parsed from it. The receive callback OnData only queues text lines and grid readings under
 * locks; a timer moves them into the list and the grid, so widgets are not touched from the
 * callback. The caller sets the port and connection before exec(), which fills the controls and
 * starts listening. Accepting writes the edited names to the connection's channel list, and done()
 * or the destructor stops the listening.
 */
#include "comm/ui/serial_monitor_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QVBoxLayout>
#include <cstdio>

#include "channels/channel.h"
#include "channels/raw_data.h"
#include "core/number_format.h"
#include "core/section_lock.h"
#include "core/string_ops.h"
#include "devices/timing_manager.h"
#include "document/broadcaster.h"
#include "document/command_set_data.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/value.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

using namespace serial_monitor;

namespace serial_monitor {

// Makes received text readable on one line. With codes on, each byte becomes a three-digit code:
// "A" is shown as \065, or \041 in hex. With codes off, only bytes outside 0x20 to 0x7E do, so "A"
// and a carriage return give A\013, or A\00D in hex.
std::string ShowText(const std::string& text, uint32_t channel, bool codes, bool hex) {
    const auto code = [hex](unsigned char c) {
        // A code takes four characters and the closing null, so eight bytes are enough.
        char out[8];
        std::snprintf(out, sizeof out, hex ? "\\%03X" : "\\%03d", c);
        return std::string(out);
    };
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (codes) {
            if (c == '\\') {
                // An escape already written as a code stays as it is.
                shown += text.substr(i, 4);
                // Together with the loop's own step this passes the four characters just copied.
                // Near the end of the text substr copies what is left, and the loop ends.
                i += 3;
            } else {
                shown += code(c);
            }
        } else if (c < 0x20 || c > 0x7E) {
            shown += code(c);
        } else {
            shown += static_cast<char>(c);
            // On channel 0 a real backslash is doubled, which tells it apart from the start of a
            // code.
            if (c == '\\' && channel == 0) shown += '\\';
        }
    }
    return shown;
}

} // namespace serial_monitor

namespace {

// Red is in the lowest byte and blue in the third, so 0xFF0000 is blue.
QColor FromColorValue(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// Runs `work` on the named connection under the document lock; false without it.
template <class Work> bool WithConnection(const std::string& name, Work work) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    CConnection* connection = nullptr;
    if (!doc->GetConnectionList().FindConnection(name, connection)) return false;
    // The lock is still held here, so the connection reference should not be used after `work`
    // returns.
    work(*doc, *connection);
    return true;
}

} // namespace

// --- The value grid ---------------------------------------------------------------------------

CSerialValueGrid::CSerialValueGrid(QWidget* parent) : CDataGrid(parent) {}

// Row -1 holds the column headings. CopyChannels looks up m_strConnection, so that member must be
// set before the grid is set up.
void CSerialValueGrid::OnSetup() {
    CDataGrid::OnSetup();
    Table().GridDefault().dataType = kGridText;
    SetNumberCols(3);
    SetColWidth(0, 75);
    SetColWidth(1, 100);
    SetColWidth(2, 100);
    Table().SetText(0, -1, "Type and #");
    Table().SetText(1, -1, "Channel Name");
    Table().SetText(2, -1, "Value");
    CopyChannels();
}

// Only the channel name can be edited. Column 0 is the key by which ShowQueued finds a row and
// from which ApplyNames gets the channel's address.
bool CSerialValueGrid::OnEditStart(int column, int row) {
    if (column != 1) return false;
    return CDataGrid::OnEditStart(column, row);
}

// Keeps a private copy of the channel list, so OnRawData can look up names without taking the
// connection list's lock.
void CSerialValueGrid::CopyChannels() {
    WithConnection(m_strConnection, [&](CControlDoc&, CConnection& connection) {
        // The connection list's lock is taken first and m_lock second. Code that holds m_lock must
        // not call WithConnection, or two threads could wait for each other.
        std::lock_guard guard(m_lock);
        connection.CopyChannelList(m_channels);
    });
}

// Turns the readings of this port into queue entries and leaves the table alone, as it is called
// from the receive callback. Entries of other ports or other I/O types are skipped.
void CSerialValueGrid::OnRawData(const CRawData& data) {
    if (data.GetDeviceId() != kDeviceId) return;
    const int count = data.GetEntryCount();
    for (int i = 0; i < count; ++i) {
        uint32_t number = 0, channel = 0, isText = 0;
        int32_t ioType = 0;
        std::string name, text;
        double value = 0;
        if (!data.GetValue(i, number, ioType, channel, name, value, text, isText)) continue;
        if (number != m_nPort || (ioType != kTextType && ioType != kNumberType)) continue;
        char type[32];
        // Builds the row key from kind and channel: text on channel 7 becomes "STRING_007".
        // ApplyNames takes this key apart again, so the two must change together.
        std::snprintf(type, sizeof type, ioType == kTextType ? "STRING_%03u" : "NUMBER_%03u", channel);
        std::lock_guard guard(m_lock);
        CChannel* found = nullptr;
        std::string channelName;
        if (m_channels.FindChannelByAddress(kDeviceId, number, ioType, channel, found)) channelName = found->Name;
        // The channel name is copied while the lock is held, because CopyChannels can replace the
        // list. A channel not in the list is queued with an empty name.
        m_queue.push_back({type, ioType == kTextType ? text : FormatNumber(value), channelName});
    }
}

// Moves the queued readings into the table, one row per kind and channel.
void CSerialValueGrid::ShowQueued() {
    std::vector<SQueued> queued;
    {
        std::lock_guard guard(m_lock);
        // Swapping keeps the lock short, so the receive callback does not wait while the table is
        // updated.
        queued.swap(m_queue);
    }
    if (queued.empty()) return;
    for (const SQueued& reading : queued) {
        int row = 0;
        while (row < GetNumberRows() && Table().Text(0, row) != reading.type) ++row;
        // The name is filled in only when the row is new. Later readings change just the value, so
        // a name the user has typed is not overwritten.
        if (row == GetNumberRows()) {
            SetNumberRows(row + 1);
            Table().SetText(0, row, reading.type);
            Table().SetText(1, row, reading.name);
        }
        Table().SetText(2, row, reading.value);
    }
    // New rows and changed values can break the chosen order, so the sort is applied again; a
    // negative column means that none is chosen.
    if (Table().SortColumn() >= 0) Table().SetSort(Table().SortColumn(), Table().SortAscending());
    RedrawAll();
}

// Brings the list in line with the name column: an empty name removes the channel, a different one
// renames it and an unknown address adds it. Returns whether anything changed, so the caller can
// skip the update.
bool CSerialValueGrid::ApplyNames(CChannelList& list) {
    bool changed = false;
    for (int row = 0; row < GetNumberRows(); ++row) {
        const std::string type = Table().Text(0, row);
        const int32_t ioType = type.rfind("STRING", 0) == 0 ? kTextType : kNumberType;
        // The channel is in the last three characters of the key, "012" for "NUMBER_012".
        const uint32_t channel = TextToUnsigned(type.size() >= 3 ? type.substr(type.size() - 3) : type);
        const std::string name = Table().Text(1, row);
        CChannel* found = nullptr;
        if (name.empty()) {
            // The |= operator does not short-circuit, so the removal runs even when an earlier row
            // has already set the flag.
            changed |= list.RemoveChannelByAddress(kDeviceId, m_nPort, ioType, channel) != 0;
        } else if (list.FindChannelByAddress(kDeviceId, m_nPort, ioType, channel, found)) {
            if (!IsSameName(found->Name, name)) {
                found->Rename(name);
                changed = true;
            }
        } else {
            CChannel made;
            made.Name = name;
            made.DeviceId = kDeviceId;
            made.DeviceNumber = m_nPort;
            made.IOType = ioType;
            made.Channel = channel;
            made.Timing = 0;
            made.Offset = 0;
            list.AddOrUpdateChannel(made, m_strConnection);
            changed = true;
        }
    }
    return changed;
}

// --- The monitor ------------------------------------------------------------------------------

CSerialMonitorDialog::CSerialMonitorDialog(QWidget* parent)
    : CHelpDialog(parent), m_lines(new QListWidget(this)), m_output(new QLineEdit(this)),
      m_codes(new QCheckBox(ResourceText(0, "Display all chars as ASCII codes"), this)),
      m_hex(new QCheckBox(ResourceText(0, "Display codes in Hex"), this)), m_grid(new CSerialValueGrid(this)) {
    Named(this, kDialogId, "serialMonitor");
    setWindowTitle(ResourceText(0, "Advanced Serial Device Monitoring"));
    Named(m_lines, kLines, "lines");
    Named(m_output, kOutput, "output");
    Named(m_codes, kAsciiCodes, "asciiCodes");
    Named(m_hex, kHexCodes, "hexCodes");
    auto* portText = Named(new QLineEdit(this), kPortNumber, "portNumber");
    portText->setReadOnly(true);
    auto* used = Named(new QCheckBox(ResourceText(0, "Use this port"), this), kUsed, "used");
    used->setEnabled(false);
    auto* send = Named(new CDialogButton(this, ResourceText(0, "&Send")), kSend, "send");
    // Otherwise Send would become the default button on taking the focus, and Close is meant to be
    // the default.
    send->setAutoDefault(false);
    auto* quickParse = Named(new CDialogButton(this, ResourceText(0, "&Quick Parse")), kQuickParse, "quickParse");
    quickParse->hide();
    auto* pause = Named(new CDialogButton(this, ResourceText(0, "&Pause")), kPause, "pause");
    pause->hide();
    auto* close = Named(new CDialogButton(this, ResourceText(0, "Close")), kOkButton, "close");
    close->setDefault(true);
    // An empty widget that holds the grid's place in the layout; OnInitDialog attaches the grid to
    // it.
    auto* place = new QWidget(this);
    Named(place, kValues, "values");
    place->setMinimumSize(280, 200);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(ResourceText(0, "Serial port # (COM):"), this));
    top->addWidget(portText);
    top->addWidget(used);
    top->addStretch(1);
    top->addWidget(m_codes);
    top->addWidget(m_hex);
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(new QLabel(ResourceText(0, "Output String:"), this));
    sendRow->addWidget(m_output, 1);
    sendRow->addWidget(send);
    auto* monitorColumn = new QVBoxLayout;
    monitorColumn->addWidget(new QLabel(ResourceText(0, "Port monitor:"), this));
    monitorColumn->addWidget(m_lines, 1);
    auto* gridColumn = new QVBoxLayout;
    gridColumn->addWidget(new QLabel(ResourceText(0, "Parsed incoming data:"), this));
    gridColumn->addWidget(place, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(monitorColumn, 3);
    middle->addLayout(gridColumn, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(quickParse);
    bottom->addWidget(pause);
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(sendRow);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(760, 420);

    // OnData must not read the check boxes, so their states are copied into members under the lock
    // it uses. Lines already queued or shown keep their form.
    const auto saveModes = [this] {
        std::lock_guard guard(m_lock);
        m_bCodes = m_codes->isChecked();
        m_bHex = m_hex->isChecked();
    };
    connect(m_codes, &QCheckBox::clicked, this, saveModes);
    connect(m_hex, &QCheckBox::clicked, this, saveModes);
    connect(send, &QPushButton::clicked, this, [this] { Send(); });
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
    Named(&m_timer, kTimerId, "refresh");
    m_timer.setInterval(kTimerMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

// Covers a dialog destroyed without passing through done(). After done() the call finds
// m_listening false and leaves the connection alone.
CSerialMonitorDialog::~CSerialMonitorDialog() { RemoveListener(); }

// Sets up the controls and the listener before the modal loop starts, so the caller's members must
// be filled by then.
int CSerialMonitorDialog::exec() {
    OnInitDialog();
    return CHelpDialog::exec();
}

void CSerialMonitorDialog::OnInitDialog() {
    // The port number is set before the listener is added, because OnData reads it without a lock.
    m_grid->m_nPort = TextToUnsigned(m_strPort);
    m_grid->m_strConnection = m_strConnection;
    m_grid->AttachGrid(FindControl(this, kValues));
    FindControl<QLineEdit>(this, kPortNumber)->setText(QString::fromStdString(m_strPort));
    FindControl<QCheckBox>(this, kUsed)->setChecked(m_bUsed);
    // Set before the listener is added; otherwise data arriving at once would be dropped by
    // OnData.
    m_hasWindow.store(true);
    // Stays false without a document or connection. The dialog then opens without incoming data,
    // and RemoveListener has nothing to remove.
    m_listening = WithConnection(m_strConnection, [this](CControlDoc&, CConnection& connection) {
        connection.AddReceiveListener(&CSerialMonitorDialog::OnData, this);
    });
    m_timer.start();
}

void CSerialMonitorDialog::RemoveListener() {
    m_timer.stop();
    // Cleared first: a call already past the connection's list finds no window.
    m_hasWindow.store(false);
    // Both done() and the destructor come here; the flag makes the second call skip the
    // connection.
    if (!m_listening) return;
    m_listening = false;
    WithConnection(m_strConnection, [](CControlDoc&, CConnection& connection) {
        connection.RemoveReceiveListener(&CSerialMonitorDialog::OnData);
    });
}

// Called by the connection with this dialog as context. Objects that are not raw data fail the
// cast and are ignored, as is data from other devices.
void CSerialMonitorDialog::OnData(CBroadcastable* object, void* context) {
    auto* dialog = static_cast<CSerialMonitorDialog*>(context);
    const auto* data = dynamic_cast<const CRawData*>(object);
    if (!dialog || !dialog->m_hasWindow.load() || !data || data->GetDeviceId() != kDeviceId) return;
    const uint32_t port = dialog->m_grid->m_nPort;
    const int count = data->GetEntryCount();
    for (int i = 0; i < count; ++i) {
        uint32_t number = 0, channel = 0, isText = 0;
        int32_t ioType = 0;
        std::string name, text;
        double value = 0;
        if (!data->GetValue(i, number, ioType, channel, name, value, text, isText)) continue;
        // The line list takes text of channels 0 and 1 only. Other channels and numbers can still
        // reach the grid through OnRawData below.
        if (number != port || ioType != kTextType || channel > 1 || !isText) continue;
        // The line and its colour are added under one lock, so the two vectors keep the same
        // length when OnTimer takes them.
        std::lock_guard guard(dialog->m_lock);
        dialog->m_pendingLines.push_back(ShowText(text, channel, dialog->m_bCodes, dialog->m_bHex));
        dialog->m_pendingColors.push_back(channel == 0 ? kChannel0Color : kChannel1Color);
    }
    // The dialog's lock has been released by now, so it is not held together with the grid's own.
    dialog->m_grid->OnRawData(*data);
}

void CSerialMonitorDialog::OnTimer() {
    std::vector<std::string> lines;
    std::vector<uint32_t> colors;
    {
        std::lock_guard guard(m_lock);
        lines.swap(m_pendingLines);
        colors.swap(m_pendingColors);
    }
    // Comes before the early return, since parsed readings can arrive without any new line for the
    // list.
    m_grid->ShowQueued();
    if (lines.empty()) return;
    const QPalette palette = m_lines->palette();
    for (size_t i = 0; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(lines[i]));
        item->setForeground(FromColorValue(colors[i]));
        item->setBackground(palette.color(QPalette::Base));
        // The list takes ownership of the item; one taken out of it again has to be deleted by the
        // caller.
        m_lines->addItem(item);
    }
    while (m_lines->count() > kMaxLines) delete m_lines->takeItem(0);
    // Puts the twentieth row from the end at the top: with 50 lines that is row 30. With fewer
    // than 20 it is row 0.
    m_lines->scrollToItem(m_lines->item(std::max(0, m_lines->count() - 20)), QAbstractItemView::PositionAtTop);
}

// Sends the text of the output box as a text value, with no decoding here. Nothing is sent if the
// connection cannot be found.
void CSerialMonitorDialog::Send() {
    CValue value;
    value.SetString(m_output->text().toStdString());
    const uint32_t port = TextToUnsigned(m_strPort);
    WithConnection(m_strConnection, [&](CControlDoc&, CConnection& connection) {
        connection.SendCommand(std::make_unique<CCommandSetData>("", kDeviceId, port, kTextType, 1, value, 0, 0), 0);
    });
}

// Writes the names typed in the grid back to the connection. The work is done on a copy of the
// channel list, and the connection lock is taken separately for reading, storing and sending.
void CSerialMonitorDialog::ApplyNames() {
    // An open cell edit is ended first, so that its text is in the table when the names are read.
    m_grid->EndEdit();
    setFocus();
    CChannelList list;
    if (!WithConnection(m_strConnection, [&](CControlDoc&, CConnection& connection) {
            connection.CopyChannelList(list);
        }))
        return;
    if (!m_grid->ApplyNames(list)) return;
    const bool local = IsSameName(m_strConnection, "Local");
    CControlDoc* doc = nullptr;
    WithConnection(m_strConnection, [&](CControlDoc& document, CConnection& connection) {
        doc = &document;
        connection.SetChannelList(list);
    });
    // Done after WithConnection has returned, so the connection list's lock is not held by this
    // method during the rebuild. It applies to the "Local" connection only.
    if (local && doc) doc->GetTimingManager().RebuildTimingGroups();
    // Refreshes the grid's copy, so readings queued from now on carry the new names.
    m_grid->CopyChannels();
    WithConnection(m_strConnection, [&](CControlDoc& document, CConnection& connection) {
        // A fresh copy is made because sending hands over ownership of the list. The local list
        // goes out through the document's broadcaster, that of another connection as a command
        // over it.
        auto sent = std::make_unique<CChannelList>();
        if (!connection.CopyChannelList(*sent)) return;
        if (local)
            document.GetBroadcaster().Send(std::move(sent), 0);
        else
            connection.SendCommand(std::move(sent), 0);
    });
}

// The names are applied before the base class closes the dialog, while the grid is still in use.
void CSerialMonitorDialog::accept() {
    ApplyNames();
    CHelpDialog::accept();
}

// Stops the timer and the listener for every result, before the base class ends the dialog.
void CSerialMonitorDialog::done(int result) {
    RemoveListener();
    CHelpDialog::done(result);
}
