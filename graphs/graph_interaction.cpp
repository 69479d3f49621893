// The graph's interaction part: how the graph answers the operator, as plain steps on its
// view state: the mouse (zoom box, pan, position read-out), the cursor, double-click, the
// context menu, the arrow keys, the graph commands with their states, the zooms, the
// analysis selection and the auto-scale. The windows' part (menus, status pane, cursor
// images) is reached through the hooks of graph_interaction.h.
//
// Locks: everything that writes the axes' scales, the time width or the freeze flags takes
// the graph lock, since renders on other threads read them; the auto-scale, which
// evaluates the traces' expressions, takes the page's draw lock before it, in the order of
// graph_component.h.
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
#include "graphs/graph_interactor.h"
#include "pages/window_message.h"
#include "platform/critical_section.h"

using namespace graph_ui;

namespace {

// The start of an auto-scale: a range that any value widens.
constexpr double kResetLow = 9e300;
// The pair is deliberately inverted, low above high, so the first value met sets both ends: for
// data from 3 to 7, min(9e300, 3) gives 3 and max(-9e300, 7) gives 7.
constexpr double kResetHigh = -9e300;
// The share of an auto-scaled Y axis's range added at either end.
constexpr double kAutoScaleMargin = 0.02;

// A hit rectangle holds the point when left <= x < right and top <= y < bottom; the empty
// rectangle of an axis that was never drawn holds none.
bool HitContains(const CAxis::SRect& r, int32_t x, int32_t y) {
    // The rectangles are relative to the graph's top left corner, so callers subtract m_rect.left
    // and m_rect.top from page coordinates first. With the far edges excluded, two axes whose
    // rectangles touch do not both claim a point on the shared edge.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The smallest and largest of a value's numbers as the built-in MIN and MAX give them (the
// first column's); false for a value without numbers.
bool ValueRange(const CValue& value, double& low, double& high) {
    // Low and high stay untouched for an empty value, but they are already overwritten when the
    // NaN test below fails, so a caller may use them only on true.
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
    // For a scale of 0 to 10 and b = 5, k is 0.5 and the scale becomes -5 to 15: each end moves by
    // the full b, so the width grows by twice b.
    const double width = axis.m_dCurrentScaleTo - axis.m_dCurrentScaleFrom;
    if (width == 0) return;
    const double k = b / width;
    axis.m_dCurrentScaleFrom -= k * width;
    axis.m_dCurrentScaleTo += k * width;
}

} // namespace

// Pan, the axis search in ShowPosition and ForAxesUnderBox filter with this before they convert a
// point, because the conversion passes the axis's chart number on to the chart.
bool CGraphInteractor::IsYAxisInUse(const CAxis& axis) {
    return !axis.m_bXAxis && axis.m_nChartAxis <= CGraphComponent::kMaxChartAxes;
}

// Converts a page point to axis values through the chart; false without a chart or when the chart
// refuses. The chart counts pixels from the graph's corner, so with the graph's left edge at 100 a
// page x of 150 is passed as 50. An X axis is converted against chart axis 0 on the left side, so
// only valueX tells anything about it.
bool CGraphInteractor::PageToValues(const CAxis& axis, int32_t x, int32_t y, double& valueX, double& valueY) {
    const kvchart::HChart chart = m_graph.GetChart();
    if (!chart) return false;
    int chartAxis = axis.m_bXAxis ? 0 : static_cast<int>(axis.m_nChartAxis);
    int px = x - m_graph.m_rect.left;
    int py = y - m_graph.m_rect.top;
    return m_graph.ChartApi().Convert(chart, &chartAxis, &px, &py, &valueX, &valueY,
                                      axis.m_bXAxis ? 0 : axis.m_bRightSide, 0, kvchart::kToValues) != 0;
}

// --- Mouse ---------------------------------------------------------------------------------------

bool CGraphInteractor::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    // Kept for presses outside the graph too, because OnSetCursor gets no flags of its own and
    // decides from the last ones seen.
    m_nLastMouseFlags = flags;
    if (!m_graph.m_rect.PtInRect({x, y})) {
        // The keys, the commands and the analysis selection answer only a focused graph, so a
        // press elsewhere also switches those off.
        m_graph.KillFocus();
        return false;
    }
    m_graph.SetFocus();
    const bool shift = (flags & kMouseFlagShift) != 0;
    const bool control = (flags & kMouseFlagControl) != 0;
    // Shift alone sets the point a pan starts from, a plain press starts a zoom box, and a press
    // with Control only takes the focus.
    if (shift && !control) {
        m_graph.m_dragPoint[0] = x;
        m_graph.m_dragPoint[1] = y;
    } else if (!shift && !control) {
        m_graph.BoxX1 = m_graph.BoxX2 = x;
        m_graph.BoxY1 = m_graph.BoxY2 = y;
        // The box counts as valid from the press on, though it still has no size; the release
        // decides whether it stays.
        m_graph.BoxValid = 1;
        m_graph.BoxTracking = 1;
    }
    return true;
}

