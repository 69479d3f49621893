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
