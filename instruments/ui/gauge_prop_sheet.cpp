/*
 * Builds the tabbed property dialog of the gauges and moves the values of one SGaugeSheet between
 * its fields and the Qt controls. Run copies the caller's data into a CGaugePropSheet, which
 * creates its pages and adds to the tabs those that suit the gauge kind. The pages share m_data:
 * on a tab change the page being left saves into it before the next one loads from it. A field
 * that holds no number makes Save fail, which undoes the tab change or keeps the dialog open. The
 * caller's data changes only after OK, when Run copies m_data back.
 */
#include "instruments/ui/gauge_prop_sheet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <cmath>

#include "document/global_accessors.h"
#include "instruments/io_comp_component.h"
#include "instruments/ui/led_bar_pages.h"
#include "instruments/ui/led_component_dlg.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/ui_text.h"

// --- Page base ---------------------------------------------------------------------------------

CGaugePage::CGaugePage(CGaugePropSheet& sheet, int dialogId, const char* name, const QString& caption,
                       bool pageButtons)
    : QWidget(&sheet), m_sheet(sheet), m_caption(caption) {
    Named<QWidget>(this, dialogId, name);
    // Qt shows child widgets together with their parent unless they were hidden explicitly.
    // Without this call the pages that are never added to the tabs would appear on top of the
    // sheet.
    hide();
    if (!pageButtons) return;
    // Hidden: only their keys show the neighbouring pages.
    const auto addButton = [this](const char* text, int id, const char* name, const char* key, bool next) {
        auto* button = Named(new QPushButton(text, this), id, name);
        // A hidden button can still be clicked from code, so the shortcut below goes through
        // click(). The mnemonic in its text does not work while it is hidden, which is why a
        // separate QShortcut is needed.
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, next] {
            if (next) m_sheet.ActivateNextPage();
            else m_sheet.SelectPreviousPropertyPage();
        });
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // The keys work only while the focus is on this page or one of its controls, so each page
        // carries its own pair.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    };
    addButton("&<<", kPreviousPage, "previousPage", "Alt+<", false);
    addButton(">&>", kNextPage, "nextPage", "Alt+>", true);
}

// The box has no validator: any text can be typed, and it is judged only when Save passes the box
// to Read.
QLineEdit* CGaugePage::NumberBox(int id, const char* name) {
    auto* box = Named(new QLineEdit(this), id, name);
    box->setMaximumWidth(80);
    return box;
}

QCheckBox* CGaugePage::CheckBox(const QString& text, int id, const char* name) {
    return Named(new QCheckBox(text, this), id, name);
}

CColorButton* CGaugePage::ColorButton(int id, const char* name) {
    auto* button = Named(new CColorButton(this), id, name);
    button->setFixedSize(40, 22);
    return button;
}

// Runs while the sheet is still being constructed, so it relies on m_formater and m_data being
// declared before the page pointers in CGaugePropSheet. The box borrows the formatter, which the
// sheet owns and must keep alive as long as the page.
CExpressionEdit* CGaugePage::ExpressionBox(int id, const char* name) {
    auto* box = Named(new CExpressionEdit(this), id, name);
    box->m_bSingleLine = true;
    box->Initialize(false);
    box->SetFormater(&m_sheet.Formater());
    box->setFixedHeight(22);
    box->m_replacements = m_sheet.m_data.macroTexts;
    box->m_placeholders = m_sheet.m_data.macroNames;
    return box;
}

std::vector<QRadioButton*> CGaugePage::Radios(const std::vector<SChoice>& buttons, bool linearRule,
                                              uint8_t SGaugeSheet::*field) {
    // The position in the list is the stored value, so reordering the choices changes what
    // existing data means: with Inside, Center, Outside a click on Outside stores 2. The buttons
    // are exclusive among siblings with the same parent. A page with two sets therefore has to put
    // them into different group boxes, whose layouts take over as parent.
    std::vector<QRadioButton*> radios;
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* radio = Named(new QRadioButton(buttons[i].text, this), buttons[i].id, buttons[i].name);
        radios.push_back(radio);
        // Without the linear rule a click only moves the mark, and the page's Save reads it later
        // through Checked. With the rule but no field nothing is connected either, and the page
        // has to connect the clicks itself.
        if (!linearRule || !field) continue;
        // The linear pages' rule: save the page, set the choice, load the page again.
        connect(radio, &QRadioButton::clicked, this, [this, i, field] {
            // Save comes first because Load rewrites every control from the data: text typed since
            // the last load would otherwise be replaced by the old values. Save is virtual, so the
            // page's own version runs. When it refuses, the choice is not stored.
            SGaugeSheet& data = m_sheet.m_data;
            if (!Save(data)) return;
            data.*field = static_cast<uint8_t>(i);
            Load(data);
        });
    }
    return radios;
}

// Takes two grid cells, the label in the given column and the control in the next, so a second
// pair in the same row starts at column 2. The buddy link makes the label's mnemonic move the
// focus to the control.
void CGaugePage::AddRow(QGridLayout* grid, int row, int column, const QString& label, QWidget* control) {
    auto* text = new QLabel(label, this);
    text->setBuddy(control);
    grid->addWidget(text, row, column);
    grid->addWidget(control, row, column + 1);
}

void CGaugePage::Show(QLineEdit* box, double value) {
    box->setText(QString::number(value, 'g', 15));
}

void CGaugePage::Show(QLineEdit* box, int32_t value) {
    box->setText(QString::number(value));
}

namespace {
void Refuse(QLineEdit* box, const char* text) {
    // The message comes before the focus change, so that the focus ends on the field once the
    // message is closed. Selecting the text lets the user type the replacement straight away.
    AlertMessageBox(text, "", 0);
    box->setFocus();
    box->selectAll();
}
} // namespace

