// How the graph answers the operator, as plain steps on its view state: the mouse (zoom
// box, pan, position read-out), the cursor, double-click, the context menu, the arrow keys,
// the graph commands with their states, the zooms, the analysis selection and the
// auto-scale. The windows' part (menus, status pane, cursor images) is reached through the
// hooks of graph_interaction.h.
//
// Locks: everything that writes the axes' scales, the time width or the freeze flags takes
// the graph lock, since renders on other threads read them.
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/command_line.h"
#include "core/number_format.h"
#include "core/string_ops.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "graphs/graph_interaction.h"
#include "pages/window_message.h"
#include "platform/critical_section.h"

using namespace graph_ui;

namespace {

// The start of an auto-scale: a range that any value widens.
constexpr double kResetLow = 9e300;
constexpr double kResetHigh = -9e300;
// The share of an auto-scaled Y axis's range added at either end.
constexpr double kAutoScaleMargin = 0.02;

// A hit rectangle holds the point when left <= x < right and top <= y < bottom; the empty
// rectangle of an axis that was never drawn holds none.
bool HitContains(const CAxis::SRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The smallest and largest of a value's numbers as the built-in MIN and MAX give them (the
// first column's); false for a value without numbers.
bool ValueRange(const CValue& value, double& low, double& high) {
    if (value.GetNumRowsCols() == 0) return false;
    CValue min;
    CValue max;
    CValue::MinAlong(value, min, 0);
    CValue::MaxAlong(value, max, 0);
    low = min.GetNumber();
    high = max.GetNumber();
    return !std::isnan(low) && !std::isnan(high);
}

// The smallest box the zoom commands act on is one pixel more than this either way; a
// box of at most this size less one is dropped at the button's release.
constexpr int32_t kLeastBox = 5;

// Virtual-key codes of the arrow keys.
constexpr uint32_t kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28;

// The property sheet's pages that a double-click opens.
constexpr int32_t kTracesPage = 0, kAxesPage = 1, kGeneralPage = 2, kAxisAnnotationsPage = 4, kLinesPage = 5;

std::string FormatTimeWidth(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// Widens the scale by b at both ends, as b / width of the width; a scale of zero width
// would divide by zero and stays as it is.
void Widen(CAxis& axis, double b) {
    const double width = axis.m_dCurrentScaleTo - axis.m_dCurrentScaleFrom;
    if (width == 0) return;
    const double k = b / width;
    axis.m_dCurrentScaleFrom -= k * width;
    axis.m_dCurrentScaleTo += k * width;
}

} // namespace

bool CGraphComponent::IsYAxisInUse(const CAxis& axis) {
    return !axis.m_bXAxis && axis.m_nChartAxis <= kMaxChartAxes;
}

bool CGraphComponent::PageToValues(const CAxis& axis, int32_t x, int32_t y, double& valueX, double& valueY) {
    const kvchart::HChart chart = GetChart();
    if (!chart) return false;
    int chartAxis = axis.m_bXAxis ? 0 : static_cast<int>(axis.m_nChartAxis);
    int px = x - m_rect.left;
    int py = y - m_rect.top;
    return ChartApi().Convert(chart, &chartAxis, &px, &py, &valueX, &valueY, axis.m_bXAxis ? 0 : axis.m_bRightSide, 0,
                              kvchart::kToValues) != 0;
}

// --- Mouse ---------------------------------------------------------------------------------------

bool CGraphComponent::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    m_nLastMouseFlags = flags;
    if (!m_rect.PtInRect({x, y})) {
        KillFocus();
        return false;
    }
    SetFocus();
    const bool shift = (flags & kMouseFlagShift) != 0;
    const bool control = (flags & kMouseFlagControl) != 0;
    if (shift && !control) {
        m_dragPoint[0] = x;
        m_dragPoint[1] = y;
    } else if (!shift && !control) {
        BoxX1 = BoxX2 = x;
        BoxY1 = BoxY2 = y;
        BoxValid = 1;
        BoxTracking = 1;
    }
    return true;
}

bool CGraphComponent::OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string&) {
    m_nLastMouseFlags = flags;
    m_dragPoint[0] = -1;
    if (!m_rect.PtInRect({x, y})) return false;
    if (BoxTracking) {
        BoxTracking = 0;
        if (BoxX1 > BoxX2) std::swap(BoxX1, BoxX2);
        if (BoxY1 > BoxY2) std::swap(BoxY1, BoxY2);
        // A plain click leaves no box.
        if (BoxX2 - BoxX1 < kLeastBox || BoxY2 - BoxY1 < kLeastBox) BoxValid = 0;
        Invalidate();
    }
    return true;
}

