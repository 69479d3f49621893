/*
 * Puts a set of controls in front of each analysis calculation, which the dialog holds as m_calc.
 * A constructor lays out the rows and, except for general statistics, calls ReadSettings and shows
 * the result; FillFromSelection then brings in the graph's expressions and output names derived
 * from them. On OK, accept copies the controls into m_calc and passes Calculate to
 * CalculateAndClose, so the calculation sees m_calc and the host but no widgets. The histogram
 * dialog moves its whole state both ways with TakeTexts and PutTexts, because switching its bin
 * mode redraws the controls from m_calc.
 */
#include "graphs/ui/analysis_tool_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "core/number_format.h"
#include "core/resource_text.h"
#include "core/string_ops.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

void SetText(CExpressionEdit* box, const std::string& text) {
    box->SetText(text.c_str());
}

// A labelled control on its own row of the grid.
void AddRow(QGridLayout& grid, int row, const QString& label, QWidget* control) {
    auto* text = new QLabel(label, control->parentWidget());
    // The buddy link lets the letter marked with & in the label move the focus to the control.
    text->setBuddy(control);
    grid.addWidget(text, row, 0);
    grid.addWidget(control, row, 1);
}

// Two labelled controls side by side on one row.
void AddPair(QGridLayout& grid, int row, const QString& firstLabel, QWidget* first,
             const QString& secondLabel, QWidget* second) {
    auto* line = new QHBoxLayout;
    for (const auto& [label, control] : {std::pair{firstLabel, first}, std::pair{secondLabel, second}}) {
        auto* text = new QLabel(label, control->parentWidget());
        text->setBuddy(control);
        line->addWidget(text);
        line->addWidget(control, 1);
    }
    // Both labels sit inside the line, so column 0 of this row stays empty, unlike in AddRow.
    grid.addLayout(line, row, 1);
}

// Two radio buttons after a label, as one group.
void AddChoice(QGridLayout& grid, int row, const QString& label, QRadioButton* first, QRadioButton* second) {
    // Qt makes all radio buttons with the same parent exclude one another; a group of their own
    // limits that to these two.
    auto* group = new QButtonGroup(first->parentWidget());
    group->addButton(first);
    group->addButton(second);
    auto* line = new QHBoxLayout;
    line->addWidget(first);
    line->addWidget(second);
    line->addStretch();
    grid.addWidget(new QLabel(label, first->parentWidget()), row, 0);
    grid.addLayout(line, row, 1);
}

QRadioButton* Radio(QWidget* parent, int id, const char* name, const QString& text) {
    return Named(new QRadioButton(text, parent), id, name);
}

} // namespace

// --- General statistics --------------------------------------------------------------------

CGenStatsDlg::CGenStatsDlg(QWidget* parent)
    : CAnalysisDialog(kDialog, "genStatsDialog", "General Statistics:", "GenStats", parent),
      m_expression(AddExpressionBox(kExpression, "expression")) {
    AddRow(Grid(), 0, ResourceText(0, "&Expression:"), m_expression);
    Range().AddToGrid(Grid(), 1);
}

// The range row needs no work here: showEvent has prefilled it before this call.
void CGenStatsDlg::FillFromSelection(const SAnalysisSelection& selection) {
    SetText(m_expression, selection.yExpression);
}

void CGenStatsDlg::accept() {
    m_calc.expression = m_expression->GetText();
    m_calc.rangeFrom = Range().FromText();
    m_calc.rangeTo = Range().ToText();
    // Capturing this is sound because CalculateAndClose runs the lambda at once and closes the
    // dialog only afterwards.
    CalculateAndClose([this](const SAnalysisHost& host) { m_calc.Calculate(host); });
}

// --- Percentile ----------------------------------------------------------------------------

CPercentileDlg::CPercentileDlg(QWidget* parent)
    : CAnalysisDialog(kDialog, "percentileDialog", "Percentiles:", "Percentile", parent),
      m_expression(AddExpressionBox(kExpression, "expression")), m_values(AddEdit(kValues, "values")),
      m_percentile(AddEdit(kPercentile, "percentile")),
      m_createGraph(AddCheckBox(kCreateGraph, "createGraph", "&Create Graph?")) {
    AddRow(Grid(), 0, ResourceText(0, "&Expression:"), m_expression);
    Range().AddToGrid(Grid(), 1);
    Grid().addWidget(new QLabel(ResourceText(0, "Output V Channels:"), this), 2, 0, 1, 2);
    AddPair(Grid(), 3, "&Values:", m_values, "&Percentile:", m_percentile);
    Grid().addWidget(m_createGraph, 4, 1);
    // Has to come before setChecked, which shows the createGraph value held in m_calc.
    m_calc.ReadSettings();
    m_createGraph->setChecked(m_calc.createGraph);
}

