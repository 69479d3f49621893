/*
 * Edits one expression and shows its result as the user works. The caller sets the prompt and the
 * expression after construction, so they go into the widgets at the first show, not in the
 * constructor. From then on the editor reports each result through a handler that writes the
 * result label, with a timer prompting repaints. OK copies the text back into m_strExpression.
 */
#include "devices/ui/expression_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/controls/expression_edit.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

#include "core/resource_text.h"

CExpressionDlg::CExpressionDlg(QWidget* parent)
    : CHelpDialog(parent), m_prompt(new QLabel(this)), m_editor(new CExpressionEdit(this)),
      m_result(new QLabel(this)), m_timer(new QTimer(this)) {
    setObjectName("CExpressionDlg");
    setWindowTitle(ResourceText(0, "Expression"));
    Named(m_prompt, kPrompt, "prompt");
    // The "&" in the prompt works through the buddy: with the default "&Expression:", Alt+E moves
    // the focus to the editor.
    m_prompt->setBuddy(m_editor);
    Named(m_editor, kExpression, "expression");
    Named(m_result, kResult, "result");
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Named(m_timer, kRefreshTimer, "refresh");
    m_timer->setInterval(kRefreshMilliseconds);
    // Each tick repaints the box, whose validation brings the result line up to date.
    connect(m_timer, &QTimer::timeout, m_editor->viewport(), qOverload<>(&QWidget::update));

    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(new QLabel(ResourceText(0, "Result:"), this));
    resultRow->addWidget(m_result, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_editor, 1);
    layout->addLayout(resultRow);
    layout->addLayout(AddOkCancelRow(*this));
    resize(420, 200);
}

CExpressionDlg::~CExpressionDlg() {
    m_timer->stop();
    // The box outlives the members (a child goes with the widget base), the formatter not.
    m_editor->SetFormater(nullptr);
}

void CExpressionDlg::showEvent(QShowEvent* event) {
    // Done once: a dialog hidden and shown again keeps what the user typed, and a prompt or
    // expression set after the first show is not picked up.
    if (!m_initialised) {
        m_initialised = true;
        m_prompt->setText(m_strPrompt);
        // Set before the text goes in, so that a result reported from then on has somewhere to go.
        m_editor->m_resultHandler = [this](const std::string& text, void*) {
            m_result->setText(QString::fromStdString(text));
            update();
        };
        m_editor->Initialize(true);
        m_editor->SetFormater(&m_formater);
        m_editor->SetText(m_strExpression.toStdString().c_str());
    }
    CHelpDialog::showEvent(event);
    m_timer->start();
    m_editor->setFocus();
}

// The text is taken as typed, with no check here that it is a valid expression.
void CExpressionDlg::accept() {
    m_strExpression = QString::fromStdString(m_editor->GetText());
    CHelpDialog::accept();
}