bool CGraphComponent::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    CSingleLock lock(&m_graphLock, true);
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    m_nLastMouseFlags = flags;
    if (!GetChart() || !m_rect.PtInRect({x, y})) {
        BoxTracking = 0;
        m_dragPoint[0] = x;
        m_dragPoint[1] = y;
        return false;
    }
    const bool leftButton = (flags & kMouseFlagLeftButton) != 0;
    if (leftButton && (flags & kMouseFlagShift) && m_dragPoint[0] != -1 && Pan(x, y))
        RequestPageView(EPageViewRequest::Redraw);
    m_dragPoint[0] = x;
    m_dragPoint[1] = y;
    if (BoxTracking && leftButton) {
        BoxX2 = x;
        BoxY2 = y;
        Invalidate();
    } else {
        BoxTracking = 0;
    }
    return ShowPosition(x, y);
}

bool CGraphComponent::Pan(int32_t x, int32_t y) {
    XAxisFrozen = 1;
    YAxisFrozen = 1;
    bool moved = false;
    double dragX = 0;
    double newX = 0;
    // Every Y axis in use moves, not only the one under the mouse: the data follow it.
    for (CAxis* axis : Axes) {
        if (!IsYAxisInUse(*axis)) continue;
        double fromX = 0, fromY = 0, toX = 0, toY = 0;
        if (!PageToValues(*axis, m_dragPoint[0], m_dragPoint[1], fromX, fromY) ||
            !PageToValues(*axis, x, y, toX, toY))
            continue;
        axis->m_dPreviousScaleFrom = axis->m_dCurrentScaleFrom;
        axis->m_dPreviousScaleTo = axis->m_dCurrentScaleTo;
        axis->m_dCurrentScaleFrom -= toY - fromY;
        axis->m_dCurrentScaleTo -= toY - fromY;
        moved = true;
        dragX = fromX;
        newX = toX;
    }
    CAxis* xAxis = nullptr;
    if (!moved || !GetXAxis(xAxis)) return moved;
    xAxis->m_dPreviousScaleFrom = xAxis->m_dCurrentScaleFrom;
    xAxis->m_dPreviousScaleTo = xAxis->m_dCurrentScaleTo;
    xAxis->m_dCurrentScaleFrom -= newX - dragX;
    xAxis->m_dCurrentScaleTo -= newX - dragX;
    return true;
}

bool CGraphComponent::ShowPosition(int32_t x, int32_t y) {
    const CAxis* axis = nullptr;
    if (m_markerA.m_bValid && m_markerA.m_nAxisIndex >= 0 && static_cast<size_t>(m_markerA.m_nAxisIndex) < Axes.size()) {
        axis = Axes[static_cast<size_t>(m_markerA.m_nAxisIndex)];
    } else {
        for (const CAxis* candidate : Axes)
            if (IsYAxisInUse(*candidate) && HitContains(candidate->m_hitRect, x - m_rect.left, y - m_rect.top)) {
                axis = candidate;
                break;
            }
    }
    double valueX = 0;
    double valueY = 0;
    if (!axis || !PageToValues(*axis, x, y, valueX, valueY)) return false;
    SetStatusText("Graph Pos X: " + FormatXValue(valueX) + ", Y: " + FormatNumber(valueY));
    return true;
}

