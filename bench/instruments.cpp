// A page of twenty angular gauges drawn through the page drawing context (each gauge puts
// its properties and its evaluated pointer and markers into its control, which paints),
// next to plain QPainter calls drawing the same shapes in the same run: the background,
// three section bands, two arcs, eleven major and forty minor ticks, eleven labels, the
// pointer and the hub of each gauge, with the same trigonometry and anti-aliasing.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/document_once.h"
#include "bench/gui_application.h"
#include "bench/ratio_reporter.h"
#include "instruments/angular_gauges.h"
#include "instruments/led_bar_component.h"
#include "instruments/led_components.h"
#include "pages/kv_dc.h"

namespace {

constexpr int kCount = 20;
constexpr int kColumns = 5;
constexpr int kSize = 175;
// The height counts whole rows only, 875 x 700 pixels for 20 gauges in 5 columns, so kCount has to
// stay a multiple of kColumns or the last row falls off the image.
constexpr int kWidth = kColumns * kSize, kHeight = (kCount / kColumns) * kSize;

struct SGaugePage {
    std::vector<std::unique_ptr<CGaugeComponent>> gauges;
    SGaugePage() {
        for (int i = 0; i < kCount; ++i) {
            auto gauge = std::make_unique<CGaugeComponent>();
            const int x = (i % kColumns) * kSize, y = (i / kColumns) * kSize;
            gauge->m_rect = {x, y, x + kSize, y + kSize};
            // The plain gauge sets its pointer at 0.65 of a 0 to 10 scale, so this value and that
            // fraction have to change together.
            gauge->strExpression = "6.5";
            gauges.push_back(std::move(gauge));
        }
    }
    void Draw(CDC& dc) {
        for (auto& gauge : gauges) gauge->Draw(dc, false, false, nullptr);
    }
};

// Draws the page of P through the page drawing context once to make its controls and
// compile its expressions, then times the warm draws and counts their allocations.
template <class P> void DrawWarmPage(benchmark::State& state, int width, int height) {
    // main does not start the GUI application here, so each benchmark does so before it touches
    // fonts or painters; repeated calls reuse the one instance.
    StartBenchGui();
    EnsureDocument();
    QImage image(width, height, QImage::Format_RGB32);
    P page;
    // Declared after the image it is given a pointer to, so it is destroyed before the image.
    CkvDC dc(&image);
    page.Draw(dc);
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        // Read after the image is cleared, so the count, like the time, covers the page's draw
        // alone.
        const uint64_t before = t_allocations;
        page.Draw(dc);
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_GaugePage(benchmark::State& state) { DrawWarmPage<SGaugePage>(state, kWidth, kHeight); }

// Angles run counter-clockwise from the right. The sine is subtracted because image y grows
// downwards: centre (50, 50), radius 10 and 90 degrees give (50, 40), straight above.
QPointF Polar(const QPointF& centre, double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

// Appends without clearing, so a caller can join two arcs into one outline and has to empty the
// vector itself before a new shape. A negative sweep runs clockwise.
void Arc(std::vector<QPointF>& points, const QPointF& centre, double radius, double from, double to) {
    const double sweep = to - from;
    // One step per 3 degrees: a sweep of -135 gives 45 steps and 46 points. The minimum of 1 keeps
    // short or empty sweeps from dividing by zero below.
    const int steps = std::max(1, static_cast<int>(std::fabs(sweep) / 3.0));
    for (int i = 0; i <= steps; ++i) points.push_back(Polar(centre, radius, from + sweep * i / steps));
}

// --- LEDs and LED bars ---------------------------------------------------------------------------
// A page of forty LEDs (round ones with a lowered bevel and arrows with a raised one, lit)
// and ten upward LED bars at 7.5 of 0 to 10, beside plain QPainter calls drawing the same
// polygons and rectangles.

constexpr int kLeds = 40;
constexpr int kBars = 10;
constexpr int kLedSize = 30;
constexpr int kBarWidth = 40, kBarHeight = 175;
// Each of the 20 LED columns is two LED sizes wide, giving 1200 x 235 pixels: two LED rows of 30
// above the bars. The ten bars need only 800 of that width.
constexpr int kLedPageWidth = 20 * kLedSize * 2, kLedPageHeight = 2 * kLedSize + kBarHeight;

struct SLedPage {
    std::vector<std::unique_ptr<CComponent>> components;
    SLedPage() {
        for (int i = 0; i < kLeds; ++i) {
            const int x = (i % 20) * kLedSize * 2, y = (i / 20) * kLedSize;
            std::unique_ptr<CLEDComponentBase> led;
            if (i % 2) led = std::make_unique<CLEDArrowComponent>();
            else led = std::make_unique<CLEDComponent>();
            // Arrows fill their 60 pixel cell, while round LEDs use its left half. PlainLeds
            // repeats this layout, so a change to either has to be made in both.
            led->m_rect = {x, y, x + (i % 2 ? 2 * kLedSize : kLedSize), y + kLedSize};
            led->strExpression = "1";
            led->Bevel = i % 2 ? 1 : 2;
            components.push_back(std::move(led));
        }
        for (int i = 0; i < kBars; ++i) {
            auto bar = std::make_unique<CLEDBarComponent>();
            const int x = i * kBarWidth * 2, y = 2 * kLedSize;
            bar->m_rect = {x, y, x + kBarWidth, y + kBarHeight};
            // At three quarters of the scale; the plain bars darken their segments from the same
            // fraction upwards.
            bar->strExpression = "7.5";
            components.push_back(std::move(bar));
        }
    }
    void Draw(CDC& dc) {
        for (auto& component : components) component->Draw(dc, false, false, nullptr);
    }
};

void BM_LedPage(benchmark::State& state) { DrawWarmPage<SLedPage>(state, kLedPageWidth, kLedPageHeight); }

// `count` points of the arc, both ends included (the controls' circles have 48 corners).
void Corners(std::vector<QPointF>& points, const QPointF& centre, double r, double from, double to, int count) {
    points.clear();
    for (int i = 0; i < count; ++i) points.push_back(Polar(centre, r, from + (to - from) * i / (count - 1)));
}

void Ellipse(QPainter& p, std::vector<QPointF>& points, const QPointF& centre, double r, const QColor& colour) {
    // Stopping at 352.5 puts the 48 corners 7.5 degrees apart without repeating the first one at
    // 360; drawPolygon closes the outline.
    Corners(points, centre, r, 0, 352.5, 48);
    p.setBrush(colour);
    p.drawPolygon(points.data(), static_cast<int>(points.size()));
}

// Shapes are painted back to front, so the order of the calls makes the bevels: each face goes on
// last and leaves only the rims of the earlier shapes visible.
void PlainLeds(QPainter& p, std::vector<QPointF>& points) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kLeds; ++i) {
        const double x = (i % 20) * kLedSize * 2, y = (i / 20) * kLedSize;
        if (i % 2 == 0) {
            const QPointF centre(x + kLedSize / 2.0, y + kLedSize / 2.0);
            const double r = kLedSize / 2.0 - 0.5;
            Ellipse(p, points, centre, r, QColor(240, 240, 240));
            // The half disc from 45 through 135 to 225 degrees covers the upper left, so the dark
            // side lies there and the light disc shows at the lower right, as on a sunken edge.
            Corners(points, centre, r, 45, 225, 25);
            p.setBrush(QColor(96, 96, 96));
            p.drawPolygon(points.data(), static_cast<int>(points.size()));
            // A radius 3 less than the discs below, 11.5 against 14.5, leaves a ring of bevel 3
            // pixels wide.
            Ellipse(p, points, centre, r - 3, QColor(0, 255, 0));
            Ellipse(p, points, centre + QPointF(-4, -4), 3.6, QColor(128, 255, 128));
            continue;
        }
        // For a 60 x 30 arrow the shaft runs from y 7.5 to 22.5 and the head starts at x 32.67.
        const double h = kLedSize, w = 2 * kLedSize, m = h / 2, q = h / 4, a = w * 49 / 90;
        // The head stops 1.5 short of the top and bottom, the same distance the bevel copies are
        // shifted, so those copies stay within the cell's height.
        const QPointF arrow[] = {{x, y + m - q}, {x + a, y + m - q}, {x + a, y + 1.5}, {x + w, y + m},
                                 {x + a, y + h - 1.5}, {x + a, y + m + q}, {x, y + m + q}};
        // The dark copy goes down and right, the light one up and left, and the unshifted face
        // covers both except for thin edges. The face has to stay last.
        for (const auto& [shift, colour] : {std::pair{1.5, QColor(96, 96, 96)}, std::pair{-1.5, QColor(240, 240, 240)},
                                            std::pair{0.0, QColor(0, 255, 0)}}) {
            QPointF moved[7];
            for (int k = 0; k < 7; ++k) moved[k] = arrow[k] + QPointF(shift, shift);
            p.setBrush(colour);
            p.drawPolygon(moved, 7);
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < kBars; ++i) {
        const int x = i * kBarWidth * 2, y = 2 * kLedSize;
        p.fillRect(x, y, kBarWidth, kBarHeight, QColor(180, 180, 180));
        // Segments are 5 pixels high with gaps of 2, inside margins of 2. The added 2 allows for
        // the last segment needing no gap: (175 - 4 + 2) / 7 gives 24.
        const int segments = (kBarHeight - 4 + 2) / 7;
        for (int k = 0; k < segments; ++k) {
            // The colour follows the segment's upper end on the 0 to 10 scale: segment 11 ends at
            // exactly 5 and is green, 12 to 18 are yellow, and 19, ending at 8.33, is the first
            // red one.
            const double end = 10.0 * (k + 1) / segments;
            QColor colour = end <= 5 ? QColor(0, 255, 0) : end <= 8 ? QColor(255, 255, 0) : QColor(255, 0, 0);
            // With 24 segments, 0 to 17 stay bright and 18 to 23 are darkened, since segment 17
            // ends at 7.5.
            if (k >= segments * 3 / 4) colour = colour.darker(300);
            p.fillRect(QRectF(x + 2, y + kBarHeight - 2 - k * 7 - 5, kBarWidth - 4, 5), colour);
        }
    }
}

void BM_PlainLedShapes(benchmark::State& state) {
    StartBenchGui();
    QImage image(kLedPageWidth, kLedPageHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    // Kept across iterations, because clearing a vector keeps its capacity and later passes need
    // not allocate for the corners again.
    std::vector<QPointF> points;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        PlainLeds(painter, points);
    }
}

// One gauge of the same look, straight onto the painter.
void PlainGauge(QPainter& p, int x, int y, std::vector<QPointF>& points, const QFont& font) {
    // Paired with the restore at the end; without it the translations would add up from gauge to
    // gauge, and the pen, brush and font would leak into the next one.
    p.save();
    p.translate(x, y);
    p.fillRect(0, 0, kSize, kSize, QColor(180, 180, 180));
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(kSize / 2.0, kSize / 2.0);
    // For 175 pixels these are 85.5, 83.5 and 73.5, so the coloured band is 10 wide.
    const double radius = kSize / 2.0 - 2, outer = radius - 2, inner = outer - 10;
    // Maps 0 to 1 clockwise over 270 degrees: 0 is the lower left at 225, 0.5 the top at 90, and 1
    // the lower right at -45.
    const auto angle = [](double t) { return 225.0 - t * 270.0; };
    const double ends[] = {0, 0.5, 0.8, 1.0};
    const QColor colours[] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        points.clear();
        Arc(points, centre, outer, angle(ends[i]), angle(ends[i + 1]));
        // The inner arc runs back from the end to the start, so the two arcs form one closed band;
        // run the same way, its sides would cross.
        Arc(points, centre, inner, angle(ends[i + 1]), angle(ends[i]));
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawPolygon(points.data(), static_cast<int>(points.size()));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    for (double r : {outer, inner}) {
        points.clear();
        Arc(points, centre, r, angle(0), angle(1));
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
    p.setFont(font);
    for (int major = 0; major <= 10; ++major) {
        const double t = major / 10.0;
        // Scales with the gauge but never drops below one pixel; here it is 85.5 / 60, or 1.425.
        p.setPen(QPen(Qt::black, std::max(1.0, radius / 60.0)));
        p.drawLine(Polar(centre, outer, angle(t)), Polar(centre, inner, angle(t)));
        const QPointF at = Polar(centre, inner - 5 - 8, angle(t));
        p.setPen(Qt::black);
        p.drawText(QRectF(at.x() - 10, at.y() - 8, 20, 16), Qt::AlignCenter, QString::number(major));
        // The scale ends at this tick, so no minor ticks follow it; the ten gaps before it get
        // four each.
        if (major == 10) break;
        p.setPen(QPen(Qt::black, 1));
        for (int minor = 1; minor <= 4; ++minor) {
            // A major gap is 0.1 and each minor step 0.02: major 3 with minor 2 lies at 0.34.
            const double tm = t + minor / 50.0;
            p.drawLine(Polar(centre, inner + 5, angle(tm)), Polar(centre, inner, angle(tm)));
        }
    }
    const QPointF tip = Polar(centre, outer - 2, angle(0.65));
    const QPointF along = (tip - centre) / std::hypot(tip.x() - centre.x(), tip.y() - centre.y());
    // The unit direction turned by a quarter, used to give the pointer a base 5 pixels wide across
    // the centre.
    const QPointF normal(-along.y(), along.x());
    const QPointF pointer[3] = {centre + normal * 2.5, tip, centre - normal * 2.5};
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(pointer, 3);
    points.clear();
    // Drawn after the pointer, with the same black brush, so the hub covers its base.
    Arc(points, centre, 5, 0, 360);
    p.drawPolygon(points.data(), static_cast<int>(points.size()));
    p.restore();
}

void BM_PlainGaugeShapes(benchmark::State& state) {
    StartBenchGui();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(10);
    std::vector<QPointF> points;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        for (int i = 0; i < kCount; ++i) PlainGauge(painter, (i % kColumns) * kSize, (i / kColumns) * kSize, points, font);
    }
}

} // namespace

BENCHMARK(BM_GaugePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGaugeShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLedShapes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        // Both names have to match the registered benchmarks. The counts are 1 because one
        // iteration on either side draws one whole page.
        r.Ratio("BM_GaugePage", 1, "BM_PlainGaugeShapes", 1,
                "20 angular gauges through the page context / plain QPainter shapes (goal <= 2)");
        r.Ratio("BM_LedPage", 1, "BM_PlainLedShapes", 1,
                "40 LEDs and 10 LED bars through the page context / plain QPainter shapes (goal <= 2)");
    });
    return RunWithRatios(argc, argv, reporter);
}