// Leading and trailing blanks are ignored: " 2.5 " gives 2.5, while empty text and "2,5" are
// refused. On refusal value keeps what it had.
bool CGaugePage::Read(QLineEdit* box, double& value) {
    bool ok = false;
    const double number = box->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        Refuse(box, ResourceText(0, "Please enter a number."));
        return false;
    }
    value = number;
    return true;
}

// Works in base 10 within the range of int: "12" and "-4" pass, while "3.0", empty text and
// 3000000000 are refused. On refusal value is left alone.
bool CGaugePage::Read(QLineEdit* box, int32_t& value) {
    bool ok = false;
    const int number = box->text().trimmed().toInt(&ok);
    if (!ok) {
        Refuse(box, ResourceText(0, "Please enter an integer."));
        return false;
    }
    value = number;
    return true;
}

void CGaugePage::Check(const std::vector<QRadioButton*>& radios, int choice) {
    for (size_t i = 0; i < radios.size(); ++i) {
        // Qt does not let the checked button of an exclusive set be unchecked, so exclusivity is
        // lifted while each button gets its state. This lets a choice outside the list, such as 7
        // among four buttons, clear them all. setChecked does not emit clicked, so loading a page
        // never starts the save and load done by a radio click.
        radios[i]->setAutoExclusive(false);
        radios[i]->setChecked(static_cast<int>(i) == choice);
        radios[i]->setAutoExclusive(true);
    }
}

int CGaugePage::Checked(const std::vector<QRadioButton*>& radios, int previous) {
    // Returns the position of the checked button. When none is checked the previous value comes
    // back, so a stored choice that has no button on the page survives a save.
    for (size_t i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked()) return static_cast<int>(i);
    return previous;
}

namespace {
// The grid comes back through the reference and is already the layout of the new box. Widgets
// added to it become children of the box, whatever parent they were made with.
QGroupBox* Group(QWidget* parent, const QString& title, QGridLayout*& grid) {
    auto* group = new QGroupBox(title, parent);
    grid = new QGridLayout(group);
    return group;
}
uint8_t Byte(int value) {
    return static_cast<uint8_t>(value);
}
} // namespace

// --- The two main pages ---------------------------------------------------------------------------

CGaugeMainPage::CGaugeMainPage(CGaugePropSheet& sheet, int dialogId, const char* name,
                               const std::vector<SChoice>& pointerTypes, bool linearRule)
    : CGaugePage(sheet, dialogId, name, "Main"), m_expression(ExpressionBox(kExpression, "expression")),
      m_rangeMin(NumberBox(kRangeMin, "rangeMin")), m_rangeMax(NumberBox(kRangeMax, "rangeMax")),
      m_size(NumberBox(kSize, "size")), m_margin(NumberBox(kMargin, "margin")),
      m_speedKey(new QLineEdit(this)), m_color(ColorButton(kColor, "color")),
      m_background(ColorButton(kBackground, "background")),
      m_transparent(CheckBox(ResourceText(0, "&Transparent?"), kTransparent, "transparent")),
      m_grid(new QGridLayout(this)) {
    Named(m_speedKey, kSpeedKey, "speedKey");
    // The field is passed for both kinds of page, but Radios uses it only when linearRule is true.
    // An angular page stores the pointer type in its own Save.
    m_type = Radios(pointerTypes, linearRule, &SGaugeSheet::pointerType);
    auto* label = new QLabel(ResourceText(0, "&Expression:"), this);
    label->setBuddy(m_expression);
    m_grid->addWidget(label, 0, 0);
    m_grid->addWidget(m_expression, 0, 1, 1, 3);
    AddRow(m_grid, 1, 0, ResourceText(0, "&Range:"), m_rangeMin);
    AddRow(m_grid, 1, 2, ResourceText(0, "&to"), m_rangeMax);
    QGridLayout* pointer = nullptr;
    m_grid->addWidget(Group(this, ResourceText(0, "Pointer"), pointer), 2, 0, 1, 4);
    AddRow(pointer, 0, 0, ResourceText(0, "Si&ze:"), m_size);
    AddRow(pointer, 0, 2, ResourceText(0, "&Margin:"), m_margin);
    AddRow(pointer, 1, 0, ResourceText(0, "&Color:"), m_color);
    // Two buttons share a row, starting at row 2 under the size and color rows, in columns 0 and
    // 2. The fourth (i = 3) lands in row 3, column 2.
    for (size_t i = 0; i < m_type.size(); ++i)
        pointer->addWidget(m_type[i], 2 + static_cast<int>(i) / 2, static_cast<int>(i) % 2 * 2);
}

// The angular page passes 3; the linear page passes 4, because its orientation box takes row 3.
// Rows row to row + 2 are filled here and row + 3 stays free, which the angular page uses for its
// quick box in row 6. The stretch row below takes the spare height and keeps the fields at the
// top.
void CGaugeMainPage::AddTail(int row) {
    m_grid->addWidget(m_transparent, row, 0, 1, 2);
    AddRow(m_grid, row + 1, 0, ResourceText(0, "&Background:"), m_background);
    AddRow(m_grid, row + 2, 0, ResourceText(0, "&Speed Key:"), m_speedKey);
    m_grid->setRowStretch(row + 4, 1);
}

void CGaugeMainPage::Load(const SGaugeSheet& d) {
    m_expression->SetText(d.expression.c_str());
    Show(m_rangeMin, d.rangeMin);
    Show(m_rangeMax, d.rangeMax);
    Show(m_size, d.pointerSize);
    Show(m_margin, d.pointerMargin);
    m_color->SetColor(d.pointerColor);
    // The pointer type is shown here for both kinds of page, although the Save below does not read
    // it back.
    Check(m_type, d.pointerType);
    m_transparent->setChecked(d.transparent != 0);
    m_background->SetColor(d.backColor);
    m_speedKey->setText(QString::fromStdString(d.speedKey));
}

