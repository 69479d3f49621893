// A page of 500 value components redrawn while their values change but their texts keep
// their length, next to plain QPainter::drawText of the same texts in the same bold font,
// measured in the same run. A live value shows texts never drawn before, as a sine read at
// 10 Hz does: a second pair draws such texts ("W: 12.345 V", new at every draw) through
// the components and with plain drawText. A second run redraws the page with unchanged values: the
// components then make no font and measure nothing ("fonts" and "measured" after the
// run). The drawing context's own TextOut of the same texts is a second reference: it
// shows what the component adds over the context it draws through.
//
// A table whose one column holds 100 000 rows, and a drawn tree of 10 000 items, each
// against a plain QPainter drawing the same texts and lines as the shown rows.
//
// A value component's own script writing one of its members in a loop, each write under the
// page's draw lock, against the same loop writing a private variable; and reading one, each
// read under the same lock, against reading a private variable.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/document_once.h"
#include "bench/gui_application.h"
#include "bench/ratio_reporter.h"
#include "components/drawn_tree.h"
#include "components/image_component.h"
#include "components/table_component.h"
#include "components/value_component.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "sequences/sequence.h"

namespace {

constexpr int kCount = 500;
constexpr int kColumns = 20;
constexpr int kCellWidth = 60, kCellHeight = 30;
constexpr int kWidth = kColumns * kCellWidth, kHeight = (kCount / kColumns) * kCellHeight;

// The value of component i in round r: always two digits before the point.
double ValueOf(int i, int64_t round) {
    return 10.0 + static_cast<double>((i * 7 + round * 13) % 90);
}

// The value of component i in round r with three decimals, never the same twice.
double NewValueOf(int i, int64_t round) {
    return static_cast<double>(round * kCount + i) / 1000.0;
}

struct SPage {
    std::vector<std::unique_ptr<CDisplayValueComponent>> components;
    CValue value;
    double (*valueOf)(int, int64_t);

    // Without caption and units at one decimal, or with both at three (" W: 12.345 V ").
    explicit SPage(double (*valueOf)(int, int64_t) = ValueOf, bool labelled = false) : valueOf(valueOf) {
        for (int i = 0; i < kCount; ++i) {
            auto component = std::make_unique<CDisplayValueComponent>();
            const int x = (i % kColumns) * kCellWidth, y = (i / kColumns) * kCellHeight;
            component->m_rect = {x, y, x + kCellWidth, y + kCellHeight};
            component->strCaption = labelled ? "W" : "";
            component->strUnits = labelled ? "V" : "";
            component->Precision = labelled ? 3 : 1;
            component->strExpression = "Level";
            component->m_localVariables.DeclareVariable("Level", 0, 0, 0);
            components.push_back(std::move(component));
        }
    }
    void SetValues(int64_t round) {
        for (int i = 0; i < kCount; ++i) {
            value.SetNumber(valueOf(i, round));
            components[i]->m_localVariables.StoreVariableValue("Level", value);
        }
    }
    void Draw(CDC& dc) {
        for (auto& component : components) component->Draw(dc, false, false, nullptr);
    }
};

// One page, made and warmed once for both benchmarks of the components.
SPage& Page(QImage& image) {
    static SPage* page = [&image] {
        auto* made = new SPage;
        made->SetValues(0);
        CkvDC dc(&image);
        made->Draw(dc);
        return made;
    }();
    return *page;
}

// Draws the page with new values at every round and counts the draws' allocations.
void DrawChangingValues(benchmark::State& state, SPage& page, QImage& image, CkvDC& dc) {
    int64_t round = 1;
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        page.SetValues(round++);
        image.fill(Qt::white);
        state.ResumeTiming();
        const uint64_t before = t_allocations;
        page.Draw(dc);
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_ValuePageChanging(benchmark::State& state) {
    StartBenchGui();
    EnsureDocument();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    SPage& page = Page(image);
    CkvDC dc(&image);
    DrawChangingValues(state, page, image, dc);
}

void BM_ValuePageUnchanged(benchmark::State& state) {
    StartBenchGui();
    EnsureDocument();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    SPage& page = Page(image);
    CkvDC dc(&image);
    page.SetValues(0);
    page.Draw(dc);
    std::vector<const CFont*> fonts;
    std::vector<CRect> rects;
    for (auto& component : page.components) {
        fonts.push_back(component->m_font.get());
        rects.push_back(component->m_rect);
    }
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        page.Draw(dc);
    }
    // A new font or a new rectangle would show that a steady value made or measured again.
    int newFonts = 0, measured = 0;
    for (int i = 0; i < kCount; ++i) {
        newFonts += page.components[i]->m_font.get() != fonts[i];
        measured += !(page.components[i]->m_rect == rects[i]);
    }
    state.counters["fonts"] = newFonts;
    state.counters["measured"] = measured;
}

// Texts never drawn before at every draw: the components' page, then plain drawText of the
// same texts at the same places.
void BM_ValuePageNewTexts(benchmark::State& state) {
    StartBenchGui();
    EnsureDocument();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    SPage page(NewValueOf, true);
    CkvDC dc(&image);
    page.SetValues(0);
    page.Draw(dc);
    DrawChangingValues(state, page, image, dc);
}

void BM_PlainDrawNewTexts(benchmark::State& state) {
    StartBenchGui();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(BoldArial(16));
    painter.setPen(Qt::black);
    std::vector<QString> texts(kCount);
    int64_t round = 1;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        char text[48];
        for (int i = 0; i < kCount; ++i) {
            std::snprintf(text, sizeof text, " W: %.3f V ", NewValueOf(i, round));
            texts[i] = QString::fromLatin1(text);
        }
        ++round;
        state.ResumeTiming();
        for (int i = 0; i < kCount; ++i)
            painter.drawText(QPoint((i % kColumns) * kCellWidth, (i / kColumns) * kCellHeight + 15), texts[i]);
    }
}

