/*
 * Builds the frame shared by the analysis dialogs and prefills it from the document's analysis
 * selection at each show. showEvent runs BeforePrefill, asks the document, passes the answer to
 * the range row and, if there was one, to the derived FillFromSelection. The derived constructors
 * add their rows to a grid that the base constructor has already placed above the buttons.
 */
#include "graphs/ui/analysis_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"

CAnalysisRange::CAnalysisRange(QWidget& parent)
    : m_from(new QLineEdit(&parent)), m_to(new QLineEdit(&parent)), m_all(new CDialogButton(&parent, ResourceText(0, "&All"))),
      m_markers(new CDialogButton(&parent, ResourceText(0, "&Markers"))) {
    Named(m_from, kFrom, "from");
    Named(m_to, kTo, "to");
    Named(m_all, kAll, "all");
    Named(m_markers, kMarkers, "markers");
    m_markers->setEnabled(false);
    // The edit is the context object because the range is no QObject; the connection ends with the
    // edit. The lambda uses this, so the range must stay at its address while the buttons can be
    // clicked.
    QObject::connect(m_all, &QPushButton::clicked, m_from, [this] { SetTexts({}, {}); });
    QObject::connect(m_markers, &QPushButton::clicked, m_from,
                     [this] { SetTexts(m_markerFrom, m_markerTo); });
}

void CAnalysisRange::AddToGrid(QGridLayout& grid, int row) {
    QWidget* parent = m_from->parentWidget();
    auto* label = new QLabel(ResourceText(0, "&Range:"), parent);
    label->setBuddy(m_from);
    auto* toLabel = new QLabel(ResourceText(0, "&to"), parent);
    toLabel->setBuddy(m_to);
    auto* line = new QHBoxLayout;
    line->addWidget(m_from, 1);
    line->addWidget(toLabel);
    line->addWidget(m_to, 1);
    line->addWidget(m_all);
    line->addWidget(m_markers);
    grid.addWidget(label, row, 0);
    grid.addLayout(line, row, 1);
}

std::string CAnalysisRange::FromText() const {
    return m_from->text().toStdString();
}
std::string CAnalysisRange::ToText() const {
    return m_to->text().toStdString();
}

void CAnalysisRange::SetTexts(const std::string& from, const std::string& to) {
    m_from->setText(QString::fromStdString(from));
    m_to->setText(QString::fromStdString(to));
}

void CAnalysisRange::Prefill(const SAnalysisSelection* selection) {
    m_markers->setEnabled(false);
    // Without an answer the edits keep their texts and the markers button stays disabled.
    if (!selection) return;
    const SMarkerTexts offered = MarkerTextsOf(*selection);
    if (offered.enabled) {
        m_markers->setEnabled(true);
        m_markerFrom = offered.from;
        m_markerTo = offered.to;
    }
    SetTexts(m_markerFrom, m_markerTo);
}

CAnalysisDialog::CAnalysisDialog(int id, const char* name, const QString& caption, const QString& helpKey,
                                 QWidget* parent)
    : CHelpDialog(parent, helpKey), m_formater(std::make_unique<CExpressionFormater>()),
      m_grid(new QGridLayout), m_range(*this) {
    Named<QWidget>(this, id, name);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    // Nesting the still empty grid gives it an owner; derived constructors fill it later.
    layout->addLayout(m_grid);
    layout->addStretch();
    layout->addLayout(AddOkCancelRow(*this));
    // Column 1 holds the controls and takes the width gained by resizing, while the labels in
    // column 0 keep theirs.
    m_grid->setColumnStretch(1, 1);
    resize(640, 120);
}

// Defined here because the header only forward-declares CExpressionFormater, and the unique_ptr
// needs the full type to delete it.
CAnalysisDialog::~CAnalysisDialog() = default;

SAnalysisHost CAnalysisDialog::CurrentHost() {
    SAnalysisHost host;
    GetDocument(host.document);
    if (IFrameServices* frame = IFrameServices::Get()) host.results = &frame->ResultsBar();
    return host;
}

CExpressionEdit* CAnalysisDialog::AddExpressionBox(int id, const char* name) {
    auto* box = Named(new CExpressionEdit(this), id, name);
    box->m_bSingleLine = true;
    box->Initialize(false);
    // The boxes share one formatter through a plain pointer; the dialog keeps ownership.
    box->SetFormater(m_formater.get());
    box->setFixedHeight(24);
    return box;
}

QLineEdit* CAnalysisDialog::AddEdit(int id, const char* name) {
    return Named(new QLineEdit(this), id, name);
}

QCheckBox* CAnalysisDialog::AddCheckBox(int id, const char* name, const QString& text) {
    return Named(new QCheckBox(text, this), id, name);
}

void CAnalysisDialog::showEvent(QShowEvent* event) {
    CHelpDialog::showEvent(event);
    // Comes before the document is asked, so the derived dialog's lists are filled even when there
    // is no document.
    BeforePrefill();
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    SAnalysisSelection selection;
    const bool answered = document->GetAnalysisSelection(selection);
    // Called with null as well, so that a markers button enabled by an earlier show is disabled
    // again.
    m_range.Prefill(answered ? &selection : nullptr);
    if (answered) FillFromSelection(selection);
}

void CAnalysisDialog::RunWithWaitCursor(const std::function<void()>& work) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Qt stacks override cursors, so each one set needs one restore. Doing it in a destructor
    // covers a work function that throws, and in CalculateAndClose it happens before the dialog
    // closes.
    struct SRestore {
        ~SRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    work();
}
