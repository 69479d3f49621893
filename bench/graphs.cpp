// The chart's render of four subsets of 3000 points (the data set, taken in, laid out at
// 600 by 400 straight into a page drawing context, as a graph's render does), next to a
// bare QPainter drawing the same four polylines on the same image, measured in the same
// run. The chart's render also reports the heap allocations it makes ("allocs" per
// iteration).
//
// The example document's graph (one trace of 600 points over a minute, 600 by 260) as a
// page refresh renders it, next to a bare QPainter drawing its polyline and labels.
//
// The same graph's background draw as the page idle worker meets it, with the caches
// cold, next to the bare QPainter drawing on a surface as cold.
//
// Then a graph's whole data pass over three traces of 100 000 rows each, against time
// (evaluating the channels, cutting them to the time width, reducing them, the chart's
// drawing) and against point numbers (every row to the chart), next to a bare QPainter
// drawing the same 300 000 points as three polylines into the same image.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/document_once.h"
#include "bench/gui_application.h"
#include "bench/ratio_reporter.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "graphs/axis.h"
#include "graphs/chart/chart.h"
#include "graphs/graph_component.h"
#include "pages/kv_dc.h"

namespace {

constexpr int kWidth = 600, kHeight = 400, kSubsets = 4, kPoints = 3000;

struct SData {
    std::vector<double> x, y;
    SData() {
        for (int s = 0; s < kSubsets; ++s)
            for (int i = 0; i < kPoints; ++i) {
                x.push_back(i);
                y.push_back(5 + 4 * std::sin(i * 0.01 + s) + 0.3 * std::sin(i * 0.7));
            }
    }
};

const SData& Data() {
    static const SData data;
    return data;
}

void SetUp(kvchart::IChartApi& api, kvchart::HChart chart) {
    namespace p = kvchart::prop;
    const int32_t perAxis[] = {kSubsets}, perRow[] = {1}, colors[] = {0x0000C8, 0xC80000, 0x00A000, 0xC000C0};
    const int32_t lines[] = {kvchart::kThinSolid, kvchart::kThinSolid, kvchart::kThinSolid,
                             kvchart::kThinSolid};
    api.SetInt(chart, p::kSubsetCount, kSubsets);
    api.SetArray(chart, p::kSubsetsPerAxis, perAxis, 1);
    api.SetArray(chart, p::kAxesPerRow, perRow, 1);
    api.SetArray(chart, p::kSubsetColors, colors, kSubsets);
    api.SetArray(chart, p::kLineTypes, lines, kSubsets);
    api.SetText(chart, p::kMainTitle, "Four subsets");
    api.SetArray(chart, p::kSubsetLabels, "A\tB\tC\tD\t", kSubsets);
    const double xFrom = 0, xTo = kPoints - 1, yFrom = 0, yTo = 10;
    api.SetInt(chart, p::kXScaleControl, 3);
    api.SetArray(chart, p::kXMin, &xFrom, 1);
    api.SetArray(chart, p::kXMax, &xTo, 1);
    api.SetInt(chart, p::kWorkingAxis, 0);
    api.SetInt(chart, p::kLeftScaleControl, 3);
    api.SetArray(chart, p::kLeftMin, &yFrom, 1);
    api.SetArray(chart, p::kLeftMax, &yTo, 1);
}

// One data pass of the graph: the buffers, then take in and lay out into the context.
void Render(kvchart::IChartApi& api, kvchart::HChart chart, CkvDC& dc) {
    namespace p = kvchart::prop;
    const SData& data = Data();
    api.SetInt(chart, p::kPointCount, kPoints);
    api.SetArray(chart, p::kXData, data.x.data(), kSubsets * kPoints);
    api.SetArray(chart, p::kYData, data.y.data(), kSubsets * kPoints);
    api.TakeIn(chart);
    api.LayOutInto(chart, &dc, CRect(0, 0, kWidth, kHeight));
}

void BM_ChartRender(benchmark::State& state) {
    StartBenchGui();
    kvchart::IChartApi& api = kvchart::Chart();
    kvchart::HChart chart =
        api.Create(kvchart::kObjectType2D, 0, CRect(0, 0, kWidth, kHeight), nullptr, 1001);
    SetUp(api, chart);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    CkvDC dc(&image);
    Render(api, chart, dc); // warm
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = t_allocations;
        Render(api, chart, dc);
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    api.Destroy(chart);
}

// The same polylines scaled onto the same image by hand.
void BM_PlainPainterPolylines(benchmark::State& state) {
    StartBenchGui();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    const SData& data = Data();
    const QColor colors[] = {QColor(200, 0, 0), QColor(0, 0, 200), QColor(0, 160, 0), QColor(192, 0, 192)};
    QPolygonF line;
    for (auto _ : state) {
        painter.fillRect(QRect(0, 0, kWidth, kHeight), Qt::white);
        for (int s = 0; s < kSubsets; ++s) {
            line.clear();
            for (int i = 0; i < kPoints; ++i) {
                const size_t k = static_cast<size_t>(s * kPoints + i);
                line << QPointF(40 + data.x[k] / (kPoints - 1) * (kWidth - 80),
                                kHeight - 40 - data.y[k] / 10 * (kHeight - 80));
            }
            painter.setPen(QPen(colors[s], 1));
            painter.drawPolyline(line);
        }
    }
}

// --- A graph's data pass over long histories

constexpr int kLongRows = 100000, kLongTraces = 3;
constexpr double kNow = 1.7e9, kRowStep = 0.0005; // 50 s of rows, inside the 60 s time width

double LongValue(int trace, int row) { return 5 + 3 * std::sin(row * 0.0003 + trace) + 0.8 * std::sin(row * 0.9); }

// The rows' values, the first row at kNow and each next one a step earlier.
void SetHistoryOf(CValue& value, int rows, double step, const std::function<double(int)>& valueOf) {
    std::vector<double> numbers, times;
    for (int i = 0; i < rows; ++i) {
        numbers.push_back(valueOf(i));
        times.push_back(kNow - i * step);
    }
    value.SetFromDoubleArrays(numbers, rows, 1, 1, &times);
}

CConnection& DocumentConnection(const std::string& name) {
    EnsureDocument();
    CControlDoc* document = nullptr;
    GetDocument(document);
    CConnection* connection = nullptr;
    document->GetConnectionList().FindConnection(name, connection);
    return *connection;
}

// A channel "V.<name>" of the benchmark's document holding the rows' values.
void AddHistoryChannel(const std::string& name, int rows, double step,
                       const std::function<double(int)>& valueOf) {
    CValue value;
    SetHistoryOf(value, rows, step, valueOf);
    CVChannel channel;
    channel.Name = name;
    channel.SetHistory(value);
    DocumentConnection("V").GetChannelList().AddOrUpdateChannel(channel, "V");
}

// The three channels "V.G0" ... in the benchmark's document, made once.
void EnsureLongChannels() {
    static const bool made = [] {
        for (int t = 0; t < kLongTraces; ++t)
            AddHistoryChannel("G" + std::to_string(t), kLongRows, kRowStep,
                              [t](int row) { return LongValue(t, row); });
        return true;
    }();
    (void)made;
}

// Argument 0: against time (the X axis shows the last 60 s); 1: against point numbers (an
// empty X expression, a linear X axis over every row).
void BM_GraphDataPass(benchmark::State& state) {
    StartBenchGui();
    EnsureLongChannels();
    SetDeferredPageDrawing(true);
    CGraphComponent graph;
    graph.m_rect = CRect(0, 0, kWidth, kHeight);
    graph.CreateChartWindow();
    const bool pointNumbers = state.range(0) != 0;
    for (int t = 0; t < kLongTraces; ++t) {
        auto* trace = new CTrace;
        trace->YExpression.m_strText = "V.G" + std::to_string(t);
        if (pointNumbers) trace->XExpression.m_strText.clear();
        trace->LineType = kvchart::kThinSolid; // the reference's one-pixel pen
        graph.Traces.push_back(trace);
    }
    CAxis* xAxis = nullptr;
    if (pointNumbers && graph.GetXAxis(xAxis)) {
        xAxis->PlottingStyle = kPlotLinear;
        xAxis->UseTimeWidth = 0;
        xAxis->ScaleFrom.m_strText = "0";
        xAxis->ScaleTo.m_strText = std::to_string(kLongRows - 1);
        xAxis->OnMemberChanged();
    }
    graph.SetupAxes();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    CkvDC dc(&image);
    graph.Draw(dc, false, true, nullptr); // warm
    for (auto _ : state) graph.Draw(dc, false, true, nullptr);
    state.counters["points"] = graph.ChartApi().GetInt(graph.GetChart(), kvchart::prop::kPointCount);
}

// --- The example document's graph: 600 by 260 pixels, one trace of the last minute of a
// 10 Hz channel of the default connection named bare, as the example names "Wave" (600
// points), on a date-and-time X axis from -1 to 1, rendered as a page's refresh renders
// it; next to a bare QPainter drawing the same polyline and as many labels.

constexpr int kExampleWidth = 600, kExampleHeight = 260, kExampleRows = 600;
constexpr double kExampleStep = 0.1;

double ExampleValue(int row) {
    return std::sin(row * kExampleStep * 2 * 3.141592653589793 * 0.1);
}

void EnsureExampleChannel() {
    static const bool made = [] {
        CChannelList& list = DocumentConnection("Local").GetChannelList();
        CChannel channel;
        channel.Name = "Example";
        channel.HistoryLength = kExampleRows;
        list.AddOrUpdateChannel(channel, "Local");
        CValue value;
        SetHistoryOf(value, kExampleRows, kExampleStep, ExampleValue);
        list.SetChannelHistory("Example", value);
        return true;
    }();
    (void)made;
}

// The example graph at the rectangle, as a graph on a page has its members, drawn once.
void SetUpExampleGraph(CGraphComponent& graph, const CRect& rect, CDC& dc) {
    EnsureExampleChannel();
    SetDeferredPageDrawing(true);
    graph.m_rect = rect;
    graph.CreateChartWindow();
    graph.InitProperties();
    graph.AddTrace("Example");
    graph.Traces[0]->YExpression.m_strText = "Example";
    for (CAxis* axis : graph.Axes)
        if (axis->GetName() == "LeftAxis1") {
            axis->ScaleFrom.m_strText = "-1";
            axis->ScaleTo.m_strText = "1";
        }
    graph.Rebuild();
    graph.SetupAxes();
    graph.Draw(dc, false, true, nullptr); // warm
}

void BM_ExampleGraphRender(benchmark::State& state) {
    StartBenchGui();
    QImage image(kExampleWidth, kExampleHeight, QImage::Format_RGB32);
    CkvDC dc(&image);
    CGraphComponent graph;
    SetUpExampleGraph(graph, CRect(0, 0, kExampleWidth, kExampleHeight), dc);
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = t_allocations;
        graph.Draw(dc, false, true, nullptr);
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["points"] = graph.ChartApi().GetInt(graph.GetChart(), kvchart::prop::kPointCount);
}

// The same polyline scaled by hand, with seven time labels under it and five numbers
// beside it, drawn with its top left at a point after a white fill.
class CPlainExample {
public:
    CPlainExample() {
        for (int i = 0; i < kExampleRows; ++i)
            m_line << QPointF(40 + (kExampleRows - 1 - i) * (kExampleWidth - 80.0) / (kExampleRows - 1),
                              kExampleHeight / 2.0 - ExampleValue(i) * (kExampleHeight - 60) / 2);
        m_font.setPixelSize(8);
    }
    void Draw(QPainter& painter, const QRect& fill, QPointF at) const {
        static const QString times[] = {QStringLiteral("10:00:00"), QStringLiteral("10:00:10"),
                                        QStringLiteral("10:00:20"), QStringLiteral("10:00:30"),
                                        QStringLiteral("10:00:40"), QStringLiteral("10:00:50"),
                                        QStringLiteral("10:01:00")};
        static const QString numbers[] = {QStringLiteral("-1.0"), QStringLiteral("-0.5"), QStringLiteral("0.0"),
                                          QStringLiteral("0.5"), QStringLiteral("1.0")};
        painter.fillRect(fill, Qt::white);
        painter.setPen(QPen(Qt::black, 1));
        painter.setFont(m_font);
        for (size_t k = 0; k < std::size(times); ++k)
            painter.drawText(at + QPointF(20 + k * 90.0, kExampleHeight - 10), times[k]);
        for (size_t k = 0; k < std::size(numbers); ++k)
            painter.drawText(at + QPointF(5, 30 + k * 50.0), numbers[k]);
        painter.setPen(QPen(QColor(0, 0, 200), 1));
        if (at.isNull()) {
            painter.drawPolyline(m_line);
            return;
        }
        painter.translate(at);
        painter.drawPolyline(m_line);
        painter.translate(-at);
    }

private:
    QPolygonF m_line;
    QFont m_font{QStringLiteral("Liberation Sans")};
};

void BM_PlainPainterExample(benchmark::State& state) {
    StartBenchGui();
    QImage image(kExampleWidth, kExampleHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    const CPlainExample plain;
    for (auto _ : state) plain.Draw(painter, QRect(0, 0, kExampleWidth, kExampleHeight), QPointF());
}

// --- The example graph's background draw as the page idle worker meets it: twice a
// second, on one of two surfaces as wide as the screen in turn, with the caches gone cold
// since (a buffer larger than them is written between iterations, outside the timing).
// The page colour filled over the graph's area grown by the refresh margin and the
// graph's render, next to a bare QPainter filling the same area and drawing the polyline
// and labels there on surfaces as cold. Most of the difference to the warm figures is the
// drawing code and data coming back into the caches, not the surface.

constexpr int kSurfaceSide = 1920, kColdIterations = 300;
const CRect kPageGraphRect(20, 240, 620, 500); // where the example document places it
const QRect kPageGraphArea(12, 232, 617, 277); // grown by 8 pixels

class CColdSurfaces {
public:
    CColdSurfaces() {
        for (QImage& image : m_images) image.fill(Qt::white);
    }
    // The surface whose turn it is, after emptying the caches outside the timing.
    QImage& Next(benchmark::State& state) {
        state.PauseTiming();
        for (size_t i = 0; i < m_evict.size(); i += 64) m_evict[i] = static_cast<char>(m_evict[i] + 1);
        state.ResumeTiming();
        return First();
    }
    // The surface whose turn it is, as it stands.
    QImage& First() {
        m_next ^= 1;
        return m_images[m_next];
    }

private:
    QImage m_images[2] = {QImage(kSurfaceSide, kSurfaceSide, QImage::Format_RGB32),
                          QImage(kSurfaceSide, kSurfaceSide, QImage::Format_RGB32)};
    std::vector<char> m_evict = std::vector<char>(64 << 20);
    int m_next = 0;
};

void BM_ColdExampleBackground(benchmark::State& state) {
    StartBenchGui();
    CColdSurfaces surfaces;
    CGraphComponent graph;
    {
        CDC dc;
        dc.Attach(&surfaces.First());
        SetUpExampleGraph(graph, kPageGraphRect, dc);
        dc.Detach();
    }
    const QRect& area = kPageGraphArea;
    for (auto _ : state) {
        CDC dc;
        dc.Attach(&surfaces.Next(state));
        dc.PatBlt(area.x(), area.y(), area.width(), area.height(), WHITENESS);
        graph.Draw(dc, false, true, nullptr);
        dc.Detach();
    }
}

void BM_PlainPainterColdExample(benchmark::State& state) {
    StartBenchGui();
    CColdSurfaces surfaces;
    const CPlainExample plain;
    for (auto _ : state) {
        QPainter painter(&surfaces.Next(state));
        plain.Draw(painter, kPageGraphArea, QPointF(kPageGraphRect.left, kPageGraphRect.top));
    }
}

// The same rows, every one of them, as three polylines.
void BM_PlainPainterLongPolylines(benchmark::State& state) {
    StartBenchGui();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    std::vector<QPolygonF> lines(kLongTraces);
    for (int t = 0; t < kLongTraces; ++t)
        for (int i = 0; i < kLongRows; ++i)
            lines[static_cast<size_t>(t)] << QPointF(40 + (kLongRows - 1 - i) * (kWidth - 80.0) / (kLongRows - 1),
                                                     kHeight - 40 - LongValue(t, i) / 10 * (kHeight - 80));
    const QColor colors[] = {QColor(0, 0, 0), QColor(0, 0, 200), QColor(0, 160, 0)};
    for (auto _ : state) {
        painter.fillRect(QRect(0, 0, kWidth, kHeight), Qt::white);
        for (int t = 0; t < kLongTraces; ++t) {
            painter.setPen(QPen(colors[t], 1));
            painter.drawPolyline(lines[static_cast<size_t>(t)]);
        }
    }
}

BENCHMARK(BM_ChartRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPainterPolylines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphDataPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPainterLongPolylines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExampleGraphRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPainterExample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdExampleBackground)->Iterations(kColdIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPainterColdExample)->Iterations(kColdIterations)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    StartBenchGui();
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_ChartRender", 1, "BM_PlainPainterPolylines", 1,
                "chart render of 4 x 3000 points / bare QPainter polylines");
        r.Ratio("BM_GraphDataPass/0", 1, "BM_PlainPainterLongPolylines", 1,
                "graph data pass, 3 x 100000 rows against time / bare QPainter polylines (goal <= 1)");
        r.Ratio("BM_GraphDataPass/1", 1, "BM_PlainPainterLongPolylines", 1,
                "graph data pass, 3 x 100000 rows against point numbers / the same polylines (goal <= 1)");
        r.Ratio("BM_ExampleGraphRender", 1, "BM_PlainPainterExample", 1,
                "example graph, 600 x 260, 600 points over 60 s / bare QPainter polyline and labels");
        r.Ratio("BM_ColdExampleBackground/iterations:300", 1, "BM_PlainPainterColdExample/iterations:300", 1,
                "example graph's background draw on a cold surface / bare QPainter on one as cold");
    });
    return RunWithRatios(argc, argv, reporter);
}
