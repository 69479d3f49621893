#pragma once
#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class CDialogButton;
class CExpressionEdit;
class CQRFormater;
class QLabel;
class QTimer;

// The expression editor enlarged: a multi-line expression box with the caller's
// formatter and placeholders, and a result line that follows the expression's value,
// refreshed every half second while the dialog is open. The caller sets the text before
// running it and reads it back after OK.
class CExpressionExpandDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRefreshTimer = 135;
    static constexpr int kRefreshMilliseconds = 500;

    enum EControl : int { kExpression = 1056, kResult = 1556 };
    explicit CExpressionExpandDlg(QWidget* parent = nullptr);
    ~CExpressionExpandDlg() override;

    void accept() override;

    QString m_strText;
    CQRFormater* m_pFormater = nullptr;
    std::vector<std::string> m_replacements;
    std::vector<std::string> m_placeholders;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitDialog();

    QLabel* m_result;
    CDialogButton* m_ok;
    CDialogButton* m_cancel;
    CExpressionEdit* m_editor;
    QTimer* m_timer;
    bool m_initialised = false;
};
