// How a graph reaches the page: the three passes of Draw, and the render, which evaluates
// the traces, hands their data, colours and axis ranges to the chart, has the chart draw
// itself into the page and draws the error bars and wind barbs over it.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/kept_room.h"
#include "core/string_ops.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "graphs/graph_renderer.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/critical_section.h"

namespace prop = kvchart::prop;

// One trace's values of a render, in the order the render gathers them. The renderer keeps
// them from render to render, so that a warm render reuses their buffers.
struct STraceValues {
    enum : size_t { kY, kX, kXMinus, kYMinus, kXPlus, kYPlus, kWindDir, kWindSpeed, kWindLength, kCount };
    std::array<CValue, kCount> values;
    // What a cut or an alignment makes before it takes the place of its value.
    std::array<CValue, kCount> scratch;
    std::vector<double> rowNumbers; // the X values of an empty X expression
    bool againstTime = false; // X expression "Time"
    bool timesLater = false;  // against time on a date-and-time axis: X is set by the cut
    bool pointNumbers = false; // empty X expression
    CValue& operator[](size_t i) { return values[i]; }
};
// The gathered traces of a render, in the graph's order.
using CGathered = std::vector<STraceValues*>;

namespace {

constexpr double kEmpty = kvchart::kGap;
// Date-and-time traces longer than this are reduced to box minima and maxima.
constexpr uint32_t kReduceAbove = 2000;

// The element at a flat index; false when the value does not hold it.
bool ElementAt(const CValue& value, uint64_t index, double& number) {
    return index < value.GetNumRowsCols() && value.GetFlatNumber(index, number);
}

bool IsNumber(double v) { return !std::isnan(v) && v <= 1e100; }

// The trace's first X value: the first time of its rows where the X values are taken from
// the times later (what SetFromTimes puts first), else the first of its X values.
bool FirstX(STraceValues& v, double& first) {
    if (!v.timesLater) return ElementAt(v[STraceValues::kX], 0, first);
    const CValue& y = v[STraceValues::kY];
    if (y.GetRows() == 0 || y.Times().empty()) return false;
    first = y.Times()[0];
    return true;
}

// A range the chart can show: equal ends spread by 5 %, reversed ends exchanged, ends
// that are not numbers, beyond ±9e20 or wider apart than 1e40 become 0 to 1.
void RepairRange(double& from, double& to) {
    if (from == to) {
        from -= from * 0.05;
        to *= 1.05;
    }
    if (from > to) std::swap(from, to);
    const auto wild = [](double v) { return std::isnan(v) || v > 9e20 || v < -9e20; };
    if (wild(from) || wild(to) || std::fabs(to - from) > 1e40) {
        from = 0;
        to = 1;
    }
}

// Empties a kept value as a new one is.
void Reset(CValue& value) {
    value.Clear();
    value.SetPointerScope(nullptr);
    value.SetAddCount(0);
}

// The value matched row by row to the reference's times, made in `aligned` (which is left
// with the value's former buffers); an empty value stays empty.
void AlignInPlace(CValue& value, CValue& reference, double threshold, CValue& aligned) {
    if (value.GetNumRowsCols() == 0) return;
    // As a new value: a value AlignTo leaves alone (a text, handles) comes out empty, and
    // no scope of an earlier render goes along.
    Reset(aligned);
    aligned.AlignTo(value, reference, threshold);
    value.TakeContents(aligned);
}

// The expression's number, evaluated into the kept value.
double NumberOf(CGraphExpression& expression, CDocExposer& scope, CValue& value) {
    Reset(value);
    return EvaluateGraphExpression(expression, scope, nullptr, value) ? value.GetNumber() : kEmpty;
}

// The barb's points around (0, 0): x across, y along the shaft, before turning.
std::vector<CPoint> WindBarbPoints(double speed, double length) {
    length = std::min(length, 500.0);
    const double f = length * 0.15;
    const double g = length / 3;
    const auto trunc = [](double v) { return static_cast<int32_t>(v); };
    std::vector<CPoint> points;
    CPoint position(0, trunc(-length));
    points.push_back(position);
    double remaining = std::min(std::floor((speed + 2.5) * 0.2) * 5, 300.0);
    while (remaining >= 5) {
        const int32_t y = position.y;
        if (remaining >= 50) {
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
        const bool full = remaining >= 10;
        points.emplace_back(trunc(full ? g : g * 0.5), y);
        points.emplace_back(0, y);
        position = CPoint(0, trunc(y + f));
        points.push_back(position);
        remaining -= full ? 10 : 5;
    }
    return points;
}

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
    CRect renderRect;
    bool dateAxis = false;
    int32_t pointCount = 0;
    std::vector<double> xBuffer, yBuffer;
    std::vector<uint32_t> colors;
    bool perPointColors = false;
};

// What the renderer keeps between renders: the gathered traces and the buffers the chart
// takes, so that a warm render allocates none of them.
struct CGraphRenderer::SKept {
    std::vector<std::unique_ptr<STraceValues>> traces;
    CGathered gathered;
    SRenderOverlay overlay;
    CValue number; // the axes' scale expressions are evaluated into it
};

namespace {

// Converts a chart value to a page pixel on the trace's chart axis; false when the chart
// cannot place it.
bool ToPixel(kvchart::IChartApi& api, kvchart::HChart chart, const CAxis& axis, const CRect& renderRect, double x,
             double y, CPoint& pixel) {
    if (x >= kEmpty || y >= kEmpty) return false;
    int chartAxis = static_cast<int>(axis.m_nChartAxis);
    int px = 0;
    int py = 0;
    if (!api.Convert(chart, &chartAxis, &px, &py, &x, &y, axis.m_bRightSide, 0, kvchart::kToPixels)) return false;
    pixel = CPoint(px + renderRect.left, py + renderRect.top);
    return true;
}

// Reads element i of each value, keeping a value's previous element where it has none.
template <size_t N> void ReadKept(std::array<CValue*, N> values, uint64_t i, std::array<double, N>& kept) {
    for (size_t k = 0; k < N; ++k) {
        double number = 0;
        if (ElementAt(*values[k], i, number)) kept[k] = number;
    }
}

// Whether the trace has error bars or wind barbs to draw: some extent, or all three of a
// barb's direction, speed and length.
bool HasOverlays(STraceValues& values) {
    const auto has = [&values](size_t k) { return values[k].GetNumRowsCols() != 0; };
    return has(STraceValues::kXMinus) || has(STraceValues::kYMinus) || has(STraceValues::kXPlus) ||
           has(STraceValues::kYPlus) ||
           (has(STraceValues::kWindDir) && has(STraceValues::kWindSpeed) && has(STraceValues::kWindLength));
}

void DrawErrorBars(CDC& dc, kvchart::IChartApi& api, kvchart::HChart chart, const CTrace& trace, const CAxis& axis,
                   STraceValues& values, size_t traceIndex, const SRenderOverlay& overlay) {
    const CErrorBar& bar = trace.m_errorBar;
    const uint64_t count = values[STraceValues::kY].GetNumRowsCols();
    const size_t base = traceIndex * static_cast<size_t>(overlay.pointCount);
    std::array<double, 4> extents{0, 0, 0, 0}; // X negative, Y negative, X positive, Y positive
    for (uint64_t i = 0; i < count && i < static_cast<uint64_t>(overlay.pointCount); ++i) {
        ReadKept<4>({&values[STraceValues::kXMinus], &values[STraceValues::kYMinus], &values[STraceValues::kXPlus],
                     &values[STraceValues::kYPlus]},
                    i, extents);
        std::array<double, 4> e = extents;
        if (!std::all_of(e.begin(), e.end(), IsNumber)) continue;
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
        for (size_t k = 0; k < 4; ++k)
            has[k] = e[k] != 0 && ToPixel(api, chart, axis, overlay.renderRect, ends[k][0], ends[k][1], end[k]);
        const COLORREF color =
            overlay.perPointColors ? overlay.colors[base + i] : overlay.colors[std::min(traceIndex, overlay.colors.size() - 1)];
        CPen linePen(PS_SOLID, static_cast<int>(bar.LineThickness), color);
        CPen endPen(PS_SOLID, static_cast<int>(bar.EndThickness), color);
        CPen* old = dc.SelectObject(&linePen);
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
                dc.SelectObject(&linePen);
                dc.MoveTo(centre);
                dc.LineTo(end[k]);
                dc.SelectObject(&endPen);
                if (k % 2 == 0) {
                    dc.MoveTo(end[k].x, end[k].y - xCap);
                    dc.LineTo(end[k].x, end[k].y + xCap);
                } else {
                    dc.MoveTo(end[k].x - yCap, end[k].y);
                    dc.LineTo(end[k].x + yCap, end[k].y);
                }
            }
        }
        dc.SelectObject(old);
    }
}

