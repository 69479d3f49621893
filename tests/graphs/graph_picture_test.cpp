// What a graph looks like on a page: the long trace's thinned curve against every point
// drawn, the overlays of the plain pass, and pages with graphs (screenshots).
#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "graphs/annotations.h"
#include "pages/page.h"
#include "tests/graphs/graph_fixture.h"

namespace {

namespace prop = kvchart::prop;

// Pixels of exactly the colour in the rectangle.
int CountColor(const QImage& image, COLORREF color, const QRect& within) {
    int n = 0;
    // QRect's right and bottom are the last column and row inside it, so the loops run to them
    // inclusively. A rectangle wholly outside the image becomes empty here, and the count is then
    // 0.
    const QRect r = within & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += PixelAt(image, x, y) == color;
    return n;
}

// Draws one curve twice, once through the chart and once as a plain polyline through all of its
// points, and compares the two images by the pixels of the curve's colour. The rest of the picture
// comes from charts with the same size and axes, so a difference can be put down to the curve.
TEST(ChartThinning, ALongCurveLooksAsIfEveryPointWereDrawn) {
    EnsureWidgetApplication();
    // COLORREF keeps red in the low byte, so 0x0000C8 is red 200, the same colour as the
    // QColor(200, 0, 0) of the reference pen below.
    constexpr COLORREF kColor = 0x0000C8;
    constexpr int kPoints = 100000;
    STestSubset subset;
    subset.color = kColor;
    subset.lineType = kvchart::kThinSolid;
    for (int i = 0; i < kPoints; ++i) {
        subset.x.push_back(i);
        // A slow wave of amplitude 3 carries a fast one of at most 1.5, so the values stay between
        // 0.5 and 9.5, inside the 0 to 10 axis. The fast wave repeats about every 9 points while a
        // pixel column holds more than 160, so each column covers many full swings whose extremes
        // must survive the thinning.
        subset.y.push_back(5 + 3 * std::sin(i * 0.0002) + 1.5 * std::sin(i * 0.7) * std::sin(i * 0.00031));
    }
    CTestChart thinned(600, 400);
    thinned.XAxis(0, kPoints - 1);
    thinned.YAxis(0, false, 0, 10);
    thinned.Subsets({subset});
    const QImage drawn = thinned.Render();

    // The same chart without the curve, and every point joined over it in the same pen.
    STestSubset empty = subset;
    // The subset keeps its X values and has a gap for every Y, so the chart is set up alike but
    // has no curve to draw.
    empty.y.assign(kPoints, kvchart::kGap);
    CTestChart bare(600, 400);
    bare.XAxis(0, kPoints - 1);
    bare.YAxis(0, false, 0, 10);
    bare.Subsets({empty});
    QImage every = bare.Render();
    QPolygon line;
    for (int i = 0; i < kPoints; ++i) {
        int px = 0, py = 0;
        // The pixel positions come from the chart that has been rendered, so the reference uses
        // that chart's own scaling rather than a second calculation that might round differently.
        ASSERT_TRUE(thinned.ToPixel(0, false, subset.x[i], subset.y[i], &px, &py));
        line << QPoint(px, py);
    }
    {
        QPainter painter(&every);
        // A pen of width 0 is cosmetic in Qt: one pixel wide whatever the transform.
        painter.setPen(QPen(QColor(200, 0, 0), 0));
        painter.drawPolyline(line);
    }
    SaveScreenshot(drawn, "graph_thinned_curve");
    SaveScreenshot(every, "graph_every_point");

    const QRect all(0, 0, 600, 400);
    const int reference = CountColor(every, kColor, all);
    // Guards the comparison below: with more than 2000 curve pixels the tolerance of a fiftieth is
    // at least 40, and a chart that drew next to nothing can't pass.
    ASSERT_GT(reference, 2000);
    // Counts the pixels that belong to the curve in just one of the two images, so both missing
    // and surplus pixels add up. With 5000 reference pixels, fewer than 100 may differ.
    int differing = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) differing += (PixelAt(drawn, x, y) == kColor) != (PixelAt(every, x, y) == kColor);
    EXPECT_LT(differing, reference / 50) << differing << " of " << reference << " curve pixels differ";
}

