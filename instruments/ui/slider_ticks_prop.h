#pragma once
#include <QWidget>
#include <array>

#include "instruments/operator_dialogs.h"

class CColorButton;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

// "Ticks": the tick margin, tick orientation (hidden for the knob), the tick labels and the
// major and minor ticks of the slider and the knob. Load fills the controls from m_data,
// Save reads them back (false, with the box at fault named, when a number does not read).
class CSliderTicksProp : public QWidget {
    Q_OBJECT

public:
    explicit CSliderTicksProp(QWidget* parent = nullptr);

    void Load();
    bool Save();

    STicksPage m_data;

private:
    void ShowRadios();

    QLineEdit* m_margin;
    QGroupBox* m_orientationGroup;
    std::array<QRadioButton*, 2> m_orientation;
    QCheckBox* m_showLabels;
    QLineEdit* m_labelPrecision;
    QLineEdit* m_labelMargin;
    CColorButton* m_labelColor;
    QCheckBox* m_showMajor;
    QLineEdit* m_majorCount;
    QLineEdit* m_majorLength;
    CColorButton* m_majorColor;
    QCheckBox* m_showMinor;
    QLineEdit* m_minorCount;
    QLineEdit* m_minorLength;
    CColorButton* m_minorColor;
    std::array<QRadioButton*, 3> m_align;
};
