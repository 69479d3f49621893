/*
 * Makes two expression boxes as children of a help dialog and deletes them itself.
 */
#include "document/ui/help_expression_dlg.h"

#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"

CHelpExpressionDlg::CHelpExpressionDlg(int dialogId, QWidget* parent)
    : CHelpDialog(parent), m_expressions{new CExpressionEdit(this), new CExpressionEdit(this)} {
    // The derived dialog gives itself its readable name.
    setProperty(kControlIdProperty, dialogId);
}

CHelpExpressionDlg::~CHelpExpressionDlg() {
    for (CExpressionEdit*& box : m_expressions) {
        // A deleted child leaves its parent's list, so Qt does not delete it again.
        delete box;
        box = nullptr;
    }
}