void DrawWindBarbs(CDC& dc, kvchart::IChartApi& api, kvchart::HChart chart, const CAxis& axis,
                   STraceValues& values, size_t traceIndex, const SRenderOverlay& overlay) {
    CValue& direction = values[STraceValues::kWindDir];
    CValue& speed = values[STraceValues::kWindSpeed];
    CValue& length = values[STraceValues::kWindLength];
    if (direction.GetNumRowsCols() == 0 || speed.GetNumRowsCols() == 0 || length.GetNumRowsCols() == 0) return;
    const uint64_t count = values[STraceValues::kY].GetNumRowsCols();
    const size_t base = traceIndex * static_cast<size_t>(overlay.pointCount);
    std::array<double, 3> kept{0, 0, 0}; // direction, speed, length
    for (uint64_t i = 0; i < count && i < static_cast<uint64_t>(overlay.pointCount); ++i) {
        ReadKept<3>({&direction, &speed, &length}, i, kept);
        if (!std::all_of(kept.begin(), kept.end(), IsNumber) || kept[2] == 0) continue;
        CPoint centre;
        if (!ToPixel(api, chart, axis, overlay.renderRect, overlay.xBuffer[base + i], overlay.yBuffer[base + i],
                     centre))
            continue;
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
        CPen pen(PS_SOLID, 1, WindPenColor(kept[1]));
        CPen* old = dc.SelectObject(&pen);
        dc.Polyline(line.data(), static_cast<int>(line.size()));
        dc.SelectObject(old);
    }
}

} // namespace

