/*
 * Shows the web access settings in a modal form and returns the edited values as a new structure.
 * InstallNubravaSettingsDialog registers a runner that opens this form on request, so the code
 * asking for the settings needs no knowledge of the dialog.
 */
#include "document/ui/nubrava_settings_dlg.h"
#include "core/resource_text.h"
#include "shell/control_id.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

CNubravaSettingsDlg::CNubravaSettingsDlg(const SNubravaSettings& settings, QWidget* parent)
    : QDialog(parent), m_detailedStatus(new QCheckBox(ResourceText(0, "Display Detailed Status in Command / Alert"), this)),
      m_host(new QLineEdit(QString::fromStdString(settings.host), this)),
      m_hostName(new QLineEdit(QString::fromStdString(settings.hostName), this)) {
    setObjectName("CNubravaSettingsDlg");
    setWindowTitle(ResourceText(0, "Real-time Web Access"));
    m_detailedStatus->setObjectName("detailedStatus");
    m_detailedStatus->setChecked(settings.detailedStatus != 0);
    Named(m_host, kHost, "host");
    Named(m_hostName, kHostName, "hostName");
    auto* about = new QLabel(
        "Real-time Web Access sends the values your document hands it to the cloud data service, "
        "where you can watch them from anywhere.",
        this);
    about->setWordWrap(true);
    auto* hosts = new QLabel(
        "Leave the host and host name as they are unless you reach the service through a proxy: "
        "then the host is the proxy and the host name the service's own.",
        this);
    hosts->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The button exists because it was requested when the box was made; button() returns null for
    // one that was not.
    Named(buttons->button(QDialogButtonBox::Ok), kOK, "ok");
    Named(buttons->button(QDialogButtonBox::Cancel), kCancel, "cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* host = new QLabel(ResourceText(0, "Host:"), this);
    host->setBuddy(m_host);
    auto* hostName = new QLabel(ResourceText(0, "Host Name:"), this);
    hostName->setBuddy(m_hostName);
    auto* grid = new QGridLayout(this);
    // The texts and the check box span both columns, leaving the label and edit pairs to set the
    // column widths.
    grid->addWidget(about, 0, 0, 1, 2);
    grid->addWidget(m_detailedStatus, 1, 0, 1, 2);
    grid->addWidget(hosts, 2, 0, 1, 2);
    grid->addWidget(host, 3, 0);
    grid->addWidget(m_host, 3, 1);
    grid->addWidget(hostName, 4, 0);
    grid->addWidget(m_hostName, 4, 1);
    grid->addWidget(buttons, 5, 0, 1, 2);
    // Extra width goes to the edits while the labels keep their size.
    grid->setColumnStretch(1, 1);
    setMinimumWidth(420);
}

// Starts from a default structure rather than the one the dialog was opened with, so a field not
// set here has its default value.
SNubravaSettings CNubravaSettingsDlg::Settings() const {
    SNubravaSettings settings;
    settings.host = m_host->text().toStdString();
    settings.hostName = m_hostName->text().toStdString();
    settings.detailedStatus = m_detailedStatus->isChecked() ? 1 : 0;
    return settings;
}

void InstallNubravaSettingsDialog(QWidget* parent) {
    // The runner may outlive the window. QPointer turns null when the widget is deleted, and the
    // dialog then opens without a parent instead of using a dangling pointer.
    QPointer<QWidget> owner(parent);
    SetNubravaSettingsDialogRunner([owner](SNubravaSettings& settings) {
        CNubravaSettingsDlg dialog(settings, owner.data());
        // Cancelling returns before the assignment, so the caller's settings stay as they were.
        if (dialog.exec() != QDialog::Accepted) return false;
        settings = dialog.Settings();
        return true;
    });
}
