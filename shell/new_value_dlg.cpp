/*
 * Builds and runs a one-value prompt, with two free functions beside it that compare passwords and
 * turn prompt texts into window titles. The short constructor creates the widgets; the long one
 * delegates to it and then goes through the setters. OK ends in accept(), which checks the text
 * against the bounds kept by SetRange before it lets the dialog close. Showing and moving the
 * window both lead to PlaceKeyboard, which keeps the on-screen keyboard attached to the prompt.
 */
#include "shell/new_value_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/main_thread_calls.h"
#include "core/number_format.h"
#include "document/global_accessors.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/keyboard_bar.h"
#include "core/resource_text.h"

CNewValueDlg::CNewValueDlg(QWidget* parent)
    : CHelpDialog(parent), m_prompt(new QLabel(ResourceText(0, "&New Value:"), this)), m_edit(new QLineEdit(this)),
      m_ok(new CDialogButton(this, ResourceText(0, "OK"))), m_cancel(new CDialogButton(this, ResourceText(0, "Cancel"))) {
    setObjectName("CNewValueDlg");
    Named(m_prompt, kPrompt, "prompt");
    // The buddy lets the prompt's mnemonic, Alt+N for the default text, put the focus in the edit
    // box.
    m_prompt->setBuddy(m_edit);
    Named(m_edit, kValue, "value");
    Named(m_ok, kOkButton, "ok");
    Named(m_cancel, kCancelButton, "cancel");
    m_ok->setDefault(true);
    // accept is virtual, so this click runs the range check of CNewValueDlg::accept.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    // 262 by 58 dialog units.
    resize(393, 94);
}

CNewValueDlg::CNewValueDlg(const QString& caption, const QString& prompt, const QString& value, bool password,
                           QWidget* parent)
    : CNewValueDlg(parent) {
    SetCaption(caption);
    SetPromptText(prompt);
    SetValueText(value);
    SetPasswordMode(password);
}

void CNewValueDlg::SetPromptText(const QString& prompt) {
    if (!prompt.isEmpty()) m_prompt->setText(prompt);
}

void CNewValueDlg::SetValueText(const QString& value) { m_edit->setText(value); }

void CNewValueDlg::SetCaption(const QString& caption) {
    m_caption = caption;
    if (!caption.isEmpty()) setWindowTitle(caption);
}

void CNewValueDlg::SetPasswordMode(bool password) {
    m_edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    // 42 is the character code of "*"; the empty sheet drops the mask again.
    m_edit->setStyleSheet(password ? "lineedit-password-character: 42;" : "");
}

void CNewValueDlg::showEvent(QShowEvent* event) {
    // Worked out at show time, so that the prompt text set last counts, whatever the order of the
    // setters.
    if (m_caption.isEmpty()) setWindowTitle(PromptTitle(m_prompt->text()));
    CHelpDialog::showEvent(event);
    // Bit 1 of the keyboard word: value prompts bring the on-screen keyboard along.
    if (!m_keyboard && (GetOnScreenKeyboard() & 2) != 0) {
        // Created at most once per dialog and owned by it as a child, so it goes when the dialog
        // goes.
        m_keyboard = new CKeyboardDlg(this);
        Named(m_keyboard, CKeyboardDlg::kDialogId, "keyboard");
        m_keyboard->show();
    }
    PlaceKeyboard();
}

void CNewValueDlg::moveEvent(QMoveEvent* event) {
    CHelpDialog::moveEvent(event);
    PlaceKeyboard();
}

void CNewValueDlg::PlaceKeyboard() {
    // Above the prompt: its bottom edge on the prompt's top edge, the same left edge.
    if (!m_keyboard) return;
    const QRect prompt = frameGeometry();
    const QRect keyboard = m_keyboard->frameGeometry();
    // Both rectangles include the window frames, as move() does for a window: a prompt with its
    // top at 300 and a keyboard 200 high put the keyboard at 100.
    m_keyboard->move(prompt.left(), prompt.top() - keyboard.height());
}

QString CNewValueDlg::Value() const {
    return m_edit->text();
}

void CNewValueDlg::SetRange(const QString& minimum, const QString& maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
}

// Both comparisons are strict: with a minimum of 5, 5 passes and 4 is refused. Returning before
// QDialog::accept leaves the dialog open with the typed text still in it.
void CNewValueDlg::accept() {
    const double value = TextToNumber(m_edit->text().toStdString());
    if (!m_minimum.isEmpty() && value < TextToNumber(m_minimum.toStdString())) {
        AlertMessageBox(ResourceText(244, "Value must be greater than ") + m_minimum.toStdString(), "", 0);
        return;
    }
    if (!m_maximum.isEmpty() && value > TextToNumber(m_maximum.toStdString())) {
        AlertMessageBox(ResourceText(244, "Value must be less than ") + m_maximum.toStdString(), "", 0);
        return;
    }
    QDialog::accept();
}

bool PasswordMatches(const std::string& typed, const std::string& stored) {
    // Every byte of the longer text is looked at, whatever matched before.
    const size_t length = std::max(typed.size(), stored.size());
    // Starts at 1 for unequal lengths, because the shorter text is padded with zeros below and a
    // longer one ending in zero bytes would otherwise match.
    unsigned char difference = typed.size() == stored.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char a = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        const unsigned char b = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        // OR keeps each difference found, so the loop needs no early exit.
        difference |= static_cast<unsigned char>(a ^ b);
    }
    return difference == 0;
}

QString PromptTitle(const QString& prompt) {
    QString title;
    for (qsizetype i = 0; i < prompt.size(); ++i) {
        if (prompt[i] == '\n') break;
        if (prompt[i] == '&') {
            // The increment skips the second mark, so "Save && Exit:" gives "Save & Exit"; a lone
            // mark is dropped.
            if (i + 1 < prompt.size() && prompt[i + 1] == '&') title += prompt[++i]; // "&&" is one "&"
            continue;
        }
        title += prompt[i];
    }
    // Trimmed before the colon test so that "Value: " still loses its colon, and again afterwards
    // for the blank left by "Value :".
    title = title.trimmed();
    if (title.endsWith(':')) title.chop(1);
    return title.trimmed();
}
