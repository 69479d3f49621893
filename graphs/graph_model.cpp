// The graph's model part: the thirteen axes it starts with, the traces made and removed
// through the program, the axis lookups, and the model's archive records.
#include "graphs/graph_model.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/string_ops.h"
#include "graphs/graph_component.h"
#include "pages/archive_forms.h"
#include "platform/critical_section.h"

namespace {

// SerializeModel reads as many axis records as there are axes, so another number here would read
// existing archives out of step.
constexpr int kSideAxes = 6;

// The axis is handed back in a unique_ptr; MakeAxes releases it into the graph's array, which
// holds plain owning pointers.
std::unique_ptr<CAxis> MakeAxis(const std::string& name, const std::string& title) {
    auto axis = std::make_unique<CAxis>();
    axis->SetName(name);
    axis->m_strTitle = title;
    return axis;
}

} // namespace

// The order matters twice. Starting from an empty array, the left axes take places 0 to 5, the
// right ones 6 to 11 and the bottom one 12; the archive stores the axes in that order, and
// CreateTrace falls back on the front one, LeftAxis1.
void CGraphModel::MakeAxes() {
    for (int i = 1; i <= kSideAxes; ++i)
        m_graph.Axes.push_back(
            MakeAxis("LeftAxis" + std::to_string(i), "Left Axis " + std::to_string(i)).release());
    for (int i = 1; i <= kSideAxes; ++i) {
        auto axis = MakeAxis("RightAxis" + std::to_string(i), "Right Axis " + std::to_string(i));
        axis->m_bRightSide = 1;
        m_graph.Axes.push_back(axis.release());
    }
    auto bottom = MakeAxis("BottomAxis", "Bottom Axis");
    bottom->m_bXAxis = 1;
    bottom->TimeWidth.m_strText = "60";
    bottom->UseTimeWidth = 1;
    bottom->PlottingStyle = kPlotDateTime;
    // Only the bottom axis has the time-width members.
    bottom->AddVariable("strTimeWidth", kMemberText, &bottom->TimeWidth.m_strText, 1, 1, 1, 1);
    // A second name for the same string: a write through either TimeWidth or strTimeWidth is seen
    // through the other. They differ in the last two flags.
    bottom->AddVariable("TimeWidth", kMemberText, &bottom->TimeWidth.m_strText, 1, 1, 0, 0);
    bottom->AddVariable("UseTimeWidth", kMemberFlag, &bottom->UseTimeWidth, 1, 1, 1, 1);
    m_graph.Axes.push_back(bottom.release());
}

// The arrays hold plain owning pointers, so the objects are deleted and not just dropped. Unlike
// RemoveAllTraces, this does not set the axes up afterwards.
void CGraphModel::DeleteModelArrays() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    DeleteAllObjects(m_graph.Traces);
    DeleteAllObjects(m_graph.m_lineAnnotations);
    DeleteAllObjects(m_graph.m_axisAnnotations);
}