struct CGraphRenderer::SRenderPass {
    SRenderPass(int32_t* cancelFlag, kvchart::IChartApi& chartApi, SKept& kept)
        : cancel(cancelFlag), api(chartApi), overlay(kept.overlay), gathered(kept.gathered),
          number(kept.number) {
        overlay.pointCount = 0;
        overlay.perPointColors = false;
        overlay.colors.clear();
        gathered.clear();
    }
    int32_t* cancel;
    kvchart::IChartApi& api;
    kvchart::HChart chart = nullptr;
    CAxis* xAxis = nullptr;
    SRenderOverlay& overlay;
    CGathered& gathered;
    CValue& number;
    double from = 0; // the X range, in program time on a date-and-time X axis
    double to = 0;
};

CGraphRenderer::CGraphRenderer(CGraphComponent& graph) : m_graph(graph), m_kept(std::make_unique<SKept>()) {}

CGraphRenderer::~CGraphRenderer() {
    DestroyChart();
}

void CGraphRenderer::DestroyChart() {
    if (kvchart::HChart chart = m_hChart.exchange(nullptr)) ChartApi().Destroy(chart);
}

void CGraphRenderer::Draw(CDC& dc, bool blank, bool data, int32_t* cancel) {
    if (!m_graph.Visible) return;
    // The page view draws backgrounds apart, which is where the data pass runs, only
    // after a graph has asked for it; until then this draw only asks.
    if (!IsDeferredPageDrawing()) {
        SetDeferredPageDrawing(true);
        return;
    }
    if (blank || data) {
        // The chart has no window to move: it lays out at the render's size.
        if (!GetChart()) return;
        int32_t local = 0;
        m_graph.RenderChart(dc, blank, data, cancel ? cancel : &local);
        return;
    }
    CreateChartWindow();
    m_graph.DrawMarkers(dc);
    DrawZoomBox(dc);
    m_lastDrawnRect = m_graph.m_rect;
    DrawFocusFrame(dc);
}