// Runs at each show that finds a selection, so output names typed earlier are replaced. The two
// suffixes keep the names derived from one expression apart.
void CPercentileDlg::FillFromSelection(const SAnalysisSelection& selection) {
    SetText(m_expression, selection.yExpression);
    m_values->setText(Q(OutputChannelName(selection.yExpression, ResourceText(0, "_PercValue"))));
    m_percentile->setText(Q(OutputChannelName(selection.yExpression, ResourceText(0, "_Percentile"))));
}

void CPercentileDlg::accept() {
    m_calc.expression = m_expression->GetText();
    m_calc.rangeFrom = Range().FromText();
    m_calc.rangeTo = Range().ToText();
    m_calc.valuesName = Text(m_values);
    m_calc.percentileName = Text(m_percentile);
    m_calc.createGraph = m_createGraph->isChecked();
    CalculateAndClose([this](const SAnalysisHost& host) { m_calc.Calculate(host); });
}

// --- Histogram -----------------------------------------------------------------------------

CHistogramDlg::CHistogramDlg(QWidget* parent)
    : CAnalysisDialog(kDialog, "histogramDialog", "Histogram:", "Histogram", parent),
      m_expression(AddExpressionBox(kExpression, "expression")),
      m_byExpression(Radio(this, kByExpression, "byExpression", ResourceText(0, "E&xpression:"))),
      m_bins(AddExpressionBox(kBins, "bins")),
      m_manual(Radio(this, kManual, "manual", ResourceText(0, "Ma&nual:"))),
      m_start(AddEdit(kStart, "start")), m_end(AddEdit(kEnd, "end")), m_size(AddEdit(kSize, "size")),
      m_histogramName(AddEdit(kHistogramName, "histogramName")), m_binsName(AddEdit(kBinsName, "binsName")),
      m_createGraph(AddCheckBox(kCreateGraph, "createGraph", "&Create Graph?")) {
    AddRow(Grid(), 0, ResourceText(0, "&Expression:"), m_expression);
    Range().AddToGrid(Grid(), 1);
    // The two buttons stand on different rows, each with its own edits beside it, so AddChoice
    // does not fit and the group is made here.
    auto* group = new QButtonGroup(this);
    group->addButton(m_byExpression);
    group->addButton(m_manual);
    auto* binsLabel = new QLabel(ResourceText(0, "B&ins:"), this);
    // The label's key letter belongs to the radio button, not to the bins box next to it.
    binsLabel->setBuddy(m_byExpression);
    Grid().addWidget(binsLabel, 2, 0);
    auto* byExpression = new QHBoxLayout;
    byExpression->addWidget(m_byExpression);
    byExpression->addWidget(m_bins, 1);
    Grid().addLayout(byExpression, 2, 1);
    auto* manual = new QHBoxLayout;
    manual->addWidget(m_manual);
    // std::pair deduces const char* for the literals, so texts of different lengths still give one
    // pair type, which the braced list needs.
    for (const auto& [label, edit] :
         {std::pair{"&Start:", m_start}, std::pair{"En&d:", m_end}, std::pair{"Si&ze:", m_size}}) {
        auto* text = new QLabel(label, this);
        text->setBuddy(edit);
        manual->addWidget(text);
        manual->addWidget(edit, 1);
    }
    Grid().addLayout(manual, 3, 1);
    AddPair(Grid(), 4, "&Histogram:", m_histogramName, "&Bins:", m_binsName);
    Grid().addWidget(m_createGraph, 5, 1);
    // Connected to clicked, not toggled: PutTexts calls setChecked, which emits toggled but not
    // clicked, so the handler does not set itself off. TakeTexts must come first, or PutTexts
    // would overwrite what the user has typed with the older values in m_calc.
    connect(m_byExpression, &QRadioButton::clicked, this, [this] {
        TakeTexts();
        m_calc.manualBins = false;
        PutTexts();
    });
    connect(m_manual, &QRadioButton::clicked, this, [this] {
        TakeTexts();
        m_calc.manualBins = true;
        PutTexts();
    });
    m_calc.ReadSettings();
    // Needs every control to exist, hence its place at the end. It also sets which bin edits are
    // enabled before the dialog is first shown.
    PutTexts();
}

