/*
 * Builds two forms about connections and moves their values in and out. The new-connection form is
 * passive: SetValues and Values copy between a structure and the controls, with no checks. The
 * Ethernet form works through its public members, which the caller sets before exec and reads
 * after it. There exec fills the controls, and accept closes the dialog only if ReadForm could
 * take both numbers.
 */
#include "document/ui/new_connection_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

namespace {

QLineEdit* Edit(QWidget* parent, int id, const char* name) {
    return Named(new QLineEdit(parent), id, name);
}

// The label is the field's buddy, so a key marked with & in its text moves the focus to the field.
// Labels take column 0 and fields column 1.
void AddRow(QWidget* parent, QGridLayout* form, int row, const char* text, QWidget* field) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    form->addWidget(label, row, 0);
    form->addWidget(field, row, 1);
}

// A whole number as the dialogs' integer exchange takes it: optional blanks and sign.
bool ReadInteger(const QString& text, int32_t& value) {
    // Accepts " 502 " as 502 and "-1" as -1. Empty text, "12a" and a number too large for an int
    // fail, and value is then left alone.
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (ok) value = number;
    return ok;
}

} // namespace

CNewConnectionDlg::CNewConnectionDlg(QWidget* parent) : CHelpDialog(parent, "NewConnection") {
    Named(this, kDialogId, "newConnection");
    setWindowTitle(ResourceText(kDialogId, "New Connection"));
    m_name = Edit(this, kName, "name");
    m_address = Edit(this, kAddress, "address");
    m_password = Edit(this, kPassword, "password");
    m_password->setEchoMode(QLineEdit::Password);
    m_full = Named(new QCheckBox(ResourceText(kDialogId, "&Full Stream?"), this), kFull, "fullStream");
    auto* form = new QGridLayout;
    AddRow(this, form, 0, ResourceText(kDialogId, "&Connection Name:"), m_name);
    AddRow(this, form, 1, ResourceText(kDialogId, "&Address:"), m_address);
    AddRow(this, form, 2, ResourceText(kDialogId, "Password:"), m_password);
    // The check box carries its own text, so it needs no label and lines up under the edits.
    form->addWidget(m_full, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(AddOkCancelRow(*this));
    if (auto* ok = FindControl<QPushButton>(this, kOK)) ok->setText(ResourceText(kDialogId, "&OK"));
}

void CNewConnectionDlg::SetValues(const SNewConnection& values) {
    m_name->setText(QString::fromStdString(values.name));
    m_address->setText(QString::fromStdString(values.address));
    m_password->setText(QString::fromStdString(values.password));
    m_full->setChecked(values.full != 0);
}

// The values are listed in the field order of SNewConnection, and the texts are given as typed.
SNewConnection CNewConnectionDlg::Values() const {
    return {m_name->text().toStdString(), m_address->text().toStdString(), m_password->text().toStdString(),
            m_full->isChecked() ? 1 : 0};
}

CEthernetConfigDlg::CEthernetConfigDlg(QWidget* parent) : QDialog(parent) {
    Named(this, kDialogId, "ethernetConfiguration");
    setWindowTitle(ResourceText(kDialogId, "Ethernet Configuration"));
    m_name = Edit(this, kName, "name");
    m_address = Edit(this, kAddress, "address");
    m_port = Edit(this, kPort, "port");
    m_timeout = Edit(this, kTimeout, "timeout");
    auto* form = new QGridLayout;
    AddRow(this, form, 0, ResourceText(kDialogId, "Connection Name:"), m_name);
    AddRow(this, form, 1, ResourceText(kDialogId, "IP Address:"), m_address);
    AddRow(this, form, 2, ResourceText(kDialogId, "Port:"), m_port);
    AddRow(this, form, 3, ResourceText(kDialogId, "Timeout:"), m_timeout);
    // AddRow uses columns 0 and 1, which leaves column 2 for the unit beside the time-out.
    form->addWidget(new QLabel(ResourceText(kDialogId, "(msec)"), this), 3, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(AddOkCancelRow(*this));
    if (auto* save = FindControl<QPushButton>(this, kSave)) save->setText(ResourceText(kDialogId, "&Save"));
    if (auto* cancel = FindControl<QPushButton>(this, kCancel))
        cancel->setText(ResourceText(kDialogId, "&Cancel"));
}

void CEthernetConfigDlg::FillForm() {
    m_name->setText(QString::fromStdString(m_strName));
    m_port->setText(QString::number(m_nPort));
    m_timeout->setText(QString::number(m_nTimeout));
    m_address->setText(QString::fromStdString(m_strAddress));
    m_name->setEnabled(m_bNameEditable != 0);
    m_address->setEnabled(m_bAddressEditable != 0);
}

// All or nothing: the numbers go into locals first, and the members are written only when both
// have been read. With port "502" and time-out "1s", the time-out is refused and m_nPort keeps its
// old value.
bool CEthernetConfigDlg::ReadForm() {
    m_name->setEnabled(m_bNameEditable != 0);
    m_address->setEnabled(m_bAddressEditable != 0);
    int32_t port = 0, timeout = 0;
    // The port comes first, so when both are wrong the message and the focus concern the port.
    for (auto [edit, value] : {std::pair{m_port, &port}, std::pair{m_timeout, &timeout}}) {
        if (ReadInteger(edit->text(), *value)) continue;
        ShowMessage(ResourceText(kDialogId, "Please enter an integer."));
        edit->setFocus();
        // With the refused text selected, the next key typed replaces it.
        edit->selectAll();
        return false;
    }
    m_strName = m_name->text().toStdString();
    m_nPort = port;
    m_nTimeout = timeout;
    m_strAddress = m_address->text().toStdString();
    return true;
}

// The members reach the controls here, so they must be set before this call. Opening the dialog
// with show or open would skip this step.
int CEthernetConfigDlg::exec() {
    FillForm();
    return QDialog::exec();
}

void CEthernetConfigDlg::accept() {
    // On a refusal the base class is not called, so the dialog stays open for another try.
    if (ReadForm()) QDialog::accept();
}

void CEthernetConfigDlg::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::Warning, "Kelvara", text, QMessageBox::Ok, this);
    box.setObjectName("NumberMessage");
    box.exec();
}
