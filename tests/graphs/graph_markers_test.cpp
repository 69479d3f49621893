// The graph's markers on the data the chart holds: the nearest-point search, placing and
// stepping, the peak, the read-out lines and blanking history between markers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/number_format.h"
#include "graphs/graph_dialogs.h"
#include "tests/graphs/graph_fixture.h"

namespace {

namespace prop = kvchart::prop;

// Several tests put data straight into the chart with ChartData and need no drawing. Those that
// deal in pixels run DataPass first, because scales and axis areas exist only after it.
class GraphMarkersTest : public GraphFixture {
protected:
    // The chart's data as a render would leave it: one X and one Y list per trace.
    void ChartData(const std::vector<std::vector<double>>& xs, const std::vector<std::vector<double>>& ys) {
        // The chart keeps all traces in one flat array, each with the same number of points, so
        // every list must be as long as the first. With two traces of five points, the second
        // begins at index 5.
        const auto points = static_cast<int32_t>(xs.front().size());
        std::vector<double> x;
        std::vector<double> y;
        for (size_t t = 0; t < xs.size(); ++t) {
            x.insert(x.end(), xs[t].begin(), xs[t].end());
            y.insert(y.end(), ys[t].begin(), ys[t].end());
        }
        kvchart::IChartApi& api = m_graph.ChartApi();
        api.SetInt(m_graph.GetChart(), prop::kPointCount, points);
        api.SetArray(m_graph.GetChart(), prop::kXData, x.data(), static_cast<int>(x.size()));
        api.SetArray(m_graph.GetChart(), prop::kYData, y.data(), static_cast<int>(y.size()));
    }
    // Sets a marker without the search that PlaceMarker does, so it may lie off the data, off the
    // scale or on a trace that does not exist.
    static void Set(CGPoint& marker, double x, double y, int32_t trace = 0, int32_t axis = 0) {
        marker.m_dX = x;
        marker.m_dY = y;
        marker.m_nTraceIndex = trace;
        marker.m_nAxisIndex = axis;
        marker.m_bValid = 1;
    }
    // The page pixel of a chart value on the left axis of chart axis 0.
    CPoint PixelOf(double x, double y) {
        // Convert takes its values through pointers and answers in pixels of the chart, so the
        // graph's corner is added to get page pixels, which PlaceMarker expects.
        int axis = 0;
        int px = 0;
        int py = 0;
        EXPECT_TRUE(m_graph.ChartApi().Convert(m_graph.GetChart(), &axis, &px, &py, &x, &y, 0, 0, kvchart::kToPixels));
        return {px + m_graph.m_rect.left, py + m_graph.m_rect.top};
    }
    // The read-out and peak lines DrawMarkers writes.
    std::vector<std::string> ReadOut() {
        // Drawing also tidies the markers: one whose trace is gone is switched off, and peak
        // marker B is moved to peak marker A's trace. Some tests call this for those effects as
        // much as for the texts.
        CRecordingDC dc;
        m_graph.DrawMarkers(dc);
        return dc.Texts();
    }
};

TEST_F(GraphMarkersTest, NearestPointSearchesSegmentsFromTheEnd) {
    const double gap = kvchart::kGap;
    // A value that lies within no segment falls back to the first point that is not empty, even if
    // the last is nearer: 10 on the points 0 to 4 finds 0, not 4. Within a segment the nearer end
    // wins, so 2.4 finds 2.
    struct Case {
        const char* what;
        std::vector<double> x;
        double at;
        double found; // its X; NaN: none
    } cases[] = {
        {"right of an ascending trace: the first point", {0, 1, 2, 3, 4}, 10, 0},
        {"left of it: the first point as well", {0, 1, 2, 3, 4}, -5, 0},
        {"inside a segment, the nearer end", {0, 1, 2, 3, 4}, 2.4, 2},
        {"half way, the later end", {0, 1, 2, 3, 4}, 2.5, 3},
        {"descending data", {4, 3, 2, 1, 0}, 1.4, 1},
        {"right of descending data: its first point", {4, 3, 2, 1, 0}, 10, 4},
        {"empty values are passed over", {0, 1, gap, 3, 4}, 3.2, 3},
        {"an empty first point is no answer", {gap, 1, 2}, 10, 1},
        {"one point", {7}, 100, 7},
        {"nothing but gaps", {gap, gap}, 1, NAN},
    };
    AddTrace("V.A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every Y is a real number, so the gaps of a row come from its X list alone.
        std::vector<double> y(c.x.size());
        for (size_t i = 0; i < y.size(); ++i) y[i] = 10 + static_cast<double>(i);
        ChartData({c.x}, {y});
        double x = -1;
        double foundY = -1;
        const bool found = m_graph.FindNearestPoint(c.at, 0, x, foundY);
        EXPECT_EQ(found, !std::isnan(c.found));
        // The outputs mean something only when a point was found.
        if (found) EXPECT_EQ(x, c.found);
    }
    double x = 0, y = 0;
    EXPECT_FALSE(m_graph.FindNearestPoint(1, 1, x, y)) << "a trace index beyond the traces";
}

TEST_F(GraphMarkersTest, StepMovesAlongTheChartsOrderAndStopsAtTheEnds) {
    // On a date-and-time axis a positive step goes to a lower index, on a plain axis to a higher
    // one: from 2 a step of 1 leads to 1 or to 3. A step of 15 is cut off at the first or last
    // point.
    struct Case {
        bool timeAxis;
        double from;
        int32_t step;
        double to;
    } cases[] = {
        {true, 2, 1, 1},    {true, 2, 15, 0},  {true, 2, -1, 3}, {false, 2, 1, 3},
        {false, 2, -15, 0}, {false, 2, 15, 4}, {false, 2.5, 1, 2.5}, // not on a point: stays
    };
    AddTrace("V.A");
    // X equals the index and Y is 10 more, so the Y a step must have brought along can be worked
    // out from its X.
    ChartData({{0, 1, 2, 3, 4}}, {{10, 11, 12, 13, 14}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.timeAxis) + " " + std::to_string(c.from) + " by " + std::to_string(c.step));
        XAxis().PlottingStyle = c.timeAxis ? kPlotDateTime : kPlotLinear;
        // Y starts at 0, which no point has, so a correct Y afterwards was written by the step.
        Set(m_graph.m_markerA, c.from, 0);
        m_graph.StepMarker(CGraphComponent::kMarkerA, c.step);
        EXPECT_EQ(m_graph.m_markerA.m_dX, c.to);
        if (c.from == std::floor(c.from)) EXPECT_EQ(m_graph.m_markerA.m_dY, 10 + c.to);
    }
}

