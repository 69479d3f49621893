#pragma once
// The pages of the display property sheet that several kinds of component share: where a
// symbol stands and turns, the main texts of a value, its size and visibility and the
// split colours of a symbol.
#include <QString>
#include <cstdint>
#include <string>

#include "pages/ui/display_prop_sheet.h"

class CColorButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// A number box of the pages: a 64-bit float, or a 32-bit integer (signed or not).
QLineEdit* MakeNumberBox(QWidget* parent, const QString& objectName);
QSpinBox* MakeIntegerBox(QWidget* parent, const QString& objectName, bool isUnsigned);
double ReadNumber(const QLineEdit& box, double previous);
void ShowNumber(QLineEdit& box, double value);

// "Location": the X and Y position and the rotation as expressions, each with its range
// (pixels, degrees).
class CDisplayLocationProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int { kPageId = 208 };

    explicit CDisplayLocationProp(CDisplayPropSheet& sheet);
    void LoadControls() override;
    void SaveControls() override;

    std::string m_strXLocation, m_strYLocation, m_strRotation;
    double m_dXFrom = 0, m_dXTo = 0, m_dYFrom = 0, m_dYTo = 0, m_dRotationFrom = 0, m_dRotationTo = 0;

private:
    CExpressionEdit* m_boxes[3];
    QLineEdit* m_ranges[6];
};

// "Main": the caption, the value's expression, units, decimal places, font and speed key,
// with the quick buttons that make a value an analog output or a mean.
class CDisplayMainProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int { kPageId = 206, kExpression = 1032, kExpressionLabel = 1279 };

    explicit CDisplayMainProp(CDisplayPropSheet& sheet);
    void LoadControls() override;
    // Also writes the font size into the size page's X range "from".
    void SaveControls() override;

    // "&Analog Out": a channel becomes the caption, its newest value the expression and
    // the one action "Set To" that target. "A&verage": the mean of its last ten values.
    void OnAnalogOut();
    void OnAverage();

    std::string m_strCaption;
    std::string m_strExpression;
    std::string m_strExpressionLabel;
    std::string m_strUnits;
    uint32_t m_nPrecision = 0;
    std::string m_strFont;
    uint32_t m_nFontSize = 0;
    std::string m_strSpeedKey;
    int32_t m_bShowQuickButtons = 1;

private:
    // Saves the controls and asks for a channel of the listing; false on Cancel.
    bool PickChannel(int mode, uint32_t flags, std::string& channel);

    QLineEdit* m_caption;
    CExpressionEdit* m_expression;
    QLabel* m_expressionLabel;
    QLineEdit* m_units;
    QSpinBox* m_precision;
    QComboBox* m_font;
    QSpinBox* m_fontSize;
    QLineEdit* m_speedKey;
    QGroupBox* m_quick;
};

// "Size": the X and Y size, visibility and blink expressions, with the two size ranges.
class CDisplaySizeProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int { kPageId = 209 };

    explicit CDisplaySizeProp(CDisplayPropSheet& sheet);
    void LoadControls() override;
    // Also writes the X range "from" into the main page's font size.
    void SaveControls() override;

    std::string m_strXSize, m_strYSize, m_strVisible, m_strBlink;
    int32_t m_nXFrom = 0, m_nXTo = 0, m_nYFrom = 0, m_nYTo = 0;
    // Set by the caller: a component without a height of its own.
    int32_t m_bNoYSize = 0;

private:
    CExpressionEdit* m_boxes[4];
    QSpinBox* m_ranges[4];
    QLabel* m_units[2];
};

// "Split Colors": the expression and scaling range that split a symbol's picture into an
// active and an inactive part, their colours and the direction.
class CDisplaySplitProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int { kPageId = 28201 };

    explicit CDisplaySplitProp(CDisplayPropSheet& sheet);
    void LoadControls() override;
    void SaveControls() override;

    std::string m_strExpression;
    double m_dFrom = 0, m_dTo = 0;
    uint32_t m_nActiveColor = 0, m_nInactiveColor = 0;
    int32_t m_bHorizontal = 0, m_bReverse = 0;

private:
    CExpressionEdit* m_expression;
    QLineEdit* m_from;
    QLineEdit* m_to;
    CColorButton* m_active;
    CColorButton* m_inactive;
    QCheckBox* m_horizontal;
    QCheckBox* m_reverse;
};
