#pragma once
#include <QWidget>
#include <array>

#include "instruments/operator_dialogs.h"

class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// The knob's "Main" page: the set target, range, angles, jog wheel, update interval, knob
// and indicator styles, position display, colours and speed key. While the jog wheel is on,
// the start and arc boxes are disabled and the direction radios enabled (the other way
// round while it is off). Load fills the controls from m_data, Save reads them back (false,
// with the box at fault named, when a number does not read).
class CKnobMainProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 28188,
        kSpeedKey = 1024,
        kBackground = 1042,
        kRangeMin = 1224,
        kRangeMax = 1226,
        kIndicatorSize = 1227,
        kIndicatorMargin = 1228,
        kTransparent = 1229,
        kUnits = 1230,
        kStartDegrees = 1232,
        kArcLength = 1233,
        kActiveColor = 1252,
        kIndicatorStyleDot = 1253,
        kIndicatorStyleLineCenter = 1254,
        kIndicatorColor = 1255,
        kIndicatorStyleLine = 1256,
        kIndicatorStyleTriangle = 1257,
        kArrowStep = 1258,
        kPageStep = 1259,
        kMouseWheel = 1260,
        kShowPosition = 1261,
        kPrecision = 1262,
        kKnobStyleSunken = 1263,
        kKnobStyleSunkenEdge = 1264,
        kUpdateRate = 1265,
        kJogWheel = 1266,
        kIndicatorStyleDotLowered = 1504,
        kIndicatorStyleDotRaised = 1505,
        kKnobStyleRaisedEdge = 1506,
        kKnobStyleRaised = 1507,
        kDirectionClockwise = 1508,
        kDirectionCounterClockwise = 1509,
        kSetChannel = 1555
    };

    CKnobMainProp(CExpressionFormater* formater, QWidget* parent = nullptr);

    void Load();
    bool Save();

    SKnobSheet m_data;

private:
    void ShowChoices();

    CExpressionEdit* m_setChannel;
    QLineEdit* m_rangeMin;
    QLineEdit* m_rangeMax;
    QLineEdit* m_startDegrees;
    QLineEdit* m_arcLength;
    QCheckBox* m_jogWheel;
    std::array<QRadioButton*, 2> m_direction;
    QLineEdit* m_updateRate;
    std::array<QRadioButton*, 4> m_knobStyle;
    QCheckBox* m_showPosition;
    QLineEdit* m_precision;
    QLineEdit* m_units;
    QLineEdit* m_indicatorSize;
    QLineEdit* m_indicatorMargin;
    CColorButton* m_indicatorColor;
    std::array<QRadioButton*, 6> m_indicatorStyle;
    QCheckBox* m_transparent;
    CColorButton* m_background;
    QLineEdit* m_speedKey;
    QLineEdit* m_arrowStep;
    QLineEdit* m_pageStep;
    QLineEdit* m_mouseWheel;
    CColorButton* m_activeColor;
};
