#include "graphs/graph_sheet_copy.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "core/exposer.h"
#include "graphs/graph_component.h"

namespace {

std::mutex g_runnerMutex;
GraphSheetRunner g_runner;

// A deep copy of the array that answers false (the destination empty) instead of passing
// an archive error on.
template <class T> bool CopyArray(const CTypedObArray<T>& source, CTypedObArray<T>& destination) {
    try {
        if (CloneObjectArray(source, destination)) return true;
    } catch (const std::exception&) {
    }
    DeleteAllObjects(destination);
    return false;
}

// Owns arrays made before they are swapped into the graph.
template <class T> struct SOwned {
    ~SOwned() { DeleteAllObjects(objects); }
    CTypedObArray<T> objects;
};

void ToFont(const CGraphComponent::SChartFont& font, SGraphColors::SFont& page) {
    page = {font.face, font.bold, font.italic, font.underline};
}
void FromFont(const SGraphColors::SFont& page, CGraphComponent::SChartFont& font) {
    font = {page.face, page.bold, page.italic, page.underline};
}

// The X axis's time-width members, registered on the axis object the sheet put in.
void RegisterTimeWidthMembers(CAxis& axis) {
    axis.AddVariable("strTimeWidth", kMemberText, &axis.TimeWidth.m_strText, 1, 1, 1, 1);
    axis.AddVariable("TimeWidth", kMemberText, &axis.TimeWidth.m_strText, 1, 1, 0, 0);
    axis.AddVariable("UseTimeWidth", kMemberFlag, &axis.UseTimeWidth, 1, 1, 1, 1);
}

// The object name of the axis at that array position.
std::string AxisNameAt(size_t index) {
    if (index < 6) return "LeftAxis" + std::to_string(index + 1);
    if (index < 12) return "RightAxis" + std::to_string(index + 1);
    return "BottomAxis";
}

bool AnyTimeX(const CTypedObArray<CTrace>& traces) {
    for (const char* word : {"Time", "TIME", "time"})
        for (const CTrace* trace : traces)
            if (trace->XExpression.m_strText.find(word) != std::string::npos) return true;
    return false;
}

} // namespace

SGraphSheet::~SGraphSheet() {
    DeleteAllObjects(traces);
    DeleteAllObjects(axes);
    DeleteAllObjects(axisAnnotations);
    DeleteAllObjects(lineAnnotations);
}

bool CopyTraces(const CTypedObArray<CTrace>& source, CTypedObArray<CTrace>& destination) {
    return CopyArray(source, destination);
}
bool CopyAxes(const CTypedObArray<CAxis>& source, CTypedObArray<CAxis>& destination) {
    return CopyArray(source, destination);
}
bool CopyAxisAnnotations(const CTypedObArray<CAxisAnnotation>& source,
                         CTypedObArray<CAxisAnnotation>& destination) {
    return CopyArray(source, destination);
}
bool CopyLineAnnotations(const CTypedObArray<CLineAnnotation>& source,
                         CTypedObArray<CLineAnnotation>& destination) {
    return CopyArray(source, destination);
}

bool FillGraphSheet(const CGraphComponent& graph, SGraphSheet& sheet) {
    sheet.namesA = graph.m_macroNames;
    sheet.namesB = graph.m_macroTexts;
    sheet.connection = graph.m_strConnection;
    if (!CopyTraces(graph.Traces, sheet.traces) || !CopyAxes(graph.Axes, sheet.axes) ||
        !CopyAxisAnnotations(graph.m_axisAnnotations, sheet.axisAnnotations) ||
        !CopyLineAnnotations(graph.m_lineAnnotations, sheet.lineAnnotations))
        return false;

    SGraphGeneral& g = sheet.general;
    g.mainTitle = graph.MainTitle;
    g.subTitle = graph.SubTitle;
    g.legendLocation = static_cast<int32_t>(graph.LegendLocation);
    g.dataShadows = graph.DataShadows;
    g.pointSize = static_cast<int32_t>(graph.PointSize);
    g.graphDataLabels = graph.GraphDataLabels;
    g.lineGapThreshold = graph.LineGapThreshold;
    g.nullGaps = graph.NULLGaps;
    g.dataPrecision = static_cast<int32_t>(graph.DataPrecision);
    g.speedKey = graph.m_strSpeedKey;
    g.barWidth = graph.BarWidth;
    g.gridLineControl = static_cast<int32_t>(graph.GridLineControl);
    g.gridStyle = static_cast<int32_t>(graph.GridStyle);
    g.gridInFront = graph.GridInFront;
    g.noGridLineMultiples = graph.NoGridLineMultiples;
    g.logScaleExpLabels = graph.LogScaleExpLabels;
    g.logTickThreshold = graph.LogTickThreshold;
    g.bubbleSize = graph.m_nBubbleSize;
    g.nullDataValueY = graph.m_dNullDataValueY;
    g.nullDataValueX = graph.m_dNullDataValueX;

    SGraphColors& c = sheet.colors;
    ToFont(graph.m_mainTitleFont, c.mainTitle);
    ToFont(graph.m_subTitleFont, c.subTitle);
    ToFont(graph.m_labelFont, c.label);
    c.deskColor = graph.DeskColor;
    c.graphForeColor = graph.GraphForeColor;
    c.graphBackColor = graph.GraphBackColor;
    c.textColor = graph.TextColor;
    c.shadowColor = graph.ShadowColor;
    c.fontSize = static_cast<int32_t>(graph.FontSize);
    c.fontSizeGlobal = graph.FontSizeGlobal;
    c.fontSizeTitle = graph.FontSizeTitle;
    c.fontSizeLegend = graph.FontSizeLegend;
    c.axesAnnotSize = static_cast<int32_t>(graph.AxesAnnotSize);

    sheet.bounds = {graph.LowerBoundText, graph.LowerBoundValue, graph.UpperBoundText, graph.UpperBoundValue};
    return true;
}

