/*
 * Puts a macro grid into a dialog with buttons to add and delete rows. The grid starts hidden, is
 * attached over a placeholder at the first show, and has its lists read back only when the dialog
 * is accepted. The lists must therefore be filled between construction and showing.
 */
#include "shell/macro_dlg.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "shell/controls/macro_grid.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

CMacroDlg::CMacroDlg(QWidget* parent)
    : CHelpDialog(parent), m_grid(new CMacroGrid(this)), m_placeholder(new QWidget(this)) {
    setObjectName("CMacroDlg");
    setWindowTitle(ResourceText(0, "Macro Definitions:"));
    m_grid->hide();
    Named(m_placeholder, kMacros, "macros");
    // The placeholder, not the grid, is in the layout, so its minimum size keeps room for the
    // grid.
    m_placeholder->setMinimumSize(330, 200);
    auto* ok = new CDialogButton(this, ResourceText(0, "&OK"));
    auto* cancel = new CDialogButton(this, ResourceText(0, "Cancel"));
    auto* remove = new CDialogButton(this, ResourceText(0, "D&elete"));
    auto* add = new CDialogButton(this, ResourceText(0, "&Add"));
    Named(ok, kOkButton, "ok");
    Named(cancel, kCancelButton, "cancel");
    Named(remove, kDelete, "remove");
    Named(add, kAdd, "add");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, [this] { m_grid->DeleteCurrentRow(); });
    connect(add, &QPushButton::clicked, this, [this] { m_grid->AddRow(false); });
    auto* buttons = new QVBoxLayout;
    for (QWidget* button : {static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel), static_cast<QWidget*>(add),
                            static_cast<QWidget*>(remove)})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_placeholder, 1);
    layout->addLayout(buttons);
}

void CMacroDlg::showEvent(QShowEvent* event) {
    // A show event can come more than once, but the grid is attached only the first time.
    if (!m_initialised) {
        // The grid takes the placeholder's place once the caller has filled its lists.
        m_initialised = true;
        m_grid->AttachGrid(m_placeholder);
    }
    CHelpDialog::showEvent(event);
}

void CMacroDlg::accept() {
    // Runs before the base class closes the dialog. Cancel goes through reject and skips this
    // step.
    m_grid->ReadBackLists();
    CHelpDialog::accept();
}
