/*
 * Lets the user edit the document's web settings in a modal dialog and hands them back only on OK.
 * The constructor fills one box for each setting from the struct it is given, and Settings()
 * builds a new struct from the boxes. The installed runner joins the two: it opens a dialog on the
 * caller's settings, runs it and overwrites them once it is accepted.
 */
#include "document/ui/web_settings_dlg.h"
#include "core/resource_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <limits>

namespace {

QLineEdit* TextBox(const char* name, const std::string& text) {
    auto* box = new QLineEdit(QString::fromStdString(text));
    box->setObjectName(name);
    return box;
}

// The validator limits typing to digits in the range from 0 to the maximum. It is a child of the
// box and is deleted with it.
QLineEdit* NumberBox(const char* name, uint32_t value, int maximum) {
    auto* box = new QLineEdit(QString::number(value));
    box->setObjectName(name);
    box->setValidator(new QIntValidator(0, maximum, box));
    return box;
}

QCheckBox* Tick(const char* name, const char* text, bool ticked) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    box->setChecked(ticked);
    return box;
}

// toUInt() gives 0 for text that is no number, so a cleared box reads as 0.
uint32_t Number(const QLineEdit* box) {
    return box->text().toUInt();
}

} // namespace

CWebSettingsDlg::CWebSettingsDlg(const SWebSettings& settings, QWidget* parent) : QDialog(parent) {
    setObjectName("CWebSettingsDlg");
    setWindowTitle(ResourceText(0, "Web Settings"));
    // QIntValidator takes int bounds, so the unsigned settings without a limit of their own stop
    // at 2147483647.
    constexpr int kAny = std::numeric_limits<int32_t>::max();
    m_active = Tick("active", "&Active?", settings.active);
    m_path = TextBox("path", settings.path);
    m_defaultFile = TextBox("defaultFile", settings.defaultFile);
    m_port = NumberBox("port", settings.port, 65535);
    m_user = TextBox("user", settings.user);
    m_password = TextBox("password", settings.password);
    m_password->setEchoMode(QLineEdit::Password);
    m_maxImageWidth = NumberBox("maxImageWidth", settings.maxImageWidth, kAny);
    m_maxImageHeight = NumberBox("maxImageHeight", settings.maxImageHeight, kAny);
    m_maxConnections = NumberBox("maxConnections", settings.maxConnections, kAny);
    m_jpegQuality = NumberBox("jpegQuality", settings.jpegQuality, kAny);
    m_fastJpeg = Tick("fastJpeg", "&Fast JPEG?", settings.fastJpeg);

    auto* form = new QFormLayout;
    form->addRow(m_active);
    // A text label becomes its box's buddy, so the letter after "&" moves the focus to that box.
    form->addRow(ResourceText(0, "Website &Path:"), m_path);
    form->addRow(ResourceText(0, "Default &File:"), m_defaultFile);
    form->addRow(ResourceText(0, "Po&rt:"), m_port);
    form->addRow(ResourceText(0, "&User Name:"), m_user);
    form->addRow(ResourceText(0, "Pa&ssword:"), m_password);
    form->addRow(ResourceText(0, "Max Image &Width:"), m_maxImageWidth);
    form->addRow(ResourceText(0, "Max Image &Height:"), m_maxImageHeight);
    form->addRow(ResourceText(0, "Ma&x Connections:"), m_maxConnections);
    form->addRow(ResourceText(0, "&JPEG Quality"), m_jpegQuality);
    form->addRow(m_fastJpeg);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Setting the layout on the dialog makes the boxes its children; until then they have no
    // parent to delete them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_active, &QCheckBox::toggled, this, [this] { FollowActive(); });
    // Tick() set the box before the signal was connected, so the first state has to be applied by
    // hand.
    FollowActive();
}

void CWebSettingsDlg::FollowActive() {
    const bool on = m_active->isChecked();
    for (QWidget* box : std::initializer_list<QWidget*>{m_path, m_defaultFile, m_port, m_user, m_password,
                                                         m_maxImageWidth, m_maxImageHeight, m_maxConnections,
                                                         m_jpegQuality, m_fastJpeg})
        box->setEnabled(on);
}

// Disabled boxes are read too: with "&Active?" unticked, a port of 8080 still comes back as 8080.
// A new setting must be copied here as well, or the value given to the constructor is lost on OK.
SWebSettings CWebSettingsDlg::Settings() const {
    SWebSettings settings;
    settings.active = m_active->isChecked();
    settings.path = m_path->text().toStdString();
    settings.defaultFile = m_defaultFile->text().toStdString();
    settings.port = static_cast<uint16_t>(Number(m_port));
    settings.user = m_user->text().toStdString();
    settings.password = m_password->text().toStdString();
    settings.maxImageWidth = Number(m_maxImageWidth);
    settings.maxImageHeight = Number(m_maxImageHeight);
    settings.maxConnections = Number(m_maxConnections);
    settings.jpegQuality = Number(m_jpegQuality);
    settings.fastJpeg = m_fastJpeg->isChecked();
    return settings;
}

void InstallWebSettingsDialog(QWidget* parent) {
    // The runner may outlive the window. The QPointer then turns null and the dialog opens without
    // a parent, where a plain pointer would dangle.
    QPointer<QWidget> owner(parent);
    SetWebSettingsDialogRunner([owner](SWebSettings& settings) {
        CWebSettingsDlg dialog(settings, owner.data());
        // On Cancel the caller's settings stay as they were.
        if (dialog.exec() != QDialog::Accepted) return false;
        settings = dialog.Settings();
        return true;
    });
}
