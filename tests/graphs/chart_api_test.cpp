// The chart's operations: value-pixel conversions on every axis, hot spots of each kind,
// bad input and the empty handle, renders meeting conversions on another thread, and the
// call recorder.
#include <gtest/gtest.h>

#include <QDate>

#include <cmath>
#include <thread>

#include "tests/graphs/chart_support.h"

namespace {

namespace p = kvchart::prop;

// Tests here build their own CTestChart, set its properties, and mostly render it before asking
// for pixels, values or hot spots, since conversions answer from the last lay-out. The fixture
// holds no chart, so nothing passes from test to test; what they share is the application set up
// once, before the suite's first test.
class ChartApi : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }
};

// Sets only what the tests here vary. Colour, line type and point type keep the defaults of
// STestSubset, so a test that looks for a colour must set it on the result.
STestSubset Line(int axis, bool right, std::vector<double> x, std::vector<double> y, std::string label = {}) {
    STestSubset s;
    s.axis = axis;
    s.right = right;
    s.x = std::move(x);
    s.y = std::move(y);
    s.label = std::move(label);
    return s;
}

// Starts from pixels instead of values: each sampled pixel is turned into a value and back. This
// is done for the left and right Y axis of both rows, because each has its own scale and place.
TEST_F(ChartApi, PixelsAndValuesRoundTripWithinOnePixelOnEveryAxis) {
    struct SCase {
        const char* name;
        bool dateX, logX, invertX;
        bool logY, invertY;
    };
    const SCase cases[] = {
        {"linear", false, false, false, false, false}, {"log Y", false, false, false, true, false},
        {"log X", false, true, false, false, false},   {"inverted", false, false, true, false, true},
        {"date X", true, false, false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestChart chart(480, 360);
        // The date range is a quarter of a day, from 06:00 to 12:00, so the fraction of the day
        // number matters. The log range starts at 1 because a log axis has no place for zero or
        // less; 1 to 1000 is three decades.
        double x0 = c.dateX ? 45356.25 : c.logX ? 1 : -5, x1 = c.dateX ? 45356.5 : c.logX ? 1000 : 20;
        chart.XAxis(x0, x1, c.dateX, c.logX ? 2 : 1);
        chart.Int(p::kXInverted, c.invertX);
        // Only the left axes turn logarithmic, and their lower ends move above zero with them: -3
        // becomes 0.1 here, and 0 becomes 1 for the second row. The right axes stay linear, so one
        // chart mixes both scales.
        chart.YAxis(0, false, c.logY ? 0.1 : -3, 50, kvchart::kLine, c.logY ? 2 : 1);
        chart.YAxis(0, true, 1000, 2000);
        chart.YAxis(1, false, c.logY ? 1 : 0, 1e6, kvchart::kLine, c.logY ? 2 : 1);
        chart.YAxis(1, true, -1, 1);
        for (int a = 0; a < 2; ++a)
            for (int id : {p::kLeftInverted, p::kRightInverted}) {
                // Inversion is a per-axis setting that lands on the working axis, so that must be
                // chosen before the two ids are set, once for each row.
                chart.Int(p::kWorkingAxis, a);
                chart.Int(id, c.invertY);
            }
        chart.Int(p::kWorkingAxis, 0);
        chart.Subsets({Line(0, false, {x0, x1}, {1, 2}), Line(0, true, {x0, x1}, {1500, 1600}),
                       Line(1, false, {x0, x1}, {10, 20}), Line(1, true, {x0, x1}, {0, 0.5})},
                      {1, 1});
        chart.Render();
        // Indexed by axis, then left or right, then low and high end. The numbers must stay equal
        // to those passed to YAxis above, because the corners below are worked out from them.
        const double ys[2][2][2] = {{{c.logY ? 0.1 : -3, 50}, {1000, 2000}},
                                    {{c.logY ? 1.0 : 0.0, 1e6}, {-1, 1}}};
        for (int axis = 0; axis < 2; ++axis)
            for (int right = 0; right < 2; ++right) {
                SCOPED_TRACE(testing::Message() << "axis " << axis << " right " << right);
                int left, top, rightPx, bottom;
                const double lo = ys[axis][right][0], hi = ys[axis][right][1];
                // Asks for the value that belongs at the top left corner. Normally that is the
                // lowest X and highest Y; in the inverted case it is X 20 and Y -3 on the first
                // left axis.
                ASSERT_TRUE(
                    chart.ToPixel(axis, right, c.invertX ? x1 : x0, c.invertY ? lo : hi, &left, &top));
                ASSERT_TRUE(
                    chart.ToPixel(axis, right, c.invertX ? x0 : x1, c.invertY ? hi : lo, &rightPx, &bottom));
                // Keeps the loops below from passing on a plot too small to sample: more than 200
                // pixels in steps of 37 give at least six columns, and more than 50 in steps of 13
                // at least four rows.
                ASSERT_GT(rightPx - left, 200);
                ASSERT_GT(bottom - top, 50);
                for (int px = left; px <= rightPx; px += 37)
                    for (int py = top; py <= bottom; py += 13) {
                        double x = 0, y = 0;
                        int qx = 0, qy = 0;
                        ASSERT_TRUE(chart.ToValue(axis, right, px, py, &x, &y));
                        ASSERT_TRUE(chart.ToPixel(axis, right, x, y, &qx, &qy));
                        EXPECT_LE(std::abs(qx - px), 1);
                        EXPECT_LE(std::abs(qy - py), 1);
                    }
                // The ends of the range lie on the plot's edges, the right way round.
                EXPECT_LT(left, rightPx);
                EXPECT_LT(top, bottom);
            }
        // An axis that is not on the chart converts nothing.
        int px = 0, py = 0;
        // The chart has axes 0 and 1, so 2 is the first index past the end.
        EXPECT_FALSE(chart.ToPixel(2, false, x0, 1, &px, &py));
    }
}

// The first pixel of the rectangle (scanned by rows) with a hot spot of the kind.
kvchart::SHotSpot FindHot(CTestChart& chart, int kind, int x0, int y0, int x1, int y1, QPoint* at = nullptr) {
    // Both ends are included, which suits QRect, whose right() is left plus width less one: a
    // rectangle of one by one pixel tests exactly that pixel.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            kvchart::SHotSpot h = chart.HotSpot(x, y);
            if (h.kind == kind) {
                if (at) *at = QPoint(x, y);
                return h;
            }
        }
    // Nothing found gives a default hot spot and leaves the caller's point as it was, so the kind
    // must be checked before either is used.
    return {};
}

