/*
 * Edits the text, colours, alignment, font and speed key of a text component on one property page.
 * The public fields hold the data and the controls are a view of it: LoadControls copies fields to
 * controls and SaveControls copies them back. Alignment takes its own path, because SaveControls
 * does not read the radio buttons; a click goes through OnAlignment, which writes the word itself.
 * Line breaks are converted on the way in and out, so the stored text keeps its own form.
 */
#include "components/ui/text_prop.h"

#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "components/ui/page_controls.h"
#include "pages/ui/display_pages.h"
#include "shell/controls/color_button.h"
#include "core/resource_text.h"

namespace {

// The stored text breaks its lines as a multi-line edit box does ("\r\n"); the editor
// shows plain line feeds.
QString ToEditor(const std::string& text) {
    QString shown = ToQString(text);
    shown.replace("\r\n", "\n");
    return shown;
}

std::string FromEditor(const QString& text) {
    QString stored = text;
    // Expects bare line feeds, which is what toPlainText gives. A text that already held "\r\n"
    // would come out as "\r\r\n".
    stored.replace("\n", "\r\n");
    return stored.toStdString();
}

} // namespace

// The three radio buttons share this page as parent, so Qt makes them exclusive by itself and
// checking one clears the others.
CTextProp::CTextProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPage, ResourceText(kPage, "Main"), false),
      m_right(new QRadioButton(ResourceText(kPage, "Right"), this)),
      m_left(new QRadioButton(ResourceText(kPage, "Left"), this)),
      m_center(new QRadioButton(ResourceText(kPage, "Center"), this)), m_textColor(new CColorButton(this)),
      m_backColor(new CColorButton(this)), m_text(new QPlainTextEdit(this)), m_font(new QFontComboBox(this)),
      m_fontSize(Named(MakeIntegerBox(this, "", false), kFontSize, "fontSize")),
      m_speedKey(new QLineEdit(this)) {
    Named(this, kPage, "textPage");
    Named(m_right, kRight, "right");
    Named(m_left, kLeft, "left");
    Named(m_center, kCenter, "center");
    Named(m_textColor, kTextColor, "textColor");
    Named(m_backColor, kBackColor, "backColor");
    Named(m_text, kText, "text");
    Named(m_font, kFont, "font");
    Named(m_speedKey, kSpeedKey, "speedKey");
    // The signal is clicked, not toggled: setChecked in LoadControls emits only toggled, so
    // filling the page does not run OnAlignment again.
    connect(m_right, &QRadioButton::clicked, this, [this] { OnAlignment("Right"); });
    connect(m_left, &QRadioButton::clicked, this, [this] { OnAlignment("Left"); });
    connect(m_center, &QRadioButton::clicked, this, [this] { OnAlignment("Center"); });

    auto* align = new QHBoxLayout;
    align->addWidget(m_left);
    align->addWidget(m_center);
    align->addWidget(m_right);
    align->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Text:"), m_text), 0, 0, 1, 6);
    grid->addWidget(m_text, 1, 0, 1, 6);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Text &Color:"), m_textColor), 2, 0);
    grid->addWidget(m_textColor, 2, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Background Color:"), m_backColor), 3, 0);
    grid->addWidget(m_backColor, 3, 1);
    grid->addWidget(new QLabel(ResourceText(kPage, "Align:"), this), 4, 0);
    grid->addLayout(align, 4, 1, 1, 2);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Font:"), m_font), 2, 3);
    grid->addWidget(m_font, 2, 4, 1, 2);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "Font Si&ze:"), m_fontSize), 3, 3);
    grid->addWidget(m_fontSize, 3, 4);
    grid->addWidget(new QLabel(ResourceText(kPage, "points"), this), 3, 5);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Speed Key:"), m_speedKey), 4, 3);
    grid->addWidget(m_speedKey, 4, 4);
    // Spare height goes to the text editor's row; spare width goes to the gap in column 2 and to
    // the font column.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
    // Both buttons edit one colour each.
    m_textColor->m_bMultiColor = 0;
    m_backColor->m_bMultiColor = 0;
}

void CTextProp::LoadControls() {
    m_text->setPlainText(ToEditor(m_strText));
    // SaveControls reads this flag to tell a user's edit from this fill, so it has to be clear
    // once the text is in place.
    m_text->document()->setModified(false);
    m_fontSize->setValue(m_nFontSize);
    m_font->setEditText(ToQString(m_strFontName));
    m_speedKey->setText(ToQString(m_strSpeedKey));
    m_textColor->SetColor(m_nTextColor);
    m_backColor->SetColor(m_nBackColor);
    if (m_strAlignment == "Right")
        m_right->setChecked(true);
    else if (m_strAlignment == "Center")
        m_center->setChecked(true);
    else if (m_strAlignment == "Left")
        m_left->setChecked(true);
}

void CTextProp::SaveControls() {
    // An untouched text keeps its line breaks whatever form they have.
    if (m_text->document()->isModified()) m_strText = FromEditor(m_text->toPlainText());
    // The remaining fields are written back on each save, changed or not.
    m_nFontSize = m_fontSize->value();
    m_strFontName = m_font->currentText().toStdString();
    m_strSpeedKey = m_speedKey->text().toStdString();
    m_nTextColor = m_textColor->GetColor();
    m_nBackColor = m_backColor->GetColor();
}

void CTextProp::OnAlignment(const char* word) {
    // Saving comes first because LoadControls overwrites every control, and edits not yet saved
    // would be lost. A typed "a", line feed, "b" is stored with "\r\n" here and shown again with a
    // plain line feed, its modified flag cleared.
    SaveControls();
    m_strAlignment = word;
    LoadControls();
}
