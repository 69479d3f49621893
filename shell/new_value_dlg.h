#pragma once
#include <string>

#include "shell/help_dialog.h"

class CDialogButton;
class CKeyboardDlg;
class QLabel;
class QLineEdit;

// The "New Value" prompt: a caption, a prompt line and one value, masked with "*" in
// password mode. With bounds, OK refuses a value outside them with a message and the
// prompt stays open; a bound equal to the value passes, and a text that is no number
// passes any minimum and fails any maximum. The caller sets what it needs before running
// it and reads Value() after OK.
class CNewValueDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kValue = 1061, kPrompt = 1109 };
    explicit CNewValueDlg(QWidget* parent = nullptr);
    CNewValueDlg(const QString& caption, const QString& prompt, const QString& value, bool password,
                 QWidget* parent = nullptr);

    // An empty prompt keeps "&New Value:". Without a caption the title is what the prompt
    // asks (PromptTitle), so the window never goes by the program's name alone.
    void SetPromptText(const QString& prompt);
    void SetValueText(const QString& value);
    void SetCaption(const QString& caption);
    void SetPasswordMode(bool password);
    QString Value() const;
    // Empty texts are not checked.
    void SetRange(const QString& minimum, const QString& maximum);
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void PlaceKeyboard();

    QLabel* m_prompt;
    QLineEdit* m_edit;
    CDialogButton* m_ok;
    CDialogButton* m_cancel;
    QString m_caption;
    QString m_minimum, m_maximum;
    CKeyboardDlg* m_keyboard = nullptr; // the on-screen keyboard opened above the prompt, or null
};

// A prompt's window title from its prompt line: "&New Value:" gives "New Value" (the
// mnemonic marks and the trailing colon go).
QString PromptTitle(const QString& prompt);

// Compares a typed password with the stored one in time that does not depend on where
// they differ.
bool PasswordMatches(const std::string& typed, const std::string& stored);
