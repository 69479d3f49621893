/*
 * Builds the curve-fit property sheet, whose two tab pages edit one shared CCurveFitCalc, and runs
 * the calculation after the sheet was accepted. Showing a page copies the shared values into its
 * controls; leaving it, or pressing OK, copies them back. The Main page also writes back on some
 * edits at once, because the chosen model and order decide which coefficient records the other
 * page will list. It can refuse to be left while its order is invalid, and the sheet then returns
 * to its tab. When the sheet is shown, a selection in the document replaces the range, the
 * expressions and two of the output names.
 */
#include "graphs/ui/curve_fit_sheet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/number_format.h"
#include "core/resource_text.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/fit_models.h"
#include "graphs/graph_component.h"
#include "graphs/ui/analysis_dialog.h"
#include "graphs/ui/curve_fit_status_dlg.h"
#include "platform/profile.h"
#include "shell/control_id.h"
#include "shell/ui_text.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"

namespace {

// The index is the column number. The last two ids are deliberately kept out of numeric order
// here: column 3 gets 60712 and column 4 gets 60711, so sorting the list would swap their
// headings.
constexpr int kHeadingIds[5] = {60708, 60709, 60710, 60712, 60711};
constexpr int kWidths[5] = {100, 100, 30, 100, 100};
constexpr int kHoldColumn = 2;

// The formater is only borrowed: the page owns one and hands the same pointer to each of its
// expression boxes.
CExpressionEdit* NewExpressionBox(QWidget* parent, int id, const char* name, CExpressionFormater* formater) {
    auto* box = Named(new CExpressionEdit(parent), id, name);
    box->m_bSingleLine = true;
    box->Initialize(false);
    box->SetFormater(formater);
    box->setFixedHeight(24);
    return box;
}

QLineEdit* NewEdit(QWidget* parent, int id, const char* name) {
    return Named(new QLineEdit(parent), id, name);
}

// The label is named when it has a name of its own.
void AddRow(QGridLayout& grid, int row, const QString& label, QWidget* control, int labelId = 0,
            const char* labelName = nullptr) {
    // The control must already have a parent, since the label is created beside it. Adding both to
    // the grid later moves them to whichever widget that layout belongs to.
    auto* text = new QLabel(label, control->parentWidget());
    if (labelName) Named(text, labelId, labelName);
    // The buddy is the target of the label's "&" shortcut; without it the key would not move the
    // focus to the control.
    text->setBuddy(control);
    grid.addWidget(text, row, 0);
    grid.addWidget(control, row, 1);
}

// Compares just the first 10 characters, the length of "Polynomial", so a list entry with more
// text behind that word still matches. The test is case-sensitive, and a shorter or empty text
// gives false.
bool IsPolynomial(const std::string& function) { return function.compare(0, 10, "Polynomial") == 0; }

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

} // namespace

// --- The coefficient grid ---------------------------------------------------------------

CCurveFitCoeffGrid::CCurveFitCoeffGrid(QWidget* parent) : CDataGrid(parent) {}

void CCurveFitCoeffGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(5);
    for (int column = 0; column < 5; ++column) {
        SetColWidth(column, kWidths[column]);
        SetCellLabelFromResource(column, -1, kHeadingIds[column]);
    }
    Table().ColumnDefault(0)->readOnly = true;
    Table().ColumnDefault(kHoldColumn)->cellType = kCheckBoxCellType;
    // Leaves columns 1, 3 and 4 numeric; column 0 keeps its read-only text and column 2 its check
    // box.
    for (int column = 1; column < 5; ++column)
        if (column != kHoldColumn) Table().ColumnDefault(column)->dataType = kGridNumber;
}

bool CCurveFitCoeffGrid::OnEditStart(int column, int row) {
    return column != 0 && CDataGrid::OnEditStart(column, row);
}

