#include "devices/ui/brennick_ids_dlg.h"

#include <QFrame>
#include <QVBoxLayout>

#include "shell/dialog_button.h"

CBrennickIDsDlg::CBrennickIDsDlg(QWidget* parent) : CHelpDialog(parent), m_units(new QFrame(this)) {
    setObjectName("CBrennickIDsDlg");
    setWindowTitle("Configure Brennick IDs");
    setModal(true);
    m_units->setObjectName("1152");
    m_units->setFrameShape(QFrame::StyledPanel);
    m_units->setMinimumSize(170, 150);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_units, 1);
    layout->addLayout(AddOkCancelRow(*this));
}