// The same texts through the drawing context alone: the bold font selected, TextOut.
void BM_ContextTextOut(benchmark::State& state) {
    StartBenchGui();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    CkvDC dc(&image);
    CFont font;
    font.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    std::vector<std::string> texts;
    char text[32];
    for (int i = 0; i < kCount; ++i) {
        std::snprintf(text, sizeof text, " %.1f ", ValueOf(i, 0));
        texts.push_back(text);
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        const uint64_t before = t_allocations;
        for (int i = 0; i < kCount; ++i) {
            CFont* old = dc.SelectObject(&font);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(0);
            dc.TextOut((i % kColumns) * kCellWidth, (i / kColumns) * kCellHeight, texts[i]);
            dc.SelectObject(old);
        }
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
// The same texts (" 42.0 " and so on) drawn with a bare QPainter at the same places.
void BM_PlainDrawText(benchmark::State& state) {
    StartBenchGui();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(BoldArial(16));
    painter.setPen(Qt::black);
    std::vector<std::vector<QString>> rounds(16);
    for (int64_t r = 0; r < 16; ++r) {
        char text[32];
        for (int i = 0; i < kCount; ++i) {
            std::snprintf(text, sizeof text, " %.1f ", ValueOf(i, r));
            rounds[r].push_back(QString::fromLatin1(text));
        }
    }
    int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        const std::vector<QString>& texts = rounds[round++ % 16];
        state.ResumeTiming();
        for (int i = 0; i < kCount; ++i)
            painter.drawText(QPoint((i % kColumns) * kCellWidth, (i / kColumns) * kCellHeight + 15), texts[i]);
    }
}

// --- The table and the tree -------------------------------------------------------------------

constexpr int kTableRows = 100000;
constexpr int kTableWidth = 240, kTableHeight = 400, kRowHeight = 18;
constexpr int kTreeItems = 10000, kTreeGroups = 100;
constexpr int kTreeWidth = 240, kTreeHeight = 400, kTreeRow = 16;


// Times one draw per iteration on a white image, counting what it allocates.
template <class Draw> void TimeDraws(benchmark::State& state, QImage& image, Draw draw) {
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        const uint64_t before = t_allocations;
        draw();
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// A table of one column "Data" (a local variable of 100 000 numbers) scrolled to the
// middle, drawn once to compile and size it.
struct STable {
    CTableComponent table;
    STable() {
        table.m_rect = {0, 0, kTableWidth, kTableHeight};
        std::vector<double> numbers(kTableRows);
        for (int i = 0; i < kTableRows; ++i) numbers[static_cast<size_t>(i)] = i * 0.5;
        CValue value;
        value.SetFromDoubleArrays(numbers, kTableRows, 1, 1);
        table.m_localVariables.DeclareVariable("Data", 0, 0, 0);
        table.m_localVariables.StoreVariableValue("Data", value);
        CChannelSpecifier call;
        call.SetText("AddColumn(\"Data\", \"Data\", 200, 2, \"right\")");
        std::string error;
        table.AddColumn(call, error);
    }
};

void BM_TableOf100000Rows(benchmark::State& state) {
    StartBenchGui();
    EnsureDocument();
    static STable* made = new STable;
    CTableComponent& table = made->table;
    QImage image(kTableWidth, kTableHeight, QImage::Format_RGB32);
    CkvDC dc(&image);
    table.Draw(dc, false, false, nullptr);
    {
        CSingleLock lock(&table.TableLock(), true);
        table.VerticalBar().m_dValue = kTableRows / 2;
    }
    CTableComponent::OnScrollNotify(CDrawnControl::kNotifyValueChanged, &table, 0);
    table.Draw(dc, false, false, nullptr);
    TimeDraws(state, image, [&] { table.Draw(dc, false, false, nullptr); });
}

// The table's shown rows with a bare QPainter: the header strip and title, the row texts,
// the grid lines and the two parts of a scroll bar.
void BM_PlainTable(benchmark::State& state) {
    StartBenchGui();
    QImage image(kTableWidth, kTableHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(BoldArial(16));
    const int rows = kTableHeight / kRowHeight;
    std::vector<QString> texts;
    char text[32];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(text, sizeof text, "%.2f", (kTableRows / 2 + i) * 0.5);
        texts.push_back(QString::fromLatin1(text));
    }
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        painter.fillRect(0, 0, 200, kRowHeight, QColor(200, 200, 200));
        painter.setPen(Qt::black);
        painter.drawText(QRect(1, 1, 198, kRowHeight - 2), Qt::AlignRight | Qt::TextWordWrap, "Data");
        for (int i = 1; i < rows; ++i)
            painter.drawText(QRect(1, i * kRowHeight + 1, 198, kRowHeight - 2), Qt::AlignRight | Qt::TextWordWrap,
                             texts[static_cast<size_t>(i)]);
        for (int i = 0; i <= rows; ++i) painter.drawLine(0, i * kRowHeight, 200, i * kRowHeight);
        painter.drawLine(0, 0, 0, kTableHeight);
        painter.drawLine(200, 0, 200, kTableHeight);
        painter.fillRect(kTableWidth - 18, 0, 18, kTableHeight, QColor(230, 230, 230));
        painter.fillRect(kTableWidth - 18, 100, 18, 6, QColor(212, 208, 200));
    }
}

// A tree of 100 expanded groups of 99 items, scrolled to the middle.
struct STree {
    CDrawnTree tree;
    STree() {
        tree.m_rect = {0, 0, kTreeWidth, kTreeHeight};
        for (int g = 0; g < kTreeGroups; ++g) {
            const uint32_t group = tree.InsertItem("Group " + std::to_string(g), 0, 0, 0.0);
            for (int i = 1; i < kTreeItems / kTreeGroups; ++i)
                tree.InsertItem("Item " + std::to_string(g) + "." + std::to_string(i), group, 0, i);
            tree.ExpandItem(group, CDrawnTree::kExpand);
        }
    }
};

void BM_TreeOf10000Items(benchmark::State& state) {
    StartBenchGui();
    static STree* made = new STree;
    CDrawnTree& tree = made->tree;
    QImage image(kTreeWidth, kTreeHeight, QImage::Format_RGB32);
    CkvDC dc(&image);
    tree.Draw(dc, 1.0, 0);
    tree.ScrollBar().m_dValue = kTreeItems / 2;
    CDrawnTree::OnScrollNotify(CDrawnControl::kNotifyValueChanged, &tree, 0);
    TimeDraws(state, image, [&] { tree.Draw(dc, 1.0, 0); });
}

// The tree's shown rows with a bare QPainter: each row's text, an expand box on every
// hundredth, and the scroll bar's track.
void BM_PlainTree(benchmark::State& state) {
    StartBenchGui();
    QImage image(kTreeWidth, kTreeHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(BoldArial(14));
    const int rows = kTreeHeight / kTreeRow;
    std::vector<QString> texts;
    for (int i = 0; i < rows; ++i) texts.push_back(QString(" Item 50.%1 ").arg(i + 1));
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::white);
        state.ResumeTiming();
        painter.setPen(Qt::black);
        for (int i = 0; i < rows; ++i)
            painter.drawText(QRect(32, 2 + i * kTreeRow, kTreeWidth - 52, kTreeRow),
                             Qt::AlignVCenter | Qt::TextSingleLine, texts[static_cast<size_t>(i)]);
        painter.setPen(QColor(120, 120, 120));
        painter.drawRect(5, 4, 10, 10);
        painter.fillRect(kTreeWidth - 18, 0, 18, kTreeHeight, QColor(230, 230, 230));
    }
}

