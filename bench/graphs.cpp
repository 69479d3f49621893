// The chart's render of four subsets of 3000 points (the data set, taken in, laid out at
// 600 by 400, its picture played into a page drawing context), next to a bare QPainter
// drawing the same four polylines on the same image, measured in the same run. The chart's
// render also reports the heap allocations it makes ("allocs" per iteration).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/gui_application.h"
#include "bench/ratio_reporter.h"
#include "graphs/chart/chart.h"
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

// One data pass of the graph: the buffers, then take in, lay out, play.
void Render(kvchart::IChartApi& api, kvchart::HChart chart, CkvDC& dc) {
    namespace p = kvchart::prop;
    const SData& data = Data();
    api.SetInt(chart, p::kPointCount, kPoints);
    api.SetArray(chart, p::kXData, data.x.data(), kSubsets * kPoints);
    api.SetArray(chart, p::kYData, data.y.data(), kSubsets * kPoints);
    api.TakeIn(chart);
    api.LayOut(chart, kWidth, kHeight);
    kvchart::PlayPicture(api.Picture(chart), &dc, CRect(0, 0, kWidth, kHeight));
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

BENCHMARK(BM_ChartRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPainterPolylines)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    StartBenchGui();
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_ChartRender", 1, "BM_PlainPainterPolylines", 1,
                "chart render of 4 x 3000 points / bare QPainter polylines");
    });
    return RunWithRatios(argc, argv, reporter);
}