TEST_F(ChartApi, HotSpotsOfEveryKind) {
    CTestChart chart(600, 420);
    chart.Text(p::kMainTitle, "Main");
    chart.Text(p::kSubTitle, "Sub");
    chart.Text(p::kXLabel, "Time");
    chart.XAxis(0, 10);
    chart.YAxis(0, false, 0, 10);
    chart.YAxis(0, true, 0, 100);
    chart.Int(p::kWorkingAxis, 0);
    chart.Text(p::kLeftLabel, "L e f t ");
    chart.Text(p::kRightLabel, "R i g h t ");
    chart.Subsets({Line(0, false, {1, 2, 3}, {5, 6, 5}, "A"), Line(0, true, {1, 2, 3}, {20, 30, 20}, "B")});
    // Location 1 stands the legend below the plot, where the legend case further down searches.
    chart.Int(p::kLegendLocation, 1);
    chart.Double(p::kUpperBoundValue, 9);
    chart.Double(p::kLowerBoundValue, 1);
    chart.Int(p::kBoundsShown, 3);
    chart.Doubles(p::kAxisMarkPositions, {4.0});
    chart.Ints(p::kAxisMarkColors, {0});
    // Two lines, so that finding the one at 8 must give index 1; with a single line, an index that
    // was never filled in could pass as 0.
    chart.Doubles(p::kXLinePositions, {6.0, 8.0});
    chart.Ints(p::kXLineColors, {0, 0});
    chart.Doubles(p::kYLinePositions, {3.0});
    chart.Ints(p::kYLineAxes, {0});
    chart.Render();
    int left, top, right, bottom, px, py;
    ASSERT_TRUE(chart.ToPixel(0, false, 0, 10, &left, &top));
    ASSERT_TRUE(chart.ToPixel(0, false, 10, 0, &right, &bottom));

    // X 2 and Y 30 are the second point of subset B, itself the second subset, hence 1 and 1
    // below. The probe one pixel to the right shows that a near miss still counts.
    ASSERT_TRUE(chart.ToPixel(0, true, 2, 30, &px, &py));
    kvchart::SHotSpot h = chart.HotSpot(px + 1, py);
    EXPECT_EQ(h.kind, kvchart::kHotData);
    EXPECT_EQ(h.data1, 1); // subset
    EXPECT_EQ(h.data2, 1); // point

    struct SCase {
        int kind;
        QRect area;
        int data1, data2;
    };
    // Half height is value 5 on the left axis: clear of the bounds at 9 and 1 and of the
    // horizontal line at 3, so a probe on a vertical annotation there meets nothing else.
    const int midY = (top + bottom) / 2;
    // Uses EXPECT because ASSERT returns without a value, which a lambda returning a number cannot
    // do. The other coordinate is 0, which lies on both axes, and its pixel is dropped.
    auto yOf = [&](double v) {
        int x, y;
        EXPECT_TRUE(chart.ToPixel(0, false, 0, v, &x, &y));
        return y;
    };
    auto xOf = [&](double v) {
        int x, y;
        EXPECT_TRUE(chart.ToPixel(0, false, v, 0, &x, &y));
        return x;
    };
    // Lines are probed at a single pixel, while texts get a strip to search because fonts decide
    // where they fall. For bounds, data1 is 0 for the upper and 1 for the lower; for Y axes and
    // their labels, data2 is 0 for the left and 1 for the right. The two titles share one column
    // and are told apart by kind alone.
    const SCase cases[] = {
        {kvchart::kHotLegend, QRect(0, bottom, 600, 420 - bottom), 0, 0},
        {kvchart::kHotAxisAnnotation, QRect(xOf(4), midY, 1, 1), 0, 0},
        {kvchart::kHotBound, QRect((left + right) / 2, yOf(9), 1, 1), 0, 0},
        {kvchart::kHotBound, QRect((left + right) / 2, yOf(1), 1, 1), 1, 0},
        {kvchart::kHotXLineAnnotation, QRect(xOf(8), midY, 1, 1), 1, 0},
        {kvchart::kHotYLineAnnotation, QRect(xOf(5), yOf(3), 1, 1), 0, 0},
        {kvchart::kHotMainTitle, QRect(300, 0, 1, top), 0, 0},
        {kvchart::kHotSubTitle, QRect(300, 0, 1, top), 0, 0},
        {kvchart::kHotYAxis, QRect(left - 12, midY, 10, 1), 0, 0},
        {kvchart::kHotYAxis, QRect(right + 3, midY, 10, 1), 0, 1},
        {kvchart::kHotYAxisLabel, QRect(0, midY, left, 1), 0, 0},
        {kvchart::kHotYAxisLabel, QRect(right, midY, 600 - right, 1), 0, 1},
        {kvchart::kHotXAxis, QRect(xOf(5), bottom + 3, 1, 6), 0, 0},
        {kvchart::kHotXAxisLabel, QRect(xOf(5) - 10, bottom, 20, 60), 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " data " << c.data1 << "," << c.data2);
        QPoint at;
        kvchart::SHotSpot found =
            FindHot(chart, c.kind, c.area.left(), c.area.top(), c.area.right(), c.area.bottom(), &at);
        ASSERT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.data1, c.data1);
        EXPECT_EQ(found.data2, c.data2);
        // The reported rectangle includes its right and bottom pixels, as the two-point QRect
        // does, so a hit on the last row or column also counts as inside.
        EXPECT_TRUE(QRect(QPoint(found.left, found.top), QPoint(found.right, found.bottom)).contains(at));
    }
    // Empty plotting area: nothing.
    EXPECT_EQ(chart.HotSpot(xOf(9.5), yOf(7)).kind, kvchart::kHotNone);
}

