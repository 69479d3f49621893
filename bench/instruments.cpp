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
#include "instruments/compass_components.h"
#include "instruments/pie_components.h"
#include "instruments/spectrum_component.h"
#include "pages/kv_dc.h"

namespace {

constexpr int kCount = 20;
constexpr int kColumns = 5;
constexpr int kSize = 175;
constexpr int kWidth = kColumns * kSize, kHeight = (kCount / kColumns) * kSize;

struct SGaugePage {
    std::vector<std::unique_ptr<CGaugeComponent>> gauges;
    SGaugePage() {
        for (int i = 0; i < kCount; ++i) {
            auto gauge = std::make_unique<CGaugeComponent>();
            const int x = (i % kColumns) * kSize, y = (i / kColumns) * kSize;
            gauge->m_rect = {x, y, x + kSize, y + kSize};
            gauge->strExpression = "6.5";
            gauges.push_back(std::move(gauge));
        }
    }
    void Draw(CDC& dc) {
        for (auto& gauge : gauges) gauge->Draw(dc, false, false, nullptr);
    }
};

// Times warm draws of the page into the picture (the first draw makes the controls and
// compiles the expressions) and counts their allocations.
template <class Page> void TimePageDraws(benchmark::State& state, int width, int height) {
    StartBenchGui();
    EnsureDocument();
    QImage image(width, height, QImage::Format_RGB32);
    Page page;
    CkvDC dc(&image);
    page.Draw(dc);
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        const uint64_t before = t_allocations;
        page.Draw(dc);
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_GaugePage(benchmark::State& state) { TimePageDraws<SGaugePage>(state, kWidth, kHeight); }

QPointF Polar(const QPointF& centre, double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

void Arc(std::vector<QPointF>& points, const QPointF& centre, double radius, double from, double to) {
    const double sweep = to - from;
    const int steps = std::max(1, static_cast<int>(std::fabs(sweep) / 3.0));
    for (int i = 0; i <= steps; ++i) points.push_back(Polar(centre, radius, from + sweep * i / steps));
}

// One gauge of the same look, straight onto the painter.
void PlainGauge(QPainter& p, int x, int y, std::vector<QPointF>& points, const QFont& font) {
    p.save();
    p.translate(x, y);
    p.fillRect(0, 0, kSize, kSize, QColor(180, 180, 180));
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(kSize / 2.0, kSize / 2.0);
    const double radius = kSize / 2.0 - 2, outer = radius - 2, inner = outer - 10;
    const auto angle = [](double t) { return 225.0 - t * 270.0; };
    const double ends[] = {0, 0.5, 0.8, 1.0};
    const QColor colours[] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        points.clear();
        Arc(points, centre, outer, angle(ends[i]), angle(ends[i + 1]));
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
        p.setPen(QPen(Qt::black, std::max(1.0, radius / 60.0)));
        p.drawLine(Polar(centre, outer, angle(t)), Polar(centre, inner, angle(t)));
        const QPointF at = Polar(centre, inner - 5 - 8, angle(t));
        p.setPen(Qt::black);
        p.drawText(QRectF(at.x() - 10, at.y() - 8, 20, 16), Qt::AlignCenter, QString::number(major));
        if (major == 10) break;
        p.setPen(QPen(Qt::black, 1));
        for (int minor = 1; minor <= 4; ++minor) {
            const double tm = t + minor / 50.0;
            p.drawLine(Polar(centre, inner + 5, angle(tm)), Polar(centre, inner, angle(tm)));
        }
    }
    const QPointF tip = Polar(centre, outer - 2, angle(0.65));
    const QPointF along = (tip - centre) / std::hypot(tip.x() - centre.x(), tip.y() - centre.y());
    const QPointF normal(-along.y(), along.x());
    const QPointF pointer[3] = {centre + normal * 2.5, tip, centre - normal * 2.5};
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(pointer, 3);
    points.clear();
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

// --- Compasses, pie charts and spectrum displays ----------------------------------------------
// A page of four compasses, four pie charts and four spectrum displays through the page
// drawing context, next to plain QPainter calls drawing the same shapes: each compass's
// scale, 36 ticks, 12 labels, pointer and direction text; each pie's title, three slices
// and legend; each spectrum's 15 bars with their peak marks.

constexpr int kDisplayEach = 4;

struct SDisplayPage {
    std::vector<std::unique_ptr<CIoCompComponent>> instruments;
    SDisplayPage() {
        for (int i = 0; i < kDisplayEach; ++i) {
            const int x = i * kSize;
            auto compass = std::make_unique<CCompassComponent>();
            compass->m_rect = {x, 0, x + kSize, kSize};
            compass->strExpression = "45";
            auto pie = std::make_unique<CPieChartComponent>();
            pie->m_rect = {x, kSize, x + kSize, 2 * kSize};
            pie->ShowPercent = 1;
            auto spectrum = std::make_unique<CSpectrumComponent>();
            spectrum->m_rect = {x, 2 * kSize, x + kSize, 3 * kSize};
            spectrum->ArrayExpression = "SeqAdd(10,5,15)";
            instruments.push_back(std::move(compass));
            instruments.push_back(std::move(pie));
            instruments.push_back(std::move(spectrum));
        }
    }
    void Draw(CDC& dc) {
        for (auto& instrument : instruments) instrument->Draw(dc, false, false, nullptr);
    }
};

void BM_DisplayPage(benchmark::State& state) {
    TimePageDraws<SDisplayPage>(state, kDisplayEach * kSize, 3 * kSize);
}

void PlainCompass(QPainter& p, int x, int y, std::vector<QPointF>& points, const QFont& font) {
    p.save();
    p.translate(x, y);
    p.setClipRect(0, 0, kSize, kSize);
    const QPointF c(kSize / 2.0, kSize / 2.0);
    const double outer = kSize / 2.0 - 1;
    points.clear();
    Arc(points, c, outer, 0, 360);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 150));
    p.drawPolygon(points.data(), static_cast<int>(points.size()));
    p.setPen(QPen(QColor(0, 255, 255), 1));
    for (int degrees = 0; degrees < 360; degrees += 10)
        p.drawLine(Polar(c, outer - 4, 90 - degrees), Polar(c, outer - (degrees % 30 ? 7 : 10), 90 - degrees));
    p.setFont(font);
    p.setPen(Qt::white);
    for (int degrees = 0; degrees < 360; degrees += 30) {
        const QPointF at = Polar(c, outer - 28, 90 - degrees);
        p.drawText(QRectF(at.x() - 200, at.y() - 100, 400, 200), Qt::AlignCenter, QString::number(degrees));
    }
    const QPointF tip = Polar(c, outer - 1, 45), base = Polar(c, outer - 13, 45);
    const QPointF pointer[3] = {tip, Polar(base, 6, 135), Polar(base, 6, -45)};
    p.setPen(QPen(QColor(255, 255, 0), 1));
    p.setBrush(QColor(255, 255, 0));
    p.drawPolygon(pointer, 3);
    p.setPen(Qt::black);
    p.drawText(QRectF(c.x() - 200, c.y() - 100, 400, 200), Qt::AlignCenter, QString::number(45.0, 'f', 1));
    p.restore();
}

void PlainPie(QPainter& p, int x, int y, std::vector<QPointF>& points, const QFont& font) {
    p.save();
    p.translate(x, y);
    p.setClipRect(0, 0, kSize, kSize);
    p.fillRect(0, 0, kSize, kSize, QColor(180, 180, 180));
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 10, kSize, 14), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Pie Chart"));
    const double diameter = kSize * 0.6 - 20;
    const QPointF c(10 + diameter / 2, 34 + diameter / 2);
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        points.clear();
        points.push_back(c);
        for (int s = 0; s <= 30; ++s) points.push_back(Polar(c, diameter / 2, 90 + 120.0 * i + 4.0 * s));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(colours[i]);
        p.drawPolygon(points.data(), static_cast<int>(points.size()));
        p.drawRect(QRectF(20 + diameter, 34 + 16.0 * i, 9, 9));
        p.drawText(QRectF(33 + diameter, 30 + 16.0 * i, kSize, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Item ") + QString::number(i + 1) + QStringLiteral("  ") +
                       QString::number(100.0 / 3, 'f', 1) + QLatin1Char('%'));
    }
    p.restore();
}

