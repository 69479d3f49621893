#pragma once
#include <cstdint>
#include <string>

#include "pages/ui/display_prop_sheet.h"

class QCheckBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// "Main" of the edit boxes: caption, font size (points), speed key, units, font, the Set
// button's caption, the four submit checks (the set-on-exit check labelled by the
// component), and the read-only, colour and target expressions. Saving also writes the
// font size into the size page's minimum; each showing reloads the controls.
class CEditBoxProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26093,
        kCaption = 1012,
        kSetButtonCaption = 1013,
        kUnits = 1015,
        kFontSize = 1016,
        kSpeedKey = 1024,
        kReadOnly = 1032,
        kColorExpression = 1033,
        kFont = 1047,
        kDoOnCR = 1281,
        kDoOnSet = 1282,
        kDoOnSubmit = 1283,
        kOnlyIfChanged = 1284,
        kSetChannel = 1555,
        kLabel = 1579
    };

    explicit CEditBoxProp(CDisplayPropSheet& sheet);
    void LoadControls() override;
    void SaveControls() override;
    void OnSetActive() override { LoadControls(); }

    std::string m_strLabel;
    std::string m_strCaption;
    uint32_t m_nFontSize = 0;
    std::string m_strSpeedKey;
    std::string m_strUnits;
    std::string m_strFontName;
    std::string m_strSetButtonCaption;
    int32_t m_bDoOnSet = 0;
    int32_t m_bDoOnCR = 0;
    int32_t m_bDoOnSubmit = 0;
    int32_t m_bOnlyIfChanged = 0;
    std::string m_strReadOnly;
    std::string m_strColorExpression;
    std::string m_strSetChannel;

private:
    QLabel* m_label;
    QLineEdit* m_caption;
    QSpinBox* m_fontSize;
    QLineEdit* m_speedKey;
    QLineEdit* m_units;
    QFontComboBox* m_font;
    QLineEdit* m_setButtonCaption;
    QCheckBox* m_doOnSet;
    QCheckBox* m_doOnCR;
    QCheckBox* m_doOnSubmit;
    QCheckBox* m_onlyIfChanged;
    CExpressionEdit* m_readOnly;
    CExpressionEdit* m_colorExpression;
    CExpressionEdit* m_setChannel;
};
