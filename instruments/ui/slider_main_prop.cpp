/*
 * Lets the user edit the main settings of a slider on one page of a property sheet. The owner sets
 * m_data and calls Load, and on OK calls Save and takes m_data back. Radio clicks go straight into
 * m_data, while text, colours and check boxes stay in their controls until Save. Save therefore
 * starts from a copy of m_data, which brings along the radio choices and the fields this page does
 * not show.
 */
#include "instruments/ui/slider_main_prop.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <initializer_list>

#include "core/resource_text.h"
#include "instruments/ui/instrument_fields.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"

using namespace InstrumentFields;

// Makes every control as a child of the page; the layouts below then place them. Adding a radio to
// a group box's layout makes that box its parent, so any automatic exclusion by Qt stays within
// one group. The position of a radio in its array is the number stored for it, so the order of
// these lists must not change.
CSliderMainProp::CSliderMainProp(CExpressionFormater* formater, QWidget* parent)
    : QWidget(parent), m_setChannel(TargetBox(this, kSetChannel, "setChannel", formater)),
      m_rangeMin(Edit(this, kRangeMin, "rangeMin")), m_rangeMax(Edit(this, kRangeMax, "rangeMax")),
      m_updateRate(Edit(this, kUpdateRate, "updateRate")),
      m_trackStyle{
          Radio(this, ResourceText(0, "Box"), kTrackStyleBox, "trackStyleBox"),
          Radio(this, ResourceText(0, "Line"), kTrackStyleLine, "trackStyleLine"),
          Radio(this, ResourceText(0, "Bevel Lowered"), kTrackStyleBevelLowered, "trackStyleBevelLowered"),
          Radio(this, ResourceText(0, "Bevel Raised"), kTrackStyleBevelRaised, "trackStyleBevelRaised")},
      m_trackColor(ColorButton(this, kTrackColor, "trackColor")),
      m_endsMargin(Edit(this, kEndsMargin, "endsMargin")),
      m_reverse(Check(this, ResourceText(0, "Reverse Scale?"), kReverse, "reverse")),
      m_transparent(Check(this, ResourceText(0, "&Transparent?"), kTransparent, "transparent")),
      m_background(ColorButton(this, kBackground, "background")),
      m_speedKey(Edit(this, kSpeedKey, "speedKey")),
      m_orientation{
          Radio(this, ResourceText(0, "Vertical"), kOrientationVertical, "orientationVertical"),
          Radio(this, ResourceText(0, "Horizontal"), kOrientationHorizontal, "orientationHorizontal")},
      m_pointerSize(Edit(this, kPointerSize, "pointerSize")),
      m_pointerMargin(Edit(this, kPointerMargin, "pointerMargin")),
      m_pointerColor(ColorButton(this, kPointerColor, "pointerColor")),
      m_pointerStyle{
          Radio(this, "LED", kPointerStyleLed, "pointerStyleLed"),
          Radio(this, ResourceText(0, "Arrow"), kPointerStyleArrow, "pointerStyleArrow"),
          Radio(this, ResourceText(0, "Bar"), kPointerStyleBar, "pointerStyleBar"),
          Radio(this, ResourceText(0, "Bar / Line"), kPointerStyleBarLine, "pointerStyleBarLine"),
          Radio(this, ResourceText(0, "Colored Bar"), kPointerStyleColoredBar, "pointerStyleColoredBar"),
          Radio(this, ResourceText(0, "Not used"), kPointerStyleNotUsed, "pointerStyleNotUsed")},
      m_arrowStep(Edit(this, kArrowStep, "arrowStep")), m_pageStep(Edit(this, kPageStep, "pageStep")),
      m_mouseWheel(Edit(this, kMouseWheel, "mouseWheel")),
      m_activeColor(ColorButton(this, kActiveColor, "activeColor")) {
    Named<QWidget>(this, kPage, "sliderMain");
    // The indicator's sizes take digits only.
    for (QLineEdit* box : {m_pointerSize, m_pointerMargin}) box->setValidator(new QIntValidator(0, INT_MAX, box));
    auto* grid = new QGridLayout(this);
    Row(grid, 0, ResourceText(kPage, "Set Channel:"), m_setChannel);
    grid->addWidget(m_setChannel, 0, 1, 1, 4);
    Row(grid, 1, ResourceText(kPage, "&Range:"), m_rangeMin);
    Row(grid, 1, ResourceText(kPage, "&to"), m_rangeMax, 2);
    Row(grid, 2, ResourceText(kPage, "Update Interval:"), m_updateRate);
    grid->addWidget(new QLabel(ResourceText(kPage, "secs"), this), 2, 2);

    auto* track = new QGroupBox(ResourceText(kPage, "Track Style:"), this);
    auto* trackGrid = new QGridLayout(track);
    // Two per row: style 2, "Bevel Lowered", goes to row 1, column 0. The styles fill rows 0 and
    // 1, and the track's other fields follow from row 2.
    for (int i = 0; i < 4; ++i) trackGrid->addWidget(m_trackStyle[i], i / 2, i % 2);
    Row(trackGrid, 2, ResourceText(kPage, "Track Color:"), m_trackColor);
    Row(trackGrid, 3, ResourceText(kPage, "Ends Margin:"), m_endsMargin);
    trackGrid->addWidget(m_reverse, 4, 0, 1, 2);
    grid->addWidget(track, 3, 0, 1, 2);

    auto* orientation = new QGroupBox(ResourceText(kPage, "Orientation:"), this);
    auto* orientationGrid = new QGridLayout(orientation);
    orientationGrid->addWidget(m_orientation[0], 0, 0);
    orientationGrid->addWidget(m_orientation[1], 0, 1);
    grid->addWidget(orientation, 3, 2, 1, 2);

    auto* indicator = new QGroupBox(ResourceText(kPage, "Indicator:"), this);
    auto* indicatorGrid = new QGridLayout(indicator);
    Row(indicatorGrid, 0, ResourceText(kPage, "&Height:"), m_pointerSize);
    // The box labelled as the width edits pointerMargin, and the one labelled as the height edits
    // pointerSize.
    Row(indicatorGrid, 0, ResourceText(kPage, "&Width:"), m_pointerMargin, 2);
    Row(indicatorGrid, 1, ResourceText(kPage, "Color:"), m_pointerColor);
    // Three per row below the two rows of fields: style 4, "Colored Bar", goes to row 2 + 4 / 3 =
    // 3, column 4 % 3 = 1.
    for (int i = 0; i < 6; ++i) indicatorGrid->addWidget(m_pointerStyle[i], 2 + i / 3, i % 3);
    grid->addWidget(indicator, 4, 0, 1, 4);

    grid->addWidget(m_transparent, 5, 0);
    // Starts at column 1 because the transparency check box takes column 0.
    Row(grid, 5, ResourceText(kPage, "&Background:"), m_background, 1);
    Row(grid, 6, ResourceText(kPage, "&Speed Key:"), m_speedKey);
    Row(grid, 7, ResourceText(kPage, "Key - Arrow:"), m_arrowStep);
    Row(grid, 7, ResourceText(kPage, "Key - Page:"), m_pageStep, 2);
    Row(grid, 8, ResourceText(kPage, "Mouse - Wheel:"), m_mouseWheel);
    Row(grid, 8, ResourceText(kPage, "Active Color:"), m_activeColor, 2);
    // Hidden controls still take part in Load and Save, so their stored values pass through an
    // edit. The boxes among them must therefore hold numbers that read, or Save returns false.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m_arrowStep, m_pageStep, m_mouseWheel, m_activeColor, m_pointerStyle[5]})
        hidden->hide();
    // Hides the captions of the hidden controls, found through the label's buddy. It has to run
    // after the loop above and after the rows are laid out. It asks isHidden because isVisible is
    // false for every control while the page is still being built.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() && label->buddy()->isHidden()) label->hide();

    // Each handler captures its own i by value, and that is the number it stores. Only the radios
    // are refreshed afterwards; a full Load would replace text that has been typed but not yet
    // saved.
    for (int i = 0; i < 4; ++i)
        connect(m_trackStyle[i], &QRadioButton::clicked, this, [this, i] {
            m_data.trackStyle = i;
            ShowRadios();
        });
    for (int i = 0; i < 2; ++i)
        connect(m_orientation[i], &QRadioButton::clicked, this, [this, i] {
            // 0 is vertical and 1 is horizontal, as in m_orientation.
            m_data.horizontal = i;
            ShowRadios();
        });
    // Stops at five: the sixth radio is hidden and gets no click handler.
    for (int i = 0; i < 5; ++i)
        connect(m_pointerStyle[i], &QRadioButton::clicked, this, [this, i] {
            m_data.pointerStyle = i;
            ShowRadios();
        });
}

