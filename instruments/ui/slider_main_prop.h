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

// The slider's "Main" page: the set target, range, update interval, track style and
// colour, end margins, reversed scale, orientation, the pointer's size, colour and style,
// the look and the speed key. A click on a radio stores its number and checks the radio
// of each group's value (a value outside a group's numbers checks none). Load fills the
// controls from m_data, Save reads them back (false, with the box at fault named, when a
// number does not read).
class CSliderMainProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 28186,
        kSpeedKey = 1024,
        kBackground = 1042,
        kTrackColor = 1043,
        kRangeMin = 1224,
        kRangeMax = 1226,
        kPointerSize = 1227,
        kPointerMargin = 1228,
        kTransparent = 1229,
        kEndsMargin = 1232,
        kActiveColor = 1252,
        kPointerStyleBar = 1253,
        kPointerStyleBarLine = 1254,
        kPointerColor = 1255,
        kPointerStyleColoredBar = 1256,
        kPointerStyleNotUsed = 1257,
        kArrowStep = 1258,
        kPageStep = 1259,
        kMouseWheel = 1260,
        kReverse = 1261,
        kTrackStyleBevelLowered = 1263,
        kTrackStyleBevelRaised = 1264,
        kUpdateRate = 1265,
        kPointerStyleLed = 1504,
        kPointerStyleArrow = 1505,
        kTrackStyleBox = 1506,
        kTrackStyleLine = 1507,
        kOrientationVertical = 1508,
        kOrientationHorizontal = 1510,
        kSetChannel = 1555
    };

    CSliderMainProp(CExpressionFormater* formater, QWidget* parent = nullptr);

    void Load();
    bool Save();

    SSliderSheet m_data;

private:
    void ShowRadios();

    CExpressionEdit* m_setChannel;
    QLineEdit* m_rangeMin;
    QLineEdit* m_rangeMax;
    QLineEdit* m_updateRate;
    std::array<QRadioButton*, 4> m_trackStyle;
    CColorButton* m_trackColor;
    QLineEdit* m_endsMargin;
    QCheckBox* m_reverse;
    QCheckBox* m_transparent;
    CColorButton* m_background;
    QLineEdit* m_speedKey;
    std::array<QRadioButton*, 2> m_orientation;
    QLineEdit* m_pointerSize;
    QLineEdit* m_pointerMargin;
    CColorButton* m_pointerColor;
    std::array<QRadioButton*, 6> m_pointerStyle; // the sixth, "Not used", is hidden
    QLineEdit* m_arrowStep;
    QLineEdit* m_pageStep;
    QLineEdit* m_mouseWheel;
    CColorButton* m_activeColor;
};