bool CGaugeMainPage::Save(SGaugeSheet& d) {
    // The numbers are read first and the chain stops at the first bad field, so the user gets one
    // message at a time. Numbers before that field are already stored by then: a bad upper range
    // leaves the new lower range in d. The fields after this check change only when all four
    // numbers are good.
    if (!Read(m_rangeMin, d.rangeMin) || !Read(m_rangeMax, d.rangeMax) || !Read(m_size, d.pointerSize) ||
        !Read(m_margin, d.pointerMargin))
        return false;
    d.expression = m_expression->GetText();
    d.pointerColor = m_color->GetColor();
    d.transparent = m_transparent->isChecked() ? 1 : 0;
    d.backColor = m_background->GetColor();
    d.speedKey = m_speedKey->text().toStdString();
    return true;
}

// --- Main (angular) ---------------------------------------------------------------------------

CGaugeMainProp::CGaugeMainProp(CGaugePropSheet& sheet)
    : CGaugeMainPage(sheet, kPage, "gaugeMain",
                     {{ResourceText(kPage, "Arrow Line"), kPointerArrowLine, "pointerArrowLine"},
                      {ResourceText(kPage, "Arrow"), kPointerArrow, "pointerArrow"},
                      {ResourceText(kPage, "Line"), kPointerLine, "pointerLine"},
                      {ResourceText(kPage, "Triangle"), kPointerTriangle, "pointerTriangle"}},
                     false) {
    AddTail(3);
    // The preset, hidden in its hidden group.
    QGridLayout* quick = nullptr;
    QGroupBox* quickGroup = Group(this, ResourceText(kPage, "Quick:"), quick);
    auto* clock = new QPushButton(ResourceText(kPage, "&Analog Clock"), quickGroup);
    Named(clock, kClock, "clock");
    quick->addWidget(clock, 0, 0);
    Grid()->addWidget(quickGroup, 6, 0, 1, 4);
    // Hidden explicitly, the box stays hidden when the page is shown and takes no room in the
    // layout.
    quickGroup->hide();
    connect(clock, &QPushButton::clicked, this, [this] { OnAnalogClock(); });
}

bool CGaugeMainProp::Save(SGaugeSheet& d) {
    if (!CGaugeMainPage::Save(d)) return false;
    // An angular page's radio click only chooses: the choice is read here.
    d.pointerType = Byte(Checked(PointerTypes(), d.pointerType));
    return true;
}

// Saving first keeps what the user typed in fields the preset may leave alone, and stops when a
// number is bad. Only this page needs loading again, because the others load from the sheet's data
// when their tab is next selected.
void CGaugeMainProp::OnAnalogClock() {
    SGaugeSheet& data = Sheet().m_data;
    if (!Save(data)) return;
    ApplyAnalogClockPreset(data);
    Load(data);
}

// --- Arc + Min/Max ------------------------------------------------------------------------------

CGaugeArcProp::CGaugeArcProp(CGaugePropSheet& sheet)
    : CGaugePage(sheet, kPage, "gaugeArc", "Arc + Min/Max"),
      m_rangeDegrees(NumberBox(kRangeDegrees, "rangeDegrees")),
      m_startDegrees(NumberBox(kStartDegrees, "startDegrees")), m_hubSize(NumberBox(kHubSize, "hubSize")),
      m_mmSize(NumberBox(kMmSize, "mmSize")), m_mmMargin(NumberBox(kMmMargin, "mmMargin")),
      m_inner(CheckBox(ResourceText(kPage, "Show &Inner Arc?"), kInner, "inner")),
      m_outer(CheckBox(ResourceText(kPage, "Show &Outer Arc?"), kOuter, "outer")),
      m_hub(CheckBox(ResourceText(kPage, "&Show?"), kHub, "hub")),
      m_hubColor(ColorButton(kHubColor, "hubColor")), m_maxColor(ColorButton(kMaxColor, "maxColor")),
      m_minColor(ColorButton(kMinColor, "minColor")), m_max(ExpressionBox(kMax, "max")),
      m_min(ExpressionBox(kMin, "min")) {
    // No field and no click rule: the choice stays in the buttons until Save reads it.
    m_type = Radios({{ResourceText(kPage, "Arrow Line"), kTypeArrowLine, "typeArrowLine"},
                     {ResourceText(kPage, "Arrow"), kTypeArrow, "typeArrow"},
                     {ResourceText(kPage, "Line"), kTypeLine, "typeLine"},
                     {ResourceText(kPage, "Triangle"), kTypeTriangle, "typeTriangle"}},
                    false);
    auto* grid = new QGridLayout(this);
    QGridLayout* arc = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Arc:"), arc), 0, 0);
    AddRow(arc, 0, 0, ResourceText(kPage, "&Range Degrees:"), m_rangeDegrees);
    AddRow(arc, 1, 0, ResourceText(kPage, "Start &Degrees:"), m_startDegrees);
    arc->addWidget(m_inner, 2, 0, 1, 2);
    arc->addWidget(m_outer, 3, 0, 1, 2);
    QGridLayout* hub = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Hub:"), hub), 0, 1);
    hub->addWidget(m_hub, 0, 0, 1, 2);
    AddRow(hub, 1, 0, ResourceText(kPage, "Si&ze:"), m_hubSize);
    AddRow(hub, 2, 0, ResourceText(kPage, "&Color:"), m_hubColor);
    QGridLayout* markers = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Min / Max Pointers:"), markers), 1, 0, 1, 2);
    AddRow(markers, 0, 0, ResourceText(kPage, "Ma&x:"), m_max);
    markers->addWidget(m_maxColor, 0, 2);
    AddRow(markers, 1, 0, ResourceText(kPage, "&Min:"), m_min);
    markers->addWidget(m_minColor, 1, 2);
    AddRow(markers, 2, 0, ResourceText(kPage, "Siz&e:"), m_mmSize);
    AddRow(markers, 3, 0, ResourceText(kPage, "Mar&gin:"), m_mmMargin);
    // Two buttons to a row from row 4 on, in columns 0 and 1: i = 3 gives row 5, column 1. A
    // longer list would need no change here.
    for (size_t i = 0; i < m_type.size(); ++i) markers->addWidget(m_type[i], 4 + static_cast<int>(i) / 2, static_cast<int>(i) % 2);
    grid->setRowStretch(2, 1);
}

