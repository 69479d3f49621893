/*
 * Edits the alarm log settings that the caller passes by reference. The constructor copies them
 * into the controls, FollowBoxes keeps the label and the enabled state in step with the two check
 * boxes, and accept writes the result back, so a cancelled dialog leaves the settings as they
 * were. The referenced settings must outlive the dialog.
 */
#include "alarms/ui/alarm_log_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

CAlarmLogDlg::CAlarmLogDlg(CAlarmWindows::SLogSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_label(Named(new QLabel(this), kLabel, "label")),
      m_target(Named(new QLineEdit(QString::fromStdString(settings.target), this), kTarget, "target")),
      m_toDatabase(
          Named(new QCheckBox(ResourceText(0, "Log to Database?"), this), kToDatabase, "toDatabase")),
      m_disable(Named(new QCheckBox(ResourceText(0, "Disable Logging?"), this), kDisable, "disable")) {
    Named(this, kDialogId, "alarmLogFile");
    setWindowTitle(ResourceText(kDialogId, "Set Alarm Log File"));
    m_toDatabase->setChecked(settings.toDatabase);
    // No separate flag says that logging is off: an empty target means it, and accept writes the
    // same form back.
    m_disable->setChecked(settings.target.empty());
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_label, 0, 0);
    layout->addWidget(m_target, 0, 1);
    layout->addWidget(m_toDatabase, 1, 1);
    layout->addWidget(m_disable, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = Named(new CDialogButton(this, ResourceText(kDialogId, "OK")), kOK, "ok");
    ok->setDefault(true);
    auto* cancel = Named(new CDialogButton(this, ResourceText(kDialogId, "Cancel")), kCancel, "cancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 3, 0, 1, 2);
    // accept is virtual, so this connection reaches the override that stores the settings.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_toDatabase, &QCheckBox::clicked, this, &CAlarmLogDlg::FollowBoxes);
    connect(m_disable, &QCheckBox::clicked, this, &CAlarmLogDlg::FollowBoxes);
    // clicked reports user clicks but not setChecked, so the initial state has to be applied here.
    FollowBoxes();
}

void CAlarmLogDlg::FollowBoxes() {
    const bool on = !m_disable->isChecked();
    m_target->setEnabled(on);
    m_toDatabase->setEnabled(on);
    m_label->setText(m_toDatabase->isChecked() ? ResourceText(kDialogId, "DataSource Name:")
                                               : ResourceText(kDialogId, "File Name:"));
}

void CAlarmLogDlg::accept() {
    // Stored even while logging is disabled, so the choice of database or file is kept.
    m_settings.toDatabase = m_toDatabase->isChecked();
    m_settings.target = m_disable->isChecked() ? std::string() : m_target->text().toStdString();
    QDialog::accept();
}
