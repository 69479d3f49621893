/*
 * Builds two small dialogs, one for alert messages and one for program information. The alert
 * dialog is filled through its setters before it is shown, and its two ticks are read back
 * afterwards; it stores no choice itself. The information dialog gets its version text at
 * construction and needs no further calls.
 */
#include "shell/alert_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

CAlertDlg::CAlertDlg(QWidget* parent)
    : CHelpDialog(parent), m_text(new QLabel(this)), m_boxOnly(new QCheckBox(ResourceText(0, "Show in Alert box only"), this)),
      m_allInBox(new QCheckBox(ResourceText(0, "Show all Alerts in Alert box only"), this)), m_ok(new CDialogButton(this, ResourceText(0, "OK"))) {
    setObjectName("CAlertDlg");
    setWindowTitle(ResourceText(0, "Alert"));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    Named(m_text, kText, "text");
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(300);
    // Lets the user mark the message with the mouse and copy it.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Named(m_boxOnly, kBoxOnly, "boxOnly");
    Named(m_allInBox, kAllInBox, "allInBox");
    Named(m_ok, kOkButton, "ok");
    // Enter presses OK, which ends the dialog as accepted.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* message = new QHBoxLayout;
    message->addWidget(icon);
    message->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    // The message row has the stretch, so extra height goes to the text and not to the ticks or
    // the button.
    layout->addLayout(message, 1);
    layout->addWidget(m_boxOnly);
    layout->addWidget(m_allInBox);
    layout->addLayout(buttons);
    // The ticks start hidden; a caller that wants them must call SetShowChoices(true).
    SetShowChoices(false);
}

void CAlertDlg::SetText(const QString& text) {
    m_text->setText(text);
}

// Changes visibility alone: a hidden tick keeps its state, and BoxOnly and AllInBox still report
// it.
void CAlertDlg::SetShowChoices(bool show) {
    m_boxOnly->setVisible(show);
    m_allInBox->setVisible(show);
}

void CAlertDlg::SetBoxOnly(bool on) {
    m_boxOnly->setChecked(on);
}

void CAlertDlg::SetAllInBox(bool on) {
    m_allInBox->setChecked(on);
}

bool CAlertDlg::BoxOnly() const {
    return m_boxOnly->isChecked();
}

bool CAlertDlg::AllInBox() const {
    return m_allInBox->isChecked();
}

// An empty version, which BuildVersion returns when the build defines none, appears as "?.?.?".
CAboutDlg::CAboutDlg(QWidget* parent, const QString& version) : QDialog(parent), m_release(new QLabel(this)) {
    setObjectName("CAboutDlg");
    setWindowTitle(ResourceText(0, "About..."));
    Named(m_release, kRelease, "release");
    m_release->setTextFormat(Qt::PlainText);
    m_release->setText(ResourceText(0, "Kelvara, release ") + (version.isEmpty() ? QStringLiteral("?.?.?") : version));
    auto* rights = new QLabel(ResourceText(0, "Data acquisition, monitoring and process control.\nAll rights reserved."), this);
    Named(rights, kRights, "rights");
    rights->setTextFormat(Qt::PlainText);
    auto* ok = Named(new CDialogButton(this, ResourceText(0, "OK")), kOkButton, "ok");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_release);
    layout->addWidget(rights, 1);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

QString CAboutDlg::BuildVersion() {
#ifdef KV_VERSION
    // KV_VERSION must be a string literal. As the body is here and not in the header, the macro is
    // needed just for compiling this source.
    return QStringLiteral(KV_VERSION);
#else
    return {};
#endif
}
