// A graph's passes as the chart and the page see them: what a render hands the chart,
// when it plays no picture, and the error bars and wind barbs it draws over the chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include <QTime>

#include "core/clock.h"
#include "core/translation.h"
#include "tests/graphs/graph_fixture.h"

namespace {

namespace prop = kvchart::prop;

using GraphRenderTest = GraphFixture;

// A graph of its own is used because the test needs one that has no chart yet. OnNewDocument
// leaves deferred page drawing off, and the first Draw switches it on and returns before the chart
// is made. A caller that draws once after a new document therefore gets an untouched image and has
// to draw again.
TEST_F(GraphRenderTest, FirstDrawAfterANewDocumentOnlySwitchesThePageViewToBackgroundPasses) {
    CGraphComponent graph;
    graph.SetChartApi(&m_log);
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_FALSE(IsDeferredPageDrawing());
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    CkvDC dc(&image);
    graph.Draw(dc, false, false, nullptr);
    EXPECT_TRUE(IsDeferredPageDrawing());
    EXPECT_EQ(graph.GetChart(), nullptr) << "the first draw draws nothing";
    graph.Draw(dc, false, false, nullptr);
    EXPECT_NE(graph.GetChart(), nullptr) << "the next plain pass makes the chart";
}

// Three separate reasons end a pass early, and they stop it at different depths: with no chart or
// an invisible graph not one chart call is made, while an unmatched axis title is checked here
// just by the data and layout that never arrive.
TEST_F(GraphRenderTest, PassesThatDrawNothing) {
    AddChannel("A", {1, 2, 3});
    // A data pass of a graph without a chart.
    CGraphComponent bare;
    // The recorder is attached although the graph has no chart, so that any call the pass did make
    // would show up in the log.
    bare.SetChartApi(&m_log);
    bare.m_rect = CRect(0, 0, kWidth, kHeight);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    CkvDC dc(&image);
    bare.Draw(dc, false, true, nullptr);
    EXPECT_TRUE(m_log.Calls().empty());
    EXPECT_TRUE(AllWhite(image));

    // A trace whose axis title matches none (letter case counts) ends every data pass.
    AddTrace("V.A");
    // The first trace is valid and would draw by itself. One bad title is enough to keep the data
    // of both from the chart.
    AddTrace("V.A", "Time", "left axis 1");
    m_log.Clear();
    EXPECT_TRUE(AllWhite(Drawn(false, true)));
    EXPECT_EQ(TimesSet(prop::kXData), 0u);
    EXPECT_EQ(TimesSet(prop::kPointCount), 0u);
    EXPECT_FALSE(LaidOut());

    // An invisible graph draws in no pass.
    m_graph.Traces.back()->YAxis = "Left Axis 1";
    // The axis title is put right first, so that invisibility is the one reason left for drawing
    // nothing.
    m_graph.Visible = 0;
    m_log.Clear();
    EXPECT_TRUE(AllWhite(Drawn(false, true)));
    EXPECT_TRUE(m_log.Calls().empty());
}

// The buffers hold one block per trace, end to end, and each block is as long as the longest
// trace. Channel A has three rows and B two, so the point count is 3 and two traces fill six
// values.
TEST_F(GraphRenderTest, DataPassHandsTheChartTheTraceBuffers) {
    AddChannel("A", {5, 6, 7});
    AddChannel("B", {1, 2});
    LinearXAxis("0", "10");
    AddTrace("V.A", "");  // against 0, 1, 2, ...
    AddTrace("V.B", "V.A"); // aligned to A's times
    const QImage image = Drawn(false, true);
    EXPECT_FALSE(AllWhite(image)) << "the picture is played";
    EXPECT_EQ(Last(prop::kPointCount), std::vector<double>{3});
    const double gap = kvchart::kGap;
    // The first trace has no X expression and gets its row numbers 0, 1, 2. The second takes the
    // values of V.A, 5, 6, 7, as its X. B has no third row, so its last Y value is the gap value,
    // which keeps the blocks equally long.
    EXPECT_EQ(Last(prop::kXData), (std::vector<double>{0, 1, 2, 5, 6, 7}));
    EXPECT_EQ(Last(prop::kYData), (std::vector<double>{5, 6, 7, 1, 2, gap}));
    EXPECT_EQ(Last(prop::kEndOfData3057), std::vector<double>{1});
    EXPECT_EQ(Last(prop::kWorkingAxis), std::vector<double>{0});
    EXPECT_TRUE(LaidOut());
}

// The time width is 60 seconds. 5000 rows at 0.01 s span 50 s, so none is cut, but boxes of 5 rows
// make 1000 boxes with two points each, 2000 in all. 100 rows at 1 s are cut to 61, because the
// rows at both ends of the 60 s count. A reduced trace loses its error bars, since its points no
// longer stand for single rows.
TEST_F(GraphRenderTest, DateTimeTracesAreCutToTheTimeWidthAndLongOnesReduced) {
    struct Case {
        const char* what;
        size_t rows;
        double step;
        double points; // what reaches the chart per trace
        bool errorBars;
    } cases[] = {
        {"5000 rows in range reduce with boxes of 5", 5000, 0.01, 2000, false},
        {"rows outside the time width are cut", 100, 1.0, 61, true},
        {"a short trace keeps its error bars", 10, 1.0, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteAllObjects(m_graph.Traces);
        std::vector<double> numbers;
        // The sine keeps the values between 4 and 6, inside the scale of 0 to 10, so no point is
        // lost to the Y range.
        for (size_t i = 0; i < c.rows; ++i) numbers.push_back(5 + std::sin(static_cast<double>(i)));
        AddChannel("A", numbers, true, c.step);
        YScale("0", "10");
        CTrace* trace = AddTrace("V.A");
        trace->m_errorBar.YPlus.m_strText = "1";
        // The thickness of 7 is the mark by which the error bars are picked out of the recorded
        // strokes below.
        trace->m_errorBar.LineThickness = 7;
        m_log.Clear();
        CRecordingDC dc;
        m_graph.Draw(dc, false, true, nullptr);
        EXPECT_EQ(Last(prop::kPointCount), std::vector<double>{c.points});
        const auto strokes = dc.Strokes();
        const bool bars =
            std::any_of(strokes.begin(), strokes.end(), [](const auto& s) { return s.width == 7; });
        EXPECT_EQ(bars, c.errorBars);
    }
}

// No trace is added, so the labels come from the axis range alone. An empty label format has to
// fall back to hours, minutes and seconds.
TEST_F(GraphRenderTest, ANewGraphsEmptyTimeAxisIsLabelledInTheAxissTimeFormat) {
    const struct {
        const char* format; // the X axis's label format, as its property sheet sets it
        const char* shown;  // the form its labels take
    } cases[] = {
        {"", "hh:mm:ss"},
        {"mm:ss", "mm:ss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        XAxis().m_strLabelFormat = c.format;
        // The reset makes the next pass set the chart up again with the format just assigned; the
        // graph is shared by both cases.
        m_graph.ResetChart();
        CRecordingDC dc;
        m_graph.Draw(dc, false, true, nullptr);
        int times = 0;
        for (const std::string& text : dc.Texts()) {
            // A text counts when all of it parses in the expected form, which leaves out the Y
            // axis's numbers. The bool adds 0 or 1.
            times += QTime::fromString(QString::fromStdString(text), QString::fromLatin1(c.shown)).isValid();
            EXPECT_EQ(text.find("2556"), std::string::npos) << text << ": a day number, not a time";
        }
        EXPECT_GE(times, 3);
    }
}

// The end of a running time axis is the newest time among all traces, not that of the first trace.
// With A ending at kNow and B at kNow + 5, the axis runs from kNow - 55 to kNow + 5.
TEST_F(GraphRenderTest, ThawedTimeAxisEndsAtTheNewestFirstElement) {
    AddChannel("A", {1, 2, 3});
    AddChannel("B", {1, 2, 3}, true, 1.0);
    // B's newest row is 5 s newer.
    CConnection* v = nullptr;
    ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("V", v));
    CChannel* b = nullptr;
    ASSERT_TRUE(v->GetChannelList().FindChannel("B", b));
    b->History.SetNumberAt(4, kNow + 5, 0, 0, 0);
    AddTrace("V.A");
    AddTrace("V.B");
    DataPass();
    ASSERT_EQ(Last(prop::kXMax).size(), 1u);
    // The chart's X values are days, so the tolerance of 1e-9 is less than a tenth of a
    // millisecond.
    EXPECT_NEAR(Last(prop::kXMax)[0], TimeToDate(kNow + 5), 1e-9);
    EXPECT_NEAR(Last(prop::kXMin)[0], TimeToDate(kNow + 5 - 60), 1e-9);

    // Frozen, the range stays whatever new data arrive.
    m_graph.XAxisFrozen = 1;
    // The range is read from the axis before the new row arrives, because a frozen pass has to
    // send these stored values again.
    const double from = XAxis().m_dCurrentScaleFrom;
    const double to = XAxis().m_dCurrentScaleTo;
    // On a running axis this row would move the end on by 495 seconds, far beyond the tolerance.
    b->History.SetNumberAt(4, kNow + 500, 0, 0, 0);
    m_log.Clear();
    DataPass();
    EXPECT_NEAR(Last(prop::kXMin)[0], from, 1e-9);
    EXPECT_NEAR(Last(prop::kXMax)[0], to, 1e-9);
}

// Equal ends are spread, 10 and 10 to 9.5 and 10.5, but 0 and 0 stay as they are. Reversed ends
// are swapped, and an end that is too large or names nothing gives 0 to 1. The manual grid needs
// AutoGrid off and a spacing of at least 2 % of the range: 1 in 100 is too fine, while 2 in 100
// just passes.
TEST_F(GraphRenderTest, AxisRangesAreRepairedAndTheManualGridFlagFollowsTheSpacings) {
    struct Case {
        const char* from;
        const char* to;
        int32_t autoGrid;
        double spacing;
        double low, high, manualGrid;
    } cases[] = {
        {"10", "10", 1, 1, 9.5, 10.5, 0},
        {"0", "0", 1, 1, 0, 0, 0},
        {"5", "1", 1, 1, 1, 5, 0},
        {"-1e21", "1", 1, 1, 0, 1, 0},
        {"0", "1e50", 1, 1, 0, 1, 0},
        {"0", "no such name", 1, 1, 0, 1, 0},
        {"0", "100", 0, 1, 0, 100, 0}, // spacing below 2 % of the range
        {"0", "10", 0, 1, 0, 10, 1},
        {"0", "100", 0, 2, 0, 100, 1},
    };
    AddChannel("A", {1, 2, 3});
    AddTrace("V.A");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        YScale(c.from, c.to);
        LeftAxis1().AutoGrid = c.autoGrid;
        // Both spacings get the same value, so these cases do not tell which of them the 2 % rule
        // goes by.
        LeftAxis1().AxisTick = c.spacing;
        LeftAxis1().GridDensity = c.spacing;
        m_log.Clear();
        DataPass();
        EXPECT_EQ(Last(prop::kLeftMin), std::vector<double>{c.low});
        EXPECT_EQ(Last(prop::kLeftMax), std::vector<double>{c.high});
        EXPECT_EQ(Last(prop::kLeftManualGrid), std::vector<double>{c.manualGrid});
        // The axis must keep the repaired range and not the one typed in, so that it agrees with
        // what the chart was given.
        EXPECT_EQ(LeftAxis1().m_dCurrentScaleFrom, c.low);
        EXPECT_EQ(LeftAxis1().m_dCurrentScaleTo, c.high);
    }
}

// The chart gets its colours in one of two forms, never both in a pass: one per trace while all
// traces have a single colour, or one per point as soon as any trace has a colour table.
TEST_F(GraphRenderTest, ColoursGoPerTraceOrPerPoint) {
    AddChannel("A", {1, 10, 20});
    CTrace* first = AddTrace("V.A");
    CTrace* second = AddTrace("V.A");
    first->m_color.SetSingleColor(0x0000FF);
    second->m_color.SetSingleColor(0x00FF00);
    DataPass();
    EXPECT_EQ(Last(prop::kSubsetColors), (std::vector<double>{0x0000FF, 0x00FF00}));
    EXPECT_EQ(TimesSet(prop::kPointColors), 0u);

    // A table of two entries: every point of every trace gets a colour.
    second->m_color.m_strExpression = "V.A";
    // The entry already in the list holds the single colour set above. With its threshold at 1 and
    // the new entry's at 10, the table has two steps.
    second->m_color.m_colors.push_back(new CColors(0xFF0000, 10));
    second->m_color.m_colors.front()->m_dThreshold = 1;
    m_log.Clear();
    DataPass();
    EXPECT_EQ(TimesSet(prop::kSubsetColors), 0u);
    // Two traces of three points give six colours. The first trace repeats its single colour. In
    // the second, 1 takes the entry at 1, and 10 and 20 take the entry at 10, so a value equal to
    // a threshold already belongs to it.
    EXPECT_EQ(Last(prop::kPointColors),
              (std::vector<double>{0x0000FF, 0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF0000}));
}

// Speeds are rounded to steps of 5, so 62 draws as 60 and 3 as 5. A full barb reaches a third of
// the length across and a half barb a sixth: 33 and 16 at length 100, 166 at 500. At speed 15 the
// half barb stops short of 166, which leaves one tip there.
TEST_F(GraphRenderTest, WindBarbsShowSpeedByFeathersAndColour) {
    struct Case {
        const char* what;
        double speed, length;
        COLORREF color;
        size_t points;    // the centre and the barb's points
        int tip;          // how far the feathers reach across
        size_t tips;      // points at the feathers' ends
        int shaftEnd;     // the barb's far end along the shaft
    } cases[] = {
        // 60: a pennant (six feather strokes at length 100) and a full barb.
        {"speed 62", 62, 100, 0x003FE5, 25, 33, 7, -100},
        {"speed 3 becomes 5: a half barb", 3, 100, 0xCC5966, 5, 16, 1, -100},
        {"length 800 is drawn as 500", 15, 800, 0xFFBF00, 8, 166, 1, -500},
    };
    LinearXAxis("0", "10");
    YScale("0", "10");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteAllObjects(m_graph.Traces);
        AddChannel("A", {5});
        CTrace* trace = AddTrace("V.A", "");
        trace->m_errorBar.WindBarbDir.m_strText = "0";
        trace->m_errorBar.WindBarbSpeed.m_strText = std::to_string(c.speed);
        trace->m_errorBar.WindBarbLength.m_strText = std::to_string(c.length);
        CRecordingDC dc;
        m_graph.Draw(dc, false, true, nullptr);
        const auto strokes = dc.Strokes();
        // The barb is one long stroke in the colour of its speed. Asking for more than two points
        // keeps out plain lines that happen to share the colour.
        const auto barb = std::find_if(strokes.begin(), strokes.end(),
                                       [&](const auto& s) { return s.color == c.color && s.points.size() > 2; });
        ASSERT_NE(barb, strokes.end());
        EXPECT_EQ(barb->points.size(), c.points);
        const CPoint centre = barb->points.front();
        // Pixel rows grow downwards, so a negative difference means that direction 0 points
        // straight up from the centre.
        EXPECT_EQ(barb->points[1].y - centre.y, c.shaftEnd);
        EXPECT_EQ(barb->points[1].x, centre.x);
        const auto tips = std::count_if(barb->points.begin(), barb->points.end(),
                                        [&](const CPoint& p) { return p.x - centre.x == c.tip; });
        EXPECT_EQ(static_cast<size_t>(tips), c.tips);
    }
}