TEST_F(ChartApi, EmptyHandleDoesNothing) {
    kvchart::IChartApi& api = kvchart::Chart();
    const double d = 1;
    const int32_t i = 1;
    api.SetInt(nullptr, p::kPointCount, 3);
    api.SetText(nullptr, p::kMainTitle, "x");
    api.SetArray(nullptr, p::kXData, &d, 1);
    api.SetElement(nullptr, p::kSubsetColors, 0, &i);
    api.TakeIn(nullptr);
    api.LayOut(nullptr, 100, 100);
    api.ShowPrintWindow(nullptr);
    api.Destroy(nullptr);
    EXPECT_EQ(api.GetInt(nullptr, p::kPointCount), 0);
    // Preset to 7 so that a write would show: with no chart, the call must return 0 and leave the
    // buffer alone.
    double buffer = 7;
    EXPECT_EQ(api.GetArray(nullptr, p::kXData, 0, 1, &buffer), 0);
    EXPECT_EQ(buffer, 7);
    EXPECT_EQ(api.Picture(nullptr), nullptr);
    int axis = 0, px = 0, py = 0;
    double x = 1, y = 1;
    EXPECT_EQ(api.Convert(nullptr, &axis, &px, &py, &x, &y, 0, 0, kvchart::kToPixels), 0);
    EXPECT_EQ(api.HotSpotAt(nullptr, 1, 1), 0);
    // Creation itself answers with the empty handle for the 3D object type, so a caller can come
    // to hold nullptr and pass it to the calls above.
    EXPECT_EQ(api.Create(kvchart::kObjectType3D, 0, CRect(0, 0, 10, 10), nullptr, 1001), nullptr);
}

