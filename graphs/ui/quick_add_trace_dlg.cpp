/*
 * Asks for a Y expression, an X expression and an axis title, and hands them back in public
 * strings. The caller sets m_axisNames before the dialog is shown; the first show copies the
 * fields into the controls, and accept copies the controls back. Cancelling leaves the strings as
 * they were.
 */
#include "graphs/ui/quick_add_trace_dlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"

CQuickAddTraceDlg::CQuickAddTraceDlg(QWidget* parent)
    : QDialog(parent), m_formater(std::make_unique<CExpressionFormater>()), m_y(new CExpressionEdit(this)),
      m_x(new CExpressionEdit(this)), m_axis(new QComboBox(this)) {
    Named<QWidget>(this, kDialog, "quickAddTraceDialog");
    setWindowTitle(ResourceText(kDialog, "Quick Add Trace"));
    Named(m_y, kY, "y");
    Named(m_x, kX, "x");
    for (CExpressionEdit* box : {m_y, m_x}) {
        box->m_bSingleLine = true;
        box->Initialize(false);
        box->SetFormater(m_formater.get());
        box->setFixedHeight(24);
    }
    Named(m_axis, kAxis, "axis");
    m_axis->setEditable(false);
    auto* form = new QFormLayout;
    form->addRow(ResourceText(kDialog, "&Y Expression:"), m_y);
    form->addRow(ResourceText(kDialog, "&X Expression:"), m_x);
    form->addRow(ResourceText(kDialog, "&Axis:"), m_axis);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(AddOkCancelRow(*this));
    resize(420, 140);
}

// Defaulted here because the header only declares CExpressionFormater, and unique_ptr needs the
// complete type to delete it.
CQuickAddTraceDlg::~CQuickAddTraceDlg() = default;

void CQuickAddTraceDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the dialog again must not overwrite what the user typed, so the fields are read
    // once.
    if (m_filled) return;
    m_filled = true;
    m_x->SetText(m_strXExpression.c_str());
    // With no names the list stays empty, and accept then stores an empty axis name.
    if (!m_axisNames.empty()) {
        m_axis->clear();
        for (const std::string& name : m_axisNames) m_axis->addItem(QString::fromStdString(name));
        m_axis->setCurrentIndex(0);
    }
    m_y->setFocus();
}

void CQuickAddTraceDlg::accept() {
    m_strYExpression = m_y->GetText();
    m_strXExpression = m_x->GetText();
    m_strAxisName = m_axis->currentText().toStdString();
    QDialog::accept();
}
