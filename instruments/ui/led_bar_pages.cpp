#include "instruments/ui/led_bar_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "core/resource_text.h"

namespace {
int32_t Signed(uint32_t value) { return static_cast<int32_t>(value); }
} // namespace

// --- Main ----------------------------------------------------------------------------------------

CLEDMainProp::CLEDMainProp(CGaugePropSheet& sheet)
    : CGaugePage(sheet, 28185, "Main", false), m_expression(ExpressionBox("1032")), m_rangeMin(NumberBox("1224")),
      m_rangeMax(NumberBox("1225")), m_size(NumberBox("1227")), m_spacing(NumberBox("1641")),
      m_margin(NumberBox("1229")), m_speedKey(new QLineEdit(this)),
      m_offSegments(CheckBox(ResourceText(28185, "Show Off Segments?"), "1234")), m_transparent(CheckBox(ResourceText(28185, "&Transparent?"), "1226")),
      m_background(ColorButton("1042")) {
    // Several lines: a long expression stays readable.
    m_expression->m_bSingleLine = false;
    m_expression->setFixedHeight(60);
    m_speedKey->setObjectName("1024");
    m_direction = Choices({{"Up", 1520}, {"Down", 1640}, {"Right", 1519}, {"Left", 1518}}, &SGaugeSheet::barOrientation);
    m_style = Choices({{"Rectangle", 1232}, {"Circle", 1470}, {"Triangle", 1253}}, &SGaugeSheet::segmentStyle);

    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(ResourceText(28185, "&Expression:"), this);
    label->setBuddy(m_expression);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_expression, 0, 1, 1, 3);
    AddRow(grid, 1, 0, ResourceText(28185, "&Range:"), m_rangeMin);
    AddRow(grid, 1, 2, ResourceText(28185, "&to"), m_rangeMax);
    grid->addWidget(m_offSegments, 2, 1, 1, 3);
    AddRow(grid, 3, 0, ResourceText(28185, "Si&ze:"), m_size);
    AddRow(grid, 3, 2, ResourceText(28185, "Spacing:"), m_spacing);
    AddRow(grid, 4, 0, ResourceText(28185, "Margin:"), m_margin);
    auto* direction = new QGroupBox(ResourceText(28185, "Direction:"), this);
    auto* directionGrid = new QGridLayout(direction);
    // Shown as Up, Down, Left, Right.
    directionGrid->addWidget(m_direction[0], 0, 0);
    directionGrid->addWidget(m_direction[1], 1, 0);
    directionGrid->addWidget(m_direction[3], 0, 1);
    directionGrid->addWidget(m_direction[2], 1, 1);
    auto* style = new QGroupBox(ResourceText(28185, "Style:"), this);
    auto* styleGrid = new QGridLayout(style);
    for (size_t i = 0; i < m_style.size(); ++i) styleGrid->addWidget(m_style[i], static_cast<int>(i), 0);
    grid->addWidget(direction, 5, 0, 1, 2);
    grid->addWidget(style, 5, 2, 1, 2);
    grid->addWidget(m_transparent, 6, 0, 1, 2);
    AddRow(grid, 7, 0, ResourceText(28185, "&Background:"), m_background);
    AddRow(grid, 8, 0, ResourceText(28185, "&Speed Key:"), m_speedKey);
    grid->setRowStretch(9, 1);
}

std::vector<QRadioButton*> CLEDMainProp::Choices(const std::vector<std::pair<QString, int>>& buttons,
                                                 uint32_t SGaugeSheet::*field) {
    std::vector<QRadioButton*> radios;
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* radio = new QRadioButton(buttons[i].first, this);
        radio->setObjectName(QString::number(buttons[i].second));
        radio->setAutoExclusive(false);
        radios.push_back(radio);
        connect(radio, &QRadioButton::clicked, this, [this, i, field] {
            SGaugeSheet& data = Sheet().m_data;
            if (!Save(data)) return;
            data.*field = static_cast<uint32_t>(i);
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

bool CLEDMainProp::Save(SGaugeSheet& d) {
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
    : CGaugePage(sheet, 28184, "Sections", false), m_count(NumberBox("1231")) {
    m_ends = {NumberBox("1232"), NumberBox("1233")};
    m_colors = {ColorButton("1236"), ColorButton("1237"), ColorButton("1238")};
    auto* grid = new QGridLayout(this);
    AddRow(grid, 0, 0, ResourceText(28184, "&Count:"), m_count);
    AddRow(grid, 1, 0, ResourceText(28184, "End &1:"), m_ends[0]);
    grid->addWidget(m_colors[0], 1, 2);
    AddRow(grid, 2, 0, ResourceText(28184, "End &2:"), m_ends[1]);
    grid->addWidget(m_colors[1], 2, 2);
    grid->addWidget(m_colors[2], 3, 2);
    grid->setRowStretch(4, 1);
}

void CLEDSectionsProp::Load(const SGaugeSheet& d) {
    Show(m_count, d.sectionCount);
    for (size_t i = 0; i < m_ends.size(); ++i) Show(m_ends[i], d.sectionEnds[i]);
    for (size_t i = 0; i < m_colors.size(); ++i) m_colors[i]->SetColor(d.sectionColors[i]);
}

bool CLEDSectionsProp::Save(SGaugeSheet& d) {
    if (!Read(m_count, d.sectionCount) || !Read(m_ends[0], d.sectionEnds[0]) || !Read(m_ends[1], d.sectionEnds[1]))
        return false;
    for (size_t i = 0; i < m_colors.size(); ++i) d.sectionColors[i] = m_colors[i]->GetColor();
    return true;
}
