/*
 * Edits an SGraphSheet through a tabbed dialog of six pages that share the caller's data directly.
 * A page gets OnSetActive when its tab comes up and SaveControls before the sheet turns to another
 * tab or accepts; a false from SaveControls, given when a number can't be read, keeps the user on
 * that page. Edits stored on a tab change are in the data even if the dialog is cancelled later,
 * so only the returned bool tells whether they count. Axis titles link the pages, since traces
 * name their axis by title.
 */
#include "graphs/ui/graph_prop_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/number_format.h"
#include "core/string_table.h"
#include "graphs/ui/annot_grids.h"
#include "instruments/ui/instrument_fields.h"
#include "shell/control_id.h"
#include "shell/ui_text.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "core/resource_text.h"

using namespace InstrumentFields;

namespace {

// While a trace's Y expression still has this text, opening the Traces page selects the whole
// expression, so that typing replaces it.
constexpr const char* kNewTrace = "New Trace";
constexpr int kCaption = 60672;
// The page converts by text and not by position, so each entry must be a text that LineTypeText
// gives and LineTypeFromText accepts. Reordering the list changes only what the user sees.
const QStringList kLineTypeTexts = {"Thin Solid",   "Dashed",       "Dot",
                                    "Dash Dot",     "Dash Dot Dot", "Medium Solid",
                                    "Thick Solid",  "Medium Thin Solid", "Medium Thick Solid",
                                    "Extra Thick Solid"};
// The methods every axis offers, and those only axes on the left (and the X axis) offer.
const QStringList kMethodsEverywhere = {"Point", "Points + Fit Line", "Points + Fit Curve", "Point + Line",
                                        "Point + Spline", "Line", "Spline", "Ribbon"};
// FillMethods adds these to the methods above unless the axis has m_bRightSide set.
const QStringList kMethodsNotRight = {"Bar", "Area", "Stick", "Step"};

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// A drop list of fixed English texts shown as page `page`'s texts in the language pack; the
// English stays the items' data, by which the page matches and stores them.
QComboBox* DropList(QWidget* parent, int page, int id, const char* name, const QStringList& english) {
    // An empty list is fine here: the axis, point type and method boxes are made with none and get
    // their entries later from their pages.
    auto* box = Named(new QComboBox(parent), id, name);
    AddResourceItems(box, page, english);
    return box;
}

// A stored index shows as the selection when it is in the list, else as none.
void ShowIndex(QComboBox* box, int32_t index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

// An English text shows as the list's entry of that text, or none.
void ShowText(QComboBox* box, const QString& english) { box->setCurrentIndex(box->findData(english)); }

QPushButton* Button(QWidget* parent, const QString& text, int id, const char* name) {
    return Named(new QPushButton(text, parent), id, name);
}

// With the whole text selected and the focus in the box, the next key typed replaces the
// expression.
void SelectAllAndFocus(CExpressionEdit* box) {
    const std::string text = box->GetText();
    box->GetRichText().SetSel(0, static_cast<int>(text.size()));
    box->setFocus();
}

} // namespace

// --- Page base ---------------------------------------------------------------------------------

CGraphSheetPage::CGraphSheetPage(CGraphPropSheet& sheet, int id, const char* name)
    : QWidget(nullptr), m_sheet(sheet) {
    Named<QWidget>(this, id, name);
    // Created hidden; nothing shows them.
    auto* previous = Button(this, "&<<", kPrevious, "previous");
    auto* next = Button(this, ">&>", kNext, "next");
    previous->hide();
    next->hide();
    connect(previous, &QPushButton::clicked, this, [this] { m_sheet.StepPage(-1); });
    connect(next, &QPushButton::clicked, this, [this] { m_sheet.StepPage(1); });
}

// Pages call this from their member initializers, which works because the base part with m_sheet
// is built first. The sheet's data and formatter must exist by then, and the box uses that
// formatter for as long as it lives.
CExpressionEdit* CGraphSheetPage::ExpressionBox(int id, const char* name) {
    CExpressionEdit* box = TargetBox(this, id, name, &m_sheet.Formater());
    box->m_placeholders = m_sheet.Data().namesA;
    box->m_replacements = m_sheet.Data().namesB;
    box->m_strConnection = m_sheet.Data().connection;
    return box;
}

// --- Traces ------------------------------------------------------------------------------------

CGraphTracesProp::CGraphTracesProp(CGraphPropSheet& sheet)
    : CGraphSheetPage(sheet, kPage, "tracesPage"), m_list(Named(new QListWidget(this), kList, "list")),
      m_yExpression(ExpressionBox(kYExpression, "yExpression")),
      m_xExpression(ExpressionBox(kXExpression, "xExpression")), m_axis(DropList(this, kPage, kAxis, "axis", {})),
      m_legend(Edit(this, kLegend, "legend")), m_color(ColorButton(this, kColor, "color")),
      m_lineType(DropList(this, kPage, kLineType, "lineType", kLineTypeTexts)),
      m_pointType(DropList(this, kPage, kPointType, "pointType", {})), m_name(Edit(this, kName, "name")),
      m_yPlus(ExpressionBox(kYPlus, "yPlus")), m_yMinus(ExpressionBox(kYMinus, "yMinus")),
      m_yEndWidth(Edit(this, kYEndWidth, "yEndWidth")), m_xPlus(ExpressionBox(kXPlus, "xPlus")),
      m_xMinus(ExpressionBox(kXMinus, "xMinus")), m_xEndWidth(Edit(this, kXEndWidth, "xEndWidth")),
      m_xyBox(Check(this, ResourceText(kPage, "XY &Box?"), kXyBox, "xyBox")),
      m_endThickness(Edit(this, kEndThickness, "endThickness")),
      m_lineThickness(Edit(this, kLineThickness, "lineThickness")),
      m_barbDirection(ExpressionBox(kBarbDirection, "barbDirection")),
      m_barbSpeed(ExpressionBox(kBarbSpeed, "barbSpeed")),
      m_barbLength(ExpressionBox(kBarbLength, "barbLength")),
      m_barColor(ColorButton(this, kBarColor, "barColor")) {
    // The sorted rows do not follow the order of the traces array, so a row number must not be
    // used as an index into it. OnTraceChosen looks the trace up by its text instead.
    m_list->setSortingEnabled(true);
    // Codes 0 to 11 are offered. The shown text may be translated, while the English one is the
    // item's data, which ShowText searches for and SaveControls turns back into the code.
    for (uint32_t code = 0; code < 12; ++code) {
        const std::string point = PointTypeText(code);
        m_pointType->addItem(ResourceText(kPage, point.c_str()), Q(point));
    }
    // With this set the page exchanges a whole colour object with the button, through
    // m_multiColors and CopyObjectData, where the Axes and Colors pages pass a single value with
    // SetColor and GetColor.
    m_color->m_bMultiColor = 1;
    m_barColor->m_bMultiColor = 1;
    // Though hidden, the button still takes part in LoadControls and SaveControls, so the stored
    // bar colour passes through it unchanged.
    m_barColor->hide();

    auto* grid = new QGridLayout(this);
    auto* listLabel = new QLabel(ResourceText(kPage, "&Traces:"), this);
    listLabel->setBuddy(m_list);
    grid->addWidget(listLabel, 0, 0);
    // The list covers rows 1 to 7 and its buttons take row 8. The error bars stand beside all of
    // that in column 3 over rows 0 to 8, and the wind barbs lie across row 9, so a further field
    // row means moving these spans too.
    grid->addWidget(m_list, 1, 0, 7, 1);
    auto* add = Button(this, ResourceText(kPage, "&Add"), kAdd, "add");
    auto* remove = Button(this, ResourceText(kPage, "&Delete"), kRemove, "remove");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    grid->addLayout(buttons, 8, 0);
    Row(grid, 0, ResourceText(kPage, "&Y Expression:"), m_yExpression, 1);
    Row(grid, 1, ResourceText(kPage, "&X Expression:"), m_xExpression, 1);
    Row(grid, 2, ResourceText(kPage, "Axi&s:"), m_axis, 1);
    Row(grid, 3, ResourceText(kPage, "&Legend:"), m_legend, 1);
    Row(grid, 4, ResourceText(kPage, "Trace &Color:"), m_color, 1);
    Row(grid, 5, ResourceText(kPage, "L&ine Type:"), m_lineType, 1);
    Row(grid, 6, ResourceText(kPage, "&Point Type:"), m_pointType, 1);
    // This row is laid out by hand, unlike those above, because its label gets an id and an object
    // name of its own.
    auto* nameLabel = Named(new QLabel(ResourceText(kPage, "&Name:"), this), kNameLabel, "nameLabel");
    nameLabel->setBuddy(m_name);
    grid->addWidget(nameLabel, 7, 1);
    grid->addWidget(m_name, 7, 2);

    auto* bars = new QGroupBox(ResourceText(kPage, "Error Bars:"), this);
    auto* barGrid = new QGridLayout(bars);
    Row(barGrid, 0, ResourceText(kPage, "Y Positi&ve:"), m_yPlus, 0);
    Row(barGrid, 1, ResourceText(kPage, "Y &Negative:"), m_yMinus, 0);
    Row(barGrid, 2, ResourceText(kPage, "Y &End Width:"), m_yEndWidth, 0);
    Row(barGrid, 3, ResourceText(kPage, "X P&ositive:"), m_xPlus, 0);
    Row(barGrid, 4, ResourceText(kPage, "X Ne&gative:"), m_xMinus, 0);
    Row(barGrid, 5, ResourceText(kPage, "X End &Width:"), m_xEndWidth, 0);
    barGrid->addWidget(m_xyBox, 6, 0, 1, 2);
    Row(barGrid, 7, ResourceText(kPage, "End T&hickness:"), m_endThickness, 0);
    Row(barGrid, 8, ResourceText(kPage, "Line Thic&kness:"), m_lineThickness, 0);
    barGrid->addWidget(m_barColor, 9, 1);
    auto* barbs = new QGroupBox(ResourceText(kPage, "Wind Barbs:"), this);
    auto* barbGrid = new QGridLayout(barbs);
    Row(barbGrid, 0, ResourceText(kPage, "Direction:"), m_barbDirection, 0);
    Row(barbGrid, 1, ResourceText(kPage, "Speed:"), m_barbSpeed, 0);
    Row(barbGrid, 2, ResourceText(kPage, "Length:"), m_barbLength, 0);
    barbGrid->setRowStretch(3, 1);
    grid->addWidget(bars, 0, 3, 9, 1);
    grid->addWidget(barbs, 9, 0, 1, 4);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);