void CGraphRenderer::DrawZoomBox(CDC& dc) {
    CGraphComponent& g = m_graph;
    if (!g.BoxValid) return;
    const CRect& rect = g.m_rect;
    if (m_lastDrawnRect.top != -9999 && !(rect == m_lastDrawnRect)) {
        // The box follows the component's top-left corner and its change of size.
        const int32_t dx = rect.left - m_lastDrawnRect.left;
        const int32_t dy = rect.top - m_lastDrawnRect.top;
        g.BoxX1 += dx;
        g.BoxY1 += dy;
        g.BoxX2 += dx + rect.Width() - m_lastDrawnRect.Width();
        g.BoxY2 += dy + rect.Height() - m_lastDrawnRect.Height();
    }
    CRect box(g.BoxX1, g.BoxY1, g.BoxX2, g.BoxY2);
    box.NormalizeRect();
    CBrush brush(0xB40000);
    dc.FrameRect(box, &brush);
}

void CGraphRenderer::DrawFocusFrame(CDC& dc) {
    if (!m_graph.HasFocus()) return;
    const CRect& r = m_graph.m_rect;
    CBrush focus(0x00C800);
    dc.FrameRect(r, &focus);
    const bool xFrozen = m_graph.XAxisFrozen != 0;
    const bool yFrozen = m_graph.YAxisFrozen != 0;
    if (!xFrozen && !yFrozen) return;
    CPen pen(PS_SOLID, 1, 0xB40DBA);
    CPen* old = dc.SelectObject(&pen);
    if (xFrozen) {
        dc.MoveTo(r.left, r.top);
        dc.LineTo(r.left, r.bottom - 1);
        dc.MoveTo(r.right - 1, r.bottom - 1);
        dc.LineTo(r.right - 1, r.top);
    }
    if (yFrozen) {
        dc.MoveTo(r.left, r.top);
        dc.LineTo(r.right - 1, r.top);
        dc.MoveTo(r.right - 1, r.bottom - 1);
        dc.LineTo(r.left, r.bottom - 1);
    }
    dc.SelectObject(old);
}

void CGraphRenderer::Render(CDC& dc, bool blank, bool data, int32_t* cancel) {
    const double scale = CkvDC::ScaleOf(&dc);
    const auto scaled = [scale](int32_t v) { return static_cast<int32_t>(v * scale); };
    const CRect& rect = m_graph.m_rect;
    m_graph.CheckTranslationStamp();

    CSingleLock renderLock(&m_renderLock, true);
    SRenderPass pass(cancel, ChartApi(), *m_kept);
    pass.overlay.renderRect =
        CRect(scaled(rect.left), scaled(rect.top), scaled(rect.right), scaled(rect.bottom));
    pass.chart = GetChart();
    m_graph.GetXAxis(pass.xAxis);
    pass.overlay.dateAxis = pass.xAxis && pass.xAxis->PlottingStyle == kPlotDateTime;
    if (data && !DataPass(pass)) return;

    // The picture.
    kvchart::IChartApi& api = pass.api;
    if (blank) {
        api.SetArray(pass.chart, prop::kXData, nullptr, 0);
        api.SetArray(pass.chart, prop::kYData, nullptr, 0);
    }
    api.TakeIn(pass.chart);
    // Drawn as it is laid out; a render cancelled by then only lays out, for the hot spots
    // and conversions.
    if (*cancel) {
        api.LayOut(pass.chart, pass.overlay.renderRect.Width(), pass.overlay.renderRect.Height());
        return;
    }
    api.LayOutInto(pass.chart, &dc, pass.overlay.renderRect);
    if (*cancel) return;
    if (pass.xAxis && (blank || data))
        UpdateAxisRects(pass.xAxis->m_dCurrentScaleTo, pass.xAxis->m_dCurrentScaleFrom);
    if (!data) return;
    DrawTraceOverlays(dc, pass);
    if (!m_graph.IsTimeXAxis()) FollowMarkers();
}