// A 640 x 480 array drawn by an image component of that size (one element per pixel, the
// shaded default table), redrawn with the array unchanged, next to the same pixels computed
// in a plain loop over the same thresholds into a QImage and drawn with one
// QPainter::drawImage.
constexpr int kImageWidth = 640, kImageHeight = 480;

CValue& ImageArray() {
    static CValue* value = [] {
        std::vector<double> numbers(size_t{kImageWidth} * kImageHeight);
        for (int r = 0; r < kImageHeight; ++r)
            for (int c = 0; c < kImageWidth; ++c) numbers[size_t(r) * kImageWidth + c] = (r + c) % 80;
        auto* made = new CValue;
        made->SetFromDoubleArrays(numbers, kImageHeight, kImageWidth, 1);
        return made;
    }();
    return *value;
}

void BM_ImageComponent640(benchmark::State& state) {
    StartBenchGui();
    EnsureDocument();
    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
    CkvDC dc(&image);
    CImageComponent component;
    component.m_rect = {0, 0, kImageWidth - 1, kImageHeight - 1};
    component.strExpression = "Frame";
    component.m_localVariables.DeclareVariable("Frame", 0, 0, 0);
    component.m_localVariables.StoreVariableValue("Frame", ImageArray());
    component.Draw(dc, false, true, nullptr);
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = t_allocations;
        component.Draw(dc, false, true, nullptr);
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_PlainImage640(benchmark::State& state) {
    StartBenchGui();
    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QImage picture(kImageWidth, kImageHeight, QImage::Format_ARGB32_Premultiplied);
    const double thresholds[] = {0, 20, 30, 40, 50, 60, 70};
    const QRgb colours[] = {qRgb(102, 89, 204), qRgb(0, 191, 255), qRgb(51, 204, 51), qRgb(127, 255, 0),
                            qRgb(255, 255, 0),  qRgb(255, 165, 0), qRgb(229, 63, 0)};
    const std::vector<double>& numbers = ImageArray().Numbers();
    for (auto _ : state) {
        for (int c = 0; c < kImageWidth; ++c)
            for (int r = 0; r < kImageHeight; ++r) {
                const double v = numbers[size_t(r) * kImageWidth + c];
                int i = 0;
                while (i < 7 && thresholds[i] < v) ++i;
                const int k = i == 7 ? 6 : i;
                const double t = i == 0 || i == 7 ? 0 : (v - thresholds[i - 1]) / (thresholds[i] - thresholds[i - 1]);
                const QRgb low = colours[i == 0 || i == 7 ? k : i - 1], high = colours[k];
                reinterpret_cast<QRgb*>(picture.scanLine(r))[c] =
                    qRgb(qRed(low) + int(t * (qRed(high) - qRed(low))), qGreen(low) + int(t * (qGreen(high) - qGreen(low))),
                         qBlue(low) + int(t * (qBlue(high) - qBlue(low))));
            }
        painter.drawImage(0, 0, picture);
        benchmark::DoNotOptimize(picture.bits());
    }
}

constexpr int kWriteCount = 10000;

// Runs a loop whose body is `body` as the value component's own script (its event code's
// road) on the calling thread: the component sits on a page, so its member writes take the
// page's draw lock.
void RunComponentLoop(benchmark::State& state, const std::string& body) {
    StartBenchGui();
    EnsureDocument();
    CPage page;
    auto value = std::make_shared<CDisplayValueComponent>();
    value->m_rect = {0, 0, 100, 30};
    page.AddComponent(value);
    const std::string text = "private x = 0\nfor (private i = 0, i < " + std::to_string(kWriteCount) +
                             ", i++)\n  " + body + "\nendfor\nreturn " + std::to_string(kWriteCount);
    CSequence sequence;
    sequence.SetNoStatus(1);
    CValue answer;
    std::string error;
    if (!sequence.CallSynchronous(text, &error, nullptr, &answer, value.get(), "bench") ||
        answer.GetNumber() != kWriteCount) {
        state.SkipWithError(("the loop did not run: " + error).c_str());
        return;
    }
    const uint64_t before = t_allocations;
    for (auto _ : state)
        sequence.CallSynchronous(text, &error, nullptr, &answer, value.get(), "bench");
    state.SetItemsProcessed(state.iterations() * kWriteCount);
    state.counters["allocs_per_write"] =
        static_cast<double>(t_allocations - before) / (static_cast<double>(state.iterations()) * kWriteCount);
}

void BM_ComponentScriptWritesMember(benchmark::State& state) {
    RunComponentLoop(state, "Padding = i % 2");
}
void BM_ComponentScriptWritesPrivate(benchmark::State& state) {
    RunComponentLoop(state, "x = i % 2");
}
void BM_ComponentScriptReadsMember(benchmark::State& state) {
    RunComponentLoop(state, "x = Padding + i % 2");
}
void BM_ComponentScriptReadsPrivate(benchmark::State& state) {
    RunComponentLoop(state, "x = x + i % 2");
}

} // namespace

