/*
 * Copies a graph's model into a sheet for editing and back again, and hands the sheet to a
 * registered runner. FillGraphSheet clones the object arrays, so edits do not reach the graph
 * until ApplyGraphSheet is called. That function clones again before it changes anything, then
 * swaps the clones in, so a failed copy leaves the graph as it was. Plain fields go through one
 * list of pairs used in both directions. The mutex guards the runner only; the graph itself is not
 * locked by these functions.
 */
#include "graphs/graph_sheet_copy.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "core/exposer.h"
#include "graphs/graph_component.h"

namespace {

// Held whenever g_runner is replaced or copied, but not while the runner is running.
std::mutex g_runnerMutex;
GraphSheetRunner g_runner;

// A deep copy of the array that answers false (the destination empty) instead of passing
// an archive error on.
template <class T> bool CopyArray(const CTypedObArray<T>& source, CTypedObArray<T>& destination) {
    try {
        if (CloneObjectArray(source, destination)) return true;
    } catch (const std::exception&) {
    }
    // Reached both when the clone reports failure and when it throws, so objects copied before the
    // failure are deleted here.
    DeleteAllObjects(destination);
    return false;
}

// Owns arrays made before they are swapped into the graph.
template <class T> struct SOwned {
    // Deletes whatever the array holds at the end of the scope: the unused clones after a failed
    // copy, or the graph's former objects after a swap.
    ~SOwned() { DeleteAllObjects(objects); }
    CTypedObArray<T> objects;
};

// One field between the graph and the sheet, in the direction asked.
template <class G, class P> void Pass(G& graphField, P& pageField, bool toSheet) {
    // The graph field is the first argument in both directions; only the flag decides which side
    // is written. The casts let the two types differ, so a value must fit the narrower one.
    if (toSheet) pageField = static_cast<P>(graphField);
    else graphField = static_cast<G>(pageField);
}

void PassFont(CGraphComponent::SChartFont& font, SGraphColors::SFont& page, bool toSheet) {
    Pass(font.face, page.face, toSheet);
    Pass(font.bold, page.bold, toSheet);
    Pass(font.italic, page.italic, toSheet);
    Pass(font.underline, page.underline, toSheet);
}

// The page fields between the graph and the sheet. The long log tick threshold, a whole
// number in the graph, is truncated toward zero on the way back.
void PassFields(CGraphComponent& graph, SGraphSheet& sheet, bool toSheet) {
    SGraphGeneral& g = sheet.general;
    Pass(graph.MainTitle, g.mainTitle, toSheet);
    Pass(graph.SubTitle, g.subTitle, toSheet);
    Pass(graph.LegendLocation, g.legendLocation, toSheet);
    Pass(graph.DataShadows, g.dataShadows, toSheet);
    Pass(graph.PointSize, g.pointSize, toSheet);
    Pass(graph.GraphDataLabels, g.graphDataLabels, toSheet);
    Pass(graph.LineGapThreshold, g.lineGapThreshold, toSheet);
    Pass(graph.NULLGaps, g.nullGaps, toSheet);
    Pass(graph.DataPrecision, g.dataPrecision, toSheet);
    Pass(graph.m_strSpeedKey, g.speedKey, toSheet);
    Pass(graph.BarWidth, g.barWidth, toSheet);
    Pass(graph.GridLineControl, g.gridLineControl, toSheet);
    Pass(graph.GridStyle, g.gridStyle, toSheet);
    Pass(graph.GridInFront, g.gridInFront, toSheet);
    Pass(graph.NoGridLineMultiples, g.noGridLineMultiples, toSheet);
    Pass(graph.LogScaleExpLabels, g.logScaleExpLabels, toSheet);
    // On the way back 2.9 becomes 2. The step through a signed integer matters for negative
    // values, as converting those straight from floating point to unsigned is undefined.
    if (toSheet) g.logTickThreshold = graph.LogTickThreshold;
    else graph.LogTickThreshold = static_cast<uint32_t>(static_cast<int64_t>(g.logTickThreshold));
    Pass(graph.m_nBubbleSize, g.bubbleSize, toSheet);
    Pass(graph.m_dNullDataValueY, g.nullDataValueY, toSheet);
    Pass(graph.m_dNullDataValueX, g.nullDataValueX, toSheet);

    SGraphColors& c = sheet.colors;
    PassFont(graph.m_mainTitleFont, c.mainTitle, toSheet);
    PassFont(graph.m_subTitleFont, c.subTitle, toSheet);
    PassFont(graph.m_labelFont, c.label, toSheet);
    Pass(graph.DeskColor, c.deskColor, toSheet);
    Pass(graph.GraphForeColor, c.graphForeColor, toSheet);
    Pass(graph.GraphBackColor, c.graphBackColor, toSheet);
    Pass(graph.TextColor, c.textColor, toSheet);
    Pass(graph.ShadowColor, c.shadowColor, toSheet);
    Pass(graph.FontSize, c.fontSize, toSheet);
    Pass(graph.FontSizeGlobal, c.fontSizeGlobal, toSheet);
    Pass(graph.FontSizeTitle, c.fontSizeTitle, toSheet);
    Pass(graph.FontSizeLegend, c.fontSizeLegend, toSheet);
    Pass(graph.AxesAnnotSize, c.axesAnnotSize, toSheet);

    SGraphBounds& b = sheet.bounds;
    Pass(graph.LowerBoundText, b.lowerText, toSheet);
    Pass(graph.LowerBoundValue, b.lowerValue, toSheet);
    Pass(graph.UpperBoundText, b.upperText, toSheet);
    Pass(graph.UpperBoundValue, b.upperValue, toSheet);
}

// The X axis's time-width members, registered on the axis object the sheet put in.
void RegisterTimeWidthMembers(CAxis& axis) {
    // The registrations hold addresses inside this very axis object, so they have to be made anew
    // for each clone. Both text names lead to the same string.
    axis.AddVariable("strTimeWidth", kMemberText, &axis.TimeWidth.m_strText, 1, 1, 1, 1);
    axis.AddVariable("TimeWidth", kMemberText, &axis.TimeWidth.m_strText, 1, 1, 0, 0);
    axis.AddVariable("UseTimeWidth", kMemberFlag, &axis.UseTimeWidth, 1, 1, 1, 1);
}

// The object name of the axis at that array position.
std::string AxisNameAt(size_t index) {
    // The number runs on across the sides: positions 0 to 5 give LeftAxis1 to LeftAxis6, positions
    // 6 to 11 give RightAxis7 to RightAxis12, and anything later is the bottom axis.
    if (index < 6) return "LeftAxis" + std::to_string(index + 1);
    if (index < 12) return "RightAxis" + std::to_string(index + 1);
    return "BottomAxis";
}

// A plain substring search for three spellings, so "Runtime" counts as well while "tIME" does not.
// Without traces the answer is false.
bool AnyTimeX(const CTypedObArray<CTrace>& traces) {
    for (const char* word : {"Time", "TIME", "time"})
        for (const CTrace* trace : traces)
            if (trace->XExpression.m_strText.find(word) != std::string::npos) return true;
    return false;
}

} // namespace

