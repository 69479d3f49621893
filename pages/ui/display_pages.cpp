/*
 * Implements the location, main, size and split colour pages, and the number boxes they share with
 * other pages. Each page keeps its values in public fields; LoadControls shows them and
 * SaveControls reads them back, so code that changes the fields must load afterwards for the
 * controls to follow. The main and size pages are linked: saving either copies the font size or
 * the X "from" value to the other. The quick buttons on the main page fill in several fields from
 * one picked channel, and one of them also replaces the list on the action page.
 */
#include "pages/ui/display_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "core/resource_text.h"
#include "core/string_table.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "pages/component_action.h"
#include "pages/ui/display_action_page.h"
#include "pages/ui/select_picker_dlg.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Text(int id) { return Q(LoadStringResource(id)); }

// A label whose mnemonic reaches the control.
QLabel* Label(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// "From" and "to" boxes under an expression, with the unit after them.
QHBoxLayout* RangeRow(QWidget* parent, QWidget* from, QWidget* to, QLabel* unit) {
    // The row has no parent yet; the layout that the caller adds it to takes it over. The two
    // boxes share the spare width equally.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(ResourceText(0, "Range:"), parent));
    row->addWidget(from, 1);
    row->addWidget(new QLabel(ResourceText(0, "to"), parent));
    row->addWidget(to, 1);
    row->addWidget(unit);
    return row;
}

} // namespace

QLineEdit* MakeNumberBox(QWidget* parent, const QString& objectName) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    auto* validator = new QDoubleValidator(box);
    validator->setLocale(QLocale::c());
    box->setValidator(validator);
    return box;
}

QSpinBox* MakeIntegerBox(QWidget* parent, const QString& objectName, bool isUnsigned) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(objectName);
    // QSpinBox holds an int, so even an unsigned value stops at INT_MAX, 2147483647.
    box->setRange(isUnsigned ? 0 : INT_MIN, INT_MAX);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

// Empty or half-typed text such as "-" does not convert, and the caller's previous value comes
// back, so unfinished input never turns into 0.
double ReadNumber(const QLineEdit& box, double previous) {
    bool ok = false;
    const double value = box.text().toDouble(&ok);
    return ok ? value : previous;
}

// 15 significant digits keep decimal input readable: 0.1 shows as "0.1", where 17 digits would
// show 0.10000000000000001.
void ShowNumber(QLineEdit& box, double value) { box.setText(QString::number(value, 'g', 15)); }

// --- Location ------------------------------------------------------------------------------

CDisplayLocationProp::CDisplayLocationProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPageId, "Location") {
    Named(this, kPageId, "locationPage");
    auto* layout = new QVBoxLayout(this);
    const char* labels[3] = {ResourceText(kPageId, "&X Location:"), ResourceText(kPageId, "&Y Location:"),
                             ResourceText(kPageId, "&Rotation:")};
    const char* units[3] = {ResourceText(kPageId, "pixels"), ResourceText(kPageId, "pixels"),
                            ResourceText(kPageId, "degrees")};
    // Expression i owns the range boxes 2i and 2i + 1, so the rotation, i = 2, uses 4 and 5. The
    // arrays in LoadControls and SaveControls must keep this order of X, Y, rotation and of from
    // before to.
    for (int i = 0; i < 3; ++i) {
        m_boxes[i] = MakeExpressionBox(QString("location%1").arg(i));
        m_ranges[2 * i] = MakeNumberBox(this, QString("from%1").arg(i));
        m_ranges[2 * i + 1] = MakeNumberBox(this, QString("to%1").arg(i));
        layout->addWidget(Label(this, labels[i], m_boxes[i]));
        layout->addWidget(m_boxes[i]);
        layout->addLayout(RangeRow(this, m_ranges[2 * i], m_ranges[2 * i + 1], new QLabel(units[i], this)));
    }
    layout->addStretch(1);
}

void CDisplayLocationProp::LoadControls() {
    const std::string* texts[3] = {&m_strXLocation, &m_strYLocation, &m_strRotation};
    const double ranges[6] = {m_dXFrom, m_dXTo, m_dYFrom, m_dYTo, m_dRotationFrom, m_dRotationTo};
    for (int i = 0; i < 3; ++i) m_boxes[i]->SetText(texts[i]->c_str());
    for (int i = 0; i < 6; ++i) ShowNumber(*m_ranges[i], ranges[i]);
}

