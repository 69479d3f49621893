/*
 * Lays out the knob's page and carries its values between the controls and m_data. Load shows what
 * m_data holds, and Save reads the boxes back into it. Clicks on the jog wheel and the radios take
 * a shorter path: they write m_data at once and call ShowChoices, which updates checks and enabled
 * states but leaves typed text alone. Save therefore starts from a copy of m_data, which already
 * holds the clicked choices.
 */
#include "instruments/ui/knob_main_prop.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/resource_text.h"
#include "instruments/ui/instrument_fields.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"

using namespace InstrumentFields;

// Every control starts with the page as its parent; those placed in a group box's grid are moved
// under that box by Qt. The entries of the three radio arrays must keep their order, because a
// radio's index gives the value stored for it.
CKnobMainProp::CKnobMainProp(CExpressionFormater* formater, QWidget* parent)
    : QWidget(parent), m_setChannel(TargetBox(this, kSetChannel, "setChannel", formater)),
      m_rangeMin(Edit(this, kRangeMin, "rangeMin")), m_rangeMax(Edit(this, kRangeMax, "rangeMax")),
      m_startDegrees(Edit(this, kStartDegrees, "startDegrees")),
      m_arcLength(Edit(this, kArcLength, "arcLength")),
      m_jogWheel(Check(this, ResourceText(0, "&Jog Wheel:"), kJogWheel, "jogWheel")),
      m_direction{Radio(this, ResourceText(0, "Clockwise"), kDirectionClockwise, "directionClockwise"),
                  Radio(this, ResourceText(0, "Counter Clockwise"), kDirectionCounterClockwise,
                        "directionCounterClockwise")},
      m_updateRate(Edit(this, kUpdateRate, "updateRate")),
      m_knobStyle{Radio(this, ResourceText(0, "Raised Edge"), kKnobStyleRaisedEdge, "knobStyleRaisedEdge"),
                  Radio(this, ResourceText(0, "Raised"), kKnobStyleRaised, "knobStyleRaised"),
                  Radio(this, ResourceText(0, "Sunken"), kKnobStyleSunken, "knobStyleSunken"),
                  Radio(this, ResourceText(0, "Sunken Edge"), kKnobStyleSunkenEdge, "knobStyleSunkenEdge")},
      m_showPosition(Check(this, ResourceText(0, "&Show?"), kShowPosition, "showPosition")),
      m_precision(Edit(this, kPrecision, "precision")), m_units(Edit(this, kUnits, "units")),
      m_indicatorSize(Edit(this, kIndicatorSize, "indicatorSize")),
      m_indicatorMargin(Edit(this, kIndicatorMargin, "indicatorMargin")),
      m_indicatorColor(ColorButton(this, kIndicatorColor, "indicatorColor")),
      m_indicatorStyle{
          Radio(this, ResourceText(0, "Dot Lowered"), kIndicatorStyleDotLowered, "indicatorStyleDotLowered"),
          Radio(this, ResourceText(0, "Dot Raised"), kIndicatorStyleDotRaised, "indicatorStyleDotRaised"),
          Radio(this, ResourceText(0, "Dot"), kIndicatorStyleDot, "indicatorStyleDot"),
          Radio(this, ResourceText(0, "Line Center"), kIndicatorStyleLineCenter, "indicatorStyleLineCenter"),
          Radio(this, ResourceText(0, "Line"), kIndicatorStyleLine, "indicatorStyleLine"),
          Radio(this, ResourceText(0, "Triangle"), kIndicatorStyleTriangle, "indicatorStyleTriangle")},
      m_transparent(Check(this, ResourceText(0, "&Transparent?"), kTransparent, "transparent")),
      m_background(ColorButton(this, kBackground, "background")),
      m_speedKey(Edit(this, kSpeedKey, "speedKey")), m_arrowStep(Edit(this, kArrowStep, "arrowStep")),
      m_pageStep(Edit(this, kPageStep, "pageStep")), m_mouseWheel(Edit(this, kMouseWheel, "mouseWheel")),
      m_activeColor(ColorButton(this, kActiveColor, "activeColor")) {
    Named<QWidget>(this, kPage, "knobMain");
    auto* grid = new QGridLayout(this);
    Row(grid, 0, ResourceText(kPage, "Set Channel:"), m_setChannel);
    // Row has put the box in column 1 alone; adding it again moves it to a span over columns 1 to
    // 3.
    grid->addWidget(m_setChannel, 0, 1, 1, 3);
    Row(grid, 1, ResourceText(kPage, "&Range:"), m_rangeMin);
    Row(grid, 1, ResourceText(kPage, "&to"), m_rangeMax, 2);
    Row(grid, 2, ResourceText(kPage, "Start Degrees:"), m_startDegrees);
    Row(grid, 2, ResourceText(kPage, "Arc Length:"), m_arcLength, 2);
    grid->addWidget(m_jogWheel, 3, 0);
    grid->addWidget(m_direction[0], 3, 1);
    grid->addWidget(m_direction[1], 3, 2);
    Row(grid, 4, ResourceText(kPage, "Update Interval:"), m_updateRate);
    grid->addWidget(new QLabel(ResourceText(kPage, "secs"), this), 4, 2);
    for (int i = 0; i < 4; ++i) grid->addWidget(m_knobStyle[i], 5, i);

    auto* indicator = new QGroupBox(ResourceText(kPage, "Indicator:"), this);
    auto* indicatorGrid = new QGridLayout(indicator);
    Row(indicatorGrid, 0, ResourceText(kPage, "Si&ze:"), m_indicatorSize);
    Row(indicatorGrid, 0, ResourceText(kPage, "&Margin:"), m_indicatorMargin, 2);
    Row(indicatorGrid, 1, ResourceText(kPage, "Color:"), m_indicatorColor);
    // Three radios to a row, starting at row 2: i = 4 gives row 2 + 4 / 3 = 3 and column 4 % 3 =
    // 1.
    for (int i = 0; i < 6; ++i) indicatorGrid->addWidget(m_indicatorStyle[i], 2 + i / 3, i % 3);
    grid->addWidget(indicator, 6, 0, 1, 4);

    auto* position = new QGroupBox(ResourceText(kPage, "Position Display:"), this);
    auto* positionGrid = new QGridLayout(position);
    positionGrid->addWidget(m_showPosition, 0, 0);
    // The check box takes column 0, so the label goes in column 1 and its box in column 2.
    Row(positionGrid, 0, ResourceText(kPage, "&Precision:"), m_precision, 1);
    Row(positionGrid, 1, ResourceText(kPage, "Units:"), m_units);
    grid->addWidget(position, 7, 0, 1, 4);

    grid->addWidget(m_transparent, 8, 0);
    Row(grid, 8, ResourceText(kPage, "&Background:"), m_background, 1);
    Row(grid, 9, ResourceText(kPage, "&Speed Key:"), m_speedKey);
    Row(grid, 10, ResourceText(kPage, "Key - Arrow:"), m_arrowStep);
    Row(grid, 10, ResourceText(kPage, "Key - Page:"), m_pageStep, 2);
    Row(grid, 11, ResourceText(kPage, "Mouse - Wheel:"), m_mouseWheel);
    Row(grid, 11, ResourceText(kPage, "Active Color:"), m_activeColor, 2);
    // These four stay out of sight, but Load still fills them and Save still reads them, so their
    // values travel through the page. Removing one means changing both methods too.
    for (QWidget* hidden : std::initializer_list<QWidget*>{m_arrowStep, m_pageStep, m_mouseWheel, m_activeColor})
        hidden->hide();
    // The buddy set by Row leads from each label to its field. isHidden asks for the field's own
    // hidden state; isVisible would be false for every field here, because the page is not on
    // screen during construction. The "secs" label has no buddy and is passed over.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() && label->buddy()->isHidden()) label->hide();

    // clicked is emitted for a click and not for setChecked, so ShowChoices can set the checks
    // without running these handlers again.
    connect(m_jogWheel, &QCheckBox::clicked, this, [this](bool on) {
        m_data.jogWheel = on ? 1 : 0;
        ShowChoices();
    });
    for (int i = 0; i < 2; ++i)
        connect(m_direction[i], &QRadioButton::clicked, this, [this, i] {
            // Directions are stored from 1: clockwise is 1 and counter clockwise is 2.
            m_data.jogDirection = i + 1;
            // Without auto-exclusion, clicking a checked radio switches it off; ShowChoices checks
            // it again and clears the others in the group.
            ShowChoices();
        });
    for (int i = 0; i < 4; ++i)
        connect(m_knobStyle[i], &QRadioButton::clicked, this, [this, i] {
            // Knob styles are stored from 0, unlike the direction: Raised Edge is 0 and Sunken
            // Edge is 3.
            m_data.knobStyle = i;
            ShowChoices();
        });
    for (int i = 0; i < 6; ++i)
        connect(m_indicatorStyle[i], &QRadioButton::clicked, this, [this, i] {
            // Also stored from 0, from Dot Lowered as 0 to Triangle as 5.
            m_data.indicatorStyle = i;
            ShowChoices();
        });
}

