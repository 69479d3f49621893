/*
 * Lays out a label, an expression box and the OK/Cancel row, then fills them when the dialog is
 * first shown, so the caller sets the public members between construction and showing. m_strResult
 * is both the box's starting text and, after accept, its answer.
 */
#include "pages/ui/select_picker_dlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"

CSelectPickerDlg::CSelectPickerDlg(QWidget* parent)
    : CHelpDialog(parent), m_formater(std::make_unique<CExpressionFormater>()), m_label(new QLabel(this)),
      m_box(new CExpressionEdit(this)) {
    Named(this, kDialogId, "select");
    setWindowTitle(ResourceText(kDialogId, "Select:"));
    Named(m_label, kPrompt, "prompt");
    Named(m_box, kExpression, "expression");
    m_box->setFixedHeight(22);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_box);
    layout->addLayout(AddOkCancelRow(*this));
    resize(320, 110);
}

// Members die before the base class deletes child widgets, so without this the box would outlive
// m_formater.
CSelectPickerDlg::~CSelectPickerDlg() {
    // The box uses the formatter.
    delete m_box;
}

void CSelectPickerDlg::showEvent(QShowEvent* event) {
    // A second show keeps what the user has typed.
    if (!m_bInitialised) {
        m_bInitialised = true;
        m_label->setText(m_strLabel);
        m_box->m_bSingleLine = true;
        m_box->m_nCompletionSources = m_nCompletionMode;
        m_box->m_ownWords = m_arCompletions;
        m_box->Initialize(false);
        m_formater->LoadKeywords();
        m_box->SetFormater(m_formater.get());
        m_box->SetText(m_strResult.c_str());
        m_box->setFocus();
    }
    CHelpDialog::showEvent(event);
}

void CSelectPickerDlg::accept() {
    // Without accept, m_strResult keeps the caller's text.
    m_strResult = m_box->GetText();
    CHelpDialog::accept();
}