void CDisplayLocationProp::SaveControls() {
    std::string* texts[3] = {&m_strXLocation, &m_strYLocation, &m_strRotation};
    // Pointers, so the loop below can write to the fields and also pass each one's current value
    // to ReadNumber as the fallback.
    double* ranges[6] = {&m_dXFrom, &m_dXTo, &m_dYFrom, &m_dYTo, &m_dRotationFrom, &m_dRotationTo};
    for (int i = 0; i < 3; ++i) *texts[i] = m_boxes[i]->GetText();
    for (int i = 0; i < 6; ++i) *ranges[i] = ReadNumber(*m_ranges[i], *ranges[i]);
}

// --- Main ----------------------------------------------------------------------------------

CDisplayMainProp::CDisplayMainProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPageId, "Main"), m_strExpressionLabel(LoadStringResource(8020)),
      m_caption(new QLineEdit(this)),
      m_expression(Named(MakeExpressionBox("expression"), kExpression, "expression")),
      m_expressionLabel(new QLabel(this)), m_units(new QLineEdit(this)),
      m_precision(MakeIntegerBox(this, "precision", true)), m_font(new QComboBox(this)),
      m_fontSize(MakeIntegerBox(this, "fontSize", true)), m_speedKey(new QLineEdit(this)),
      m_quick(new QGroupBox(ResourceText(kPageId, "Quick:"), this)) {
    Named(this, kPageId, "mainPage");
    m_caption->setObjectName("caption");
    Named(m_expressionLabel, kExpressionLabel, "expressionLabel");
    // The buddy is set here and the text only in LoadControls, since the owner may change
    // m_strExpressionLabel after the page is built.
    m_expressionLabel->setBuddy(m_expression);
    m_units->setObjectName("units");
    m_font->setObjectName("font");
    m_font->setEditable(true);
    // The list holds the fonts of this machine. The combo is editable so that a stored font which
    // is not installed still shows and is saved unchanged.
    m_font->addItems(QFontDatabase::families());
    m_speedKey->setObjectName("speedKey");
    m_quick->setObjectName("quick");
    auto* analogOut = new QPushButton(ResourceText(kPageId, "&Analog Out"), m_quick);
    analogOut->setObjectName("analogOut");
    auto* average = new QPushButton(ResourceText(kPageId, "A&verage"), m_quick);
    average->setObjectName("average");
    auto* quickRow = new QHBoxLayout(m_quick);
    quickRow->addWidget(analogOut);
    quickRow->addWidget(average);
    connect(analogOut, &QPushButton::clicked, this, &CDisplayMainProp::OnAnalogOut);
    connect(average, &QPushButton::clicked, this, &CDisplayMainProp::OnAverage);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label(this, ResourceText(kPageId, "&Caption:"), m_caption), 0, 0);
    grid->addWidget(m_caption, 0, 1, 1, 3);
    grid->addWidget(m_expressionLabel, 1, 0, 1, 4);
    grid->addWidget(m_expression, 2, 0, 1, 4);
    grid->addWidget(Label(this, ResourceText(kPageId, "&Units:"), m_units), 3, 0);
    grid->addWidget(m_units, 3, 1);
    grid->addWidget(Label(this, ResourceText(kPageId, "&Precision:"), m_precision), 3, 2);
    grid->addWidget(m_precision, 3, 3);
    grid->addWidget(Label(this, ResourceText(kPageId, "&Font:"), m_font), 4, 0);
    grid->addWidget(m_font, 4, 1);
    grid->addWidget(Label(this, ResourceText(kPageId, "Font Si&ze:"), m_fontSize), 4, 2);
    grid->addWidget(m_fontSize, 4, 3);
    grid->addWidget(Label(this, ResourceText(kPageId, "&Speed Key:"), m_speedKey), 5, 0);
    grid->addWidget(m_speedKey, 5, 1);
    grid->addWidget(m_quick, 6, 0, 1, 4);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

// The expression label and the visibility of the quick group are only shown here; SaveControls
// does not read them back.
void CDisplayMainProp::LoadControls() {
    m_quick->setVisible(m_bShowQuickButtons != 0);
    m_caption->setText(Q(m_strCaption));
    m_expression->SetText(m_strExpression.c_str());
    m_expressionLabel->setText(Q(m_strExpressionLabel));
    m_units->setText(Q(m_strUnits));
    // Limited before the cast: 3000000000 would otherwise become -1294967296, which the box would
    // raise to 0. With the limit it shows 2147483647.
    m_precision->setValue(static_cast<int>(std::min<uint32_t>(m_nPrecision, INT_MAX)));
    m_font->setEditText(Q(m_strFont));
    m_fontSize->setValue(static_cast<int>(std::min<uint32_t>(m_nFontSize, INT_MAX)));
    m_speedKey->setText(Q(m_strSpeedKey));
}

