#include "instruments/ui/slider_ticks_prop.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "instruments/ui/instrument_fields.h"
#include "shell/controls/color_button.h"
#include "core/resource_text.h"

using namespace InstrumentFields;

CSliderTicksProp::CSliderTicksProp(QWidget* parent)
    : QWidget(parent), m_margin(Edit(this, 1242)), m_orientationGroup(new QGroupBox(ResourceText(0, "Tick Orientation:"), this)),
      m_orientation{Radio(this, ResourceText(0, "Bottom Right"), 1509), Radio(this, ResourceText(0, "Top Left"), 1511)},
      m_showLabels(Check(this, ResourceText(0, "&Show?"), 1243)), m_labelPrecision(Edit(this, 1244)), m_labelMargin(Edit(this, 1225)),
      m_labelColor(ColorButton(this, 1251)), m_showMajor(Check(this, ResourceText(0, "S&how?"), 1237)), m_majorCount(Edit(this, 1245)),
      m_majorLength(Edit(this, 1238)), m_majorColor(ColorButton(this, 1246)), m_showMinor(Check(this, ResourceText(0, "Sho&w?"), 1240)),
      m_minorCount(Edit(this, 1239)), m_minorLength(Edit(this, 1241)), m_minorColor(ColorButton(this, 1247)),
      m_align{Radio(this, ResourceText(0, "Inside"), 1248), Radio(this, ResourceText(0, "Center"), 1249), Radio(this, ResourceText(0, "Outside"), 1250)} {
    setObjectName("28187");
    m_orientationGroup->setObjectName("60793");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    Row(top, 0, ResourceText(28187, "&Margin:"), m_margin);
    layout->addLayout(top);
    auto* orientation = new QHBoxLayout(m_orientationGroup);
    for (QRadioButton* radio : m_orientation) {
        radio->setParent(m_orientationGroup);
        orientation->addWidget(radio);
    }
    layout->addWidget(m_orientationGroup);

    auto* labels = new QGroupBox(ResourceText(28187, "Ticks Label:"), this);
    auto* labelGrid = new QGridLayout(labels);
    labelGrid->addWidget(m_showLabels, 0, 0);
    Row(labelGrid, 1, ResourceText(28187, "&Precision:"), m_labelPrecision);
    Row(labelGrid, 2, ResourceText(28187, "Mar&gin:"), m_labelMargin);
    Row(labelGrid, 3, ResourceText(28187, "&Color:"), m_labelColor);
    layout->addWidget(labels);

    auto* major = new QGroupBox(ResourceText(28187, "Major Ticks:"), this);
    auto* majorGrid = new QGridLayout(major);
    majorGrid->addWidget(m_showMajor, 0, 0);
    Row(majorGrid, 1, ResourceText(28187, "Cou&nt:"), m_majorCount);
    Row(majorGrid, 2, ResourceText(28187, "&Length:"), m_majorLength);
    Row(majorGrid, 3, ResourceText(28187, "Colo&r:"), m_majorColor);
    layout->addWidget(major);

    auto* minor = new QGroupBox(ResourceText(28187, "Minor Ticks:"), this);
    auto* minorGrid = new QGridLayout(minor);
    minorGrid->addWidget(m_showMinor, 0, 0);
    Row(minorGrid, 1, ResourceText(28187, "Coun&t:"), m_minorCount);
    Row(minorGrid, 2, ResourceText(28187, "L&ength:"), m_minorLength);
    Row(minorGrid, 3, ResourceText(28187, "C&olor:"), m_minorColor);
    auto* align = new QHBoxLayout;
    for (QRadioButton* radio : m_align) align->addWidget(radio);
    minorGrid->addLayout(align, 4, 0, 1, 2);
    layout->addWidget(minor);
    layout->addStretch(1);

    for (int i = 0; i < 2; ++i)
        connect(m_orientation[i], &QRadioButton::clicked, this, [this, i] {
            m_data.tickOrientation = i;
            ShowRadios();
        });
    for (int i = 0; i < 3; ++i)
        connect(m_align[i], &QRadioButton::clicked, this, [this, i] {
            m_data.MinorTickAlign = i;
            ShowRadios();
        });
}

void CSliderTicksProp::ShowRadios() {
    for (int i = 0; i < 2; ++i) m_orientation[i]->setChecked(m_data.tickOrientation == i);
    for (int i = 0; i < 3; ++i) m_align[i]->setChecked(m_data.MinorTickAlign == i);
}

void CSliderTicksProp::Load() {
    m_orientationGroup->setVisible(!m_data.hideOrientation);
    Show(m_margin, m_data.TicksMargin);
    m_showLabels->setChecked(m_data.ShowTickLabels != 0);
    Show(m_labelPrecision, m_data.TickLabelPrecision);
    Show(m_labelMargin, m_data.TickLabelMargin);
    m_labelColor->SetColor(m_data.TickLabelColor);
    m_showMajor->setChecked(m_data.ShowMajorTicks != 0);
    Show(m_majorCount, m_data.MajorTickCount);
    Show(m_majorLength, m_data.MajorTickLength);
    m_majorColor->SetColor(m_data.MajorTickColor);
    m_showMinor->setChecked(m_data.ShowMinorTicks != 0);
    Show(m_minorCount, m_data.MinorTickCount);
    Show(m_minorLength, m_data.MinorTickLength);
    m_minorColor->SetColor(m_data.MinorTickColor);
    ShowRadios();
}

bool CSliderTicksProp::Save() {
    STicksPage d = m_data;
    if (!Read(m_margin, d.TicksMargin) || !Read(m_labelPrecision, d.TickLabelPrecision) ||
        !Read(m_labelMargin, d.TickLabelMargin) || !Read(m_majorCount, d.MajorTickCount) ||
        !Read(m_majorLength, d.MajorTickLength) || !Read(m_minorCount, d.MinorTickCount) ||
        !Read(m_minorLength, d.MinorTickLength))
        return false;
    d.ShowTickLabels = m_showLabels->isChecked() ? 1 : 0;
    d.TickLabelColor = m_labelColor->GetColor();
    d.ShowMajorTicks = m_showMajor->isChecked() ? 1 : 0;
    d.MajorTickColor = m_majorColor->GetColor();
    d.ShowMinorTicks = m_showMinor->isChecked() ? 1 : 0;
    d.MinorTickColor = m_minorColor->GetColor();
    m_data = d;
    return true;
}
