#pragma once
#include <QString>
#include <string>
#include <vector>

#include "shell/help_dialog.h"

class CExpressionEdit;
class CExpressionFormater;
class QLabel;

// "Select:": one expression box under a label the caller sets (for example "Channel:"),
// completing from the names its mode lists and the texts given; OK takes the box's whole
// text as the result.
class CSelectPickerDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialogId = 26049, kPrompt = 1109, kExpression = 1555 };

    explicit CSelectPickerDlg(QWidget* parent = nullptr);
    ~CSelectPickerDlg() override;

    QString m_strLabel;
    int32_t m_nCompletionMode = 3;
    std::vector<std::string> m_arCompletions;
    std::string m_strResult;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<CExpressionFormater> m_formater;
    QLabel* m_label;
    CExpressionEdit* m_box;
    bool m_bInitialised = false;
};
