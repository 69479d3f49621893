#pragma once
#include "shell/help_dialog.h"

class CDialogButton;
class CMacroGrid;

// The text-macro dialog: a table of macro names and the texts they stand for, with Add
// and Delete. The caller fills the grid's two lists before running it and reads them back
// after OK, when rows without a name are gone.
class CMacroDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kDelete = 1128, kAdd = 1129, kMacros = 1152 };
    explicit CMacroDlg(QWidget* parent = nullptr);

    CMacroGrid& Grid() { return *m_grid; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CMacroGrid* m_grid;
    QWidget* m_placeholder;
    bool m_initialised = false;
};
