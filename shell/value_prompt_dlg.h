#pragma once
#include <QDialog>

class CKeyboardDlg;
class QLabel;
class QLineEdit;

// The number prompt: a prompt line above one number, titled with what it asks
// (PromptTitle). OK takes the number; a text that is no number is refused with a message
// and the prompt stays open.
class CValuePromptDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int { kValue = 1061, kPrompt = 1109 };
    explicit CValuePromptDlg(QWidget* parent = nullptr);

    // Before the prompt runs: the prompt text (empty: "&New Value:") and the value shown.
    void SetPrompt(const QString& prompt);
    void SetValue(double value);
    // After OK: the number entered.
    double Value() const { return m_value; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void PlaceKeyboard();

    QLabel* m_prompt;
    QLineEdit* m_edit;
    double m_value = 0;
    CKeyboardDlg* m_keyboard = nullptr; // the on-screen keyboard opened below the prompt, or null
};