// Ends a pan or a box drag. The pan point is cleared before the position test, so a release
// outside the graph clears it as well.
bool CGraphInteractor::OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string&) {
    m_nLastMouseFlags = flags;
    // A first coordinate of -1 means that there is no point to pan from; OnMouseMove and
    // OnSetCursor test for it.
    m_graph.m_dragPoint[0] = -1;
    if (!m_graph.m_rect.PtInRect({x, y})) return false;
    if (m_graph.BoxTracking) {
        m_graph.BoxTracking = 0;
        // Puts the corners in order, so that BoxX1, BoxY1 is the top left one: a drag from (200,
        // 150) to (120, 90) ends as 120 to 200 and 90 to 150. OnContextMenu and the zooms rely on
        // this order.
        if (m_graph.BoxX1 > m_graph.BoxX2) std::swap(m_graph.BoxX1, m_graph.BoxX2);
        if (m_graph.BoxY1 > m_graph.BoxY2) std::swap(m_graph.BoxY1, m_graph.BoxY2);
        // A plain click leaves no box.
        if (m_graph.BoxX2 - m_graph.BoxX1 < kLeastBox || m_graph.BoxY2 - m_graph.BoxY1 < kLeastBox)
            m_graph.BoxValid = 0;
        m_graph.Invalidate();
    }
    return true;
}

// Holds the graph lock throughout, because Pan writes scales and freeze flags and takes no lock
// itself.
bool CGraphInteractor::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    m_graph.m_nLastMouseX = x;
    m_graph.m_nLastMouseY = y;
    m_nLastMouseFlags = flags;
    if (!m_graph.GetChart() || !m_graph.m_rect.PtInRect({x, y})) {
        // Leaving the graph ends the tracking but keeps BoxValid, so the box drawn so far remains.
        // The drag point still follows the mouse, so a pan that comes back in continues from the
        // last position instead of jumping.
        m_graph.BoxTracking = 0;
        m_graph.m_dragPoint[0] = x;
        m_graph.m_dragPoint[1] = y;
        return false;
    }
    const bool leftButton = (flags & kMouseFlagLeftButton) != 0;
    if (leftButton && (flags & kMouseFlagShift) && m_graph.m_dragPoint[0] != -1 && Pan(x, y))
        RequestPageView(EPageViewRequest::Redraw);
    // Must come after Pan, which measures from the old point; stored earlier, both points would be
    // the same and nothing would move.
    m_graph.m_dragPoint[0] = x;
    m_graph.m_dragPoint[1] = y;
    if (m_graph.BoxTracking && leftButton) {
        // Only the second corner follows the mouse, and it may lie left of or above the first
        // until the release sorts them.
        m_graph.BoxX2 = x;
        m_graph.BoxY2 = y;
        m_graph.Invalidate();
    } else {
        // A move without the left button ends the tracking, which covers a release that this graph
        // did not get.
        m_graph.BoxTracking = 0;
    }
    return ShowPosition(x, y);
}

// Shifts the scales by the distance between the last drag point and the new one, in axis values.
// The caller holds the graph lock. Returns whether any scale changed, so that a redraw is asked
// for only then. Both directions are frozen even when nothing moves.
bool CGraphInteractor::Pan(int32_t x, int32_t y) {
    m_graph.XAxisFrozen = 1;
    m_graph.YAxisFrozen = 1;
    bool moved = false;
    double dragX = 0;
    double newX = 0;
    // Every Y axis in use moves, not only the one under the mouse: the data follow it.
    for (CAxis* axis : m_graph.Axes) {
        if (!IsYAxisInUse(*axis)) continue;
        double fromX = 0, fromY = 0, toX = 0, toY = 0;
        if (!PageToValues(*axis, m_graph.m_dragPoint[0], m_graph.m_dragPoint[1], fromX, fromY) ||
            !PageToValues(*axis, x, y, toX, toY))
            continue;
        // Saved on each mouse step, so ZoomPrevious after a pan goes back by the last step.
        axis->m_dPreviousScaleFrom = axis->m_dCurrentScaleFrom;
        axis->m_dPreviousScaleTo = axis->m_dCurrentScaleTo;
        // The scale moves against the mouse: with 0 to 10 shown and a drag from value 4 to value
        // 6, it becomes -2 to 8, and the value 4 now lies where 6 was.
        axis->m_dCurrentScaleFrom -= toY - fromY;
        axis->m_dCurrentScaleTo -= toY - fromY;
        moved = true;
        // The X shift is taken from a Y axis's conversion, which yields both values. Without a
        // usable Y axis the X axis therefore does not move either.
        dragX = fromX;
        newX = toX;
    }
    CAxis* xAxis = nullptr;
    // Without an X axis the Y scales may still have moved, so the answer is moved and not false.
    if (!moved || !m_graph.GetXAxis(xAxis)) return moved;
    xAxis->m_dPreviousScaleFrom = xAxis->m_dCurrentScaleFrom;
    xAxis->m_dPreviousScaleTo = xAxis->m_dCurrentScaleTo;
    xAxis->m_dCurrentScaleFrom -= newX - dragX;
    xAxis->m_dCurrentScaleTo -= newX - dragX;
    return true;
}