bool CGraphComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    if (CComponent::OnSetCursor(cursor, hitTest, message)) return true;
    const bool shift = (m_nLastMouseFlags & kMouseFlagShift) != 0 ||
                       (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    const bool leftButton = (m_nLastMouseFlags & kMouseFlagLeftButton) != 0;
    if (shift && leftButton && m_dragPoint[0] != -1) {
        cursor = kCursorPanning;
    } else if (shift) {
        cursor = kCursorPanReady;
    } else if (BoxValid && m_nLastMouseX >= std::min(BoxX1, BoxX2) && m_nLastMouseX <= std::max(BoxX1, BoxX2) &&
               m_nLastMouseY >= std::min(BoxY1, BoxY2) && m_nLastMouseY <= std::max(BoxY1, BoxY2)) {
        cursor = kCursorOverBox;
    } else {
        return false;
    }
    return true;
}

bool CGraphComponent::OnLButtonDblClk(uint32_t, int32_t x, int32_t y) {
    const kvchart::HChart chart = GetChart();
    if (IsRuntimeMode() || !chart || !m_rect.PtInRect({x, y})) return false;
    kvchart::IChartApi& api = ChartApi();
    if (!api.HotSpotAt(chart, x - m_rect.left, y - m_rect.top)) return false;
    kvchart::SHotSpot spot;
    api.GetHotSpot(chart, kvchart::prop::kHotSpotRecord, &spot);
    std::string axisTitle;
    int32_t page = -1;
    switch (spot.kind) {
    case 1:
    case 3: page = kTracesPage; break;
    case 7:
    case 8: page = kAxisAnnotationsPage; break;
    case 9:
    case 10: page = kLinesPage; break;
    case 11:
    case 12: page = kGeneralPage; break;
    case 15:
    case 17: {
        page = kAxesPage;
        CSingleLock lock(&m_graphLock, true);
        for (const CAxis* axis : Axes)
            if (!axis->m_bXAxis && axis->m_nChartAxis == static_cast<uint32_t>(spot.data1) &&
                axis->m_bRightSide == spot.data2) {
                axisTitle = axis->m_strTitle;
                break;
            }
        break;
    }
    case 16:
    case 18: {
        page = kAxesPage;
        CSingleLock lock(&m_graphLock, true);
        const auto first = std::find_if(Axes.begin(), Axes.end(), [](const CAxis* a) { return a->m_bXAxis != 0; });
        if (first != Axes.end()) axisTitle = (*first)->m_strTitle;
        break;
    }
    default: return false;
    }
    return ShowPropertySheet(page, axisTitle);
}

bool CGraphComponent::OnContextMenu(int32_t x, int32_t y) {
    int32_t viewX = x;
    int32_t viewY = y;
    if (!ScreenToView(viewX, viewY)) return false;
    if (m_rect.PtInRect({viewX, viewY})) {
        if (!HasFocus()) SetFocus();
    } else if (!(x < 0 && HasFocus())) {
        // Only the menu key (a point of (-1, -1)) reaches a focused graph from elsewhere.
        return false;
    }
    m_menuPoint[0] = viewX;
    m_menuPoint[1] = viewY;
    const bool overBox = BoxValid && viewX >= BoxX1 && viewX <= BoxX2 && viewY >= BoxY1 && viewY <= BoxY2;
    const int menu = IsRuntimeMode() ? (overBox ? kMenuRuntimeZoom : kMenuRuntime) : (overBox ? kMenuZoom : kMenuDevelopment);
    ShowGraphMenu(menu, x, y);
    return true;
}

// --- Keys and focus ----------------------------------------------------------------------------

bool CGraphComponent::OnKeyDown(uint32_t key) {
    if (!HasFocus() || key < kKeyLeft || key > kKeyDown) return false;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const int32_t step = modifiers & Qt::ShiftModifier ? 15 : 1;
    const bool peaks = (modifiers & Qt::ControlModifier) != 0;
    const EMarker a = peaks ? kPeakMarkerA : kMarkerA;
    const EMarker b = peaks ? kPeakMarkerB : kMarkerB;
    switch (key) {
    case kKeyLeft: StepMarker(a, -step); break;
    case kKeyRight: StepMarker(a, step); break;
    case kKeyUp: StepMarker(b, step); break;
    case kKeyDown: StepMarker(b, -step); break;
    default: break;
    }
    Invalidate();
    return true;
}

void CGraphComponent::KillFocus() {
    CComponent::KillFocus();
    BoxValid = 0;
}

// --- Commands ----------------------------------------------------------------------------------