    // A row chosen with the mouse or the keys.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnTraceChosen(); });
    connect(add, &QPushButton::clicked, this, &CGraphTracesProp::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CGraphTracesProp::OnDelete);
    connect(m_yExpression, &CExpressionEdit::documentModified, this, &CGraphTracesProp::OnYExpressionChanged);
}

// Rebuilds the list and leaves no row selected, so a caller that wants a selection sets it
// afterwards, as OnDelete does. The flag keeps OnTraceChosen from acting on the row changes made
// here. Its former value is put back instead of false, so a caller that is itself loading stays
// guarded.
void CGraphTracesProp::FillTraceList() {
    const bool loading = m_bLoading;
    m_bLoading = true;
    m_list->clear();
    for (const CTrace* trace : m_sheet.Data().traces) m_list->addItem(Q(trace->YExpression.m_strText));
    m_list->setCurrentRow(-1);
    m_bLoading = loading;
}

// Offers the Y axes only, since a trace's YAxis names one of those. The shown entry is kept by its
// text: when that axis was renamed or is gone, findText gives -1 and the box shows nothing until
// LoadControls chooses again.
void CGraphTracesProp::FillAxisList() {
    const QString shown = m_axis->currentText();
    m_axis->clear();
    for (const CAxis* axis : m_sheet.Data().axes)
        if (!axis->m_bXAxis) m_axis->addItem(Q(axis->m_strTitle));
    m_axis->setCurrentIndex(m_axis->findText(shown));
}

// With no current trace it takes the first one, and an empty array gets a new trace beforehand, so
// m_current is set after this call. Deleting the only trace therefore ends with a fresh one on the
// page. OnDelete and OnTraceChosen rely on this when they clear m_current.
void CGraphTracesProp::LoadControls() {
    CTypedObArray<CTrace>& traces = m_sheet.Data().traces;
    if (!m_current) {
        if (traces.empty()) traces.push_back(new CTrace);
        m_current = traces.front();
    }
    CTrace& trace = *m_current;
    // Filling the Y expression could be reported as an edit. The flag makes OnYExpressionChanged
    // ignore that, which would otherwise write to the trace and rebuild the list in the middle of
    // the load.
    m_bLoading = true;
    m_yExpression->SetText(trace.YExpression.m_strText.c_str());
    m_xExpression->SetText(trace.XExpression.m_strText.c_str());
    const int axis = m_axis->findText(Q(trace.YAxis));
    // A name that matches no Y axis shows as the first one, and the next save then stores that
    // axis's title in the trace. With no Y axis at all the index is -1 and the save leaves the
    // name alone.
    m_axis->setCurrentIndex(axis >= 0 ? axis : (m_axis->count() > 0 ? 0 : -1));
    m_legend->setText(Q(trace.Label));
    // The source comes first in CopyObjectData; SaveControls makes the same call with the two
    // swapped. The copy goes straight into the button's member, so the button is then told to
    // repaint.
    CopyObjectData(&trace.m_color, &m_color->m_multiColors);
    m_color->update();
    std::string line = LineTypeText(trace.LineType);
    // A stored code without a text shows as Medium Solid, and a point type without one as Circle
    // below. The next save stores the type shown, so the fallback becomes the trace's value.
    ShowText(m_lineType, line.empty() ? QString("Medium Solid") : Q(line));
    std::string point = PointTypeText(trace.PointType);
    ShowText(m_pointType, point.empty() ? QString("Circle") : Q(point));
    m_name->setText(Q(trace.GetName()));
    CErrorBar& bar = trace.m_errorBar;
    m_yPlus->SetText(bar.YPlus.m_strText.c_str());
    m_yMinus->SetText(bar.YMinus.m_strText.c_str());
    Show(m_yEndWidth, bar.YEndWidth);
    m_xPlus->SetText(bar.XPlus.m_strText.c_str());
    m_xMinus->SetText(bar.XMinus.m_strText.c_str());
    Show(m_xEndWidth, bar.XEndWidth);
    m_xyBox->setChecked(bar.XYBox != 0);
    Show(m_endThickness, static_cast<int32_t>(bar.EndThickness));
    Show(m_lineThickness, static_cast<int32_t>(bar.LineThickness));
    m_barbDirection->SetText(bar.WindBarbDir.m_strText.c_str());
    m_barbSpeed->SetText(bar.WindBarbSpeed.m_strText.c_str());
    m_barbLength->SetText(bar.WindBarbLength.m_strText.c_str());
    CopyObjectData(&bar.m_barColor, &m_barColor->m_multiColors);
    m_bLoading = false;
}

// The four numbers are read into locals before the trace is touched, so one that can't be read
// leaves the trace as it was and the caller stops. Without a current trace there is nothing to
// store and the answer is true, which lets the caller go on.
bool CGraphTracesProp::SaveControls() {
    if (!m_current) return true;
    double yEnd = 0, xEnd = 0;
    int32_t endThickness = 0, lineThickness = 0;
    if (!Read(m_yEndWidth, yEnd) || !Read(m_xEndWidth, xEnd) || !Read(m_endThickness, endThickness) ||
        !Read(m_lineThickness, lineThickness))
        return false;
    CTrace& trace = *m_current;
    trace.YExpression.m_strText = m_yExpression->GetText();
    trace.XExpression.m_strText = m_xExpression->GetText();
    // With nothing selected the trace keeps the axis name it has, instead of getting an empty one.
    if (m_axis->currentIndex() >= 0) trace.YAxis = S(m_axis->currentText());
    trace.Label = S(m_legend->text());
    CopyObjectData(&m_color->m_multiColors, &trace.m_color);
    // The item's data is the English text, so the conversion to a code does not depend on the
    // language the list is shown in.
    trace.LineType = LineTypeFromText(S(m_lineType->currentData().toString()));
    trace.PointType = PointTypeFromText(S(m_pointType->currentData().toString()));
    trace.SetName(S(m_name->text()));
    CErrorBar& bar = trace.m_errorBar;
    bar.YPlus.m_strText = m_yPlus->GetText();
    bar.YMinus.m_strText = m_yMinus->GetText();
    bar.YEndWidth = yEnd;
    bar.XPlus.m_strText = m_xPlus->GetText();
    bar.XMinus.m_strText = m_xMinus->GetText();
    bar.XEndWidth = xEnd;
    bar.XYBox = m_xyBox->isChecked() ? 1 : 0;
    bar.EndThickness = static_cast<uint32_t>(endThickness);
    bar.LineThickness = static_cast<uint32_t>(lineThickness);
    bar.WindBarbDir.m_strText = m_barbDirection->GetText();
    bar.WindBarbSpeed.m_strText = m_barbSpeed->GetText();
    bar.WindBarbLength.m_strText = m_barbLength->GetText();
    CopyObjectData(&m_barColor->m_multiColors, &bar.m_barColor);
    return true;
}