// Reads out the values at the mouse on one Y axis: marker A's axis while that marker is set,
// otherwise the first one in use whose rectangle holds the point. Without an axis or a conversion
// it returns false and leaves the status text as it was.
bool CGraphInteractor::ShowPosition(int32_t x, int32_t y) {
    const CAxis* axis = nullptr;
    if (m_graph.m_markerA.m_bValid && m_graph.m_markerA.m_nAxisIndex >= 0 &&
        static_cast<size_t>(m_graph.m_markerA.m_nAxisIndex) < m_graph.Axes.size()) {
        // The marker keeps only an index, so it is checked against the present number of axes
        // before use.
        axis = m_graph.Axes[static_cast<size_t>(m_graph.m_markerA.m_nAxisIndex)];
    } else {
        for (const CAxis* candidate : m_graph.Axes)
            if (IsYAxisInUse(*candidate) &&
                HitContains(candidate->m_hitRect, x - m_graph.m_rect.left, y - m_graph.m_rect.top)) {
                axis = candidate;
                break;
            }
    }
    double valueX = 0;
    double valueY = 0;
    if (!axis || !PageToValues(*axis, x, y, valueX, valueY)) return false;
    SetStatusText("Graph Pos X: " + m_graph.FormatXValue(valueX) + ", Y: " + FormatNumber(valueY));
    return true;
}

bool CGraphInteractor::OnSetCursor(int32_t& cursor) {
    // The keyboard is asked as well as the last mouse flags, so that pressing Shift without moving
    // the mouse already counts.
    const bool shift = (m_nLastMouseFlags & kMouseFlagShift) != 0 ||
                       (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    const bool leftButton = (m_nLastMouseFlags & kMouseFlagLeftButton) != 0;
    if (shift && leftButton && m_graph.m_dragPoint[0] != -1) {
        cursor = kCursorPanning;
    } else if (shift) {
        // Shift is tested before the box, so the pan cursor wins while the mouse is over a box.
        cursor = kCursorPanReady;
    } else if (m_graph.BoxValid && m_graph.m_nLastMouseX >= std::min(m_graph.BoxX1, m_graph.BoxX2) &&
               m_graph.m_nLastMouseX <= std::max(m_graph.BoxX1, m_graph.BoxX2) &&
               m_graph.m_nLastMouseY >= std::min(m_graph.BoxY1, m_graph.BoxY2) &&
               m_graph.m_nLastMouseY <= std::max(m_graph.BoxY1, m_graph.BoxY2)) {
        cursor = kCursorOverBox;
    } else {
        // The cursor argument is left unset here; the caller may use it only on true.
        return false;
    }
    return true;
}

// Opens the property sheet on the page that belongs to the chart element under the mouse. Does
// nothing in runtime mode, or where the chart reports no element or one of a kind not listed
// below.
bool CGraphInteractor::OnLButtonDblClk(uint32_t, int32_t x, int32_t y) {
    const kvchart::HChart chart = m_graph.GetChart();
    if (IsRuntimeMode() || !chart || !m_graph.m_rect.PtInRect({x, y})) return false;
    kvchart::IChartApi& api = m_graph.ChartApi();
    // The hit test has to succeed before the record is read, since the record describes the
    // element it found.
    if (!api.HotSpotAt(chart, x - m_graph.m_rect.left, y - m_graph.m_rect.top)) return false;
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
        // Held for the search only: the block ends before the property sheet opens, so the sheet
        // does not run under this lock.
        CSingleLock lock(&m_graph.m_graphLock, true);
        for (const CAxis* axis : m_graph.Axes)
            if (!axis->m_bXAxis && axis->m_nChartAxis == static_cast<uint32_t>(spot.data1) &&
                axis->m_bRightSide == spot.data2) {
                // The title tells the sheet which axis is meant. Chart number and side must both
                // match; when no axis does, the title stays empty and the page opens all the same.
                axisTitle = axis->m_strTitle;
                break;
            }
        break;
    }
    case 16:
    case 18: {
        page = kAxesPage;
        CSingleLock lock(&m_graph.m_graphLock, true);
        const auto first = std::find_if(m_graph.Axes.begin(), m_graph.Axes.end(),
                                        [](const CAxis* a) { return a->m_bXAxis != 0; });
        if (first != m_graph.Axes.end()) axisTitle = (*first)->m_strTitle;
        break;
    }
    default: return false;
    }
    return m_graph.ShowPropertySheet(page, axisTitle);
}