// Row i shows record i. SaveCoefficients relies on that order, as it rebuilds the records from top
// to bottom.
void CCurveFitCoeffGrid::LoadCoefficients(const std::vector<CCurveFitCoefficient>& records) {
    SetNumberRows(static_cast<int>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const CoefficientCells cells = CellsOfCoefficient(records[i]);
        for (int column = 0; column < 5; ++column) Table().SetText(column, static_cast<int>(i), cells[column]);
    }
    RedrawAll();
}

// Replaces the whole list with one record per row, so the caller's old records are gone
// afterwards. The edit in progress is ended before the table is read, so that the cell being
// edited counts too.
void CCurveFitCoeffGrid::SaveCoefficients(std::vector<CCurveFitCoefficient>& records) {
    EndEdit();
    records.clear();
    for (int row = 0; row < GetNumberRows(); ++row) {
        CoefficientCells cells;
        for (int column = 0; column < 5; ++column) cells[column] = Table().Text(column, row);
        records.push_back(CoefficientOfCells(cells));
    }
}

// --- The Main page ----------------------------------------------------------------------

CCurveFitProp::CCurveFitProp(CCurveFitPropSheet& sheet)
    : m_sheet(sheet), m_formater(std::make_unique<CExpressionFormater>()) {
    Named<QWidget>(this, kPage, "mainPage");
    m_range = std::make_unique<CAnalysisRange>(*this);
    m_function = new QComboBox(this);
    Named(m_function, kFunction, "function");
    m_order = NewEdit(this, kOrder, "order");
    m_y = NewExpressionBox(this, kY, "y", m_formater.get());
    m_x = NewExpressionBox(this, kX, "x", m_formater.get());
    m_coefficients = NewEdit(this, kCoefficients, "coefficients");
    m_curve = NewEdit(this, kCurve, "curve");
    m_residuals = NewEdit(this, kResiduals, "residuals");
    m_goodness = NewEdit(this, kGoodness, "goodness");
    m_merit = new QComboBox(this);
    Named(m_merit, kMerit, "merit");
    // The item data, not the visible text, links these lists to the calculation: ToControls
    // searches by it and FromControls stores it.
    AddResourceItems(m_merit, kPage, {"Linear Least Squares", "Min. Absolute Dev."});
    m_method = new QComboBox(this);
    Named(m_method, kMethod, "method");
    AddResourceItems(m_method, kPage, {"Levenberg-Marquardt", "Downhill Simplex", "Both"});
    m_breakout = new QCheckBox(ResourceText(kPage, "Local Min &Breakout?"), this);
    Named(m_breakout, kBreakout, "breakout");
    m_createGraph = new QRadioButton(ResourceText(kPage, "&Create Graph"), this);
    Named(m_createGraph, kCreateGraph, "createGraph");
    m_addToGraph = new QRadioButton(ResourceText(kPage, "Add to Gra&ph"), this);
    Named(m_addToGraph, kAddToGraph, "addToGraph");
    m_neither = new QRadioButton(ResourceText(kPage, "&Neither"), this);
    Named(m_neither, kNeither, "neither");
    // The radios are checked by hand (choice 0 clears two of them, 3 leaves them).
    m_graphButtons = new QButtonGroup(this);
    // In an exclusive group Qt ignores setChecked(false) on the checked button, so UpdateEnabling
    // could not clear the radios. The price is that a click on a checked radio switches it off;
    // OnGraphChoice switches it on again.
    m_graphButtons->setExclusive(false);
    m_graphButtons->addButton(m_createGraph, kFitCreateGraph);
    m_graphButtons->addButton(m_addToGraph, kFitAddToGraph);
    m_graphButtons->addButton(m_neither, kFitNeither);

    auto* grid = new QGridLayout;
    AddRow(*grid, 0, ResourceText(kPage, "&Function:"), m_function);
    AddRow(*grid, 1, ResourceText(kPage, "Or&der:"), m_order, kOrderLabel, "orderLabel");
    AddRow(*grid, 2, ResourceText(kPage, "&Y Expression:"), m_y);
    AddRow(*grid, 3, ResourceText(kPage, "&X Expression:"), m_x);
    m_range->AddToGrid(*grid, 4);
    grid->setColumnStretch(1, 1);

    auto* outputs =
        new QGroupBox(ResourceText(kPage, "Output V Channels: (leave unneeded channels blank)"), this);
    auto* outputGrid = new QGridLayout(outputs);
    AddRow(*outputGrid, 0, ResourceText(kPage, "C&oefficients:"), m_coefficients);
    AddRow(*outputGrid, 1, ResourceText(kPage, "Fitted Cur&ve:"), m_curve);
    AddRow(*outputGrid, 2, ResourceText(kPage, "Residua&ls:"), m_residuals);
    AddRow(*outputGrid, 3, ResourceText(kPage, "&Goodness Fit:"), m_goodness);

    auto* tweaking = new QGroupBox(ResourceText(kPage, "Fit Algorithm Tweaking:"), this);
    auto* tweakGrid = new QGridLayout(tweaking);
    AddRow(*tweakGrid, 0, ResourceText(kPage, "F&igure of Merit:"), m_merit);
    AddRow(*tweakGrid, 1, ResourceText(kPage, "Met&hod:"), m_method);
    tweakGrid->addWidget(m_breakout, 2, 1);

    auto* graphs = new QHBoxLayout;
    graphs->addWidget(m_createGraph);
    graphs->addWidget(m_addToGraph);
    graphs->addWidget(m_neither);
    graphs->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* lower = new QHBoxLayout;
    lower->addWidget(outputs, 1);
    lower->addWidget(tweaking, 1);
    layout->addLayout(lower);
    layout->addLayout(graphs);
    layout->addStretch();

    // Initialisation: the settings, then the records of the stored model.
    m_sheet.Calc().ReadSettings();
    // Needs the model and order that ReadSettings has just loaded. The function list is still
    // empty at this point, so ToControls selects no entry; the stored function survives because
    // FromControls skips an index of -1.
    ResetCoefficients();
    ToControls();

    // Connected after the first ToControls, so building the page triggers no handler. Later fills
    // need m_filling, because currentIndexChanged also fires when code changes the index. The
    // textEdited and idClicked signals below need no such guard: setText and setChecked do not
    // emit them.
    connect(m_function, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) OnFunctionChanged();
    });
    connect(m_order, &QLineEdit::textEdited, this, [this] { OnOrderEdited(); });
    connect(m_graphButtons, &QButtonGroup::idClicked, this, [this](int id) { OnGraphChoice(id); });
    // Storing on each keystroke lets UpdateEnabling switch the graph radios as soon as the
    // coefficients name becomes empty or gets its first character.
    for (QLineEdit* edit : {m_coefficients, m_curve, m_residuals})
        connect(edit, &QLineEdit::textEdited, this, [this] { FromControls(); });
}