// Works in a fixed order: pick the Y axis, add the trace, set that axis's range, adapt the X axes
// to the X expression, then set the axes up once with all of it in place.
void CGraphModel::CreateTrace(const std::string& yExpression, const std::string& xExpression, uint32_t color,
                              const std::string& axisName, const std::string& scaleFrom,
                              const std::string& scaleTo, int32_t autoScale) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    auto trace = std::make_unique<CTrace>();
    // The axis is sought by its name, from the back, so the last one wins if two share a name. An
    // unknown name falls back on the first axis, which needs the array to have at least one.
    const auto named = std::find_if(m_graph.Axes.rbegin(), m_graph.Axes.rend(),
                                    [&](const CAxis* axis) { return IsSameName(axis->GetName(), axisName); });
    CAxis* axis = named != m_graph.Axes.rend() ? *named : m_graph.Axes.front();
    // The trace refers to its axis by title, not by name: asked for LeftAxis2, it stores Left Axis
    // 2.
    trace->YAxis = axis->m_strTitle;
    trace->YExpression.m_strText = yExpression;
    trace->XExpression.m_strText = xExpression;
    // The colour goes into the first entry of the trace's colour list; if that list is empty, the
    // argument is dropped.
    if (!trace->m_color.m_colors.empty()) trace->m_color.m_colors.front()->m_nColor = color;
    // The pointer is released only after it is in the array, so a push_back that throws still
    // leaves the trace to be freed.
    m_graph.Traces.push_back(trace.get());
    trace.release();

    // Equal texts, two empty ones for instance, mean no range was given and leave the axis's range
    // as it was.
    if (scaleFrom != scaleTo) {
        axis->ScaleFrom.m_strText = scaleFrom;
        axis->ScaleTo.m_strText = scaleTo;
    }
    const bool againstTime = IsSameName(xExpression, "Time");
    // Autoscaling replaces a range given by the caller. For the Y expression Tank1 the lower end
    // becomes Min(Tank1) against Time and MinCols(Tank1) against anything else.
    if (autoScale) {
        const std::string min = againstTime ? "Min(" : "MinCols(";
        const std::string max = againstTime ? "Max(" : "MaxCols(";
        axis->ScaleFrom.m_strText = min + yExpression + ")";
        axis->ScaleTo.m_strText = max + yExpression + ")";
    }
    axis->OnMemberChanged();
    for (CAxis* xAxis : m_graph.Axes) {
        if (!xAxis->m_bXAxis) continue;
        if (againstTime) {
            xAxis->PlottingStyle = kPlotDateTime;
        } else {
            // Without autoscaling the X axis keeps its range texts and only changes to a linear
            // scale with no time width.
            if (autoScale) {
                // The point numbers of the Y values: 0, 1, 2, ... one per row.
                xAxis->ScaleFrom.m_strText = "MinCols(Point(" + yExpression + "))";
                xAxis->ScaleTo.m_strText = "MaxCols(Point(" + yExpression + "))";
                xAxis->OnMemberChanged();
            }
            xAxis->UseTimeWidth = 0;
            xAxis->PlottingStyle = kPlotLinear;
        }
    }
    m_graph.SetupAxes();
}

void CGraphModel::RemoveAllTraces() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    DeleteAllObjects(m_graph.Traces);
    // Runs under the same lock as the deletion, so another thread that takes the lock does not
    // find the traces gone and the axes not yet set up.
    m_graph.SetupAxes();
}

// Searches from the back, where MakeAxes puts the bottom axis. The pointer stays the graph's; when
// false is returned, the argument is left untouched.
bool CGraphModel::GetXAxis(CAxis*& axis) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    const auto found = std::find_if(m_graph.Axes.rbegin(), m_graph.Axes.rend(),
                                    [](const CAxis* a) { return a->m_bXAxis != 0; });
    if (found == m_graph.Axes.rend()) return false;
    axis = *found;
    return true;
}

// Compares titles exactly, letter case included, and takes the first match, whereas CreateTrace
// compares names and takes the last.
bool CGraphModel::FindAxisByTitle(const std::string& title, CAxis*& axis) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    const auto found = std::find_if(m_graph.Axes.begin(), m_graph.Axes.end(),
                                    [&](const CAxis* a) { return a->m_strTitle == title; });
    if (found == m_graph.Axes.end()) return false;
    axis = *found;
    return true;
}

bool CGraphModel::IsTimeXAxis() {
    CAxis* axis = nullptr;
    return GetXAxis(axis) && axis->PlottingStyle == kPlotDateTime;
}

