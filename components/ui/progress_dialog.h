#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/help_dialog.h"

class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QSpinBox;

// "Progress Component": the bar's expression, its range, smooth and vertical, and the bar
// and background colours. The fields fill the controls as the dialog opens and are read
// back from them on OK.
class CProgressDialog : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kExpression = 1056,
        kMin = 1224,
        kMax = 1226,
        kBarColor = 1582,
        kBackColor = 1583,
        kSmooth = 1584,
        kVertical = 1585
    };

    explicit CProgressDialog(QWidget* parent = nullptr);
    ~CProgressDialog() override;

    std::string m_strExpression;
    // Completion lists of the expression box: the component's placeholders and replacements.
    std::vector<std::string> m_placeholders;
    std::vector<std::string> m_replacements;
    int32_t m_nMax = 0;
    int32_t m_nMin = 0;
    int32_t m_bSmooth = 0;
    int32_t m_bVertical = 0;
    uint32_t m_nBackColor = 0;
    uint32_t m_nBarColor = 0;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<CExpressionFormater> m_formater;
    CExpressionEdit* m_expression;
    QSpinBox* m_min;
    QSpinBox* m_max;
    QCheckBox* m_smooth;
    QCheckBox* m_vertical;
    CColorButton* m_barColor;
    CColorButton* m_backColor;
    bool m_filled = false;
};