void CGaugeArcProp::Load(const SGaugeSheet& d) {
    Show(m_rangeDegrees, d.rangeDegrees);
    Show(m_startDegrees, d.startDegrees);
    m_inner->setChecked(d.showInnerArc != 0);
    m_outer->setChecked(d.showOuterArc != 0);
    m_hub->setChecked(d.showHub != 0);
    Show(m_hubSize, d.hubSize);
    m_hubColor->SetColor(d.hubColor);
    m_max->SetText(d.maxText.c_str());
    m_maxColor->SetColor(d.maxColor);
    m_min->SetText(d.minText.c_str());
    m_minColor->SetColor(d.minColor);
    Show(m_mmSize, d.mmSize);
    Show(m_mmMargin, d.mmMargin);
    Check(m_type, d.mmType);
}

bool CGaugeArcProp::Save(SGaugeSheet& d) {
    // All five numbers must be good before any check box, color or expression is stored. The hub
    // size must hold a number even when the hub is not shown.
    if (!Read(m_rangeDegrees, d.rangeDegrees) || !Read(m_startDegrees, d.startDegrees) || !Read(m_hubSize, d.hubSize) ||
        !Read(m_mmSize, d.mmSize) || !Read(m_mmMargin, d.mmMargin))
        return false;
    d.showInnerArc = m_inner->isChecked() ? 1 : 0;
    d.showOuterArc = m_outer->isChecked() ? 1 : 0;
    d.showHub = m_hub->isChecked() ? 1 : 0;
    d.hubColor = m_hubColor->GetColor();
    d.maxText = m_max->GetText();
    d.maxColor = m_maxColor->GetColor();
    d.minText = m_min->GetText();
    d.minColor = m_minColor->GetColor();
    d.mmType = Byte(Checked(m_type, d.mmType));
    return true;
}

// --- Ticks ------------------------------------------------------------------------------------------

CGaugeTicksProp::CGaugeTicksProp(CGaugePropSheet& sheet)
    : CGaugePage(sheet, kPage, "gaugeTicks", "Ticks"), m_tickMargin(NumberBox(kTickMargin, "tickMargin")),
      m_precision(NumberBox(kPrecision, "precision")), m_labelMargin(NumberBox(kLabelMargin, "labelMargin")),
      m_majorCount(NumberBox(kMajorCount, "majorCount")),
      m_majorLength(NumberBox(kMajorLength, "majorLength")),
      m_minorCount(NumberBox(kMinorCount, "minorCount")),
      m_minorLength(NumberBox(kMinorLength, "minorLength")),
      m_labels(CheckBox(ResourceText(kPage, "&Show?"), kLabels, "labels")),
      m_major(CheckBox(ResourceText(kPage, "S&how?"), kMajor, "major")),
      m_minor(CheckBox(ResourceText(kPage, "Sho&w?"), kMinor, "minor")),
      m_labelColor(ColorButton(kLabelColor, "labelColor")),
      m_majorColor(ColorButton(kMajorColor, "majorColor")),
      m_minorColor(ColorButton(kMinorColor, "minorColor")) {
    m_alignment = Radios({{ResourceText(kPage, "Inside"), kAlignInside, "alignInside"},
                          {ResourceText(kPage, "Center"), kAlignCenter, "alignCenter"},
                          {ResourceText(kPage, "Outside"), kAlignOutside, "alignOutside"}},
                         false);
    auto* grid = new QGridLayout(this);
    AddRow(grid, 0, 0, ResourceText(kPage, "&Margin:"), m_tickMargin);
    QGridLayout* label = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Label:"), label), 1, 0);
    label->addWidget(m_labels, 0, 0, 1, 2);
    AddRow(label, 1, 0, ResourceText(kPage, "&Precision:"), m_precision);
    AddRow(label, 2, 0, ResourceText(kPage, "Mar&gin:"), m_labelMargin);
    AddRow(label, 3, 0, ResourceText(kPage, "&Color:"), m_labelColor);
    QGridLayout* major = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Major:"), major), 1, 1);
    major->addWidget(m_major, 0, 0, 1, 2);
    AddRow(major, 1, 0, ResourceText(kPage, "Cou&nt:"), m_majorCount);
    AddRow(major, 2, 0, ResourceText(kPage, "&Length:"), m_majorLength);
    AddRow(major, 3, 0, ResourceText(kPage, "Colo&r:"), m_majorColor);
    QGridLayout* minor = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Minor:"), minor), 2, 0);
    minor->addWidget(m_minor, 0, 0, 1, 2);
    AddRow(minor, 1, 0, ResourceText(kPage, "Coun&t:"), m_minorCount);
    AddRow(minor, 2, 0, ResourceText(kPage, "L&ength:"), m_minorLength);
    AddRow(minor, 3, 0, ResourceText(kPage, "C&olor:"), m_minorColor);
    QGridLayout* alignment = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Alignment:"), alignment), 2, 1);
    // One button per row. Being in this box also gives them a common parent, which makes them
    // exclude one another.
    for (size_t i = 0; i < m_alignment.size(); ++i) alignment->addWidget(m_alignment[i], static_cast<int>(i), 0);
    grid->setRowStretch(3, 1);
}

