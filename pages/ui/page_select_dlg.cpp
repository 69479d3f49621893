#include "pages/ui/page_select_dlg.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "shell/dialog_button.h"
#include "core/resource_text.h"

CPageSelectDlg::CPageSelectDlg(QWidget* parent) : CHelpDialog(parent, kHelpTopic), m_list(new QListWidget(this)) {
    setObjectName("160");
    setWindowTitle(ResourceText(160, "Page Select"));
    m_list->setObjectName("1155");
    auto* label = new QLabel(ResourceText(160, "&New Page:"), this);
    label->setBuddy(m_list);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addLayout(AddOkCancelRow(*this));
    resize(240, 260);
}

int CPageSelectDlg::exec() {
    m_list->clear();
    m_list->addItems(m_names);
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    return CHelpDialog::exec();
}

void CPageSelectDlg::accept() {
    const QListWidgetItem* item = m_list->currentItem();
    m_strSelected = item ? item->text() : QString();
    CHelpDialog::accept();
}