bool CGraphComponent::BoxAllowsZoom() const {
    return BoxValid && std::abs(BoxX2 - BoxX1) > kLeastBox && std::abs(BoxY2 - BoxY1) > kLeastBox;
}

void CGraphComponent::SaveScales() {
    CSingleLock lock(&m_graphLock, true);
    for (CAxis* axis : Axes) {
        axis->m_dPreviousScaleFrom = axis->m_dCurrentScaleFrom;
        axis->m_dPreviousScaleTo = axis->m_dCurrentScaleTo;
    }
}

void CGraphComponent::ZoomPrevious() {
    CSingleLock lock(&m_graphLock, true);
    for (CAxis* axis : Axes) {
        if (axis->m_dPreviousScaleFrom == axis->m_dPreviousScaleTo) continue;
        std::swap(axis->m_dCurrentScaleFrom, axis->m_dPreviousScaleFrom);
        std::swap(axis->m_dCurrentScaleTo, axis->m_dPreviousScaleTo);
    }
}

bool CGraphComponent::OnComponentCommand(uint32_t id) {
    if (!HasFocus()) return false;
    const auto zoom = [this](std::initializer_list<void (CGraphComponent::*)()> steps) {
        CSingleLock lock(&m_graphLock, true);
        SaveScales();
        for (auto step : steps) (this->*step)();
        BoxValid = 0;
    };
    const auto autoScale = [this](bool x, bool y, bool fromEnd) {
        SaveScales();
        AutoScale(x, y, fromEnd);
        BoxValid = 0;
    };
    const auto toggle = [this](int32_t& flag) {
        CSingleLock lock(&m_graphLock, true);
        flag = flag ? 0 : 1;
    };
    switch (id) {
    case kCapture: CaptureTraces(); break;
    case kFreezeY: toggle(YAxisFrozen); break;
    case kFreezeX: toggle(XAxisFrozen); break;
    case kFreezeBoth: {
        CSingleLock lock(&m_graphLock, true);
        const int32_t frozen = XAxisFrozen || YAxisFrozen ? 0 : 1;
        XAxisFrozen = YAxisFrozen = frozen;
        break;
    }
    case kExportPrint: PrintGraph(); break;
    case kZoomInHorizontal: zoom({&CGraphComponent::ZoomInHorizontal}); break;
    case kZoomInVertical: zoom({&CGraphComponent::ZoomInVertical}); break;
    case kZoomInBoth: zoom({&CGraphComponent::ZoomInHorizontal, &CGraphComponent::ZoomInVertical}); break;
    case kZoomOutHorizontal: zoom({&CGraphComponent::ZoomOutHorizontal}); break;
    case kZoomOutVertical: zoom({&CGraphComponent::ZoomOutVertical}); break;
    case kZoomOutBoth: zoom({&CGraphComponent::ZoomOutHorizontal, &CGraphComponent::ZoomOutVertical}); break;
    case kMarkerAAdd: PlaceMarker(m_menuPoint[0], m_menuPoint[1], kMarkerA); break;
    case kMarkerBAdd: PlaceMarker(m_menuPoint[0], m_menuPoint[1], kMarkerB); break;
    case kPeakMarkerAAdd: PlaceMarker(m_menuPoint[0], m_menuPoint[1], kPeakMarkerA); break;
    case kPeakMarkerBAdd: PlaceMarker(m_menuPoint[0], m_menuPoint[1], kPeakMarkerB); break;
    case kMarkerAClear: m_markerA.m_bValid = 0; break;
    case kMarkerBClear: m_markerB.m_bValid = 0; break;
    case kPeakMarkerAClear: m_peakMarkerA.m_bValid = 0; break;
    case kPeakMarkerBClear: m_peakMarkerB.m_bValid = 0; break;
    case kZoomPrevious:
        ZoomPrevious();
        BoxValid = 0;
        break;
    case kAutoScaleBoth: autoScale(true, true, false); break;
    case kAutoScaleX: autoScale(true, false, false); break;
    case kAutoScaleY: autoScale(false, true, false); break;
    case kAutoScaleFromBoth: autoScale(true, true, true); break;
    case kAutoScaleFromX: autoScale(true, false, true); break;
    case kAutoScaleFromY: autoScale(false, true, true); break;
    case kQuickAddTrace: QuickAddTrace(); break;
    case kZoomInTime: ZoomInTime(); break;
    case kZoomOutTime: ZoomOutTime(); break;
    case kMakeNaNRange: MakeNaN(m_markerA, m_markerB); break;
    case kMakeNaNMarkerA: MakeNaN(m_markerA, m_markerA); break;
    case kProperties: ShowPropertySheet(0, std::string()); break;
    default: return false;
    }
    return true;
}

