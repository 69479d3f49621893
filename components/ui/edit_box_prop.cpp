/*
 * Carries the settings of an edit box between public fields and the controls that edit them.
 * LoadControls and SaveControls mirror each other field by field, so a new setting needs a line in
 * both as well as a control in the constructor. The label text is the exception, since it is only
 * loaded. Because each activation of the page loads the controls from the fields, control contents
 * that have not been saved by then are replaced.
 */
#include "components/ui/edit_box_prop.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "components/ui/page_controls.h"
#include "core/string_table.h"
#include "pages/ui/display_pages.h"
#include "shell/controls/expression_edit.h"
#include "core/resource_text.h"

// m_strLabel starts as string resource 60733, but the text reaches the label only in LoadControls,
// so a caller can replace the field before that and have its own wording shown.
CEditBoxProp::CEditBoxProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPage, ResourceText(kPage, "Main")), m_strLabel(LoadStringResource(60733)),
      m_label(new QLabel(this)), m_caption(new QLineEdit(this)),
      m_fontSize(Named(MakeIntegerBox(this, "", true), kFontSize, "fontSize")),
      m_speedKey(new QLineEdit(this)), m_units(new QLineEdit(this)), m_font(new QFontComboBox(this)),
      m_setButtonCaption(new QLineEdit(this)), m_doOnSet(new QCheckBox(this)), m_doOnCR(new QCheckBox(this)),
      m_doOnSubmit(new QCheckBox(this)), m_onlyIfChanged(new QCheckBox(this)),
      m_readOnly(Named(MakeExpressionBox(""), kReadOnly, "readOnly")),
      m_colorExpression(Named(MakeExpressionBox(""), kColorExpression, "colorExpression")),
      m_setChannel(Named(MakeExpressionBox(""), kSetChannel, "setChannel")) {
    Named(this, kPage, "editBoxPage");
    Named(m_label, kLabel, "label");
    Named(m_caption, kCaption, "caption");
    Named(m_speedKey, kSpeedKey, "speedKey");
    Named(m_units, kUnits, "units");
    Named(m_font, kFont, "font");
    Named(m_setButtonCaption, kSetButtonCaption, "setButtonCaption");
    Named(m_doOnSet, kDoOnSet, "doOnSet");
    Named(m_doOnCR, kDoOnCR, "doOnCR");
    Named(m_doOnSubmit, kDoOnSubmit, "doOnSubmit");
    Named(m_onlyIfChanged, kOnlyIfChanged, "onlyIfChanged");
    // The target completes channel and variable names only.
    m_setChannel->m_nCompletionSources = CExpressionEdit::kListVariables | CExpressionEdit::kListConnections;

    auto* grid = new QGridLayout(this);
    // Counts the layout rows. The last widget of each line is added with row++, so the label and
    // the other widgets before it must use plain row to stay on the same line.
    int row = 0;
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Caption:"), m_caption), row, 0);
    grid->addWidget(m_caption, row++, 1, 1, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Font Si&ze:"), m_fontSize), row, 0);
    grid->addWidget(m_fontSize, row, 1);
    grid->addWidget(new QLabel(ResourceText(kPage, "points"), this), row, 2);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Speed Key:"), m_speedKey), row, 3);
    grid->addWidget(m_speedKey, row++, 4);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Units:"), m_units), row, 0);
    grid->addWidget(m_units, row, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Font:"), m_font), row, 3);
    grid->addWidget(m_font, row++, 4);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Set button caption:"), m_setButtonCaption), row, 0);
    grid->addWidget(m_setButtonCaption, row++, 1, 1, 2);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Set on Set Button press:"), m_doOnSet), row, 0);
    grid->addWidget(m_doOnSet, row, 1);
    grid->addWidget(m_label, row, 3);
    grid->addWidget(m_doOnCR, row++, 4);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Set on Submit button press:"), m_doOnSubmit), row,
                    0);
    grid->addWidget(m_doOnSubmit, row, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Submit only if changed:"), m_onlyIfChanged), row,
                    3);
    grid->addWidget(m_onlyIfChanged, row++, 4);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Read-only when:"), m_readOnly), row, 0);
    grid->addWidget(m_readOnly, row++, 1, 1, 4);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Color Expression:"), m_colorExpression), row, 0);
    grid->addWidget(m_colorExpression, row++, 1, 1, 4);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Set Channel:"), m_setChannel), row, 0);
    grid->addWidget(m_setChannel, row++, 1, 1, 4);
    // After nine lines, rows 0 to 8, row is 9. That empty row takes the spare height and keeps the
    // controls together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
}

// Overwrites whatever the controls hold, and can run many times, as it is called on each
// activation.
void CEditBoxProp::LoadControls() {
    m_label->setText(ToQString(m_strLabel));
    m_caption->setText(ToQString(m_strCaption));
    // The field is unsigned but the spin box takes an int, so larger values are capped first:
    // 3000000000 is passed as 2147483647 and not as a negative number. The box may narrow the
    // value further to its own range.
    m_fontSize->setValue(static_cast<int>(std::min<uint32_t>(m_nFontSize, INT_MAX)));
    m_speedKey->setText(ToQString(m_strSpeedKey));
    m_units->setText(ToQString(m_strUnits));
    // The name goes in as edit text, so a font missing from this machine's list is kept and comes
    // back through currentText when saving.
    m_font->setEditText(ToQString(m_strFontName));
    m_setButtonCaption->setText(ToQString(m_strSetButtonCaption));
    // The flags are integers, and any nonzero value counts as set. Saving normalises them: a field
    // holding 5 shows a checked box and comes back as 1.
    m_doOnSet->setChecked(m_bDoOnSet != 0);
    m_doOnCR->setChecked(m_bDoOnCR != 0);
    m_doOnSubmit->setChecked(m_bDoOnSubmit != 0);
    m_onlyIfChanged->setChecked(m_bOnlyIfChanged != 0);
    m_readOnly->SetText(m_strReadOnly.c_str());
    m_colorExpression->SetText(m_strColorExpression.c_str());
    m_setChannel->SetText(m_strSetChannel.c_str());
}

// Stores the controls without checking them; the expressions are taken as typed. m_strLabel is
// left alone because the user cannot edit the label.
void CEditBoxProp::SaveControls() {
    m_strCaption = m_caption->text().toStdString();
    m_nFontSize = static_cast<uint32_t>(m_fontSize->value());
    m_strSpeedKey = m_speedKey->text().toStdString();
    m_strUnits = m_units->text().toStdString();
    m_strFontName = m_font->currentText().toStdString();
    m_strSetButtonCaption = m_setButtonCaption->text().toStdString();
    m_bDoOnSet = m_doOnSet->isChecked() ? 1 : 0;
    m_bDoOnCR = m_doOnCR->isChecked() ? 1 : 0;
    m_bDoOnSubmit = m_doOnSubmit->isChecked() ? 1 : 0;
    m_bOnlyIfChanged = m_onlyIfChanged->isChecked() ? 1 : 0;
    m_strReadOnly = m_readOnly->GetText();
    m_strColorExpression = m_colorExpression->GetText();
    m_strSetChannel = m_setChannel->GetText();
    // Uses the size just read above, so it has to come after m_nFontSize is set: 12 points gives
    // the size page a lower limit of 12. Only that page's field is written, not its controls, and
    // the sheet must already have its size page.
    Sheet().m_sizePage->m_nXFrom = static_cast<int32_t>(m_nFontSize);
}