bool CGraphRenderer::DataPass(SRenderPass& pass) {
    if (!pass.xAxis) return false;
    if (!GatherTraces(pass)) return false;
    FindXRange(pass);
    CutTraces(pass);
    pass.api.SetInt(pass.chart, prop::kPointCount, pass.overlay.pointCount);
    if (*pass.cancel) return false;

    const size_t traces = pass.gathered.size();
    const size_t points = static_cast<size_t>(pass.overlay.pointCount);
    AssignKept(pass.overlay.xBuffer, traces * points, kEmpty);
    AssignKept(pass.overlay.yBuffer, traces * points, kEmpty);
    CSingleLock graphLock(&m_graph.m_graphLock, true);
    if (m_graph.Traces.size() != traces) {
        *pass.cancel = 1;
        return false;
    }
    SendColors(pass);
    FillDataBuffers(pass);
    SendAxisRanges(pass);
    SendData(pass);
    return true;
}

bool CGraphRenderer::GatherTraces(SRenderPass& pass) {
    CSingleLock graphLock(&m_graph.m_graphLock, true);
    if (m_graph.NeedsRebuild()) m_graph.Rebuild();
    std::vector<std::unique_ptr<STraceValues>>& kept = m_kept->traces;
    if (kept.size() > m_graph.Traces.size()) kept.resize(m_graph.Traces.size());
    for (CTrace* trace : m_graph.Traces) {
        CAxis* axis = nullptr;
        // A trace on no axis ends the pass: nothing of it reaches the chart.
        if (!m_graph.FindAxisByTitle(trace->YAxis, axis)) return false;
        if (kept.size() == pass.gathered.size()) kept.push_back(std::make_unique<STraceValues>());
        STraceValues& values = *kept[pass.gathered.size()];
        GatherTrace(*trace, pass.overlay.dateAxis, values);
        pass.gathered.push_back(&values);
        if (*pass.cancel) return false;
    }
    return true;
}

void CGraphRenderer::GatherTrace(CTrace& trace, bool dateAxis, STraceValues& v) {
    for (CValue& value : v.values)
        Reset(value);
    v.againstTime = IsSameName(trace.XExpression.m_strText, "Time");
    v.pointNumbers = trace.XExpression.m_strText.empty();
    if (!v.againstTime && !v.pointNumbers)
        EvaluateGraphExpression(trace.XExpression, m_graph, nullptr, v[STraceValues::kX]);
    CValue& y = v[STraceValues::kY];
    // A bare channel name is read where the channel keeps it, while the graph leaves the
    // name to the document; anything else is evaluated in the trace's scope.
    if (!ReadGraphChannelHistory(m_graph, trace.YExpression, trace.m_yRead, y)) {
        CTraceYScope yScope(m_graph, v[STraceValues::kX]);
        if (!EvaluateGraphExpression(trace.YExpression, yScope, &v[STraceValues::kX], y)) y.Clear();
    }
    y.Unroll();
    // The cut of a trace on a date-and-time axis takes the X values from the times of the
    // rows it keeps; until then only the newest time is asked for (FirstX).
    v.timesLater = v.againstTime && dateAxis;
    if (v.againstTime && !v.timesLater) {
        if (!v[STraceValues::kX].SetFromTimes(y)) v[STraceValues::kX].Clear();
    } else if (v.pointNumbers) {
        v.rowNumbers.resize(y.GetRows());
        for (uint32_t row = 0; row < y.GetRows(); ++row)
            v.rowNumbers[row] = row;
        v[STraceValues::kX].SetFromDoubleArrays(v.rowNumbers, y.GetRows(), 1, 1);
    }
    CErrorBar& bar = trace.m_errorBar;
    CGraphExpression* extents[] = {&bar.XMinus,      &bar.YMinus,        &bar.XPlus,         &bar.YPlus,
                                   &bar.WindBarbDir, &bar.WindBarbSpeed, &bar.WindBarbLength};
    for (size_t k = 0; k < std::size(extents); ++k) {
        CValue& extent = v[STraceValues::kXMinus + k];
        if (!EvaluateGraphExpression(*extents[k], m_graph, nullptr, extent)) extent.Clear();
    }
}