// The point arrives in screen coordinates. The converted copy serves the hit tests and is
// remembered, while the menu is shown at the original point.
bool CGraphInteractor::OnContextMenu(int32_t x, int32_t y) {
    int32_t viewX = x;
    int32_t viewY = y;
    if (!ScreenToView(viewX, viewY)) return false;
    if (m_graph.m_rect.PtInRect({viewX, viewY})) {
        if (!m_graph.HasFocus()) m_graph.SetFocus();
    } else if (!(x < 0 && m_graph.HasFocus())) {
        // Only the menu key (a point of (-1, -1)) reaches a focused graph from elsewhere.
        return false;
    }
    // Remembered because the command arrives after the menu has closed: the marker commands place
    // their marker here, and the auto-scale picks the Y axes under this point.
    m_graph.m_menuPoint[0] = viewX;
    m_graph.m_menuPoint[1] = viewY;
    // Compares without sorting the corners, which the button's release has already put in order.
    const bool overBox = m_graph.BoxValid && viewX >= m_graph.BoxX1 && viewX <= m_graph.BoxX2 &&
                         viewY >= m_graph.BoxY1 && viewY <= m_graph.BoxY2;
    const int menu = IsRuntimeMode() ? (overBox ? kMenuRuntimeZoom : kMenuRuntime) : (overBox ? kMenuZoom : kMenuDevelopment);
    ShowGraphMenu(menu, x, y);
    return true;
}

// --- Keys and focus ----------------------------------------------------------------------------

bool CGraphInteractor::OnKeyDown(uint32_t key) {
    // The four arrow codes are consecutive, 0x25 to 0x28, so a range test covers them.
    if (!m_graph.HasFocus() || key < kKeyLeft || key > kKeyDown) return false;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    // Shift moves a marker by 15 instead of 1, and Control picks the peak markers in place of the
    // plain ones. Left and right step marker A, up and down step marker B, with up as the forward
    // direction.
    const int32_t step = modifiers & Qt::ShiftModifier ? 15 : 1;
    const bool peaks = (modifiers & Qt::ControlModifier) != 0;
    const CGraphComponent::EMarker a = peaks ? CGraphComponent::kPeakMarkerA : CGraphComponent::kMarkerA;
    const CGraphComponent::EMarker b = peaks ? CGraphComponent::kPeakMarkerB : CGraphComponent::kMarkerB;
    switch (key) {
    case kKeyLeft: m_graph.StepMarker(a, -step); break;
    case kKeyRight: m_graph.StepMarker(a, step); break;
    case kKeyUp: m_graph.StepMarker(b, step); break;
    case kKeyDown: m_graph.StepMarker(b, -step); break;
    default: break;
    }
    m_graph.Invalidate();
    return true;
}

// --- Commands ----------------------------------------------------------------------------------

bool CGraphInteractor::BoxAllowsZoom() const {
    // Stricter than the test at the release: a box exactly 5 pixels wide stays valid but offers no
    // zoom, and 6 pixels are enough. The absolute values allow for a box still being dragged,
    // whose corners may be reversed.
    return m_graph.BoxValid && std::abs(m_graph.BoxX2 - m_graph.BoxX1) > kLeastBox &&
           std::abs(m_graph.BoxY2 - m_graph.BoxY1) > kLeastBox;
}

// Keeps the present scales of all axes for ZoomPrevious. It has to run before a command changes
// them, and only one earlier state is kept.
void CGraphInteractor::SaveScales() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    for (CAxis* axis : m_graph.Axes) {
        axis->m_dPreviousScaleFrom = axis->m_dCurrentScaleFrom;
        axis->m_dPreviousScaleTo = axis->m_dCurrentScaleTo;
    }
}

// Swaps rather than copies, so that running it twice returns to the start: 2 to 4 now and 0 to 10
// before become 0 to 10 now and 2 to 4 before.
void CGraphInteractor::ZoomPrevious() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    for (CAxis* axis : m_graph.Axes) {
        // Equal ends mean that there is no earlier range to show; swapping them in would give the
        // axis a scale of zero width.
        if (axis->m_dPreviousScaleFrom == axis->m_dPreviousScaleTo) continue;
        std::swap(axis->m_dCurrentScaleFrom, axis->m_dPreviousScaleFrom);
        std::swap(axis->m_dCurrentScaleTo, axis->m_dPreviousScaleTo);
    }
}

