/*
 * Dialog for the expression, range, style and colours of a progress bar. The constructor builds
 * the controls without values; the caller then sets the public fields, the first show copies them
 * into the controls, and accept copies them back. Cancelling leaves the fields as the caller set
 * them.
 */
#include "components/ui/progress_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "components/ui/page_controls.h"
#include "pages/ui/display_pages.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "core/resource_text.h"

CProgressDialog::CProgressDialog(QWidget* parent)
    : CHelpDialog(parent, "ProgressComponent"), m_formater(std::make_unique<CExpressionFormater>()),
      m_expression(new CExpressionEdit(this)), m_min(Named(MakeIntegerBox(this, "", false), kMin, "min")),
      m_max(Named(MakeIntegerBox(this, "", false), kMax, "max")), m_smooth(new QCheckBox(this)),
      m_vertical(new QCheckBox(this)), m_barColor(new CColorButton(this)),
      m_backColor(new CColorButton(this)) {
    setObjectName("CProgressDialog");
    setWindowTitle(ResourceText(0, "Progress Component"));
    Named(m_expression, kExpression, "expression");
    m_expression->m_bSingleLine = true;
    m_expression->Initialize(false);
    // The box gets a plain pointer; the dialog keeps ownership through m_formater.
    m_expression->SetFormater(m_formater.get());
    m_expression->setFixedHeight(22);
    Named(m_smooth, kSmooth, "smooth");
    Named(m_vertical, kVertical, "vertical");
    Named(m_barColor, kBarColor, "barColor");
    Named(m_backColor, kBackColor, "backColor");
    // Each button edits one colour.
    m_barColor->m_bMultiColor = 0;
    m_backColor->m_bMultiColor = 0;

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    NameOkCancel(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CProgressDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CProgressDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(ResourceText(0, "Expression:"), this), 0, 0);
    grid->addWidget(m_expression, 0, 1, 1, 4);
    grid->addWidget(BuddyLabel(this, ResourceText(0, "&Range:"), m_min), 1, 0);
    grid->addWidget(m_min, 1, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(0, "&to"), m_max), 1, 2);
    grid->addWidget(m_max, 1, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(0, "Smooth?"), m_smooth), 2, 0);
    grid->addWidget(m_smooth, 2, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(0, "Vertical?"), m_vertical), 3, 0);
    grid->addWidget(m_vertical, 3, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(0, "Bar Color:"), m_barColor), 4, 0);
    grid->addWidget(m_barColor, 4, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(0, "Back Color:"), m_backColor), 5, 0);
    grid->addWidget(m_backColor, 5, 1);
    grid->addWidget(buttons, 6, 0, 1, 5);
    // Column 4 holds just the tail of the expression box and of the button row, so it can take the
    // spare width while the smaller controls stay at the left.
    grid->setColumnStretch(4, 1);
}

// Defined here because the header only forward-declares CExpressionFormater, and unique_ptr needs
// the complete type to delete it.
CProgressDialog::~CProgressDialog() = default;

void CProgressDialog::showEvent(QShowEvent* event) {
    // A dialog can be shown more than once. The flag limits loading to the first time, so a later
    // show event does not overwrite what the user has entered.
    if (!m_filled) {
        m_filled = true;
        m_expression->m_placeholders = m_placeholders;
        m_expression->m_replacements = m_replacements;
        m_expression->SetText(m_strExpression.c_str());
        m_min->setValue(m_nMin);
        m_max->setValue(m_nMax);
        m_smooth->setChecked(m_bSmooth != 0);
        m_vertical->setChecked(m_bVertical != 0);
        m_barColor->SetColor(m_nBarColor);
        m_backColor->SetColor(m_nBackColor);
    }
    CHelpDialog::showEvent(event);
}

// The fields are written before the base class closes the dialog, so they are current by the time
// the caller sees the accepted result.
void CProgressDialog::accept() {
    m_strExpression = m_expression->GetText();
    m_nMin = m_min->value();
    m_nMax = m_max->value();
    m_bSmooth = m_smooth->isChecked() ? 1 : 0;
    m_bVertical = m_vertical->isChecked() ? 1 : 0;
    m_nBarColor = m_barColor->GetColor();
    m_nBackColor = m_backColor->GetColor();
    CHelpDialog::accept();
}