// The axis list is filled first because LoadControls looks the trace's axis up in it, and the
// titles may have been changed on the Axes page since the last visit.
void CGraphTracesProp::OnSetActive() {
    FillAxisList();
    LoadControls();
    // After the load, which may have added the first trace.
    FillTraceList();
    if (m_current && m_current->YExpression.m_strText == kNewTrace) SelectAllAndFocus(m_yExpression);
}

void CGraphTracesProp::FocusYExpression() { SelectAllAndFocus(m_yExpression); }

// The trace being left is saved while m_current still points to it; if that fails, the page stays
// with it. The chosen row is then matched to a trace by its Y expression. With no row or no match
// m_current stays null and LoadControls takes the first trace.
void CGraphTracesProp::OnTraceChosen() {
    if (m_bLoading) return;
    QListWidgetItem* item = m_list->currentItem();
    const QString chosen = item ? item->text() : QString();
    if (!SaveControls()) return;
    m_current = nullptr;
    for (CTrace* trace : m_sheet.Data().traces)
        if (item && Q(trace->YExpression.m_strText) == chosen) {
            m_current = trace;
            break;
        }
    LoadControls();
    update();
    FocusYExpression();
}

// The current trace is saved before m_current moves on, since SaveControls writes to whatever
// m_current points to. The new trace goes to the end of the array. FillTraceList leaves no row
// selected, so after an add the controls and not the list show which trace is being edited.
void CGraphTracesProp::OnAdd() {
    if (!SaveControls()) return;
    CTypedObArray<CTrace>& traces = m_sheet.Data().traces;
    auto* trace = new CTrace;
    traces.push_back(trace);
    m_current = trace;
    // The new trace starts with the first trace's X expression. It is already in the array here,
    // so front() is valid even when the array was empty, and the assignment then changes nothing.
    trace->XExpression.m_strText = traces.front()->XExpression.m_strText;
    LoadControls();
    FillTraceList();
    FocusYExpression();
}

void CGraphTracesProp::OnDelete() {
    if (!SaveControls()) return;
    // The row is remembered now because FillTraceList drops the selection. After the refill it
    // selects the trace that moved up into the gap.
    int row = m_list->currentRow();
    CTypedObArray<CTrace>& traces = m_sheet.Data().traces;
    if (m_current) {
        const auto at = std::find(traces.begin(), traces.end(), m_current);
        if (at != traces.end()) DeleteObjectAt(traces, at - traces.begin());
        // The pointer must not outlive the trace taken out above. Cleared, it makes LoadControls
        // choose the first trace or create one.
        m_current = nullptr;
    }
    LoadControls();
    FillTraceList();
    // Deleting the last of three rows leaves row at 2 with a count of 2, so it becomes 1. A row of
    // -1, when none was selected, passes through.
    if (row >= m_list->count()) row = m_list->count() - 1;
    m_bLoading = true;
    // The row is set with the flag on and OnTraceChosen is called by hand afterwards. So it runs
    // once here, and also when the row is -1, where the list's current row doesn't change and no
    // signal would come.
    m_list->setCurrentRow(row);
    m_bLoading = false;
    OnTraceChosen();
}

// An edit goes into the trace at once and not only on a save, so that the list's text and the
// trace's expression stay equal. OnTraceChosen depends on that to find the trace again.
void CGraphTracesProp::OnYExpressionChanged() {
    if (m_bLoading || !m_current) return;
    m_current->YExpression.m_strText = m_yExpression->GetText();
    FillTraceList();
}

// --- Axes --------------------------------------------------------------------------------------

CGraphAxesProp::CGraphAxesProp(CGraphPropSheet& sheet)
    : CGraphSheetPage(sheet, kPage, "axesPage"), m_list(Named(new QListWidget(this), kList, "list")),
      m_title(Edit(this, kTitle, "title")), m_label(Edit(this, kLabel, "label")),
      m_method(DropList(this, kPage, kMethod, "method", {})),
      m_right(Check(this, ResourceText(kPage, "&Right Axis:"), kRight, "right")),
      m_color(ColorButton(this, kColor, "color")), m_row(Edit(this, kRow, "row")),
      m_proportion(Edit(this, kProportion, "proportion")), m_alignment(Edit(this, kAlignment, "alignment")),
      m_scaleFrom(ExpressionBox(kScaleFrom, "scaleFrom")), m_scaleTo(ExpressionBox(kScaleTo, "scaleTo")),
      m_copyZoom(Button(this, ResourceText(kPage, "Copy Scale From &Zoom"), kCopyZoom, "copyZoom")),
      m_useTimeWidth(Check(this, "", kUseTimeWidth, "useTimeWidth")),
      m_timeWidth(ExpressionBox(kTimeWidth, "timeWidth")),
      m_autoScaleFrom(ExpressionBox(kAutoScaleFrom, "autoScaleFrom")),
      m_autoGrid(Check(this, ResourceText(kPage, "Auto &Grid Control:"), kAutoGrid, "autoGrid")),
      m_majorTicks(Edit(this, kMajorTicks, "majorTicks")),
      m_minorTicks(Edit(this, kMinorTicks, "minorTicks")),
      m_longTick(Check(this, ResourceText(kPage, "Full Length Minor Ticks&?"), kLongTick, "longTick")),
      m_negativeFromX(Check(this, ResourceText(kPage, "Ar&ea Graphs Negative from X Axis?"), kNegativeFromX,
                            "negativeFromX")),
      m_labelFormat(Edit(this, kLabelFormat, "labelFormat")),
      m_inverted(Check(this, "", kInverted, "inverted")),
      m_autoScaleFromFlag(
          Check(this, ResourceText(kPage, "AutoScale From:"), kAutoScaleFromFlag, "autoScaleFromFlag")) {
    // As on the Traces page, sorting parts the row numbers from the order of the axes array, so
    // the handler below finds the axis by its title.
    m_list->setSortingEnabled(true);
    // The box only displays the side: LoadControls sets it, and SaveControls does not write
    // m_bRightSide.
    m_right->setEnabled(false);
    // These three hidden controls are still loaded and saved, so the axis keeps its values. The
    // last one also decides whether the autoscale expression can be edited, so removing it would
    // need a change in EnableControls.
    m_labelFormat->hide();
    m_inverted->hide();
    m_autoScaleFromFlag->hide();
    const char* styleTexts[3] = {ResourceText(kPage, "L&in"), ResourceText(kPage, "L&og"),
                                 ResourceText(kPage, "&Date + Time")};
    // A button's place in this array is the number stored in PlottingStyle, so linear, log, and
    // date and time must stay at 0, 1 and 2.
    static constexpr EControl kStyles[3] = {kStyleLinear, kStyleLog, kStyleDateTime};
    static const char* const kStyleNames[3] = {"styleLinear", "styleLog", "styleDateTime"};
    for (int i = 0; i < 3; ++i)
        m_styles[static_cast<size_t>(i)] = Radio(this, styleTexts[i], kStyles[i], kStyleNames[i]);

    auto* grid = new QGridLayout(this);
    auto* listLabel = new QLabel(ResourceText(kPage, "&Axis:"), this);
    listLabel->setBuddy(m_list);
    grid->addWidget(listLabel, 0, 0);
    grid->addWidget(m_list, 1, 0, 8, 1);
    Row(grid, 0, ResourceText(kPage, "&New Name:"), m_title, 1);
    Row(grid, 1, ResourceText(kPage, "Axis &Label"), m_label, 1);
    Row(grid, 2, ResourceText(kPage, "&Plotting Method:"), m_method, 1);
    grid->addWidget(m_right, 3, 1);
    Row(grid, 4, ResourceText(kPage, "Axis &Color:"), m_color, 1);
    auto* style = new QGroupBox(ResourceText(kPage, "Style:"), this);
    auto* styleRow = new QHBoxLayout(style);
    for (QRadioButton* radio : m_styles) styleRow->addWidget(radio);
    grid->addWidget(style, 5, 1, 1, 2);
    Row(grid, 6, ResourceText(kPage, "Ro&w:"), m_row, 1);
    Row(grid, 7, ResourceText(kPage, "&% of Full Axis:"), m_proportion, 1);
    Row(grid, 8, ResourceText(kPage, "Align. T&hresh.:"), m_alignment, 1);

    auto* scaling = new QGroupBox(ResourceText(kPage, "Scaling:"), this);
    auto* scaleGrid = new QGridLayout(scaling);
    Row(scaleGrid, 0, ResourceText(kPage, "&Scale From:"), m_scaleFrom, 0);
    Row(scaleGrid, 1, ResourceText(kPage, "&to:"), m_scaleTo, 0);
    scaleGrid->addWidget(m_copyZoom, 2, 1);
    scaleGrid->addWidget(m_useTimeWidth, 3, 0);
    auto* widthRow = new QHBoxLayout;
    auto* widthLabel = new QLabel(ResourceText(kPage, "Ti&me Width:"), scaling);
    widthLabel->setBuddy(m_timeWidth);
    widthRow->addWidget(widthLabel);
    widthRow->addWidget(m_timeWidth, 1);
    scaleGrid->addLayout(widthRow, 3, 1);
    Row(scaleGrid, 4, ResourceText(kPage, "A&utoscale From:"), m_autoScaleFrom, 0);
    scaleGrid->addWidget(m_autoScaleFromFlag, 5, 0);
    auto* grids = new QGroupBox(ResourceText(kPage, "Grid:"), this);
    auto* gridGrid = new QGridLayout(grids);
    gridGrid->addWidget(m_autoGrid, 0, 0, 1, 2);
    Row(gridGrid, 1, ResourceText(kPage, "Ma&jor Tick Spacing:"), m_majorTicks, 0);
    Row(gridGrid, 2, ResourceText(kPage, "Minor Tic&k Spacing:"), m_minorTicks, 0);
    gridGrid->addWidget(m_longTick, 3, 0, 1, 2);
    gridGrid->addWidget(m_negativeFromX, 4, 0, 1, 2);
    gridGrid->addWidget(m_labelFormat, 5, 1);
    gridGrid->addWidget(m_inverted, 5, 0);
    // The two boxes share column 3: Scaling covers rows 0 to 4 and Grid rows 5 to 8, beside the
    // nine field rows. Row 9 takes up the spare height.
    grid->addWidget(scaling, 0, 3, 5, 1);
    grid->addWidget(grids, 5, 3, 4, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(9, 1);

    // Selecting a row saves the axis being left and then loads the one whose title matches.
    // FillAxisList, which LoadControls calls, clears the list and selects a row itself; the flag
    // keeps those changes from coming back here.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (m_bLoading || !item || !SaveControls()) return;
        m_current = nullptr;
        for (CAxis* axis : m_sheet.Data().axes)
            if (Q(axis->m_strTitle) == item->text()) {
                m_current = axis;
                break;
            }
        // Nothing may use item after this call, because LoadControls rebuilds the list and
        // clearing it deletes the items.
        LoadControls();
    });
    // The plotting method decides whether the area option applies, so a new choice is saved and
    // the page loaded again. The flag screens out the changes that LoadControls makes itself when
    // it refills this list.
    connect(m_method, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bLoading) Reload();
    });
    // These need no m_bLoading test, because clicked comes from the user and not from the
    // setChecked calls in LoadControls.
    for (QCheckBox* box : {m_autoGrid, m_useTimeWidth, m_autoScaleFromFlag})
        connect(box, &QCheckBox::clicked, this, &CGraphAxesProp::Reload);
    for (int i = 0; i < 3; ++i)
        connect(m_styles[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this, i] {
            // The three buttons are set by hand so that only the clicked one is on, and the style
            // goes into the axis at once, without waiting for SaveControls.
            for (int k = 0; k < 3; ++k) m_styles[static_cast<size_t>(k)]->setChecked(k == i);
            if (m_current) m_current->PlottingStyle = static_cast<uint8_t>(i);
        });
    connect(m_title, &QLineEdit::editingFinished, this, &CGraphAxesProp::OnRename);
    connect(m_copyZoom, &QPushButton::clicked, this, &CGraphAxesProp::OnCopyScaleFromZoom);
}

