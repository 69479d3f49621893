// The graph's markers part: placing and stepping the four markers on the chart's data
// points, the nearest-point and range searches, the peak between the two peak markers,
// their drawing with the read-out lines, and blanking channel history between two markers.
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
#include "graphs/graph_markers.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/critical_section.h"

namespace {

// Markers are kept as data values plus a trace and an axis index, not as pixels. Placing turns a
// page point into axis values and stores the closest data point; drawing converts that point back
// to pixels on each pass, so a marker follows the scales. The conversion and the drawing can also
// clear a marker's m_bValid, which is why later steps test the flag again. The peak is recomputed
// while drawing and its results are left in the graph. Methods that hold the graph lock call
// others that take it too, so the lock has to be re-entrant.
constexpr double kEmpty = kvchart::kGap;
// Start value of the search for the smallest distance, kept below the limit in IsEmpty. A distance
// to an empty Y comes out larger than this, or NaN, and so cannot win.
constexpr double kFarAway = 9e99;
// The negated comparison makes NaN count as empty along with values above 1e100; written as v >
// 1e100 it would let NaN through.
bool IsEmpty(double v) { return !(v <= 1e100); }

// One trace's points as the chart holds them.
struct STracePoints {
    // Parallel arrays: x[i] and y[i] are one point, so both must keep the same length. Count
    // relies on that and reads x alone.
    std::vector<double> x, y;
    size_t Count() const { return x.size(); }
};

// Copies one trace out of the chart's arrays. Answers false without a chart, without points or for
// a negative index, and then leaves the points as they were.
bool ReadTracePoints(kvchart::IChartApi& api, kvchart::HChart chart, int32_t traceIndex, STracePoints& points) {
    const int32_t perTrace = api.GetInt(chart, kvchart::prop::kPointCount);
    if (!chart || perTrace <= 0 || traceIndex < 0) return false;
    const size_t n = static_cast<size_t>(perTrace);
    // Filled with the gap value first, so an element the chart does not write reads as empty and
    // not as a point at 0.
    points.x.assign(n, kEmpty);
    points.y.assign(n, kEmpty);
    // The traces lie one after another with the same number of points each: with 100 points per
    // trace, trace 2 starts at element 200.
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
    // The decrement sits in the test, so i runs from n - 2 down to 0 and i + 1 stays inside the
    // array; size_t could not go below 0 to end the loop otherwise.
    for (size_t i = n - 1; i-- > 0;) {
        const double a = points.x[i];
        const double b = points.x[i + 1];
        if (IsEmpty(a) || IsEmpty(b)) continue;
        // Handles rising and falling X. The lower end belongs to the segment and the upper one
        // does not, so a shared point is matched once. With X of 10, 8, 6, 4 and x = 7, the
        // segment 8 to 6 holds it; both ends are 1 away, and the tie goes to the later index, 2.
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

// Polyline does not close a figure by itself, so the first corner is repeated as the fifth point.
void Square(CDC& dc, int32_t x, int32_t y) {
    const CPoint outline[] = {{x - 10, y - 10}, {x + 10, y - 10}, {x + 10, y + 10}, {x - 10, y + 10}, {x - 10, y - 10}};
    dc.Polyline(outline, 5);
}

void VerticalLine(CDC& dc, int32_t x, int32_t top, int32_t bottom) {
    dc.MoveTo(x, top);
    dc.LineTo(x, bottom);
}

} // namespace

// Against time, x in days is scaled to seconds for the duration text: 0.25 becomes 21600. On
// another X axis the number is shown unscaled.
std::string CGraphMarkers::FormatXValue(double x) {
    // Dates are days: a difference of two shows as a duration.
    return m_graph.IsTimeXAxis() ? FormatClockDuration(x * 86400) : FormatNumber(x);
}

// On false, foundX and foundY keep their old values. On true, foundX is not empty but foundY may
// be, since the search looks at X alone; whoever uses the Y has to test it with IsEmpty.
bool CGraphMarkers::FindNearestPoint(double x, int32_t traceIndex, double& foundX, double& foundY) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    if (traceIndex < 0 || static_cast<size_t>(traceIndex) >= m_graph.Traces.size() || !m_graph.GetChart())
        return false;
    STracePoints points;
    size_t found = 0;
    if (!ReadTracePoints(m_graph.ChartApi(), m_graph.GetChart(), traceIndex, points) ||
        !NearestIndex(points, x, found))
        return false;
    foundX = points.x[found];
    foundY = points.y[found];
    return true;
}

// Returns the points between x1 and x2, both ends included and given in either order, as two
// columns in the chart's order. A range without points still answers true and leaves both values
// untouched, so callers must check the row count.
bool CGraphMarkers::GetTracePoints(int32_t traceIndex, double x1, double x2, CValue& xValues,
                                   CValue& yValues) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    STracePoints points;
    if (!ReadTracePoints(m_graph.ChartApi(), m_graph.GetChart(), traceIndex, points)) return false;
    const double low = std::min(x1, x2);
    const double high = std::max(x1, x2);
    std::vector<double> xs;
    std::vector<double> ys;
    for (size_t i = 0; i < points.Count(); ++i) {
        const double x = points.x[i];
        // Written as a negated range test so that a NaN X is dropped too.
        if (!(x >= low && x <= high)) continue;
        xs.push_back(IsEmpty(x) ? GetNaN() : x);
        // A gap in Y keeps its row, as NaN, so X and Y stay aligned; IsEmpty recognises NaN, so
        // ComputePeak can skip these rows.
        ys.push_back(IsEmpty(points.y[i]) ? GetNaN() : points.y[i]);
    }
    if (!xs.empty()) {
        const auto rows = static_cast<uint32_t>(xs.size());
        xValues.SetFromDoubleArrays(xs, rows, 1, 1);
        yValues.SetFromDoubleArrays(ys, rows, 1, 1);
    }
    return true;
}

