/*
 * Builds the button's main property page and carries its values between the public fields and the
 * controls. LoadControls copies fields to controls and SaveControls copies them back, so a value
 * added to one needs its line in the other. The fields are plain data that the sheet's owner can
 * fill and read without touching a widget.
 */
#include "components/ui/button_prop.h"

#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "components/ui/page_controls.h"
#include "pages/ui/display_pages.h"
#include "shell/controls/color_button.h"
#include "core/resource_text.h"

CButtonProp::CButtonProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPage, "Main", false), m_textColor(new CColorButton(this)),
      m_backColor(new CColorButton(this)), m_caption(new QLineEdit(this)),
      m_fontSize(Named(MakeIntegerBox(this, "", true), kFontSize, "fontSize")),
      m_font(new QFontComboBox(this)), m_speedKey(new QLineEdit(this)) {
    Named(this, kPage, "buttonPage");
    Named(m_textColor, kTextColor, "textColor");
    Named(m_backColor, kBackColor, "backColor");
    Named(m_caption, kCaption, "caption");
    Named(m_font, kFont, "font");
    Named(m_speedKey, kSpeedKey, "speedKey");

    auto* grid = new QGridLayout(this);
    // Each label is tied to its control, so the letter after "&" moves the focus there; the
    // letters must differ within the page.
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Text:"), m_caption), 0, 0);
    grid->addWidget(m_caption, 0, 1, 1, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Text &Color:"), m_textColor), 1, 0);
    grid->addWidget(m_textColor, 1, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Background Color:"), m_backColor), 2, 0);
    grid->addWidget(m_backColor, 2, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Font:"), m_font), 3, 0);
    grid->addWidget(m_font, 3, 1, 1, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Font Si&ze:"), m_fontSize), 4, 0);
    grid->addWidget(m_fontSize, 4, 1);
    grid->addWidget(new QLabel(ResourceText(kPage, "points"), this), 4, 2);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Speed Key:"), m_speedKey), 5, 0);
    grid->addWidget(m_speedKey, 5, 1);
    // Row 6 holds nothing and takes the spare height, which keeps the rows together at the top;
    // column 3 takes the spare width, so caption and font grow with the page.
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(3, 1);
    // Each button edits one colour.
    m_textColor->m_bMultiColor = 0;
    m_backColor->m_bMultiColor = 0;
}

void CButtonProp::LoadControls() {
    m_caption->setText(ToQString(m_strCaption));
    // The spin box clamps a size outside its range, and SaveControls would then store the clamped
    // number.
    m_fontSize->setValue(static_cast<int>(m_nFontSize));
    // Sets the edit text and not a list entry, so the name of a font that is not installed is
    // shown and saved unchanged.
    m_font->setEditText(ToQString(m_strFontName));
    m_speedKey->setText(ToQString(m_strSpeedKey));
    m_textColor->SetColor(m_nTextColor);
    m_backColor->SetColor(m_nBackColor);
}

void CButtonProp::SaveControls() {
    m_strCaption = m_caption->text().toStdString();
    m_nFontSize = static_cast<uint32_t>(m_fontSize->value());
    m_strFontName = m_font->currentText().toStdString();
    m_strSpeedKey = m_speedKey->text().toStdString();
    m_nTextColor = m_textColor->GetColor();
    m_nBackColor = m_backColor->GetColor();
}