bool CGraphInteractor::OnComponentCommand(uint32_t id) {
    if (!m_graph.HasFocus()) return false;
    const auto zoom = [this](std::initializer_list<void (CGraphInteractor::*)()> steps) {
        // One lock around saving and all steps, so that a render does not see a zoom half done.
        // SaveScales and the steps take the same lock again, so it has to be re-entrant. The box
        // is dropped last because the steps read it.
        CSingleLock lock(&m_graph.m_graphLock, true);
        SaveScales();
        for (auto step : steps) (this->*step)();
        m_graph.BoxValid = 0;
    };
    // Takes no graph lock around the calls, unlike the zooms: AutoScale needs the draw lock first,
    // and holding the graph lock here would reverse that order.
    const auto autoScale = [this](bool x, bool y, bool fromEnd) {
        SaveScales();
        AutoScale(x, y, fromEnd);
        m_graph.BoxValid = 0;
    };
    const int32_t* menu = m_graph.m_menuPoint;
    const auto toggle = [this](int32_t& flag) {
        CSingleLock lock(&m_graph.m_graphLock, true);
        flag = flag ? 0 : 1;
    };
    switch (id) {
    case kCapture: m_graph.CaptureTraces(); break;
    case kFreezeY: toggle(m_graph.YAxisFrozen); break;
    case kFreezeX: toggle(m_graph.XAxisFrozen); break;
    case kFreezeBoth: {
        CSingleLock lock(&m_graph.m_graphLock, true);
        // One frozen axis is enough to thaw both: with X frozen and Y free, both end up free. Only
        // when neither is frozen are both frozen.
        const int32_t frozen = m_graph.XAxisFrozen || m_graph.YAxisFrozen ? 0 : 1;
        m_graph.XAxisFrozen = m_graph.YAxisFrozen = frozen;
        break;
    }
    case kExportPrint: m_graph.PrintGraph(); break;
    case kZoomInHorizontal: zoom({&CGraphInteractor::ZoomInHorizontal}); break;
    case kZoomInVertical: zoom({&CGraphInteractor::ZoomInVertical}); break;
    case kZoomInBoth: zoom({&CGraphInteractor::ZoomInHorizontal, &CGraphInteractor::ZoomInVertical}); break;
    case kZoomOutHorizontal: zoom({&CGraphInteractor::ZoomOutHorizontal}); break;
    case kZoomOutVertical: zoom({&CGraphInteractor::ZoomOutVertical}); break;
    case kZoomOutBoth:
        zoom({&CGraphInteractor::ZoomOutHorizontal, &CGraphInteractor::ZoomOutVertical});
        break;
    case kMarkerAAdd: m_graph.PlaceMarker(menu[0], menu[1], CGraphComponent::kMarkerA); break;
    case kMarkerBAdd: m_graph.PlaceMarker(menu[0], menu[1], CGraphComponent::kMarkerB); break;
    case kPeakMarkerAAdd: m_graph.PlaceMarker(menu[0], menu[1], CGraphComponent::kPeakMarkerA); break;
    case kPeakMarkerBAdd: m_graph.PlaceMarker(menu[0], menu[1], CGraphComponent::kPeakMarkerB); break;
    case kMarkerAClear: m_graph.m_markerA.m_bValid = 0; break;
    case kMarkerBClear: m_graph.m_markerB.m_bValid = 0; break;
    case kPeakMarkerAClear: m_graph.m_peakMarkerA.m_bValid = 0; break;
    case kPeakMarkerBClear: m_graph.m_peakMarkerB.m_bValid = 0; break;
    // Does not go through the zoom helper, whose SaveScales would overwrite the very scales that
    // are to come back.
    case kZoomPrevious:
        ZoomPrevious();
        m_graph.BoxValid = 0;
        break;
    case kAutoScaleBoth: autoScale(true, true, false); break;
    case kAutoScaleX: autoScale(true, false, false); break;
    case kAutoScaleY: autoScale(false, true, false); break;
    case kAutoScaleFromBoth: autoScale(true, true, true); break;
    case kAutoScaleFromX: autoScale(true, false, true); break;
    case kAutoScaleFromY: autoScale(false, true, true); break;
    case kQuickAddTrace: m_graph.QuickAddTrace(); break;
    // The time zooms rewrite the time width instead of the scales, so no scales are saved for them
    // and the box stays.
    case kZoomInTime: ZoomInTime(); break;
    case kZoomOutTime: ZoomOutTime(); break;
    case kMakeNaNRange: m_graph.MakeNaN(m_graph.m_markerA, m_graph.m_markerB); break;
    // The same marker as both ends limits the range to that one marker.
    case kMakeNaNMarkerA: m_graph.MakeNaN(m_graph.m_markerA, m_graph.m_markerA); break;
    case kProperties: m_graph.ShowPropertySheet(0, std::string()); break;
    default: return false;
    }
    return true;
}