TEST_F(GraphMarkersTest, PlacingTakesTheNearestPointOfTheNearestTrace) {
    // Two level traces at 1 and 5 make the choice plain: a click at Y 4.5 is 0.5 away from B and
    // 3.5 from A. Its X of 9 lies past the last point, 4, so the search falls back to the point at
    // 0.
    AddChannel("A", {1, 1, 1, 1, 1});
    AddChannel("B", {5, 5, 5, 5, 5});
    LinearXAxis("0", "10");
    YScale("0", "10");
    AddTrace("V.A", "");
    AddTrace("V.B", "");
    DataPass();
    struct Case {
        const char* what;
        double x, y;
        int32_t trace;
        double markerX, markerY;
    } cases[] = {
        {"right of the data: the first point, of the trace nearer in Y", 9, 4.5, 1, 0, 5},
        {"between the points", 2.2, 1.5, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that a valid marker afterwards comes from this row's placing.
        m_graph.m_markerB.m_bValid = 0;
        const CPoint pixel = PixelOf(c.x, c.y);
        m_graph.PlaceMarker(pixel.x, pixel.y, CGraphComponent::kMarkerB);
        const CGPoint& marker = m_graph.m_markerB;
        ASSERT_EQ(marker.m_bValid, 1);
        EXPECT_EQ(marker.m_nTraceIndex, c.trace);
        EXPECT_EQ(marker.m_nAxisIndex, 0);
        EXPECT_EQ(marker.m_dX, c.markerX);
        EXPECT_EQ(marker.m_dY, c.markerY);
    }
    m_graph.m_markerB.m_bValid = 0;
    // Five pixels past the right edge: the click is ignored and the marker stays off.
    m_graph.PlaceMarker(kWidth + 5, 10, CGraphComponent::kMarkerB);
    EXPECT_EQ(m_graph.m_markerB.m_bValid, 0) << "outside the component";
}

TEST_F(GraphMarkersTest, MarkersOnTheChartFollowThePixelsOfTheirAxis) {
    AddChannel("A", {1, 2, 3, 4, 5});
    LinearXAxis("0", "10");
    YScale("0", "10");
    AddTrace("V.A", "");
    DataPass();
    const CAxis::SRect hit = LeftAxis1().m_hitRect;
    int32_t x = 0, y = 0, top = 0, bottom = 0;

    CGPoint inside;
    // Y 3 lies inside the scale of 0 to 10, so the marker keeps its place and also learns the
    // upper and lower end of its axis's area.
    Set(inside, 2, 3);
    EXPECT_TRUE(m_graph.MarkerToPixel(inside, x, y, top, bottom));
    EXPECT_EQ(CPoint(x, y), PixelOf(2, 3));
    EXPECT_EQ(top, hit.top);
    EXPECT_EQ(bottom, hit.bottom);

    // An empty Y stands at the top of the axis's area and never leaves it.
    CGPoint emptyY;
    Set(emptyY, 2, kvchart::kGap);
    EXPECT_TRUE(m_graph.MarkerToPixel(emptyY, x, y, top, bottom));
    EXPECT_EQ(y, top);
    EXPECT_EQ(emptyY.m_bValid, 1);

    // A point outside the axis's area takes its marker away.
    CGPoint outside;
    // Y 100 is far above the scale's 10. MarkerToPixel changes the marker it is given, so asking
    // for the pixel is enough to switch it off.
    Set(outside, 2, 100);
    EXPECT_FALSE(m_graph.MarkerToPixel(outside, x, y, top, bottom));
    EXPECT_EQ(outside.m_bValid, 0);
}

TEST_F(GraphMarkersTest, ReadOutShowsBothMarkersAndTheirDifference) {
    AddTrace("V.A");
    // The X values are dates in days, of which the read-out shows the time of day: 1.25 reads
    // 6:00, 1.5 reads 12:00, and their difference of 0.25 is again six hours.
    ChartData({{1.25, 1.5}}, {{3, 3}});
    Set(m_graph.m_markerA, 1.5, 3);
    Set(m_graph.m_markerB, 1.25, 3);
    std::vector<std::string> texts = ReadOut();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "A: V.A: x: 12:00:00.00 y: 3  B: V.A: x: 6:00:00.00 y: 3  dx: 6:00:00.00 dy: 0");

    // An empty Y reads NaN and leaves the difference out.
    m_graph.m_markerB.m_dY = kvchart::kGap;
    texts = ReadOut();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "A: V.A: x: 12:00:00.00 y: 3  B: V.A: x: 6:00:00.00 y: NaN  ");

    // A marker whose trace was deleted disappears.
    Set(m_graph.m_markerB, 1.25, 3, 1);
    texts = ReadOut();
    EXPECT_EQ(m_graph.m_markerB.m_bValid, 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "A: V.A: x: 12:00:00.00 y: 3  ");
}