// Derives its states from m_data alone, so it can run after a click or a load. A stored value
// outside a group's range, such as a jogDirection of 0, leaves that group with nothing checked.
void CKnobMainProp::ShowChoices() {
    const bool jog = m_data.jogWheel != 0;
    m_jogWheel->setChecked(jog);
    m_startDegrees->setEnabled(!jog);
    m_arcLength->setEnabled(!jog);
    for (int i = 0; i < 2; ++i) {
        m_direction[i]->setEnabled(jog);
        m_direction[i]->setChecked(m_data.jogDirection == i + 1);
    }
    for (int i = 0; i < 4; ++i) m_knobStyle[i]->setChecked(m_data.knobStyle == i);
    for (int i = 0; i < 6; ++i) m_indicatorStyle[i]->setChecked(m_data.indicatorStyle == i);
}

// Overwrites whatever is typed in the controls. It has to run before Save, since a new number box
// is empty and Read refuses empty text.
void CKnobMainProp::Load() {
    m_setChannel->m_replacements = m_data.macroTexts;
    m_setChannel->m_placeholders = m_data.macroNames;
    m_setChannel->SetText(m_data.setChannel.c_str());
    Show(m_rangeMin, m_data.rangeMin);
    Show(m_rangeMax, m_data.rangeMax);
    Show(m_startDegrees, m_data.startDegrees);
    Show(m_arcLength, m_data.arcLength);
    Show(m_updateRate, static_cast<double>(m_data.updateRate));
    m_showPosition->setChecked(m_data.showPosition != 0);
    Show(m_precision, m_data.positionPrecision);
    m_units->setText(QString::fromStdString(m_data.positionUnits));
    Show(m_indicatorSize, m_data.indicatorSize);
    Show(m_indicatorMargin, m_data.indicatorMargin);
    m_indicatorColor->SetColor(m_data.indicatorColor);
    m_transparent->setChecked(m_data.transparent != 0);
    m_background->SetColor(m_data.backColor);
    m_speedKey->setText(QString::fromStdString(m_data.speedKey));
    Show(m_arrowStep, m_data.arrowStep);
    Show(m_pageStep, m_data.pageStep);
    Show(m_mouseWheel, m_data.mouseWheel);
    m_activeColor->SetColor(m_data.activeColor);
    // Comes last to set the jog wheel, direction and style controls, which the lines above do not
    // touch.
    ShowChoices();
}