void CDisplayMainProp::SaveControls() {
    m_strCaption = m_caption->text().toStdString();
    m_strExpression = m_expression->GetText();
    m_strUnits = m_units->text().toStdString();
    // The box starts at 0, so the cast to unsigned cannot change the value.
    m_nPrecision = static_cast<uint32_t>(m_precision->value());
    m_strFont = m_font->currentText().toStdString();
    m_nFontSize = static_cast<uint32_t>(m_fontSize->value());
    m_strSpeedKey = m_speedKey->text().toStdString();
    // The size page uses the same number as its X "from" value, and CDisplaySizeProp::SaveControls
    // copies it the other way. Whichever page saves last decides, and the size page has to exist
    // by now. Only the field is set; its box follows at that page's next LoadControls.
    Sheet().m_sizePage->m_nXFrom = static_cast<int32_t>(m_nFontSize);
}

bool CDisplayMainProp::PickChannel(int mode, uint32_t flags, std::string& channel) {
    // The callers change a few fields and then call LoadControls, which refills every control.
    // Without this save, text typed into the other boxes would be lost. It happens even if the
    // picker is cancelled.
    SaveControls();
    CSelectPickerDlg picker(this);
    picker.m_strLabel = Text(60642);
    CControlDoc* document = nullptr;
    // With no open document the picker opens without suggestions. The mode and flags go straight
    // to the lookup and differ between the two buttons.
    if (GetDocument(document)) document->GetConnectionList().GetChannelNames(picker.m_arCompletions, mode, flags);
    // On a cancel channel stays untouched, so the callers return before using it.
    if (picker.exec() != QDialog::Accepted) return false;
    channel = picker.m_strResult;
    return true;
}

// Picking "Heater" gives the caption "Heater", the expression "Heater[0]" and a single "Set To"
// action with the target "Heater". Units, font and the other fields stay as they were.
void CDisplayMainProp::OnAnalogOut() {
    std::string channel;
    if (!PickChannel(2, 3, channel)) return;
    m_strCaption = channel;
    m_strExpression = channel + "[0]";
    CObArray& actions = Sheet().m_actionPage->m_actions;
    // The action page owns these objects, so they are freed before the list gets its only new
    // entry, which that page then owns.
    DeleteAllObjects(actions);
    auto* action = new CComponentAction;
    action->m_strAction = "Set To";
    action->m_target.SetText(channel);
    actions.push_back(action);
    // The index may have pointed to a later action; the list now holds one, so only 0 is valid.
    Sheet().m_actionPage->m_nCurrent = 0;
    // Controls already filled still show the old action, and the next save of that page would
    // write it over the new one. A page that is not loaded yet has nothing to refresh.
    if (Sheet().m_actionPage->Loaded()) Sheet().m_actionPage->LoadControls();
    LoadControls();
}

void CDisplayMainProp::OnAverage() {
    std::string channel;
    if (!PickChannel(1, 255, channel)) return;
    // Picking "Temp" gives the caption "Temp (Mean)" and the expression "Mean(Temp[0,9])". The
    // click actions are left alone, unlike in OnAnalogOut.
    m_strCaption = channel + " (Mean)";
    m_strExpression = "Mean(" + channel + "[0,9])";
    LoadControls();
}

// --- Size ----------------------------------------------------------------------------------

CDisplaySizeProp::CDisplaySizeProp(CDisplayPropSheet& sheet) : CDisplayPage(sheet, kPageId, "Size") {
    Named(this, kPageId, "sizePage");
    auto* layout = new QVBoxLayout(this);
    const char* labels[4] = {ResourceText(kPageId, "&X Size:"), ResourceText(kPageId, "&Y Size:"),
                             ResourceText(kPageId, "&Visible:"), ResourceText(kPageId, "&Blink:")};
    const char* names[4] = {"xSize", "ySize", ResourceText(kPageId, "visible"),
                            ResourceText(kPageId, "blink")};
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = MakeExpressionBox(names[i]);
        layout->addWidget(Label(this, labels[i], m_boxes[i]));
        layout->addWidget(m_boxes[i]);
        // Only the X and Y sizes have a range: Y, i = 1, takes the boxes 2 and 3 and the unit
        // label 1. The visible and blink expressions stand alone.
        if (i < 2) {
            m_ranges[2 * i] = MakeIntegerBox(this, QString("from%1").arg(i), false);
            m_ranges[2 * i + 1] = MakeIntegerBox(this, QString("to%1").arg(i), false);
            m_units[i] = new QLabel(ResourceText(kPageId, "points"), this);
            m_units[i]->setObjectName(QString("unit%1").arg(i));
            layout->addLayout(RangeRow(this, m_ranges[2 * i], m_ranges[2 * i + 1], m_units[i]));
        }
    }
    layout->addStretch(1);
}

