#include "document/ui/document_settings_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

QLineEdit* HiddenEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLineEdit* NumberEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setValidator(new QIntValidator(edit));
    return edit;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

} // namespace

CDocumentSettingsDlg::CDocumentSettingsDlg(QWidget* parent) : CHelpDialog(parent, "DocumentSettings") {
    setObjectName("255");
    setWindowTitle(ResourceText(255, "Kelvara Document Settings"));
    auto* form = new QGridLayout;
    const std::pair<int, const char*> flags[6] = {
        {kEnableDde, "Enable DD&E:"},       {kDisableBroadcast, "Disable &Broadcast:"},
        {kDisableReboot, "Disable &Reboot/Restart:"}, {kFullScreen, "Load in Full Screen:"},
        {kSafeMode, "Load in Safe mode:"},  {kAcquireMode, "Load in Acquire mode:"}};
    for (int i = 0; i < 6; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QString::number(flags[i].first));
        auto* label = new QLabel(flags[i].second, this);
        label->setBuddy(box);
        form->addWidget(label, i / 2, (i % 2) * 2);
        form->addWidget(box, i / 2, (i % 2) * 2 + 1);
        m_flags[static_cast<size_t>(i)] = box;
    }
    m_persistPath = new QLineEdit(this);
    m_persistPath->setObjectName(QString::number(kPersistPath));
    form->addWidget(new QLabel(ResourceText(255, "Channel Persist Path:"), this), 3, 0);
    form->addWidget(m_persistPath, 3, 1, 1, 3);
    m_autoPersist = NumberEdit(this, kAutoPersist);
    form->addWidget(new QLabel(ResourceText(255, "Auto Persistence Timer:"), this), 4, 0);
    form->addWidget(m_autoPersist, 4, 1);
    form->addWidget(new QLabel(ResourceText(255, "seconds"), this), 4, 2);
    auto* size = new QGroupBox(ResourceText(255, "Runtime Window Size:"), this);
    auto* sizeForm = new QGridLayout(size);
    m_width = NumberEdit(size, kWidth);
    m_height = NumberEdit(size, kHeight);
    sizeForm->addWidget(new QLabel(ResourceText(255, "Width:"), size), 0, 0);
    sizeForm->addWidget(m_width, 0, 1);
    sizeForm->addWidget(new QLabel(ResourceText(255, "pixels"), size), 0, 2);
    sizeForm->addWidget(new QLabel(ResourceText(255, "Height:"), size), 1, 0);
    sizeForm->addWidget(m_height, 1, 1);
    sizeForm->addWidget(new QLabel(ResourceText(255, "pixels"), size), 1, 2);

    auto* passwords = new QGroupBox(ResourceText(255, "Passwords:"), this);
    auto* grid = new QGridLayout(passwords);
    const char* columns[3] = {ResourceText(255, "&Old Password:"), ResourceText(255, "&New Password:"), ResourceText(255, "&Retype:")};
    const char* rows[4] = {ResourceText(255, "Document Editing:"), ResourceText(255, "Full Connection:"), ResourceText(255, "Slim Connection:"), ResourceText(255, "Runtime / Acquire Switch:")};
    QLabel* headings[3];
    for (int c = 0; c < 3; ++c) {
        headings[c] = new QLabel(columns[c], passwords);
        grid->addWidget(headings[c], 0, c + 1);
    }
    for (int r = 0; r < 4; ++r) {
        auto* label = new QLabel(rows[r], passwords);
        grid->addWidget(label, r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            QLineEdit* edit = HiddenEdit(passwords, kPasswordEdits[r][c]);
            grid->addWidget(edit, r + 1, c + 1);
            m_passwords[static_cast<size_t>(r)][static_cast<size_t>(c)] = edit;
            // The switch row is kept but not shown.
            if (r == 3) edit->hide();
        }
        if (r == 3) label->hide();
    }
    // A column's key goes to its first row.
    for (size_t c = 0; c < 3; ++c)
        headings[c]->setBuddy(m_passwords[0][c]);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(size);
    layout->addWidget(passwords);
    layout->addLayout(AddOkCancelRow(*this));
}

void CDocumentSettingsDlg::SetSettings(const SDocumentSettings& settings) {
    m_settings = settings;
    const int32_t flags[6] = {settings.enableDde,  settings.disableBroadcast, settings.disableReboot,
                              settings.fullScreen, settings.loadInSafeMode,   settings.loadInAcquireMode};
    for (size_t i = 0; i < 6; ++i)
        m_flags[i]->setChecked(flags[i] != 0);
    m_persistPath->setText(QString::fromStdString(settings.persistPath));
    m_autoPersist->setText(QString::number(settings.autoPersist));
    m_width->setText(QString::number(settings.runtimeWidth));
    m_height->setText(QString::number(settings.runtimeHeight));
    for (auto& row : m_passwords)
        for (QLineEdit* edit : row)
            edit->clear();
}

void CDocumentSettingsDlg::accept() {
    std::array<SPasswordRow, 4> rows;
    for (size_t r = 0; r < 4; ++r)
        rows[r] = {Text(m_passwords[r][0]), Text(m_passwords[r][1]), Text(m_passwords[r][2])};
    std::array<std::string, 4> passwords = m_settings.passwords;
    std::string message;
    if (!ApplyPasswordRows(rows, passwords, message)) {
        ShowMessage(QString::fromStdString(message));
        return;
    }
    m_settings.passwords = passwords;
    int32_t* flags[6] = {&m_settings.enableDde,  &m_settings.disableBroadcast, &m_settings.disableReboot,
                         &m_settings.fullScreen, &m_settings.loadInSafeMode,   &m_settings.loadInAcquireMode};
    for (size_t i = 0; i < 6; ++i)
        *flags[i] = m_flags[i]->isChecked() ? 1 : 0;
    m_settings.persistPath = Text(m_persistPath);
    m_settings.autoPersist = m_autoPersist->text().toInt();
    m_settings.runtimeWidth = m_width->text().toInt();
    m_settings.runtimeHeight = m_height->text().toInt();
    CHelpDialog::accept();
}

void CDocumentSettingsDlg::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, "Kelvara", text, QMessageBox::Ok, this);
    box.setObjectName("SettingsMessage");
    box.exec();
}

CDocPasswordDlg::CDocPasswordDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("26076");
    setWindowTitle(ResourceText(26076, "Document Password Settings"));
    m_old = HiddenEdit(this, 1028);
    m_new = HiddenEdit(this, 1027);
    m_retype = HiddenEdit(this, 1255);
    auto* form = new QGridLayout;
    const std::pair<const char*, QLineEdit*> rows[3] = {
        {"&Old Password", m_old}, {"&New Password:", m_new}, {"&Retype:", m_retype}};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(rows[i].first, this);
        label->setBuddy(rows[i].second);
        form->addWidget(label, i, 0);
        form->addWidget(rows[i].second, i, 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QHBoxLayout* buttons = AddOkCancelRow(*this);
    if (auto* ok = findChild<QPushButton*>("1")) ok->setText(ResourceText(26076, "&OK"));
    layout->addLayout(buttons);
}

SPasswordRow CDocPasswordDlg::Row() const {
    return {Text(m_old), Text(m_new), Text(m_retype)};
}