void CGraphRenderer::FindXRange(SRenderPass& pass) {
    CSingleLock graphLock(&m_graph.m_graphLock, true);
    CAxis& xAxis = *pass.xAxis;
    if (m_graph.XAxisFrozen) {
        pass.from = xAxis.m_dCurrentScaleFrom;
        pass.to = xAxis.m_dCurrentScaleTo;
        if (pass.overlay.dateAxis) {
            pass.from = DateToTime(pass.from);
            pass.to = DateToTime(pass.to);
        }
    } else if (xAxis.UseTimeWidth) {
        const double width = NumberOf(xAxis.TimeWidth, m_graph, pass.number);
        pass.to = 0;
        for (const auto& v : pass.gathered) {
            double first = 0;
            if (FirstX(*v, first)) pass.to = std::max(pass.to, first);
        }
        pass.from = pass.to - width;
    } else {
        pass.from = NumberOf(xAxis.ScaleFrom, m_graph, pass.number);
        pass.to = NumberOf(xAxis.ScaleTo, m_graph, pass.number);
    }
}

void CGraphRenderer::CutTraces(SRenderPass& pass) {
    const double alignment = pass.xAxis->Alignment;
    for (size_t t = 0; t < pass.gathered.size(); ++t) {
        STraceValues& v = *pass.gathered[t];
        if (pass.overlay.dateAxis && v.againstTime) {
            CutDateTrace(pass, v);
        } else {
            CSingleLock graphLock(&m_graph.m_graphLock, true);
            if (m_graph.Traces.size() != pass.gathered.size()) {
                *pass.cancel = 1;
                break;
            }
            if (!v.pointNumbers)
                for (size_t k = 0; k < STraceValues::kCount; ++k)
                    if (k != STraceValues::kX)
                        AlignInPlace(v[k], v[STraceValues::kX], alignment, v.scratch[k]);
        }
        for (CValue& value : v.values) value.Unroll();
        pass.overlay.pointCount = std::max<int32_t>(
            pass.overlay.pointCount,
            static_cast<int32_t>(std::min<uint64_t>(v[STraceValues::kY].GetNumRowsCols(), 1 << 24)));
    }
}

void CGraphRenderer::CutDateTrace(const SRenderPass& pass, STraceValues& v) {
    CValue& y = v[STraceValues::kY];
    const double alignment = pass.xAxis->Alignment;
    for (size_t k = STraceValues::kXMinus; k < STraceValues::kCount; ++k)
        AlignInPlace(v[k], y, alignment, v.scratch[k]);
    // Cut into a value of its own: the rows in range are copied in runs, where a cut in
    // place rebuilds them one element at a time. A cut that finds no row leaves the value
    // as it was, as the cut in place does.
    for (size_t k = 0; k < STraceValues::kCount; ++k) {
        if (k == STraceValues::kX) continue;
        CValue& cut = v.scratch[k];
        Reset(cut);
        v[k].Subset(pass.from, pass.to, -1, -1, -1, -1, &cut);
        if (cut.GetRows() > 0) v[k].TakeContents(cut);
    }
    // Reduced before the X values are taken from the times, which then are those of the
    // reduced rows only.
    if (y.GetRows() > kReduceAbove) {
        CValue reduced;
        if (y.HasTimes() && reduced.BoxcarMinMax(y, y.GetRows() / 1000)) y.TakeContents(reduced);
        for (size_t k = STraceValues::kXMinus; k < STraceValues::kCount; ++k) v[k].Clear();
    }
    if (!v[STraceValues::kX].SetFromTimes(y)) v[STraceValues::kX].Clear();
}

