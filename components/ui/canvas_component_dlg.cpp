/*
 * Shows a script text in an editor and hands it back on OK. The text moves from m_strText to the
 * editor once, at the first show, and returns in accept; Cancel leaves m_strText as the caller set
 * it.
 */
#include "components/ui/canvas_component_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/ui/page_controls.h"
#include "core/resource_text.h"
#include "sequences/ui/sequence_edit_ctrl.h"

CCanvasComponentDlg::CCanvasComponentDlg(QWidget* parent)
    : CHelpDialog(parent, "CanvasComponent"), m_editor(new CSequenceEditCtrl(this)) {
    setObjectName("CCanvasComponentDlg");
    setWindowTitle(ResourceText(0, "Canvas Component Properties"));
    Named(m_editor, kEditor, "editor");
    m_editor->SetupEditor();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ResourceText(0, "Draw Sequence:"), this));
    layout->addWidget(m_editor, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(ResourceText(0, "OK"));
    NameOkCancel(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCanvasComponentDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCanvasComponentDlg::reject);
    layout->addWidget(buttons);
    resize(560, 420);
}

void CCanvasComponentDlg::showEvent(QShowEvent* event) {
    // A dialog can be shown more than once, and loading again would overwrite what the user has
    // typed since.
    if (!m_bLoaded) {
        m_bLoaded = true;
        m_editor->setText(QString::fromStdString(m_strText));
    }
    CHelpDialog::showEvent(event);
}

void CCanvasComponentDlg::accept() {
    // If OK comes before the dialog was ever shown, the editor is still empty; loading it first
    // keeps m_strText from being replaced by an empty text.
    if (!m_bLoaded) m_editor->setText(QString::fromStdString(m_strText));
    m_bLoaded = true;
    m_strText = m_editor->GetText();
    CHelpDialog::accept();
}
