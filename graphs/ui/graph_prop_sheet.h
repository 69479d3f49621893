#pragma once
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <string>

#include "graphs/graph_sheet_copy.h"
#include "shell/help_dialog.h"

class CAxisAnnotGrid;
class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class CGraphPropSheet;
class CLineAnnotGrid;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// A page of the graph's sheet: it loads its controls from the sheet's working state and
// saves them back (false when a number box does not read; the page then stays). Every
// page carries the two hidden buttons that step to the previous and next page.
class CGraphSheetPage : public QWidget {
    Q_OBJECT

public:
    // The hidden page buttons, and the annotation pages' grid, its buttons and its two
    // in-place boxes.
    enum EControl : int {
        kPrevious = 1048,
        kNext = 1049,
        kGrid = 1025,
        kAdd = 1026,
        kRemove = 1027,
        kCellEditor = 1056,
        kSpareEditor = 1131
    };

    // The page is named `name` and keeps its number id.
    CGraphSheetPage(CGraphPropSheet& sheet, int id, const char* name);

    virtual void LoadControls() = 0;
    virtual bool SaveControls() = 0;
    // The page becomes the shown one; a plain page loads.
    virtual void OnSetActive() { LoadControls(); }

protected:
    // A one-line expression box with the sheet's name lists for completion.
    CExpressionEdit* ExpressionBox(int id, const char* name);

    CGraphPropSheet& m_sheet;
};

// "Traces" (26036): one current trace of the working traces.
class CGraphTracesProp : public CGraphSheetPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26036,
        kName = 1006,
        kAdd = 1026,
        kRemove = 1027,
        kXPlus = 1046,
        kXMinus = 1047,
        kBarbLength = 1050,
        kLineType = 1073,
        kPointType = 1074,
        kXEndWidth = 1085,
        kEndThickness = 1087,
        kLineThickness = 1089,
        kXExpression = 1132,
        kYPlus = 1142,
        kYMinus = 1143,
        kYEndWidth = 1144,
        kXyBox = 1145,
        kBarbDirection = 1146,
        kBarbSpeed = 1147,
        kList = 1158,
        kYExpression = 1159,
        kAxis = 1160,
        kLegend = 1161,
        kColor = 1162,
        kBarColor = 1163,
        kNameLabel = 1576
    };

    explicit CGraphTracesProp(CGraphPropSheet& sheet);

    void LoadControls() override;
    bool SaveControls() override;
    void OnSetActive() override;
    // The trace list, one row per working trace (its Y expression), sorted.
    void FillTraceList();
    // The titles of every axis but the X axis, in array order.
    void FillAxisList();

private:
    void OnTraceChosen();
    void OnAdd();
    void OnDelete();
    void OnYExpressionChanged();
    void FocusYExpression();

    CTrace* m_current = nullptr;
    bool m_bLoading = false;
    QListWidget* m_list;
    CExpressionEdit* m_yExpression;
    CExpressionEdit* m_xExpression;
    QComboBox* m_axis;
    QLineEdit* m_legend;
    CColorButton* m_color;
    QComboBox* m_lineType;
    QComboBox* m_pointType;
    QLineEdit* m_name;
    CExpressionEdit* m_yPlus;
    CExpressionEdit* m_yMinus;
    QLineEdit* m_yEndWidth;
    CExpressionEdit* m_xPlus;
    CExpressionEdit* m_xMinus;
    QLineEdit* m_xEndWidth;
    QCheckBox* m_xyBox;
    QLineEdit* m_endThickness;
    QLineEdit* m_lineThickness;
    CExpressionEdit* m_barbDirection;
    CExpressionEdit* m_barbSpeed;
    CExpressionEdit* m_barbLength;
    CColorButton* m_barColor;
};