CCurveFitProp::~CCurveFitProp() = default;

// The "::" in the body is required: inside the class the plain name finds this member, which takes
// no arguments, and hides the free function.
void CCurveFitProp::ResetCoefficients() {
    CCurveFitCalc& calc = m_sheet.Calc();
    ::ResetCoefficients(calc.function, calc.order, calc.coefficients);
}

void CCurveFitProp::OnShowPage() {
    CCurveFitCalc& calc = m_sheet.Calc();
    calc.graphChoice = GetProfileInt(kAnalysisSettings, "CurveFitGraphType", kFitCreateGraph);
    // Adding items to an empty combo box selects the first one. Without the flag that signal would
    // run OnFunctionChanged, which would store the first entry as the model and reset the
    // coefficients.
    m_filling = true;
    m_function->clear();
    QStringList entries;
    for (const SFitModelInfo& model : FitModels()) entries << QString::fromStdString(FitModelEntryText(model));
    // After sorting, a list index no longer matches the position in FitModels(), so the model is
    // identified by its text throughout.
    entries.sort();
    m_function->addItems(entries);
    m_filling = false;
    ToControls();
}

void CCurveFitProp::ToControls() {
    const CCurveFitCalc& calc = m_sheet.Calc();
    m_filling = true;
    const QString function = QString::fromStdString(calc.function);
    int selected = -1;
    // Picks the first entry that begins with the stored text, so a stored "Polynomial" selects the
    // first sorted entry starting with that word. The empty text is excluded because every string
    // starts with it, which would select entry 0.
    for (int i = 0; i < m_function->count() && selected < 0; ++i)
        if (!function.isEmpty() && m_function->itemText(i).startsWith(function)) selected = i;
    m_function->setCurrentIndex(selected);
    m_order->setText(QString::number(calc.order));
    m_y->SetText(calc.yExpression.c_str());
    m_x->SetText(calc.xExpression.c_str());
    m_range->SetTexts(calc.rangeFrom, calc.rangeTo);
    m_coefficients->setText(QString::fromStdString(calc.coefficientsName));
    m_curve->setText(QString::fromStdString(calc.curveName));
    m_residuals->setText(QString::fromStdString(calc.residualsName));
    m_goodness->setText(QString::fromStdString(calc.goodnessName));
    // A text without a matching item gives -1 and shows no choice; FromControls would then read
    // back an empty text. The method list below behaves the same way.
    m_merit->setCurrentIndex(m_merit->findData(QString::fromStdString(calc.merit)));
    m_method->setCurrentIndex(m_method->findData(QString::fromStdString(calc.method)));
    m_breakout->setChecked(calc.breakout);
    m_filling = false;
    UpdateEnabling();
}