// The sheet owns its clones, whether or not they were applied to the graph.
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

bool FillGraphSheet(CGraphComponent& graph, SGraphSheet& sheet) {
    // These three go one way only; ApplyGraphSheet does not write them back.
    sheet.namesA = graph.m_macroNames;
    sheet.namesB = graph.m_macroTexts;
    sheet.connection = graph.m_strConnection;
    // Stops at the first array that fails, leaving the sheet partly filled and its page fields
    // unset, so a sheet must not be used after false.
    if (!CopyTraces(graph.Traces, sheet.traces) || !CopyAxes(graph.Axes, sheet.axes) ||
        !CopyAxisAnnotations(graph.m_axisAnnotations, sheet.axisAnnotations) ||
        !CopyLineAnnotations(graph.m_lineAnnotations, sheet.lineAnnotations))
        return false;

    PassFields(graph, sheet, true);
    return true;
}

// Works on clones of the sheet's arrays, so the sheet keeps its own objects and can be applied
// again.
bool ApplyGraphSheet(SGraphSheet& sheet, CGraphComponent& graph) {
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
    // Names follow array position, so the order of the axes in the sheet must be kept. This runs
    // after the swap because it has to reach the objects the graph now owns.
    for (size_t i = 0; i < graph.Axes.size(); ++i) {
        CAxis& axis = *graph.Axes[i];
        axis.SetName(AxisNameAt(i));
        if (axis.m_bXAxis) RegisterTimeWidthMembers(axis);
    }
    // With no time in any X expression, a date-and-time axis falls back to linear and the time
    // width is switched off; a logarithmic axis keeps its style.
    if (!AnyTimeX(graph.Traces)) {
        CAxis* xAxis = nullptr;
        if (graph.GetXAxis(xAxis)) {
            if (xAxis->PlottingStyle == kPlotDateTime) xAxis->PlottingStyle = kPlotLinear;
            xAxis->UseTimeWidth = 0;
        }
    }

    // Runs once all copies have succeeded, so nothing after this point returns false.
    PassFields(graph, sheet, false);
    std::swap(graph.m_axisAnnotations, axisAnnotations.objects);
    std::swap(graph.m_lineAnnotations, lineAnnotations.objects);
    return true;
}

// Replaces any earlier runner; an empty one makes RunGraphSheet answer false.
void SetGraphSheetRunner(GraphSheetRunner runner) {
    std::lock_guard<std::mutex> lock(g_runnerMutex);
    g_runner = std::move(runner);
}

bool RunGraphSheet(SGraphSheet& sheet) {
    GraphSheetRunner runner;
    {
        std::lock_guard<std::mutex> lock(g_runnerMutex);
        // Copied under the lock and called after its release, so a runner that takes long, or sets
        // another runner itself, does not block on this mutex.
        runner = g_runner;
    }
    return runner && runner(sheet);
}