void CGraphRenderer::SendColors(SRenderPass& pass) {
    SRenderOverlay& overlay = pass.overlay;
    const CTypedObArray<CTrace>& traces = m_graph.Traces;
    overlay.perPointColors = std::any_of(traces.begin(), traces.end(), [](const CTrace* trace) {
        return trace->m_color.m_colors.size() >= 2;
    });
    if (!overlay.perPointColors) {
        for (const CTrace* trace : traces) {
            uint32_t color = 0;
            if (!trace->m_color.m_colors.empty()) color = trace->m_color.m_colors.front()->m_nColor;
            overlay.colors.push_back(color);
        }
        // The chart reads the colours as 32-bit integers: the same bits.
        pass.api.SetArray(pass.chart, prop::kSubsetColors, overlay.colors.data(),
                          static_cast<int>(overlay.colors.size()));
        return;
    }
    const size_t count = pass.gathered.size();
    const size_t points = static_cast<size_t>(overlay.pointCount);
    AssignKept<uint32_t>(overlay.colors, count * points, 0);
    for (size_t t = 0; t < count; ++t) {
        CTrace& trace = *traces[t];
        CValue lookup;
        CValue aligned;
        if (EvaluateGraphExpressionText(trace.m_color.m_strExpression, trace.m_colorCode, m_graph, nullptr,
                                        lookup))
            aligned.AlignTo(lookup, (*pass.gathered[t])[STraceValues::kX], pass.xAxis->Alignment);
        aligned.Unroll();
        double kept = 0;
        for (size_t i = 0; i < points; ++i) {
            double number = 0;
            if (ElementAt(aligned, i, number)) kept = number;
            overlay.colors[t * points + i] = trace.m_color.GetColorForValue(kept, 0);
        }
    }
    pass.api.SetArray(pass.chart, prop::kPointColors, overlay.colors.data(),
                      static_cast<int>(overlay.colors.size()));
}

void CGraphRenderer::FillDataBuffers(SRenderPass& pass) {
    SRenderOverlay& overlay = pass.overlay;
    const size_t points = static_cast<size_t>(overlay.pointCount);
    for (size_t t = 0; t < pass.gathered.size(); ++t) {
        STraceValues& v = *pass.gathered[t];
        const uint64_t count = std::min<uint64_t>(v[STraceValues::kY].GetNumRowsCols(), points);
        for (uint64_t i = 0; i < count; ++i) {
            double y = kEmpty;
            double x = kEmpty;
            if (!ElementAt(v[STraceValues::kY], i, y) || !(y < kEmpty)) y = kEmpty;
            if (!ElementAt(v[STraceValues::kX], i, x) || !(x <= 1e100))
                x = kEmpty;
            else if (overlay.dateAxis)
                x = TimeToDate(x);
            overlay.xBuffer[t * points + i] = x;
            overlay.yBuffer[t * points + i] = y;
        }
    }
}

void CGraphRenderer::SendAxisRanges(const SRenderPass& pass) {
    for (CAxis* axis : m_graph.Axes) {
        const bool isX = axis == pass.xAxis;
        if (!isX && (axis->m_bXAxis || axis->m_nChartAxis > CGraphComponent::kMaxChartAxes)) continue;
        SendAxisRange(pass, *axis, isX);
    }
}