TEST_F(GraphMarkersTest, PeakBetweenThePeakMarkers) {
    struct Case {
        const char* what;
        bool timeAxis;
        std::vector<double> y;
        double from, to;
        bool computed;
        // The area is taken between the trace and the line joining its values at the markers. For
        // 0, 1, 3, 1, 0 the strips are 0.5 + 2 + 2 + 0.5 = 5. For 0, 1, 3, 3, 4 the line rises by
        // 1 a point, only the middle stands 1 above it, and the area is 1; the location is that
        // point, not the highest value. A date axis counts days, so the area per second is 86400
        // times larger.
        double location, area;
    } cases[] = {
        {"a peak over its baseline", false, {0, 1, 3, 1, 0}, 0, 4, true, 2, 5},
        {"the markers in either order", false, {0, 1, 3, 1, 0}, 4, 0, true, 2, 5},
        {"a sloping baseline", false, {0, 1, 3, 3, 4}, 0, 4, true, 2, 1},
        {"per second on a date axis", true, {0, 1, 3, 1, 0}, 0, 4, true, 2, 5 * 86400.0},
        {"a flat trace has no area", false, {2, 2, 2, 2, 2}, 0, 4, false, 0, 0},
        {"both markers on one point", false, {0, 1, 3, 1, 0}, 2, 2, false, 0, 0},
    };
    AddTrace("V.A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XAxis().PlottingStyle = c.timeAxis ? kPlotDateTime : kPlotLinear;
        ChartData({{0, 1, 2, 3, 4}}, {c.y});
        // The markers' Y is 0 even where the trace ends at 4, so the sloping row passes only if
        // the baseline is read from the chart's data.
        Set(m_graph.m_peakMarkerA, c.from, 0);
        Set(m_graph.m_peakMarkerB, c.to, 0);
        // Cleared so that a row without a peak cannot pass or fail on the numbers of the row
        // before.
        m_graph.PeakLocation = 0;
        m_graph.PeakArea = 0;
        EXPECT_EQ(m_graph.ComputePeak(), c.computed);
        EXPECT_DOUBLE_EQ(m_graph.PeakLocation, c.location);
        EXPECT_DOUBLE_EQ(m_graph.PeakArea, c.area);
    }
    m_graph.m_peakMarkerB.m_bValid = 0;
    EXPECT_TRUE(m_graph.ComputePeak()) << "nothing to compute";
}