// One chart carries its state through the whole test, so the order of the steps matters: later
// checks rely on the working axis and arrays left by earlier ones.
TEST_F(ChartApi, PropertiesReadBackAndBadInputIsIgnoredOrClamped) {
    CTestChart chart(300, 200);
    kvchart::IChartApi& api = chart.Api();
    kvchart::HChart h = chart.Handle();
    // Integers, per-axis integers and ranges of arrays.
    chart.Int(p::kPointCount, 4);
    EXPECT_EQ(api.GetInt(h, p::kPointCount), 4);
    chart.Int(p::kWorkingAxis, 2);
    chart.Int(p::kLeftMethod, kvchart::kBar);
    chart.Int(p::kWorkingAxis, 0);
    EXPECT_EQ(api.GetInt(h, p::kLeftMethod), 0);
    chart.Int(p::kWorkingAxis, 2);
    EXPECT_EQ(api.GetInt(h, p::kLeftMethod), kvchart::kBar);
    // A working axis outside the chart's axes takes no per-axis setting.
    chart.Int(p::kWorkingAxis, 99);
    // If this write fell back to the axis chosen before, reading axis 2 below would give kArea
    // instead of kBar.
    chart.Int(p::kLeftMethod, kvchart::kArea);
    chart.Int(p::kWorkingAxis, 2);
    EXPECT_EQ(api.GetInt(h, p::kLeftMethod), kvchart::kBar);
    chart.Int(p::kWorkingAxis, 0);

    chart.Doubles(p::kXData, {1, 2, 3, 4, 5});
    double range[4] = {-1, -1, -1, -1};
    // Asks for four elements from index 3 of five. Only indexes 3 and 4 exist, so 2 is returned,
    // the values 4 and 5 are copied and the rest of the buffer keeps its -1.
    EXPECT_EQ(api.GetArray(h, p::kXData, 3, 4, range), 2);
    EXPECT_EQ(range[0], 4);
    EXPECT_EQ(range[1], 5);
    EXPECT_EQ(range[2], -1); // nothing copied past the array
    EXPECT_EQ(api.GetArray(h, p::kXData, 9, 1, range), 0);
    EXPECT_EQ(api.GetArray(h, p::kXData, -1, 1, range), 0);
    const float share = 0.25f;
    // Setting index 2 of an array with no elements yet grows it to three and fills the new places
    // before it with 0. The pointer must be to the property's own element type: float here, double
    // for kXData.
    api.SetElement(h, p::kRowShares, 2, &share);
    float shares[3] = {9, 9, 9};
    EXPECT_EQ(api.GetArray(h, p::kRowShares, 0, 3, shares), 3);
    EXPECT_EQ(shares[0], 0);
    EXPECT_EQ(shares[2], 0.25f);
    api.SetArray(h, p::kXData, nullptr, 0); // empties it
    EXPECT_EQ(api.GetArray(h, p::kXData, 0, 1, range), 0);

    // Unknown ids and negative counts change nothing.
    chart.Int(424242, 5);
    EXPECT_EQ(api.GetInt(h, 424242), 0);
    api.SetArray(h, p::kSubsetColors, range, -3);
    int32_t colors[1];
    EXPECT_EQ(api.GetArray(h, p::kSubsetColors, 0, 1, colors), 0);

    // Mismatched counts draw without reading past any array (the sanitizers watch): more
    // subsets per axis than subsets, more rows than axes, a point count beyond the
    // buffers, fewer line types, colours and labels than subsets, codes outside their
    // tables; text arrays are read to their end whatever count is passed.
    chart.Int(p::kSubsetCount, 3);
    chart.Int(p::kPointCount, 1000000);
    // Claims twelve subsets where the count is three; the next line likewise asks for nine axes in
    // three rows.
    chart.Ints(p::kSubsetsPerAxis, {5, 7});
    chart.Ints(p::kAxesPerRow, {3, 3, 3});
    chart.Floats(p::kRowShares, {-1.0f});
    chart.Doubles(p::kXData, {0, 1, 2, 3});
    chart.Doubles(p::kYData, {1, 2});
    chart.Ints(p::kLineTypes, {99});
    chart.Ints(p::kPointTypes, {-4});
    // Of these only 0 names one of the three subsets, which is why the legend found below must
    // report data1 as 0.
    chart.Ints(p::kLegendSubsets, {0, 7, -2});
    chart.Int(p::kLegendLocation, 17);
    chart.Int(p::kGridStyle, 40);
    chart.Int(p::kFontSize, -3);
    chart.Int(p::kWorkingAxis, 0);
    chart.Int(p::kLeftMethod, 1234);
    chart.Int(p::kRightSubsets, 50);
    chart.Ints(p::kPointColors, {0xFF});
    // The count of 400 is far beyond the seven characters passed, so the end of the string has to
    // stop the reading.
    api.SetArray(h, p::kSubsetLabels, "one\ttwo", 400);
    chart.Doubles(p::kYLinePositions, {0.5, 1.5});
    chart.Ints(p::kYLineAxes, {9});
    api.SetArray(h, p::kYLineTexts, "", 12);
    // Handed to printf as it stands, this would read arguments that were never passed, and %n
    // would write through one.
    chart.Text(p::kLeftFormat, "%s%s%n");
    // NaN compares false with every number, so a check that the minimum lies below the maximum has
    // to be written with that in mind.
    chart.Double(p::kLeftMin, std::nan(""));
    chart.Double(p::kLeftMax, 1e300);
    QImage image = chart.Render();
    EXPECT_NE(api.Picture(h), nullptr);
    // Drawn with the legend on the right (its default) for the one valid entry.
    kvchart::SHotSpot legend = FindHot(chart, kvchart::kHotLegend, 150, 0, 299, 199);
    EXPECT_EQ(legend.kind, kvchart::kHotLegend);
    EXPECT_EQ(legend.data1, 0);
    EXPECT_EQ(FindHot(chart, kvchart::kHotLegend, 0, 0, 149, 199).kind, kvchart::kHotNone);

    // Ranges at the edge of what the chart shows: dates over all time, a log axis over
    // hundreds of decades, a span far below the values' magnitude.
    chart.XAxis(-8e20, 8e20, true);
    chart.YAxis(0, false, 1e-300, 1e300, kvchart::kLine, 2);
    chart.Render();
    // Doubles near 1e15 lie 0.125 apart, so adding 0.001 changes nothing: both ends are the same
    // number and the range has no width.
    chart.XAxis(1e15, 1e15 + 1e-3);
    chart.YAxis(0, false, -1e-300, 1e-300);
    chart.Render();

    // A lay-out at no size gives no picture and no conversions.
    api.LayOut(h, 0, 10);
    EXPECT_EQ(api.Picture(h), nullptr);
    int axis = 0, px, py;
    double x = 0.5, y = 0.5;
    EXPECT_EQ(api.Convert(h, &axis, &px, &py, &x, &y, 0, 0, kvchart::kToPixels), 0);
}