void CDisplaySizeProp::LoadControls() {
    const std::string* texts[4] = {&m_strXSize, &m_strYSize, &m_strVisible, &m_strBlink};
    const int32_t ranges[4] = {m_nXFrom, m_nXTo, m_nYFrom, m_nYTo};
    // One loop serves two arrays that merely have the same length. Index 2 is the visible
    // expression in m_boxes but the Y "from" value in m_ranges, so adding an expression or a range
    // means splitting the loop.
    for (int i = 0; i < 4; ++i) {
        m_boxes[i]->SetText(texts[i]->c_str());
        m_ranges[i]->setValue(ranges[i]);
    }
    m_units[0]->setText(Text(60652));
    // Without a Y size its three boxes are disabled and the unit is blanked, but they keep their
    // values and SaveControls still stores them.
    const bool noY = m_bNoYSize != 0;
    m_boxes[1]->setEnabled(!noY);
    m_ranges[2]->setEnabled(!noY);
    m_ranges[3]->setEnabled(!noY);
    m_units[1]->setText(noY ? QString() : Text(60652));
}

void CDisplaySizeProp::SaveControls() {
    std::string* texts[4] = {&m_strXSize, &m_strYSize, &m_strVisible, &m_strBlink};
    int32_t* ranges[4] = {&m_nXFrom, &m_nXTo, &m_nYFrom, &m_nYTo};
    for (int i = 0; i < 4; ++i) {
        *texts[i] = m_boxes[i]->GetText();
        *ranges[i] = m_ranges[i]->value();
    }
    // The other half of the link with the main page: an X "from" value of 14 also becomes the font
    // size 14, in the field and not yet in that page's box.
    Sheet().m_mainPage->m_nFontSize = static_cast<uint32_t>(m_nXFrom);
}

// --- Split colours ---------------------------------------------------------------------------

CDisplaySplitProp::CDisplaySplitProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPageId, "Split Colors"), m_expression(MakeExpressionBox("expression")),
      m_from(MakeNumberBox(this, "from")), m_to(MakeNumberBox(this, "to")), m_active(new CColorButton(this)),
      m_inactive(new CColorButton(this)), m_horizontal(new QCheckBox(this)), m_reverse(new QCheckBox(this)) {
    Named(this, kPageId, "splitPage");
    m_active->setObjectName("active");
    m_inactive->setObjectName("inactive");
    m_horizontal->setObjectName("horizontal");
    m_reverse->setObjectName("reverse");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(ResourceText(kPageId, "Expression:"), this), 0, 0, 1, 4);
    grid->addWidget(m_expression, 1, 0, 1, 4);
    // The split range shows no unit, but RangeRow adds the label it is given, so it gets an empty
    // one.
    grid->addLayout(RangeRow(this, m_from, m_to, new QLabel(this)), 2, 0, 1, 4);
    grid->addWidget(new QLabel(ResourceText(kPageId, "Active Color:"), this), 3, 0);
    grid->addWidget(m_active, 3, 1);
    grid->addWidget(new QLabel(ResourceText(kPageId, "Inactive Color:"), this), 3, 2);
    grid->addWidget(m_inactive, 3, 3);
    grid->addWidget(new QLabel(ResourceText(kPageId, "Horizontal:"), this), 4, 0);
    grid->addWidget(m_horizontal, 4, 1);
    grid->addWidget(new QLabel(ResourceText(kPageId, "Reverse:"), this), 4, 2);
    grid->addWidget(m_reverse, 4, 3);
    grid->setRowStretch(5, 1);
}

void CDisplaySplitProp::LoadControls() {
    m_expression->SetText(m_strExpression.c_str());
    ShowNumber(*m_from, m_dFrom);
    ShowNumber(*m_to, m_dTo);
    m_active->SetColor(m_nActiveColor);
    m_inactive->SetColor(m_nInactiveColor);
    m_horizontal->setChecked(m_bHorizontal != 0);
    m_reverse->setChecked(m_bReverse != 0);
}

void CDisplaySplitProp::SaveControls() {
    m_strExpression = m_expression->GetText();
    // The field serves as its own fallback, so text that is no number leaves the range end
    // unchanged.
    m_dFrom = ReadNumber(*m_from, m_dFrom);
    m_dTo = ReadNumber(*m_to, m_dTo);
    m_nActiveColor = m_active->GetColor();
    m_nInactiveColor = m_inactive->GetColor();
    // The flags are integers, written as exactly 0 or 1; LoadControls takes any other non-zero
    // value as checked too.
    m_bHorizontal = m_horizontal->isChecked() ? 1 : 0;
    m_bReverse = m_reverse->isChecked() ? 1 : 0;
}