bool CGraphComponent::OnUpdateComponentCommand(SCommandState& state) {
    if (!HasFocus()) return false;
    const bool timeAxis = IsTimeXAxis();
    const auto clearItem = [&](const CGPoint& marker) {
        // Handled only while the marker is set: the item then stays as it is (enabled).
        if (!marker.m_bValid) return false;
        state.enabled = true;
        return true;
    };
    switch (state.id) {
    case kCapture:
    case kExportPrint:
    case kZoomPrevious:
    case kAutoScaleBoth:
    case kQuickAddTrace:
    case kProperties:
    case kAutoScaleX:
    case kAutoScaleY:
    case kAutoScaleFromBoth:
    case kAutoScaleFromX:
    case kAutoScaleFromY: state.enabled = true; break;
    case kFreezeY:
        state.enabled = true;
        state.text = YAxisFrozen ? "Thaw &Y" : "Freeze &Y";
        break;
    case kFreezeX:
        state.enabled = true;
        state.text = XAxisFrozen ? "Thaw &X" : "Freeze &X";
        break;
    case kFreezeBoth:
        state.enabled = true;
        state.text = XAxisFrozen || YAxisFrozen ? "Thaw &All" : "Freeze &All";
        break;
    case kZoomInHorizontal:
    case kZoomInVertical:
    case kZoomInBoth:
    case kZoomOutHorizontal:
    case kZoomOutVertical:
    case kZoomOutBoth: state.enabled = BoxAllowsZoom(); break;
    case kZoomInTime:
    case kZoomOutTime: state.enabled = BoxAllowsZoom() && timeAxis; break;
    case kMarkerAAdd:
    case kMarkerBAdd:
    case kPeakMarkerAAdd:
    case kPeakMarkerBAdd: state.enabled = m_menuPoint[0] >= 0; break;
    case kMarkerAClear: return clearItem(m_markerA);
    case kMarkerBClear: return clearItem(m_markerB);
    case kPeakMarkerAClear: return clearItem(m_peakMarkerA);
    case kPeakMarkerBClear: return clearItem(m_peakMarkerB);
    case kMakeNaNRange:
        state.enabled = m_markerA.m_bValid && m_markerB.m_bValid &&
                        m_markerA.m_nTraceIndex == m_markerB.m_nTraceIndex && timeAxis;
        break;
    case kMakeNaNMarkerA: state.enabled = m_markerA.m_bValid && timeAxis; break;
    default: return false;
    }
    return true;
}

// --- Zooms ---------------------------------------------------------------------------------------

void CGraphComponent::ZoomInHorizontal() {
    CSingleLock lock(&m_graphLock, true);
    CAxis* xAxis = nullptr;
    double left = 0, right = 0, unused = 0;
    if (!BoxValid || !GetXAxis(xAxis) || !PageToValues(*xAxis, BoxX1, BoxY1, left, unused) ||
        !PageToValues(*xAxis, BoxX2, BoxY1, right, unused))
        return;
    XAxisFrozen = 1;
    for (CAxis* axis : Axes) {
        if (!axis->m_bXAxis) continue;
        axis->m_dCurrentScaleFrom = left;
        axis->m_dCurrentScaleTo = right;
    }
}

void CGraphComponent::ZoomOutHorizontal() {
    CSingleLock lock(&m_graphLock, true);
    CAxis* xAxis = nullptr;
    double left = 0, right = 0, unused = 0;
    if (!BoxValid || !GetXAxis(xAxis) || !PageToValues(*xAxis, BoxX1, BoxY1, left, unused) ||
        !PageToValues(*xAxis, BoxX2, BoxY1, right, unused))
        return;
    XAxisFrozen = 1;
    for (CAxis* axis : Axes)
        if (axis->m_bXAxis) Widen(*axis, right - left);
}

