/*
 * Builds two pages of the gauge property sheet, one for the bar's range, size, layout and style
 * and one for its section ends and colours. Each page's Load shows an SGaugeSheet in the controls,
 * and its Save reads them back, returning false when a number does not read. The direction and
 * style radios take another path: a click saves the page into the sheet's shared data, stores the
 * choice there and reloads the page. The main page's Save therefore leaves those two fields alone.
 */
#include "instruments/ui/led_bar_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/resource_text.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"

namespace {
// Shows an unsigned field as a signed number. Save casts the other way, so the bits survive:
// 4294967295 becomes -1 here and 4294967295 again when saved.
int32_t Signed(uint32_t value) { return static_cast<int32_t>(value); }
} // namespace

// --- Main ----------------------------------------------------------------------------------------

CLEDMainProp::CLEDMainProp(CGaugePropSheet& sheet)
    : CGaugePage(sheet, kPage, "ledBarMain", "Main", false),
      m_expression(ExpressionBox(kExpression, "expression")), m_rangeMin(NumberBox(kRangeMin, "rangeMin")),
      m_rangeMax(NumberBox(kRangeMax, "rangeMax")), m_size(NumberBox(kSize, "size")),
      m_spacing(NumberBox(kSpacing, "spacing")), m_margin(NumberBox(kMargin, "margin")),
      m_speedKey(new QLineEdit(this)),
      m_offSegments(CheckBox(ResourceText(kPage, "Show Off Segments?"), kOffSegments, "offSegments")),
      m_transparent(CheckBox(ResourceText(kPage, "&Transparent?"), kTransparent, "transparent")),
      m_background(ColorButton(kBackground, "background")) {
    // Several lines: a long expression stays readable.
    m_expression->m_bSingleLine = false;
    m_expression->setFixedHeight(60);
    // This box holds free text and is created directly rather than through NumberBox, so its id
    // and name are given here.
    Named(m_speedKey, kSpeedKey, "speedKey");
    // The place in the list is the stored value: Up 0, Down 1, Right 2, Left 3. Reordering the
    // entries would change what existing data means.
    m_direction = Choices({{"Up", kDirectionUp, "directionUp"},
                           {"Down", kDirectionDown, "directionDown"},
                           {"Right", kDirectionRight, "directionRight"},
                           {"Left", kDirectionLeft, "directionLeft"}},
                          &SGaugeSheet::barOrientation);
    // Stored the same way: Rectangle is 0, Circle 1 and Triangle 2.
    m_style = Choices({{"Rectangle", kStyleRectangle, "styleRectangle"},
                       {"Circle", kStyleCircle, "styleCircle"},
                       {"Triangle", kStyleTriangle, "styleTriangle"}},
                      &SGaugeSheet::segmentStyle);

    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(ResourceText(kPage, "&Expression:"), this);
    label->setBuddy(m_expression);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_expression, 0, 1, 1, 3);
    AddRow(grid, 1, 0, ResourceText(kPage, "&Range:"), m_rangeMin);
    AddRow(grid, 1, 2, ResourceText(kPage, "&to"), m_rangeMax);
    grid->addWidget(m_offSegments, 2, 1, 1, 3);
    AddRow(grid, 3, 0, ResourceText(kPage, "Si&ze:"), m_size);
    AddRow(grid, 3, 2, ResourceText(kPage, "Spacing:"), m_spacing);
    AddRow(grid, 4, 0, ResourceText(kPage, "Margin:"), m_margin);
    auto* direction = new QGroupBox(ResourceText(kPage, "Direction:"), this);
    auto* directionGrid = new QGridLayout(direction);
    // Shown as Up, Down, Left, Right.
    directionGrid->addWidget(m_direction[0], 0, 0);
    directionGrid->addWidget(m_direction[1], 1, 0);
    // Left is index 3 and Right is index 2, so only their places on screen are swapped; a click on
    // Left still stores 3.
    directionGrid->addWidget(m_direction[3], 0, 1);
    directionGrid->addWidget(m_direction[2], 1, 1);
    auto* style = new QGroupBox(ResourceText(kPage, "Style:"), this);
    auto* styleGrid = new QGridLayout(style);
    for (size_t i = 0; i < m_style.size(); ++i) styleGrid->addWidget(m_style[i], static_cast<int>(i), 0);
    grid->addWidget(direction, 5, 0, 1, 2);
    grid->addWidget(style, 5, 2, 1, 2);
    grid->addWidget(m_transparent, 6, 0, 1, 2);
    AddRow(grid, 7, 0, ResourceText(kPage, "&Background:"), m_background);
    AddRow(grid, 8, 0, ResourceText(kPage, "&Speed Key:"), m_speedKey);
    // Row 9 is empty and takes the spare height, which keeps the rows above it together at the
    // top.
    grid->setRowStretch(9, 1);
}