// Draws a straight baseline through the first and last point between the peak markers, on marker
// A's trace, then integrates the height above it by trapezoids. The location is the area's centre
// along X. With an invalid marker it answers true without computing anything, so true alone does
// not mean the results are new; on false PeakLocation and PeakArea also keep their earlier values.
bool CGraphMarkers::ComputePeak() {
    if (!m_graph.m_peakMarkerA.m_bValid || !m_graph.m_peakMarkerB.m_bValid) return true;
    CSingleLock lock(&m_graph.m_graphLock, true);
    const int32_t trace = m_graph.m_peakMarkerA.m_nTraceIndex;
    if (trace < 0 || static_cast<size_t>(trace) >= m_graph.Traces.size() || !m_graph.GetChart()) return false;
    CValue xValues;
    CValue yValues;
    if (!GetTracePoints(trace, m_graph.m_peakMarkerA.m_dX, m_graph.m_peakMarkerB.m_dX, xValues, yValues))
        return false;
    const uint32_t n = xValues.GetRows();
    if (n < 2 || xValues.Numbers().size() < n || yValues.Numbers().size() < n) return false;
    const std::vector<double>& x = xValues.Numbers();
    const std::vector<double>& y = yValues.Numbers();
    // The baseline hangs on these two points, so neither may be a gap; gaps further in only cost
    // their own segments.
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
        // The mean height above the baseline times the segment's width; the moment weights it with
        // the segment's middle X. For the points (0,0), (1,2), (2,0) the baseline is 0, each
        // segment adds 1, the moments are 0.5 and 1.5, and the centre is 2 / 2 = 1.
        const double e = ((y[j] - base(x[j])) + (y[j + 1] - base(x[j + 1]))) * (x[j + 1] - x[j]) * 0.5;
        area += e;
        moment += e * (x[j] + x[j + 1]) * 0.5;
    }
    // An area of 0 has no centre.
    if (area == 0 || !std::isfinite(area)) return false;
    m_graph.PeakLocation = moment / area;
    // Against time the widths were in days, so the area is scaled to seconds; PeakLocation stays a
    // date in days.
    m_graph.PeakArea = m_graph.IsTimeXAxis() ? area * 86400 : area;
    return true;
}

// Converts a marker to page pixels and gives the top and bottom of its axis's area. It may change
// the marker: a point outside that area loses m_bValid. A failed conversion answers false but
// leaves the marker valid.
bool CGraphMarkers::MarkerToPixel(CGPoint& marker, int32_t& x, int32_t& y, int32_t& top, int32_t& bottom) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    if (!marker.m_bValid || marker.m_nAxisIndex < 0 ||
        static_cast<size_t>(marker.m_nAxisIndex) >= m_graph.Axes.size())
        return false;
    const CAxis& axis = *m_graph.Axes[static_cast<size_t>(marker.m_nAxisIndex)];
    // The axis's rectangle and the chart's pixels are relative to the graph, so the graph's own
    // corner is added to reach page pixels.
    top = axis.m_hitRect.top + m_graph.m_rect.top;
    bottom = axis.m_hitRect.bottom + m_graph.m_rect.top;
    const bool emptyY = IsEmpty(marker.m_dY);
    double gx = marker.m_dX;
    // The conversion needs some Y even when the point has none, so the top of the scale stands in
    // to get the X pixel. Such a marker is then put at the area's top edge and skips the inside
    // test.
    double gy = emptyY ? axis.m_dCurrentScaleTo : marker.m_dY;
    int chartAxis = static_cast<int>(axis.m_nChartAxis);
    int px = 0;
    int py = 0;
    if (!m_graph.ChartApi().Convert(m_graph.GetChart(), &chartAxis, &px, &py, &gx, &gy, axis.m_bRightSide, 0,
                                    kvchart::kToPixels))
        return false;
    x = px + m_graph.m_rect.left;
    y = emptyY ? top : py + m_graph.m_rect.top;
    if (!emptyY) {
        // A point that left its axis's area (a zoom, a pan) takes its marker away.
        const bool inside = x >= axis.m_hitRect.left + m_graph.m_rect.left &&
                            x <= axis.m_hitRect.right + m_graph.m_rect.left && y >= top && y <= bottom;
        if (!inside) marker.m_bValid = 0;
    }
    return marker.m_bValid != 0;
}