// Does not read the radio buttons: the click handlers keep manualBins. A field added to the dialog
// belongs both here and in PutTexts, or a change of bin mode would lose it.
void CHistogramDlg::TakeTexts() {
    m_calc.expression = m_expression->GetText();
    m_calc.rangeFrom = Range().FromText();
    m_calc.rangeTo = Range().ToText();
    m_calc.binsExpression = m_bins->GetText();
    m_calc.binStart = TextToNumber(Text(m_start));
    m_calc.binEnd = TextToNumber(Text(m_end));
    m_calc.binSize = TextToNumber(Text(m_size));
    m_calc.histogramName = Text(m_histogramName);
    m_calc.binsName = Text(m_binsName);
    m_calc.createGraph = m_createGraph->isChecked();
}

void CHistogramDlg::PutTexts() {
    SetText(m_expression, m_calc.expression);
    Range().SetTexts(m_calc.rangeFrom, m_calc.rangeTo);
    SetText(m_bins, m_calc.binsExpression);
    // The numbers go from text to double and back at each change of mode, so an entry may reappear
    // in FormatNumber's notation instead of as typed.
    m_start->setText(Q(FormatNumber(m_calc.binStart)));
    m_end->setText(Q(FormatNumber(m_calc.binEnd)));
    m_size->setText(Q(FormatNumber(m_calc.binSize)));
    m_histogramName->setText(Q(m_calc.histogramName));
    m_binsName->setText(Q(m_calc.binsName));
    m_createGraph->setChecked(m_calc.createGraph);
    // Both calls are needed. In an exclusive group Qt ignores setChecked(false) on the checked
    // button; with manualBins true it is the second call, checking m_manual, that clears the first
    // button.
    m_byExpression->setChecked(!m_calc.manualBins);
    m_manual->setChecked(m_calc.manualBins);
    // Exactly one way of giving the bins can be edited at a time. The disabled controls keep their
    // texts, and TakeTexts still reads them, so switching back finds them again.
    m_bins->setEnabled(!m_calc.manualBins);
    for (QLineEdit* edit : {m_start, m_end, m_size})
        edit->setEnabled(m_calc.manualBins);
}

void CHistogramDlg::FillFromSelection(const SAnalysisSelection& selection) {
    // The prefill has just changed the range row. Taking the controls over first carries that
    // range into m_calc; otherwise PutTexts would put the previous one back.
    TakeTexts();
    m_calc.expression = selection.yExpression;
    m_calc.histogramName = OutputChannelName(selection.yExpression, "_Histogram");
    m_calc.binsName = OutputChannelName(selection.yExpression, "_HistoBins");
    PutTexts();
}

// Hands over the bins expression as well as start, end and size; manualBins tells which of them
// the user chose.
void CHistogramDlg::accept() {
    TakeTexts();
    CalculateAndClose([this](const SAnalysisHost& host) { m_calc.Calculate(host); });
}

// --- FFT -----------------------------------------------------------------------------------

CFFTDlg::CFFTDlg(QWidget* parent)
    : CAnalysisDialog(kDialog, "fftDialog", "FFT:", "FFT", parent),
      m_expression(AddExpressionBox(kExpression, "expression")), m_types(new QListWidget(this)),
      m_windows(new QListWidget(this)), m_output(AddEdit(kOutput, "output")),
      m_createGraph(AddCheckBox(kCreateGraph, "createGraph", "&Create Graph? ")) {
    Named(m_types, kTypes, "types");
    Named(m_windows, kWindows, "windows");
    for (QListWidget* list : {m_types, m_windows}) {
        // Sorted lists do not follow the order of kTypes and kWindows, so a row number says
        // nothing about the entry; the code below works with item texts.
        list->setSortingEnabled(true);
        list->setFixedHeight(80);
    }
    AddRow(Grid(), 0, ResourceText(0, "&Expression:"), m_expression);
    Range().AddToGrid(Grid(), 1);
    AddPair(Grid(), 2, "&FFT Type:", m_types, "&Windowing:", m_windows);
    AddRow(Grid(), 3, ResourceText(0, "&Output Channel:"), m_output);
    Grid().addWidget(m_createGraph, 4, 1);
    // The lists are still empty at this point. The type and window in m_calc are selected in
    // FillFromSelection, after BeforePrefill has added the items.
    m_calc.ReadSettings();
    m_createGraph->setChecked(m_calc.createGraph);
}