// Saving first puts the new settings into the axis; loading then works out the method list and the
// enabled fields from it. When a number can't be read there is no reload, so what the user typed
// stays in place.
void CGraphAxesProp::Reload() {
    if (SaveControls()) LoadControls();
}

// The current axis is selected again by its title. The flag is set to false at the end and not
// restored, so a caller with a guarded part of its own must call this after it, as LoadControls
// does.
void CGraphAxesProp::FillAxisList() {
    m_bLoading = true;
    m_list->clear();
    for (const CAxis* axis : m_sheet.Data().axes) m_list->addItem(Q(axis->m_strTitle));
    if (m_current) {
        const auto found = m_list->findItems(Q(m_current->m_strTitle), Qt::MatchExactly);
        if (!found.isEmpty()) m_list->setCurrentItem(found.front());
    }
    m_bLoading = false;
}

// An axis on the right gets eight methods, another one twelve. The sort works on the English
// texts, before they are turned into the shown ones. Clearing the box loses its selection, so
// LoadControls sets the method afterwards.
void CGraphAxesProp::FillMethods() {
    m_method->clear();
    QStringList methods = kMethodsEverywhere;
    if (m_current && !m_current->m_bRightSide) methods += kMethodsNotRight;
    methods.sort();
    AddResourceItems(m_method, kPage, methods);
}

// With no current axis it takes the one titled initialAxis, else the first. Without axes m_current
// stays null and the function ends early, which also keeps EnableControls from running with a null
// axis.
void CGraphAxesProp::LoadControls() {
    CTypedObArray<CAxis>& axes = m_sheet.Data().axes;
    if (!m_current) {
        for (CAxis* axis : axes)
            if (axis->m_strTitle == m_sheet.Data().initialAxis) {
                m_current = axis;
                break;
            }
        if (!m_current && !axes.empty()) m_current = axes.front();
    }
    if (!m_current) return;
    CAxis& axis = *m_current;
    // Only the X axis can use a time width. The flag is cleared in the axis itself, because
    // EnableControls reads it there and would otherwise lock the scale fields of a Y axis.
    if (!axis.m_bXAxis) axis.UseTimeWidth = 0;
    m_bLoading = true;
    m_title->setText(Q(axis.m_strTitle));
    m_label->setText(Q(axis.Label));
    FillMethods();
    const std::string method = PlottingMethodText(axis.PlottingMethod);
    const QString methodText = method.empty() ? QString("Line") : Q(method);
    // "Bubble" is shown while the axis holds it, though the list does not offer it.
    if (m_method->findData(methodText) < 0) AddResourceItems(m_method, kPage, {methodText});
    ShowText(m_method, methodText);
    m_right->setChecked(axis.m_bRightSide != 0);
    m_color->SetColor(axis.AxisColor);
    for (int k = 0; k < 3; ++k) m_styles[static_cast<size_t>(k)]->setChecked(axis.PlottingStyle == k);
    Show(m_row, static_cast<int32_t>(axis.Row));
    // The proportion is stored as a fraction and shown in percent: 0.25 appears as 25, and
    // SaveControls multiplies by 0.01 to get 0.25 again.
    Show(m_proportion, static_cast<double>(axis.Proportion) * 100);
    Show(m_alignment, axis.Alignment);
    m_scaleFrom->SetText(axis.ScaleFrom.m_strText.c_str());
    m_scaleTo->SetText(axis.ScaleTo.m_strText.c_str());
    m_useTimeWidth->setChecked(axis.UseTimeWidth != 0);
    m_timeWidth->SetText(axis.TimeWidth.m_strText.c_str());
    m_autoScaleFrom->SetText(axis.AutoScaleFrom.m_strText.c_str());
    m_autoScaleFromFlag->setChecked(axis.m_bAutoScaleFrom != 0);
    m_autoGrid->setChecked(axis.AutoGrid != 0);
    // The major spacing is kept in GridDensity and the minor one in AxisTick; SaveControls uses
    // the same pairing.
    Show(m_majorTicks, axis.GridDensity);
    Show(m_minorTicks, axis.AxisTick);
    m_longTick->setChecked(axis.LongTick != 0);
    m_negativeFromX->setChecked(axis.NegativeFromX != 0);
    m_labelFormat->setText(Q(axis.m_strLabelFormat));
    m_inverted->setChecked(axis.Inverted != 0);
    // This is the title the traces still refer to. OnRename needs it because SaveControls has by
    // then replaced the axis's own title with the typed one.
    m_loadedTitle = axis.m_strTitle;
    m_bLoading = false;
    // This comes after the flag is cleared because FillAxisList sets and clears it itself, and it
    // needs m_current to select the right row. EnableControls follows last, when the method box
    // has its final contents.
    FillAxisList();
    EnableControls();
}

