// The graph's four markers: placing and stepping them on the chart's data points, the
// nearest-point and range searches, the peak between the two peak markers, their drawing
// with the read-out lines, and blanking channel history between two markers.
//
// Every search reads the data back from the chart, so it finds exactly what the last
// render gave it, in the chart's order (newest first against time).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/number_format.h"
#include "core/time_text.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/compiler.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "graphs/graph_dialogs.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/critical_section.h"

namespace {

constexpr double kEmpty = kvchart::kGap;
constexpr double kFarAway = 9e99;
bool IsEmpty(double v) { return !(v <= 1e100); }

// One trace's points as the chart holds them.
struct STracePoints {
    std::vector<double> x, y;
    size_t Count() const { return x.size(); }
};

bool ReadTracePoints(kvchart::IChartApi& api, kvchart::HChart chart, int32_t traceIndex, STracePoints& points) {
    const int32_t perTrace = api.GetInt(chart, kvchart::prop::kPointCount);
    if (!chart || perTrace <= 0 || traceIndex < 0) return false;
    const size_t n = static_cast<size_t>(perTrace);
    points.x.assign(n, kEmpty);
    points.y.assign(n, kEmpty);
    const int first = traceIndex * perTrace;
    api.GetArray(chart, kvchart::prop::kXData, first, perTrace, points.x.data());
    api.GetArray(chart, kvchart::prop::kYData, first, perTrace, points.y.data());
    return true;
}

// The nearest point along X: the first segment from the end that holds x gives the nearer
// of its ends; none gives the first point. Empty X values are passed over.
bool NearestIndex(const STracePoints& points, double x, size_t& found) {
    const size_t n = points.Count();
    if (n == 0) return false;
    if (n == 1) {
        found = 0;
        return !IsEmpty(points.x[0]);
    }
    for (size_t i = n - 1; i-- > 0;) {
        const double a = points.x[i];
        const double b = points.x[i + 1];
        if (IsEmpty(a) || IsEmpty(b)) continue;
        if ((a <= x && x < b) || (b <= x && x < a)) {
            found = std::fabs(b - x) <= std::fabs(a - x) ? i + 1 : i;
            return true;
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (!IsEmpty(points.x[i])) {
            found = i;
            return true;
        }
    return false;
}

void Cross(CDC& dc, int32_t x, int32_t y) {
    dc.MoveTo(x - 10, y - 10);
    dc.LineTo(x + 10, y + 10);
    dc.MoveTo(x + 10, y - 10);
    dc.LineTo(x - 10, y + 10);
}

void Square(CDC& dc, int32_t x, int32_t y) {
    const CPoint outline[] = {{x - 10, y - 10}, {x + 10, y - 10}, {x + 10, y + 10}, {x - 10, y + 10}, {x - 10, y - 10}};
    dc.Polyline(outline, 5);
}

void VerticalLine(CDC& dc, int32_t x, int32_t top, int32_t bottom) {
    dc.MoveTo(x, top);
    dc.LineTo(x, bottom);
}

} // namespace

CGPoint& CGraphComponent::Marker(EMarker which) {
    switch (which) {
    case kMarkerB: return m_markerB;
    case kPeakMarkerA: return m_peakMarkerA;
    case kPeakMarkerB: return m_peakMarkerB;
    case kMarkerA: break;
    }
    return m_markerA;
}

bool CGraphComponent::IsTimeXAxis() {
    CAxis* axis = nullptr;
    return GetXAxis(axis) && axis->PlottingStyle == kPlotDateTime;
}

std::string CGraphComponent::FormatXValue(double x) {
    // Dates are days: a difference of two shows as a duration.
    return IsTimeXAxis() ? FormatClockDuration(x * 86400) : FormatNumber(x);
}

bool CGraphComponent::FindNearestPoint(double x, int32_t traceIndex, double& foundX, double& foundY) {
    CSingleLock lock(&m_graphLock, true);
    if (traceIndex < 0 || static_cast<size_t>(traceIndex) >= Traces.size() || !GetChart()) return false;
    STracePoints points;
    size_t found = 0;
    if (!ReadTracePoints(ChartApi(), GetChart(), traceIndex, points) || !NearestIndex(points, x, found)) return false;
    foundX = points.x[found];
    foundY = points.y[found];
    return true;
}

bool CGraphComponent::GetTracePoints(int32_t traceIndex, double x1, double x2, CValue& xValues, CValue& yValues) {
    CSingleLock lock(&m_graphLock, true);
    STracePoints points;
    if (!ReadTracePoints(ChartApi(), GetChart(), traceIndex, points)) return false;
    const double low = std::min(x1, x2);
    const double high = std::max(x1, x2);
    std::vector<double> xs;
    std::vector<double> ys;
    for (size_t i = 0; i < points.Count(); ++i) {
        const double x = points.x[i];
        if (!(x >= low && x <= high)) continue;
        xs.push_back(IsEmpty(x) ? GetNaN() : x);
        ys.push_back(IsEmpty(points.y[i]) ? GetNaN() : points.y[i]);
    }
    if (!xs.empty()) {
        const auto rows = static_cast<uint32_t>(xs.size());
        xValues.SetFromDoubleArrays(xs, rows, 1, 1);
        yValues.SetFromDoubleArrays(ys, rows, 1, 1);
    }
    return true;
}

bool CGraphComponent::ComputePeak() {
    if (!m_peakMarkerA.m_bValid || !m_peakMarkerB.m_bValid) return true;
    CSingleLock lock(&m_graphLock, true);
    const int32_t trace = m_peakMarkerA.m_nTraceIndex;
    if (trace < 0 || static_cast<size_t>(trace) >= Traces.size() || !GetChart()) return false;
    CValue xValues;
    CValue yValues;
    if (!GetTracePoints(trace, m_peakMarkerA.m_dX, m_peakMarkerB.m_dX, xValues, yValues)) return false;
    const uint32_t n = xValues.GetRows();
    if (n < 2 || xValues.Numbers().size() < n || yValues.Numbers().size() < n) return false;
    const std::vector<double>& x = xValues.Numbers();
    const std::vector<double>& y = yValues.Numbers();
    if (IsEmpty(y[0]) || IsEmpty(y[n - 1])) return false;
    const double slope = (y[0] - y[n - 1]) / (x[0] - x[n - 1]);
    const double intercept = y[0] - x[0] * slope;
    // Both ends at one X (or at an empty Y) give no baseline.
    if (!std::isfinite(slope) || !std::isfinite(intercept)) return false;
    const auto base = [&](double at) { return at * slope + intercept; };
    double area = 0;
    double moment = 0;
    for (uint32_t j = 0; j + 1 < n; ++j) {
        if (IsEmpty(y[j]) || IsEmpty(y[j + 1])) continue;
        const double e = ((y[j] - base(x[j])) + (y[j + 1] - base(x[j + 1]))) * (x[j + 1] - x[j]) * 0.5;
        area += e;
        moment += e * (x[j] + x[j + 1]) * 0.5;
    }
    // An area of 0 has no centre.
    if (area == 0 || !std::isfinite(area)) return false;
    PeakLocation = moment / area;
    PeakArea = IsTimeXAxis() ? area * 86400 : area;
    return true;
}

bool CGraphComponent::MarkerToPixel(CGPoint& marker, int32_t& x, int32_t& y, int32_t& top, int32_t& bottom) {
    CSingleLock lock(&m_graphLock, true);
    if (!marker.m_bValid || marker.m_nAxisIndex < 0 || static_cast<size_t>(marker.m_nAxisIndex) >= Axes.size())
        return false;
    const CAxis& axis = *Axes[static_cast<size_t>(marker.m_nAxisIndex)];
    top = axis.m_hitRect.top + m_rect.top;
    bottom = axis.m_hitRect.bottom + m_rect.top;
    const bool emptyY = IsEmpty(marker.m_dY);
    double gx = marker.m_dX;
    double gy = emptyY ? axis.m_dCurrentScaleTo : marker.m_dY;
    int chartAxis = static_cast<int>(axis.m_nChartAxis);
    int px = 0;
    int py = 0;
    if (!ChartApi().Convert(GetChart(), &chartAxis, &px, &py, &gx, &gy, axis.m_bRightSide, 0, kvchart::kToPixels))
        return false;
    x = px + m_rect.left;
    y = emptyY ? top : py + m_rect.top;
    if (!emptyY) {
        // A point that left its axis's area (a zoom, a pan) takes its marker away.
        const bool inside = x >= axis.m_hitRect.left + m_rect.left && x <= axis.m_hitRect.right + m_rect.left &&
                            y >= top && y <= bottom;
        if (!inside) marker.m_bValid = 0;
    }
    return marker.m_bValid != 0;
}

void CGraphComponent::PlaceMarker(int32_t x, int32_t y, EMarker which) {
    {
        CSingleLock lock(&m_graphLock, true);
        if (!GetChart() || !m_rect.PtInRect(CPoint(x, y))) return;
        const int32_t rx = x - m_rect.left;
        const int32_t ry = y - m_rect.top;
        double best = kFarAway;
        double bestX = 0;
        double bestY = 0;
        int32_t bestTrace = 0;
        int32_t bestAxis = 0;
        for (size_t a = 0; a < Axes.size(); ++a) {
            const CAxis& axis = *Axes[a];
            if (axis.m_bXAxis || axis.m_nChartAxis > kMaxChartAxes) continue;
            const CAxis::SRect& hit = axis.m_hitRect;
            if (rx < hit.left || rx > hit.right || ry < hit.top || ry > hit.bottom) continue;
            int chartAxis = static_cast<int>(axis.m_nChartAxis);
            int px = rx;
            int py = ry;
            double valueX = 0;
            double valueY = 0;
            if (!ChartApi().Convert(GetChart(), &chartAxis, &px, &py, &valueX, &valueY, axis.m_bRightSide, 0,
                                    kvchart::kToValues))
                continue;
            for (size_t t = 0; t < Traces.size(); ++t) {
                if (Traces[t]->YAxis != axis.m_strTitle) continue;
                double foundX = 0;
                double foundY = 0;
                if (!FindNearestPoint(valueX, static_cast<int32_t>(t), foundX, foundY)) continue;
                const double distance = std::hypot(valueX - foundX, valueY - foundY);
                if (distance < best) {
                    best = distance;
                    bestX = foundX;
                    bestY = foundY;
                    bestTrace = static_cast<int32_t>(t);
                    bestAxis = static_cast<int32_t>(a);
                }
            }
        }
        if (best == kFarAway) return;
        CGPoint& marker = Marker(which);
        marker.m_dX = bestX;
        marker.m_dY = bestY;
        marker.m_nTraceIndex = bestTrace;
        marker.m_nAxisIndex = bestAxis;
        marker.m_bValid = 1;
    }
    Invalidate();
}

void CGraphComponent::StepMarker(EMarker which, int32_t points) {
    CSingleLock lock(&m_graphLock, true);
    CGPoint& marker = Marker(which);
    if (!marker.m_bValid || marker.m_nTraceIndex < 0 || static_cast<size_t>(marker.m_nTraceIndex) >= Traces.size())
        return;
    STracePoints data;
    if (!ReadTracePoints(ChartApi(), GetChart(), marker.m_nTraceIndex, data) || data.Count() < 2) return;
    const auto at = std::find(data.x.begin(), data.x.end(), marker.m_dX);
    if (at == data.x.end()) return;
    const auto index = static_cast<int64_t>(at - data.x.begin());
    // Against time the data run newest first: a step forward in time is an index lower.
    const int64_t moved = IsTimeXAxis() ? index - points : index + points;
    const auto target = static_cast<size_t>(std::clamp<int64_t>(moved, 0, static_cast<int64_t>(data.Count()) - 1));
    marker.m_dX = data.x[target];
    marker.m_dY = data.y[target];
}

namespace {
// The read-out and peak lines below the graph: two lines of 14 pixels, as long as their
// text, which may run past the graph's right edge.
constexpr int32_t kReadOutLinesHeight = 2 * 14;
constexpr int32_t kReadOutLinesWidth = 1 << 20;
} // namespace

bool CGraphComponent::Invalidate() {
    if (!CComponent::Invalidate()) return false;
    return RequestPageView(EPageViewRequest::Invalidate, m_rect.left, m_rect.bottom, m_rect.left + kReadOutLinesWidth,
                           m_rect.bottom + kReadOutLinesHeight);
}

void CGraphComponent::DrawMarkers(CDC& dc) {
    CSingleLock lock(&m_graphLock, true);
    if (!GetChart()) return;
    const auto expressionOf = [&](const CGPoint& marker) { return Traces[static_cast<size_t>(marker.m_nTraceIndex)]->YExpression.m_strText; };
    const auto onTrace = [&](const CGPoint& marker) {
        return marker.m_nTraceIndex >= 0 && static_cast<size_t>(marker.m_nTraceIndex) < Traces.size();
    };
    std::string readOut;
    std::string peakLine;

    CPen black(PS_SOLID, 1, 0x000000);
    CPen* old = dc.SelectObject(&black);
    const struct {
        CGPoint& marker;
        const char* name;
        void (*shape)(CDC&, int32_t, int32_t);
    } cursors[] = {{m_markerA, "A", Cross}, {m_markerB, "B", Square}};
    for (const auto& cursor : cursors) {
        int32_t x = 0, y = 0, top = 0, bottom = 0;
        if (MarkerToPixel(cursor.marker, x, y, top, bottom)) cursor.shape(dc, x, y);
        if (!cursor.marker.m_bValid) continue;
        if (!onTrace(cursor.marker)) {
            cursor.marker.m_bValid = 0;
            continue;
        }
        readOut += std::string(cursor.name) + ": " + expressionOf(cursor.marker) +
                   ": x: " + FormatXValue(cursor.marker.m_dX) + " y: " +
                   (IsEmpty(cursor.marker.m_dY) ? std::string("NaN") : FormatNumber(cursor.marker.m_dY)) + "  ";
    }
    if (m_markerA.m_bValid && m_markerB.m_bValid && !IsEmpty(m_markerA.m_dY) && !IsEmpty(m_markerB.m_dY))
        readOut += "dx: " + FormatXValue(m_markerA.m_dX - m_markerB.m_dX) +
                   " dy: " + FormatNumber(m_markerA.m_dY - m_markerB.m_dY);

    CPen red(PS_SOLID, 1, 200);
    dc.SelectObject(&red);
    int32_t ax = 0, ay = 0, aTop = 0, aBottom = 0;
    const bool aShown = MarkerToPixel(m_peakMarkerA, ax, ay, aTop, aBottom);
    if (aShown) VerticalLine(dc, ax, aTop, aBottom);
    if (m_peakMarkerA.m_bValid && m_peakMarkerB.m_bValid &&
        (m_peakMarkerB.m_nAxisIndex != m_peakMarkerA.m_nAxisIndex ||
         m_peakMarkerB.m_nTraceIndex != m_peakMarkerA.m_nTraceIndex)) {
        // Peak marker B goes over to A's trace at its own X.
        m_peakMarkerB.m_nAxisIndex = m_peakMarkerA.m_nAxisIndex;
        m_peakMarkerB.m_nTraceIndex = m_peakMarkerA.m_nTraceIndex;
        double foundX = 0;
        double foundY = 0;
        if (FindNearestPoint(m_peakMarkerB.m_dX, m_peakMarkerB.m_nTraceIndex, foundX, foundY))
            m_peakMarkerB.m_dY = foundY;
    }
    int32_t bx = 0, by = 0, bTop = 0, bBottom = 0;
    const bool bShown = MarkerToPixel(m_peakMarkerB, bx, by, bTop, bBottom);
    if (bShown) VerticalLine(dc, bx, bTop, bBottom);
    if (m_peakMarkerA.m_bValid && m_peakMarkerB.m_bValid && ComputePeak() &&
        MarkerToPixel(m_peakMarkerA, ax, ay, aTop, aBottom) && MarkerToPixel(m_peakMarkerB, bx, by, bTop, bBottom)) {
        dc.MoveTo(ax, ay);
        dc.LineTo(bx, by);
        CGPoint peak;
        peak.m_dX = PeakLocation;
        peak.m_dY = m_peakMarkerA.m_dY;
        peak.m_nAxisIndex = m_peakMarkerA.m_nAxisIndex;
        peak.m_nTraceIndex = m_peakMarkerA.m_nTraceIndex;
        peak.m_bValid = 1;
        int32_t px = 0, py = 0, pTop = 0, pBottom = 0;
        if (MarkerToPixel(peak, px, py, pTop, pBottom)) {
            CPen green(PS_SOLID, 1, 51200);
            dc.SelectObject(&green);
            VerticalLine(dc, px, pTop, pBottom);
            dc.SelectObject(&red);
        }
        if (onTrace(m_peakMarkerA))
            peakLine = expressionOf(m_peakMarkerA) + " Peak: " + FormatXValue(PeakLocation) +
                       " Area: " + FormatNumber(PeakArea);
        else
            m_peakMarkerA.m_bValid = 0;
    }
    dc.SelectObject(old);

    if (readOut.empty() && peakLine.empty()) return;
    CFont font;
    font.CreateFont(12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    CFont* oldFont = dc.SelectObject(&font);
    const COLORREF oldColor = dc.SetTextColor(0x000000);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    int32_t top = m_rect.bottom;
    if (!readOut.empty()) {
        dc.TextOut(m_rect.left, top, readOut);
        top += 14;
    }
    if (!peakLine.empty()) dc.TextOut(m_rect.left, top, peakLine);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColor);
    dc.SelectObject(oldFont);
}

void CGraphComponent::MakeNaN(const CGPoint& first, const CGPoint& second) {
    std::vector<std::string> channels;
    {
        CSingleLock lock(&m_graphLock, true);
        if (!first.m_bValid || !second.m_bValid || first.m_nTraceIndex != second.m_nTraceIndex ||
            first.m_nTraceIndex < 0 || static_cast<size_t>(first.m_nTraceIndex) >= Traces.size())
            return;
        CGraphExpression& expression = Traces[static_cast<size_t>(first.m_nTraceIndex)]->YExpression;
        std::string error;
        if (expression.m_code.empty() && !CompileExpression(expression.m_strText, expression.m_code, error))
            expression.Discard();
        for (const CFormulaCode* item : expression.m_code) {
            if (item->GetKind() != kItemReference) continue;
            const std::string name = item->GetReference().GetText();
            // A channel named twice is blanked once.
            if (std::find(channels.begin(), channels.end(), name) == channels.end()) channels.push_back(name);
        }
    }
    if (channels.empty()) return;
    const double from = DateToTime(first.m_dX);
    const double to = DateToTime(second.m_dX);
    std::vector<std::string> chosen;
    if (channels.size() == 1)
        chosen = channels;
    else if (!RunChannelChoice(channels, chosen))
        return;
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    for (const std::string& name : chosen) document->GetConnectionList().RemoveChannelPoints(name, from, to);
}
