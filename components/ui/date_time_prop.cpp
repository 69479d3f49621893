/*
 * Lays out one page of a property sheet and moves its values between the widgets and the page's
 * public fields. LoadControls shows the fields in the widgets, and SaveControls reads the widgets
 * back into the fields; between the two calls, what the user types exists only in the widgets.
 * Saving also passes the font size on to the size page of the same sheet, so this page's result
 * reaches beyond its own fields.
 */
#include "components/ui/date_time_prop.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "components/ui/page_controls.h"
#include "pages/ui/display_pages.h"
#include "shell/controls/expression_edit.h"
#include "core/resource_text.h"

// Members are initialized in the order the header declares them, whatever the order of this list.
// Since creation order also gives Qt's default tab order, rearranging the declarations would
// change how Tab moves through the page.
CDateTimeProp::CDateTimeProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPage, "Main"), m_caption(new QLineEdit(this)),
      m_setChannel(Named(MakeExpressionBox(""), kSetChannel, "setChannel")), m_doOnSet(new QCheckBox(this)),
      m_setButtonCaption(new QLineEdit(this)), m_doOnSubmit(new QCheckBox(this)),
      m_displayDate(new QCheckBox(this)), m_dateFormat(new QLineEdit(this)),
      m_ratio(Named(MakeNumberBox(this, ""), kRatio, "ratio")), m_displayTime(new QCheckBox(this)),
      m_timeFormat(new QLineEdit(this)), m_font(new QFontComboBox(this)),
      m_fontSize(Named(MakeIntegerBox(this, "", false), kFontSize, "fontSize")),
      m_speedKey(new QLineEdit(this)) {
    Named(this, kPage, "dateTimePage");
    Named(m_caption, kCaption, "caption");
    Named(m_doOnSet, kDoOnSet, "doOnSet");
    Named(m_setButtonCaption, kSetButtonCaption, "setButtonCaption");
    Named(m_doOnSubmit, kDoOnSubmit, "doOnSubmit");
    Named(m_displayDate, kDisplayDate, "displayDate");
    Named(m_dateFormat, kDateFormat, "dateFormat");
    Named(m_displayTime, kDisplayTime, "displayTime");
    Named(m_timeFormat, kTimeFormat, "timeFormat");
    Named(m_font, kFont, "font");
    Named(m_speedKey, kSpeedKey, "speedKey");

    auto* grid = new QGridLayout(this);
    // The counter moves on only with the last widget of a line, so widgets that share a line use
    // the same number. The date check box and its format are on row 4; the ratio follows on row 5
    // with its left half empty.
    int row = 0;
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Caption:"), m_caption), row, 0);
    grid->addWidget(m_caption, row++, 1, 1, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Set Channel:"), m_setChannel), row, 0);
    grid->addWidget(m_setChannel, row++, 1, 1, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Set on Set Button press:"), m_doOnSet), row, 0);
    grid->addWidget(m_doOnSet, row, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Set button caption:"), m_setButtonCaption), row, 2);
    grid->addWidget(m_setButtonCaption, row++, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Set on Submit button press:"), m_doOnSubmit), row,
                    0);
    grid->addWidget(m_doOnSubmit, row++, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Display Date:"), m_displayDate), row, 0);
    grid->addWidget(m_displayDate, row, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Date Format:"), m_dateFormat), row, 2);
    grid->addWidget(m_dateFormat, row++, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Date/Time Ratio:"), m_ratio), row, 2);
    grid->addWidget(m_ratio, row++, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Display Time:"), m_displayTime), row, 0);
    grid->addWidget(m_displayTime, row, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Time Format:"), m_timeFormat), row, 2);
    grid->addWidget(m_timeFormat, row++, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Font:"), m_font), row, 0);
    grid->addWidget(m_font, row, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Font Si&ze:"), m_fontSize), row, 2);
    auto* size = new QHBoxLayout;
    size->addWidget(m_fontSize);
    size->addWidget(new QLabel(ResourceText(kPage, "points"), this));
    grid->addLayout(size, row++, 3);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Speed Key:"), m_speedKey), row, 0);
    grid->addWidget(m_speedKey, row++, 1);
    // By now row is 9, one past the speed key on row 8. Giving this empty row all the stretch
    // keeps the filled rows together at the top when the page grows.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

void CDateTimeProp::LoadControls() {
    m_caption->setText(ToQString(m_strCaption));
    m_setChannel->SetText(m_strSetChannel.c_str());
    // Any nonzero flag shows as checked, and SaveControls writes plain 0 or 1, so a stored 5 comes
    // back as 1.
    m_doOnSet->setChecked(m_bDoOnSet != 0);
    m_setButtonCaption->setText(ToQString(m_strSetButtonCaption));
    m_doOnSubmit->setChecked(m_bDoOnSubmit != 0);
    m_displayDate->setChecked(m_bDisplayDate != 0);
    m_dateFormat->setText(ToQString(m_strDateFormat));
    ShowNumber(*m_ratio, m_fRatio);
    m_displayTime->setChecked(m_bDisplayTime != 0);
    m_timeFormat->setText(ToQString(m_strTimeFormat));
    // The name is set as text, not picked from the list, so a font that is not installed keeps its
    // stored name.
    m_font->setEditText(ToQString(m_strFontName));
    m_fontSize->setValue(m_nFontSize);
    m_speedKey->setText(ToQString(m_strSpeedKey));
}

void CDateTimeProp::SaveControls() {
    m_strCaption = m_caption->text().toStdString();
    m_strSetChannel = m_setChannel->GetText();
    m_bDoOnSet = m_doOnSet->isChecked() ? 1 : 0;
    m_strSetButtonCaption = m_setButtonCaption->text().toStdString();
    m_bDoOnSubmit = m_doOnSubmit->isChecked() ? 1 : 0;
    m_bDisplayDate = m_displayDate->isChecked() ? 1 : 0;
    m_strDateFormat = m_dateFormat->text().toStdString();
    // The field is a float, so the number read is narrowed to that precision.
    m_fRatio = static_cast<float>(ReadNumber(*m_ratio, m_fRatio));
    m_bDisplayTime = m_displayTime->isChecked() ? 1 : 0;
    m_strTimeFormat = m_timeFormat->text().toStdString();
    m_strFontName = m_font->currentText().toStdString();
    m_nFontSize = m_fontSize->value();
    m_strSpeedKey = m_speedKey->text().toStdString();
    // Must come after the font size is read above, or the size page would get the previous value:
    // with 24 in the box, m_nXFrom becomes 24. The sheet's size page has to exist by the time this
    // page is saved.
    Sheet().m_sizePage->m_nXFrom = m_nFontSize;
}
