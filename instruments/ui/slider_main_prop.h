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
