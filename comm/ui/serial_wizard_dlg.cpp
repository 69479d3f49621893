/*
 * Edits the "Serial" device's settings of a connection port by port, with a grid for the parse
 * rules. OnInitDialog takes the settings block from a copy of the device, and UpdateData then
 * moves data both ways: with false from the block through m_settings into the controls, with true
 * from the controls back into the block and on to the document's device. Selecting, copying,
 * monitoring and closing each begin with a saving pass and stop if it fails. The current port, the
 * block and the copy flag are the state these steps share, so their order matters.
 * RunSerialDeviceWizard shows the window only after OnInitDialog succeeded.
 */
#include "comm/ui/serial_wizard_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdio>

#include "comm/ui/serial_monitor_dlg.h"
#include "core/number_format.h"
#include "core/registry_settings.h"
#include "core/section_lock.h"
#include "devices/data_acquire.h"
#include "devices/device.h"
#include "devices/ui/brennick_ids_dlg.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "shell/controls/expression_edit.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"
#include "shell/value_prompt_dlg.h"
#include "core/resource_text.h"

namespace {

// A list of fixed texts: each item shows its text of the language pack and keeps its
// English text, which the settings store.
QComboBox* Combo(QWidget* parent, int id, const char* name, std::initializer_list<const char*> items,
                 bool editable = false) {
    auto* combo = Named(new QComboBox(parent), id, name);
    combo->setEditable(editable);
    for (const char* item : items) combo->addItem(ResourceText(0, item), item);
    return combo;
}

// The English text of the chosen item, or the text typed into an editable list.
std::string ComboValue(const QComboBox* combo) {
    const int index = combo->currentIndex();
    // Typing into an editable list can leave the index on the old item, so the item's English text
    // counts only while the box still shows that item. With "9600" chosen and "31250" typed over
    // it, the typed text is returned.
    if (index >= 0 && combo->currentText() == combo->itemText(index)) return combo->itemData(index).toString().toStdString();
    return combo->currentText().toStdString();
}

QLineEdit* Edit(QWidget* parent, int id, const char* name) { return Named(new QLineEdit(parent), id, name); }

QCheckBox* Check(QWidget* parent, int id, const char* name, const char* text) {
    return Named(new QCheckBox(text, parent), id, name);
}

CDialogButton* Button(QWidget* parent, int id, const char* name, const char* text) {
    auto* button = Named(new CDialogButton(parent, text), id, name);
    // Keeps Enter from pressing this button when it has the focus.
    button->setAutoDefault(false);
    return button;
}

void SetComboText(QComboBox* combo, const std::string& text) {
    const int index = combo->findData(QString::fromStdString(text), Qt::UserRole, Qt::MatchExactly);
    // A text without an item is kept as typed text in an editable list, so a baud rate of 31250
    // still shows; a fixed list is left without a selection instead.
    if (combo->isEditable() || index < 0) {
        if (combo->isEditable()) combo->setEditText(QString::fromStdString(text));
        else combo->setCurrentIndex(-1);
    }
    if (index >= 0) combo->setCurrentIndex(index);
}

// The framework's unsigned exchange: the whole text a number within the bounds.
bool ReadUnsigned(QWidget* parent, QLineEdit* edit, uint32_t& value, double low = 0, double high = 4294967295.0) {
    bool ok = false;
    // Reading as a double lets numbers beyond 32 bits be compared with the bounds before the
    // narrowing. The comparison with the truncated number refuses fractions and negatives: 12.5
    // becomes 12 and -3 becomes 0, and neither equals its source. On failure value stays unchanged
    // and the focus goes to the field.
    const double number = edit->text().trimmed().toDouble(&ok);
    if (!ok || number != static_cast<double>(static_cast<uint64_t>(number < 0 ? 0 : number)) || number < low ||
        number > high) {
        const std::string text = low > 0 ? "Please enter an integer between " + FormatNumber(low) + " and " +
                                               FormatNumber(high) + "."
                                         : std::string("Please enter an unsigned integer.");
        DeviceMessageBox(parent, text);
        edit->setFocus();
        return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

} // namespace

// --- The parse rules --------------------------------------------------------------------------

CSerialConfigGrid::CSerialConfigGrid(QWidget* parent) : CDataGrid(parent) {}

void CSerialConfigGrid::OnSetup() {
    CDataGrid::OnSetup();
    Table().GridDefault().dataType = kGridText;
    SetNumberCols(3);
    SetColWidth(0, 220);
    SetColWidth(1, 220);
    SetColWidth(2, 290);
    // Row -1 is the heading row.
    Table().SetText(0, -1, "Condition");
    Table().SetText(1, -1, "Channel:");
    Table().SetText(2, -1, "Value");
}

void CSerialConfigGrid::SetCellEditors(CExpressionEdit* condition, CExpressionEdit* value) {
    m_editors[0] = condition;
    m_editors[1] = value;
}

// The two boxes serve columns 0 and 2. The channel column has none, so OnEditStart leaves it to
// the base class's editor.
CExpressionEdit* CSerialConfigGrid::CellEditor(int column) const {
    return column == 0 ? m_editors[0] : column == 2 ? m_editors[1] : nullptr;
}

// Brings the text of an open expression box into the grid. Callers run it before they add, delete,
// copy or read rows, since text still standing in the box is not yet in the table. A box that
// holds the marker has been committed already and is skipped, which prevents a second commit.
void CSerialConfigGrid::CommitCellEditor() {
    for (CExpressionEdit* box : m_editors)
        if (box && box->isVisible() && box->m_pOwningGrid) {
            const std::string text = box->GetText();
            if (text != CExpressionEdit::kCommittedMarker) FinishInPlaceEdit(text);
        }
}

bool CSerialConfigGrid::OnEditStart(int column, int row) {
    CExpressionEdit* box = CellEditor(column);
    if (!box) return CDataGrid::OnEditStart(column, row);
    // The box stands over the cell with its text; leaving it commits to the grid.
    const QRect cell = visualRect(model()->index(row, column));
    // The box is not a child of the grid's viewport, so the cell's corner has to be converted to
    // the coordinates of the box's own parent. The height is at least 22 pixels: an 18 pixel row
    // gets a box that overlaps the row below.
    const QPoint topLeft = viewport()->mapTo(box->parentWidget(), cell.topLeft());
    box->setGeometry(QRect(topLeft, QSize(cell.width(), std::max(cell.height(), 22))));
    box->SetText(Table().Text(column, row).c_str());
    // Ties the box to this grid; CommitCellEditor passes over a box without an owner.
    box->m_pOwningGrid = this;
    box->show();
    box->raise();
    box->setFocus();
    return false;
}

// Both boxes are put away whichever column was edited, and the base class then finishes the edit
// with the text it was given, not with what the box now holds.
bool CSerialConfigGrid::OnEditFinish(int column, int row, const std::string& text, bool cancelled) {
    for (CExpressionEdit* box : m_editors)
        if (box && box->isVisible()) {
            // Marked as committed first, so that its own focus loss commits nothing.
            box->SetText(CExpressionEdit::kCommittedMarker);
            box->m_pOwningGrid = nullptr;
            box->hide();
        }
    return CDataGrid::OnEditFinish(column, row, text, cancelled);
}

void CSerialConfigGrid::Duplicate() {
    // Without this the copy would miss what is still being typed in the current row.
    CommitCellEditor();
    const int row = GetCurrentRow();
    if (GetNumberRows() == 0 || row < 0) return;
    // The cells are read before the insertion, and the copy goes directly below its source. A rule
    // for channel "7" is followed by one for channel "8" with the same condition and value.
    const std::string cells[3] = {Table().Text(0, row), Table().Text(1, row), Table().Text(2, row)};
    Table().InsertRow(row + 1);
    Table().SetText(0, row + 1, cells[0]);
    Table().SetText(1, row + 1, NextRuleChannel(cells[1]));
    Table().SetText(2, row + 1, cells[2]);
    GotoRow(row + 1);
    RedrawAll();
}

// --- The page ---------------------------------------------------------------------------------

CSerialWizardDlg::CSerialWizardDlg(const std::string& connectionName, QWidget* parent)
    : CHelpExpressionDlg(kDialogId, parent), m_strConnection(connectionName), m_grid(new CSerialConfigGrid(this)) {
    Named(this, kDialogId, "serialWizard");
    setWindowTitle(ResourceText(0, "Advanced Serial Device Wizard"));
    // Starts on the port that accept stored when the wizard was last closed.
    m_nPort = static_cast<uint32_t>(GetRegistryNumber(kPortSetting, 1, ""));

    // The one list that takes typed text, so rates outside it can be entered.
    m_baud = Combo(this, kBaud, "baud", {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                                "56000", "57600", "115200", "128000", "256000"},
                   true);
    m_byteSize = Combo(this, kByteSize, "byteSize", {"5", "6", "7", "8"});
    m_parity = Combo(this, kParity, "parity", {"None", "Odd", "Even", "Space", "Mark"});
    m_stopBits = Combo(this, kStopBits, "stopBits", {"1", "1.5", "2"});
    m_flowType = Combo(this, kFlowControl, "flowControl", {"Hardware", "None", "Manual"});
    m_rts = Combo(this, kRts, "rts", {"Enable", "Disable", "Handshake", "Toggle"});
    m_dtr = Combo(this, kDtr, "dtr", {"Enable", "Disable", "Handshake"});
    m_eol = Edit(this, kEol, "eol");
    m_fixedLength = Edit(this, kFixedLength, "fixedLength");
    m_timeout = Edit(this, kTimeout, "timeout");
    m_portText = Edit(this, kPortNumber, "portNumber");
    // The port changes through OnSelect and OnCopy alone. The box still matters, because
    // UpdateData reads m_nPort back from it.
    m_portText->setEnabled(false);
    m_custom = Edit(this, kCustomLibrary, "customLibrary");
    m_used = Check(this, kUsed, "used", ResourceText(0, "Use this port"));
    m_cts = Check(this, kCts, "cts", ResourceText(0, "CTS"));
    m_dsrSens = Check(this, kDsrSensitivity, "dsrSensitivity", ResourceText(0, "DSR Sensitivity"));
    m_dsrFlow = Check(this, kDsrFlow, "dsrFlow", ResourceText(0, "DSR"));

    CDialogButton* select = Button(this, kSelect, "select", ResourceText(0, "&Select"));
    CDialogButton* remove = Button(this, kDeleteRule, "deleteRule", ResourceText(0, "&Delete"));
    CDialogButton* add = Button(this, kAddRule, "addRule", ResourceText(0, "&Add"));
    CDialogButton* duplicate = Button(this, kDuplicateRule, "duplicateRule", ResourceText(0, "Du&plicate"));
    CDialogButton* monitor = Button(this, kMonitor, "monitor", ResourceText(0, "&Monitor"));
    CDialogButton* copy = Button(this, kCopySettings, "copySettings", ResourceText(0, "&Copy Settings to another Port"));
    auto* close = Named(new CDialogButton(this, ResourceText(0, "Close")), kOkButton, "close");
    close->setAutoDefault(false);
    close->setDefault(true);

    auto* port = new QGridLayout;
    int row = 0;
    // Adds a labelled control on the next row; the shared counter has to be advanced by hand for
    // the check box below, which has no label of its own.
    const auto field = [&](const char* label, QWidget* control, QWidget* extra = nullptr) {
        port->addWidget(new QLabel(ResourceText(0, label), this), row, 0);
        port->addWidget(control, row, 1);
        if (extra) port->addWidget(extra, row, 2);
        ++row;
    };
    field("Serial port # (COM):", m_portText, select);
    port->addWidget(m_used, row++, 1);
    field("Baud:", m_baud);
    field("Byte Size:", m_byteSize);
    field("Parity:", m_parity);
    field("Stop Bits:", m_stopBits);
    field("Flow Control:", m_flowType);
    field("EOL Char (ASCII):", m_eol);
    field("Fixed Length:", m_fixedLength);
    field("Timeout (ms):", m_timeout);
    field("Custom DLL:", m_custom);
    auto* manual = new QGridLayout;
    manual->addWidget(new QLabel(ResourceText(0, "RTS:"), this), 0, 0);
    manual->addWidget(m_rts, 0, 1);
    manual->addWidget(new QLabel(ResourceText(0, "DTR:"), this), 1, 0);
    manual->addWidget(m_dtr, 1, 1);
    manual->addWidget(m_cts, 2, 0);
    manual->addWidget(m_dsrFlow, 2, 1);
    manual->addWidget(m_dsrSens, 3, 0, 1, 2);
    auto* left = new QVBoxLayout;
    left->addLayout(port);
    left->addLayout(manual);
    left->addWidget(monitor);
    left->addWidget(copy);
    left->addStretch(1);

    // An empty stand for the rules grid, found by its id and handed to AttachGrid in OnInitDialog.
    auto* place = new QWidget(this);
    Named(place, kRules, "rules");
    place->setMinimumSize(480, 260);
    auto* rules = new QHBoxLayout;
    rules->addWidget(new QLabel(ResourceText(0, "Parsing:"), this));
    rules->addStretch(1);
    rules->addWidget(add);
    rules->addWidget(remove);
    rules->addWidget(duplicate);
    auto* right = new QVBoxLayout;
    right->addLayout(rules);
    right->addWidget(place, 1);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(close);
    right->addLayout(closeRow);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    // The two expression boxes stand hidden in the places of the rich edits.
    Named(FirstExpression(), kFirstExpression, "firstExpression");
    Named(SecondExpression(), kSecondExpression, "secondExpression");
    // They stay hidden until OnEditStart places one over a cell.
    FirstExpression()->hide();
    SecondExpression()->hide();
    resize(1180, 460);

    connect(select, &QPushButton::clicked, this, [this] { OnSelect(); });
    connect(copy, &QPushButton::clicked, this, [this] { OnCopy(); });
    connect(monitor, &QPushButton::clicked, this, [this] { OnMonitor(); });
    connect(add, &QPushButton::clicked, this, [this] {
        // The open box is committed while the row numbers are still the ones it was opened with.
        m_grid->CommitCellEditor();
        m_grid->AddRow(true);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        m_grid->CommitCellEditor();
        m_grid->DeleteCurrentRow();
    });
    connect(duplicate, &QPushButton::clicked, this, [this] { m_grid->Duplicate(); });
    // This signal comes from the user's choice and not from a selection made in code. Load can
    // therefore set the list without starting a saving pass while the other controls are half
    // filled.
    connect(m_flowType, &QComboBox::activated, this, [this] { UpdateData(true); });
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
}

// Has to run before the window is shown. It returns false when the document, the connection or the
// device on it is not found, and the caller then drops the dialog.
bool CSerialWizardDlg::OnInitDialog() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    std::unique_ptr<CDevice> copy;
    {
        // The list's lock is held just long enough to find the connection and copy its device; the
        // rest works on the copy and does not touch the connection.
        CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
        CConnection* connection = nullptr;
        if (!doc->GetConnectionList().FindConnection(m_strConnection, connection)) return false;
        copy = connection->GetDeviceCopy(kDeviceName);
    }
    if (!copy) return false;
    m_strBlock = copy->GetLoadedParams();
    for (CExpressionEdit* edit : {FirstExpression(), SecondExpression()}) {
        // Adds "In" and "Out" to the words offered for completion, next to the sources already
        // switched on.
        edit->m_ownWords = {"In", "Out"};
        edit->m_nCompletionSources |= CExpressionEdit::kListOwnWords;
        edit->m_bSingleLine = true;
        edit->Initialize(true);
        edit->SetFormater(&m_formater);
    }
    // The grid needs its place before the loading pass at the end, which fills its rows.
    m_grid->AttachGrid(FindControl(this, kRules));
    m_grid->SetCellEditors(FirstExpression(), SecondExpression());
    // Must come before UpdateData, which takes the port number from this box.
    m_portText->setText(QString::number(m_nPort));
    return UpdateData(false);
}

// The separate line settings can be changed only with "Manual"; the other two flow types have
// fixed presets for them.
void CSerialWizardDlg::EnableFlowControls() {
    const bool manual = ComboValue(m_flowType) == "Manual";
    for (QWidget* control : std::initializer_list<QWidget*>{m_rts, m_dtr, m_dsrFlow, m_dsrSens, m_cts})
        control->setEnabled(manual);
}

// With save false it loads the current port's group into the controls; with save true it writes
// the controls and rules to the block and the device. It returns false, with nothing stored, when
// a number is refused. The copy flag makes a single pass skip the controls, so that m_settings as
// last read is written under another port.
bool CSerialWizardDlg::UpdateData(bool save) {
    // The group is saved under the port that was current on entry, even though m_nPort is read
    // again from the box further down.
    const uint32_t portAtStart = m_nPort;
    if (!m_bCopy) {
        if (save) {
            // The fields are read into a copy, so a refused number leaves m_settings as it was and
            // not half changed.
            CSerialPortSettings read = m_settings;
            if (!ReadUnsigned(this, m_eol, read.eolChar) || !ReadUnsigned(this, m_fixedLength, read.fixedLength) ||
                !ReadUnsigned(this, m_timeout, read.timeout, 1, 2000000000))
                return false;
            read.baud = ComboValue(m_baud);
            read.byteSize = ComboValue(m_byteSize);
            read.parity = ComboValue(m_parity);
            read.stopBits = ComboValue(m_stopBits);
            read.flowType = ComboValue(m_flowType);
            read.rtsControl = ComboValue(m_rts);
            read.dtrControl = ComboValue(m_dtr);
            read.custom = m_custom->text().toStdString();
            read.used = m_used->isChecked();
            read.ctsFlow = m_cts->isChecked();
            read.dsrFlow = m_dsrFlow->isChecked();
            read.dsrSensitivity = m_dsrSens->isChecked();
            m_settings = read;
        } else {
            // Load keeps values that the block does not mention. A port without a group therefore
            // appears with the previous port's settings, but unused and without rules.
            m_settings.Load(m_strBlock, m_nPort);
            Load();
        }
        m_nPort = TextToUnsigned(m_portText->text().toStdString());
    }
    // The flag holds for one pass; the next call exchanges the controls again.
    m_bCopy = false;
    EnableFlowControls();
    if (!save) return true;
    // The grid's rules (an edit in progress ends first).
    m_grid->CommitCellEditor();
    m_grid->EndEdit();
    m_settings.rules.clear();
    for (int row = 0; row < m_grid->GetNumberRows(); ++row)
        m_settings.rules.push_back(
            {m_grid->Table().Text(0, row), m_grid->Table().Text(1, row), m_grid->Table().Text(2, row)});
    m_strBlock = m_settings.Save(m_strBlock, portAtStart);
    CControlDoc* doc = nullptr;
    // The device gets the new block on each saving pass, not just on closing. Without a document
    // or such a device the change remains in m_strBlock.
    if (GetDocument(doc))
        if (const auto device = doc->GetDataAcquire().GetDeviceList().FindByName(kDeviceName))
            device->SetLoadedParams(m_strBlock);
    return true;
}

void CSerialWizardDlg::Load() {
    SetComboText(m_baud, m_settings.baud);
    SetComboText(m_byteSize, m_settings.byteSize);
    SetComboText(m_parity, m_settings.parity);
    SetComboText(m_stopBits, m_settings.stopBits);
    SetComboText(m_flowType, m_settings.flowType);
    SetComboText(m_rts, m_settings.rtsControl);
    SetComboText(m_dtr, m_settings.dtrControl);
    m_eol->setText(QString::number(m_settings.eolChar));
    m_fixedLength->setText(QString::number(m_settings.fixedLength));
    m_timeout->setText(QString::number(m_settings.timeout));
    m_custom->setText(QString::fromStdString(m_settings.custom));
    m_used->setChecked(m_settings.used != 0);
    m_cts->setChecked(m_settings.ctsFlow != 0);
    m_dsrFlow->setChecked(m_settings.dsrFlow != 0);
    m_dsrSens->setChecked(m_settings.dsrSensitivity != 0);
    // The row count is set first, so every rule has its row and leftover rows of the previous port
    // disappear. The table takes the column before the row, the rules the row before the column.
    m_grid->SetNumberRows(static_cast<int>(m_settings.rules.size()));
    for (size_t row = 0; row < m_settings.rules.size(); ++row)
        for (int column = 0; column < 3; ++column)
            m_grid->Table().SetText(column, static_cast<int>(row), m_settings.rules[row][static_cast<size_t>(column)]);
    m_grid->RedrawAll();
}

// Offers the current port as the starting value; port is written only when the prompt is accepted.
bool CSerialWizardDlg::AskPort(const QString& prompt, double& port) {
    CValuePromptDlg dialog(this);
    dialog.SetPrompt(prompt);
    dialog.SetValue(m_nPort);
    if (dialog.exec() != QDialog::Accepted) return false;
    port = dialog.Value();
    return true;
}

namespace {
QString WholeText(double value) {
    char text[64];
    // Writes no decimals and no exponent, so UpdateData can read the port back from the box.
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}
} // namespace

void CSerialWizardDlg::OnSelect() {
    // The old port's edits are saved before the number changes, and the second pass loads the new
    // port's group. Cancelling the prompt keeps the old port, already saved.
    if (!UpdateData(true)) return;
    double port = 0;
    if (!AskPort("Enter new port:", port)) return;
    m_portText->setText(WholeText(port));
    m_nPort = static_cast<uint32_t>(static_cast<int32_t>(port));
    UpdateData(false);
}

void CSerialWizardDlg::OnCopy() {
    if (!UpdateData(true)) return;
    double port = 0;
    if (!AskPort("Enter port to copy to:", port)) return;
    m_portText->setText(WholeText(port));
    m_nPort = static_cast<uint32_t>(static_cast<int32_t>(port));
    // From port 1 to port 4, the first pass saved port 1 and left its values in m_settings. With
    // the flag set, the next pass writes them as port 4's group without reading the controls, and
    // the last one loads port 4 from the block. The wizard then stays on port 4.
    m_bCopy = true;
    UpdateData(true);
    UpdateData(false);
}

void CSerialWizardDlg::OnMonitor() {
    // Saving first means the device already has the settings on screen when the monitor opens.
    if (!UpdateData(true)) return;
    if (!m_used->isChecked()) {
        DeviceMessageBox(this, "Port not active, nothing to monitor.  Please select 'Use this Port' and try again.");
        return;
    }
    CSerialMonitorDialog monitor(this);
    monitor.m_strConnection = m_strConnection;
    monitor.m_strPort = m_portText->text().toStdString();
    monitor.m_bUsed = true;
    monitor.exec();
}

void CSerialWizardDlg::accept() {
    // A refused number keeps the window open, and the port is remembered only after a successful
    // save.
    if (!UpdateData(true)) return;
    SetRegistryNumber(static_cast<int>(m_nPort), kPortSetting, "");
    CHelpExpressionDlg::accept();
}

void CSerialWizardDlg::closeEvent(QCloseEvent* event) {
    // Closing by the window frame is handled like the "Close" button, so edits are saved. The
    // event is ignored because accept decides whether the window goes away.
    event->ignore();
    accept();
}

void RunSerialDeviceWizard(const std::string& connectionName) {
    CSerialWizardDlg wizard(connectionName, IFrameServices::DialogParent());
    // OnInitDialog is called by hand between construction and exec, so a failed start shows a
    // message and no empty window.
    if (!wizard.OnInitDialog()) {
        DeviceMessageBox(IFrameServices::DialogParent(), "The serial device wizard needs the device \"Serial\" on the connection \"" +
                                                connectionName + "\", which has none.");
        return;
    }
    wizard.exec();
}