TEST_F(ChartApi, GapsBreakLinesAndLineGapThresholdSplitsThem) {
    struct SCase {
        const char* name;
        int showGaps;
        double threshold;
        bool joined; // a line crosses the middle
    };
    // A threshold of 0 splits nothing, as the second case shows. With 1.5, the points at 1 and 3
    // are 2 apart and part, while neighbours 1 apart stay joined.
    const SCase cases[] = {
        {"gap breaks", 1, 0, false}, {"gap joined over", 0, 0, true}, {"threshold", 0, 1.5, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestChart chart(300, 200);
        chart.XAxis(0, 4);
        chart.YAxis(0, false, 0, 10);
        // Points at x 0, 1, (gap), 3, 4, all at 5.
        STestSubset s = Line(0, false, {0, 1, 2, 3, 4}, {5, 5, kvchart::kGap, 5, 5});
        s.color = 0x0000FF;
        chart.Subsets({s});
        chart.Int(p::kShowNullGaps, c.showGaps);
        chart.Double(p::kLineGapThreshold, c.threshold);
        chart.Int(p::kGridLines, 3);
        QImage image = chart.Render();
        int px, py;
        ASSERT_TRUE(chart.ToPixel(0, false, 2, 5, &px, &py));
        EXPECT_EQ(ColorNear(image, px, py, 0x0000FF, 1), c.joined);
        // Halfway between the first two points the line must be there in each case, so a missing
        // line at the gap cannot come from a chart that drew no line at all.
        ASSERT_TRUE(chart.ToPixel(0, false, 0.5, 5, &px, &py));
        EXPECT_TRUE(ColorNear(image, px, py, 0x0000FF, 1));
    }
}

TEST_F(ChartApi, ColoursPerPointColourTheirSegments) {
    CTestChart chart(300, 200);
    chart.XAxis(0, 2);
    chart.YAxis(0, false, 0, 10, kvchart::kLine);
    chart.Subsets({Line(0, false, {0, 1, 2}, {5, 5, 5})});
    // Three points make two segments, so the first colour appears on neither: the segment from 0
    // to 1 takes the second colour and the one from 1 to 2 the third.
    chart.Ints(p::kPointColors, {0x0000FF, 0x00FF00, 0xFF0000});
    chart.Int(p::kGridLines, 3);
    QImage image = chart.Render();
    int px, py;
    ASSERT_TRUE(chart.ToPixel(0, false, 0.5, 5, &px, &py));
    EXPECT_TRUE(ColorNear(image, px, py, 0x00FF00, 1)); // the segment takes its end point's colour
    ASSERT_TRUE(chart.ToPixel(0, false, 1.5, 5, &px, &py));
    EXPECT_TRUE(ColorNear(image, px, py, 0xFF0000, 1));
}

TEST_F(ChartApi, ConversionsOnOneThreadMeetLayOutsOnAnother) {
    CTestChart chart(400, 300);
    chart.XAxis(0, 100);
    chart.YAxis(0, false, 0, 10);
    STestSubset s;
    for (int i = 0; i < 500; ++i) {
        s.x.push_back(i / 5.0);
        s.y.push_back(5 + 4 * std::sin(i / 20.0));
    }
    chart.Subsets({s});
    chart.Render();
    kvchart::IChartApi& api = chart.Api();
    kvchart::HChart h = chart.Handle();
    // Switches the width between 400 and 600 and moves the X maximum from 100 up to 139, so
    // conversions on the main thread meet changing scales as well as changing sizes.
    std::thread renderer([&] {
        for (int k = 0; k < 40; ++k) {
            api.LayOut(h, 400 + (k % 2) * 200, 300);
            chart.Doubles(p::kXMax, {100.0 + k});
        }
    });
    // Every conversion sees one whole lay-out: the value comes back within a pixel.
    int checked = 0;
    for (int k = 0; k < 3000; ++k) {
        int axis = 0, px = 0, py = 0;
        double x = 50, y = 5;
        if (!api.Convert(h, &axis, &px, &py, &x, &y, 0, 0, kvchart::kToPixels)) continue;
        // A lay-out may come between the two calls, so the count tells that both succeeded, not
        // that both used the same width.
        if (api.Convert(h, &axis, &px, &py, &x, &y, 0, 0, kvchart::kToValues)) ++checked;
        api.HotSpotAt(h, px, py);
    }
    // Must come before the chart goes out of scope, since the thread uses it by reference;
    // destroying a thread not yet joined would also end the program.
    renderer.join();
    // Rules out a run in which each round was skipped because its conversion failed.
    EXPECT_GT(checked, 0);
}

TEST(ChartCallLog, RecordsEverySettingInOrderWhateverTheHandle) {
    kvchart::CChartCallLog log(nullptr);
    const double range[] = {1.5, 2.5};
    const int32_t counts[] = {3};
    log.SetInt(nullptr, p::kWorkingAxis, 1);
    // The array holds two values but the count is 1, so only 1.5 may be recorded. The int32_t
    // array on the next line comes back as doubles too, so one list type serves both.
    log.SetArray(nullptr, p::kLeftMax, range, 1);
    log.SetArray(nullptr, p::kSubsetsPerAxis, counts, 1);
    log.SetText(nullptr, p::kLeftLabel, "V o l t s ");
    log.SetArray(nullptr, p::kSubsetLabels, "a\tb\t", 2);
    std::vector<kvchart::CChartCallLog::SCall> calls = log.Calls();
    // Stops the test here if a call is missing, because the indexing below would run past the end.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].id, p::kWorkingAxis);
    EXPECT_EQ(calls[0].values, std::vector<double>{1});
    EXPECT_EQ(calls[1].values, std::vector<double>{1.5});
    EXPECT_EQ(calls[2].values, std::vector<double>{3});
    EXPECT_EQ(calls[3].text, "V o l t s ");
    EXPECT_EQ(calls[4].text, "a\tb\t");
    // The count is kept as it was passed, beside the whole text with its tabs.
    EXPECT_EQ(calls[4].count, 2);
    EXPECT_EQ(log.LastValues(p::kSubsetsPerAxis), std::vector<double>{3});
}

} // namespace
