/*
 * Builds a page that edits an expression, a speed key and a table of image states. The page and
 * its grid each hold their own list of states: loading clones the page's list into the grid, and
 * saving brings the grid's list back after the cells have been read. Edits in the grid therefore
 * do not reach the page's states until SaveControls runs.
 */
#include "components/ui/display_image_prop.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "components/ui/image_table_grid.h"
#include "components/ui/page_controls.h"
#include "shell/controls/expression_edit.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

CDisplayImageProp::CDisplayImageProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPage, "Main"),
      m_expression(Named(MakeExpressionBox(""), kExpression, "expression")),
      m_grid(new CImageTableGrid(this)), m_speedKey(new QLineEdit(this)) {
    Named(this, kPage, "imagePage");
    Named(m_grid, kGrid, "grid");
    // Done by hand here so that the grid is set up before LoadControls fills it.
    m_grid->OnSetup();
    Named(m_speedKey, kSpeedKey, "speedKey");

    auto* add = IdButton(this, "&Add", kAdd, "add");
    auto* remove = IdButton(this, "&Delete", kRemove, "remove");
    connect(add, &QPushButton::clicked, this, [this] { m_grid->AddRow(true); });
    connect(remove, &QPushButton::clicked, this, [this] { m_grid->DeleteCurrentRow(); });

    // Laid out as the dialog has them, hidden and never shown.
    auto* quick = new QGroupBox(ResourceText(kPage, "Quick:"), this);
    quick->setObjectName("quick");
    auto* quickLayout = new QGridLayout(quick);
    quickLayout->addWidget(IdButton(quick, "I&ndicator (DigIn)", kQuickIndicator, "quickIndicator"), 0, 0);
    quickLayout->addWidget(IdButton(quick, "S&witch (DigOut)", kQuickSwitch, "quickSwitch"), 1, 0);
    quickLayout->addWidget(IdButton(quick, "&Box", kQuickBox, "quickBox"), 2, 0);
    quick->hide();

    auto* hint = new QLabel(
        ResourceText(kPage, "(Double-Click on a symbol to paste the picture on the clipboard)"), this);
    hint->setObjectName("hint");
    hint->setAlignment(Qt::AlignCenter);

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Expression:"), m_expression), 0, 0);
    grid->addWidget(m_expression, 0, 1, 1, 3);
    grid->addWidget(new QLabel(ResourceText(kPage, "Symbols:"), this), 1, 0);
    grid->addWidget(m_grid, 2, 0, 1, 4);
    grid->addWidget(hint, 3, 0, 1, 4);
    grid->addWidget(add, 4, 2);
    grid->addWidget(remove, 4, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Speed Key:"), m_speedKey), 4, 0);
    grid->addWidget(m_speedKey, 4, 1);
    grid->addWidget(quick, 5, 0, 1, 4);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
}

// The page owns the objects in its own list and deletes them here; the grid's list is separate and
// is not touched.
CDisplayImageProp::~CDisplayImageProp() {
    DeleteAllObjects(m_states);
}

void CDisplayImageProp::LoadControls() {
    m_expression->SetText(m_strExpression.c_str());
    m_speedKey->setText(ToQString(m_strSpeedKey));
    // The source comes first and the target second. The grid needs its states before
    // FillFromStates can turn them into rows.
    CloneObjectArray(m_states, m_grid->m_states);
    m_grid->FillFromStates();
}

void CDisplayImageProp::SaveControls() {
    // The cells must be read into the grid's states before those are cloned, or the page would get
    // the states as they were before the edits.
    m_grid->ReadBackStates();
    CloneObjectArray(m_grid->m_states, m_states);
    m_strExpression = m_expression->GetText();
    m_strSpeedKey = m_speedKey->text().toStdString();
}
