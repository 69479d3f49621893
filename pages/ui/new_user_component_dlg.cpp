#include "pages/ui/new_user_component_dlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/dialog_button.h"
#include "core/resource_text.h"

CNewUserComponentDlg::CNewUserComponentDlg(QWidget* parent)
    : CHelpDialog(parent), m_name(new QLineEdit(this)), m_category(new QLineEdit(this)) {
    setObjectName("302");
    setWindowTitle(ResourceText(302, "New User Component"));
    m_name->setObjectName("1061");
    m_category->setObjectName("1062");
    auto* form = new QFormLayout;
    form->addRow(ResourceText(302, "Component Name:"), m_name);
    form->addRow(ResourceText(302, "Category Name:"), m_category);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(AddOkCancelRow(*this));
    resize(320, 110);
}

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
