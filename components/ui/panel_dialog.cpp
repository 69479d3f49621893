/*
 * Builds the property page for a panel's colour, edge flags and speed key. The page's public
 * fields are the exchange point with its user: LoadControls copies them into the widgets and
 * SaveControls copies the widgets back, so an edit shows in the fields only after a save.
 */
#include "components/ui/panel_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "components/ui/page_controls.h"
#include "shell/controls/color_button.h"
#include "core/resource_text.h"

CPanelDialog::CPanelDialog(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPage, "Panel Properties", false), m_color(new CColorButton(this)),
      m_drawEdge(new QCheckBox(this)), m_raisedEdge(new QCheckBox(this)), m_speedKey(new QLineEdit(this)) {
    Named(this, kPage, "panelPage");
    Named(m_color, kColor, "color");
    m_color->m_bMultiColor = 0;
    Named(m_drawEdge, kDrawEdge, "drawEdge");
    Named(m_raisedEdge, kRaisedEdge, "raisedEdge");
    Named(m_speedKey, kSpeedKey, "speedKey");
    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Background Color:"), m_color), 0, 0);
    grid->addWidget(m_color, 0, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Draw Edge:"), m_drawEdge), 1, 0);
    grid->addWidget(m_drawEdge, 1, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Raised Edge:"), m_raisedEdge), 2, 0);
    grid->addWidget(m_raisedEdge, 2, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Speed Key:"), m_speedKey), 3, 0);
    grid->addWidget(m_speedKey, 3, 1);
    // Column 2 and row 4 hold no widget; giving them the stretch keeps the controls packed at the
    // top left.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
}

void CPanelDialog::LoadControls() {
    m_color->SetColor(m_nColor);
    m_drawEdge->setChecked(m_bDrawEdge != 0);
    m_raisedEdge->setChecked(m_bRaisedEdge != 0);
    m_speedKey->setText(QString::fromStdString(m_strSpeedKey));
}

void CPanelDialog::SaveControls() {
    m_nColor = m_color->GetColor();
    // The flags are integers: loading treats non-zero as checked, while saving writes just 1 or 0,
    // so a 5 comes back as 1.
    m_bDrawEdge = m_drawEdge->isChecked() ? 1 : 0;
    m_bRaisedEdge = m_raisedEdge->isChecked() ? 1 : 0;
    m_strSpeedKey = m_speedKey->text().toStdString();
}
