/*
 * Asks for one number and keeps the dialog open until the text parses as one or the user cancels.
 * SetPrompt and SetValue prepare it, accept parses the text into m_value, and Value reads that.
 * When shown, it may also open an on-screen keyboard, which it then keeps below itself as it
 * moves.
 */
#include "shell/value_prompt_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QDockWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdlib>

#include "document/global_accessors.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/keyboard_bar.h"
#include "shell/main_frame.h"
#include "shell/new_value_dlg.h"
#include "core/resource_text.h"

namespace {

// The number a whole text holds, blanks around it allowed; false for anything else.
bool ParseNumber(const std::string& text, double& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would refuse a
    // good number.
    errno = 0;
    const double parsed = std::strtod(start, &end);
    // No digits at all, or a number out of range such as 1e999.
    if (end == start || errno == ERANGE) return false;
    // strtod skips leading blanks itself; only trailing ones are left. "12 " passes, while "12 kg"
    // stops at the k and is refused.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0') return false;
    value = parsed;
    return true;
}

} // namespace

CValuePromptDlg::CValuePromptDlg(QWidget* parent)
    : QDialog(parent), m_prompt(new QLabel(ResourceText(0, "&New Value:"), this)), m_edit(new QLineEdit(this)) {
    setObjectName("CValuePromptDlg");
    Named(m_prompt, kPrompt, "prompt");
    m_prompt->setBuddy(m_edit);
    Named(m_edit, kValue, "value");
    SetValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addLayout(AddOkCancelRow(*this));
    setMinimumWidth(300);
}

void CValuePromptDlg::SetPrompt(const QString& prompt) {
    m_prompt->setText(prompt.isEmpty() ? QString(ResourceText(0, "&New Value:")) : prompt);
}

void CValuePromptDlg::SetValue(double value) {
    m_value = value;
    // Fifteen significant digits show 0.1 as 0.1, where seventeen would show 0.10000000000000001.
    m_edit->setText(QString::number(value, 'g', 15));
}

void CValuePromptDlg::accept() {
    double value = 0;
    if (!ParseNumber(m_edit->text().toStdString(), value)) {
        AlertMessageBox(ResourceText(0, "Please enter a number."), "", 0);
        m_edit->setFocus();
        m_edit->selectAll();
        // Returning without QDialog::accept keeps the dialog open, with m_value unchanged.
        return;
    }
    m_value = value;
    QDialog::accept();
}

void CValuePromptDlg::showEvent(QShowEvent* event) {
    // Set on showing because SetPrompt may have changed the prompt since construction.
    setWindowTitle(PromptTitle(m_prompt->text()));
    QDialog::showEvent(event);
    // The number prompt brings the keyboard along while the main frame shows its keyboard pane.
    CMainFrame* frame = nullptr;
    // The keyboard is created at most once; later showings find m_keyboard set. As a child of the
    // dialog it is destroyed with it.
    if (!m_keyboard && GetMainFrame(frame) && frame) {
        const QDockWidget* pane = frame->Pane(CMainFrame::kKeyboardPane);
        if (pane && pane->isVisible()) {
            m_keyboard = new CKeyboardDlg(this);
            Named(m_keyboard, CKeyboardDlg::kDialogId, "keyboard");
            m_keyboard->show();
        }
    }
    PlaceKeyboard();
}

void CValuePromptDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    PlaceKeyboard();
}

void CValuePromptDlg::PlaceKeyboard() {
    // Below the prompt: its top edge on the prompt's bottom edge, the same left edge.
    if (!m_keyboard) return;
    const QRect prompt = frameGeometry();
    // QRect::bottom is the last row inside the rectangle: a prompt at 100 and 200 high has bottom
    // 299, so the keyboard starts at 300.
    m_keyboard->move(prompt.left(), prompt.bottom() + 1);
}