TEST_F(GraphMarkersTest, PeakMarkerBMovesToTheTraceOfPeakMarkerA) {
    AddTrace("V.A");
    AddTrace("V.B", "Time", "Right Axis 1");
    XAxis().PlottingStyle = kPlotLinear;
    // The traces differ at X 3, where A has 1 and B has 7. Peak marker B keeps its X when it
    // changes trace, and its Y must turn from 7 into 1.
    ChartData({{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}, {{0, 1, 3, 1, 0}, {7, 7, 7, 7, 7}});
    Set(m_graph.m_peakMarkerA, 0, 0, 0, 0);
    Set(m_graph.m_peakMarkerB, 3, 7, 1, 6);
    const std::vector<std::string> texts = ReadOut();
    EXPECT_EQ(m_graph.m_peakMarkerB.m_nTraceIndex, 0);
    EXPECT_EQ(m_graph.m_peakMarkerB.m_nAxisIndex, 0);
    EXPECT_EQ(m_graph.m_peakMarkerB.m_dX, 3);
    EXPECT_EQ(m_graph.m_peakMarkerB.m_dY, 1);
}

TEST_F(GraphMarkersTest, PeakLineIsWrittenBelowTheGraphOnlyWithAnArea) {
    AddChannel("A", {0, 1, 3, 1, 0});
    LinearXAxis("0", "4");
    YScale("0", "4");
    AddTrace("V.A", "");
    DataPass();
    Set(m_graph.m_peakMarkerA, 0, 0);
    Set(m_graph.m_peakMarkerB, 4, 0);
    // Each drawing gets a recorder of its own, so the texts and strokes of the first cannot be
    // counted in the second.
    CRecordingDC dc;
    m_graph.DrawMarkers(dc);
    ASSERT_EQ(dc.Texts(), std::vector<std::string>{"V.A Peak: 2 Area: 5"});
    int greens = 0;
    for (const auto& stroke : dc.Strokes()) greens += stroke.color == 51200;
    EXPECT_EQ(greens, 1) << "the peak's location";

    // Both on one point: no location, no line.
    Set(m_graph.m_peakMarkerB, 0, 0);
    // The markers are still valid here; it is the missing area that suppresses both the line of
    // text and the location stroke.
    CRecordingDC flat;
    m_graph.DrawMarkers(flat);
    EXPECT_TRUE(flat.Texts().empty());
    for (const auto& stroke : flat.Strokes()) EXPECT_NE(stroke.color, 51200u);
}

TEST_F(GraphMarkersTest, MakeNaNBlanksTheMarkedHistoryOfTheTracesChannels) {
    // The histories are compared with ==, which an IEEE NaN never satisfies, so this works only
    // because the empty value equals itself.
    const double gap = GetNaN();
    AddChannel("A", {1, 2, 3, 4, 5});
    AddChannel("B", {1, 2, 3, 4, 5});
    AddTrace("V.A");
    CGPoint third;
    // The history runs newest first, one value a second, so kNow - 2 is index 2, the value 3. The
    // same marker at both ends blanks just that point.
    Set(third, TimeToDate(kNow - 2), 3);
    m_graph.MakeNaN(third, third);
    EXPECT_EQ(History("A"), (std::vector<double>{1, 2, gap, 4, 5}));

    // Several channels: the dialog offers them and only the chosen are blanked.
    std::vector<std::string> offered;
    // Stands in for the dialog: it notes what was offered, picks one channel and returns true for
    // OK.
    SetChannelChoiceRunner([&](const std::vector<std::string>& names, std::vector<std::string>& chosen) {
        offered = names;
        chosen = {"V.B"};
        return true;
    });
    // V.A occurs twice in the expression but must be offered once, in the order of first
    // appearance.
    m_graph.Traces.front()->YExpression.m_strText = "V.A + V.B * V.A";
    m_graph.Traces.front()->OnMemberChanged();
    CGPoint first, second;
    // These two markers cover the indexes 1 and 0, and both ends belong to the range. Only B was
    // chosen, so A keeps the single blank from before.
    Set(first, TimeToDate(kNow - 1), 2);
    Set(second, TimeToDate(kNow), 1);
    m_graph.MakeNaN(first, second);
    EXPECT_EQ(offered, (std::vector<std::string>{"V.A", "V.B"}));
    EXPECT_EQ(History("A"), (std::vector<double>{1, 2, gap, 4, 5}));
    EXPECT_EQ(History("B"), (std::vector<double>{gap, gap, 3, 4, 5}));

    // Cancel blanks nothing; markers on two traces do nothing.
    SetChannelChoiceRunner([](const std::vector<std::string>&, std::vector<std::string>&) { return false; });
    // This points at the oldest value, index 4, which is still 5 in B; it must be there at the
    // end.
    Set(first, TimeToDate(kNow - 4), 5);
    m_graph.MakeNaN(first, first);
    // Makes trace index 1 a real trace, so the second marker is a valid one on another trace
    // rather than one on a deleted trace.
    AddTrace("V.A");
    Set(second, TimeToDate(kNow - 4), 5, 1);
    m_graph.MakeNaN(first, second);
    EXPECT_EQ(History("B"), (std::vector<double>{gap, gap, 3, 4, 5}));
    // The runner is not part of the fixture and would outlast this test, so it is taken back.
    SetChannelChoiceRunner(nullptr);
}

} // namespace
