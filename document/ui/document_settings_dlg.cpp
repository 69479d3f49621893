/*
 * Builds the form that edits a document's settings and the smaller form that asks for one password
 * change. For the first, SetSettings keeps a copy of the settings and fills the controls from it.
 * Its accept takes the password rows through ApplyPasswordRows and, once they pass, writes the
 * controls back into that copy for the caller to fetch. The six check boxes are tied to their
 * settings by array position alone, so the constructor, SetSettings and accept must list them in
 * the same order. The second form checks nothing and hands its three texts over as a row.
 */
#include "document/ui/document_settings_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

namespace {

QLineEdit* HiddenEdit(QWidget* parent, int id, const char* name) {
    auto* edit = Named(new QLineEdit(parent), id, name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The validator is a child of the edit and goes with it. It blocks letters while typing but still
// lets an unfinished text such as a lone minus sign, or no text, stand in the edit.
QLineEdit* NumberEdit(QWidget* parent, int id, const char* name) {
    auto* edit = Named(new QLineEdit(parent), id, name);
    edit->setValidator(new QIntValidator(edit));
    return edit;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

} // namespace

CDocumentSettingsDlg::CDocumentSettingsDlg(QWidget* parent) : CHelpDialog(parent, "DocumentSettings") {
    Named(this, kDialogId, "documentSettings");
    setWindowTitle(ResourceText(kDialogId, "Kelvara Document Settings"));
    auto* form = new QGridLayout;
    const struct {
        int id;
        const char* name;
        const char* text;
    } flags[6] = {{kEnableDde, "enableDde", "Enable DD&E:"},
                  {kDisableBroadcast, "disableBroadcast", "Disable &Broadcast:"},
                  {kDisableReboot, "disableReboot", "Disable &Reboot/Restart:"},
                  {kFullScreen, "fullScreen", "Load in Full Screen:"},
                  {kSafeMode, "safeMode", "Load in Safe mode:"},
                  {kAcquireMode, "acquireMode", "Load in Acquire mode:"}};
    // Two flags share a grid row, each taking a label column and a box column. For i = 3 the row
    // is 3 / 2 = 1, the label goes to column 2 and the box to column 3.
    for (int i = 0; i < 6; ++i) {
        auto* box = Named(new QCheckBox(this), flags[i].id, flags[i].name);
        auto* label = new QLabel(flags[i].text, this);
        label->setBuddy(box);
        form->addWidget(label, i / 2, (i % 2) * 2);
        form->addWidget(box, i / 2, (i % 2) * 2 + 1);
        // The position in m_flags is the link to the setting: SetSettings and accept walk their
        // own lists by the same index.
        m_flags[static_cast<size_t>(i)] = box;
    }
    m_persistPath = new QLineEdit(this);
    Named(m_persistPath, kPersistPath, "persistPath");
    form->addWidget(new QLabel(ResourceText(kDialogId, "Channel Persist Path:"), this), 3, 0);
    // Spans the three columns right of its label, so the path edit ends level with the second
    // column of check boxes.
    form->addWidget(m_persistPath, 3, 1, 1, 3);
    m_autoPersist = NumberEdit(this, kAutoPersist, "autoPersist");
    form->addWidget(new QLabel(ResourceText(kDialogId, "Auto Persistence Timer:"), this), 4, 0);
    form->addWidget(m_autoPersist, 4, 1);
    form->addWidget(new QLabel(ResourceText(kDialogId, "seconds"), this), 4, 2);
    auto* size = new QGroupBox(ResourceText(kDialogId, "Runtime Window Size:"), this);
    auto* sizeForm = new QGridLayout(size);
    m_width = NumberEdit(size, kWidth, "width");
    m_height = NumberEdit(size, kHeight, "height");
    sizeForm->addWidget(new QLabel(ResourceText(kDialogId, "Width:"), size), 0, 0);
    sizeForm->addWidget(m_width, 0, 1);
    sizeForm->addWidget(new QLabel(ResourceText(kDialogId, "pixels"), size), 0, 2);
    sizeForm->addWidget(new QLabel(ResourceText(kDialogId, "Height:"), size), 1, 0);
    sizeForm->addWidget(m_height, 1, 1);
    sizeForm->addWidget(new QLabel(ResourceText(kDialogId, "pixels"), size), 1, 2);

    auto* passwords = new QGroupBox(ResourceText(kDialogId, "Passwords:"), this);
    auto* grid = new QGridLayout(passwords);
    const char* columns[3] = {ResourceText(kDialogId, "&Old Password:"),
                              ResourceText(kDialogId, "&New Password:"), ResourceText(kDialogId, "&Retype:")};
    const char* rows[4] = {
        ResourceText(kDialogId, "Document Editing:"), ResourceText(kDialogId, "Full Connection:"),
        ResourceText(kDialogId, "Slim Connection:"), ResourceText(kDialogId, "Runtime / Acquire Switch:")};
    // Kept in an array because the edits they lead to do not exist yet; the buddies are set after
    // the rows are built.
    QLabel* headings[3];
    for (int c = 0; c < 3; ++c) {
        headings[c] = new QLabel(columns[c], passwords);
        grid->addWidget(headings[c], 0, c + 1);
    }
    for (int r = 0; r < 4; ++r) {
        auto* label = new QLabel(rows[r], passwords);
        grid->addWidget(label, r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            // The row and column pick the edit's id and name from the header's tables, and the
            // same pair finds it in m_passwords. Row 1, column 2 is the full connection's retype
            // edit, id 1256.
            QLineEdit* edit = HiddenEdit(passwords, kPasswordEdits[r][c], kPasswordNames[r][c]);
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

// Has to come before the dialog is shown, since accept starts from the passwords stored here. The
// whole structure is copied first, so a field without a control comes back from Settings
// unchanged.
void CDocumentSettingsDlg::SetSettings(const SDocumentSettings& settings) {
    m_settings = settings;
    const int32_t flags[6] = {settings.enableDde,  settings.disableBroadcast, settings.disableReboot,
                              settings.fullScreen, settings.loadInSafeMode,   settings.loadInAcquireMode};
    // Any nonzero flag shows as checked, and accept stores a checked box as 1, so a flag that came
    // in as 5 goes back as 1.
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

// The password rows are settled before anything else is written. A refusal therefore leaves
// m_settings as it was, check boxes and numbers included.
void CDocumentSettingsDlg::accept() {
    std::array<SPasswordRow, 4> rows;
    for (size_t r = 0; r < 4; ++r)
        rows[r] = {Text(m_passwords[r][0]), Text(m_passwords[r][1]), Text(m_passwords[r][2])};
    // ApplyPasswordRows works on this copy, so m_settings takes the new passwords only after it
    // has returned true for the rows together.
    std::array<std::string, 4> passwords = m_settings.passwords;
    std::string message;
    if (!ApplyPasswordRows(rows, passwords, message)) {
        ShowMessage(QString::fromStdString(message));
        // Leaving without the base class's accept keeps the dialog open with the typed text in
        // place.
        return;
    }
    m_settings.passwords = passwords;
    // Pointers into m_settings in the order of m_flags; a setting moved here must move in the
    // constructor and in SetSettings too.
    int32_t* flags[6] = {&m_settings.enableDde,  &m_settings.disableBroadcast, &m_settings.disableReboot,
                         &m_settings.fullScreen, &m_settings.loadInSafeMode,   &m_settings.loadInAcquireMode};
    for (size_t i = 0; i < 6; ++i)
        *flags[i] = m_flags[i]->isChecked() ? 1 : 0;
    m_settings.persistPath = Text(m_persistPath);
    // toInt gives 0 for text that is not a number, so an emptied interval, width or height is
    // stored as 0.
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
    Named(this, kDialogId, "documentPassword");
    setWindowTitle(ResourceText(kDialogId, "Document Password Settings"));
    m_old = HiddenEdit(this, kOld, "oldPassword");
    m_new = HiddenEdit(this, kNew, "newPassword");
    m_retype = HiddenEdit(this, kRetype, "retypePassword");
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
    // The button row is shared with other dialogs, so the caption is replaced here, after the row
    // has been built and if the button is found.
    if (auto* ok = FindControl<QPushButton>(this, kOK)) ok->setText(ResourceText(kDialogId, "&OK"));
    layout->addLayout(buttons);
}

// Old, new, retyped: the same field order accept uses for its rows. The texts are passed on as
// typed, without trimming or comparing.
SPasswordRow CDocPasswordDlg::Row() const {
    return {Text(m_old), Text(m_new), Text(m_retype)};
}
