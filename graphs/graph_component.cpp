#include "graphs/graph_component.h"

#include <algorithm>
#include <memory>

#include "core/string_ops.h"
#include "core/translation.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "pages/archive_forms.h"
#include "platform/critical_section.h"

KV_IMPLEMENT_SERIAL(CGraphComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr uint32_t kGraphVersion = 2;
// The format version from which the model follows the graph's version word.
constexpr uint32_t kModelLastFormat = 13;
constexpr int kSideAxes = 6;

std::unique_ptr<CAxis> MakeAxis(const std::string& name, const std::string& title) {
    auto axis = std::make_unique<CAxis>();
    axis->SetName(name);
    axis->m_strTitle = title;
    return axis;
}

} // namespace

CGraphComponent::CGraphComponent() {
    for (int i = 1; i <= kSideAxes; ++i)
        Axes.push_back(MakeAxis("LeftAxis" + std::to_string(i), "Left Axis " + std::to_string(i)).release());
    for (int i = 1; i <= kSideAxes; ++i) {
        auto axis = MakeAxis("RightAxis" + std::to_string(i), "Right Axis " + std::to_string(i));
        axis->m_bRightSide = 1;
        Axes.push_back(axis.release());
    }
    auto bottom = MakeAxis("BottomAxis", "Bottom Axis");
    bottom->m_bXAxis = 1;
    bottom->TimeWidth.m_strText = "60";
    bottom->UseTimeWidth = 1;
    bottom->PlottingStyle = kPlotDateTime;
    // Only the bottom axis has the time-width members.
    bottom->AddVariable("strTimeWidth", kMemberText, &bottom->TimeWidth.m_strText, 1, 1, 1, 1);
    bottom->AddVariable("TimeWidth", kMemberText, &bottom->TimeWidth.m_strText, 1, 1, 0, 0);
    bottom->AddVariable("UseTimeWidth", kMemberFlag, &bottom->UseTimeWidth, 1, 1, 1, 1);
    Axes.push_back(bottom.release());
    ApplyGraphSettings();
}

CGraphComponent::~CGraphComponent() {
    m_renderer.DestroyChart();
    DeleteModelArrays();
    DeleteAllObjects(Axes);
}

void CGraphComponent::DeleteModelArrays() {
    CSingleLock lock(&m_graphLock, true);
    DeleteAllObjects(Traces);
    DeleteAllObjects(m_lineAnnotations);
    DeleteAllObjects(m_axisAnnotations);
}

void CGraphComponent::Rebuild() {
    CComponent::Rebuild();
    {
        CSingleLock lock(&m_graphLock, true);
        for (CTrace* trace : Traces) trace->OnMemberChanged();
        for (CAxis* axis : Axes) axis->OnMemberChanged();
        for (CAxisAnnotation* annotation : m_axisAnnotations) annotation->OnMemberChanged();
        for (CLineAnnotation* annotation : m_lineAnnotations) annotation->OnMemberChanged();
    }
    ResetChart();
}

bool CGraphComponent::CheckTranslationStamp() {
    const uint64_t current = GetTranslationNumber();
    if (current == m_nTranslationStamp) return false;
    Rebuild();
    m_nTranslationStamp = current;
    return true;
}

// --- Traces and axes ---------------------------------------------------------------------

