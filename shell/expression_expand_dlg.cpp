/*
 * Shows an expression in a larger box with its result below, and hands the edited text back
 * through m_strText. The constructor only builds the widgets; the caller's fields are read at the
 * first show, so they must be set before that. From then on a timer repaints the box, and the box
 * reports its result through a handler that fills the result line.
 */
#include "shell/expression_expand_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/controls/expression_edit.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

CExpressionExpandDlg::CExpressionExpandDlg(QWidget* parent)
    : QDialog(parent), m_result(new QLabel(this)), m_ok(new CDialogButton(this, ResourceText(0, "OK"))),
      m_cancel(new CDialogButton(this, ResourceText(0, "Cancel"))), m_editor(new CExpressionEdit(this)), m_timer(new QTimer(this)) {
    setObjectName("CExpressionExpandDlg");
    setWindowTitle(ResourceText(0, "Expression (expanded):"));
    Named(m_editor, kExpression, "expression");
    Named(m_result, kResult, "result");
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Named(m_ok, kOkButton, "ok");
    Named(m_cancel, kCancelButton, "cancel");
    Named(m_timer, kRefreshTimer, "refresh");
    m_timer->setInterval(kRefreshMilliseconds);
    // Each tick repaints the box, whose validation refreshes the result line.
    connect(m_timer, &QTimer::timeout, m_editor->viewport(), qOverload<>(&QWidget::update));
    // accept is virtual, so this connection reaches the override below, which stores the text;
    // reject leaves m_strText as the caller set it.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(new QLabel(ResourceText(0, "Result:"), this));
    resultRow->addWidget(m_result, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_editor, 1);
    layout->addLayout(resultRow);
    layout->addLayout(buttons);
    resize(520, 300);
}

CExpressionExpandDlg::~CExpressionExpandDlg() { m_timer->stop(); }

void CExpressionExpandDlg::InitDialog() {
    m_editor->m_bExpandAllowed = false;
    m_editor->m_replacements = m_replacements;
    m_editor->m_placeholders = m_placeholders;
    // Set before Initialize and SetText, so a result reported during either already reaches the
    // label.
    m_editor->m_resultHandler = [this](const std::string& text, void*) {
        m_result->setText(QString::fromStdString(text));
    };
    m_editor->Initialize(true);
    m_editor->SetFormater(m_pFormater);
    // The temporary string lives until the call returns, which keeps the pointer valid just that
    // long.
    m_editor->SetText(m_strText.toStdString().c_str());
}

void CExpressionExpandDlg::showEvent(QShowEvent* event) {
    // Filled once only: a dialog shown again keeps what its box holds and does not read m_strText
    // anew.
    if (!m_initialised) {
        m_initialised = true;
        InitDialog();
    }
    QDialog::showEvent(event);
    m_timer->start();
    m_editor->setFocus();
}

void CExpressionExpandDlg::accept() {
    // Copied before the base class ends the dialog, so the text is ready when exec returns.
    m_strText = QString::fromStdString(m_editor->GetText());
    QDialog::accept();
}