// Moves the marker to the data point closest to a page point. Each Y axis under the point converts
// it to its own values, and each trace on that axis offers its nearest point along X. If nothing
// is found, the marker keeps its earlier place.
void CGraphMarkers::PlaceMarker(int32_t x, int32_t y, CGPoint& marker) {
    {
        CSingleLock lock(&m_graph.m_graphLock, true);
        if (!m_graph.GetChart() || !m_graph.m_rect.PtInRect(CPoint(x, y))) return;
        const int32_t rx = x - m_graph.m_rect.left;
        const int32_t ry = y - m_graph.m_rect.top;
        double best = kFarAway;
        double bestX = 0;
        double bestY = 0;
        int32_t bestTrace = 0;
        int32_t bestAxis = 0;
        for (size_t a = 0; a < m_graph.Axes.size(); ++a) {
            const CAxis& axis = *m_graph.Axes[a];
            if (axis.m_bXAxis || axis.m_nChartAxis > CGraphComponent::kMaxChartAxes) continue;
            const CAxis::SRect& hit = axis.m_hitRect;
            if (rx < hit.left || rx > hit.right || ry < hit.top || ry > hit.bottom) continue;
            int chartAxis = static_cast<int>(axis.m_nChartAxis);
            int px = rx;
            int py = ry;
            double valueX = 0;
            double valueY = 0;
            if (!m_graph.ChartApi().Convert(m_graph.GetChart(), &chartAxis, &px, &py, &valueX, &valueY,
                                            axis.m_bRightSide, 0, kvchart::kToValues))
                continue;
            for (size_t t = 0; t < m_graph.Traces.size(); ++t) {
                // Traces are tied to their axis by title, so a trace is only compared in the scale
                // it is drawn against.
                if (m_graph.Traces[t]->YAxis != axis.m_strTitle) continue;
                double foundX = 0;
                double foundY = 0;
                if (!FindNearestPoint(valueX, static_cast<int32_t>(t), foundX, foundY)) continue;
                // Measured in axis values, not pixels. For a click at (5, 10), a candidate at (5,
                // 12) is 2 away and one at (4, 10) is 1 away, so the second wins. On a tie the one
                // found first stays.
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
        marker.m_dX = bestX;
        marker.m_dY = bestY;
        marker.m_nTraceIndex = bestTrace;
        marker.m_nAxisIndex = bestAxis;
        marker.m_bValid = 1;
    }
    // Called after the block above has released its hold on the graph lock, as the repaint request
    // needs nothing the lock guards here.
    m_graph.Invalidate();
}

// Moves the marker by a number of data points along its own trace and stops at the first or last
// one. A marker that is invalid or whose X is no longer in the data stays where it is.
void CGraphMarkers::StepMarker(CGPoint& marker, int32_t points) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    if (!marker.m_bValid || marker.m_nTraceIndex < 0 ||
        static_cast<size_t>(marker.m_nTraceIndex) >= m_graph.Traces.size())
        return;
    STracePoints data;
    if (!ReadTracePoints(m_graph.ChartApi(), m_graph.GetChart(), marker.m_nTraceIndex, data) ||
        data.Count() < 2)
        return;
    // Exact comparison works because PlaceMarker and this method copy X unchanged from the chart's
    // data; a rounded X would not be found.
    const auto at = std::find(data.x.begin(), data.x.end(), marker.m_dX);
    if (at == data.x.end()) return;
    const auto index = static_cast<int64_t>(at - data.x.begin());
    // Against time the data run newest first: a step forward in time is an index lower.
    const int64_t moved = m_graph.IsTimeXAxis() ? index - points : index + points;
    // From index 5, a step of 2 goes to 3 against time and to 7 otherwise. A step of 3 from index
    // 1 against time gives -2, which is held at 0; the signed 64-bit type is what lets it go below
    // 0 before the clamp.
    const auto target = static_cast<size_t>(std::clamp<int64_t>(moved, 0, static_cast<int64_t>(data.Count()) - 1));
    marker.m_dX = data.x[target];
    marker.m_dY = data.y[target];
}

bool CGraphMarkers::OnTrace(const CGPoint& marker) const {
    return marker.m_nTraceIndex >= 0 && static_cast<size_t>(marker.m_nTraceIndex) < m_graph.Traces.size();
}

// Indexes the traces without a check, so OnTrace must have answered true first, and the graph lock
// must be held while the returned reference is in use.
const std::string& CGraphMarkers::ExpressionOf(const CGPoint& marker) const {
    return m_graph.Traces[static_cast<size_t>(marker.m_nTraceIndex)]->YExpression.m_strText;
}

// Draws the shapes first and collects the texts, then writes the texts last. The order also
// matters for A and B, since DrawCursors drops stale markers before it builds their read-out.
void CGraphMarkers::DrawMarkers(CDC& dc) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    if (!m_graph.GetChart()) return;
    CPen black(PS_SOLID, 1, 0x000000);
    CPen* old = dc.SelectObject(&black);
    const std::string readOut = DrawCursors(dc);
    CPen red(PS_SOLID, 1, 200);
    dc.SelectObject(&red);
    const std::string peakLine = DrawPeak(dc, red);
    // Takes the local pens out of the device context before they are destroyed at the end of this
    // method.
    dc.SelectObject(old);
    DrawReadOut(dc, readOut, peakLine);
}

