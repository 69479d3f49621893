/*
 * Keeps a table of expressions and their current values up to date. The bar's timer drives the
 * grid's Refresh, which first takes over a changed list from the document, then compiles and
 * evaluates each filled row and writes the result or error text beside it. m_shown is the shared
 * state: it holds the list as grid and document last agreed on, and edits, sorts and loads update
 * it together with the document so that the next refresh does not put old texts back. OnSetup has
 * to run before rows are filled, which the bar's constructor sees to.
 */
#include "sequences/ui/watch_bar.h"

#include <QResizeEvent>
#include <QTimer>

#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "sequences/watch_list.h"
#include "shell/control_id.h"

namespace {

// Headings: "Watch" and "Value".
constexpr int kWatchHeading = 60698, kValueHeading = 8060;
// Arrays show at most this many elements per dimension.
constexpr int kShownElements = 20;

// The value of one watch text as the value column shows it: the display text, or the
// compiler's or the evaluator's error text. `evaluate` runs the compiled list.
template <typename Evaluate>
std::string WatchValueText(const std::string& text, Evaluate evaluate) {
    CFormulaList code;
    std::string error;
    std::string shown;
    CValue value;
    if (!CompileExpression(text, code, error))
        shown = error;
    else if (!evaluate(code, value, error))
        shown = error;
    else
        shown = value.FormatDisplay(-1, kShownElements);
    // All three outcomes above reach this line, so compiled items are released after a failed
    // compile or evaluation too.
    DeleteFormulaItems(code);
    return shown;
}

// The document's texts as the rows show them.
std::vector<std::string> AsRows(const std::vector<std::string>& texts) {
    // Pads or cuts to exactly kWatchRows, which lets callers index by grid row: 3 texts give 3
    // filled and 97 empty rows, and a 101st text is dropped.
    std::vector<std::string> rows(kWatchRows);
    for (size_t i = 0; i < texts.size() && i < rows.size(); ++i)
        rows[i] = texts[i];
    return rows;
}

} // namespace

CWatchGrid::CWatchGrid(QWidget* parent) : CDataGrid(parent) {
    Named(this, CWatchBar::kGridId, "watchGrid");
}

void CWatchGrid::OnSetup() {
    if (m_bSetUp) return;
    // Set before the base set-up runs, so a nested call during it would return at once.
    m_bSetUp = 1;
    CDataGrid::OnSetup();
    SetNumberCols(2);
    SetColWidth(0, kColumnWidth);
    SetColWidth(1, kColumnWidth);
    Table().ColumnDefault(1)->readOnly = true;
    SetCellLabelFromResource(0, -1, kWatchHeading);
    SetCellLabelFromResource(1, -1, kValueHeading);
    SetNumberRows(kWatchRows);
    UpdateRowHighlight();
    // Matches the new, empty rows and gives OnEditFinish an element for each row it may index.
    m_shown.assign(kWatchRows, std::string());
}

std::vector<std::string> CWatchGrid::Texts() const {
    std::vector<std::string> texts;
    for (int row = 0; row < GetNumberRows(); ++row)
        texts.push_back(Table().Text(0, row));
    return texts;
}

void CWatchGrid::SetTexts(const std::vector<std::string>& texts) {
    OnSetup();
    const std::vector<std::string> rows = AsRows(texts);
    for (int row = 0; row < GetNumberRows(); ++row)
        Table().SetText(0, row, rows[static_cast<size_t>(row)]);
    // Reads the cells just written back into m_shown and the document, so the next Refresh finds
    // no difference.
    StoreDocumentTexts();
    RedrawAll();
}

void CWatchGrid::TakeDocumentTexts() {
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    std::vector<std::string> rows = AsRows(document->m_watchExpressions);
    // The padded form is compared, so a document with an empty list equals 100 empty rows and the
    // cells are left alone.
    if (rows == m_shown) return;
    for (int row = 0; row < GetNumberRows(); ++row)
        Table().SetText(0, row, rows[static_cast<size_t>(row)]);
    m_shown = std::move(rows);
}

void CWatchGrid::StoreDocumentTexts() {
    // m_shown is updated even without a document. If one turns up later with a different list, its
    // texts replace these at the next refresh.
    m_shown = AsRows(Texts());
    CControlDoc* document = nullptr;
    if (GetDocument(document) && document) document->m_watchExpressions = m_shown;
}

void CWatchGrid::Refresh() {
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    OnSetup();
    TakeDocumentTexts();
    for (int row = 0; row < GetNumberRows(); ++row) {
        const std::string text = Table().Text(0, row);
        // Stays empty for an empty expression, which clears a value left from an earlier text.
        std::string shown;
        if (!text.empty())
            shown = WatchValueText(text, [&](CFormulaList& code, CValue& value, std::string& error) {
                return document->EvaluateWatchExpression(&code, value, &error) != 0;
            });
        Table().SetText(1, row, shown);
    }
    RedrawAll();
}

bool CWatchGrid::OnEditFinish(int column, int row, const std::string& text, bool cancelled) {
    if (cancelled || column != 0) return true;
    // The grid takes the text once this returns; the document gets it now.
    CControlDoc* document = nullptr;
    // The row check also guards the index into m_shown.
    if (GetDocument(document) && document && row >= 0 && row < kWatchRows) {
        // Just this element is replaced, because the cell still holds the old text until the
        // method returns; StoreDocumentTexts would read that old text back.
        m_shown[static_cast<size_t>(row)] = text;
        document->m_watchExpressions = m_shown;
    }
    if (text.find_first_not_of(' ') == std::string::npos) return true; // keeps its old value
    const std::string shown = WatchValueText(text, [&](CFormulaList& code, CValue& value, std::string& error) {
        return EvaluateFormula(&code, nullptr, value, m_pEvalScope, &error) != 0;
    });
    Table().SetText(1, row, shown);
    return true;
}

void CWatchGrid::OnTopHeadingClick(int column, int row, bool buttonDown) {
    // The base class goes first, so the texts are read in the order the click leaves them.
    CDataGrid::OnTopHeadingClick(column, row, buttonDown);
    if (buttonDown) StoreDocumentTexts();
}

CWatchBar::CWatchBar(QWidget* parent) : QWidget(parent), m_grid(new CWatchGrid(this)), m_timer(new QTimer(this)) {
    setObjectName("CWatchBar");
    m_grid->OnSetup();
    // The timer is not started here; showEvent and hideEvent start and stop it.
    m_timer->setInterval(kRefreshPeriod);
    connect(m_timer, &QTimer::timeout, this, &CWatchBar::OnTimer);
}

void CWatchBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void CWatchBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

void CWatchBar::OnTimer() {
    if (isVisible()) m_grid->Refresh();
}

void CWatchBar::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WriteWatchList(ar, m_grid->Texts());
        return;
    }
    std::vector<std::string> rows;
    ReadWatchList(ar, rows);
    // Reached after the whole list was read: an exception from ReadWatchList leaves grid and
    // document as they were.
    m_grid->SetTexts(rows);
}

void CWatchBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    m_grid->setGeometry(0, 0, width, event->size().height());
    const SWatchColumnWidths widths = WatchColumnWidths(width);
    m_grid->SetColWidth(0, widths.watch);
    m_grid->SetColWidth(1, widths.value);
}