void CGraphComponent::CreateTrace(const std::string& yExpression, const std::string& xExpression, uint32_t color,
                                  const std::string& axisName, const std::string& scaleFrom,
                                  const std::string& scaleTo, int32_t autoScale) {
    CSingleLock lock(&m_graphLock, true);
    auto trace = std::make_unique<CTrace>();
    const auto named = std::find_if(Axes.rbegin(), Axes.rend(),
                                    [&](const CAxis* axis) { return IsSameName(axis->GetName(), axisName); });
    CAxis* axis = named != Axes.rend() ? *named : Axes.front();
    trace->YAxis = axis->m_strTitle;
    trace->YExpression.m_strText = yExpression;
    trace->XExpression.m_strText = xExpression;
    if (!trace->m_color.m_colors.empty()) trace->m_color.m_colors.front()->m_nColor = color;
    Traces.push_back(trace.get());
    trace.release();

    if (scaleFrom != scaleTo) {
        axis->ScaleFrom.m_strText = scaleFrom;
        axis->ScaleTo.m_strText = scaleTo;
    }
    const bool againstTime = IsSameName(xExpression, "Time");
    if (autoScale) {
        const std::string min = againstTime ? "Min(" : "MinCols(";
        const std::string max = againstTime ? "Max(" : "MaxCols(";
        axis->ScaleFrom.m_strText = min + yExpression + ")";
        axis->ScaleTo.m_strText = max + yExpression + ")";
    }
    axis->OnMemberChanged();
    for (CAxis* xAxis : Axes) {
        if (!xAxis->m_bXAxis) continue;
        if (againstTime) {
            xAxis->PlottingStyle = kPlotDateTime;
        } else {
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
    SetupAxes();
}

void CGraphComponent::RemoveAllTraces() {
    CSingleLock lock(&m_graphLock, true);
    DeleteAllObjects(Traces);
    SetupAxes();
}

bool CGraphComponent::GetXAxis(CAxis*& axis) {
    CSingleLock lock(&m_graphLock, true);
    const auto found = std::find_if(Axes.rbegin(), Axes.rend(), [](const CAxis* a) { return a->m_bXAxis != 0; });
    if (found == Axes.rend()) return false;
    axis = *found;
    return true;
}

bool CGraphComponent::FindAxisByTitle(const std::string& title, CAxis*& axis) {
    CSingleLock lock(&m_graphLock, true);
    const auto found = std::find_if(Axes.begin(), Axes.end(), [&](const CAxis* a) { return a->m_strTitle == title; });
    if (found == Axes.end()) return false;
    axis = *found;
    return true;
}

void CGraphComponent::ResetChart() {
    SetupAxes();
    ApplyGraphSettings();
}

// --- Interaction --------------------------------------------------------------------------

void CGraphComponent::KillFocus() {
    CComponent::KillFocus();
    BoxValid = 0;
}

bool CGraphComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    return CComponent::OnSetCursor(cursor, hitTest, message) || m_interactor.OnSetCursor(cursor);
}

// --- Markers ------------------------------------------------------------------------------

CGPoint& CGraphComponent::Marker(EMarker which) {
    switch (which) {
    case kMarkerB:
        return m_markerB;
    case kPeakMarkerA:
        return m_peakMarkerA;
    case kPeakMarkerB:
        return m_peakMarkerB;
    case kMarkerA:
        break;
    }
    return m_markerA;
}

bool CGraphComponent::IsTimeXAxis() {
    CAxis* axis = nullptr;
    return GetXAxis(axis) && axis->PlottingStyle == kPlotDateTime;
}

namespace {
// The read-out and peak lines below the graph: two lines of 14 pixels, as long as their
// text, which may run past the graph's right edge.
constexpr int32_t kReadOutLinesHeight = 2 * 14;
constexpr int32_t kReadOutLinesWidth = 1 << 20;
} // namespace

bool CGraphComponent::Invalidate() {
    if (!CComponent::Invalidate()) return false;
    return RequestPageView(EPageViewRequest::Invalidate, m_rect.left, m_rect.bottom,
                           m_rect.left + kReadOutLinesWidth, m_rect.bottom + kReadOutLinesHeight);
}

// --- Archive form --------------------------------------------------------------------------

void CGraphComponent::SerializeModel(CArchive& ar, bool dynamic) {
    if (dynamic) {
        SerializeObjectArray(ar, Traces, KV_RUNTIME_CLASS(CTrace));
        SerializeObjectArray(ar, m_lineAnnotations, KV_RUNTIME_CLASS(CLineAnnotation));
        SerializeObjectArray(ar, m_axisAnnotations, KV_RUNTIME_CLASS(CAxisAnnotation));
    } else {
        SerializeObArray(ar, Traces, KV_RUNTIME_CLASS(CTrace));
        SerializeObArray(ar, m_lineAnnotations, KV_RUNTIME_CLASS(CLineAnnotation));
        SerializeObArray(ar, m_axisAnnotations, KV_RUNTIME_CLASS(CAxisAnnotation));
    }
    for (CGPoint* marker : {&m_markerA, &m_markerB, &m_peakMarkerA, &m_peakMarkerB}) marker->Serialize(ar);
    // The axis count is not stored: the thirteen axes read their records in array order.
    for (CAxis* axis : Axes) axis->Serialize(ar);
}

void CGraphComponent::SerializeSettings(CArchive& ar) {
    ExchangeField(ar, AxesAnnotSize);
    ExchangeField(ar, BarWidth);
    ExchangeField(ar, m_nBubbleSize);
    ExchangeField(ar, DataPrecision);
    ExchangeField(ar, DataShadows);
    ExchangeField(ar, DeskColor);
    ExchangeField(ar, FontSize);
    ExchangeField(ar, FontSizeGlobal);
    ExchangeField(ar, FontSizeLegend);
    ExchangeField(ar, FontSizeTitle);
    ExchangeField(ar, GraphBackColor);
    ExchangeField(ar, GraphDataLabels);
    ExchangeField(ar, GraphForeColor);
    ExchangeField(ar, GridInFront);
    ExchangeField(ar, GridLineControl);
    ExchangeField(ar, GridStyle);
    ExchangeField(ar, m_labelFont.bold);
    ExchangeField(ar, m_labelFont.face);
    ExchangeField(ar, m_labelFont.italic);
    ExchangeField(ar, m_labelFont.underline);
    ExchangeField(ar, LegendLocation);
    ExchangeField(ar, LineGapThreshold);
    ExchangeField(ar, LogScaleExpLabels);
    ExchangeField(ar, LogTickThreshold);
    ExchangeField(ar, LowerBoundText);
    ExchangeField(ar, LowerBoundValue);
    ExchangeField(ar, MainTitle);
    ExchangeField(ar, m_mainTitleFont.bold);
    ExchangeField(ar, m_mainTitleFont.face);
    ExchangeField(ar, m_mainTitleFont.italic);
    ExchangeField(ar, m_mainTitleFont.underline);
    ExchangeField(ar, NoGridLineMultiples);
    ExchangeField(ar, m_dNullDataValueX);
    ExchangeField(ar, m_dNullDataValueY);
    ExchangeField(ar, NULLGaps);
    ExchangeField(ar, PointSize);
    ExchangeField(ar, ShadowColor);
    ExchangeField(ar, SubTitle);
    ExchangeField(ar, m_subTitleFont.bold);
    ExchangeField(ar, m_subTitleFont.face);
    ExchangeField(ar, m_subTitleFont.italic);
    ExchangeField(ar, m_subTitleFont.underline);
    ExchangeField(ar, TextColor);
    ExchangeField(ar, UpperBoundText);
    ExchangeField(ar, UpperBoundValue);
    ExchangeField(ar, XAxisFrozen);
    ExchangeField(ar, YAxisFrozen);
}

void CGraphComponent::Serialize(CArchive& ar) {
    CSingleLock lock(&m_graphLock, true);
    const bool modelLast = GetDocumentFormatVersion() >= kModelLastFormat;
    try {
        CComponent::Serialize(ar);
        if (ar.IsLoading()) DeleteModelArrays();
        if (!modelLast) SerializeModel(ar, false);
        uint32_t version = kGraphVersion; // read and ignored
        ExchangeField(ar, version);
        if (modelLast) SerializeModel(ar, true);
        SerializeSettings(ar);
    } catch (...) {
        // A half-read model is dropped; a failed write leaves the graph as it was.
        if (ar.IsLoading()) DeleteModelArrays();
        throw;
    }
    if (ar.IsStoring()) return;
    XAxisFrozen = 0;
    YAxisFrozen = 0;
    CComponent::OnMemberChanged();
    SetupAxes();
    ApplyGraphSettings();
}
