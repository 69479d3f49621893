// A component's paint through the page drawing context, next to the same pixels painted
// with a bare QPainter on the same image, measured in the same run: a background fill, a
// raised edge, a framed rectangle, a line and a centred value text. The context's paint
// also reports the heap allocations it makes ("allocs" per iteration).
//
// The second pair records the same paint into a PDF context and writes the file, against
// formatting the same operators with snprintf into a string.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/allocation_count.h"
#include "bench/gui_application.h"
#include "bench/ratio_reporter.h"
#include "pages/kv_dc.h"
#include "pages/pdf_dc.h"

namespace {

// Every shape lies inside this image: the furthest right edge is 210 and the lowest drawn row 130.
constexpr int kWidth = 400, kHeight = 300;
// The plain PDF reference puts this text between parentheses unescaped, so it must hold no
// parenthesis or backslash.
const char* const kValue = "123.456";

// Built once per benchmark, outside the timed loop, so creating the font, pen and brush is not
// measured.
struct SObjects {
    CFont font;
    CPen pen{PS_SOLID, 1, 0};
    CBrush brush{KvRgb(255, 255, 200)};
    SObjects() { font.CreateFont(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial"); }
};

// Takes the base class so that the image and PDF benchmarks run identical calls. Selected objects
// are put back at the end, so each repeat starts with the same selection and the context keeps no
// pointer to objects that may be destroyed before it, as in BM_ContextPaint.
void PaintThroughContext(CDC& dc, SObjects& objects) {
    dc.FillSolidRect(10, 10, 200, 60, KvRgb(240, 240, 240));
    // The fill takes a width and height, this takes corners: 10 + 200 = 210 and 10 + 60 = 70, so
    // the edge runs just inside the filled area.
    CRect edge(10, 10, 210, 70);
    dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT);
    CPen* oldPen = dc.SelectObject(&objects.pen);
    CBrush* oldBrush = dc.SelectObject(&objects.brush);
    dc.Rectangle(20, 80, 200, 120);
    dc.MoveTo(20, 130);
    dc.LineTo(200, 130);
    CFont* oldFont = dc.SelectObject(&objects.font);
    // Without this the text would paint its own background box over the fill. Mode and text colour
    // are not restored; each pass sets them again.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(KvRgb(0, 0, 128));
    dc.DrawText(kValue, CRect(10, 10, 210, 70), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void BM_ContextPaint(benchmark::State& state) {
    StartBenchGui();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    CkvDC dc(&image);
    SObjects objects;
    PaintThroughContext(dc, objects); // warm
    uint64_t allocations = 0;
    for (auto _ : state) {
        // Sampled around each paint, so allocations made by the benchmark loop itself stay out of
        // the count.
        const uint64_t before = t_allocations;
        PaintThroughContext(dc, objects);
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_PlainPainterPaint(benchmark::State& state) {
    StartBenchGui();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    // Font and string are prepared before the loop, so the reference pays for neither font
    // creation nor UTF-8 conversion.
    const QFont font = BoldArial(16);
    const QString value = QString::fromUtf8(kValue);
    for (auto _ : state) {
        painter.fillRect(QRect(10, 10, 200, 60), QColor(240, 240, 240));
        // The raised edge as eight one-pixel strips, four outer and four inner. The top strip
        // stops at x = 208 because the darker right strip owns column 209 for its full height.
        painter.fillRect(QRect(10, 10, 199, 1), QColor(227, 227, 227));
        painter.fillRect(QRect(10, 10, 1, 59), QColor(227, 227, 227));
        painter.fillRect(QRect(10, 69, 200, 1), QColor(105, 105, 105));
        painter.fillRect(QRect(209, 10, 1, 60), QColor(105, 105, 105));
        painter.fillRect(QRect(11, 11, 197, 1), Qt::white);
        painter.fillRect(QRect(11, 11, 1, 57), Qt::white);
        painter.fillRect(QRect(11, 68, 198, 1), QColor(160, 160, 160));
        painter.fillRect(QRect(208, 11, 1, 58), QColor(160, 160, 160));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 255, 255));
        painter.drawRect(QRect(20, 80, 180, 40));
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen outlines one pixel more than the given size, so 179 by 39 frames exactly
        // the 180 by 40 fill above.
        painter.drawRect(QRect(20, 80, 179, 39));
        painter.drawLine(20, 130, 200, 130);
        painter.setFont(font);
        painter.setPen(QColor(128, 0, 0));
        painter.drawText(QRect(10, 10, 200, 60), Qt::AlignCenter, value);
    }
}

void BM_PdfRecordAndWrite(benchmark::State& state) {
    StartBenchGui();
    SObjects objects;
    const std::string path = "/tmp/bench_page_drawing.pdf";
    for (auto _ : state) {
        // A new context per iteration, so its construction and destruction are timed with the
        // recording and the writing.
        CPdfDC dc;
        dc.OpenRecording();
        for (int i = 0; i < 20; ++i) PaintThroughContext(dc, objects);
        dc.WriteFile(path, 72, 8.5, 11);
    }
    std::remove(path.c_str());
}

// The operators of the same paint formatted directly, 20 times, and written.
void BM_PlainPdfFormatting(benchmark::State& state) {
    const std::string path = "/tmp/bench_page_drawing_plain.pdf";
    char line[128];
    for (auto _ : state) {
        std::string content;
        for (int i = 0; i < 20; ++i) {
            for (int k = 0; k < 9; ++k) {
                // At most 57 characters here, when 5.0 + k reaches 10 or more, so the 128-byte
                // line is never truncated.
                std::snprintf(line, sizeof line, "%.3f %.3f %.3f rg\n%.3f %.3f %.3f %.3f re\nf\n", 0.9, 0.9, 0.9,
                              5.0 + k, 787.0, 100.0, -30.0);
                content += line;
            }
            std::snprintf(line, sizeof line, "%.3f %.3f m\n%.3f %.3f l\nS\n", 10.0, 727.0, 100.0, 727.0);
            content += line;
            std::snprintf(line, sizeof line, "BT\n/F1 %.3f Tf\n%.3f %.3f Td\n(%s) Tj\nET\n", 6.8, 40.0, 770.0, kValue);
            content += line;
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
    std::remove(path.c_str());
}

// The names must match the strings given to Ratio in main: an unknown name yields 0 seconds and
// its ratio line is silently left out.
BENCHMARK(BM_ContextPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPainterPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PdfRecordAndWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPdfFormatting)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    StartBenchGui();
    CRatioReporter reporter([](const CRatioReporter& r) {
        // Items are 1 on both sides, as an iteration does equal work in each pair: one paint here,
        // 20 paints in the PDF pair.
        r.Ratio("BM_ContextPaint", 1, "BM_PlainPainterPaint", 1, "component paint through the context / bare QPainter");
        r.Ratio("BM_PdfRecordAndWrite", 1, "BM_PlainPdfFormatting", 1,
                "20 paints recorded and written as PDF / the operators formatted directly");
    });
    return RunWithRatios(argc, argv, reporter);
}