// Sets every radio from m_data, so the groups show the stored numbers whatever the click itself
// did. The pointer loop covers all six: a stored 5 matches the hidden radio, and none of the five
// visible ones is checked.
void CSliderMainProp::ShowRadios() {
    for (int i = 0; i < 4; ++i) m_trackStyle[i]->setChecked(m_data.trackStyle == i);
    for (int i = 0; i < 2; ++i) m_orientation[i]->setChecked(m_data.horizontal == i);
    for (int i = 0; i < 6; ++i) m_pointerStyle[i]->setChecked(m_data.pointerStyle == i);
}

// Overwrites whatever the controls hold, so it belongs after m_data is set and before the user
// starts to edit.
void CSliderMainProp::Load() {
    m_setChannel->m_replacements = m_data.macroTexts;
    m_setChannel->m_placeholders = m_data.macroNames;
    m_setChannel->SetText(m_data.setChannel.c_str());
    Show(m_rangeMin, m_data.rangeMin);
    Show(m_rangeMax, m_data.rangeMax);
    Show(m_updateRate, static_cast<double>(m_data.updateRate));
    m_trackColor->SetColor(m_data.trackColor);
    Show(m_endsMargin, m_data.endsMargin);
    m_reverse->setChecked(m_data.reverseScale != 0);
    m_transparent->setChecked(m_data.transparent != 0);
    m_background->SetColor(m_data.backColor);
    m_speedKey->setText(QString::fromStdString(m_data.speedKey));
    Show(m_pointerSize, m_data.pointerSize);
    Show(m_pointerMargin, m_data.pointerMargin);
    // The pointer's colour box edits inactiveColor; activeColor sits in a box of its own, which is
    // hidden.
    m_pointerColor->SetColor(m_data.inactiveColor);
    Show(m_arrowStep, m_data.arrowStep);
    Show(m_pageStep, m_data.pageStep);
    Show(m_mouseWheel, m_data.mouseWheel);
    m_activeColor->SetColor(m_data.activeColor);
    ShowRadios();
}

