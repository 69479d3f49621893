#pragma once
#include <QString>

#include "shell/controls/expression_formater.h"
#include "shell/help_dialog.h"

class CExpressionEdit;
class QLabel;
class QShowEvent;
class QTimer;

// "Expression": one expression typed in a coloured expression box, under the caller's
// prompt, with a result line that follows the expression's value while the user types and
// is repainted every half second while the dialog shows. The caller sets the prompt and
// the text before running it and reads the text after OK; Cancel leaves it as it was.
class CExpressionDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26115;
    static constexpr int kRefreshTimer = 135;
    static constexpr int kRefreshMilliseconds = 500;
    enum EControl : int { kPrompt = 1109, kExpression = 1555, kResult = 1556 };

    explicit CExpressionDlg(QWidget* parent = nullptr);
    ~CExpressionDlg() override;

    QString m_strPrompt = "&Expression:";
    QString m_strExpression;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_prompt;
    CExpressionEdit* m_editor;
    QLabel* m_result;
    QTimer* m_timer;
    CExpressionFormater m_formater;
    bool m_initialised = false;
};