// "Axes" (26037): one current axis of the working axes, its enabling rules, renaming
// and "Copy Scale From Zoom".
class CGraphAxesProp : public CGraphSheetPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26037,
        kTitle = 1006,
        kScaleFrom = 1044,
        kScaleTo = 1045,
        kStyleLinear = 1055,
        kStyleLog = 1056,
        kStyleDateTime = 1057,
        kMethod = 1060,
        kColor = 1065,
        kProportion = 1066,
        kUseTimeWidth = 1070,
        kLongTick = 1073,
        kCopyZoom = 1075,
        kLabel = 1077,
        kInverted = 1078,
        kRow = 1079,
        kAutoScaleFromFlag = 1080,
        kAutoScaleFrom = 1081,
        kMajorTicks = 1082,
        kMinorTicks = 1083,
        kNegativeFromX = 1084,
        kLabelFormat = 1085,
        kAutoGrid = 1086,
        kRight = 1087,
        kTimeWidth = 1088,
        kAlignment = 1089,
        kList = 1157
    };

    explicit CGraphAxesProp(CGraphPropSheet& sheet);

    void LoadControls() override;
    bool SaveControls() override;
    // Leaving the "New Name:" box: the traces on the old title follow the new one.
    void OnRename();
    void OnCopyScaleFromZoom();

private:
    void FillAxisList();
    void FillMethods();
    void EnableControls();
    void Reload();

    CAxis* m_current = nullptr;
    std::string m_loadedTitle;
    bool m_bLoading = false;
    QListWidget* m_list;
    QLineEdit* m_title;
    QLineEdit* m_label;
    QComboBox* m_method;
    QCheckBox* m_right;
    CColorButton* m_color;
    std::array<QRadioButton*, 3> m_styles{};
    QLineEdit* m_row;
    QLineEdit* m_proportion;
    QLineEdit* m_alignment;
    CExpressionEdit* m_scaleFrom;
    CExpressionEdit* m_scaleTo;
    QPushButton* m_copyZoom;
    QCheckBox* m_useTimeWidth;
    CExpressionEdit* m_timeWidth;
    CExpressionEdit* m_autoScaleFrom;
    QCheckBox* m_autoGrid;
    QLineEdit* m_majorTicks;
    QLineEdit* m_minorTicks;
    QCheckBox* m_longTick;
    QCheckBox* m_negativeFromX;
    QLineEdit* m_labelFormat;
    QCheckBox* m_inverted;
    QCheckBox* m_autoScaleFromFlag;
};

// "General" (26038).
class CGraphGeneralProp : public CGraphSheetPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26038,
        kSpeedKey = 1024,
        kLegend = 1055,
        kPrecision = 1061,
        kGridStyle = 1062,
        kGridAxes = 1063,
        kPointSize = 1065,
        kBubbleSize = 1067,
        kGridInFront = 1069,
        kMainTitle = 1072,
        kSubTitle = 1073,
        kGapThreshold = 1074,
        kNullY = 1075,
        kNullX = 1076,
        kLogTickThreshold = 1077,
        kBarWidth = 1078,
        kShadows = 1099,
        kGaps = 1100,
        kExpLabels = 1101,
        kNoMultiples = 1102,
        kDataLabels = 1103
    };

    explicit CGraphGeneralProp(CGraphPropSheet& sheet);
    void LoadControls() override;
    bool SaveControls() override;

private:
    QLineEdit* m_mainTitle;
    QLineEdit* m_subTitle;
    QComboBox* m_legend;
    QCheckBox* m_shadows;
    QComboBox* m_pointSize;
    QCheckBox* m_dataLabels;
    QLineEdit* m_gapThreshold;
    QCheckBox* m_gaps;
    QComboBox* m_precision;
    QLineEdit* m_speedKey;
    QLineEdit* m_barWidth;
    QComboBox* m_gridAxes;
    QComboBox* m_gridStyle;
    QCheckBox* m_gridInFront;
    QCheckBox* m_noMultiples;
    QCheckBox* m_expLabels;
    QLineEdit* m_logTickThreshold;
    QComboBox* m_bubbleSize;
    QLineEdit* m_nullY;
    QLineEdit* m_nullX;
};