void CGaugeTicksProp::Load(const SGaugeSheet& d) {
    Show(m_tickMargin, d.tickMargin);
    m_labels->setChecked(d.showLabels != 0);
    Show(m_precision, d.labelPrecision);
    Show(m_labelMargin, d.labelMargin);
    m_labelColor->SetColor(d.labelColor);
    m_major->setChecked(d.showMajor != 0);
    Show(m_majorCount, d.majorTickCount);
    Show(m_majorLength, d.majorTickLength);
    m_majorColor->SetColor(d.majorTickColor);
    m_minor->setChecked(d.showMinor != 0);
    Show(m_minorCount, d.minorTickCount);
    Show(m_minorLength, d.minorTickLength);
    m_minorColor->SetColor(d.minorTickColor);
    Check(m_alignment, d.minorAlignment);
}

bool CGaugeTicksProp::Save(SGaugeSheet& d) {
    // The number fields of all groups are read, even of those whose Show box is cleared, so a bad
    // count for hidden minor ticks still refuses the save.
    if (!Read(m_tickMargin, d.tickMargin) || !Read(m_precision, d.labelPrecision) || !Read(m_labelMargin, d.labelMargin) ||
        !Read(m_majorCount, d.majorTickCount) || !Read(m_majorLength, d.majorTickLength) ||
        !Read(m_minorCount, d.minorTickCount) || !Read(m_minorLength, d.minorTickLength))
        return false;
    d.showLabels = m_labels->isChecked() ? 1 : 0;
    d.labelColor = m_labelColor->GetColor();
    d.showMajor = m_major->isChecked() ? 1 : 0;
    d.majorTickColor = m_majorColor->GetColor();
    d.showMinor = m_minor->isChecked() ? 1 : 0;
    d.minorTickColor = m_minorColor->GetColor();
    // With Inside, Center and Outside at 0, 1 and 2, the position is the stored value. If no
    // button is checked, the old alignment stays.
    d.minorAlignment = Byte(Checked(m_alignment, d.minorAlignment));
    return true;
}

// --- Sections ------------------------------------------------------------------------------------

CGaugeSectionProp::CGaugeSectionProp(CGaugePropSheet& sheet)
    : CGaugePage(sheet, kPage, "gaugeSections", "Sections"), m_count(NumberBox(kCount, "count")) {
    auto* grid = new QGridLayout(this);
    AddRow(grid, 0, 0, ResourceText(kPage, "&Count:"), m_count);
    // The four tables run in step with m_ends and m_colors: entry i of each belongs to the same
    // row. There are four ends but five colors, so row 5 has only a color button.
    static constexpr EControl kEnds[] = {kEnd1, kEnd2, kEnd3, kEnd4};
    static const char* const kEndNames[] = {"end1", "end2", "end3", "end4"};
    static constexpr EControl kColors[] = {kColor1, kColor2, kColor3, kColor4, kColor5};
    static const char* const kColorNames[] = {"color1", "color2", "color3", "color4", "color5"};
    for (int i = 0; i < 5; ++i) {
        m_colors[static_cast<size_t>(i)] = ColorButton(kColors[i], kColorNames[i]);
        if (i < 4) {
            m_ends[static_cast<size_t>(i)] = NumberBox(kEnds[i], kEndNames[i]);
            // The number becomes the mnemonic as well: for i = 0 the text "End &%1:" turns into
            // "End &1:", so Alt+1 reaches the first box.
            AddRow(grid, i + 1, 0, QString(ResourceText(kPage, "End &%1:")).arg(i + 1),
                   m_ends[static_cast<size_t>(i)]);
        }
        grid->addWidget(m_colors[static_cast<size_t>(i)], i + 1, 2);
    }
    grid->setRowStretch(6, 1);
}

void CGaugeSectionProp::Load(const SGaugeSheet& d) {
    Show(m_count, d.sectionCount);
    for (size_t i = 0; i < 4; ++i) Show(m_ends[i], d.sectionEnds[i]);
    for (size_t i = 0; i < 5; ++i) m_colors[i]->SetColor(d.sectionColors[i]);
}

bool CGaugeSectionProp::Save(SGaugeSheet& d) {
    if (!Read(m_count, d.sectionCount)) return false;
    // All four ends must hold numbers, whatever the count says. They are stored one at a time, so
    // a bad third end leaves the first two already changed, while the colors are still the old
    // ones.
    for (size_t i = 0; i < 4; ++i)
        if (!Read(m_ends[i], d.sectionEnds[i])) return false;
    for (size_t i = 0; i < 5; ++i) d.sectionColors[i] = m_colors[i]->GetColor();
    return true;
}

// --- Linear main ---------------------------------------------------------------------------------