// The order of the calls is the record format. Nothing written here tells which array form was
// used, so reading needs the same value of dynamic as writing.
void CGraphModel::SerializeModel(CArchive& ar, bool dynamic) {
    if (dynamic) {
        SerializeObjectArray(ar, m_graph.Traces, KV_RUNTIME_CLASS(CTrace));
        SerializeObjectArray(ar, m_graph.m_lineAnnotations, KV_RUNTIME_CLASS(CLineAnnotation));
        SerializeObjectArray(ar, m_graph.m_axisAnnotations, KV_RUNTIME_CLASS(CAxisAnnotation));
    } else {
        SerializeObArray(ar, m_graph.Traces, KV_RUNTIME_CLASS(CTrace));
        SerializeObArray(ar, m_graph.m_lineAnnotations, KV_RUNTIME_CLASS(CLineAnnotation));
        SerializeObArray(ar, m_graph.m_axisAnnotations, KV_RUNTIME_CLASS(CAxisAnnotation));
    }
    for (CGPoint* marker :
         {&m_graph.m_markerA, &m_graph.m_markerB, &m_graph.m_peakMarkerA, &m_graph.m_peakMarkerB})
        marker->Serialize(ar);
    // The axis count is not stored: the thirteen axes read their records in array order.
    for (CAxis* axis : m_graph.Axes) axis->Serialize(ar);
}

namespace {

// A chart font's record: bold, face, italic, underline.
void ExchangeFont(CArchive& ar, CGraphComponent::SChartFont& font) {
    ExchangeField(ar, font.bold);
    ExchangeField(ar, font.face);
    ExchangeField(ar, font.italic);
    ExchangeField(ar, font.underline);
}

} // namespace

// The items carry no tags here, so their order is the format: one inserted or moved shifts
// everything after it. Member prefixes do not count in the alphabetical order: m_nBubbleSize is
// filed under B and m_dNullDataValueX under N.
void CGraphModel::SerializeSettings(CArchive& ar) {
    ExchangeField(ar, m_graph.AxesAnnotSize);
    ExchangeField(ar, m_graph.BarWidth);
    ExchangeField(ar, m_graph.m_nBubbleSize);
    ExchangeField(ar, m_graph.DataPrecision);
    ExchangeField(ar, m_graph.DataShadows);
    ExchangeField(ar, m_graph.DeskColor);
    ExchangeField(ar, m_graph.FontSize);
    ExchangeField(ar, m_graph.FontSizeGlobal);
    ExchangeField(ar, m_graph.FontSizeLegend);
    ExchangeField(ar, m_graph.FontSizeTitle);
    ExchangeField(ar, m_graph.GraphBackColor);
    ExchangeField(ar, m_graph.GraphDataLabels);
    ExchangeField(ar, m_graph.GraphForeColor);
    ExchangeField(ar, m_graph.GridInFront);
    ExchangeField(ar, m_graph.GridLineControl);
    ExchangeField(ar, m_graph.GridStyle);
    // A font takes four consecutive items at this place in the order, filed under L for labelFont.
    ExchangeFont(ar, m_graph.m_labelFont);
    ExchangeField(ar, m_graph.LegendLocation);
    ExchangeField(ar, m_graph.LineGapThreshold);
    ExchangeField(ar, m_graph.LogScaleExpLabels);
    ExchangeField(ar, m_graph.LogTickThreshold);
    ExchangeField(ar, m_graph.LowerBoundText);
    ExchangeField(ar, m_graph.LowerBoundValue);
    ExchangeField(ar, m_graph.MainTitle);
    ExchangeFont(ar, m_graph.m_mainTitleFont);
    ExchangeField(ar, m_graph.NoGridLineMultiples);
    ExchangeField(ar, m_graph.m_dNullDataValueX);
    ExchangeField(ar, m_graph.m_dNullDataValueY);
    ExchangeField(ar, m_graph.NULLGaps);
    ExchangeField(ar, m_graph.PointSize);
    ExchangeField(ar, m_graph.ShadowColor);
    ExchangeField(ar, m_graph.SubTitle);
    ExchangeFont(ar, m_graph.m_subTitleFont);
    ExchangeField(ar, m_graph.TextColor);
    ExchangeField(ar, m_graph.UpperBoundText);
    ExchangeField(ar, m_graph.UpperBoundValue);
    ExchangeField(ar, m_graph.XAxisFrozen);
    ExchangeField(ar, m_graph.YAxisFrozen);
}
