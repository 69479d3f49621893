// How a graph reaches the page: the three passes of Draw, and RenderChart, which evaluates
// the traces, hands their data, colours and axis ranges to the chart, plays the chart's
// picture and draws the error bars and wind barbs over it.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/string_ops.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/critical_section.h"

namespace prop = kvchart::prop;

namespace {

// One gap value stands for a missing point, a point that cannot be placed and an expression that
// gave no number, so ToPixel needs only one comparison to reject them.
constexpr double kEmpty = kvchart::kGap;
// Date-and-time traces longer than this are reduced to box minima and maxima.
constexpr uint32_t kReduceAbove = 2000;

// One trace's values of a render, in the order the render gathers them.
struct STraceValues {
    // The order is relied on. RenderChart fills the seven values from kXMinus on by offset from a
    // parallel list of expressions, and its loops treat everything from kXMinus up to kCount as
    // extras that accompany Y.
    enum : size_t { kY, kX, kXMinus, kYMinus, kXPlus, kYPlus, kWindDir, kWindSpeed, kWindLength, kCount };
    std::array<CValue, kCount> values;
    bool againstTime = false; // X expression "Time"
    bool pointNumbers = false; // empty X expression
    CValue& operator[](size_t i) { return values[i]; }
};
using CGathered = std::vector<std::unique_ptr<STraceValues>>;

// The element at a flat index; false when the value does not hold it.
bool ElementAt(const CValue& value, uint64_t index, double& number) {
    return index < value.GetNumRowsCols() && value.GetFlatNumber(index, number);
}

// Written as a NaN test plus an upper limit only, so large negative numbers pass; huge positive
// fill values do not.
bool IsNumber(double v) { return !std::isnan(v) && v <= 1e100; }

// A range the chart can show: equal ends spread by 5 %, reversed ends exchanged, ends
// that are not numbers, beyond ±9e20 or wider apart than 1e40 become 0 to 1.
void RepairRange(double& from, double& to) {
    // 100 and 100 become 95 and 105. For -100 the same arithmetic gives -95 and -105, which is why
    // the exchange of reversed ends has to come after the spread.
    if (from == to) {
        from -= from * 0.05;
        to *= 1.05;
    }
    if (from > to) std::swap(from, to);
    // NaN fails the two comparisons above without effect, so it reaches this test, which needs its
    // own isnan check.
    const auto wild = [](double v) { return std::isnan(v) || v > 9e20 || v < -9e20; };
    if (wild(from) || wild(to) || std::fabs(to - from) > 1e40) {
        from = 0;
        to = 1;
    }
}

// The value matched row by row to the reference's times; an empty value stays empty.
void AlignInPlace(CValue& value, CValue& reference, double threshold) {
    if (value.GetNumRowsCols() == 0) return;
    // The result is built apart because the value is itself the source of the alignment, and is
    // then taken over.
    CValue aligned;
    aligned.AlignTo(value, reference, threshold);
    value.TakeContents(aligned);
}

// A failed evaluation returns the gap value rather than an error, so callers pass the result on as
// an ordinary number.
double NumberOf(CGraphExpression& expression, CDocExposer& scope) {
    CValue value;
    return EvaluateGraphExpression(expression, scope, nullptr, value) ? value.GetNumber() : kEmpty;
}

// The barb's points around (0, 0): x across, y along the shaft, before turning.
std::vector<CPoint> WindBarbPoints(double speed, double length) {
    // The list starts at the far end of the shaft, at y = -length, and works back towards 0. The
    // caller puts the centre in front, so the first segment of the polyline is the shaft itself.
    length = std::min(length, 500.0);
    // f is the spacing of the marks along the shaft and g the reach of a full one: a length of 40
    // gives 6 and about 13.3.
    const double f = length * 0.15;
    const double g = length / 3;
    const auto trunc = [](double v) { return static_cast<int32_t>(v); };
    std::vector<CPoint> points;
    CPoint position(0, trunc(-length));
    points.push_back(position);
    // The speed is rounded to the nearest 5 and capped at 300. A speed of 63 becomes 65, drawn as
    // one pennant (50), one full barb (10) and one half barb (5); a speed of 2 becomes 0 and
    // leaves the bare shaft.
    double remaining = std::min(std::floor((speed + 2.5) * 0.2) * 5, 300.0);
    while (remaining >= 5) {
        const int32_t y = position.y;
        if (remaining >= 50) {
            // The pennant is filled by strokes running out to one tip and back to the shaft, two
            // pixels further on each time. With f = 6 the limit is 4.5, so k takes 1 and 3. A very
            // short barb may skip the loop, yet 50 is still subtracted below, so the outer loop
            // ends.
            for (int32_t k = 1; k < f * 0.75; k += 2) {
                points.emplace_back(trunc(g), trunc(y + f * 0.25));
                points.emplace_back(0, y + k);
                position = CPoint(0, y + k + 1);
                points.push_back(position);
            }
            points.push_back(position);
            position = CPoint(0, trunc(position.y + f * 0.5));
            points.push_back(position);
            remaining -= 50;
            continue;
        }
        // Out to the tip and back to the same shaft point, since the whole barb is one unbroken
        // polyline; then one spacing on towards the centre. Of the remainder, 15 gives a full barb
        // and then a half one.
        const bool full = remaining >= 10;
        points.emplace_back(trunc(full ? g : g * 0.5), y);
        points.emplace_back(0, y);
        position = CPoint(0, trunc(y + f));
        points.push_back(position);
        remaining -= full ? 10 : 5;
    }
    return points;
}

// A COLORREF holds blue, green, red from the high byte down, so 0x003FE5 is an orange red and
// 0xFFBF00 a sky blue. The limits are exclusive: exactly 60 takes the colour of the band above 50.
// The speed compared is the unrounded one.
COLORREF WindPenColor(double speed) {
    if (speed > 60) return 0x003FE5;
    if (speed > 50) return 0x00A5FF;
    if (speed > 40) return 0x00FFFF;
    if (speed > 30) return 0x00FF7F;
    if (speed > 20) return 0x33CC33;
    if (speed > 10) return 0xFFBF00;
    return 0xCC5966;
}

} // namespace

