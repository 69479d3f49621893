#include "graphs/ui/analysis_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "document/control_doc.h"
#include "document/document_access.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"

CAnalysisRange::CAnalysisRange(QWidget& parent)
    : m_from(new QLineEdit(&parent)), m_to(new QLineEdit(&parent)), m_all(new CDialogButton(&parent, "&All")),
      m_markers(new CDialogButton(&parent, "&Markers")) {
    m_from->setObjectName("1164");
    m_to->setObjectName("1165");
    m_all->setObjectName("1077");
    m_markers->setObjectName("1166");
    m_markers->setEnabled(false);
    QObject::connect(m_all, &QPushButton::clicked, m_from, [this] { SetTexts({}, {}); });
    QObject::connect(m_markers, &QPushButton::clicked, m_from,
                     [this] { SetTexts(m_markerFrom, m_markerTo); });
}

void CAnalysisRange::AddToGrid(QGridLayout& grid, int row) {
    QWidget* parent = m_from->parentWidget();
    auto* label = new QLabel("&Range:", parent);
    label->setBuddy(m_from);
    auto* toLabel = new QLabel("&to", parent);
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
    if (!selection) return;
    const SMarkerTexts offered = MarkerTextsOf(*selection);
    if (offered.enabled) {
        m_markers->setEnabled(true);
        m_markerFrom = offered.from;
        m_markerTo = offered.to;
    }
    SetTexts(m_markerFrom, m_markerTo);
}

CAnalysisDialog::CAnalysisDialog(const char* id, const QString& caption, const QString& helpKey,
                                 QWidget* parent)
    : CHelpDialog(parent, helpKey), m_formater(std::make_unique<CExpressionFormater>()),
      m_grid(new QGridLayout), m_range(*this) {
    setObjectName(id);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    layout->addStretch();
    layout->addLayout(AddOkCancelRow(*this));
    m_grid->setColumnStretch(1, 1);
    resize(640, 120);
}

CAnalysisDialog::~CAnalysisDialog() = default;

SAnalysisHost CAnalysisDialog::CurrentHost() {
    SAnalysisHost host;
    GetDocument(host.document);
    if (IFrameServices* frame = IFrameServices::Get()) host.results = &frame->ResultsBar();
    return host;
}

CExpressionEdit* CAnalysisDialog::AddExpressionBox(const char* id) {
    auto* box = new CExpressionEdit(this);
    box->setObjectName(id);
    box->m_bSingleLine = true;
    box->Initialize(false);
    box->SetFormater(m_formater.get());
    box->setFixedHeight(24);
    return box;
}

QLineEdit* CAnalysisDialog::AddEdit(const char* id) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(id);
    return edit;
}

QCheckBox* CAnalysisDialog::AddCheckBox(const char* id, const QString& text) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(id);
    return box;
}

void CAnalysisDialog::showEvent(QShowEvent* event) {
    CHelpDialog::showEvent(event);
    BeforePrefill();
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    SAnalysisSelection selection;
    const bool answered = document->GetAnalysisSelection(selection);
    m_range.Prefill(answered ? &selection : nullptr);
    if (answered) FillFromSelection(selection);
}

void CAnalysisDialog::RunWithWaitCursor(const std::function<void()>& work) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct SRestore {
        ~SRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    work();
}