// Copies every field even when the answer is false; the result speaks only about the order.
bool CCurveFitProp::FromControls() {
    CCurveFitCalc& calc = m_sheet.Calc();
    // With no entry selected the stored function stays, so a text the list does not know is not
    // wiped.
    if (m_function->currentIndex() >= 0) calc.function = m_function->currentText().toStdString();
    calc.yExpression = m_y->GetText();
    calc.xExpression = m_x->GetText();
    calc.rangeFrom = m_range->FromText();
    calc.rangeTo = m_range->ToText();
    calc.coefficientsName = Text(m_coefficients);
    calc.curveName = Text(m_curve);
    calc.residualsName = Text(m_residuals);
    calc.goodnessName = Text(m_goodness);
    calc.merit = m_merit->currentData().toString().toStdString();
    calc.method = m_method->currentData().toString().toStdString();
    calc.breakout = m_breakout->isChecked();
    bool valid = true;
    bool isNumber = false;
    // Surrounding blanks are accepted, but an empty text, "-3" or "2.5" is not a number. In that
    // case calc.order keeps its earlier value, whereas a number such as 25 is stored first and
    // then rejected by the range check.
    const unsigned order = m_order->text().trimmed().toUInt(&isNumber);
    if (!isNumber) {
        valid = ShowRangeMessage("Please enter an integer.");
    } else {
        calc.order = order;
        if (order < kMinFitOrder || order > kMaxFitOrder)
            valid = ShowRangeMessage(QString("Please enter an integer between %1 and %2.").arg(kMinFitOrder).arg(kMaxFitOrder));
    }
    UpdateEnabling();
    return valid;
}

// Returns false in every case, so the caller can assign the answer straight to its validity flag.
// The order text ends up selected, ready to be typed over.
bool CCurveFitProp::ShowRangeMessage(const QString& text) {
    QMessageBox box(QMessageBox::Warning, "Kelvara", text, QMessageBox::Ok, this);
    box.setObjectName("rangeMessage");
    box.exec();
    m_order->setFocus();
    m_order->selectAll();
    return false;
}

