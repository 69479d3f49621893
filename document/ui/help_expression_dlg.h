#pragma once
#include "shell/help_dialog.h"

class CExpressionEdit;

// The base of dialogs that edit expressions (the serial device wizard and the device
// configuration dialogs built on it): a help dialog that owns two expression edit boxes
// for the derived dialog to place. It adds no data exchange and no handlers; the boxes go
// before the help dialog does.
class CHelpExpressionDlg : public CHelpDialog {
    Q_OBJECT

public:
    // The derived dialog's own dialog id names it.
    CHelpExpressionDlg(int dialogId, QWidget* parent = nullptr);
    ~CHelpExpressionDlg() override;

    CExpressionEdit* FirstExpression() const { return m_expressions[0]; }
    CExpressionEdit* SecondExpression() const { return m_expressions[1]; }

private:
    CExpressionEdit* m_expressions[2];
};