// Sets the state of a menu item; false means that the item is not handled here. The conditions
// follow what the commands need, such as a box for the zooms.
bool CGraphInteractor::OnUpdateComponentCommand(SCommandState& state) {
    if (!m_graph.HasFocus()) return false;
    const bool timeAxis = m_graph.IsTimeXAxis();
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
        // The text names what the command will do next, not the present state.
        state.text = m_graph.YAxisFrozen ? "Thaw &Y" : "Freeze &Y";
        break;
    case kFreezeX:
        state.enabled = true;
        state.text = m_graph.XAxisFrozen ? "Thaw &X" : "Freeze &X";
        break;
    case kFreezeBoth:
        state.enabled = true;
        // Uses the same either-is-frozen rule as the command, so that text and effect agree.
        state.text = m_graph.XAxisFrozen || m_graph.YAxisFrozen ? "Thaw &All" : "Freeze &All";
        break;
    case kZoomInHorizontal:
    case kZoomInVertical:
    case kZoomInBoth:
    case kZoomOutHorizontal:
    case kZoomOutVertical:
    case kZoomOutBoth: state.enabled = BoxAllowsZoom(); break;
    case kZoomInTime:
    // The time zooms turn a width on the X axis into seconds, which has a meaning only on a time
    // axis.
    case kZoomOutTime: state.enabled = BoxAllowsZoom() && timeAxis; break;
    case kMarkerAAdd:
    case kMarkerBAdd:
    case kPeakMarkerAAdd:
    // Markers are placed at the remembered menu point, so a negative x there disables the items.
    case kPeakMarkerBAdd: state.enabled = m_graph.m_menuPoint[0] >= 0; break;
    case kMarkerAClear: return clearItem(m_graph.m_markerA);
    case kMarkerBClear: return clearItem(m_graph.m_markerB);
    case kPeakMarkerAClear: return clearItem(m_graph.m_peakMarkerA);
    case kPeakMarkerBClear: return clearItem(m_graph.m_peakMarkerB);
    case kMakeNaNRange:
        // A range needs both of its ends on one trace, hence the comparison of the trace indices.
        state.enabled = m_graph.m_markerA.m_bValid && m_graph.m_markerB.m_bValid &&
                        m_graph.m_markerA.m_nTraceIndex == m_graph.m_markerB.m_nTraceIndex && timeAxis;
        break;
    case kMakeNaNMarkerA: state.enabled = m_graph.m_markerA.m_bValid && timeAxis; break;
    default: return false;
    }
    return true;
}

// --- Zooms ---------------------------------------------------------------------------------------

bool CGraphInteractor::BoxXValues(CAxis*& xAxis, double& left, double& right) {
    double unused = 0;
    // The order matters: GetXAxis fills xAxis before the conversions use it. On false, left and
    // right may be only partly set.
    return m_graph.BoxValid && m_graph.GetXAxis(xAxis) &&
           PageToValues(*xAxis, m_graph.BoxX1, m_graph.BoxY1, left, unused) &&
           PageToValues(*xAxis, m_graph.BoxX2, m_graph.BoxY1, right, unused);
}

// Calls apply for the Y axes whose rectangle holds the box's first corner, with the values at the
// box's upper and lower edge. An axis that the box merely reaches into is left out, and so is one
// where either conversion fails. Callers hold the graph lock.
void CGraphInteractor::ForAxesUnderBox(const std::function<void(CAxis&, double top, double bottom)>& apply) {
    for (CAxis* axis : m_graph.Axes) {
        if (!IsYAxisInUse(*axis) || !HitContains(axis->m_hitRect, m_graph.BoxX1 - m_graph.m_rect.left,
                                                 m_graph.BoxY1 - m_graph.m_rect.top))
            continue;
        double unused = 0, top = 0, bottom = 0;
        if (PageToValues(*axis, m_graph.BoxX1, m_graph.BoxY1, unused, top) &&
            PageToValues(*axis, m_graph.BoxX1, m_graph.BoxY2, unused, bottom))
            apply(*axis, top, bottom);
    }
}

void CGraphInteractor::ZoomInHorizontal() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    CAxis* xAxis = nullptr;
    double left = 0, right = 0;
    if (!BoxXValues(xAxis, left, right)) return;
    // Set only once the box has been converted, so a failed zoom does not freeze the axis.
    m_graph.XAxisFrozen = 1;
    for (CAxis* axis : m_graph.Axes) {
        // Every X axis gets the same range, converted through the one that GetXAxis returned.
        if (!axis->m_bXAxis) continue;
        axis->m_dCurrentScaleFrom = left;
        axis->m_dCurrentScaleTo = right;
    }
}

// Widens by the width of the box at either end: with 0 to 10 shown and a box from 4 to 6, the
// scale becomes -2 to 12. A smaller box thus zooms out less.
void CGraphInteractor::ZoomOutHorizontal() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    CAxis* xAxis = nullptr;
    double left = 0, right = 0;
    if (!BoxXValues(xAxis, left, right)) return;
    m_graph.XAxisFrozen = 1;
    for (CAxis* axis : m_graph.Axes)
        if (axis->m_bXAxis) Widen(*axis, right - left);
}

