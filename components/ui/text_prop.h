#pragma once
#include <QString>
#include <cstdint>
#include <string>

#include "pages/ui/display_prop_sheet.h"

class CColorButton;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

// "Main" of the text component: the text, its colour and background colour, the
// alignment ("Left", "Center" or "Right"), the font, its size and the speed key.
class CTextProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26123,
        kText = 1012,
        kFontSize = 1016,
        kSpeedKey = 1024,
        kFont = 1047,
        kBackColor = 1076,
        kTextColor = 1080,
        kLeft = 1578,
        kCenter = 1580,
        kRight = 1581
    };

    explicit CTextProp(CDisplayPropSheet& sheet);
    // The radio button of the alignment word, written exactly so, is checked; another word
    // changes no check mark.
    void LoadControls() override;
    void SaveControls() override;

    // A click on an alignment: the controls are saved, the word set and the controls filled
    // again.
    void OnAlignment(const char* word);

    std::string m_strText;
    int32_t m_nFontSize = 0;
    std::string m_strFontName;
    std::string m_strSpeedKey;
    std::string m_strAlignment;
    uint32_t m_nTextColor = 0;
    uint32_t m_nBackColor = 0;

private:
    QRadioButton* m_right;
    QRadioButton* m_left;
    QRadioButton* m_center;
    CColorButton* m_textColor;
    CColorButton* m_backColor;
    QPlainTextEdit* m_text;
    QFontComboBox* m_font;
    QSpinBox* m_fontSize;
    QLineEdit* m_speedKey;
};
