#pragma once
#include <string>

#include "shell/help_dialog.h"

class QLabel;
class QLineEdit;

// The "New Value" prompt: a caption, a prompt line and one value, masked in password mode.
// With bounds, OK refuses a value outside them with a message and the prompt stays open;
// a bound equal to the value passes, and a text that is no number passes any minimum and
// fails any maximum.
class CNewValueDlg : public CHelpDialog {
    Q_OBJECT

public:
    CNewValueDlg(const QString& caption, const QString& prompt, const QString& value, bool password,
                 QWidget* parent = nullptr);

    QString Value() const;
    // Empty texts are not checked.
    void SetRange(const QString& minimum, const QString& maximum);
    void accept() override;
    QLabel* Prompt() const { return m_prompt; }
    QLineEdit* Edit() const { return m_edit; }

private:
    QLabel* m_prompt;
    QLineEdit* m_edit;
    QString m_minimum, m_maximum;
};

// Compares a typed password with the stored one in time that does not depend on where
// they differ.
bool PasswordMatches(const std::string& typed, const std::string& stored);