// Runs at each show: without clear the entries would be added a second time. Clearing also drops
// the user's choice, which FillFromSelection takes up again from m_calc.
void CFFTDlg::BeforePrefill() {
    m_windows->clear();
    m_types->clear();
    for (const char* window : CFFTCalc::kWindows)
        m_windows->addItem(window);
    for (const char* type : CFFTCalc::kTypes)
        m_types->addItem(type);
}

void CFFTDlg::FillFromSelection(const SAnalysisSelection& selection) {
    SetText(m_expression, selection.yExpression);
    m_output->setText(Q(OutputChannelName(selection.yExpression, ResourceText(0, "_FFT"))));
    // Pairs each list with the address of its string in m_calc, so that one loop serves both.
    for (const auto& [list, choice] :
         {std::pair{m_windows, &m_calc.window}, std::pair{m_types, &m_calc.type}}) {
        const QList<QListWidgetItem*> found = list->findItems(Q(*choice), Qt::MatchExactly);
        // A name that matches no item leaves the list without a current item instead of picking
        // some other entry.
        list->setCurrentItem(found.isEmpty() ? nullptr : found.front());
    }
}

void CFFTDlg::accept() {
    m_calc.expression = m_expression->GetText();
    m_calc.rangeFrom = Range().FromText();
    m_calc.rangeTo = Range().ToText();
    // In Qt an item can be current, holding the keyboard focus, without being selected. Both are
    // tested, so a list in which nothing was chosen gives an empty string.
    const auto chosen = [](const QListWidget* list) {
        const QListWidgetItem* item = list->currentItem();
        return item && item->isSelected() ? item->text().toStdString() : std::string();
    };
    // What is stored here is also what FillFromSelection looks for when the same dialog is shown
    // again.
    m_calc.type = chosen(m_types);
    m_calc.window = chosen(m_windows);
    m_calc.outputName = Text(m_output);
    m_calc.createGraph = m_createGraph->isChecked();
    CalculateAndClose([this](const SAnalysisHost& host) { m_calc.Calculate(host); });
}

// --- Interpolation -------------------------------------------------------------------------

CInterpolateDlg::CInterpolateDlg(QWidget* parent)
    : CAnalysisDialog(kDialog, "interpolateDialog", "Interpolation:", "Interpolate", parent),
      m_y(AddExpressionBox(kY, "y")), m_x(AddExpressionBox(kX, "x")),
      m_poly(Radio(this, kPoly, "poly", ResourceText(0, "&Poly Fit"))),
      m_rational(Radio(this, kRational, "rational", ResourceText(0, "Rational &Fit"))),
      m_to(AddExpressionBox(kPositions, "positions")), m_yName(AddEdit(kYName, "yName")),
      m_xName(AddEdit(kXName, "xName")),
      m_createGraph(AddCheckBox(kCreateGraph, "createGraph", "&Create Graph?")) {
    AddRow(Grid(), 0, ResourceText(0, "&Y Expression:"), m_y);
    AddRow(Grid(), 1, ResourceText(0, "&X Expression:"), m_x);
    Range().AddToGrid(Grid(), 2);
    AddChoice(Grid(), 3, "Type:", m_poly, m_rational);
    AddRow(Grid(), 4, ResourceText(0, "&Interpolate to (X):"), m_to);
    Grid().addWidget(new QLabel(ResourceText(0, "Output V Channels:"), this), 5, 0, 1, 2);
    AddPair(Grid(), 6, "I&nterpolated Y:", m_yName, "X &Values:", m_xName);
    Grid().addWidget(m_createGraph, 7, 1);
    m_calc.ReadSettings();
    m_poly->setChecked(m_calc.polynomial);
    // Both buttons are set, as an exclusive group may start with neither checked.
    m_rational->setChecked(!m_calc.polynomial);
    m_createGraph->setChecked(m_calc.createGraph);
}

// Leaves the positions box m_to alone, since the selection supplies nothing for it; a text typed
// there survives another show.
void CInterpolateDlg::FillFromSelection(const SAnalysisSelection& selection) {
    SetText(m_y, selection.yExpression);
    SetText(m_x, selection.xExpression);
    m_yName->setText(Q(OutputChannelName(selection.yExpression, ResourceText(0, "_YInterpolate"))));
    // An X expression from which no valid name can be made gives no basis for a channel name, so
    // the edit keeps its present text.
    if (!MakeValidName(selection.xExpression).empty())
        m_xName->setText(Q(OutputChannelName(selection.xExpression, ResourceText(0, "_XInterpolate"))));
}

