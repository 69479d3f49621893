/*
 * Lets the user choose a device command and fill in its parameters, starting from an existing
 * parameter text. The caller sets the text, the filter and the device id before the dialog is
 * shown; Fill then lists the matching commands, OnCommandChange builds the grid rows for the
 * chosen one, and Fill writes the parsed values over them. After OK, ResultText joins the command
 * and the rows into a new text, so it has to be called while the dialog object still exists.
 */
#include "channels/ui/channel_params_dlg.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "channels/channel_table_rows.h"
#include "core/object_clone.h"
#include "core/resource_text.h"
#include "devices/data_acquire.h"
#include "devices/ui/command_param_grid.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

CChannelParamsDlg::CChannelParamsDlg(QWidget* parent)
    : CHelpDialog(parent, "ChannelParams"), m_commands(new QComboBox(this)), m_grid(new CCommandParamGrid(this)) {
    Named(this, kDialogId, "channelParameters");
    setWindowTitle(ResourceText(kDialogId, "Channel Parameters"));
    Named(m_commands, kCommandList, "commandList");
    m_commands->setEditable(false);
    auto* label = new QLabel(ResourceText(kDialogId, "&Command:"), this);
    label->setBuddy(m_commands);
    auto* placeholder = new QFrame(this);
    Named(placeholder, kGridPlace, "gridPlace");
    placeholder->setMinimumSize(460, 180);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(label, 0, 0);
    top->addWidget(m_commands, 0, 1);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);
    layout->addWidget(placeholder, 1);
    layout->addLayout(AddOkCancelRow(*this));
    // The grid takes its place from the frame, so it is attached after the frame has been put into
    // the layout.
    m_grid->AttachGrid(placeholder);
    // Only a choice by the user raises activated, so Fill calls OnCommandChange itself after it
    // has set the index.
    connect(m_commands, &QComboBox::activated, this, [this] { OnCommandChange(); });
}

CChannelParamsDlg::~CChannelParamsDlg() = default;

CDeviceList& CChannelParamsDlg::Devices() {
    CControlDoc* document = nullptr;
    if (GetDocument(document) && document) return document->GetDataAcquire().GetDeviceList();
    return m_ownDevices;
}

// Filling waits until the dialog is shown, because the caller sets the members it depends on after
// construction.
void CChannelParamsDlg::showEvent(QShowEvent* event) {
    Fill();
    CHelpDialog::showEvent(event);
}

// The order matters: the list must exist before a command can be selected, and the selection must
// have built its rows before the parsed values can be placed in them.
void CChannelParamsDlg::Fill() {
    m_commands->clear();
    CDeviceList& devices = Devices();
    std::string first;
    std::vector<std::string> names;
    for (size_t i = 0; i < devices.GetCommandCount(); ++i) {
        const CDeviceCommand* command = devices.GetCommandAt(i);
        if (!command || command->GetDeviceId() != m_nDeviceId || command->GetIOTypeName() != m_strCommandFilter)
            continue;
        // This is the first match in the device list's order, before sorting. With "Write" listed
        // ahead of "Read", "Write" is preselected although "Read" stands on top of the box.
        if (first.empty()) first = command->GetName();
        names.push_back(command->GetName());
    }
    // The list keeps its entries sorted.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) m_commands->addItem(QString::fromStdString(name));

    const SCommandParamText parsed = ParseCommandParamText(m_strParamText);
    const std::string chosen = parsed.command.empty() ? first : parsed.command;
    // A text whose command is not offered gives index -1, and the grid then stays empty.
    m_commands->setCurrentIndex(
        chosen.empty() ? -1 : m_commands->findText(QString::fromStdString(chosen), Qt::MatchStartsWith));
    OnCommandChange();
    CGridTable& table = m_grid->Table();
    // Values are matched to rows by label. An item without a matching row is dropped, a row
    // without an item keeps what FillGrid gave it, and of two items with the same label the later
    // one stays.
    for (const auto& [label, value] : parsed.items)
        for (int row = 0; row < table.Rows(); ++row)
            if (table.Text(0, row) == label) table.SetText(1, row, value);
    m_grid->RedrawAll();
}

// Rebuilds the grid from nothing, so values entered for the previous command are gone. The
// parameters are cloned, and editing them in the grid leaves the device's own command untouched.
// Without a known command the grid is filled from an empty list.
void CChannelParamsDlg::OnCommandChange() {
    m_strCommand = m_commands->currentText().toStdString();
    m_grid->Params().clear();
    if (const CDeviceCommand* command = m_strCommand.empty() ? nullptr : Devices().FindCommand(m_nDeviceId, m_strCommand)) {
        for (const CCommandParam* param : command->m_params) {
            CCommandParam* copy = nullptr;
            if (param && CloneObject(param, copy)) m_grid->Params().emplace_back(copy);
        }
    }
    m_grid->FillGrid();
}

void CChannelParamsDlg::accept() {
    // Cell editing ends before the dialog closes, because ResultText reads the cells from the
    // table afterwards.
    m_grid->EndEdit();
    m_strCommand = m_commands->currentText().toStdString();
    CHelpDialog::accept();
}

std::vector<std::pair<std::string, std::string>> CChannelParamsDlg::ParamRows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    const CGridTable& table = m_grid->Table();
    for (int row = 0; row < table.Rows(); ++row) rows.emplace_back(table.Text(0, row), table.Text(1, row));
    return rows;
}

std::string CChannelParamsDlg::ResultText() const { return BuildCommandParamText(m_strCommand, ParamRows()); }