// X runs from 0 to 4 and Y from 0 to 10, so the three points at height 5 and their bars of 1 down
// and 2 up stay inside the plot and are not clipped.
TEST_F(GraphRenderTest, ErrorBarsReachTheirExtentsWithCaps) {
    LinearXAxis("0", "4");
    YScale("0", "10");
    AddChannel("A", {5, 5, 5});
    CTrace* trace = AddTrace("V.A", "");
    trace->m_color.SetSingleColor(0x0000C8);
    CErrorBar& bar = trace->m_errorBar;
    bar.YPlus.m_strText = "2";
    bar.YMinus.m_strText = "1";
    bar.LineThickness = 5;
    // Lines and caps get different thicknesses so that the strokes can be sorted by width
    // afterwards.
    bar.EndThickness = 6;
    // The end width is counted to one side of the bar: 4 gives a cap of 8 pixels.
    bar.YEndWidth = 4;
    CRecordingDC dc;
    m_graph.Draw(dc, false, true, nullptr);
    std::vector<CRecordingDC::SStroke> caps;
    std::vector<CRecordingDC::SStroke> lines;
    for (const auto& s : dc.Strokes()) {
        // The colour, the two points and a width of at least 5 leave the bars' strokes alone. The
        // order of drawing is kept, which the comparison of the first two lines relies on.
        if (s.color != 0x0000C8 || s.points.size() != 2 || s.width < 5) continue;
        (s.width == 6 ? caps : lines).push_back(s);
    }
    // Per point a line down and up, each with a horizontal cap 8 pixels wide.
    ASSERT_EQ(lines.size(), 6u);
    ASSERT_EQ(caps.size(), 6u);
    for (const auto& cap : caps) {
        EXPECT_EQ(cap.points[0].y, cap.points[1].y);
        EXPECT_EQ(cap.points[1].x - cap.points[0].x, 8);
    }
    // Up is twice as long as down.
    const int down = lines[0].points[1].y - lines[0].points[0].y;
    // The down stroke of a point is drawn before its up stroke, so index 1 is the upward one. Its
    // end has the smaller pixel row, hence the reversed subtraction.
    const int up = lines[1].points[0].y - lines[1].points[1].y;
    EXPECT_GT(down, 0);
    // Both ends are rounded to whole pixels, so the ratio of 2 to 1 may be off by one.
    EXPECT_NEAR(up, 2 * down, 1);
}

