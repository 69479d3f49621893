#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/object_clone.h"
#include "shell/help_dialog.h"

class CColorsGrid;
class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QLineEdit;

// "Image Component": the data, scale and offset expressions, the colour table in a colours
// grid, shading, the two data kinds (RGB and packed black and white, each disabled while
// the other is checked) and the speed key. The caller fills the fields before exec() and
// reads them after OK.
class CImageComponentDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kSpeedKey = 1024,
        kExpression = 1056,
        kYScale = 1057,
        kXScale = 1058,
        kRgb = 1087,
        kBw = 1088,
        kGrid = 1089,
        kRemove = 1128,
        kAdd = 1129,
        kXOffset = 1132,
        kColors = 1133,
        kYOffset = 1159,
        kShaded = 1572
    };

    explicit CImageComponentDlg(QWidget* parent = nullptr);
    ~CImageComponentDlg() override;

    // Fields into controls (called by the first show) and controls into fields (by OK).
    void LoadControls();
    void SaveControls();
    void accept() override;

    std::string m_strExpression, m_strXScale, m_strYScale, m_strXOffset, m_strYOffset;
    std::string m_strSpeedKey;
    int32_t m_bRGBColor = 0, m_bShaded = 1, m_bBW = 0;
    CObArray m_colors; // owned CColors
    std::vector<std::string> m_macroNames, m_macroTexts;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The two data boxes disable each other.
    void UpdateDataBoxes();

    std::unique_ptr<CExpressionFormater> m_formater;
    CExpressionEdit* m_boxes[5];
    CColorsGrid* m_grid;
    QCheckBox* m_shaded;
    QCheckBox* m_rgb;
    QCheckBox* m_bw;
    QLineEdit* m_speedKey;
    bool m_bLoaded = false;
};
