#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

// The "New Value" prompt: a caption, a prompt line and one value, masked in password mode.
class CNewValueDlg : public QDialog {
    Q_OBJECT

public:
    CNewValueDlg(const QString& caption, const QString& prompt, const QString& value, bool password,
                 QWidget* parent = nullptr);

    QString Value() const;
    QLabel* Prompt() const { return m_prompt; }
    QLineEdit* Edit() const { return m_edit; }

private:
    QLabel* m_prompt;
    QLineEdit* m_edit;
};

// Compares a typed password with the stored one in time that does not depend on where
// they differ.
bool PasswordMatches(const std::string& typed, const std::string& stored);
