#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/help_dialog.h"

class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QLineEdit;

// "Three-Way Switch Component": the set target, the step per push, the switch's repeat
// timing while held, whether it writes, and the look and speed key. The owner sets the
// fields, runs it modally and reads them back after OK; the controls are filled from the
// fields when the dialog is run, and OK takes them back only when every number reads
// (else it names the box at fault and stays open). Cancel leaves the fields as they were.
class CThreeWaySwitchDialog : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 28179,
        kSpeedKey = 1024,
        kInterval = 1025,
        kRepeatDelay = 1027,
        kRepeatRate = 1028,
        kBackground = 1042,
        kEnabled = 1059,
        kTransparent = 1229,
        kSetChannel = 1639
    };

    explicit CThreeWaySwitchDialog(QWidget* parent = nullptr);
    ~CThreeWaySwitchDialog() override;

    int exec() override;

    uint32_t m_nBackColor = 0;
    double m_dInterval = 1.0;
    int32_t m_nRepeatDelay = 500;
    int32_t m_nRepeatRate = 50;
    std::string m_strSpeedKey;
    int32_t m_bTransparent = 0;
    int32_t m_bEnabled = 1;
    std::string m_strSetChannel;
    // The completion lists of the set-target box (the component's name lists).
    std::vector<std::string> m_replacements;
    std::vector<std::string> m_placeholders;

public slots:
    void accept() override;

private:
    void FillControls();
    bool ReadControls();

    std::unique_ptr<CExpressionFormater> m_formater;
    CExpressionEdit* m_setChannel;
    QLineEdit* m_interval;
    QLineEdit* m_repeatDelay;
    QLineEdit* m_repeatRate;
    QCheckBox* m_enabled;
    QCheckBox* m_transparent;
    CColorButton* m_background;
    QLineEdit* m_speedKey;
};