// The first pass takes in the new trace, so that the rebuild counted later comes from the
// translation alone. The second of the two last passes must find nothing left to rebuild.
TEST_F(GraphRenderTest, AChangedTranslationRebuildsOnce) {
    AddChannel("A", {1});
    AddTrace("V.A");
    DataPass();
    ResetLangTable();
    m_log.Clear();
    DataPass();
    DataPass();
    EXPECT_EQ(TimesSet(prop::kSettingsDone), 1u);
}

// A chart recorder that deletes every trace from another thread when the render hands
// over the point count (between the gathering and the buffers).
class CDeletingLog : public kvchart::CChartCallLog {
public:
    // The real chart stands behind the recorder, so a render that gets through does paint a
    // picture.
    CDeletingLog() : CChartCallLog(&kvchart::Chart()) {}
    void SetInt(kvchart::HChart chart, int id, int32_t value) override {
        // The join makes the deletion complete before the render goes on. It also means that
        // RemoveAllTraces must not wait for a lock the render holds during this call, or both
        // threads would hang.
        if (id == prop::kPointCount && graph) std::thread([g = graph] { g->RemoveAllTraces(); }).join();
        CChartCallLog::SetInt(chart, id, value);
    }
    CGraphComponent* graph = nullptr;
};

// The recorder is declared before the graph, so it is destroyed after it and the graph can still
// release its chart through it.
TEST_F(GraphRenderTest, TracesDeletedWhileARenderRunsEndItWithoutAPicture) {
    CDeletingLog log;
    CGraphComponent graph;
    graph.SetChartApi(&log);
    graph.m_rect = CRect(0, 0, kWidth, kHeight);
    // The chart has to exist beforehand, because a data pass without one returns at once and would
    // never reach the point count.
    graph.CreateChartWindow();
    AddChannel("A", {1, 2, 3});
    for (int i = 0; i < 3; ++i) {
        auto* trace = new CTrace;
        trace->YExpression.m_strText = "V.A";
        graph.Traces.push_back(trace);
    }
    graph.SetupAxes();
    // The deletion is armed after the set-up, so that it can strike in the render alone, and the
    // log is cleared to hold that render's calls.
    log.graph = &graph;
    log.Clear();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    CkvDC dc(&image);
    int32_t cancel = 0;
    graph.Draw(dc, false, true, &cancel);
    // The render reports its early end through the cancel flag, which it sets itself. The caller
    // passed it in as 0.
    EXPECT_EQ(cancel, 1);
    EXPECT_TRUE(graph.Traces.empty());
    EXPECT_TRUE(log.LastValues(prop::kXData).empty());
    EXPECT_TRUE(AllWhite(image));

    // The next render shows the empty graph.
    log.graph = nullptr;
    log.Clear();
    graph.Draw(dc, false, true, nullptr);
    EXPECT_EQ(log.LastValues(prop::kPointCount), std::vector<double>{0});
    EXPECT_FALSE(AllWhite(image));
}

// The loop has no checks of its own: it passes if no round crashes or hangs while traces vanish
// and return under the render. Both a data pass and a plain pass run in each round, because both
// may touch the traces.
TEST_F(GraphRenderTest, RendersSurviveAScriptThreadDeletingAndAddingTraces) {
    AddChannel("A", {1, 2, 3, 4});
    AddTrace("V.A");
    std::atomic<bool> stop{false};
    std::thread script([&] {
        while (!stop.load()) {
            m_graph.RemoveAllTraces();
            m_graph.AddTrace("T");
            m_graph.AddTrace("U");
        }
    });
    for (int i = 0; i < 200; ++i) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        CkvDC dc(&image);
        const CComponent::CDrawLockScope drawing(m_graph); // as every drawer holds it
        m_graph.Draw(dc, false, true, nullptr);
        m_graph.Draw(dc, false, false, nullptr);
    }
    stop = true;
    // The join comes before the graph is touched again, so the last part runs on one thread and
    // has a definite result.
    script.join();
    m_graph.RemoveAllTraces();
    // Without this, a final pass that sent no point count could pass on a value left over from the
    // loop.
    m_log.Clear();
    DataPass();
    EXPECT_EQ(Last(prop::kPointCount), std::vector<double>{0});
}

} // namespace
