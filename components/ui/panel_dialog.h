#pragma once
#include <cstdint>
#include <string>

#include "pages/ui/display_prop_sheet.h"

class CColorButton;
class QCheckBox;
class QLineEdit;

// "Panel Properties": the panel's background colour, whether it has an edge and whether
// the edge is raised, and its speed key.
class CPanelDialog : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 247,
        kSpeedKey = 1024,
        kRaisedEdge = 1060,
        kColor = 1075,
        kDrawEdge = 1577
    };

    explicit CPanelDialog(CDisplayPropSheet& sheet);
    void LoadControls() override;
    void SaveControls() override;

    std::string m_strSpeedKey;
    int32_t m_bDrawEdge = 0;
    int32_t m_bRaisedEdge = 0;
    uint32_t m_nColor = 0;

private:
    CColorButton* m_color;
    QCheckBox* m_drawEdge;
    QCheckBox* m_raisedEdge;
    QLineEdit* m_speedKey;
};