bool ApplyGraphSheet(const SGraphSheet& sheet, CGraphComponent& graph) {
    SOwned<CTrace> traces;
    SOwned<CAxis> axes;
    SOwned<CAxisAnnotation> axisAnnotations;
    SOwned<CLineAnnotation> lineAnnotations;
    if (!CopyTraces(sheet.traces, traces.objects) || !CopyAxes(sheet.axes, axes.objects) ||
        !CopyAxisAnnotations(sheet.axisAnnotations, axisAnnotations.objects) ||
        !CopyLineAnnotations(sheet.lineAnnotations, lineAnnotations.objects))
        return false;

    // The old objects go with the holders.
    std::swap(graph.Traces, traces.objects);
    std::swap(graph.Axes, axes.objects);
    for (size_t i = 0; i < graph.Axes.size(); ++i) {
        CAxis& axis = *graph.Axes[i];
        axis.SetName(AxisNameAt(i));
        if (axis.m_bXAxis) RegisterTimeWidthMembers(axis);
    }
    if (!AnyTimeX(graph.Traces)) {
        CAxis* xAxis = nullptr;
        if (graph.GetXAxis(xAxis)) {
            if (xAxis->PlottingStyle == kPlotDateTime) xAxis->PlottingStyle = kPlotLinear;
            xAxis->UseTimeWidth = 0;
        }
    }

    const SGraphGeneral& g = sheet.general;
    graph.MainTitle = g.mainTitle;
    graph.SubTitle = g.subTitle;
    graph.LegendLocation = static_cast<uint32_t>(g.legendLocation);
    graph.DataShadows = g.dataShadows;
    graph.PointSize = static_cast<uint32_t>(g.pointSize);
    graph.GraphDataLabels = g.graphDataLabels;
    graph.LineGapThreshold = g.lineGapThreshold;
    graph.NULLGaps = g.nullGaps;
    graph.DataPrecision = static_cast<uint32_t>(g.dataPrecision);
    graph.m_strSpeedKey = g.speedKey;
    graph.BarWidth = g.barWidth;
    graph.GridLineControl = static_cast<uint32_t>(g.gridLineControl);
    graph.GridStyle = static_cast<uint32_t>(g.gridStyle);
    graph.GridInFront = g.gridInFront;
    graph.NoGridLineMultiples = g.noGridLineMultiples;
    graph.LogScaleExpLabels = g.logScaleExpLabels;
    graph.LogTickThreshold = static_cast<uint32_t>(static_cast<int64_t>(g.logTickThreshold));
    graph.m_nBubbleSize = g.bubbleSize;
    graph.m_dNullDataValueY = g.nullDataValueY;
    graph.m_dNullDataValueX = g.nullDataValueX;

    const SGraphColors& c = sheet.colors;
    FromFont(c.mainTitle, graph.m_mainTitleFont);
    FromFont(c.subTitle, graph.m_subTitleFont);
    FromFont(c.label, graph.m_labelFont);
    graph.DeskColor = c.deskColor;
    graph.GraphForeColor = c.graphForeColor;
    graph.GraphBackColor = c.graphBackColor;
    graph.TextColor = c.textColor;
    graph.ShadowColor = c.shadowColor;
    graph.FontSize = static_cast<uint32_t>(c.fontSize);
    graph.FontSizeGlobal = c.fontSizeGlobal;
    graph.FontSizeTitle = c.fontSizeTitle;
    graph.FontSizeLegend = c.fontSizeLegend;
    graph.AxesAnnotSize = static_cast<uint32_t>(c.axesAnnotSize);

    graph.LowerBoundText = sheet.bounds.lowerText;
    graph.LowerBoundValue = sheet.bounds.lowerValue;
    graph.UpperBoundText = sheet.bounds.upperText;
    graph.UpperBoundValue = sheet.bounds.upperValue;
    std::swap(graph.m_axisAnnotations, axisAnnotations.objects);
    std::swap(graph.m_lineAnnotations, lineAnnotations.objects);
    return true;
}

void SetGraphSheetRunner(GraphSheetRunner runner) {
    std::lock_guard<std::mutex> lock(g_runnerMutex);
    g_runner = std::move(runner);
}

bool RunGraphSheet(SGraphSheet& sheet) {
    GraphSheetRunner runner;
    {
        std::lock_guard<std::mutex> lock(g_runnerMutex);
        runner = g_runner;
    }
    return runner && runner(sheet);
}