void PlainSpectrum(QPainter& p, int x, int y) {
    p.save();
    p.translate(x, y);
    p.setClipRect(0, 0, kSize, kSize);
    p.fillRect(0, 0, kSize, kSize, Qt::black);
    for (int i = 0; i < 15; ++i) {
        const double height = (10 + 5 * i) / 100.0 * kSize;
        p.fillRect(QRectF(1 + 11 * i, kSize - height, 10, height), QColor(255, 0, 0));
        p.fillRect(QRectF(1 + 11 * i, kSize - height - 2, 10, 2), QColor(0, 0, 255));
    }
    p.restore();
}

void BM_PlainDisplayShapes(benchmark::State& state) {
    StartBenchGui();
    QImage image(kDisplayEach * kSize, 3 * kSize, QImage::Format_RGB32);
    QPainter painter(&image);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    std::vector<QPointF> points;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        for (int i = 0; i < kDisplayEach; ++i) {
            PlainCompass(painter, i * kSize, 0, points, font);
            PlainPie(painter, i * kSize, kSize, points, font);
            PlainSpectrum(painter, i * kSize, 2 * kSize);
        }
    }
}

} // namespace

BENCHMARK(BM_GaugePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGaugeShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDisplayShapes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_GaugePage", 1, "BM_PlainGaugeShapes", 1,
                "20 angular gauges through the page context / plain QPainter shapes (goal <= 2)");
        r.Ratio("BM_DisplayPage", 1, "BM_PlainDisplayShapes", 1,
                "4 compasses, 4 pie charts, 4 spectrums through the page context / plain QPainter shapes (goal <= 2)");
    });
    return RunWithRatios(argc, argv, reporter);
}
