#pragma once
#include <cstdint>
#include <string>

#include "pages/ui/display_prop_sheet.h"

class CColorButton;
class QFontComboBox;
class QLineEdit;
class QSpinBox;

// "Main" of the button: the text and face colours (one colour each), the caption, the
// font, its size in whole points and the speed key.
class CButtonProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26125,
        kCaption = 1012,
        kFontSize = 1016,
        kSpeedKey = 1024,
        kFont = 1047,
        kBackColor = 1076,
        kTextColor = 1080
    };

    explicit CButtonProp(CDisplayPropSheet& sheet);
    void LoadControls() override;
    void SaveControls() override;

    std::string m_strCaption;
    uint32_t m_nFontSize = 0;
    std::string m_strFontName;
    std::string m_strSpeedKey;
    uint32_t m_nTextColor = 0;
    uint32_t m_nBackColor = 0;

private:
    CColorButton* m_textColor;
    CColorButton* m_backColor;
    QLineEdit* m_caption;
    QSpinBox* m_fontSize;
    QFontComboBox* m_font;
    QLineEdit* m_speedKey;
};