// "Colors + Fonts" (26042).
class CGraphColorProp : public CGraphSheetPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26042,
        kGraphColor = 1042,
        kAxisColor = 1044,
        kSubTitleFont = 1050,
        kLabelFont = 1051,
        kMainTitleBold = 1059,
        kSubTitleBold = 1060,
        kLabelBold = 1061,
        kMainTitleItalic = 1064,
        kSubTitleItalic = 1065,
        kLabelItalic = 1066,
        kTitleScale = 1067,
        kMainTitleUnderline = 1068,
        kSubTitleUnderline = 1069,
        kLabelUnderline = 1070,
        kLegendScale = 1071,
        kFontSize = 1072,
        kAnnotSize = 1073,
        kDeskColor = 1075,
        kTextColor = 1080,
        kShadowColor = 1081,
        kGlobalScale = 1104,
        kMainTitleFont = 1105
    };

    explicit CGraphColorProp(CGraphPropSheet& sheet);
    void LoadControls() override;
    bool SaveControls() override;

private:
    struct SFontControls {
        QFontComboBox* face;
        QCheckBox* bold;
        QCheckBox* italic;
        QCheckBox* underline;
    };
    std::array<SFontControls, 3> m_fonts{};
    std::array<CColorButton*, 5> m_colors{};
    QComboBox* m_fontSize;
    QLineEdit* m_globalScale;
    QLineEdit* m_titleScale;
    QLineEdit* m_legendScale;
    QLineEdit* m_annotSize;
};

// "Axis + Bound Annotations" (26041): the axis annotation grid and the two bounds.
class CGraphAxisAnnotProp : public CGraphSheetPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26041,
        kLowerText = 1061,
        kUpperText = 1062,
        kLowerValue = 1063,
        kUpperValue = 1064
    };

    explicit CGraphAxisAnnotProp(CGraphPropSheet& sheet);
    void LoadControls() override;
    bool SaveControls() override;

private:
    CAxisAnnotGrid* m_grid;
    QLineEdit* m_lowerText;
    QLineEdit* m_lowerValue;
    QLineEdit* m_upperText;
    QLineEdit* m_upperValue;
};

// "Line Annotations" (26039): the line annotation grid.
class CGraphLineAnnotProp : public CGraphSheetPage {
    Q_OBJECT

public:
    enum EControl : int { kPage = 26039 };

    explicit CGraphLineAnnotProp(CGraphPropSheet& sheet);
    void LoadControls() override;
    bool SaveControls() override;
    CLineAnnotGrid* Grid() const { return m_grid; }

private:
    CLineAnnotGrid* m_grid;
};

// "2D Graph Component": the six pages in order over the sheet's working state. Leaving a
// page saves it (a page that refuses stays shown); showing one loads it; OK saves the
// shown page first.
class CGraphPropSheet : public CHelpPropertySheet {
    Q_OBJECT

public:
    CGraphPropSheet(SGraphSheet& data, QWidget* parent = nullptr);
    ~CGraphPropSheet() override;

    void accept() override;

    SGraphSheet& Data() { return m_data; }
    CExpressionFormater& Formater() { return *m_formater; }
    CGraphTracesProp* TracesPage() const { return m_traces; }
    CGraphLineAnnotProp* LineAnnotPage() const { return m_lineAnnots; }
    CGraphSheetPage* Page(int index) const;
    // Steps the shown page by one, wrapping at either end.
    void StepPage(int step);

private:
    void OnPageChanged(int index);

    SGraphSheet& m_data;
    std::unique_ptr<CExpressionFormater> m_formater; // made before the pages, which use it
    CGraphTracesProp* m_traces;
    CGraphAxesProp* m_axes;
    CGraphGeneralProp* m_general;
    CGraphColorProp* m_colors;
    CGraphAxisAnnotProp* m_axisAnnots;
    CGraphLineAnnotProp* m_lineAnnots;
    int m_shown = -1;
    bool m_bSwitching = false;
};

// Runs the sheet over the active window; true after OK.
bool RunGraphPropSheet(SGraphSheet& data);
// Makes this sheet the one the 2D graph opens.
void InstallGraphPropSheet();