CLGaugeMainProp::CLGaugeMainProp(CGaugePropSheet& sheet)
    : CGaugeMainPage(sheet, kPage, "linearGaugeMain",
                     {{ResourceText(kPage, "Pointer"), kPointerPointer, "pointerPointer"},
                      {ResourceText(kPage, "Triangle"), kPointerTriangle, "pointerTriangle"},
                      {ResourceText(kPage, "TLine"), kPointerTLine, "pointerTLine"},
                      {ResourceText(kPage, "Color Bar"), kPointerColorBar, "pointerColorBar"}},
                     true) {
    // Both radio sets of this page store their choice at the click, through Radios. That is why
    // the page has no Save of its own: the inherited one leaves pointerType and orientation as the
    // clicks set them.
    m_orientation =
        Radios({{ResourceText(kPage, "Top Left"), kOrientationTopLeft, "orientationTopLeft"},
                {ResourceText(kPage, "Bottom Right"), kOrientationBottomRight, "orientationBottomRight"}},
               true, &SGaugeSheet::orientation);
    QGridLayout* orientation = nullptr;
    // A separate box gives the orientation buttons a different parent from the pointer types, so
    // choosing one set does not clear the other.
    Grid()->addWidget(Group(this, ResourceText(kPage, "Orientation:"), orientation), 3, 0, 1, 4);
    for (size_t i = 0; i < m_orientation.size(); ++i) orientation->addWidget(m_orientation[i], 0, static_cast<int>(i));
    AddTail(4);
}

void CLGaugeMainProp::Load(const SGaugeSheet& d) {
    // The inherited part must run too: every radio click reloads the page through this override,
    // and it restores the pointer type and all the shared fields.
    CGaugeMainPage::Load(d);
    Check(m_orientation, d.orientation);
}

// --- Linear min / max ------------------------------------------------------------------------------

CLGaugeMinMaxProp::CLGaugeMinMaxProp(CGaugePropSheet& sheet)
    : CGaugePage(sheet, kPage, "linearGaugeMinMax", "Min/Max", false), m_max(ExpressionBox(kMax, "max")),
      m_min(ExpressionBox(kMin, "min")), m_maxColor(ColorButton(kMaxColor, "maxColor")),
      m_minColor(ColorButton(kMinColor, "minColor")), m_size(NumberBox(kSize, "size")),
      m_margin(NumberBox(kMargin, "margin")) {
    auto* grid = new QGridLayout(this);
    AddRow(grid, 0, 0, ResourceText(kPage, "Ma&x:"), m_max);
    grid->addWidget(m_maxColor, 0, 2);
    AddRow(grid, 1, 0, ResourceText(kPage, "&Min:"), m_min);
    grid->addWidget(m_minColor, 1, 2);
    AddRow(grid, 2, 0, ResourceText(kPage, "Siz&e:"), m_size);
    AddRow(grid, 3, 0, ResourceText(kPage, "Mar&gin:"), m_margin);
    grid->setRowStretch(4, 1);
}

// Uses the same text, color, size and margin fields as CGaugeArcProp; the sheet never shows both
// pages for one kind. The marker type has no control here and passes through the sheet unchanged.
void CLGaugeMinMaxProp::Load(const SGaugeSheet& d) {
    m_max->SetText(d.maxText.c_str());
    m_maxColor->SetColor(d.maxColor);
    m_min->SetText(d.minText.c_str());
    m_minColor->SetColor(d.minColor);
    Show(m_size, d.mmSize);
    Show(m_margin, d.mmMargin);
}

bool CLGaugeMinMaxProp::Save(SGaugeSheet& d) {
    if (!Read(m_size, d.mmSize) || !Read(m_margin, d.mmMargin)) return false;
    d.maxText = m_max->GetText();
    d.maxColor = m_maxColor->GetColor();
    d.minText = m_min->GetText();
    d.minColor = m_minColor->GetColor();
    return true;
}

// --- Log ticks ---------------------------------------------------------------------------------------

CLGaugeTicksProp::CLGaugeTicksProp(CGaugePropSheet& sheet)
    : CGaugePage(sheet, kPage, "logGaugeTicks", "Ticks"), m_tickMargin(NumberBox(kTickMargin, "tickMargin")),
      m_precision(NumberBox(kPrecision, "precision")), m_labelMargin(NumberBox(kLabelMargin, "labelMargin")),
      m_majorLength(NumberBox(kMajorLength, "majorLength")),
      m_minorLength(NumberBox(kMinorLength, "minorLength")),
      m_labelColor(ColorButton(kLabelColor, "labelColor")),
      m_majorColor(ColorButton(kMajorColor, "majorColor")),
      m_minorColor(ColorButton(kMinorColor, "minorColor")) {
    // No field is passed, since Radios can only write to 8-bit fields, so it connects nothing for
    // these buttons. The loop further down connects them instead.
    m_style = Radios({{ResourceText(kPage, "Value"), kStyleValue, "styleValue"},
                      {ResourceText(kPage, "Scientific"), kStyleScientific, "styleScientific"}},
                     true);
    m_alignment = Radios({{ResourceText(kPage, "Inside"), kAlignInside, "alignInside"},
                          {ResourceText(kPage, "Center"), kAlignCenter, "alignCenter"},
                          {ResourceText(kPage, "Outside"), kAlignOutside, "alignOutside"}},
                         true, &SGaugeSheet::minorAlignment);
    // The style is a 32-bit field: its clicks follow the same rule.
    for (size_t i = 0; i < m_style.size(); ++i)
        connect(m_style[i], &QRadioButton::clicked, this, [this, i] {
            SGaugeSheet& data = Sheet().m_data;
            if (!Save(data)) return;
            data.labelStyle = static_cast<uint32_t>(i);
            Load(data);
        });
    auto* grid = new QGridLayout(this);
    AddRow(grid, 0, 0, ResourceText(kPage, "&Margin:"), m_tickMargin);
    QGridLayout* label = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Label:"), label), 1, 0);
    AddRow(label, 0, 0, ResourceText(kPage, "&Precision:"), m_precision);
    AddRow(label, 1, 0, ResourceText(kPage, "Mar&gin:"), m_labelMargin);
    AddRow(label, 2, 0, ResourceText(kPage, "&Color:"), m_labelColor);
    auto* style = new QLabel(ResourceText(kPage, "&Style:"), this);
    // The label has one buddy for the pair, the first button. This line and the two that place the
    // buttons rely on the list above having exactly two entries.
    style->setBuddy(m_style[0]);
    label->addWidget(style, 3, 0);
    label->addWidget(m_style[0], 3, 1);
    label->addWidget(m_style[1], 4, 1);
    QGridLayout* major = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Major:"), major), 1, 1);
    AddRow(major, 0, 0, ResourceText(kPage, "&Length:"), m_majorLength);
    AddRow(major, 1, 0, ResourceText(kPage, "Colo&r:"), m_majorColor);
    QGridLayout* minor = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Minor:"), minor), 2, 0);
    AddRow(minor, 0, 0, ResourceText(kPage, "L&ength:"), m_minorLength);
    AddRow(minor, 1, 0, ResourceText(kPage, "C&olor:"), m_minorColor);
    QGridLayout* alignment = nullptr;
    grid->addWidget(Group(this, ResourceText(kPage, "Alignment:"), alignment), 2, 1);
    for (size_t i = 0; i < m_alignment.size(); ++i) alignment->addWidget(m_alignment[i], static_cast<int>(i), 0);
    grid->setRowStretch(3, 1);
}