// Makes one radio per entry and ties the group to a single field through a pointer to member, so
// the same code serves direction and style. The returned order matches the list, and Load relies
// on that when it compares an index with the stored value.
std::vector<QRadioButton*> CLEDMainProp::Choices(const std::vector<SChoice>& buttons,
                                                 uint32_t SGaugeSheet::*field) {
    std::vector<QRadioButton*> radios;
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* radio = Named(new QRadioButton(buttons[i].text, this), buttons[i].id, buttons[i].name);
        // Lets Load clear every radio in a group, which Qt refuses for the checked one while
        // auto-exclusion is on.
        radio->setAutoExclusive(false);
        radios.push_back(radio);
        // The index and the member pointer are captured by value, because both are gone from scope
        // by the time a click arrives.
        connect(radio, &QRadioButton::clicked, this, [this, i, field] {
            SGaugeSheet& data = Sheet().m_data;
            // Typed text goes into the data first, since the Load below refills every control and
            // would otherwise discard it. If a box does not read, the stored choice stays as it
            // was.
            if (!Save(data)) return;
            data.*field = static_cast<uint32_t>(i);
            // Brings the group in line with the new value: the other radios are cleared, and a
            // checked radio that the click switched off is checked again.
            Load(data);
        });
    }
    return radios;
}

void CLEDMainProp::Load(const SGaugeSheet& d) {
    m_expression->SetText(d.expression.c_str());
    Show(m_rangeMin, d.rangeMin);
    Show(m_rangeMax, d.rangeMax);
    m_offSegments->setChecked(d.displayOffSegs != 0);
    Show(m_size, Signed(d.segmentSize));
    Show(m_spacing, Signed(d.segmentSpacing));
    Show(m_margin, Signed(d.segmentMargin));
    // A value outside a group's list checks none of its radios.
    for (size_t i = 0; i < m_direction.size(); ++i) m_direction[i]->setChecked(d.barOrientation == i);
    for (size_t i = 0; i < m_style.size(); ++i) m_style[i]->setChecked(d.segmentStyle == i);
    m_transparent->setChecked(d.transparent != 0);
    m_background->SetColor(d.backColor);
    m_speedKey->setText(QString::fromStdString(d.speedKey));
}

// Does not write barOrientation or segmentStyle, which the radio handlers store on each click.
bool CLEDMainProp::Save(SGaugeSheet& d) {
    // The boxes are read as signed numbers while the fields are unsigned, so these locals hold the
    // values until all five boxes have been read.
    int32_t size = 0, spacing = 0, margin = 0;
    if (!Read(m_rangeMin, d.rangeMin) || !Read(m_rangeMax, d.rangeMax) || !Read(m_size, size) ||
        !Read(m_spacing, spacing) || !Read(m_margin, margin))
        return false;
    d.segmentSize = static_cast<uint32_t>(size);
    d.segmentSpacing = static_cast<uint32_t>(spacing);
    d.segmentMargin = static_cast<uint32_t>(margin);
    d.expression = m_expression->GetText();
    d.displayOffSegs = m_offSegments->isChecked() ? 1 : 0;
    d.transparent = m_transparent->isChecked() ? 1 : 0;
    d.backColor = m_background->GetColor();
    d.speedKey = m_speedKey->text().toStdString();
    return true;
}

// --- Sections --------------------------------------------------------------------------------------

CLEDSectionsProp::CLEDSectionsProp(CGaugePropSheet& sheet)
    : CGaugePage(sheet, kPage, "ledBarSections", "Sections", false), m_count(NumberBox(kCount, "count")) {
    // Positions in these two lists are the indexes into sectionEnds and sectionColors, so Load and
    // Save depend on their order.
    m_ends = {NumberBox(kEnd1, "end1"), NumberBox(kEnd2, "end2")};
    m_colors = {ColorButton(kColor1, "color1"), ColorButton(kColor2, "color2"),
                ColorButton(kColor3, "color3")};
    auto* grid = new QGridLayout(this);
    AddRow(grid, 0, 0, ResourceText(kPage, "&Count:"), m_count);
    AddRow(grid, 1, 0, ResourceText(kPage, "End &1:"), m_ends[0]);
    grid->addWidget(m_colors[0], 1, 2);
    AddRow(grid, 2, 0, ResourceText(kPage, "End &2:"), m_ends[1]);
    grid->addWidget(m_colors[1], 2, 2);
    // There is one more colour than there are ends, so the last one has a row without an end box.
    grid->addWidget(m_colors[2], 3, 2);
    grid->setRowStretch(4, 1);
}

// Shows both ends and all three colours whatever sectionCount holds.
void CLEDSectionsProp::Load(const SGaugeSheet& d) {
    Show(m_count, d.sectionCount);
    for (size_t i = 0; i < m_ends.size(); ++i) Show(m_ends[i], d.sectionEnds[i]);
    for (size_t i = 0; i < m_colors.size(); ++i) m_colors[i]->SetColor(d.sectionColors[i]);
}

// The count does not limit what is stored: lowering it from 3 to 1 still saves both ends and all
// three colours. Both end boxes must therefore parse whatever the count is.
bool CLEDSectionsProp::Save(SGaugeSheet& d) {
    if (!Read(m_count, d.sectionCount) || !Read(m_ends[0], d.sectionEnds[0]) || !Read(m_ends[1], d.sectionEnds[1]))
        return false;
    // Colours need no parsing and are copied once the three numbers have been read.
    for (size_t i = 0; i < m_colors.size(); ++i) d.sectionColors[i] = m_colors[i]->GetColor();
    return true;
}