// Decides from the fields stored in the axis and not from the controls, so a change must be saved
// before it has an effect here; Reload takes care of that. m_current must not be null.
void CGraphAxesProp::EnableControls() {
    const CAxis& axis = *m_current;
    m_timeWidth->setEnabled(false);
    if (axis.m_bXAxis) {
        m_styles[2]->setEnabled(true);
        m_row->setEnabled(false);
        m_proportion->setEnabled(false);
        m_negativeFromX->setEnabled(false);
        m_alignment->setEnabled(true);
        // The X axis shows no method. Without the flag, the index change would run Reload, which
        // loads the page and comes back here. The index of -1 also makes SaveControls leave the
        // stored method alone.
        m_bLoading = true;
        m_method->setCurrentIndex(-1);
        m_bLoading = false;
        m_method->setEnabled(false);
        m_styles[0]->setEnabled(true);
        m_styles[1]->setEnabled(true);
        m_useTimeWidth->setEnabled(true);
        m_timeWidth->setEnabled(axis.UseTimeWidth != 0);
    } else {
        m_useTimeWidth->setEnabled(false);
        m_alignment->setEnabled(false);
        m_styles[2]->setEnabled(false);
        m_row->setEnabled(true);
        m_proportion->setEnabled(true);
        m_negativeFromX->setEnabled(true);
        m_method->setEnabled(true);
        m_styles[0]->setEnabled(true);
        m_styles[1]->setEnabled(true);
    }
    const uint32_t method = axis.PlottingMethod;
    // This replaces what the two branches above set: the plotting method alone decides. A Y axis
    // with method 2, enabled a few lines earlier, ends up disabled here.
    m_negativeFromX->setEnabled(method == 1 || method == 3 || method == 4);
    // A time width and a range from one end to the other exclude each other, so only one of the
    // two sets of fields is open. After LoadControls a Y axis has UseTimeWidth 0 and therefore
    // takes the second branch.
    if (axis.UseTimeWidth) {
        m_scaleFrom->setEnabled(false);
        m_scaleTo->setEnabled(false);
        m_timeWidth->setEnabled(true);
    } else {
        m_autoScaleFromFlag->setEnabled(true);
        m_autoScaleFrom->setEnabled(axis.m_bAutoScaleFrom != 0);
        m_scaleFrom->setEnabled(true);
        m_scaleTo->setEnabled(true);
    }
    // With the automatic grid on, the two spacings are locked, but their values are still loaded
    // and saved, so they are there again when it is switched off.
    m_majorTicks->setEnabled(!axis.AutoGrid);
    m_minorTicks->setEnabled(!axis.AutoGrid);
}

// All five numbers are read before the axis changes, so a failed read leaves it as it was and the
// caller stops. Locked fields are read as well, such as the row of an X axis, and pass their
// loaded values through.
bool CGraphAxesProp::SaveControls() {
    if (!m_current) return true;
    int32_t row = 0;
    double proportion = 0, alignment = 0, major = 0, minor = 0;
    if (!Read(m_row, row) || !Read(m_proportion, proportion) || !Read(m_alignment, alignment) ||
        !Read(m_majorTicks, major) || !Read(m_minorTicks, minor))
        return false;
    CAxis& axis = *m_current;
    if (!axis.m_bXAxis) axis.UseTimeWidth = 0;
    // Only the axis gets the typed title here. The traces that name it are brought into line by
    // OnRename, which compares them with m_loadedTitle.
    axis.m_strTitle = S(m_title->text());
    axis.Label = S(m_label->text());
    // The X axis's list is empty and disabled: its method stays.
    if (m_method->currentIndex() >= 0) axis.PlottingMethod = PlottingMethodFromText(S(m_method->currentData().toString()));
    axis.AxisColor = m_color->GetColor();
    // The index of the checked button becomes the style. If none is checked, the axis keeps the
    // style it has.
    for (int k = 0; k < 3; ++k)
        if (m_styles[static_cast<size_t>(k)]->isChecked()) axis.PlottingStyle = static_cast<uint8_t>(k);
    axis.Row = static_cast<uint32_t>(row);
    axis.Proportion = static_cast<float>(proportion * 0.01);
    axis.Alignment = alignment;
    axis.ScaleFrom.m_strText = m_scaleFrom->GetText();
    axis.ScaleTo.m_strText = m_scaleTo->GetText();
    // The box counts for an X axis only; for other axes the flag was cleared above and stays 0.
    if (axis.m_bXAxis) axis.UseTimeWidth = m_useTimeWidth->isChecked() ? 1 : 0;
    axis.TimeWidth.m_strText = m_timeWidth->GetText();
    axis.AutoScaleFrom.m_strText = m_autoScaleFrom->GetText();
    axis.m_bAutoScaleFrom = m_autoScaleFromFlag->isChecked() ? 1 : 0;
    axis.AutoGrid = m_autoGrid->isChecked() ? 1 : 0;
    axis.GridDensity = major;
    axis.AxisTick = minor;
    axis.LongTick = m_longTick->isChecked() ? 1 : 0;
    axis.NegativeFromX = m_negativeFromX->isChecked() ? 1 : 0;
    axis.m_strLabelFormat = S(m_labelFormat->text());
    axis.Inverted = m_inverted->isChecked() ? 1 : 0;
    return true;
}

// Traces refer to an axis by its title, so a rename must reach them too. With "Left" loaded and
// "Speed" typed, the save gives the axis the title "Speed", and each trace whose YAxis is "Left"
// then gets "Speed". Leaving the box without a change saves the page but ends at the comparison.
void CGraphAxesProp::OnRename() {
    if (m_bLoading || !m_current || !SaveControls()) return;
    const std::string renamed = m_current->m_strTitle;
    if (renamed == m_loadedTitle) return;
    for (CTrace* trace : m_sheet.Data().traces)
        if (trace->YAxis == m_loadedTitle) trace->YAxis = renamed;
    // The next rename starts from this title. With the old one kept, a second change would look
    // for traces under a name they no longer have.
    m_loadedTitle = renamed;
    // The Traces page and the line annotations keep lists of axis titles of their own, so both are
    // refreshed here. This page's list follows below, once the axis holds the new title.
    if (CGraphTracesProp* traces = m_sheet.TracesPage()) traces->FillAxisList();
    if (CGraphLineAnnotProp* lines = m_sheet.LineAnnotPage()) lines->Grid()->RefreshAxisChoices();
    FillAxisList();
}

// The save comes first because LoadControls at the end refills the controls from the axis and
// would drop edits not yet stored. A number that can't be read stops the copy before the scale is
// changed.
void CGraphAxesProp::OnCopyScaleFromZoom() {
    if (!m_current || !SaveControls()) return;
    CAxis& axis = *m_current;
    double from = axis.m_dCurrentScaleFrom, to = axis.m_dCurrentScaleTo;
    // On an X axis with the date and time style both ends go through DateToTime before they become
    // text. Other axes get their current ends as plain numbers.
    if (axis.m_bXAxis && axis.PlottingStyle == kPlotDateTime) {
        from = DateToTime(from);
        to = DateToTime(to);
    }
    axis.ScaleFrom.m_strText = FormatNumber(from);
    axis.ScaleTo.m_strText = FormatNumber(to);
    LoadControls();
}

// --- General -----------------------------------------------------------------------------------