void CGraphComponent::ZoomInVertical() {
    CSingleLock lock(&m_graphLock, true);
    if (!BoxValid) return;
    YAxisFrozen = 1;
    for (CAxis* axis : Axes) {
        if (!IsYAxisInUse(*axis) || !HitContains(axis->m_hitRect, BoxX1 - m_rect.left, BoxY1 - m_rect.top)) continue;
        double unused = 0, top = 0, bottom = 0;
        if (!PageToValues(*axis, BoxX1, BoxY1, unused, top) || !PageToValues(*axis, BoxX1, BoxY2, unused, bottom))
            continue;
        axis->m_dCurrentScaleTo = top;
        axis->m_dCurrentScaleFrom = bottom;
    }
}

void CGraphComponent::ZoomOutVertical() {
    CSingleLock lock(&m_graphLock, true);
    if (!BoxValid) return;
    YAxisFrozen = 1;
    for (CAxis* axis : Axes) {
        if (!IsYAxisInUse(*axis) || !HitContains(axis->m_hitRect, BoxX1 - m_rect.left, BoxY1 - m_rect.top)) continue;
        double unused = 0, top = 0, bottom = 0;
        if (!PageToValues(*axis, BoxX1, BoxY1, unused, top) || !PageToValues(*axis, BoxX1, BoxY2, unused, bottom))
            continue;
        Widen(*axis, top - bottom);
    }
}

void CGraphComponent::ZoomInTime() {
    CSingleLock lock(&m_graphLock, true);
    CAxis* xAxis = nullptr;
    double left = 0, right = 0, unused = 0;
    if (!BoxValid || !GetXAxis(xAxis) || !PageToValues(*xAxis, BoxX1, BoxY1, left, unused) ||
        !PageToValues(*xAxis, BoxX2, BoxY1, right, unused))
        return;
    XAxisFrozen = 0;
    const double width = std::fabs(left - right) * 86400;
    if (!(width > 0)) return;
    xAxis->TimeWidth.m_strText = FormatTimeWidth(width);
    xAxis->TimeWidth.Discard();
}

void CGraphComponent::ZoomOutTime() {
    CSingleLock lock(&m_graphLock, true);
    CAxis* xAxis = nullptr;
    double left = 0, right = 0, unused = 0;
    if (!BoxValid || !GetXAxis(xAxis) || !PageToValues(*xAxis, BoxX1, BoxY1, left, unused) ||
        !PageToValues(*xAxis, BoxX2, BoxY1, right, unused))
        return;
    XAxisFrozen = 0;
    const double shown = xAxis->m_dCurrentScaleTo - xAxis->m_dCurrentScaleFrom;
    xAxis->TimeWidth.m_strText = FormatTimeWidth((2 * std::fabs(left - right) + shown) * 86400);
    xAxis->TimeWidth.Discard();
}

// --- The analysis selection ------------------------------------------------------------------

bool CGraphComponent::GetAnalysisSelection(SAnalysisSelection& selection) {
    if (!HasFocus()) return false;
    CSingleLock lock(&m_graphLock, true);
    selection.from = 0;
    selection.to = 0;
    selection.yExpression.clear();
    selection.xExpression.clear();
    const auto take = [&](size_t index) {
        selection.yExpression = Traces[index]->YExpression.m_strText;
        selection.xExpression = Traces[index]->XExpression.m_strText;
    };
    if (!m_markerA.m_bValid) {
        // The whole range of the only trace; with several the choice is not clear.
        if (Traces.size() != 1) return false;
        take(0);
        return true;
    }
    if (m_markerA.m_nTraceIndex >= 0 && static_cast<size_t>(m_markerA.m_nTraceIndex) < Traces.size())
        take(static_cast<size_t>(m_markerA.m_nTraceIndex));
    if (!m_markerB.m_bValid) return true;
    double from = std::min(m_markerA.m_dX, m_markerB.m_dX);
    double to = std::max(m_markerA.m_dX, m_markerB.m_dX);
    if (IsTimeXAxis()) {
        from = DateToTime(from);
        to = DateToTime(to);
    }
    selection.from = from;
    selection.to = to;
    return true;
}

