/*
 * Exchanges a list of names with the caller through two public vectors. The caller fills one
 * before the dialog opens, showEvent turns it into list rows, and accept reads the selected rows
 * into the other.
 */
#include "channels/ui/channels_dlg.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

CChannelsDlg::CChannelsDlg(QWidget* parent)
    : CHelpDialog(parent), m_list(new QListWidget(this)) {
    Named(this, kDialogId, "channels");
    setWindowTitle(ResourceText(kDialogId, "Channels:"));
    auto* label = new QLabel(ResourceText(kDialogId, "&Select Channels to apply NaN:"), this);
    label->setBuddy(m_list);
    Named(m_list, kList, "list");
    m_list->setSortingEnabled(true);
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addLayout(AddOkCancelRow(*this));
    // 197 by 167 dialog units.
    resize(296, 271);
}

void CChannelsDlg::showEvent(QShowEvent* event) {
    CHelpDialog::showEvent(event);
    // Each showing rebuilds the rows, so a dialog shown twice neither doubles them nor keeps the
    // earlier choice.
    m_list->clear();
    for (const std::string& name : m_inputNames) m_list->addItem(QString::fromStdString(name));
    m_list->selectAll();
}

void CChannelsDlg::accept() {
    // A repeated OK replaces the previous result; with nothing selected it stays empty.
    m_selectedNames.clear();
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->isSelected()) m_selectedNames.push_back(m_list->item(row)->text().toStdString());
    CHelpDialog::accept();
}