using GraphPictureTest = GraphFixture;

TEST_F(GraphPictureTest, PlainPassDrawsTheFocusFrameFrozenEdgesAndTheBox) {
    constexpr COLORREF kFocus = 0x00C800, kFrozen = 0xB40DBA, kBox = 0xB40000;
    // The right and bottom of the rectangle lie outside it: the component is 200 by 150 pixels and
    // its last column and row are 219 and 169, which is where the checks look for the frame.
    m_graph.m_rect = CRect(20, 20, 220, 170);
    // The unfocused case has both axes frozen, to show that frozen colours need the focus too.
    // Freezing X recolours the vertical edges and freezing Y the horizontal ones.
    struct Case {
        const char* what;
        bool focus;
        int32_t xFrozen, yFrozen;
        COLORREF left, top; // half way along the left and the top edge
    } cases[] = {
        {"no focus: no frame", false, 1, 1, 0xFFFFFF, 0xFFFFFF},
        {"focus, nothing frozen", true, 0, 0, kFocus, kFocus},
        {"focus, X frozen: left and right edges", true, 1, 0, kFrozen, kFocus},
        {"focus, Y frozen: top and bottom edges", true, 0, 1, kFocus, kFrozen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without focus, so that the one before can't lend it its frame.
        m_graph.KillFocus();
        // Either answer will do, a successful SetFocus or a graph that already reports the focus;
        // what matters is the state when it draws.
        if (c.focus) ASSERT_TRUE(m_graph.SetFocus() || m_graph.HasFocus());
        m_graph.XAxisFrozen = c.xFrozen;
        m_graph.YAxisFrozen = c.yFrozen;
        const QImage image = Drawn(false, false);
        EXPECT_EQ(PixelAt(image, 20, 95), c.left);
        EXPECT_EQ(PixelAt(image, 219, 95), c.left);
        EXPECT_EQ(PixelAt(image, 120, 20), c.top);
        EXPECT_EQ(PixelAt(image, 120, 169), c.top);
        // The two horizontal edges have 200 pixels each and the vertical ones 148 more each, as
        // the corners are already counted: 696 in all. Adding both colours makes the sum
        // independent of which colour a corner gets.
        EXPECT_EQ(CountColor(image, kFocus, QRect(0, 0, kWidth, kHeight)) +
                      CountColor(image, kFrozen, QRect(0, 0, kWidth, kHeight)),
                  c.focus ? 2 * 200 + 2 * 148 : 0)
            << "the frame, and nothing else";
    }

    // The selection box follows the component's corner and its change of size.
    m_graph.KillFocus();
    m_graph.BoxValid = 1;
    m_graph.BoxX1 = 50, m_graph.BoxY1 = 60, m_graph.BoxX2 = 100, m_graph.BoxY2 = 90;
    QImage image = Drawn(false, false);
    EXPECT_EQ(PixelAt(image, 50, 60), kBox);
    // Only the rectangle is changed here; the next draw moves the box. X1 goes from 50 to 60 and
    // Y1 from 60 to 65 with the corner, X2 from 100 to 120 with the corner and the extra width,
    // and Y2 from 90 to 95, as the height stays 150.
    m_graph.m_rect = CRect(30, 25, 240, 175); // moved by (10, 5), 10 wider
    image = Drawn(false, false);
    EXPECT_EQ(m_graph.BoxX1, 60);
    EXPECT_EQ(m_graph.BoxY1, 65);
    EXPECT_EQ(m_graph.BoxX2, 120);
    EXPECT_EQ(m_graph.BoxY2, 95);
    EXPECT_EQ(PixelAt(image, 60, 65), kBox);
    // The far corner is drawn one pixel inside X2 and Y2, like the right and bottom of a
    // rectangle.
    EXPECT_EQ(PixelAt(image, 119, 94), kBox);
}

class GraphPageTest : public GraphFixture {
protected:
    // The page's passes as the view runs them: the data pass, then the plain one.
    QImage DrawPage(CPage& page) {
        // The tests put the graph at (20, 10) in its full size. The extra 60 rows leave 50 below
        // it, where the read-out lines are looked for.
        QImage image(kWidth + 40, kHeight + 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        CkvDC dc(&image);
        int32_t cancel = 0;
        page.DrawComponents(dc, false, true, &cancel);
        page.DrawComponents(dc, false, false, &cancel);
        return image;
    }
    CPage& Page() {
        // When AddPage gives null, the page of that name is looked up instead, with FindPage
        // filling in the pointer.
        CPage* page = m_doc.AddPage("Graphs", "G", 500, 0xFFFFFF, 0);
        if (!page) {
            int index = -1;
            m_doc.FindPage("Graphs", page, index);
        }
        return *page;
    }
    // The graph of the fixture, now on the page (the page shares it; the fixture keeps it).
    void PutOnPage(CPage& page) {
        // The deleter does nothing, so the page letting go of its pointer doesn't destroy the
        // fixture's graph. The tests detach the graph again once the picture is taken.
        page.AddComponent(std::shared_ptr<CComponent>(&m_graph, [](CComponent*) {}));
    }
};

TEST_F(GraphPageTest, LiveGraphWithErrorBarsWindBarbsAnnotationsMarkersAndPeak) {
    std::vector<double> numbers;
    // Row i is the sample i seconds before kNow, as the markers below assume. The values run from
    // about 2 to 8, with the first crest near row 6 (7.99).
    for (int i = 0; i < 40; ++i) numbers.push_back(5 + 3 * std::sin(i * 0.25));
    AddChannel("Level", numbers);
    m_graph.m_rect = CRect(20, 10, 20 + kWidth, 10 + kHeight);
    m_graph.MainTitle = "Level";
    YScale("0", "10");
    CTrace* trace = AddTrace("V.Level");
    trace->m_color.SetSingleColor(0x0000C8);
    trace->m_errorBar.YPlus.m_strText = "0.4";
    trace->m_errorBar.YMinus.m_strText = "0.4";
    trace->m_errorBar.m_barColor.SetSingleColor(0);
    trace->m_errorBar.WindBarbDir.m_strText = "45";
    // Gives speeds from about 18 to 72, so the picture has barbs on both sides of 60, which the
    // colour checks below tell apart.
    trace->m_errorBar.WindBarbSpeed.m_strText = "V.Level * 9";
    trace->m_errorBar.WindBarbLength.m_strText = "30";
    auto* axisMark = new CAxisAnnotation;
    // True near the crests only: rows 6 and 7 (7.99 and 7.95) and again rows 31 and 32, while row
    // 5 with 7.85 falls short.
    axisMark->m_expression.m_strText = "V.Level > 7.9";
    axisMark->m_strText = "High";
    axisMark->m_nColor = 0xFF0000;
    m_graph.m_axisAnnotations.push_back(axisMark);
    auto* line = new CLineAnnotation;
    line->m_expression.m_strText = "2";
    line->m_strText = "Low limit";
    line->m_strAxisTitle = "Left Axis 1";
    line->m_nColor = 0x008000;
    line->m_nLineStyle = CLineAnnotation::kThinSolidLine;
    m_graph.m_lineAnnotations.push_back(line);
    CPage& page = Page();
    PutOnPage(page);
    DrawPage(page); // the chart's set-up and hit rectangles

    // Markers on data points; the peak markers around the first crest.
    const auto set = [&](CGPoint& marker, int row) {
        marker.m_dX = TimeToDate(kNow - row);
        marker.m_dY = numbers[static_cast<size_t>(row)];
        marker.m_nTraceIndex = 0;
        marker.m_nAxisIndex = 0;
        marker.m_bValid = 1;
    };
    set(m_graph.m_markerA, 6);
    set(m_graph.m_markerB, 20);
    set(m_graph.m_peakMarkerA, 1);
    set(m_graph.m_peakMarkerB, 12);
    const QImage image = DrawPage(page);
    SaveScreenshot(image, "graph_page_live");
    page.DetachComponent(&m_graph);

    int32_t x = 0, y = 0, top = 0, bottom = 0;
    ASSERT_TRUE(m_graph.MarkerToPixel(m_graph.m_markerA, x, y, top, bottom));
    EXPECT_EQ(PixelAt(image, x + 5, y + 5), 0x000000u) << "marker A's cross";
    ASSERT_TRUE(m_graph.MarkerToPixel(m_graph.m_peakMarkerA, x, y, top, bottom));
    // 200 is 0x0000C8 in decimal, the colour given to the trace as well.
    EXPECT_EQ(PixelAt(image, x, (top + bottom) / 2), 200u) << "peak marker A's line";
    ASSERT_TRUE(m_graph.ComputePeak());
    const QRect plot(20, 10, kWidth, kHeight);
    EXPECT_GT(CountColor(image, 51200, plot), 20) << "the peak's location";
    EXPECT_GT(CountColor(image, 0x003FE5, plot), 20) << "barbs above speed 60";
    EXPECT_GT(CountColor(image, 0xFFBF00, plot) + CountColor(image, 0x33CC33, plot), 20) << "slower barbs";
    EXPECT_GT(CountColor(image, 0x008000, plot), 100) << "the line annotation";
    // The read-out lines below the graph.
    EXPECT_GT(CountColor(image, 0x000000, QRect(20, 10 + kHeight, kWidth, 28)), 100);
}

TEST_F(GraphPageTest, TwoRowsWithLeftAndRightAxes) {
    AddChannel("A", {1, 2, 3, 4, 5, 4, 3, 2});
    AddChannel("B", {50, 40, 30, 20, 10, 20, 30, 40});
    LinearXAxis("0", "7");
    m_graph.m_rect = CRect(20, 10, 20 + kWidth, 10 + kHeight);
    m_graph.Axes[1]->Row = 2; // Left Axis 2
    m_graph.Axes[7]->Row = 2; // Right Axis 2
    m_graph.Axes[0]->Label = "A";
    m_graph.Axes[6]->Label = "B";
    // Each scale tops out at 6/5 of its trace's largest value, for example 60 for the 50 of V.B,
    // so no curve leaves its axis. The four colours differ so that each trace can be counted
    // alone.
    const struct {
        const char* y;
        const char* axis;
        COLORREF color;
        const char* from;
        const char* to;
    } traces[] = {
        {"V.A", "Left Axis 1", 0x0000C8, "0", "6"},
        {"V.B", "Right Axis 1", 0xC80000, "0", "60"},
        {"V.A * 2", "Left Axis 2", 0x008000, "0", "12"},
        {"V.B / 10", "Right Axis 2", 0xC000C0, "0", "6"},
    };
    for (const auto& t : traces) {
        AddTrace(t.y, "", t.axis)->m_color.SetSingleColor(t.color);
        CAxis* axis = nullptr;
        ASSERT_TRUE(m_graph.FindAxisByTitle(t.axis, axis));
        axis->ScaleFrom.m_strText = t.from;
        axis->ScaleTo.m_strText = t.to;
        axis->OnMemberChanged();
    }
    // Runs after the rows and scales are in place and before the page draws.
    m_graph.SetupAxes();
    CPage& page = Page();
    PutOnPage(page);
    const QImage image = DrawPage(page);
    SaveScreenshot(image, "graph_page_two_rows");
    page.DetachComponent(&m_graph);

    // One entry for each row. Each counts 1 although the row has an axis in use on the left and
    // another on the right.
    EXPECT_EQ(m_graph.GetChartLayout().rowAxisCounts, (std::vector<int32_t>{1, 1}));
    // Each row shows its two traces: the upper ones in the upper half, the lower in the lower.
    const QRect upper(20, 10, kWidth, kHeight / 2), lower(20, 10 + kHeight / 2, kWidth, kHeight / 2);
    for (const auto& t : traces) {
        // The last digit of the title tells the row, because only the two axes ending in 2 were
        // moved to row 2 above.
        const bool top = std::string(t.axis).back() == '1';
        SCOPED_TRACE(t.y);
        EXPECT_GT(CountColor(image, t.color, top ? upper : lower), 30);
        EXPECT_LT(CountColor(image, t.color, top ? lower : upper), 5);
    }
}

} // namespace
