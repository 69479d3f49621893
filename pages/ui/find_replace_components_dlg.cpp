/*
 * Asks for a text and its replacement and applies them to a list of components. Run does the whole
 * job: it shows the dialog, and on OK hands the texts to ReplaceName of the components in turn.
 * The public fields carry the values: showEvent copies them into the controls and accept copies
 * them back, so after Cancel they are unchanged.
 */
#include "pages/ui/find_replace_components_dlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "pages/component.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

CFindReplaceComponentsDlg::CFindReplaceComponentsDlg(QWidget* parent)
    : CHelpDialog(parent), m_find(new QLineEdit(this)), m_replace(new QLineEdit(this)),
      m_matchCase(new QCheckBox(ResourceText(0, "Match &case"), this)) {
    Named(this, kDialogId, "findReplaceComponents");
    setWindowTitle(ResourceText(kDialogId, "Find and Replace (inside Components)"));
    m_find->setObjectName("find");
    m_replace->setObjectName("replace");
    m_matchCase->setObjectName("matchCase");
    auto* form = new QFormLayout;
    auto* findLabel = new QLabel(ResourceText(kDialogId, "Fi&nd what:"), this);
    // The buddy makes the label's mnemonic, Alt+N, move the focus to the find box.
    findLabel->setBuddy(m_find);
    form->addRow(findLabel, m_find);
    form->addRow(ResourceText(kDialogId, "Replace with:"), m_replace);
    form->addRow(QString(), m_matchCase);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(AddOkCancelRow(*this));
    resize(380, 130);
}

void CFindReplaceComponentsDlg::showEvent(QShowEvent* event) {
    m_find->setText(m_strFind);
    m_replace->setText(m_strReplace);
    m_matchCase->setChecked(m_bMatchCase != 0);
    CHelpDialog::showEvent(event);
}

void CFindReplaceComponentsDlg::accept() {
    m_strFind = m_find->text();
    m_strReplace = m_replace->text();
    m_bMatchCase = m_matchCase->isChecked() ? 1 : 0;
    CHelpDialog::accept();
}

void CFindReplaceComponentsDlg::Run(const std::vector<CComponent*>& components, QWidget* parent) {
    CFindReplaceComponentsDlg dialog(parent);
    // An empty text to find ends the run just as Cancel does, while an empty replacement goes
    // through and is passed on as it is.
    if (dialog.exec() != QDialog::Accepted || dialog.m_strFind.isEmpty()) return;
    const std::string find = dialog.m_strFind.toStdString();
    const std::string replacement = dialog.m_strReplace.toStdString();
    // Null entries in the list are skipped.
    for (CComponent* component : components)
        if (component) component->ReplaceName(find, replacement, dialog.m_bMatchCase);
}
