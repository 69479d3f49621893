#pragma once
// The "LED Component" dialog of the four LEDs: the expression, the two colours, the
// transparency, background and speed key, the bevel and (for the arrow only) the style.
// The fields in m_data fill the controls when it runs; OK takes them back (the hidden head
// size and body length must read as integers), Cancel leaves m_data as it was. A click on
// a style or bevel radio stores its number, saves the dialog and fills it again, so that
// exactly the radio of each current value is checked (none for a value outside the list).
#include <QString>
#include <array>
#include <memory>

#include "instruments/led_dialog.h"
#include "shell/help_dialog.h"

class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

class CLEDComponentDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 26110,
        kSpeedKey = 1024,
        kBackground = 1042,
        kExpression = 1159,
        kTransparent = 1229,
        kBevelNone = 1488,
        kBevelRaised = 1489,
        kBevelLowered = 1490,
        kInactive = 1514,
        kActive = 1515,
        kHeadSize = 1516,
        kBodyLength = 1517,
        kStyleLeft = 1518,
        kStyleRight = 1519,
        kStyleUp = 1520,
        kStyleDown = 1521,
        kStyleLeftRight = 1522,
        kStyleUpDown = 1523,
        kStyleGroup = 1533
    };

    explicit CLEDComponentDlg(const SLEDDialog& data, QWidget* parent = nullptr);
    ~CLEDComponentDlg() override;

    int exec() override;

    SLEDDialog m_data;

public slots:
    void accept() override;

private:
    void Load();
    bool Save();

    std::unique_ptr<CExpressionFormater> m_formater;
    CExpressionEdit* m_expression;
    CColorButton *m_active, *m_inactive, *m_background;
    QCheckBox* m_transparent;
    QLineEdit *m_speedKey, *m_headSize, *m_bodyLength;
    QGroupBox* m_styleGroup;
    // In the order of the style numbers 0 to 5 and the bevel numbers 0 to 2.
    std::array<QRadioButton*, 6> m_styles{};
    std::array<QRadioButton*, 3> m_bevels{};
};

// Makes this dialog the one the LEDs open, over the window given.
void InstallLEDDialogs(QWidget* owner);