std::string CGraphMarkers::DrawCursors(CDC& dc) {
    CGPoint& markerA = m_graph.m_markerA;
    CGPoint& markerB = m_graph.m_markerB;
    std::string readOut;
    const struct {
        CGPoint& marker;
        const char* name;
        void (*shape)(CDC&, int32_t, int32_t);
    } cursors[] = {{markerA, "A", Cross}, {markerB, "B", Square}};
    for (const auto& cursor : cursors) {
        int32_t x = 0, y = 0, top = 0, bottom = 0;
        if (MarkerToPixel(cursor.marker, x, y, top, bottom)) cursor.shape(dc, x, y);
        // Tests the flag and not the conversion's answer: a marker that could not be converted
        // gets no shape but keeps its read-out, while one just dropped for leaving its area gets
        // neither.
        if (!cursor.marker.m_bValid) continue;
        // The marker's trace may be gone from the graph; this has to be caught before ExpressionOf
        // indexes with it.
        if (!OnTrace(cursor.marker)) {
            cursor.marker.m_bValid = 0;
            continue;
        }
        readOut += std::string(cursor.name) + ": " + ExpressionOf(cursor.marker) +
                   ": x: " + FormatXValue(cursor.marker.m_dX) + " y: " +
                   (IsEmpty(cursor.marker.m_dY) ? std::string("NaN") : FormatNumber(cursor.marker.m_dY)) +
                   "  ";
    }
    // Evaluated after the loop, which may have cleared either marker. Differences are A minus B,
    // so dx is negative when A lies at the lower X.
    if (markerA.m_bValid && markerB.m_bValid && !IsEmpty(markerA.m_dY) && !IsEmpty(markerB.m_dY))
        readOut += "dx: " + FormatXValue(markerA.m_dX - markerB.m_dX) +
                   " dy: " + FormatNumber(markerA.m_dY - markerB.m_dY);
    return readOut;
}

