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
    stored.replace("\n", "\r\n");
    return stored.toStdString();
}

} // namespace

CTextProp::CTextProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, 26123, ResourceText(26123, "Main"), false), m_right(new QRadioButton(ResourceText(26123, "Right"), this)),
      m_left(new QRadioButton(ResourceText(26123, "Left"), this)), m_center(new QRadioButton(ResourceText(26123, "Center"), this)),
      m_textColor(new CColorButton(this)), m_backColor(new CColorButton(this)), m_text(new QPlainTextEdit(this)),
      m_font(new QFontComboBox(this)), m_fontSize(MakeIntegerBox(this, "1016", false)),
      m_speedKey(new QLineEdit(this)) {
    m_right->setObjectName("1581");
    m_left->setObjectName("1578");
    m_center->setObjectName("1580");
    m_textColor->setObjectName("1080");
    m_backColor->setObjectName("1076");
    m_text->setObjectName("1012");
    m_font->setObjectName("1047");
    m_speedKey->setObjectName("1024");
    connect(m_right, &QRadioButton::clicked, this, [this] { OnAlignment("Right"); });
    connect(m_left, &QRadioButton::clicked, this, [this] { OnAlignment("Left"); });
    connect(m_center, &QRadioButton::clicked, this, [this] { OnAlignment("Center"); });

    auto* align = new QHBoxLayout;
    align->addWidget(m_left);
    align->addWidget(m_center);
    align->addWidget(m_right);
    align->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel(this, ResourceText(26123, "&Text:"), m_text), 0, 0, 1, 6);
    grid->addWidget(m_text, 1, 0, 1, 6);
    grid->addWidget(BuddyLabel(this, ResourceText(26123, "Text &Color:"), m_textColor), 2, 0);
    grid->addWidget(m_textColor, 2, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(26123, "&Background Color:"), m_backColor), 3, 0);
    grid->addWidget(m_backColor, 3, 1);
    grid->addWidget(new QLabel(ResourceText(26123, "Align:"), this), 4, 0);
    grid->addLayout(align, 4, 1, 1, 2);
    grid->addWidget(BuddyLabel(this, ResourceText(26123, "&Font:"), m_font), 2, 3);
    grid->addWidget(m_font, 2, 4, 1, 2);
    grid->addWidget(BuddyLabel(this, ResourceText(26123, "Font Si&ze:"), m_fontSize), 3, 3);
    grid->addWidget(m_fontSize, 3, 4);
    grid->addWidget(new QLabel(ResourceText(26123, "points"), this), 3, 5);
    grid->addWidget(BuddyLabel(this, ResourceText(26123, "&Speed Key:"), m_speedKey), 4, 3);
    grid->addWidget(m_speedKey, 4, 4);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
    // Both buttons edit one colour each.
    m_textColor->m_bMultiColor = 0;
    m_backColor->m_bMultiColor = 0;
}

void CTextProp::LoadControls() {
    m_text->setPlainText(ToEditor(m_strText));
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
    m_nFontSize = m_fontSize->value();
    m_strFontName = m_font->currentText().toStdString();
    m_strSpeedKey = m_speedKey->text().toStdString();
    m_nTextColor = m_textColor->GetColor();
    m_nBackColor = m_backColor->GetColor();
}

void CTextProp::OnAlignment(const char* word) {
    SaveControls();
    m_strAlignment = word;
    LoadControls();
}