// --- Auto-scale --------------------------------------------------------------------------------

void CGraphComponent::AutoScale(bool xAxis, bool yAxis, bool fromEnd) {
    if (xAxis) XAxisFrozen = 1;
    if (yAxis) YAxisFrozen = 1;
    const int32_t px = m_menuPoint[0] - m_rect.left;
    const int32_t py = m_menuPoint[1] - m_rect.top;
    CSingleLock lock(&m_graphLock, true);
    CAxis* theXAxis = nullptr;
    const bool hasXAxis = GetXAxis(theXAxis);
    const auto underPoint = [&](const CAxis& axis) { return HitContains(axis.m_hitRect, px, py); };
    const auto reset = [](CAxis& axis) {
        axis.m_dCurrentScaleFrom = kResetLow;
        axis.m_dCurrentScaleTo = kResetHigh;
    };
    if (xAxis && hasXAxis) reset(*theXAxis);
    if (yAxis)
        for (CAxis* axis : Axes)
            if (axis != theXAxis && underPoint(*axis)) reset(*axis);
    if (!hasXAxis) return;
    const bool dateAxis = theXAxis->PlottingStyle == kPlotDateTime;

    for (CTrace* trace : Traces) {
        CAxis* axis = nullptr;
        if (!FindAxisByTitle(trace->YAxis, axis)) continue;
        if (!xAxis && !underPoint(*axis)) continue;
        const bool againstTime = IsSameName(trace->XExpression.m_strText, "Time");
        const bool pointNumbers = trace->XExpression.m_strText.empty();
        CValue x;
        CValue y;
        if (!againstTime && !pointNumbers) EvaluateGraphExpression(trace->XExpression, *this, nullptr, x);
        if (!EvaluateGraphExpression(trace->YExpression, *this, &x, y)) continue;
        y.Unroll();
        if (againstTime) {
            if (!x.SetFromTimes(y)) x.Clear();
        } else if (pointNumbers) {
            std::vector<double> numbers(y.GetRows());
            for (uint32_t row = 0; row < y.GetRows(); ++row) numbers[row] = row;
            x.SetFromDoubleArrays(numbers, y.GetRows(), 1, 1);
        }
        double low = 0;
        double high = 0;
        if (yAxis && ValueRange(y, low, high)) {
            axis->m_dCurrentScaleFrom = std::min(axis->m_dCurrentScaleFrom, low);
            axis->m_dCurrentScaleTo = std::max(axis->m_dCurrentScaleTo, high);
        }
        if (ValueRange(x, low, high)) {
            if (dateAxis) {
                low = TimeToDate(low);
                high = TimeToDate(high);
            }
            theXAxis->m_dCurrentScaleFrom = std::min(theXAxis->m_dCurrentScaleFrom, low);
            theXAxis->m_dCurrentScaleTo = std::max(theXAxis->m_dCurrentScaleTo, high);
        }
    }

    // The margin: only the Y axes under the point that were reset (the X axis has no area).
    if (yAxis)
        for (CAxis* axis : Axes) {
            if (axis == theXAxis || !underPoint(*axis)) continue;
            const double d = (axis->m_dCurrentScaleTo - axis->m_dCurrentScaleFrom) * kAutoScaleMargin;
            axis->m_dCurrentScaleTo += d;
            axis->m_dCurrentScaleFrom -= d;
        }

    if (!fromEnd) return;
    const auto fixEnd = [&](CAxis& axis, bool isX) {
        CValue result;
        if (!EvaluateGraphExpression(axis.AutoScaleFrom, *this, nullptr, result)) return;
        double v = result.GetNumber();
        if (isX && dateAxis) v = TimeToDate(v);
        if (v <= axis.m_dCurrentScaleTo)
            axis.m_dCurrentScaleFrom = v;
        else
            axis.m_dCurrentScaleTo = v;
    };
    if (xAxis) fixEnd(*theXAxis, true);
    if (yAxis)
        for (CAxis* axis : Axes)
            if (axis != theXAxis && (xAxis || underPoint(*axis))) fixEnd(*axis, false);
}
