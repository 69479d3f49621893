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
    enum EControl : int {
        kPage = 28187,
        kOrientationGroup = 60793,
        kLabelMargin = 1225,
        kShowMajor = 1237,
        kMajorLength = 1238,
        kMinorCount = 1239,
        kShowMinor = 1240,
        kMinorLength = 1241,
        kMargin = 1242,
        kShowLabels = 1243,
        kLabelPrecision = 1244,
        kMajorCount = 1245,
        kMajorColor = 1246,
        kMinorColor = 1247,
        kAlignInside = 1248,
        kAlignCenter = 1249,
        kAlignOutside = 1250,
        kLabelColor = 1251,
        kOrientationBottomRight = 1509,
        kOrientationTopLeft = 1511
    };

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