void CGraphInteractor::ZoomInVertical() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    if (!m_graph.BoxValid) return;
    m_graph.YAxisFrozen = 1;
    ForAxesUnderBox([](CAxis& axis, double top, double bottom) {
        // Pixels count downwards while values normally grow upwards, so the upper edge of the box
        // gives the high end of the scale.
        axis.m_dCurrentScaleTo = top;
        axis.m_dCurrentScaleFrom = bottom;
    });
}

void CGraphInteractor::ZoomOutVertical() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    if (!m_graph.BoxValid) return;
    m_graph.YAxisFrozen = 1;
    ForAxesUnderBox([](CAxis& axis, double top, double bottom) { Widen(axis, top - bottom); });
}

void CGraphInteractor::ZoomInTime() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    CAxis* xAxis = nullptr;
    double left = 0, right = 0;
    if (!BoxXValues(xAxis, left, right)) return;
    // Thawed, while the horizontal zooms freeze: the new time width is meant to govern the axis,
    // not a fixed scale.
    m_graph.XAxisFrozen = 0;
    // The X values are in days, and 86400 seconds make a day: a box 0.001 wide gives a width of
    // 86.4 seconds.
    const double width = std::fabs(left - right) * 86400;
    // Written as a negation so that NaN is turned away along with zero.
    if (!(width > 0)) return;
    xAxis->TimeWidth.m_strText = FormatTimeWidth(width);
    // An expression compiles only while it has no code, so without the discard the old width would
    // stay in force.
    xAxis->TimeWidth.Discard();
}

void CGraphInteractor::ZoomOutTime() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    CAxis* xAxis = nullptr;
    double left = 0, right = 0;
    if (!BoxXValues(xAxis, left, right)) return;
    m_graph.XAxisFrozen = 0;
    // Without the positivity test of the zoom in.
    const double shown = xAxis->m_dCurrentScaleTo - xAxis->m_dCurrentScaleFrom;
    // The shown width plus the box's width at either side: 0.01 days shown and a box of 0.002 give
    // 0.014 days, written as "1209.6".
    xAxis->TimeWidth.m_strText = FormatTimeWidth((2 * std::fabs(left - right) + shown) * 86400);
    xAxis->TimeWidth.Discard();
}

// --- The analysis selection ------------------------------------------------------------------

bool CGraphInteractor::GetAnalysisSelection(SAnalysisSelection& selection) {
    if (!m_graph.HasFocus()) return false;
    CSingleLock lock(&m_graph.m_graphLock, true);
    // A from and to of 0 stand when no range is marked, that is, unless both markers are set.
    selection.from = 0;
    selection.to = 0;
    selection.yExpression.clear();
    selection.xExpression.clear();
    const auto take = [&](size_t index) {
        selection.yExpression = m_graph.Traces[index]->YExpression.m_strText;
        selection.xExpression = m_graph.Traces[index]->XExpression.m_strText;
    };
    if (!m_graph.m_markerA.m_bValid) {
        // The whole range of the only trace; with several the choice is not clear.
        if (m_graph.Traces.size() != 1) return false;
        take(0);
        return true;
    }
    // An index past the present traces leaves both expressions empty, yet the answer is still
    // true.
    if (m_graph.m_markerA.m_nTraceIndex >= 0 &&
        static_cast<size_t>(m_graph.m_markerA.m_nTraceIndex) < m_graph.Traces.size())
        take(static_cast<size_t>(m_graph.m_markerA.m_nTraceIndex));
    if (!m_graph.m_markerB.m_bValid) return true;
    // The markers may stand in either order; the smaller X becomes the start.
    double from = std::min(m_graph.m_markerA.m_dX, m_graph.m_markerB.m_dX);
    double to = std::max(m_graph.m_markerA.m_dX, m_graph.m_markerB.m_dX);
    if (m_graph.IsTimeXAxis()) {
        // On a time axis the markers hold dates as the chart plots them, while the selection is
        // given in times.
        from = DateToTime(from);
        to = DateToTime(to);
    }
    selection.from = from;
    selection.to = to;
    return true;
}

// --- Auto-scale --------------------------------------------------------------------------------