// The per-render state the drawing of error bars and wind barbs needs.
struct SRenderOverlay {
    // In scaled device pixels. The chart lays out from its own origin, so its pixels need this
    // rectangle's left and top added.
    CRect renderRect;
    bool dateAxis = false;
    // The longest trace's point count, which is also the stride of the buffers: point i of trace t
    // is at t * pointCount + i.
    int32_t pointCount = 0;
    std::vector<double> xBuffer, yBuffer;
    // Holds one entry per trace, or one per point with the stride of the value buffers when
    // perPointColors is set; readers must check the flag before indexing.
    std::vector<uint32_t> colors;
    bool perPointColors = false;
};

namespace {

// Converts a chart value to a page pixel on the trace's chart axis; false when the chart
// cannot place it.
bool ToPixel(kvchart::IChartApi& api, kvchart::HChart chart, const CAxis& axis, const CRect& renderRect, double x,
             double y, CPoint& pixel) {
    if (x >= kEmpty || y >= kEmpty) return false;
    // Convert gets addresses of local copies: the axis number here and the by-value x and y, so
    // nothing it writes there reaches the axis or the caller's buffers.
    int chartAxis = static_cast<int>(axis.m_nChartAxis);
    int px = 0;
    int py = 0;
    if (!api.Convert(chart, &chartAxis, &px, &py, &x, &y, axis.m_bRightSide, 0, kvchart::kToPixels)) return false;
    pixel = CPoint(px + renderRect.left, py + renderRect.top);
    return true;
}

// Reads element i of each value, keeping a value's previous element where it has none.
template <size_t N> void ReadKept(std::array<CValue*, N> values, uint64_t i, std::array<double, N>& kept) {
    // A short value therefore goes on with its last element: a single extent of 0.5 gives 0.5 at
    // each later point too. Before a first element is found, the caller's initial zero stands.
    for (size_t k = 0; k < N; ++k) {
        double number = 0;
        if (ElementAt(*values[k], i, number)) kept[k] = number;
    }
}

// Needs the buffers and colours filled by RenderChart's data pass and a chart already laid out,
// because each end is placed by the chart's own conversion. The caller sets the clipping.
void DrawErrorBars(CDC& dc, kvchart::IChartApi& api, kvchart::HChart chart, const CTrace& trace, const CAxis& axis,
                   STraceValues& values, size_t traceIndex, const SRenderOverlay& overlay) {
    const CErrorBar& bar = trace.m_errorBar;
    const uint64_t count = values[STraceValues::kY].GetNumRowsCols();
    const size_t base = traceIndex * static_cast<size_t>(overlay.pointCount);
    std::array<double, 4> extents{0, 0, 0, 0}; // X negative, Y negative, X positive, Y positive
    // Also bounded by pointCount, because reading past the stride would run into the next trace's
    // points.
    for (uint64_t i = 0; i < count && i < static_cast<uint64_t>(overlay.pointCount); ++i) {
        ReadKept<4>({&values[STraceValues::kXMinus], &values[STraceValues::kYMinus], &values[STraceValues::kXPlus],
                     &values[STraceValues::kYPlus]},
                    i, extents);
        // A copy, because the division below must not touch the kept extents: a kept value carried
        // to the next point would be divided again.
        std::array<double, 4> e = extents;
        if (!std::all_of(e.begin(), e.end(), IsNumber)) continue;
        // Extents are given in seconds while the X buffer of a date axis counts days, so 3600
        // becomes about 0.0417.
        if (overlay.dateAxis) {
            e[0] /= 86400;
            e[2] /= 86400;
        }
        if (std::all_of(e.begin(), e.end(), [](double v) { return v == 0; })) continue;
        const double x = overlay.xBuffer[base + i];
        const double y = overlay.yBuffer[base + i];
        CPoint centre;
        if (!ToPixel(api, chart, axis, overlay.renderRect, x, y, centre)) continue;
        // Left, lower, right, upper end; an end that cannot be placed counts as no extent.
        const double ends[4][2] = {{x - e[0], y}, {x, y - e[1]}, {x + e[2], y}, {x, y + e[3]}};
        std::array<CPoint, 4> end;
        std::array<bool, 4> has{};
        // Placing each end separately lets a bar keep its other arms when one end cannot be
        // converted. A zero extent is never converted.
        for (size_t k = 0; k < 4; ++k)
            has[k] = e[k] != 0 && ToPixel(api, chart, axis, overlay.renderRect, ends[k][0], ends[k][1], end[k]);
        const COLORREF color =
            overlay.perPointColors ? overlay.colors[base + i] : overlay.colors[std::min(traceIndex, overlay.colors.size() - 1)];
        CPen linePen(PS_SOLID, static_cast<int>(bar.LineThickness), color);
        CPen endPen(PS_SOLID, static_cast<int>(bar.EndThickness), color);
        CPen* old = dc.SelectObject(&linePen);
        // The box needs all four ends for its corners, so with one missing nothing is drawn for
        // this point. The fifth corner repeats the first to close the outline.
        if (bar.XYBox) {
            if (std::all_of(has.begin(), has.end(), [](bool b) { return b; })) {
                const CPoint outline[] = {{end[0].x, end[1].y}, {end[2].x, end[1].y}, {end[2].x, end[3].y},
                                          {end[0].x, end[3].y}, {end[0].x, end[1].y}};
                dc.Polyline(outline, 5);
            }
        } else {
            const auto xCap = static_cast<int32_t>(bar.XEndWidth);
            const auto yCap = static_cast<int32_t>(bar.YEndWidth);
            for (size_t k = 0; k < 4; ++k) {
                if (!has[k]) continue;
                // Selected again for each arm, since the cap of the arm before left the end pen in
                // the context.
                dc.SelectObject(&linePen);
                dc.MoveTo(centre);
                dc.LineTo(end[k]);
                dc.SelectObject(&endPen);
                // Even ends lie left and right and get an upright cap; odd ends lie below and
                // above and get a level one. The configured width is the reach to each side, so a
                // width of 3 spans about 6 pixels.
                if (k % 2 == 0) {
                    dc.MoveTo(end[k].x, end[k].y - xCap);
                    dc.LineTo(end[k].x, end[k].y + xCap);
                } else {
                    dc.MoveTo(end[k].x - yCap, end[k].y);
                    dc.LineTo(end[k].x + yCap, end[k].y);
                }
            }
        }
        // Both pens are destroyed at the end of this iteration, and a GDI pen must not be deleted
        // while selected, so the earlier pen goes back first.
        dc.SelectObject(old);
    }
}

void DrawWindBarbs(CDC& dc, kvchart::IChartApi& api, kvchart::HChart chart, const CAxis& axis,
                   STraceValues& values, size_t traceIndex, const SRenderOverlay& overlay) {
    CValue& direction = values[STraceValues::kWindDir];
    CValue& speed = values[STraceValues::kWindSpeed];
    CValue& length = values[STraceValues::kWindLength];
    // A barb needs direction, speed and length together; a trace with one of them empty draws
    // none.
    if (direction.GetNumRowsCols() == 0 || speed.GetNumRowsCols() == 0 || length.GetNumRowsCols() == 0) return;
    const uint64_t count = values[STraceValues::kY].GetNumRowsCols();
    const size_t base = traceIndex * static_cast<size_t>(overlay.pointCount);
    std::array<double, 3> kept{0, 0, 0}; // direction, speed, length
    for (uint64_t i = 0; i < count && i < static_cast<uint64_t>(overlay.pointCount); ++i) {
        ReadKept<3>({&direction, &speed, &length}, i, kept);
        // Only a zero length suppresses the barb. A zero direction is a valid heading, and a zero
        // speed still draws the shaft.
        if (!std::all_of(kept.begin(), kept.end(), IsNumber) || kept[2] == 0) continue;
        CPoint centre;
        if (!ToPixel(api, chart, axis, overlay.renderRect, overlay.xBuffer[base + i], overlay.yBuffer[base + i],
                     centre))
            continue;
        // Degrees to radians. At 0 the shaft runs towards negative y; at 90 the point (0, -40)
        // turns to about (40, 0), so the heading goes clockwise where y grows downwards.
        const auto angle = static_cast<float>(kept[0] * 0.017451186111111114);
        const float cosine = std::cos(angle);
        const float sine = std::sin(angle);
        std::vector<CPoint> line{centre};
        for (const CPoint& p : WindBarbPoints(kept[1], kept[2])) {
            const auto x = static_cast<float>(p.x);
            const auto y = static_cast<float>(p.y);
            line.emplace_back(centre.x + static_cast<int32_t>(x * cosine - y * sine),
                              centre.y + static_cast<int32_t>(x * sine + y * cosine));
        }
        // Coloured by speed alone; the trace's own colours play no part in its barbs.
        CPen pen(PS_SOLID, 1, WindPenColor(kept[1]));
        CPen* old = dc.SelectObject(&pen);
        dc.Polyline(line.data(), static_cast<int>(line.size()));
        dc.SelectObject(old);
    }
}

} // namespace

