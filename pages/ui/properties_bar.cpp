#include "pages/ui/properties_bar.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/exposer.h"

CPropertiesBar::CPropertiesBar(QWidget* parent)
    : QWidget(parent), m_name(new QLineEdit(this)), m_grid(new QTreeWidget(this)) {
    setObjectName("CPropertiesBar");
    m_name->setObjectName("161");
    m_grid->setObjectName("2");
    m_grid->setColumnCount(2);
    m_grid->setHeaderLabels({"Property", "Value"});
    m_grid->setHeaderHidden(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_name);
    layout->addWidget(m_grid, 1);
}

void CPropertiesBar::ShowProperties(const std::vector<CExposer*>& selection) {
    Clear(nullptr);
    if (selection.empty()) return;
    m_name->setText(QString::fromStdString(selection.front()->GetName()));
    m_name->setModified(false);
    m_selection = selection;
}

bool CPropertiesBar::Clear(void*) {
    m_selection.clear();
    m_grid->clear();
    m_name->clear();
    return true;
}