// Works from the stored values, not the controls, so callers must have brought CCurveFitCalc up to
// date first.
void CCurveFitProp::UpdateEnabling() {
    CCurveFitCalc& calc = m_sheet.Calc();
    m_order->setEnabled(IsPolynomial(calc.function));
    const bool graphs = !calc.coefficientsName.empty();
    // This changes the stored choice, not just the display. If the coefficients name is emptied
    // and typed again, the two graph radios become usable but "Neither" stays checked until the
    // user picks another.
    if (!graphs) calc.graphChoice = kFitGraphNone;
    m_createGraph->setEnabled(graphs);
    m_addToGraph->setEnabled(graphs);
    switch (calc.graphChoice) {
    case kFitGraphNone:
        m_neither->setChecked(true);
        m_createGraph->setChecked(false);
        m_addToGraph->setChecked(false);
        break;
    case kFitCreateGraph:
    case kFitAddToGraph:
        m_createGraph->setChecked(calc.graphChoice == kFitCreateGraph);
        m_addToGraph->setChecked(calc.graphChoice == kFitAddToGraph);
        m_neither->setChecked(false);
        break;
    // Any other value leaves the three radios as they stand.
    default: break;
    }
}

// The controls must be stored first, since ResetCoefficients reads the function and order from the
// calculation. The records are reset even if the order was rejected.
void CCurveFitProp::OnFunctionChanged() {
    FromControls();
    ResetCoefficients();
}

void CCurveFitProp::OnOrderEdited() {
    FromControls();
    ResetCoefficients();
}

// The choice is assigned after FromControls because UpdateEnabling, called in there, may set it to
// kFitGraphNone and would otherwise overwrite the click. Setting all three radios by hand does the
// work of an exclusive group.
void CCurveFitProp::OnGraphChoice(int choice) {
    FromControls();
    m_sheet.Calc().graphChoice = choice;
    m_createGraph->setChecked(choice == kFitCreateGraph);
    m_addToGraph->setChecked(choice == kFitAddToGraph);
    m_neither->setChecked(choice == kFitNeither);
}

// --- The Coefficients page --------------------------------------------------------------