CGraphGeneralProp::CGraphGeneralProp(CGraphPropSheet& sheet)
    : CGraphSheetPage(sheet, kPage, "generalPage"), m_mainTitle(Edit(this, kMainTitle, "mainTitle")),
      m_subTitle(Edit(this, kSubTitle, "subTitle")),
      m_legend(DropList(this, kPage, kLegend, "legend",
                        {"Top", "Bottom", "Left", "Right"})),
      m_shadows(Check(this, ResourceText(kPage, "S&hadows?"), kShadows, "shadows")),
      m_pointSize(DropList(this, kPage, kPointSize, "pointSize", {"Small", "Medium", "Large", "Micro"})),
      m_dataLabels(Check(this, ResourceText(kPage, "Graph &Data labels?"), kDataLabels, "dataLabels")),
      m_gapThreshold(Edit(this, kGapThreshold, "gapThreshold")),
      m_gaps(Check(this, ResourceText(kPage, "Display &Gaps?"), kGaps, "gaps")),
      m_precision(DropList(this, kPage, kPrecision, "precision", {"0", "1", "2", "3", "4", "5", "6", "7"})),
      m_speedKey(Edit(this, kSpeedKey, "speedKey")), m_barWidth(Edit(this, kBarWidth, "barWidth")),
      m_gridAxes(DropList(this, kPage, kGridAxes, "gridAxes",
                          {"Both Axes", "Horizontal Only", "Vertical Only", "No Grid Lines"})),
      m_gridStyle(DropList(this, kPage, kGridStyle, "gridStyle",
                           {"Thin Solid Line", "Thick Solid Line", "Dotted Line", "Dashed Line"})),
      m_gridInFront(Check(this, ResourceText(kPage, "Grid in &front?"), kGridInFront, "gridInFront")),
      m_noMultiples(Check(this, ResourceText(kPage, "No &1, 2, 5:"), kNoMultiples, "noMultiples")),
      m_expLabels(Check(this, ResourceText(kPage, "Log Scale &E notation?"), kExpLabels, "expLabels")),
      m_logTickThreshold(Edit(this, kLogTickThreshold, "logTickThreshold")),
      m_bubbleSize(DropList(this, kPage, kBubbleSize, "bubbleSize", {"Small", "Medium", "Large"})),
      m_nullY(Edit(this, kNullY, "nullY")), m_nullX(Edit(this, kNullX, "nullX")) {
    // The three hidden controls take part in loading and saving like the others, so the bubble
    // size and the two null values pass through the page.
    m_bubbleSize->hide();
    m_nullY->hide();
    m_nullX->hide();
    auto* grid = new QGridLayout(this);
    Row(grid, 0, ResourceText(kPage, "&Main Title:"), m_mainTitle);
    Row(grid, 1, ResourceText(kPage, "Su&btitle:"), m_subTitle);
    Row(grid, 2, ResourceText(kPage, "&Legend Location:"), m_legend);
    grid->addWidget(m_shadows, 3, 1);
    Row(grid, 4, ResourceText(kPage, "Point Si&ze:"), m_pointSize);
    grid->addWidget(m_dataLabels, 5, 1);
    Row(grid, 6, ResourceText(kPage, "Line Gap &Threshold:"), m_gapThreshold);
    grid->addWidget(m_gaps, 7, 1);
    Row(grid, 8, ResourceText(kPage, "Max Data &Precision:"), m_precision);
    Row(grid, 9, ResourceText(kPage, "&Speed Key:"), m_speedKey);
    Row(grid, 10, ResourceText(kPage, "Bar Width"), m_barWidth);
    auto* gridBox = new QGroupBox(ResourceText(kPage, "Grid Settings:"), this);
    auto* gridGrid = new QGridLayout(gridBox);
    Row(gridGrid, 0, ResourceText(kPage, "Grid &Axes:"), m_gridAxes);
    Row(gridGrid, 1, ResourceText(kPage, "Grid Linet&ype:"), m_gridStyle);
    gridGrid->addWidget(m_gridInFront, 2, 1);
    gridGrid->addWidget(m_noMultiples, 3, 1);
    gridGrid->addWidget(m_expLabels, 4, 1);
    Row(gridGrid, 5, ResourceText(kPage, "L&ong Log Tick Threshold:"), m_logTickThreshold);
    gridGrid->addWidget(m_bubbleSize, 6, 1);
    gridGrid->addWidget(m_nullY, 7, 1);
    gridGrid->addWidget(m_nullX, 8, 1);
    gridGrid->setRowStretch(9, 1);
    // The box covers rows 0 to 10, beside the eleven rows on the left; row 11 below takes the
    // spare height.
    grid->addWidget(gridBox, 0, 2, 11, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(11, 1);
}

// The drop lists here store positions and not texts, so the order of the entries in the
// constructor is part of the data: a point size of 3 is "Micro", the fourth entry. New entries
// belong at the end. For the precision, the position equals the number shown.
void CGraphGeneralProp::LoadControls() {
    const SGraphGeneral& g = m_sheet.Data().general;
    m_mainTitle->setText(Q(g.mainTitle));
    m_subTitle->setText(Q(g.subTitle));
    // A stored index outside the list shows as no selection, and the next save then stores -1 for
    // it. The other drop lists of this page behave the same way.
    ShowIndex(m_legend, g.legendLocation);
    m_shadows->setChecked(g.dataShadows != 0);
    ShowIndex(m_pointSize, g.pointSize);
    m_dataLabels->setChecked(g.graphDataLabels != 0);
    Show(m_gapThreshold, g.lineGapThreshold);
    m_gaps->setChecked(g.nullGaps != 0);
    ShowIndex(m_precision, g.dataPrecision);
    m_speedKey->setText(Q(g.speedKey));
    Show(m_barWidth, g.barWidth);
    ShowIndex(m_gridAxes, g.gridLineControl);
    ShowIndex(m_gridStyle, g.gridStyle);
    m_gridInFront->setChecked(g.gridInFront != 0);
    m_noMultiples->setChecked(g.noGridLineMultiples != 0);
    m_expLabels->setChecked(g.logScaleExpLabels != 0);
    Show(m_logTickThreshold, g.logTickThreshold);
    ShowIndex(m_bubbleSize, g.bubbleSize);
    Show(m_nullY, g.nullDataValueY);
    Show(m_nullX, g.nullDataValueX);
}

// The five numbers, two of them from hidden boxes, are read before the first field is written, so
// a failed read leaves the general settings as they were.
bool CGraphGeneralProp::SaveControls() {
    SGraphGeneral& g = m_sheet.Data().general;
    double gap = 0, barWidth = 0, logTick = 0, nullY = 0, nullX = 0;
    if (!Read(m_gapThreshold, gap) || !Read(m_barWidth, barWidth) || !Read(m_logTickThreshold, logTick) ||
        !Read(m_nullY, nullY) || !Read(m_nullX, nullX))
        return false;
    g.mainTitle = S(m_mainTitle->text());
    g.subTitle = S(m_subTitle->text());
    g.legendLocation = m_legend->currentIndex();
    g.dataShadows = m_shadows->isChecked() ? 1 : 0;
    g.pointSize = m_pointSize->currentIndex();
    g.graphDataLabels = m_dataLabels->isChecked() ? 1 : 0;
    g.lineGapThreshold = gap;
    g.nullGaps = m_gaps->isChecked() ? 1 : 0;
    g.dataPrecision = m_precision->currentIndex();
    g.speedKey = S(m_speedKey->text());
    g.barWidth = barWidth;
    g.gridLineControl = m_gridAxes->currentIndex();
    g.gridStyle = m_gridStyle->currentIndex();
    g.gridInFront = m_gridInFront->isChecked() ? 1 : 0;
    g.noGridLineMultiples = m_noMultiples->isChecked() ? 1 : 0;
    g.logScaleExpLabels = m_expLabels->isChecked() ? 1 : 0;
    g.logTickThreshold = logTick;
    g.bubbleSize = m_bubbleSize->currentIndex();
    g.nullDataValueY = nullY;
    g.nullDataValueX = nullX;
    return true;
}

// --- Colors + Fonts ----------------------------------------------------------------------------

CGraphColorProp::CGraphColorProp(CGraphPropSheet& sheet)
    : CGraphSheetPage(sheet, kPage, "colorsPage"),
      m_fontSize(DropList(this, kPage, kFontSize, "fontSize", {"Large", "Medium", "Small"})),
      m_globalScale(Edit(this, kGlobalScale, "globalScale")),
      m_titleScale(Edit(this, kTitleScale, "titleScale")),
      m_legendScale(Edit(this, kLegendScale, "legendScale")),
      m_annotSize(Edit(this, kAnnotSize, "annotSize")) {
    // The rows stand in the order main title, subtitle, label. LoadControls and SaveControls use
    // the same order for their font pointers, so a change here must be made there too.
    const struct {
        const char* label;
        EControl face, bold, italic, underline;
        const char *faceName, *boldName, *italicName, *underlineName;
    } fonts[3] = {{"&Main Title Font:", kMainTitleFont, kMainTitleBold, kMainTitleItalic, kMainTitleUnderline,
                   "mainTitleFont", "mainTitleBold", "mainTitleItalic", "mainTitleUnderline"},
                  {"&SubTitle Font:", kSubTitleFont, kSubTitleBold, kSubTitleItalic, kSubTitleUnderline,
                   "subTitleFont", "subTitleBold", "subTitleItalic", "subTitleUnderline"},
                  {"&Label Font:", kLabelFont, kLabelBold, kLabelItalic, kLabelUnderline, "labelFont",
                   "labelBold", "labelItalic", "labelUnderline"}};
    auto* grid = new QGridLayout(this);
    auto* fontBox = new QGroupBox(ResourceText(kPage, "Fonts:"), this);
    auto* fontGrid = new QGridLayout(fontBox);
    for (size_t k = 0; k < 3; ++k) {
        SFontControls& c = m_fonts[k];
        c.face = Named(new QFontComboBox(fontBox), fonts[k].face, fonts[k].faceName);
        c.bold = Check(fontBox, ResourceText(kPage, "Bold:"), fonts[k].bold, fonts[k].boldName);
        c.italic = Check(fontBox, ResourceText(kPage, "Italic:"), fonts[k].italic, fonts[k].italicName);
        c.underline =
            Check(fontBox, ResourceText(kPage, "Underline:"), fonts[k].underline, fonts[k].underlineName);
        // Each font takes two rows, its face above and its three style boxes below. The label
        // font, with k at 2, lies on rows 4 and 5.
        const int row = static_cast<int>(k) * 2;
        Row(fontGrid, row, fonts[k].label, c.face);
        auto* styles = new QHBoxLayout;
        styles->addWidget(c.bold);
        styles->addWidget(c.italic);
        styles->addWidget(c.underline);
        fontGrid->addLayout(styles, row + 1, 1);
    }
    grid->addWidget(fontBox, 0, 0, 1, 2);
    // The order must match the colour arrays in LoadControls and SaveControls, which pair values
    // with buttons by index alone. There the axis and grid colour is graphForeColor and the graph
    // background is graphBackColor.
    const struct {
        const char* label;
        EControl id;
        const char* name;
    } colors[5] = {{"&Desk Background:", kDeskColor, "deskColor"},
                   {"&Axis + Grid Color:", kAxisColor, "axisColor"},
                   {"&Graph Background:", kGraphColor, "graphColor"},
                   {"&Text:", kTextColor, "textColor"},
                   {"S&hadow:", kShadowColor, "shadowColor"}};
    auto* colorBox = new QGroupBox(ResourceText(kPage, "Colors:"), this);
    auto* colorGrid = new QGridLayout(colorBox);
    for (size_t k = 0; k < 5; ++k) {
        m_colors[k] = ColorButton(colorBox, colors[k].id, colors[k].name);
        Row(colorGrid, static_cast<int>(k), colors[k].label, m_colors[k]);
    }
    grid->addWidget(colorBox, 1, 0);
    auto* sizing = new QGroupBox(ResourceText(kPage, "Font Sizing:"), this);
    auto* sizeGrid = new QGridLayout(sizing);
    Row(sizeGrid, 0, ResourceText(kPage, "Overall Font Si&ze:"), m_fontSize);
    Row(sizeGrid, 1, ResourceText(kPage, "&Overall Font Scaling:"), m_globalScale);
    Row(sizeGrid, 2, ResourceText(kPage, "Title &Font Scaling:"), m_titleScale);
    Row(sizeGrid, 3, ResourceText(kPage, "L&egend Font Scaling:"), m_legendScale);
    Row(sizeGrid, 4, ResourceText(kPage, "A&xis Annotation Size:"), m_annotSize);
    grid->addWidget(sizing, 1, 1);
    grid->setRowStretch(2, 1);
}

void CGraphColorProp::LoadControls() {
    const SGraphColors& c = m_sheet.Data().colors;
    const SGraphColors::SFont* fonts[3] = {&c.mainTitle, &c.subTitle, &c.label};
    for (size_t k = 0; k < 3; ++k) {
        m_fonts[k].face->setCurrentFont(QFont(Q(fonts[k]->face)));
        // The name is also set as the edit text, so it shows even where no such font is installed.
        // SaveControls reads that text, so the stored name is kept.
        m_fonts[k].face->setEditText(Q(fonts[k]->face));
        m_fonts[k].bold->setChecked(fonts[k]->bold != 0);
        m_fonts[k].italic->setChecked(fonts[k]->italic != 0);
        m_fonts[k].underline->setChecked(fonts[k]->underline != 0);
    }
    const uint32_t colors[5] = {c.deskColor, c.graphForeColor, c.graphBackColor, c.textColor, c.shadowColor};
    for (size_t k = 0; k < 5; ++k) m_colors[k]->SetColor(colors[k]);
    ShowIndex(m_fontSize, c.fontSize);
    Show(m_globalScale, static_cast<double>(c.fontSizeGlobal));
    Show(m_titleScale, static_cast<double>(c.fontSizeTitle));
    Show(m_legendScale, static_cast<double>(c.fontSizeLegend));
    Show(m_annotSize, c.axesAnnotSize);
}

// The three scales and the annotation size are read into locals first; fonts and colours change
// only when all four could be read.
bool CGraphColorProp::SaveControls() {
    SGraphColors& c = m_sheet.Data().colors;
    float global = 0, title = 0, legend = 0;
    int32_t annot = 0;
    if (!Read(m_globalScale, global) || !Read(m_titleScale, title) || !Read(m_legendScale, legend) ||
        !Read(m_annotSize, annot))
        return false;
    SGraphColors::SFont* fonts[3] = {&c.mainTitle, &c.subTitle, &c.label};
    for (size_t k = 0; k < 3; ++k) {
        fonts[k]->face = S(m_fonts[k].face->currentText());
        fonts[k]->bold = m_fonts[k].bold->isChecked() ? 1 : 0;
        fonts[k]->italic = m_fonts[k].italic->isChecked() ? 1 : 0;
        fonts[k]->underline = m_fonts[k].underline->isChecked() ? 1 : 0;
    }
    // Pointers to the fields, in the same order as the values in LoadControls, so that one loop
    // can store the five buttons' colours.
    uint32_t* colors[5] = {&c.deskColor, &c.graphForeColor, &c.graphBackColor, &c.textColor, &c.shadowColor};
    for (size_t k = 0; k < 5; ++k) *colors[k] = m_colors[k]->GetColor();
    c.fontSize = m_fontSize->currentIndex();
    c.fontSizeGlobal = global;
    c.fontSizeTitle = title;
    c.fontSizeLegend = legend;
    c.axesAnnotSize = annot;
    return true;
}

// --- Annotation pages --------------------------------------------------------------------------

namespace {

// The grid's place and its Add and Delete buttons, with the two hidden in-place boxes;
// the first box edits the grid's expression cells.
template <class Grid> Grid* AnnotationGrid(CGraphSheetPage& page, QGridLayout* layout, const char* label,
                                           CExpressionEdit* first, CExpressionEdit* second,
                                           const CTypedObArray<CAxis>& axes) {
    first->hide();
    second->hide();
    // One template serves both annotation pages because they need the same things of their grid:
    // SetPage, OnSetup, LoadAnnotations and SaveAnnotations aside, AddRow and DeleteCurrentRow.
    // The grid gets its cell editor and the sheet's axes before OnSetup runs.
    auto* grid = Named(new Grid(&page), CGraphSheetPage::kGrid, "grid");
    grid->SetPage(first, &axes);
    grid->OnSetup();
    auto* title = new QLabel(label, &page);
    title->setBuddy(grid);
    // Both pages take the texts of these two buttons from the resources under
    // CGraphColorProp::kPage, not under their own page ids.
    auto* add = Button(&page, ResourceText(CGraphColorProp::kPage, "&Add"), CGraphSheetPage::kAdd, "add");
    auto* remove =
        Button(&page, ResourceText(CGraphColorProp::kPage, "D&elete"), CGraphSheetPage::kRemove, "remove");
    // The grid is also the context of both connections, so they end with it and the captured
    // pointer is not used after the grid is gone.
    QObject::connect(add, &QPushButton::clicked, grid, [grid] { grid->AddRow(true); });
    QObject::connect(remove, &QPushButton::clicked, grid, [grid] { grid->DeleteCurrentRow(); });
    layout->addWidget(title, 0, 0, 1, 4);
    layout->addWidget(grid, 1, 0, 1, 4);
    layout->addWidget(add, 2, 0);
    layout->addWidget(remove, 2, 1);
    layout->setRowStretch(1, 1);
    return grid;
}

} // namespace

CGraphAxisAnnotProp::CGraphAxisAnnotProp(CGraphPropSheet& sheet)
    : CGraphSheetPage(sheet, kPage, "axisAnnotationsPage"), m_lowerText(Edit(this, kLowerText, "lowerText")),
      m_lowerValue(Edit(this, kLowerValue, "lowerValue")), m_upperText(Edit(this, kUpperText, "upperText")),
      m_upperValue(Edit(this, kUpperValue, "upperValue")) {
    auto* layout = new QGridLayout(this);
    m_grid = AnnotationGrid<CAxisAnnotGrid>(*this, layout,
                                            "A&xis Annotations:", ExpressionBox(kCellEditor, "cellEditor"),
                                            ExpressionBox(kSpareEditor, "spareEditor"), sheet.Data().axes);
    // The grid, its title and its buttons take rows 0 to 2 over four columns. The bounds follow in
    // rows 3 and 4, the text starting in column 0 and its value in column 2.
    Row(layout, 3, ResourceText(kPage, "&Lower Bound Text:"), m_lowerText, 0);
    Row(layout, 3, ResourceText(kPage, "Lower &Bound Value:"), m_lowerValue, 2);
    Row(layout, 4, ResourceText(kPage, "Upper Bound &Text:"), m_upperText, 0);
    Row(layout, 4, ResourceText(kPage, "Upper Bound &Value:"), m_upperValue, 2);
}

// The grid works on a copy of the annotations, m_annotations, and LoadAnnotations shows what that
// copy holds. The copy must therefore be made first, or the grid would show its former contents.
void CGraphAxisAnnotProp::LoadControls() {
    const SGraphSheet& data = m_sheet.Data();
    CopyAxisAnnotations(data.axisAnnotations, m_grid->m_annotations);
    m_grid->LoadAnnotations();
    m_lowerText->setText(Q(data.bounds.lowerText));
    Show(m_lowerValue, data.bounds.lowerValue);
    m_upperText->setText(Q(data.bounds.upperText));
    Show(m_upperValue, data.bounds.upperValue);
}

// Runs the load backwards: the grid's cells go into its copy, then the copy into the sheet's data.
// Both bound values are read before that, so a failed read leaves annotations and bounds alike
// unchanged.
bool CGraphAxisAnnotProp::SaveControls() {
    SGraphSheet& data = m_sheet.Data();
    double lower = 0, upper = 0;
    if (!Read(m_lowerValue, lower) || !Read(m_upperValue, upper)) return false;
    m_grid->SaveAnnotations();
    CopyAxisAnnotations(m_grid->m_annotations, data.axisAnnotations);
    // The values are matched to the members by position, so the order lower text, lower value,
    // upper text, upper value must follow the declaration of the struct.
    data.bounds = {S(m_lowerText->text()), lower, S(m_upperText->text()), upper};
    return true;
}

CGraphLineAnnotProp::CGraphLineAnnotProp(CGraphPropSheet& sheet)
    : CGraphSheetPage(sheet, kPage, "lineAnnotationsPage") {
    auto* layout = new QGridLayout(this);
    m_grid = AnnotationGrid<CLineAnnotGrid>(*this, layout,
                                            "Line Annotations:", ExpressionBox(kCellEditor, "cellEditor"),
                                            ExpressionBox(kSpareEditor, "spareEditor"), sheet.Data().axes);
}

void CGraphLineAnnotProp::LoadControls() {
    CopyLineAnnotations(m_sheet.Data().lineAnnotations, m_grid->m_annotations);
    m_grid->LoadAnnotations();
    // The axes may have been renamed since the page was last shown. OnRename on the Axes page
    // makes the same call, so the choices also follow a rename while this page is hidden.
    m_grid->RefreshAxisChoices();
}

// This page has no number boxes of its own to read, so it returns true and does not hold up a tab
// change or OK.
bool CGraphLineAnnotProp::SaveControls() {
    m_grid->SaveAnnotations();
    CopyLineAnnotations(m_grid->m_annotations, m_sheet.Data().lineAnnotations);
    return true;
}

// --- The sheet ---------------------------------------------------------------------------------

CGraphPropSheet::CGraphPropSheet(SGraphSheet& data, QWidget* parent)
    : CHelpPropertySheet(parent, "GraphComponent"), m_data(data),
      m_formater(std::make_unique<CExpressionFormater>()) {
    setObjectName("CGraphPropSheet");
    setWindowTitle(Q(LoadStringResource(kCaption)));
    // The formatter is made in the initializer list and gets its keywords here, before the pages
    // are built, because their expression boxes take it in their constructors.
    m_formater->LoadKeywords();
    m_traces = new CGraphTracesProp(*this);
    m_axes = new CGraphAxesProp(*this);
    m_general = new CGraphGeneralProp(*this);
    m_colors = new CGraphColorProp(*this);
    m_axisAnnots = new CGraphAxisAnnotProp(*this);
    m_lineAnnots = new CGraphLineAnnotProp(*this);
    // The order of these calls fixes the tab numbers, and data.page selects the first page by that
    // number.
    AddPage(m_traces, "Traces");
    AddPage(m_axes, "Axes");
    AddPage(m_general, "General");
    AddPage(m_colors, "Colors + Fonts");
    AddPage(m_axisAnnots, "Axis + Bound Annotations");
    AddPage(m_lineAnnots, "Line Annotations");
    // A page number outside the tabs is brought to the nearest one: with six tabs, 9 becomes 5 and
    // -1 becomes 0. The pages must have been added by now, since the limit comes from the tab
    // count.
    const int first = std::clamp(data.page, 0, Tabs()->count() - 1);
    m_bSwitching = true;
    Tabs()->setCurrentIndex(first);
    m_bSwitching = false;
    m_shown = first;
    // The first page is activated by hand because OnPageChanged is connected only after this.
    // Setting m_shown before it tells the first tab change which page to save.
    Page(first)->OnSetActive();
    connect(Tabs(), &QTabWidget::currentChanged, this, &CGraphPropSheet::OnPageChanged);
}

CGraphPropSheet::~CGraphPropSheet() {
    // The pages' boxes use the formatter: they go first.
    for (int index = Tabs()->count() - 1; index >= 0; --index) delete Page(index);
}

// An index outside the tabs gives null, which the handlers below test for.
CGraphSheetPage* CGraphPropSheet::Page(int index) const {
    return qobject_cast<CGraphSheetPage*>(Tabs()->widget(index));
}

// The signal comes when the tab has already turned, so the page being left is found through
// m_shown. If it can't be saved, the tab is turned back with m_bSwitching set, which keeps that
// change from being handled as well, and m_shown stays as it was.
void CGraphPropSheet::OnPageChanged(int index) {
    if (m_bSwitching) return;
    CGraphSheetPage* left = Page(m_shown);
    if (left && !left->SaveControls()) {
        m_bSwitching = true;
        Tabs()->setCurrentIndex(m_shown);
        m_bSwitching = false;
        return;
    }
    m_shown = index;
    if (CGraphSheetPage* page = Page(index)) page->OnSetActive();
}

// Steps round the ends. The remainder of a negative number is negative in C++, so count is added
// before the second one: from page 0 back with six tabs, -1 becomes 5. From page 5 forward, 6
// becomes 0. The tab change runs OnPageChanged, so the page left is saved as usual.
void CGraphPropSheet::StepPage(int step) {
    const int count = Tabs()->count();
    Tabs()->setCurrentIndex(((Tabs()->currentIndex() + step) % count + count) % count);
}

// Saving the shown page is enough, because each page left earlier was saved by OnPageChanged. If a
// number can't be read, the dialog stays open.
void CGraphPropSheet::accept() {
    if (CGraphSheetPage* page = Page(m_shown); page && !page->SaveControls()) return;
    CHelpPropertySheet::accept();
}

// The sheet exists only for this call, with the active window as its parent, and works on the
// caller's data itself. The data must outlive the call, and false means that the dialog was not
// accepted.
bool RunGraphPropSheet(SGraphSheet& data) {
    CGraphPropSheet sheet(data, QApplication::activeWindow());
    return sheet.exec() == QDialog::Accepted;
}

// Only hands over the function; a sheet is built when the runner is called.
void InstallGraphPropSheet() { SetGraphSheetRunner(&RunGraphPropSheet); }
