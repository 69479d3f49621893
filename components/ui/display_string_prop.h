#pragma once
#include <QString>
#include <cstdint>
#include <string>

#include "components/descriptive_text_component.h"
#include "pages/strings_entry.h"
#include "pages/ui/display_prop_sheet.h"

class CStringsGrid;
class QFontComboBox;
class QLineEdit;
class QSpinBox;

// "Main" of the descriptive text: the caption, the expression, the value-to-text list in
// a strings grid, the font, its size and the speed key, with the quick set-ups that fill
// the whole component for a digital input or output, a sequence or a PID loop in one step.
class CDisplayStringProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26035,
        kCaption = 1012,
        kFontSize = 1016,
        kSpeedKey = 1024,
        kGrid = 1025,
        kAdd = 1026,
        kRemove = 1027,
        kExpression = 1038,
        kFont = 1047,
        kQuickDigitalIn = 1091,
        kQuickDigitalOut = 1092,
        kQuickSequenceTrig = 1094,
        kQuickPidLoopTrig = 1095
    };

    explicit CDisplayStringProp(CDisplayPropSheet& sheet);
    ~CDisplayStringProp() override;
    void LoadControls() override;
    // Also writes the font size into the size page's X range "from".
    void SaveControls() override;

    // A quick set-up: saves the controls, asks for a name with the "Select:" picker and,
    // after OK, rewrites this page's fields, the colour page's foreground list and (but for
    // a digital input) the on-click page's actions. Nothing without a document.
    void OnQuickSetup(EQuickSetup setup);

    std::string m_strCaption;
    std::string m_strSpeedKey;
    std::string m_strFontName;
    int32_t m_nFontSize = 16;
    std::string m_strExpression;
    CTypedObArray<CStrings> m_strings; // the page's copy of the value texts, owned

private:
    QLineEdit* m_caption;
    CExpressionEdit* m_expression;
    CStringsGrid* m_grid;
    QFontComboBox* m_font;
    QSpinBox* m_fontSize;
    QLineEdit* m_speedKey;
};
