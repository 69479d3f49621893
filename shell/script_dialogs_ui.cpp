/*
 * Turns script requests into modal Qt dialogs over the parent widget and their outcome back into
 * plain numbers, strings and flags. Each call blocks in the dialog's own event loop until the user
 * answers. Text crosses as UTF-8 in std::string, and the colour, entry and file calls write their
 * output argument only after the user accepts.
 */
#include "shell/script_dialogs_ui.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "shell/controls/color_button.h"
#include "shell/main_frame.h"
#include "shell/new_value_dlg.h"
#include "shell/web_dialogs.h"

int CShellScriptDialogs::MessageBox(const std::string& text, int buttons) {
    using B = QMessageBox;
    // Indexed by the script's button code, so the order is part of the interface: code 3 is Yes,
    // No and Cancel.
    static const B::StandardButtons kSets[] = {B::Ok,         B::Ok | B::Cancel,          B::Abort | B::Retry | B::Ignore,
                                               B::Yes | B::No | B::Cancel, B::Yes | B::No, B::Retry | B::Cancel};
    // An unknown code shows nothing and returns 0, a value that no answered box returns.
    if (buttons < 0 || buttons > 5) return 0;
    QMessageBox box(QMessageBox::NoIcon, "Kelvara", QString::fromStdString(text), kSets[buttons], m_parent);
    box.setObjectName("ScriptMessageBox");
    // Script text is shown as typed; markup in it, such as <b>, is not interpreted.
    box.setTextFormat(Qt::PlainText);
    // Qt's button values are bit flags, so they are mapped to the small numbers scripts get: No in
    // a box of code 4 returns 7.
    switch (box.exec()) {
    case B::Ok:
        return 1;
    case B::Cancel:
        return 2;
    case B::Abort:
        return 3;
    case B::Retry:
        return 4;
    case B::Ignore:
        return 5;
    case B::Yes:
        return 6;
    case B::No:
        return 7;
    default:
        // Closed without a button: the box's escape button.
        return kSets[buttons].testFlag(B::Cancel) ? 2 : (buttons == 4 ? 7 : 1);
    }
}

// The colour goes through CColorButton both ways, so the script gets it back in the packing it
// passed in.
bool CShellScriptDialogs::SelectColor(uint32_t initial, uint32_t& chosen) {
    QColorDialog dialog(CColorButton::ToQColor(initial), m_parent);
    dialog.setObjectName("ColorSelectDialog");
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    chosen = CColorButton::FromQColor(dialog.selectedColor());
    return true;
}

bool CShellScriptDialogs::Entry(const SEntryDialog& request, std::string& text) {
    const QString title = request.title.empty() ? QStringLiteral("New Value") : QString::fromStdString(request.title);
    CNewValueDlg dialog(title, QString::fromStdString(request.prompt), QString::fromStdString(request.value), false,
                        m_parent);
    dialog.SetRange(QString::fromStdString(request.minimum), QString::fromStdString(request.maximum));
    dialog.SetHelpTopic(QString::fromStdString(request.helpFile));
    if (dialog.exec() != QDialog::Accepted) return false;
    text = dialog.Value().toStdString();
    return true;
}

// Works only when the parent is the main frame; otherwise it returns false and leaves the text
// alone. With a main frame the text is overwritten even when the note comes back empty, and the
// result is then false.
bool CShellScriptDialogs::QuickNote(std::string& text) {
    auto* frame = qobject_cast<CMainFrame*>(m_parent);
    if (!frame) return false;
    const QString note = frame->AddQuickNote();
    text = note.toStdString();
    return !note.isEmpty();
}

void CShellScriptDialogs::HelpWindow(const SHelpWindowRequest& request) {
    CHelpWindowDlg dialog(QString::fromStdString(request.page), request.left, request.top, request.right,
                          request.bottom, m_parent);
    dialog.exec();
}

bool CShellScriptDialogs::FileDialog(const SFileDialogRequest& request, std::string& path) {
    QFileDialog dialog(m_parent, QString::fromStdString(request.title), QString::fromStdString(request.initialFolder));
    dialog.setObjectName(request.save ? "FileSaveDialog" : "FileOpenDialog");
    // Qt's own dialog: it never changes the process's current folder.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a file that does not exist yet; opening needs one that does.
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.filter.empty()) {
        // The one entry's description and pattern are both the filter text.
        const QString filter = QString::fromStdString(request.filter);
        // Qt takes the patterns from the parentheses: the filter *.txt becomes "*.txt (*.txt)".
        dialog.setNameFilter(filter + " (" + filter + ")");
    }
    if (!request.defaultFile.empty()) dialog.selectFile(QString::fromStdString(request.defaultFile));
    // The list is checked as well, because front() on an empty list is undefined.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().front().toStdString();
    return true;
}