void CGraphRenderer::SendAxisRange(const SRenderPass& pass, CAxis& axis, bool isX) {
    kvchart::IChartApi& api = pass.api;
    const kvchart::HChart chart = pass.chart;
    const bool dateAxis = pass.overlay.dateAxis;
    double low = 0;
    double high = 0;
    if (isX) {
        low = dateAxis ? TimeToDate(pass.from) : pass.from;
        high = dateAxis ? TimeToDate(pass.to) : pass.to;
    } else if (m_graph.YAxisFrozen) {
        low = axis.m_dCurrentScaleFrom;
        high = axis.m_dCurrentScaleTo;
    } else {
        low = NumberOf(axis.ScaleFrom, m_graph, pass.number);
        high = NumberOf(axis.ScaleTo, m_graph, pass.number);
    }
    double tick = axis.AxisTick;
    double grid = axis.GridDensity;
    if (isX && dateAxis) {
        tick /= 86400;
        grid /= 86400;
        api.SetArray(chart, prop::kXMinorTick, &tick, 1);
        api.SetArray(chart, prop::kXMajorGrid, &grid, 1);
    }
    const double least = (high - low) * 0.02;
    const int32_t manualGrid = !axis.AutoGrid && !(tick < least) && !(grid < least) ? 1 : 0;
    RepairRange(low, high);
    if (isX) {
        api.SetArray(chart, prop::kXMax, &high, 1);
        api.SetArray(chart, prop::kXMin, &low, 1);
        api.SetInt(chart, prop::kXManualGrid, manualGrid);
    } else {
        const bool right = axis.m_bRightSide != 0;
        api.SetInt(chart, prop::kWorkingAxis, static_cast<int32_t>(axis.m_nChartAxis));
        api.SetArray(chart, right ? prop::kRightMax : prop::kLeftMax, &high, 1);
        api.SetArray(chart, right ? prop::kRightMin : prop::kLeftMin, &low, 1);
        api.SetInt(chart, right ? prop::kRightManualGrid : prop::kLeftManualGrid, manualGrid);
    }
    axis.m_dCurrentScaleTo = high;
    axis.m_dCurrentScaleFrom = low;
}

void CGraphRenderer::SendData(SRenderPass& pass) {
    kvchart::IChartApi& api = pass.api;
    const kvchart::HChart chart = pass.chart;
    SRenderOverlay& overlay = pass.overlay;
    api.SetInt(chart, prop::kWorkingAxis, 0);
    api.SetArray(chart, prop::kXData, overlay.xBuffer.data(), static_cast<int>(overlay.xBuffer.size()));
    api.SetArray(chart, prop::kYData, overlay.yBuffer.data(), static_cast<int>(overlay.yBuffer.size()));
    ApplyAxisAnnotations(pass.xAxis->m_dCurrentScaleTo, pass.xAxis->m_dCurrentScaleFrom);
    ApplyLineAnnotations();
    api.SetInt(chart, prop::kEndOfData3057, 1);
    api.SetInt(chart, prop::kEndOfData3040, 0);
    api.SetInt(chart, prop::kEndOfData3605, 0);
    api.SetInt(chart, prop::kEndOfData3256, 0);
}

void CGraphRenderer::DrawTraceOverlays(CDC& dc, SRenderPass& pass) {
    CSingleLock graphLock(&m_graph.m_graphLock, true);
    const CTypedObArray<CTrace>& traces = m_graph.Traces;
    if (traces.size() != pass.gathered.size()) return;
    for (size_t t = 0; t < pass.gathered.size(); ++t) {
        if (!HasOverlays(*pass.gathered[t])) continue;
        CAxis* axis = nullptr;
        if (!m_graph.FindAxisByTitle(traces[t]->YAxis, axis) ||
            axis->m_nChartAxis > CGraphComponent::kMaxChartAxes)
            continue;
        const int saved = dc.SaveDC();
        CRect clip(axis->m_hitRect.left, axis->m_hitRect.top, axis->m_hitRect.right, axis->m_hitRect.bottom);
        clip.OffsetRect(pass.overlay.renderRect.left, pass.overlay.renderRect.top);
        dc.IntersectClipRect(clip);
        DrawErrorBars(dc, pass.api, pass.chart, *traces[t], *axis, *pass.gathered[t], t, pass.overlay);
        DrawWindBarbs(dc, pass.api, pass.chart, *axis, *pass.gathered[t], t, pass.overlay);
        dc.RestoreDC(saved);
    }
}

void CGraphRenderer::FollowMarkers() {
    // The overlay draw reads the markers under the lock.
    CSingleLock graphLock(&m_graph.m_graphLock, true);
    for (CGPoint* marker :
         {&m_graph.m_markerA, &m_graph.m_markerB, &m_graph.m_peakMarkerA, &m_graph.m_peakMarkerB}) {
        if (!marker->m_bValid) continue;
        double foundX = 0;
        double foundY = 0;
        if (m_graph.FindNearestPoint(marker->m_dX, marker->m_nTraceIndex, foundX, foundY))
            marker->m_dY = foundY;
    }
}