// Blank and data passes go to RenderChart, which needs only the chart object. With neither flag
// the call is the interactive pass: it creates the window and draws markers, the selection box,
// the focus frame and the frozen-axis edges.
void CGraphComponent::Draw(CDC& dc, bool blank, bool data, int32_t* cancel) {
    if (!Visible) return;
    // The page view draws backgrounds apart, which is where the data pass runs, only
    // after a graph has asked for it; until then this draw only asks.
    if (!IsDeferredPageDrawing()) {
        SetDeferredPageDrawing(true);
        return;
    }
    if (blank || data) {
        // The chart has no window to move: it lays out at the render's size.
        if (!GetChart()) return;
        // RenderChart reads and writes the flag without testing the pointer, so a caller that
        // passes none gets a local one.
        int32_t local = 0;
        RenderChart(dc, blank, data, cancel ? cancel : &local);
        return;
    }
    CreateChartWindow();
    DrawMarkers(dc);
    if (BoxValid) {
        // A top of -9999 in the last rectangle switches the shift off. Otherwise a component going
        // from left 10, width 100 to left 30, width 120 moves BoxX1 by 20 and BoxX2 by 40.
        if (m_lastDrawnRect.top != -9999 && !(m_rect == m_lastDrawnRect)) {
            // The box follows the component's top-left corner and its change of size.
            const int32_t dx = m_rect.left - m_lastDrawnRect.left;
            const int32_t dy = m_rect.top - m_lastDrawnRect.top;
            BoxX1 += dx;
            BoxY1 += dy;
            BoxX2 += dx + m_rect.Width() - m_lastDrawnRect.Width();
            BoxY2 += dy + m_rect.Height() - m_lastDrawnRect.Height();
        }
        // Only this local copy is normalised; the stored corners keep their order, which may be
        // reversed.
        CRect box(BoxX1, BoxY1, BoxX2, BoxY2);
        box.NormalizeRect();
        CBrush brush(0xB40000);
        dc.FrameRect(box, &brush);
    }
    // Recorded on each interactive pass, after the box has moved and before the focus test
    // returns; otherwise the same shift would be added again at the next draw.
    m_lastDrawnRect = m_rect;
    if (!HasFocus()) return;
    CBrush focus(0x00C800);
    dc.FrameRect(m_rect, &focus);
    if (!XAxisFrozen && !YAxisFrozen) return;
    CPen pen(PS_SOLID, 1, 0xB40DBA);
    CPen* old = dc.SelectObject(&pen);
    const CRect& r = m_rect;
    // A frozen X axis marks the left and right edges, a frozen Y axis the top and bottom. Right
    // and bottom are exclusive, hence the one-pixel inset.
    if (XAxisFrozen) {
        dc.MoveTo(r.left, r.top);
        dc.LineTo(r.left, r.bottom - 1);
        dc.MoveTo(r.right - 1, r.bottom - 1);
        dc.LineTo(r.right - 1, r.top);
    }
    if (YAxisFrozen) {
        dc.MoveTo(r.left, r.top);
        dc.LineTo(r.right - 1, r.top);
        dc.MoveTo(r.right - 1, r.bottom - 1);
        dc.LineTo(r.left, r.bottom - 1);
    }
    dc.SelectObject(old);
}