BENCHMARK(BM_ImageComponent640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainImage640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePageChanging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePageUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePageNewTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDrawNewTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContextTextOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDrawText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableOf100000Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeOf10000Items)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComponentScriptWritesMember)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentScriptWritesPrivate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentScriptReadsMember)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentScriptReadsPrivate)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_ValuePageChanging", 1, "BM_PlainDrawText", 1,
                "500 value components, changing values / plain drawText (goal <= 2)");
        r.Ratio("BM_ValuePageUnchanged", 1, "BM_PlainDrawText", 1,
                "500 value components, unchanged values / plain drawText");
        r.Ratio("BM_ValuePageNewTexts", 1, "BM_PlainDrawNewTexts", 1,
                "500 value components, texts new at every draw / plain drawText");
        r.Ratio("BM_ContextTextOut", 1, "BM_PlainDrawText", 1, "the context's TextOut alone / plain drawText");
        r.Ratio("BM_ValuePageChanging", 1, "BM_ContextTextOut", 1,
                "500 value components, changing values / the context's TextOut");
        r.Ratio("BM_TableOf100000Rows", 1, "BM_PlainTable", 1, "table of 100 000 rows / plain QPainter of its rows");
        r.Ratio("BM_TreeOf10000Items", 1, "BM_PlainTree", 1, "tree of 10 000 items / plain QPainter of its rows");
        r.Ratio("BM_ImageComponent640", 1, "BM_PlainImage640", 1,
                "a 640 x 480 array in an image component / the same pixels in a plain loop and drawImage");
        r.Ratio("BM_ComponentScriptWritesMember", 1, "BM_ComponentScriptWritesPrivate", 1,
                "a component's script writing its member (draw lock) / writing a private variable");
        r.Ratio("BM_ComponentScriptReadsMember", 1, "BM_ComponentScriptReadsPrivate", 1,
                "a component's script reading its member (draw lock) / reading a private variable");
    });
    return RunWithRatios(argc, argv, reporter);
}
