#pragma once
#include <QString>

#include <array>
#include <memory>

#include "graphs/waterfall_component.h"
#include "shell/help_dialog.h"

class CColorButton;
class CColorsGrid;
class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

// The "Main" page of the 3D graph's sheet: the graph style and the plotting method (whose
// list follows the style), and the eleven expressions. The page keeps the codes and the
// two texts shown; loading selects the texts for the codes, saving sets the codes from the
// texts (a text in neither list leaves its code).
class CWaterfallMainProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kYFrom = 1044,
        kYTo = 1045,
        kXFrom = 1046,
        kXTo = 1047,
        kZFrom = 1048,
        kZTo = 1049,
        kExpression = 1056,
        kZ = 1058,
        kHeight = 1059,
        kRotation = 1060,
        kMethod = 1062,
        kStyle = 1063,
        kX = 1132
    };

    CWaterfallMainProp(CExpressionFormater& formater, QWidget* parent);

    void LoadControls();
    void SaveControls();
    // Load, fill the method list for the style, and load again so the stored method stays
    // selected when the list offers it.
    void Start();
    // Empties the method list and fills it for the style text, selecting "Surface" or
    // "Lines".
    void FillMethods();

    int32_t m_nGraphStyle = 1;
    int32_t m_nPlotMethod = 1;
    QString m_strStyle;
    QString m_strMethod;
    // Data, Y from, Y to, viewing height, rotation, X, X from, X to, Z, Z from, Z to.
    std::array<std::string, 11> m_expressions;

private:
    void OnStyleChanged();

    QComboBox* m_style;
    QComboBox* m_method;
    std::array<CExpressionEdit*, 11> m_boxes{};
    bool m_bLoading = false;
};

// The "Details" page: the colour threshold grid with its Add and Delete buttons, the
// checks and lists of the chart's look, the axis labels, the speed key and the colours.
class CWaterfallDetailProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kSpeedKey = 1024,
        kXLabel = 1025,
        kYLabel = 1026,
        kZLabel = 1027,
        kBackColor = 1042,
        kForeColor = 1044,
        kZDistance = 1061,
        kLegends = 1064,
        kBorders = 1065,
        kSkirts = 1066,
        kContour = 1067,
        kFontSize = 1072,
        kDeskColor = 1075,
        kTextColor = 1080,
        kXzAxisColor = 1082,
        kGrid = 1089,
        kRemove = 1128,
        kAdd = 1129,
        kShading = 1133,
        kShade = 1572,
        kYAxisColor = 1650
    };

    explicit CWaterfallDetailProp(QWidget* parent);
    ~CWaterfallDetailProp() override;

    void LoadControls();
    // False, with the focus on the box, when the Z distance is not a number.
    bool SaveControls();

    CTypedObArray<CColors> m_colors; // owned
    int32_t m_bShadeBetweenColors = 0;
    int32_t m_nShowContour = 0;
    int32_t m_bShowContourLegends = 1;
    int32_t m_bAddSkirts = 1;
    int32_t m_bPolygonBorders = 1;
    std::string m_strXAxisLabel, m_strYAxisLabel, m_strZAxisLabel;
    int32_t m_nOverallFontSize = 1;
    std::string m_strSpeedKey;
    // Foreground, background, text, Y axis background, XZ axis background, desk.
    std::array<uint32_t, 6> m_colorValues{};
    float m_fZDistance = -0.25f;

private:
    CColorsGrid* m_grid;
    QCheckBox* m_shade;
    QComboBox* m_contour;
    QCheckBox* m_legends;
    QCheckBox* m_skirts;
    QCheckBox* m_borders;
    std::array<QLineEdit*, 3> m_labels{};
    QComboBox* m_fontSize;
    QLineEdit* m_speedKey;
    std::array<CColorButton*, 6> m_colorButtons{};
    QLineEdit* m_zDistance;
};

// The "3D Graph Component" sheet: Main, then Details; OK saves both pages first.
class CWaterfallSheet : public CHelpPropertySheet {
    Q_OBJECT

public:
    explicit CWaterfallSheet(QWidget* parent = nullptr);
    ~CWaterfallSheet() override;

    // The component's fields into the pages, and the pages started.
    void Fill(const SWaterfallSheet& data);
    // The pages' fields back into the data (after OK).
    void TakeBack(SWaterfallSheet& data) const;

    void accept() override;

private:
    std::unique_ptr<CExpressionFormater> m_formater; // made before the pages, which use it
    CWaterfallMainProp* m_main;
    CWaterfallDetailProp* m_details;
};

// Runs the sheet over the active window; true after OK with the data written back.
bool RunWaterfallSheet(SWaterfallSheet& data);
// Makes this sheet the one the 3D graph opens.
void InstallWaterfallSheet();