void CInterpolateDlg::accept() {
    m_calc.yExpression = m_y->GetText();
    m_calc.xExpression = m_x->GetText();
    m_calc.rangeFrom = Range().FromText();
    m_calc.rangeTo = Range().ToText();
    // One button is enough to ask: the group makes the rational fit its opposite.
    m_calc.polynomial = m_poly->isChecked();
    m_calc.toExpression = m_to->GetText();
    m_calc.yName = Text(m_yName);
    m_calc.xName = Text(m_xName);
    m_calc.createGraph = m_createGraph->isChecked();
    CalculateAndClose([this](const SAnalysisHost& host) { m_calc.Calculate(host); });
}

// --- Convolution and correlation -----------------------------------------------------------

CConvCorrDlg::CConvCorrDlg(bool correlate, QWidget* parent)
    : CAnalysisDialog(kDialog, "convCorrDialog", correlate ? "Correlate:" : "Convolve:", "ConvCorr", parent),
      m_first(AddExpressionBox(kFirst, "first")), m_second(AddExpressionBox(kSecond, "second")),
      m_secondFrom(AddEdit(kSecondFrom, "secondFrom")), m_secondTo(AddEdit(kSecondTo, "secondTo")),
      m_normal(Radio(this, kNormal, "normal", ResourceText(0, "&Normal"))),
      m_fft(Radio(this, kFft, "fft", ResourceText(0, "&FFT"))), m_output(AddEdit(kOutput, "output")),
      m_createGraph(AddCheckBox(kCreateGraph, "createGraph", "&Create Graph?  ")) {
    // One class serves both tools. The flag chooses the suffix of the output name later on, as the
    // constructor's parameter chooses the caption.
    m_calc.correlate = correlate;
    AddRow(Grid(), 0, ResourceText(0, "&1st Expression:"), m_first);
    // This row, with its all and markers buttons, is the range of the first expression. The second
    // has two plain edits further down, which the prefill does not touch.
    Range().AddToGrid(Grid(), 1);
    AddRow(Grid(), 2, ResourceText(0, "&2nd Expression:"), m_second);
    AddPair(Grid(), 3, "Ran&ge:", m_secondFrom, "to", m_secondTo);
    AddChoice(Grid(), 4, "Type:", m_normal, m_fft);
    AddRow(Grid(), 5, ResourceText(0, "Output C&hannel:"), m_output);
    Grid().addWidget(m_createGraph, 6, 1);
    m_calc.ReadSettings();
    m_normal->setChecked(m_calc.normal);
    m_fft->setChecked(!m_calc.normal);
    m_createGraph->setChecked(m_calc.createGraph);
}

void CConvCorrDlg::FillFromSelection(const SAnalysisSelection& selection) {
    SetText(m_first, selection.yExpression);
    // "Time" as a trace's X expression stands for the time stamps of the Y values, not for a
    // second data series, so it is not offered. The box then keeps the text it has.
    if (!selection.xExpression.empty() && selection.xExpression != "Time")
        SetText(m_second, selection.xExpression);
    // Must follow the filling of m_second, because the name is built from both expressions: with
    // "A" and "B" when convolving, OutputChannelName gets "AB" and "_Convolve". The box is read
    // instead of the selection, so a second expression that was kept counts too.
    m_output->setText(Q(OutputChannelName(selection.yExpression + m_second->GetText(),
                                          m_calc.correlate ? "_Correlate" : "_Convolve")));
}

void CConvCorrDlg::accept() {
    m_calc.firstExpression = m_first->GetText();
    // The first range comes from the shared row, the second from the dialog's own edits; swapping
    // them would apply each range to the wrong expression.
    m_calc.firstFrom = Range().FromText();
    m_calc.firstTo = Range().ToText();
    m_calc.secondExpression = m_second->GetText();
    m_calc.secondFrom = Text(m_secondFrom);
    m_calc.secondTo = Text(m_secondTo);
    m_calc.normal = m_normal->isChecked();
    m_calc.outputName = Text(m_output);
    m_calc.createGraph = m_createGraph->isChecked();
    CalculateAndClose([this](const SAnalysisHost& host) { m_calc.Calculate(host); });
}
