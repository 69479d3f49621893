/*
 * Lets the user edit the scale ticks and their labels on a page that knob and slider sheets share.
 * The owner sets m_data, calls Load to fill the controls, and calls Save before taking m_data
 * back. Tick orientation and minor tick alignment are written to m_data on the click, all other
 * values only by Save. A flag in the data hides the orientation group for owners that have no use
 * for it.
 */
#include "instruments/ui/slider_ticks_prop.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "instruments/ui/instrument_fields.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"

using namespace InstrumentFields;

// Each array position is the number stored for that radio. In the texts given here every caption
// has its own shortcut letter, although the words repeat: the three "Show?" boxes use S, H and W,
// and the three colours C, R and O. A new caption should keep clear of the letters in use.
CSliderTicksProp::CSliderTicksProp(QWidget* parent)
    : QWidget(parent), m_margin(Edit(this, kMargin, "margin")),
      m_orientationGroup(new QGroupBox(ResourceText(0, "Tick Orientation:"), this)),
      m_orientation{
          Radio(this, ResourceText(0, "Bottom Right"), kOrientationBottomRight, "orientationBottomRight"),
          Radio(this, ResourceText(0, "Top Left"), kOrientationTopLeft, "orientationTopLeft")},
      m_showLabels(Check(this, ResourceText(0, "&Show?"), kShowLabels, "showLabels")),
      m_labelPrecision(Edit(this, kLabelPrecision, "labelPrecision")),
      m_labelMargin(Edit(this, kLabelMargin, "labelMargin")),
      m_labelColor(ColorButton(this, kLabelColor, "labelColor")),
      m_showMajor(Check(this, ResourceText(0, "S&how?"), kShowMajor, "showMajor")),
      m_majorCount(Edit(this, kMajorCount, "majorCount")),
      m_majorLength(Edit(this, kMajorLength, "majorLength")),
      m_majorColor(ColorButton(this, kMajorColor, "majorColor")),
      m_showMinor(Check(this, ResourceText(0, "Sho&w?"), kShowMinor, "showMinor")),
      m_minorCount(Edit(this, kMinorCount, "minorCount")),
      m_minorLength(Edit(this, kMinorLength, "minorLength")),
      m_minorColor(ColorButton(this, kMinorColor, "minorColor")),
      m_align{Radio(this, ResourceText(0, "Inside"), kAlignInside, "alignInside"),
              Radio(this, ResourceText(0, "Center"), kAlignCenter, "alignCenter"),
              Radio(this, ResourceText(0, "Outside"), kAlignOutside, "alignOutside")} {
    Named<QWidget>(this, kPage, "sliderTicks");
    Named(m_orientationGroup, kOrientationGroup, "orientationGroup");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    Row(top, 0, ResourceText(kPage, "&Margin:"), m_margin);
    layout->addLayout(top);
    auto* orientation = new QHBoxLayout(m_orientationGroup);
    for (QRadioButton* radio : m_orientation) {
        // The radios are made as children of the page and move into the group, so hiding the group
        // in Load hides them too.
        radio->setParent(m_orientationGroup);
        orientation->addWidget(radio);
    }
    layout->addWidget(m_orientationGroup);

    auto* labels = new QGroupBox(ResourceText(kPage, "Ticks Label:"), this);
    auto* labelGrid = new QGridLayout(labels);
    labelGrid->addWidget(m_showLabels, 0, 0);
    Row(labelGrid, 1, ResourceText(kPage, "&Precision:"), m_labelPrecision);
    Row(labelGrid, 2, ResourceText(kPage, "Mar&gin:"), m_labelMargin);
    Row(labelGrid, 3, ResourceText(kPage, "&Color:"), m_labelColor);
    layout->addWidget(labels);

    auto* major = new QGroupBox(ResourceText(kPage, "Major Ticks:"), this);
    auto* majorGrid = new QGridLayout(major);
    majorGrid->addWidget(m_showMajor, 0, 0);
    Row(majorGrid, 1, ResourceText(kPage, "Cou&nt:"), m_majorCount);
    Row(majorGrid, 2, ResourceText(kPage, "&Length:"), m_majorLength);
    Row(majorGrid, 3, ResourceText(kPage, "Colo&r:"), m_majorColor);
    layout->addWidget(major);

    auto* minor = new QGroupBox(ResourceText(kPage, "Minor Ticks:"), this);
    auto* minorGrid = new QGridLayout(minor);
    minorGrid->addWidget(m_showMinor, 0, 0);
    Row(minorGrid, 1, ResourceText(kPage, "Coun&t:"), m_minorCount);
    Row(minorGrid, 2, ResourceText(kPage, "L&ength:"), m_minorLength);
    Row(minorGrid, 3, ResourceText(kPage, "C&olor:"), m_minorColor);
    auto* align = new QHBoxLayout;
    // This row has no parent widget yet; adding it to minorGrid below puts the radios under the
    // Minor Ticks box, apart from the orientation radios.
    for (QRadioButton* radio : m_align) align->addWidget(radio);
    minorGrid->addLayout(align, 4, 0, 1, 2);
    layout->addWidget(minor);
    // Takes up spare height, so the groups stay together at the top of a taller sheet.
    layout->addStretch(1);

    // The loop index is captured by value as the number to store: 0 for "Bottom Right", 1 for "Top
    // Left".
    for (int i = 0; i < 2; ++i)
        connect(m_orientation[i], &QRadioButton::clicked, this, [this, i] {
            m_data.tickOrientation = i;
            ShowRadios();
        });
    // The same for the alignment: 0 is "Inside", 1 "Center" and 2 "Outside". Refreshing only the
    // radios leaves unsaved text in the boxes alone.
    for (int i = 0; i < 3; ++i)
        connect(m_align[i], &QRadioButton::clicked, this, [this, i] {
            m_data.MinorTickAlign = i;
            ShowRadios();
        });
}

// Compares each position with the stored number, so a MinorTickAlign of 2 checks m_align[2], and a
// 3 matches none of them.
void CSliderTicksProp::ShowRadios() {
    for (int i = 0; i < 2; ++i) m_orientation[i]->setChecked(m_data.tickOrientation == i);
    for (int i = 0; i < 3; ++i) m_align[i]->setChecked(m_data.MinorTickAlign == i);
}

void CSliderTicksProp::Load() {
    // Decided on each Load, so the flag must be in m_data by then. The orientation itself is kept
    // even when the group is hidden, because Save starts from a copy of m_data.
    m_orientationGroup->setVisible(!m_data.hideOrientation);
    Show(m_margin, m_data.TicksMargin);
    // Any nonzero value shows as checked; Save writes it back as 1.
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

// Reads all the numbers into a copy before taking the other controls, and returns false at the
// first box that does not read. m_data is then still as it was, apart from radio clicks made
// earlier.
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
    // The only place where this method changes m_data. The copy also carries tickOrientation,
    // MinorTickAlign and hideOrientation through, none of which is read from a control here.
    m_data = d;
    return true;
}
