#include "document/ui/help_expression_dlg.h"

#include "shell/controls/expression_edit.h"

CHelpExpressionDlg::CHelpExpressionDlg(int dialogId, QWidget* parent)
    : CHelpDialog(parent), m_expressions{new CExpressionEdit(this), new CExpressionEdit(this)} {
    setObjectName(QString::number(dialogId));
}

CHelpExpressionDlg::~CHelpExpressionDlg() {
    for (CExpressionEdit*& box : m_expressions) {
        delete box;
        box = nullptr;
    }
}
