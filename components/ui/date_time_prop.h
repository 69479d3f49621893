#pragma once
#include <cstdint>
#include <string>

#include "pages/ui/display_prop_sheet.h"

class QCheckBox;
class QFontComboBox;
class QLineEdit;
class QSpinBox;

// "Main" of the date and time component: caption, target, the Set button and its caption,
// set on Submit, which fields show in which formats and the share of the date, font, font
// size (passed to the size page's minimum as the page is left) and speed key.
class CDateTimeProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26122,
        kCaption = 1012,
        kSetButtonCaption = 1013,
        kDateFormat = 1014,
        kTimeFormat = 1015,
        kFontSize = 1016,
        kSpeedKey = 1024,
        kRatio = 1025,
        kFont = 1047,
        kDoOnSet = 1282,
        kDoOnSubmit = 1283,
        kDisplayDate = 1285,
        kDisplayTime = 1286,
        kSetChannel = 1555
    };

    explicit CDateTimeProp(CDisplayPropSheet& sheet);
    void LoadControls() override;
    void SaveControls() override;

    std::string m_strCaption;
    std::string m_strSetChannel;
    int32_t m_bDoOnSet = 0;
    std::string m_strSetButtonCaption;
    int32_t m_bDoOnSubmit = 0;
    int32_t m_bDisplayDate = 0;
    std::string m_strDateFormat;
    float m_fRatio = 0;
    int32_t m_bDisplayTime = 0;
    std::string m_strTimeFormat;
    std::string m_strFontName;
    int32_t m_nFontSize = 0;
    std::string m_strSpeedKey;

private:
    QLineEdit* m_caption;
    CExpressionEdit* m_setChannel;
    QCheckBox* m_doOnSet;
    QLineEdit* m_setButtonCaption;
    QCheckBox* m_doOnSubmit;
    QCheckBox* m_displayDate;
    QLineEdit* m_dateFormat;
    QLineEdit* m_ratio;
    QCheckBox* m_displayTime;
    QLineEdit* m_timeFormat;
    QFontComboBox* m_font;
    QSpinBox* m_fontSize;
    QLineEdit* m_speedKey;
};