bool CKnobMainProp::Save() {
    // The copy brings along jogWheel, jogDirection, knobStyle and indicatorStyle, which no line
    // below reads from a control. It also keeps m_data unchanged when a box is refused halfway
    // through.
    SKnobSheet d = m_data;
    // The || chain stops at the first failure, so the user gets one message and the focus goes to
    // that box. The start and arc boxes are read even while the jog wheel has them disabled, so
    // both need text that parses in either mode.
    if (!Read(m_rangeMin, d.rangeMin) || !Read(m_rangeMax, d.rangeMax) || !Read(m_startDegrees, d.startDegrees) ||
        !Read(m_arcLength, d.arcLength) || !Read(m_updateRate, d.updateRate) || !Read(m_precision, d.positionPrecision) ||
        !Read(m_indicatorSize, d.indicatorSize) || !Read(m_indicatorMargin, d.indicatorMargin) ||
        !Read(m_arrowStep, d.arrowStep) || !Read(m_pageStep, d.pageStep) || !Read(m_mouseWheel, d.mouseWheel))
        return false;
    d.setChannel = m_setChannel->GetText();
    d.showPosition = m_showPosition->isChecked() ? 1 : 0;
    d.positionUnits = m_units->text().toStdString();
    d.indicatorColor = m_indicatorColor->GetColor();
    d.transparent = m_transparent->isChecked() ? 1 : 0;
    d.backColor = m_background->GetColor();
    d.speedKey = m_speedKey->text().toStdString();
    d.activeColor = m_activeColor->GetColor();
    // Reached only when all the numbers have been read, so m_data takes the new values together.
    m_data = d;
    return true;
}
