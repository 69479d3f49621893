#pragma once
#include <QString>
#include <cstdint>

#include "core/object_clone.h"
#include "pages/ui/display_prop_sheet.h"

class CColorsGrid;
class QCheckBox;
class QLabel;

// "Color": the foreground (or outline) and background threshold lists side by side.
class CDisplayColorProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int { kPageId = 210, kLeftColors = 1089, kRightColors = 1090 };

    explicit CDisplayColorProp(CDisplayPropSheet& sheet);
    ~CDisplayColorProp() override;
    void LoadControls() override;
    void SaveControls() override;
    void OnSetActive() override;
    QString Caption() const override;

    // "&Quick Color" (left) and "Quick &Color" (right): one entry at threshold 0 of the
    // chosen colour, starting from the first colour (black, white for an empty list).
    void OnQuickColor(bool foreground);

    CObArray m_foreColors; // owned CColors
    CObArray m_backColors; // owned CColors
    int32_t m_bOutline = 0;
    QString m_strLeftLabel;
    int32_t m_bOutlineMode = 0;
    int32_t m_bShowOutlineBox = 1;
    QString m_strPageTitle;

private:
    CColorsGrid* m_grids[2];
    QLabel* m_leftLabel;
    QCheckBox* m_outline;
};