// The render lock is held throughout, while the graph lock is taken in stretches, after it. Traces
// can thus change between stretches, so their count is compared with the gathered values before
// the two are paired by index. A non-zero cancel ends the work at the next check.
void CGraphComponent::RenderChart(CDC& dc, bool blank, bool data, int32_t* cancel) {
    const double scale = CkvDC::ScaleOf(&dc);
    const auto scaled = [scale](int32_t v) { return static_cast<int32_t>(v * scale); };
    SRenderOverlay overlay;
    overlay.renderRect = CRect(scaled(m_rect.left), scaled(m_rect.top), scaled(m_rect.right), scaled(m_rect.bottom));
    CheckTranslationStamp();

    CSingleLock renderLock(&m_renderLock, true);
    kvchart::IChartApi& api = ChartApi();
    const kvchart::HChart chart = GetChart();
    CAxis* xAxis = nullptr;
    GetXAxis(xAxis);
    overlay.dateAxis = xAxis && xAxis->PlottingStyle == kPlotDateTime;
    CGathered gathered;

    if (data) {
        if (!xAxis) return;
        {
            CSingleLock graphLock(&m_graphLock, true);
            if (NeedsRebuild()) Rebuild();
            for (CTrace* trace : Traces) {
                CAxis* axis = nullptr;
                // A trace on no axis ends the pass: nothing of it reaches the chart.
                if (!FindAxisByTitle(trace->YAxis, axis)) return;
                auto values = std::make_unique<STraceValues>();
                STraceValues& v = *values;
                v.againstTime = IsSameName(trace->XExpression.m_strText, "Time");
                v.pointNumbers = trace->XExpression.m_strText.empty();
                if (!v.againstTime && !v.pointNumbers)
                    EvaluateGraphExpression(trace->XExpression, *this, nullptr, v[STraceValues::kX]);
                // X is evaluated first because the Y expression runs in a scope built on the X
                // values. For a "Time" trace X is still empty here and is taken from Y's times
                // afterwards.
                CTraceYScope yScope(*this, v[STraceValues::kX]);
                if (!EvaluateGraphExpression(trace->YExpression, yScope, &v[STraceValues::kX], v[STraceValues::kY]))
                    v[STraceValues::kY].Clear();
                CValue& y = v[STraceValues::kY];
                y.Unroll();
                if (v.againstTime) {
                    if (!v[STraceValues::kX].SetFromTimes(y)) v[STraceValues::kX].Clear();
                } else if (v.pointNumbers) {
                    // Rows are numbered from 0, so three rows get X values 0, 1 and 2.
                    std::vector<double> numbers(y.GetRows());
                    for (uint32_t row = 0; row < y.GetRows(); ++row) numbers[row] = row;
                    v[STraceValues::kX].SetFromDoubleArrays(numbers, y.GetRows(), 1, 1);
                }
                CErrorBar& bar = trace->m_errorBar;
                // Must list the expressions in the order of the STraceValues indices from kXMinus
                // on, since entry k is stored at kXMinus + k.
                CGraphExpression* extents[] = {&bar.XMinus,      &bar.YMinus,        &bar.XPlus,
                                               &bar.YPlus,       &bar.WindBarbDir,   &bar.WindBarbSpeed,
                                               &bar.WindBarbLength};
                for (size_t k = 0; k < std::size(extents); ++k) {
                    CValue& extent = v[STraceValues::kXMinus + k];
                    if (!EvaluateGraphExpression(*extents[k], *this, nullptr, extent)) extent.Clear();
                }
                gathered.push_back(std::move(values));
                if (*cancel) return;
            }
        }

        // The X range.
        double from = 0;
        double to = 0;
        {
            CSingleLock graphLock(&m_graphLock, true);
            // A frozen date axis keeps its scale in chart dates, while the cut below compares
            // times, so the ends are converted here and back again when the axis range is set.
            if (XAxisFrozen) {
                from = xAxis->m_dCurrentScaleFrom;
                to = xAxis->m_dCurrentScaleTo;
                if (overlay.dateAxis) {
                    from = DateToTime(from);
                    to = DateToTime(to);
                }
            } else if (xAxis->UseTimeWidth) {
                // The range ends at the largest first X element among the traces and reaches the
                // width back from there: first elements 1000 and 1200 with a width of 300 give 900
                // to 1200.
                const double width = NumberOf(xAxis->TimeWidth, *this);
                to = 0;
                for (const auto& v : gathered) {
                    double first = 0;
                    if (ElementAt((*v)[STraceValues::kX], 0, first)) to = std::max(to, first);
                }
                from = to - width;
            } else {
                from = NumberOf(xAxis->ScaleFrom, *this);
                to = NumberOf(xAxis->ScaleTo, *this);
            }
        }

        // Each trace cut to the range (date-and-time traces) or aligned to its X values.
        const double alignment = xAxis->Alignment;
        for (size_t t = 0; t < gathered.size(); ++t) {
            STraceValues& v = *gathered[t];
            CValue& y = v[STraceValues::kY];
            if (overlay.dateAxis && v.againstTime) {
                // The extras are matched to Y's rows before the cut, so that the same range then
                // takes corresponding rows from each of them.
                for (size_t k = STraceValues::kXMinus; k < STraceValues::kCount; ++k) AlignInPlace(v[k], y, alignment);
                // Cut into a value of its own: the rows in range are copied in runs, where
                // a cut in place rebuilds them one element at a time. A cut that finds no
                // row leaves the value as it was, as the cut in place does.
                for (size_t k = 0; k < STraceValues::kCount; ++k) {
                    if (k == STraceValues::kX) continue;
                    CValue cut;
                    v[k].Subset(from, to, -1, -1, -1, -1, &cut);
                    if (cut.GetRows() > 0) v[k].TakeContents(cut);
                }
                // Reduced before the X values are taken from the times, which then are
                // those of the reduced rows only.
                if (y.GetRows() > kReduceAbove) {
                    CValue reduced;
                    if (y.HasTimes() && reduced.BoxcarMinMax(y, y.GetRows() / 1000)) y.TakeContents(reduced);
                    for (size_t k = STraceValues::kXMinus; k < STraceValues::kCount; ++k) v[k].Clear();
                }
                if (!v[STraceValues::kX].SetFromTimes(y)) v[STraceValues::kX].Clear();
            } else {
                CSingleLock graphLock(&m_graphLock, true);
                // The graph lock was free since the traces were gathered. If their number changed,
                // the gathered values may belong to other traces, so the render is cancelled.
                if (Traces.size() != gathered.size()) {
                    *cancel = 1;
                    break;
                }
                // Point numbers were made from Y's own rows and already match; other X values are
                // the reference that Y and the extras are aligned to.
                if (!v.pointNumbers)
                    for (size_t k = 0; k < STraceValues::kCount; ++k)
                        if (k != STraceValues::kX) AlignInPlace(v[k], v[STraceValues::kX], alignment);
            }
            for (CValue& value : v.values) value.Unroll();
            // The cap of 2^24 is applied before the conversion, so a 64-bit count cannot overflow
            // the signed 32-bit one.
            overlay.pointCount =
                std::max<int32_t>(overlay.pointCount, static_cast<int32_t>(std::min<uint64_t>(y.GetNumRowsCols(), 1 << 24)));
        }
        api.SetInt(chart, prop::kPointCount, overlay.pointCount);
        if (*cancel) return;

        const size_t traces = gathered.size();
        const size_t points = static_cast<size_t>(overlay.pointCount);
        // Filling with gaps pads the shorter traces. With 3 and 5 points the stride is 5: slots 3
        // and 4 stay gaps, and the second trace starts at slot 5.
        overlay.xBuffer.assign(traces * points, kEmpty);
        overlay.yBuffer.assign(traces * points, kEmpty);
        // Held to the end of the data block, because the traces and axes are read through their
        // pointers until the chart has everything.
        CSingleLock graphLock(&m_graphLock, true);
        if (Traces.size() != traces) {
            *cancel = 1;
            return;
        }
        // Colours: one per trace, or one per point when a trace has a colour table.
        overlay.perPointColors = std::any_of(Traces.begin(), Traces.end(),
                                             [](const CTrace* trace) { return trace->m_color.m_colors.size() >= 2; });
        // The choice covers the whole chart: one trace with two or more colour entries puts every
        // trace on per-point colours. In the plain case a trace without an entry gets 0, which is
        // black.
        if (!overlay.perPointColors) {
            for (const CTrace* trace : Traces) {
                uint32_t color = 0;
                if (!trace->m_color.m_colors.empty()) color = trace->m_color.m_colors.front()->m_nColor;
                overlay.colors.push_back(color);
            }
            std::vector<int32_t> colors(overlay.colors.begin(), overlay.colors.end());
            api.SetArray(chart, prop::kSubsetColors, colors.data(), static_cast<int>(colors.size()));
        } else {
            overlay.colors.assign(traces * points, 0);
            for (size_t t = 0; t < traces; ++t) {
                CTrace& trace = *Traces[t];
                CValue lookup;
                CValue aligned;
                if (EvaluateGraphExpressionText(trace.m_color.m_strExpression, trace.m_colorCode, *this, nullptr,
                                                lookup))
                    aligned.AlignTo(lookup, (*gathered[t])[STraceValues::kX], alignment);
                aligned.Unroll();
                // A point without a lookup value repeats the last one found. If the expression
                // fails, the lookup stays empty and the whole trace gets the colour for 0.
                double kept = 0;
                for (size_t i = 0; i < points; ++i) {
                    double number = 0;
                    if (ElementAt(aligned, i, number)) kept = number;
                    overlay.colors[t * points + i] = trace.m_color.GetColorForValue(kept, 0);
                }
            }
            std::vector<int32_t> colors(overlay.colors.begin(), overlay.colors.end());
            api.SetArray(chart, prop::kPointColors, colors.data(), static_cast<int>(colors.size()));
        }

        for (size_t t = 0; t < traces; ++t) {
            STraceValues& v = *gathered[t];
            const uint64_t count = std::min<uint64_t>(v[STraceValues::kY].GetNumRowsCols(), points);
            for (uint64_t i = 0; i < count; ++i) {
                double y = kEmpty;
                double x = kEmpty;
                // The comparisons are negated so that NaN, for which each comparison is false,
                // also becomes a gap.
                if (!ElementAt(v[STraceValues::kY], i, y) || !(y < kEmpty)) y = kEmpty;
                if (!ElementAt(v[STraceValues::kX], i, x) || !(x <= 1e100)) x = kEmpty;
                else if (overlay.dateAxis) x = TimeToDate(x);
                overlay.xBuffer[t * points + i] = x;
                overlay.yBuffer[t * points + i] = y;
            }
        }

        // Axis ranges: the X axis's from the X range, the Y axes' from their scales.
        for (CAxis* axis : Axes) {
            const bool isX = axis == xAxis;
            // Y axes with a number above the chart's limit are skipped, as are X axes other than
            // the one in use; their stored scales stay unchanged.
            if (!isX && (axis->m_bXAxis || axis->m_nChartAxis > kMaxChartAxes)) continue;
            double low = 0;
            double high = 0;
            if (isX) {
                low = overlay.dateAxis ? TimeToDate(from) : from;
                high = overlay.dateAxis ? TimeToDate(to) : to;
            } else if (YAxisFrozen) {
                low = axis->m_dCurrentScaleFrom;
                high = axis->m_dCurrentScaleTo;
            } else {
                low = NumberOf(axis->ScaleFrom, *this);
                high = NumberOf(axis->ScaleTo, *this);
            }
            double tick = axis->AxisTick;
            double grid = axis->GridDensity;
            if (isX && overlay.dateAxis) {
                tick /= 86400;
                grid /= 86400;
                api.SetArray(chart, prop::kXMinorTick, &tick, 1);
                api.SetArray(chart, prop::kXMajorGrid, &grid, 1);
            }
            // A manual grid requires tick and grid spacing of at least 2 % of the range. For 0 to
            // 100 that is 2, so a tick of 1 falls back to the automatic grid, which avoids an
            // overcrowded axis.
            const double least = (high - low) * 0.02;
            const int32_t manualGrid = !axis->AutoGrid && !(tick < least) && !(grid < least) ? 1 : 0;
            RepairRange(low, high);
            if (isX) {
                api.SetArray(chart, prop::kXMax, &high, 1);
                api.SetArray(chart, prop::kXMin, &low, 1);
                api.SetInt(chart, prop::kXManualGrid, manualGrid);
            } else {
                const bool right = axis->m_bRightSide != 0;
                // The working axis selects which Y axis the following settings address, so it
                // comes first; it is set back to 0 after the loop.
                api.SetInt(chart, prop::kWorkingAxis, static_cast<int32_t>(axis->m_nChartAxis));
                api.SetArray(chart, right ? prop::kRightMax : prop::kLeftMax, &high, 1);
                api.SetArray(chart, right ? prop::kRightMin : prop::kLeftMin, &low, 1);
                api.SetInt(chart, right ? prop::kRightManualGrid : prop::kLeftManualGrid, manualGrid);
            }
            // The repaired range is stored, not the evaluated one. A frozen axis reuses it at the
            // next render, and the annotations below read it for the X axis.
            axis->m_dCurrentScaleTo = high;
            axis->m_dCurrentScaleFrom = low;
        }

        api.SetInt(chart, prop::kWorkingAxis, 0);
        api.SetArray(chart, prop::kXData, overlay.xBuffer.data(), static_cast<int>(overlay.xBuffer.size()));
        api.SetArray(chart, prop::kYData, overlay.yBuffer.data(), static_cast<int>(overlay.yBuffer.size()));
        ApplyAxisAnnotations(xAxis->m_dCurrentScaleTo, xAxis->m_dCurrentScaleFrom);
        ApplyLineAnnotations();
        api.SetInt(chart, prop::kEndOfData3057, 1);
        api.SetInt(chart, prop::kEndOfData3040, 0);
        api.SetInt(chart, prop::kEndOfData3605, 0);
        api.SetInt(chart, prop::kEndOfData3256, 0);
    }

    // The picture.
    if (blank) {
        api.SetArray(chart, prop::kXData, nullptr, 0);
        api.SetArray(chart, prop::kYData, nullptr, 0);
    }
    // The picture is fetched only after the layout at the render's size, and ToPixel's conversions
    // for the overlay below refer to that same layout.
    api.TakeIn(chart);
    api.LayOut(chart, overlay.renderRect.Width(), overlay.renderRect.Height());
    if (*cancel) return;
    kvchart::PlayPicture(api.Picture(chart), &dc, overlay.renderRect);
    if (xAxis && (blank || data)) UpdateAxisRects(xAxis->m_dCurrentScaleTo, xAxis->m_dCurrentScaleFrom);
    if (!data) return;

    {
        CSingleLock graphLock(&m_graphLock, true);
        // The lock was released while the picture was drawn, so the pairing of traces and values
        // is checked again; on a mismatch only the overlay is left out.
        if (Traces.size() == gathered.size()) {
            for (size_t t = 0; t < gathered.size(); ++t) {
                CAxis* axis = nullptr;
                if (!FindAxisByTitle(Traces[t]->YAxis, axis) || axis->m_nChartAxis > kMaxChartAxes) continue;
                // Saved and restored for each trace because IntersectClipRect only ever narrows
                // the region; without it each axis would clip the traces that follow.
                const int saved = dc.SaveDC();
                // The axis rectangle is relative to the chart, so it is moved to the render's
                // position on the page.
                CRect clip(axis->m_hitRect.left, axis->m_hitRect.top, axis->m_hitRect.right, axis->m_hitRect.bottom);
                clip.OffsetRect(overlay.renderRect.left, overlay.renderRect.top);
                dc.IntersectClipRect(clip);
                DrawErrorBars(dc, api, chart, *Traces[t], *axis, *gathered[t], t, overlay);
                DrawWindBarbs(dc, api, chart, *axis, *gathered[t], t, overlay);
                dc.RestoreDC(saved);
            }
        }
    }

    if (!IsTimeXAxis()) {
        // The markers' Y as the new data have it (the overlay draw reads them under the lock).
        CSingleLock graphLock(&m_graphLock, true);
        // Only Y is refreshed; the X that was found is dropped and the marker keeps its own. When
        // no point is found, the old Y stays too.
        for (CGPoint* marker : {&m_markerA, &m_markerB, &m_peakMarkerA, &m_peakMarkerB}) {
            if (!marker->m_bValid) continue;
            double foundX = 0;
            double foundY = 0;
            if (FindNearestPoint(marker->m_dX, marker->m_nTraceIndex, foundX, foundY)) marker->m_dY = foundY;
        }
    }
}
