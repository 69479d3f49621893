/*
 * Lets the user pick one page name: exec fills the list from m_names, and accept leaves the choice
 * in m_strSelected.
 */
#include "pages/ui/page_select_dlg.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

CPageSelectDlg::CPageSelectDlg(QWidget* parent) : CHelpDialog(parent, kHelpTopic), m_list(new QListWidget(this)) {
    Named(this, kDialogId, "pageSelect");
    setWindowTitle(ResourceText(kDialogId, "Page Select"));
    Named(m_list, kList, "pages");
    auto* label = new QLabel(ResourceText(kDialogId, "&New Page:"), this);
    label->setBuddy(m_list);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addLayout(AddOkCancelRow(*this));
    resize(240, 260);
}

int CPageSelectDlg::exec() {
    // Emptied first, since a second run would otherwise append the names again.
    m_list->clear();
    m_list->addItems(m_names);
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    return CHelpDialog::exec();
}

void CPageSelectDlg::accept() {
    const QListWidgetItem* item = m_list->currentItem();
    // With an empty list there is no current item, and OK yields an empty string.
    m_strSelected = item ? item->text() : QString();
    CHelpDialog::accept();
}
