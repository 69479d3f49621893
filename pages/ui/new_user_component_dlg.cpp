/*
 * Asks for the name and category of a new user component. The public texts are copied into the
 * boxes by exec and back by accept, so Cancel leaves them as the caller set them.
 */
#include "pages/ui/new_user_component_dlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

CNewUserComponentDlg::CNewUserComponentDlg(QWidget* parent)
    : CHelpDialog(parent), m_name(new QLineEdit(this)), m_category(new QLineEdit(this)) {
    Named(this, kDialogId, "newUserComponent");
    setWindowTitle(ResourceText(kDialogId, "New User Component"));
    Named(m_name, kName, "componentName");
    Named(m_category, kCategory, "category");
    auto* form = new QFormLayout;
    form->addRow(ResourceText(kDialogId, "Component Name:"), m_name);
    form->addRow(ResourceText(kDialogId, "Category Name:"), m_category);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(AddOkCancelRow(*this));
    resize(320, 110);
}

// The boxes are filled here and not in the constructor, because the caller sets the texts after
// the dialog is made. Opening the dialog with show or open would bypass this and leave the boxes
// without them.
int CNewUserComponentDlg::exec() {
    m_name->setText(m_strName);
    m_category->setText(m_strCategory);
    return CHelpDialog::exec();
}

void CNewUserComponentDlg::accept() {
    m_strName = m_name->text();
    m_strCategory = m_category->text();
    CHelpDialog::accept();
}
