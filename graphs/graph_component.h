#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/object_clone.h"
#include "core/section_lock.h"
#include "graphs/annotations.h"
#include "graphs/axis.h"
#include "graphs/g_point.h"
#include "graphs/trace.h"
#include "pages/component.h"

// The 2D graph component: traces of Y against X (or time) on up to thirteen axes, with
// axis and line annotations and four markers. It also serves as the built-in graph of
// the channel and PID loop views and as the result graph of the analysis tools, which
// fill it through CreateTrace or by appending traces and calling SetupAxes.
//
// Locks: the graph lock guards the four object arrays and everything that hangs from
// them; a render takes the render lock first and the graph lock inside it, never the
// other way round. Scalar settings are read and written without a lock.
class CGraphComponent : public CComponent {
    KV_DECLARE_SERIAL(CGraphComponent)

public:
    // The graph can show this many chart axes at most.
    static constexpr uint32_t kMaxChartAxes = 6;

    // A font of the chart's titles and labels.
    struct SChartFont {
        std::string face = "Arial";
        int32_t bold = 0;
        int32_t italic = 0;
        int32_t underline = 0;
    };

    // How the last successful SetupAxes grouped the traces for the chart: per chart axis
    // its trace count (left plus right) and right-side trace count, per row its number
    // of chart axes and its share of the height.
    struct SChartLayout {
        std::vector<int32_t> traceCounts;
        std::vector<int32_t> rightCounts;
        std::vector<int32_t> rowAxisCounts;
        std::vector<float> rowShares;
    };

    CGraphComponent();
    // Deletes every trace, axis and annotation.
    ~CGraphComponent() override;

    // The component record, then the graph's own (version 2). Below document format
    // version 13 the object arrays, markers and axes stand before the version word, from
    // 13 on after it. Loading replaces the traces and annotations, reads the markers and
    // the thirteen axes in place, clears the freeze flags, marks the component for
    // rebuild and sets the axes up again. A load that fails deletes the traces and
    // annotations and passes the error on.
    void Serialize(CArchive& ar) override;

    // Drops every model object's compiled code and resets the chart.
    void Rebuild() override;

    // Appends a trace of Y against X in the colour on the axis of that object name (the
    // first axis when none has it); different scale texts set the axis's scale; the
    // auto-scale flag scales the axis (and a non-time X axis) to the data. The X axis
    // shows date and time for X "Time", else plain numbers.
    void CreateTrace(const std::string& yExpression, const std::string& xExpression, uint32_t color,
                     const std::string& axisName, const std::string& scaleFrom, const std::string& scaleTo,
                     int32_t autoScale);
    // Deletes every trace and sets the axes up again.
    void RemoveAllTraces();
    // The last axis of the array with the X-axis flag; false when there is none.
    bool GetXAxis(CAxis*& axis);
    // The first axis (array order) whose title equals the text byte for byte.
    bool FindAxisByTitle(const std::string& title, CAxis*& axis);
    // SetupAxes, then ApplyGraphSettings.
    void ResetChart();
    // Orders the traces by row, chart axis and side and numbers the axes that show them
    // (999 for the others). More than six chart axes post "Too many Axes on graph" and
    // leave the trace order as it was. A trace whose axis title names no axis is kept
    // after the placed ones, on no chart axis. Without traces nothing changes.
    void SetupAxes();
    // Sends the graph-wide settings to the chart; there is no chart yet, so it sends
    // nothing.
    void ApplyGraphSettings();

    const SChartLayout& GetChartLayout() const { return m_chartLayout; }

    int32_t m_nTranslationStamp = 0;
    CRect m_lastDrawnRect{0, -9999, 0, 0}; // top -9999: not drawn yet
    int32_t m_dragPoint[2] = {-1, -1};
    int32_t m_menuPoint[2] = {-1, -1};
    CGPoint m_markerA;
    CGPoint m_markerB;
    CGPoint m_peakMarkerA;
    CGPoint m_peakMarkerB;
    int32_t XAxisFrozen = 0;
    int32_t YAxisFrozen = 0;
    double PeakLocation = 0;
    double PeakArea = 0;
    int32_t BoxX1 = 0;
    int32_t BoxY1 = 0;
    int32_t BoxX2 = 0;
    int32_t BoxY2 = 0;
    int32_t BoxValid = 0;
    int32_t BoxTracking = 0;
    CTypedObArray<CTrace> Traces; // owned
    CTypedObArray<CAxis> Axes;    // owned; always the thirteen of the constructor
    std::string MainTitle;
    std::string SubTitle;
    uint32_t LegendLocation = 3; // 0 top, 1 bottom, 2 left, 3 right
    int32_t DataShadows = 0;
    double LineGapThreshold = 1000000;
    int32_t NULLGaps = 0;
    double m_dNullDataValueY = -1e99; // stored and edited only
    double m_dNullDataValueX = -1e99;
    uint32_t DataPrecision = 3;
    int32_t LogScaleExpLabels = 1;
    uint32_t LogTickThreshold = 7;
    uint32_t GridStyle = 2; // 0 thin solid, 1 thick solid, 2 dotted, 3 dashed
    uint32_t GridLineControl = 0;
    int32_t GridInFront = 0;
    int32_t NoGridLineMultiples = 0;
    int32_t m_nBubbleSize = 0;
    double BarWidth = 1.0;
    int32_t GraphDataLabels = 0;
    uint32_t PointSize = 0;
    uint32_t DeskColor = 0xFFFFFF;
    uint32_t GraphForeColor = 0x000000;
    uint32_t GraphBackColor = 0xFFFFFF;
    uint32_t TextColor = 0x000000;
    uint32_t ShadowColor = 0x808080;
    float FontSizeGlobal = 1.0f;
    float FontSizeTitle = 1.0f;
    float FontSizeLegend = 1.0f;
    uint32_t FontSize = 1;
    uint32_t AxesAnnotSize = 50;
    SChartFont m_mainTitleFont;
    SChartFont m_subTitleFont;
    SChartFont m_labelFont;
    std::string LowerBoundText;
    double LowerBoundValue = 0;
    std::string UpperBoundText;
    double UpperBoundValue = 0;
    CTypedObArray<CAxisAnnotation> m_axisAnnotations; // owned
    CTypedObArray<CLineAnnotation> m_lineAnnotations; // owned

protected:
    CSectionLock m_graphLock;
    CSectionLock m_renderLock;

private:
    // The object arrays, markers and axes, in the framework's object-array form (dynamic
    // false) or the dynamic-object array form.
    void SerializeModel(CArchive& ar, bool dynamic);
    // Items after the model, in the alphabetical order of their names.
    void SerializeSettings(CArchive& ar);
    void DeleteModelArrays();

    SChartLayout m_chartLayout;
};