std::string CGraphMarkers::DrawPeak(CDC& dc, CPen& red) {
    CGPoint& peakA = m_graph.m_peakMarkerA;
    CGPoint& peakB = m_graph.m_peakMarkerB;
    int32_t ax = 0, ay = 0, aTop = 0, aBottom = 0;
    const bool aShown = MarkerToPixel(peakA, ax, ay, aTop, aBottom);
    if (aShown) VerticalLine(dc, ax, aTop, aBottom);
    if (peakA.m_bValid && peakB.m_bValid &&
        (peakB.m_nAxisIndex != peakA.m_nAxisIndex || peakB.m_nTraceIndex != peakA.m_nTraceIndex)) {
        // Peak marker B goes over to A's trace at its own X.
        peakB.m_nAxisIndex = peakA.m_nAxisIndex;
        // B keeps its own X and takes only the Y of the nearest point on A's trace; if none is
        // found the old Y stays. This comes before B is converted, so its line is drawn in A's
        // axis area.
        peakB.m_nTraceIndex = peakA.m_nTraceIndex;
        double foundX = 0;
        double foundY = 0;
        if (FindNearestPoint(peakB.m_dX, peakB.m_nTraceIndex, foundX, foundY)) peakB.m_dY = foundY;
    }
    int32_t bx = 0, by = 0, bTop = 0, bBottom = 0;
    const bool bShown = MarkerToPixel(peakB, bx, by, bTop, bBottom);
    if (bShown) VerticalLine(dc, bx, bTop, bBottom);
    // The flags are tested before ComputePeak because it answers true for an invalid marker
    // without computing. If any part fails, the vertical lines already drawn remain, but there is
    // no baseline and no peak text.
    if (!peakA.m_bValid || !peakB.m_bValid || !ComputePeak() ||
        !MarkerToPixel(peakA, ax, ay, aTop, aBottom) || !MarkerToPixel(peakB, bx, by, bTop, bBottom))
        return {};
    dc.MoveTo(ax, ay);
    dc.LineTo(bx, by);
    // A temporary marker, so that MarkerToPixel can drop it without touching the operator's
    // markers. Only its X matters for the line; A's Y serves to pass the conversion and the inside
    // test.
    CGPoint peak;
    peak.m_dX = m_graph.PeakLocation;
    peak.m_dY = peakA.m_dY;
    peak.m_nAxisIndex = peakA.m_nAxisIndex;
    peak.m_nTraceIndex = peakA.m_nTraceIndex;
    peak.m_bValid = 1;
    int32_t px = 0, py = 0, pTop = 0, pBottom = 0;
    if (MarkerToPixel(peak, px, py, pTop, pBottom)) {
        CPen green(PS_SOLID, 1, 51200);
        dc.SelectObject(&green);
        VerticalLine(dc, px, pTop, pBottom);
        // The green pen ends with this block, so the red one must be selected again first.
        dc.SelectObject(&red);
    }
    if (!OnTrace(peakA)) {
        peakA.m_bValid = 0;
        return {};
    }
    return ExpressionOf(peakA) + " Peak: " + FormatXValue(m_graph.PeakLocation) +
           " Area: " + FormatNumber(m_graph.PeakArea);
}

void CGraphMarkers::DrawReadOut(CDC& dc, const std::string& readOut, const std::string& peakLine) {
    if (readOut.empty() && peakLine.empty()) return;
    const CRect& rect = m_graph.m_rect;
    CFont font;
    font.CreateFont(12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    CFont* oldFont = dc.SelectObject(&font);
    const COLORREF oldColor = dc.SetTextColor(0x000000);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    // The text starts at the graph's bottom edge. The peak line goes 14 pixels lower only when
    // there is a cursor line above it.
    int32_t top = rect.bottom;
    if (!readOut.empty()) {
        dc.TextOut(rect.left, top, readOut);
        top += 14;
    }
    if (!peakLine.empty()) dc.TextOut(rect.left, top, peakLine);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColor);
    // The local font must leave the device context before it is destroyed.
    dc.SelectObject(oldFont);
}

// Blanks the stored points of the channels named in the trace's Y expression, between the two
// markers' times. Both markers must be valid and on the same trace, otherwise nothing happens. The
// names are copied under the graph lock, and the choice and the removal run after it is released.
void CGraphMarkers::MakeNaN(const CGPoint& first, const CGPoint& second) {
    std::vector<std::string> channels;
    {
        CSingleLock lock(&m_graph.m_graphLock, true);
        if (!first.m_bValid || !second.m_bValid || first.m_nTraceIndex != second.m_nTraceIndex ||
            first.m_nTraceIndex < 0 || static_cast<size_t>(first.m_nTraceIndex) >= m_graph.Traces.size())
            return;
        CGraphExpression& expression = m_graph.Traces[static_cast<size_t>(first.m_nTraceIndex)]->YExpression;
        std::string error;
        // Compiles only when there is no code yet; the result stays in the expression for later
        // use.
        if (expression.m_code.empty() && !CompileExpression(expression.m_strText, expression.m_code, error))
            expression.Discard();
        for (const CFormulaCode* item : expression.m_code) {
            // Only references name channels, so the expression's other items are passed over.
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
    // A single channel needs no choice. With several, an unsuccessful choice ends the operation
    // before any history is touched.
    if (channels.size() == 1)
        chosen = channels;
    else if (!RunChannelChoice(channels, chosen))
        return;
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    for (const std::string& name : chosen) document->GetConnectionList().RemoveChannelPoints(name, from, to);
}