void CLGaugeTicksProp::Load(const SGaugeSheet& d) {
    Show(m_tickMargin, d.tickMargin);
    Show(m_precision, d.labelPrecision);
    Show(m_labelMargin, d.labelMargin);
    m_labelColor->SetColor(d.labelColor);
    // A style above 1 matches neither button and leaves both unmarked. The stored value then stays
    // until one of them is clicked.
    Check(m_style, static_cast<int>(d.labelStyle));
    Show(m_majorLength, d.majorTickLength);
    m_majorColor->SetColor(d.majorTickColor);
    Show(m_minorLength, d.minorTickLength);
    m_minorColor->SetColor(d.minorTickColor);
    Check(m_alignment, d.minorAlignment);
}

bool CLGaugeTicksProp::Save(SGaugeSheet& d) {
    // Style and alignment are not read here because their clicks have stored them already. The
    // tick counts and the show flags have no controls on this page and keep the values the sheet
    // was given.
    if (!Read(m_tickMargin, d.tickMargin) || !Read(m_precision, d.labelPrecision) ||
        !Read(m_labelMargin, d.labelMargin) || !Read(m_majorLength, d.majorTickLength) ||
        !Read(m_minorLength, d.minorTickLength))
        return false;
    d.labelColor = m_labelColor->GetColor();
    d.majorTickColor = m_majorColor->GetColor();
    d.minorTickColor = m_minorColor->GetColor();
    return true;
}

// --- The sheet ------------------------------------------------------------------------------------

CGaugePropSheet::CGaugePropSheet(const SGaugeSheet& data, QWidget* parent)
    : CHelpPropertySheet(parent), m_formater(std::make_unique<CExpressionFormater>()), m_data(data),
      m_arcPage(new CGaugeArcProp(*this)), m_sectionPage(new CGaugeSectionProp(*this)),
      m_ticksPage(new CGaugeTicksProp(*this)), m_mainPage(new CGaugeMainProp(*this)),
      m_lTicksPage(new CLGaugeTicksProp(*this)), m_lMinMaxPage(new CLGaugeMinMaxProp(*this)),
      m_lMainPage(new CLGaugeMainProp(*this)), m_ledMainPage(new CLEDMainProp(*this)),
      m_ledSectionsPage(new CLEDSectionsProp(*this)) {
    setObjectName("CGaugePropSheet");
    setWindowTitle(CaptionOf(data.kind));
    SetHelpTopic(HelpKeyOf(data.kind));
    // The keywords are in place before any page is loaded, since the first Load waits for
    // showEvent.
    m_formater->LoadKeywords();
    // Connected before the pages are added. The signal sent when the first tab becomes current is
    // ignored, as m_bStarted is still false.
    connect(Tabs(), &QTabWidget::currentChanged, this, [this](int index) { OnCurrentChanged(index); });
    // The LED bar uses two pages of its own and shares none with the other gauges.
    if (data.kind == SGaugeSheet::kLEDBar) {
        AddGaugePage(m_ledMainPage);
        AddGaugePage(m_ledSectionsPage);
        return;
    }
    // The two questions are independent: a linear kind changes the main and min/max pages, a
    // logarithmic one changes the ticks page. kLogLinear thus gets m_lMainPage, m_lMinMaxPage and
    // m_lTicksPage, and kLogAngular gets m_mainPage, m_arcPage and m_lTicksPage. The sections page
    // is common to all four kinds.
    const bool linear = data.kind == SGaugeSheet::kLinear || data.kind == SGaugeSheet::kLogLinear;
    const bool logarithmic = data.kind == SGaugeSheet::kLogAngular || data.kind == SGaugeSheet::kLogLinear;
    // The cast gives both branches a common type, since the two page classes do not convert to
    // each other.
    AddGaugePage(linear ? static_cast<CGaugePage*>(m_lMainPage) : m_mainPage);
    AddGaugePage(linear ? static_cast<CGaugePage*>(m_lMinMaxPage) : m_arcPage);
    AddGaugePage(logarithmic ? static_cast<CGaugePage*>(m_lTicksPage) : m_ticksPage);
    AddGaugePage(m_sectionPage);
}

CGaugePropSheet::~CGaugePropSheet() {
    // Deleting a page takes away its tab, which can emit currentChanged. With these two reset,
    // OnCurrentChanged returns at once and does not call Save on a page that is being destroyed.
    m_bStarted = false;
    m_pCurrent = nullptr;
    // The pages' expression boxes use the formatter: they go first.
    const QList<CGaugePage*> pages = findChildren<CGaugePage*>();
    // The search covers pages inside the tab control as well as those never added to it. Left to
    // Qt, the pages would be deleted by the base destructor, after the member m_formater is
    // already gone.
    for (CGaugePage* page : pages) delete page;
}