CCurveFitCoeffProp::CCurveFitCoeffProp(CCurveFitPropSheet& sheet)
    : m_sheet(sheet), m_formater(std::make_unique<CExpressionFormater>()) {
    Named<QWidget>(this, kPage, "coefficientsPage");
    m_weights = NewExpressionBox(this, kWeights, "weights", m_formater.get());
    m_function = new QLabel(this);
    Named(m_function, kFunction, "function");
    auto* frame = new QFrame(this);
    Named(frame, kFrame, "frame");
    frame->setMinimumSize(440, 200);
    auto* grid = new QGridLayout;
    AddRow(*grid, 0, ResourceText(kPage, "&Weights:"), m_weights);
    grid->addWidget(m_function, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(frame, 1);
    m_grid = new CCurveFitCoeffGrid(this);
    m_grid->AttachGrid(frame);
    // Works only because the frame was added to the layout before; the grid takes over its slot.
    layout->replaceWidget(frame, m_grid);
}

CCurveFitCoeffProp::~CCurveFitCoeffProp() = default;

// Reloads the grid each time, so it reflects any model or order change made on the Main page
// since.
void CCurveFitCoeffProp::OnShowPage() {
    const CCurveFitCalc& calc = m_sheet.Calc();
    m_function->setText(QString::fromStdString(calc.function));
    m_weights->SetText(calc.weightsExpression.c_str());
    m_grid->LoadCoefficients(calc.coefficients);
}

// Nothing is validated here, so this page can always be left.
void CCurveFitCoeffProp::FromControls() {
    CCurveFitCalc& calc = m_sheet.Calc();
    calc.weightsExpression = m_weights->GetText();
    m_grid->SaveCoefficients(calc.coefficients);
}

// --- The sheet --------------------------------------------------------------------------

CCurveFitPropSheet::CCurveFitPropSheet(QWidget* parent) : CHelpPropertySheet(parent, "CurveFit") {
    setObjectName("CurveFitSheet");
    setWindowTitle(ResourceText(CCurveFitCoeffProp::kPage, "Curve Fitting:"));
    // The page constructors already use Calc() through this reference. That works because m_calc
    // is a member and is constructed before this body runs.
    m_main = new CCurveFitProp(*this);
    m_coefficients = new CCurveFitCoeffProp(*this);
    AddPage(m_main, "Main:");
    AddPage(m_coefficients, "Coefficients:");
    Tabs()->setCurrentIndex(0);
    // Connected after the pages were added and the first tab chosen, so that setup does not count
    // as leaving a page.
    connect(Tabs(), &QTabWidget::currentChanged, this, [this](int index) { OnPageChanged(index); });
}

CCurveFitPropSheet::~CCurveFitPropSheet() = default;

void CCurveFitPropSheet::showEvent(QShowEvent* event) {
    CHelpPropertySheet::showEvent(event);
    if (m_page == 0) m_main->OnShowPage();
    else m_coefficients->OnShowPage();
    // The prefill from the focused graph's selection.
    CControlDoc* document = nullptr;
    // Without a document there is nothing to prefill from, and the values loaded above stand.
    if (!GetDocument(document) || !document) return;
    m_main->Range().Prefill(nullptr);
    SAnalysisSelection selection;
    if (!document->GetAnalysisSelection(selection)) return;
    // Stores what the controls hold now, because the ToControls at the end rewrites them all from
    // the calculation.
    m_main->FromControls();
    // Becomes null when the selected component is not a CGraphComponent.
    m_calc.graph = std::dynamic_pointer_cast<CGraphComponent>(selection.graph);
    m_main->Range().Prefill(&selection);
    // Prefill changes the range controls only, so their texts are read back; otherwise ToControls
    // would restore the old range.
    m_calc.rangeFrom = m_main->Range().FromText();
    m_calc.rangeTo = m_main->Range().ToText();
    m_calc.yExpression = selection.yExpression;
    m_calc.xExpression = selection.xExpression;
    // Both names are derived from the selection's Y expression and replace the stored ones, while
    // the residuals and goodness names stay.
    m_calc.curveName = OutputChannelName(selection.yExpression, "_Fit");
    m_calc.coefficientsName = OutputChannelName(selection.yExpression, "_FitCoeff");
    m_main->ToControls();
}

bool CCurveFitPropSheet::LeavePage(int index) {
    if (index == 0) return m_main->FromControls();
    m_coefficients->FromControls();
    return true;
}

// Runs when the tab has already changed, so m_page still names the page being left. Example: going
// from tab 0 to 1 with order 25 makes LeavePage fail; setting tab 0 again re-enters this method,
// which returns at once thanks to m_switching, and m_page remains 0.
void CCurveFitPropSheet::OnPageChanged(int index) {
    if (m_switching) return;
    if (!LeavePage(m_page)) {
        // The Main page keeps the focus until its order is corrected.
        m_switching = true;
        Tabs()->setCurrentIndex(m_page);
        m_switching = false;
        return;
    }
    m_page = index;
    if (index == 0) m_main->OnShowPage();
    else m_coefficients->OnShowPage();
}

// An invalid order keeps the sheet open. On success the visible page has been stored before the
// dialog ends.
void CCurveFitPropSheet::accept() {
    if (!LeavePage(m_page)) return;
    CHelpPropertySheet::accept();
}

// Writes the stored values, not the controls. After Cancel no page is read first, so the settings
// get whatever the last FromControls or page display left.
void CCurveFitPropSheet::done(int result) {
    // The Main page's choices are kept, on OK and on Cancel alike.
    m_calc.WriteSettings();
    CHelpPropertySheet::done(result);
}

// The status window's Run is passed in as the driver that carries out the fit and reports how it
// ended. Override cursors form a stack, so the one set here must be restored exactly once.
void CCurveFitPropSheet::Calculate() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_calc.Calculate(CAnalysisDialog::CurrentHost(), &CCurveFitStatusDlg::Run);
    QApplication::restoreOverrideCursor();
}

// The sheet is a local that outlives its own closing, so the choices it holds are still there for
// Calculate.
void RunCurveFitTool() {
    CCurveFitPropSheet sheet;
    if (sheet.exec() == QDialog::Accepted) sheet.Calculate();
}