void CGraphInteractor::AutoScale(bool xAxis, bool yAxis, bool fromEnd) {
    // The traces' expressions are evaluated here, and one may read a member of a component
    // on the page, which takes the draw lock: it comes before the graph lock, as in a draw.
    const CComponent::CDrawLockScope drawing(m_graph);
    // Held to the end, so that renders do not see the inverted scales set below.
    CSingleLock lock(&m_graph.m_graphLock, true);
    if (xAxis) m_graph.XAxisFrozen = 1;
    if (yAxis) m_graph.YAxisFrozen = 1;
    // The commands act on the point where the menu was opened, not on the mouse's present
    // position.
    const int32_t px = m_graph.m_menuPoint[0] - m_graph.m_rect.left;
    const int32_t py = m_graph.m_menuPoint[1] - m_graph.m_rect.top;
    CAxis* theXAxis = nullptr;
    const bool hasXAxis = m_graph.GetXAxis(theXAxis);
    const auto underPoint = [&](const CAxis& axis) { return HitContains(axis.m_hitRect, px, py); };
    const auto reset = [](CAxis& axis) {
        axis.m_dCurrentScaleFrom = kResetLow;
        axis.m_dCurrentScaleTo = kResetHigh;
    };
    // The X axis is reset wherever the menu was opened, but a Y axis only when it lies under the
    // point.
    if (xAxis && hasXAxis) reset(*theXAxis);
    if (yAxis)
        for (CAxis* axis : m_graph.Axes)
            if (axis != theXAxis && underPoint(*axis)) reset(*axis);
    if (!hasXAxis) return;
    const bool dateAxis = theXAxis->PlottingStyle == kPlotDateTime;

    for (CTrace* trace : m_graph.Traces) {
        CAxis* axis = nullptr;
        if (!m_graph.FindAxisByTitle(trace->YAxis, axis)) continue;
        // With X wanted, every trace whose axis is found counts towards the X range; for Y alone,
        // only the traces of the axes under the point do.
        if (!xAxis && !underPoint(*axis)) continue;
        const bool againstTime = IsSameName(trace->XExpression.m_strText, "Time");
        const bool pointNumbers = trace->XExpression.m_strText.empty();
        CValue x;
        CValue y;
        if (!againstTime && !pointNumbers) EvaluateGraphExpression(trace->XExpression, m_graph, nullptr, x);
        // The X values are passed as the expression's input. For a trace against time or point
        // numbers they are still empty here, since both are made from the Y result afterwards.
        if (!EvaluateGraphExpression(trace->YExpression, m_graph, &x, y)) continue;
        y.Unroll();
        if (againstTime) {
            // Without times x is emptied, so that the trace adds nothing to the X range but still
            // counts for Y.
            if (!x.SetFromTimes(y)) x.Clear();
        } else if (pointNumbers) {
            std::vector<double> numbers(y.GetRows());
            // Points are numbered from 0: four rows give 0, 1, 2 and 3.
            for (uint32_t row = 0; row < y.GetRows(); ++row) numbers[row] = row;
            x.SetFromDoubleArrays(numbers, y.GetRows(), 1, 1);
        }
        double low = 0;
        double high = 0;
        if (yAxis && ValueRange(y, low, high)) {
            // An axis that was not reset starts from its present scale and can therefore only
            // widen here.
            axis->m_dCurrentScaleFrom = std::min(axis->m_dCurrentScaleFrom, low);
            axis->m_dCurrentScaleTo = std::max(axis->m_dCurrentScaleTo, high);
        }
        if (ValueRange(x, low, high)) {
            if (dateAxis) {
                // The X scale of a date axis is kept in dates, so the times are converted before
                // they are compared with it.
                low = TimeToDate(low);
                high = TimeToDate(high);
            }
            theXAxis->m_dCurrentScaleFrom = std::min(theXAxis->m_dCurrentScaleFrom, low);
            theXAxis->m_dCurrentScaleTo = std::max(theXAxis->m_dCurrentScaleTo, high);
        }
    }

    // The margin: only the Y axes under the point that were reset (the X axis has no area).
    if (yAxis)
        for (CAxis* axis : m_graph.Axes) {
            if (axis == theXAxis || !underPoint(*axis)) continue;
            // Worked out before either end moves, so both get the same margin: 0 to 100 gives d =
            // 2 and a scale of -2 to 102.
            const double d = (axis->m_dCurrentScaleTo - axis->m_dCurrentScaleFrom) * kAutoScaleMargin;
            axis->m_dCurrentScaleTo += d;
            axis->m_dCurrentScaleFrom -= d;
        }

    if (!fromEnd) return;
    // Replaces one end by the value of the axis's own AutoScaleFrom expression. An axis where that
    // is empty or fails keeps the range found from the data.
    const auto fixEnd = [&](CAxis& axis, bool isX) {
        CValue result;
        if (!EvaluateGraphExpression(axis.AutoScaleFrom, m_graph, nullptr, result)) return;
        double v = result.GetNumber();
        if (isX && dateAxis) v = TimeToDate(v);
        // The value becomes the start unless it lies above the end: with a scale of -2 to 102, 20
        // gives 20 to 102, while 120 gives -2 to 120. The scale is thus not turned round.
        if (v <= axis.m_dCurrentScaleTo)
            axis.m_dCurrentScaleFrom = v;
        else
            axis.m_dCurrentScaleTo = v;
    };
    // Comes after the margin, so that the given end is met exactly.
    if (xAxis) fixEnd(*theXAxis, true);
    // Together with X, the fixed end applies to all other axes; for Y alone, only to those under
    // the point.
    if (yAxis)
        for (CAxis* axis : m_graph.Axes)
            if (axis != theXAxis && (xAxis || underPoint(*axis))) fixEnd(*axis, false);
}
