// A symbol's metafile picture drawn by its picture state (parsed, turned by 90 degrees,
// measured, fitted and played), whole and split in two colours, next to the same pixels
// painted with a bare QPainter on the same image, measured in the same run. The state's
// draws also report their heap allocations ("allocs" per iteration).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/gui_application.h"
#include "bench/ratio_reporter.h"
#include "pages/image_states.h"
#include "pages/kv_dc.h"
#include "pages/metafile_player.h"

namespace {

constexpr int kSize = 200;
const CRect kTarget(20, 20, 180, 180);

void Put16(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Record(std::vector<uint8_t>& out, uint16_t function, std::initializer_list<int> params) {
    Put16(out, static_cast<int>(3 + params.size()));
    Put16(out, 0);
    Put16(out, function);
    for (int p : params) Put16(out, p);
}

// Three filled quarters of a 100 x 100 window, without outlines.
std::vector<uint8_t> Quarters() {
    std::vector<uint8_t> out;
    for (int v : {1, 9, 0x0300, 0, 0, 4, 0, 0, 0}) Put16(out, v);
    Record(out, wmf::kSetWindowExt, {100, 100});
    Record(out, wmf::kCreatePenIndirect, {PS_NULL, 0, 0, 0, 0});
    Record(out, wmf::kSelectObject, {0});
    const int colours[3][2] = {{0xFFFF, 0xFF}, {0x00FF, 0}, {0, 0xFF}};
    const int rects[3][4] = {{100, 100, 50, 0}, {50, 50, 0, 0}, {50, 100, 0, 50}};
    for (int i = 0; i < 3; ++i) {
        Record(out, wmf::kCreateBrushIndirect, {BS_SOLID, colours[i][0], colours[i][1], 0});
        Record(out, wmf::kSelectObject, {i + 1});
        Record(out, wmf::kRectangle, {rects[i][0], rects[i][1], rects[i][2], rects[i][3]});
    }
    Record(out, wmf::kEof, {});
    return out;
}

void DrawState(benchmark::State& state, bool split) {
    StartBenchGui();
    QImage image(kSize, kSize, QImage::Format_RGB32);
    CkvDC dc(&image);
    CImageStates picture;
    picture.SetMetafileBits(Quarters());
    picture.Draw(dc, kTarget, 90, false, split, 0.5, false, false, 0xFFFF, 0xFF00); // warm
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = t_allocations;
        picture.Draw(dc, kTarget, 90, false, split, 0.5, false, false, 0xFFFF, 0xFF00);
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_StateDrawsMetafile(benchmark::State& state) { DrawState(state, false); }
void BM_StateDrawsSplitMetafile(benchmark::State& state) { DrawState(state, true); }

// The turned picture's pixels: white left half, red top right, blue bottom right.
void BM_PlainPainterQuarters(benchmark::State& state) {
    StartBenchGui();
    QImage image(kSize, kSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    for (auto _ : state) {
        painter.setBrush(Qt::white);
        painter.drawRect(QRect(20, 20, 79, 159));
        painter.setBrush(Qt::red);
        painter.drawRect(QRect(100, 20, 79, 79));
        painter.setBrush(Qt::blue);
        painter.drawRect(QRect(100, 100, 79, 79));
    }
}

// The same, split: each half clipped and filled in its colour.
void BM_PlainPainterSplitQuarters(benchmark::State& state) {
    StartBenchGui();
    QImage image(kSize, kSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    const QRect halves[2] = {QRect(20, 100, 160, 80), QRect(20, 20, 160, 80)};
    const QColor colours[2] = {Qt::yellow, Qt::green};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            painter.setClipRect(halves[i]);
            painter.setBrush(colours[i]);
            painter.drawRect(QRect(20, 20, 79, 159));
            painter.drawRect(QRect(100, 20, 79, 79));
            painter.drawRect(QRect(100, 100, 79, 79));
        }
        painter.setClipping(false);
    }
}

BENCHMARK(BM_StateDrawsMetafile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPainterQuarters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateDrawsSplitMetafile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPainterSplitQuarters)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    StartBenchGui();
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_StateDrawsMetafile", 1, "BM_PlainPainterQuarters", 1,
                "metafile picture turned, fitted and played / bare QPainter");
        r.Ratio("BM_StateDrawsSplitMetafile", 1, "BM_PlainPainterSplitQuarters", 1,
                "the same split in two colours / bare QPainter with two clips");
    });
    return RunWithRatios(argc, argv, reporter);
}