// Works on a copy and assigns it to m_data at the end, so a failed read changes nothing there. The
// chain of reads stops at the first box that does not read, and the boxes after it are not tried.
bool CSliderMainProp::Save() {
    SSliderSheet d = m_data;
    if (!Read(m_rangeMin, d.rangeMin) || !Read(m_rangeMax, d.rangeMax) || !Read(m_updateRate, d.updateRate) ||
        !Read(m_endsMargin, d.endsMargin) || !Read(m_pointerSize, d.pointerSize) ||
        !Read(m_pointerMargin, d.pointerMargin) || !Read(m_arrowStep, d.arrowStep) || !Read(m_pageStep, d.pageStep) ||
        !Read(m_mouseWheel, d.mouseWheel))
        return false;
    d.setChannel = m_setChannel->GetText();
    d.trackColor = m_trackColor->GetColor();
    // A flag is stored as 1 or 0, so another nonzero value that Load showed as checked comes back
    // as 1.
    d.reverseScale = m_reverse->isChecked() ? 1 : 0;
    d.transparent = m_transparent->isChecked() ? 1 : 0;
    d.backColor = m_background->GetColor();
    d.speedKey = m_speedKey->text().toStdString();
    d.inactiveColor = m_pointerColor->GetColor();
    d.activeColor = m_activeColor->GetColor();
    m_data = d;
    return true;
}