// A new kind needs a case here and in HelpKeyOf, and its place in the page choice of the
// constructor. A value outside the enumeration gives an empty caption.
QString CGaugePropSheet::CaptionOf(SGaugeSheet::EKind kind) {
    switch (kind) {
    case SGaugeSheet::kAngular: return "Angular Gauge Component";
    case SGaugeSheet::kLogAngular: return "Angular Log Gauge Component";
    case SGaugeSheet::kLinear: return "Linear Gauge Component";
    case SGaugeSheet::kLogLinear: return "Log Gauge Component";
    case SGaugeSheet::kLEDBar: return "LED Bar Gauge Component";
    }
    return {};
}

QString CGaugePropSheet::HelpKeyOf(SGaugeSheet::EKind kind) {
    switch (kind) {
    case SGaugeSheet::kAngular: return "GaugeComponent";
    case SGaugeSheet::kLogAngular: return "LogGaugeComponent";
    case SGaugeSheet::kLinear: return "LinearGaugeComponent";
    case SGaugeSheet::kLogLinear: return "LinearLogGaugeComponent";
    case SGaugeSheet::kLEDBar: return "LEDBarComponent";
    }
    return {};
}

void CGaugePropSheet::AddGaugePage(CGaugePage* page) {
    AddPage(page, ResourceText(ControlIdOf(page), page->Caption()));
    // The pages are made hidden; the tab control shows the current one, and only that one:
    // a page shown besides it lies under it and draws through its gaps.
    page->setVisible(page == Tabs()->currentWidget());
}

CGaugePage* CGaugePropSheet::CurrentPage() const {
    // Null when there is no tab. This can differ from m_pCurrent for a moment: the tab control
    // moves first, while m_pCurrent still names the page whose controls have to be saved.
    return qobject_cast<CGaugePage*>(Tabs()->currentWidget());
}

void CGaugePropSheet::SelectPreviousPropertyPage() {
    const int count = Tabs()->count();
    // Adding count keeps the left side of % from being negative: from the first of four tabs, (0 -
    // 1 + 4) % 4 gives 3, the last one. The change goes through OnCurrentChanged, so the page is
    // saved as if the user had clicked a tab.
    if (count > 0) Tabs()->setCurrentIndex((Tabs()->currentIndex() - 1 + count) % count);
}

void CGaugePropSheet::ActivateNextPage() {
    const int count = Tabs()->count();
    // Wraps at the end: from the last of four tabs, (3 + 1) % 4 gives 0.
    if (count > 0) Tabs()->setCurrentIndex((Tabs()->currentIndex() + 1) % count);
}

// Called after the tab control has already switched. The old page is saved before the new one is
// loaded, so the new one shows data that includes the latest edits.
void CGaugePropSheet::OnCurrentChanged(int index) {
    if (!m_bStarted || m_bReverting) return;
    if (m_pCurrent && !m_pCurrent->Save(m_data)) {
        // The page keeps the user until its fields hold numbers.
        m_bReverting = true;
        // Going back emits currentChanged again, from inside this call. The m_bReverting flag
        // makes that inner call return; otherwise it would save the same bad page once more and
        // repeat the message.
        Tabs()->setCurrentWidget(m_pCurrent);
        m_bReverting = false;
        return;
    }
    // An index of -1, sent when no tab is left, finds no widget and leaves m_pCurrent null.
    m_pCurrent = qobject_cast<CGaugePage*>(Tabs()->widget(index));
    if (m_pCurrent) m_pCurrent->Load(m_data);
}

void CGaugePropSheet::showEvent(QShowEvent* event) {
    // Only the first show loads the page. A later show event, for instance after the window was
    // minimized, must not replace text the user has typed but not yet saved.
    if (!m_bStarted) {
        m_bStarted = true;
        m_pCurrent = CurrentPage();
        if (m_pCurrent) m_pCurrent->Load(m_data);
    }
    CHelpPropertySheet::showEvent(event);
}

void CGaugePropSheet::accept() {
    // Saving the shown page is enough, because every other page was saved when the user left it. A
    // bad number returns before the base class is called, so the dialog stays open.
    if (m_pCurrent && !m_pCurrent->Save(m_data)) return;
    CHelpPropertySheet::accept();
}

// --- Installation --------------------------------------------------------------------------------

namespace {
// Opens a modal sheet whenever a gauge's properties are requested through the CGaugeSheets
// interface.
class CGaugeSheetsUi : public CGaugeSheets {
public:
    // Blocks until the dialog closes. On cancel it returns false and data is untouched, since the
    // pages edit only the sheet's own copy.
    bool Run(SGaugeSheet& data) override {
        CGaugePropSheet sheet(data, m_owner.data());
        if (sheet.exec() != QDialog::Accepted) return false;
        data = sheet.m_data;
        return true;
    }
    // Turns null by itself if the owner window is destroyed; later sheets then open without a
    // parent.
    QPointer<QWidget> m_owner;
};
} // namespace

void InstallGaugeSheets(QWidget* owner) {
    // Static, because SetGaugeSheets is given its address and the object has to outlive this
    // function. A second call reuses the object and only replaces the owner.
    static CGaugeSheetsUi sheets;
    sheets.m_owner = owner;
    SetGaugeSheets(&sheets);
    InstallLEDDialogs(owner);
    // A null window is ignored. The mouse reason makes the widget treat the focus as coming from a
    // click, so that a line edit, for example, does not select its text as it does on tabbing.
    SetInstrumentFocusHandler([](QWidget* window) {
        if (window) window->setFocus(Qt::MouseFocusReason);
    });
}
