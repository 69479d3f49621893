// The chart's pictures, built through its property interface: plotting methods, line and
// point types, rows with left and right axes, date-and-time and log axes, annotations and
// bound lines, legend locations. Each writes a screenshot and checks pixels where the
// chart says a value lies.
#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "graphs/chart/chart_impl.h"
#include "tests/graphs/chart_support.h"

namespace {

namespace p = kvchart::prop;

class ChartDraw : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }
};

STestSubset Wave(int axis, bool right, uint32_t color, double phase, double scale = 1, int n = 12) {
    STestSubset s;
    s.axis = axis;
    s.right = right;
    s.color = color;
    for (int i = 0; i < n; ++i) {
        s.x.push_back(i);
        s.y.push_back(scale * (5 + 3 * std::sin(i * 0.6 + phase)));
    }
    return s;
}

TEST_F(ChartDraw, EveryPlottingMethodDrawsItsSubsetWhereTheValuesLie) {
    struct SCase {
        int method;
        const char* name;
    };
    const SCase cases[] = {
        {kvchart::kLine, "Line"},
        {kvchart::kBar, "Bar"},
        {kvchart::kPoint, "Point"},
        {kvchart::kArea, "Area"},
        {kvchart::kStick, "Stick"},
        {kvchart::kPointsFitLine, "Points + Fit Line"},
        {kvchart::kBubble, "Bubble"},
        {kvchart::kPointsFitCurve, "Points + Fit Curve"},
        {kvchart::kPointSpline, "Point + Spline"},
        {kvchart::kSpline, "Spline"},
        {kvchart::kPointLine, "Point + Line"},
        {kvchart::kStep, "Step"},
        {kvchart::kRibbon, "Ribbon"},
    };
    std::vector<QImage> images;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestChart chart(300, 220);
        chart.Text(p::kMainTitle, c.name);
        chart.XAxis(-1, 12);
        chart.YAxis(0, false, 0, 10, c.method);
        STestSubset s = Wave(0, false, 0x0000C8, 0);
        chart.Subsets({s});
        QImage image = chart.Render();
        images.push_back(image);
        for (int i : {2, 7}) {
            int px, py;
            ASSERT_TRUE(chart.ToPixel(0, false, s.x[i], s.y[i], &px, &py));
            EXPECT_TRUE(ColorNear(image, px, py, 0x0000C8)) << "point " << i << " at " << px << "," << py;
        }
    }
    SaveScreenshot(Sheet(images, 4), "chart_methods");
}

// How many columns from x0 to x1 carry the colour in a row within one of y.
int ColumnsWithColor(const QImage& image, int x0, int x1, int y, uint32_t color, int tolerance = 40) {
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            found = ColorNear(image, x, y + dy, color, 0, tolerance);
        n += found ? 1 : 0;
    }
    return n;
}

// Counts the pixels of the colour down a column between two rows.
int RunOfColor(const QImage& image, int x, int y0, int y1, uint32_t color) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        if (ColorNear(image, x, y, color, 0)) ++n;
    return n;
}

TEST_F(ChartDraw, LineTypesGetTheirWidthsAndPointTypesTheirShapes) {
    const int lineTypes[] = {kvchart::kThinSolid,      kvchart::kDashed,          kvchart::kDot,
                             kvchart::kDashDot,        kvchart::kDashDotDot,      kvchart::kMediumSolid,
                             kvchart::kThickSolid,     kvchart::kMediumThinSolid, kvchart::kMediumThickSolid,
                             kvchart::kExtraThickSolid};
    CTestChart lines(500, 400);
    lines.Text(p::kMainTitle, "Line types");
    lines.XAxis(0, 10);
    lines.YAxis(0, false, 0, 11);
    std::vector<STestSubset> subsets;
    for (int k = 0; k < 10; ++k) {
        STestSubset s;
        s.color = 0x000000;
        s.lineType = lineTypes[k];
        s.x = {0.5, 9.5};
        s.y = {k + 1.0, k + 1.0};
        s.label = std::to_string(lineTypes[k]);
        subsets.push_back(s);
    }
    lines.Subsets(subsets);
    lines.Int(p::kGridLines, 3);
    QImage lineImage = lines.Render();
    SaveScreenshot(lineImage, "chart_line_types");
    auto width = [&](int k) {
        int px, py;
        EXPECT_TRUE(lines.ToPixel(0, false, 5.05, k + 1.0, &px, &py));
        return RunOfColor(lineImage, px, py - 8, py + 8, 0x000000);
    };
    EXPECT_EQ(width(0), 1);        // thin solid
    EXPECT_GT(width(5), width(0)); // medium
    EXPECT_GT(width(6), width(5)); // thick
    EXPECT_GT(width(9), width(6)); // extra thick
    // Dashed lines leave gaps along their length.
    int px0, py0, px1, py1;
    ASSERT_TRUE(lines.ToPixel(0, false, 1, 2, &px0, &py0));
    ASSERT_TRUE(lines.ToPixel(0, false, 9, 2, &px1, &py1));
    int dark = ColumnsWithColor(lineImage, px0, px1, py0, 0x000000);
    EXPECT_GT(dark, (px1 - px0) / 4);
    EXPECT_LT(dark, (px1 - px0) * 9 / 10);

    CTestChart points(500, 400);
    points.Text(p::kMainTitle, "Point types");
    points.XAxis(-1, 12);
    points.YAxis(0, false, 0, 3, kvchart::kPoint);
    points.Int(p::kPointSize, 2); // large
    subsets.clear();
    for (int k = 0; k < 12; ++k) {
        STestSubset s;
        s.color = 0x800000;
        s.pointType = k;
        s.x = {static_cast<double>(k), static_cast<double>(k)};
        s.y = {1, 2};
        subsets.push_back(s);
    }
    points.Subsets(subsets);
    points.Int(p::kGridLines, 3);
    QImage pointImage = points.Render();
    SaveScreenshot(pointImage, "chart_point_types");
    // Solid shapes fill their centre; outlines and crosses leave it open or mark it.
    for (int k = 0; k < 12; ++k) {
        int px, py;
        ASSERT_TRUE(points.ToPixel(0, false, k, 1, &px, &py));
        bool solid = k == 3 || k == 5 || k == 7 || k == 9 || k == 11;
        bool crossing = k == 0 || k == 1;
        EXPECT_EQ(ColorNear(pointImage, px, py, 0x800000, 0), solid || crossing) << "point type " << k;
        EXPECT_TRUE(ColorNear(pointImage, px, py, 0x800000, 6)) << "point type " << k;
    }
}

TEST_F(ChartDraw, TwoRowsWithLeftAndRightAxesShareTheHeightByTheirShares) {
    CTestChart chart(500, 400);
    chart.Text(p::kMainTitle, "Two rows");
    chart.XAxis(0, 11);
    chart.YAxis(0, false, 0, 10);
    chart.YAxis(0, true, 0, 1000);
    chart.YAxis(1, false, -1, 1);
    chart.YAxis(1, true, 100, 200);
    for (auto [axis, right, label] :
         {std::tuple{0, false, "Volts"}, {0, true, "Millivolts"}, {1, false, "Amps"}, {1, true, "Watts"}}) {
        chart.Int(p::kWorkingAxis, axis);
        chart.Text(right ? p::kRightLabel : p::kLeftLabel, label);
    }
    chart.Int(p::kWorkingAxis, 0);
    STestSubset a = Wave(0, false, 0x0000C8, 0), b = Wave(0, true, 0xC80000, 1, 100);
    STestSubset c = Wave(1, false, 0x00A000, 2, 0.1), d = Wave(1, true, 0xC000C0, 3, 10);
    for (double& v : c.y)
        v -= 0.5;
    for (double& v : d.y)
        v += 100;
    chart.Subsets({a, b, c, d}, {1, 1});
    chart.Floats(p::kRowShares, {2.0f, 1.0f});
    QImage image = chart.Render();
    SaveScreenshot(image, "chart_two_rows");
    const STestSubset* all[] = {&a, &b, &c, &d};
    for (const STestSubset* s : all)
        for (int i : {3, 8}) {
            int px, py;
            ASSERT_TRUE(chart.ToPixel(s->axis, s->right, s->x[i], s->y[i], &px, &py));
            EXPECT_TRUE(ColorNear(image, px, py, s->color)) << "axis " << s->axis << " right " << s->right;
        }
    int x, top0, bottom0, top1, bottom1;
    ASSERT_TRUE(chart.ToPixel(0, false, 0, 10, &x, &top0));
    ASSERT_TRUE(chart.ToPixel(0, false, 0, 0, &x, &bottom0));
    ASSERT_TRUE(chart.ToPixel(1, false, 0, 1, &x, &top1));
    ASSERT_TRUE(chart.ToPixel(1, false, 0, -1, &x, &bottom1));
    EXPECT_LT(bottom0, top1); // the first row stands above the second
    EXPECT_NEAR(static_cast<double>(bottom0 - top0) / (bottom1 - top1), 2.0, 0.1);
}

// Days since 1899-12-30 of a local date and time.
double Days(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDate(1899, 12, 30).daysTo(QDate(year, month, day)) +
           (hour * 3600 + minute * 60 + second) / 86400.0;
}

TEST_F(ChartDraw, DateAndTimeAxesOverADayAndOverAMinute) {
    struct SCase {
        const char* name;
        double from, to, step;
    };
    const SCase cases[] = {
        {"chart_date_day", Days(2024, 3, 5), Days(2024, 3, 6), 1800.0 / 86400},
        {"chart_date_minute", Days(2024, 3, 5, 13, 20), Days(2024, 3, 5, 13, 21), 2.0 / 86400},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestChart chart(500, 300);
        chart.Text(p::kMainTitle, c.name);
        chart.XAxis(c.from, c.to, true);
        chart.Text(p::kXLabel, "Time");
        chart.YAxis(0, false, 0, 10, kvchart::kPointLine);
        STestSubset s;
        s.color = 0x00A000;
        for (double t = c.from; t <= c.to + 1e-9; t += c.step) {
            s.x.push_back(t);
            s.y.push_back(5 + 4 * std::sin((t - c.from) / (c.to - c.from) * 6.28));
        }
        chart.Subsets({s});
        QImage image = chart.Render();
        SaveScreenshot(image, c.name);
        for (size_t i : {size_t{3}, s.x.size() / 2}) {
            int px, py;
            ASSERT_TRUE(chart.ToPixel(0, false, s.x[i], s.y[i], &px, &py));
            EXPECT_TRUE(ColorNear(image, px, py, 0x00A000));
        }
        // The first and last instants land on the plot's edges.
        int x0, x1, y;
        ASSERT_TRUE(chart.ToPixel(0, false, c.from, 5, &x0, &y));
        ASSERT_TRUE(chart.ToPixel(0, false, c.to, 5, &x1, &y));
        EXPECT_GT(x1 - x0, 300);
    }
}

TEST_F(ChartDraw, LogAxisSpacesDecadesEvenly) {
    CTestChart chart(400, 300);
    chart.Text(p::kMainTitle, "Log axis");
    chart.XAxis(0, 12);
    chart.YAxis(0, false, 1, 10000, kvchart::kPointLine, 2);
    STestSubset s;
    s.color = 0xC80000;
    for (int i = 0; i <= 12; ++i) {
        s.x.push_back(i);
        s.y.push_back(std::pow(10.0, i / 3.0));
    }
    chart.Subsets({s});
    QImage image = chart.Render();
    SaveScreenshot(image, "chart_log_axis");
    int x, y1, y10, y100, y1000;
    ASSERT_TRUE(chart.ToPixel(0, false, 0, 1, &x, &y1));
    ASSERT_TRUE(chart.ToPixel(0, false, 0, 10, &x, &y10));
    ASSERT_TRUE(chart.ToPixel(0, false, 0, 100, &x, &y100));
    ASSERT_TRUE(chart.ToPixel(0, false, 0, 1000, &x, &y1000));
    EXPECT_NEAR(y1 - y10, y10 - y100, 1);
    EXPECT_NEAR(y10 - y100, y100 - y1000, 1);
    for (int i : {0, 4, 9}) {
        int px, py;
        ASSERT_TRUE(chart.ToPixel(0, false, s.x[i], s.y[i], &px, &py));
        EXPECT_TRUE(ColorNear(image, px, py, 0xC80000));
    }
    // A log axis shows no value at or below zero.
    int px, py;
    EXPECT_FALSE(chart.ToPixel(0, false, 1, 0, &px, &py));
}

TEST_F(ChartDraw, AnnotationsAndBoundLinesLieAtTheirValues) {
    CTestChart chart(500, 350);
    chart.Text(p::kMainTitle, "Annotations and bounds");
    double from = Days(2024, 3, 5, 8), to = Days(2024, 3, 5, 16);
    chart.XAxis(from, to, true);
    chart.YAxis(0, false, 0, 10);
    STestSubset s;
    s.color = 0x404040;
    for (int i = 0; i <= 16; ++i) {
        s.x.push_back(from + i * (to - from) / 16);
        s.y.push_back(5 + (i % 4) - 1.5);
    }
    chart.Subsets({s});
    chart.Text(p::kUpperBoundText, "High");
    chart.Double(p::kUpperBoundValue, 8.5);
    chart.Text(p::kLowerBoundText, "Low");
    chart.Double(p::kLowerBoundValue, 1.5);
    chart.Int(p::kBoundsShown, 3);
    double mark = Days(2024, 3, 5, 10), xline = Days(2024, 3, 5, 14);
    chart.Doubles(p::kAxisMarkPositions, {mark});
    chart.Ints(p::kAxisMarkColors, {0xFF0000});
    chart.Api().SetArray(chart.Handle(), p::kAxisMarkTexts, "S t a r t \t", 11);
    chart.Doubles(p::kXLinePositions, {xline});
    chart.Ints(p::kXLineColors, {0x00C000});
    chart.Ints(p::kXLineStyles, {kvchart::kThickSolid});
    chart.Api().SetArray(chart.Handle(), p::kXLineTexts, "Shift\t", 6);
    chart.Doubles(p::kYLinePositions, {6.5});
    chart.Ints(p::kYLineColors, {0xC000C0});
    chart.Ints(p::kYLineStyles, {kvchart::kMediumSolid});
    chart.Ints(p::kYLineAxes, {0});
    chart.Api().SetArray(chart.Handle(), p::kYLineTexts, "Limit\t", 6);
    chart.Int(p::kGridLines, 3);
    QImage image = chart.Render();
    SaveScreenshot(image, "chart_annotations");
    int px, py, qx, qy;
    ASSERT_TRUE(chart.ToPixel(0, false, mark, 4.2, &px, &py));
    EXPECT_TRUE(ColorNear(image, px, py, 0xFF0000, 0));
    ASSERT_TRUE(chart.ToPixel(0, false, xline, 3.2, &px, &py));
    EXPECT_TRUE(ColorNear(image, px, py, 0x00C000, 1));
    ASSERT_TRUE(chart.ToPixel(0, false, from + 0.03, 6.5, &px, &py));
    EXPECT_TRUE(ColorNear(image, px, py, 0xC000C0, 1));
    // Bound lines are dashed: some of their pixels along the plot carry the bound colour.
    for (double bound : {8.5, 1.5}) {
        ASSERT_TRUE(chart.ToPixel(0, false, from, bound, &px, &py));
        ASSERT_TRUE(chart.ToPixel(0, false, to, bound, &qx, &qy));
        int red = ColumnsWithColor(image, px, qx, py, 0x0000C8, 60);
        EXPECT_GT(red, (qx - px) / 4) << bound;
        EXPECT_LT(red, (qx - px) * 9 / 10) << bound;
    }
}

TEST_F(ChartDraw, ColoursFontsGridAndShadowsFollowTheirSettings) {
    CTestChart plain(400, 300), styled(400, 300);
    for (CTestChart* chart : {&plain, &styled}) {
        chart->Text(p::kMainTitle, "Look");
        chart->XAxis(0, 11);
        chart->YAxis(0, false, 0, 10, kvchart::kLine);
        STestSubset s = Wave(0, false, 0x0000C8, 0);
        s.lineType = kvchart::kThickSolid;
        chart->Subsets({s});
    }
    styled.Int(p::kDeskColor, 0x203040);
    styled.Int(p::kGraphBackColor, 0xE0FFFF);
    styled.Int(p::kGraphForeColor, 0x808000);
    styled.Int(p::kTextColor, 0x0000FF);
    styled.Int(p::kShadowColor, 0x00FF00);
    styled.Int(p::kDataShadows, 1);
    styled.Int(p::kGridStyle, 1);
    styled.Int(p::kGridInFront, 1);
    styled.Int(p::kMainTitleBold, 1);
    styled.Text(p::kMainTitleFont, "Liberation Serif");
    styled.Floats(p::kFontScaleTitle, {2.0f});
    styled.Int(p::kWorkingAxis, 0);
    styled.Int(p::kLeftColor, 0xFF0000);
    styled.Text(p::kLeftLabel, "V o l t s ");
    QImage a = plain.Render(), b = styled.Render();
    SaveScreenshot(Sheet({a, b}, 2), "chart_look");
    int left, top, right, bottom;
    ASSERT_TRUE(styled.ToPixel(0, false, 0, 10, &left, &top));
    ASSERT_TRUE(styled.ToPixel(0, false, 11, 0, &right, &bottom));
    EXPECT_EQ(PixelAt(b, 1, 1), 0x203040u);                                  // desk
    EXPECT_TRUE(ColorNear(b, left + 3, top + 3, 0xE0FFFF, 0, 0));            // plotting area
    EXPECT_TRUE(ColorNear(b, left - 1, (top + bottom) / 2, 0xFF0000, 1, 0)); // the axis's colour
    // The bigger, bold title stands taller: the plot starts lower than the plain one's.
    int plainLeft, plainTop;
    ASSERT_TRUE(plain.ToPixel(0, false, 0, 10, &plainLeft, &plainTop));
    EXPECT_GT(top, plainTop + 5);
    // Title text in the text colour somewhere above the plot.
    bool titled = false;
    for (int y = 0; y < top && !titled; ++y)
        for (int x = 150; x < 250 && !titled; ++x)
            titled = ColorNear(b, x, y, 0x0000FF, 0, 60);
    EXPECT_TRUE(titled);
    // Shadows below right of the line, the grid in front of the data in its colour.
    int px, py;
    ASSERT_TRUE(styled.ToPixel(0, false, 5.5, 5 + 3 * std::sin(3.3), &px, &py));
    EXPECT_TRUE(ColorNear(b, px + 3, py + 3, 0x00FF00, 2));
    int gx, gy;
    ASSERT_TRUE(styled.ToPixel(0, false, 6, 5, &gx, &gy)); // a major tick of the numbers
    EXPECT_TRUE(ColorNear(b, gx, top + 10, 0x808000, 1, 0));
}

TEST_F(ChartDraw, LegendStandsAtEachLocation) {
    std::vector<QImage> images;
    for (int location = 0; location < 4; ++location) {
        SCOPED_TRACE(location);
        CTestChart chart(360, 260);
        chart.Text(p::kMainTitle, "Legend");
        chart.XAxis(0, 11);
        chart.YAxis(0, false, 0, 10);
        STestSubset a = Wave(0, false, 0x0000C8, 0), b = Wave(0, false, 0xC80000, 2);
        a.label = "First";
        b.label = "Second";
        chart.Subsets({a, b});
        chart.Int(p::kLegendLocation, location);
        QImage image = chart.Render();
        images.push_back(image);
        int left, top, right, bottom;
        ASSERT_TRUE(chart.ToPixel(0, false, 0, 10, &left, &top));
        ASSERT_TRUE(chart.ToPixel(0, false, 11, 0, &right, &bottom));
        // Find the legend's first entry by scanning for its hot spot.
        kvchart::SHotSpot found;
        for (int y = 0; y < 260 && found.kind != kvchart::kHotLegend; y += 2)
            for (int x = 0; x < 360; x += 2) {
                kvchart::SHotSpot h = chart.HotSpot(x, y);
                if (h.kind == kvchart::kHotLegend) {
                    found = h;
                    break;
                }
            }
        ASSERT_EQ(found.kind, kvchart::kHotLegend);
        switch (location) {
        case 0:
            EXPECT_LT(found.bottom, top);
            break;
        case 1:
            EXPECT_GT(found.top, bottom);
            break;
        case 2:
            EXPECT_LT(found.right, left);
            break;
        case 3:
            EXPECT_GT(found.left, right);
            break;
        }
    }
    SaveScreenshot(Sheet(images, 2), "chart_legend_locations");
}

// The labels of a date-and-time axis in a zone with daylight-saving time: the whole days
// name the local date, the fraction the time elapsed since its local midnight, so that on
// the days the clocks change the elapsed hours pass over the change.
struct SZone {
    std::string saved;
    bool had = false;
    SZone() {
        const char* tz = std::getenv("TZ");
        had = tz != nullptr;
        if (had) saved = tz;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    ~SZone() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

TEST_F(ChartDraw, DateLabelsFollowTheLocalZoneAcrossItsChanges) {
    SZone zone;
    const QString format = QStringLiteral("MM/dd/yy hh:mm:ss.zzz");
    struct SCase {
        double days;
        const char* text;
    };
    const SCase cases[] = {
        {Days(2026, 1, 15, 8, 15, 30) + 0.25 / 86400, "01/15/26 08:15:30.250"}, // winter
        {Days(2026, 7, 1, 23, 59, 59), "07/01/26 23:59:59.000"},                // summer
        {Days(2026, 3, 28, 22, 30), "03/28/26 22:30:00.000"},                   // the evening before
        {Days(2026, 3, 29, 1, 30), "03/29/26 01:30:00.000"},                    // before 2:00 becomes 3:00
        {Days(2026, 3, 29, 3), "03/29/26 04:00:00.000"},                        // three hours after midnight
        {Days(2026, 3, 30, 12), "03/30/26 12:00:00.000"},
        {Days(2026, 10, 25, 2, 30), "10/25/26 02:30:00.000"}, // before 3:00 becomes 2:00
        {Days(2026, 10, 25, 3, 30), "10/25/26 02:30:00.000"}, // the hour again
        {Days(2026, 10, 25, 12), "10/25/26 11:00:00.000"},
        {Days(2026, 10, 26), "10/26/26 00:00:00.000"},
        {Days(1950, 6, 1, 12), "06/01/50 12:00:00.000"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(kvchart::DateText(c.days, format).toStdString(), c.text);
    EXPECT_EQ(kvchart::DateText(Days(2026, 7, 1, 12), QStringLiteral("hh:mm t")).toStdString(), "12:00 CEST");
}

// A lay-out takes up a TZ changed since the last one without anyone calling tzset: the hour
// the clocks skip in one zone passes as any other in the next, and a chart that drew its
// time labels in the one zone draws them as a new chart does in the next.
TEST_F(ChartDraw, ALayOutTakesUpAChangedZone) {
    SZone zone;
    const double skipped = Days(2026, 3, 29, 3);
    kvchart::NoticeZoneChange();
    EXPECT_EQ(kvchart::DateText(skipped, QStringLiteral("hh:mm")).toStdString(), "04:00");
    setenv("TZ", "UTC", 1);
    kvchart::NoticeZoneChange();
    EXPECT_EQ(kvchart::DateText(skipped, QStringLiteral("hh:mm")).toStdString(), "03:00");
    setenv("TZ", "Europe/Berlin", 1);
    kvchart::NoticeZoneChange();
    EXPECT_EQ(kvchart::DateText(skipped, QStringLiteral("hh:mm")).toStdString(), "04:00");

    const auto setUp = [skipped](CTestChart& chart) {
        chart.XAxis(skipped - 30 / 86400.0, skipped + 30 / 86400.0, true);
        chart.YAxis(0, false, 0, 10);
        chart.Subsets({Wave(0, false, 0x0000C8, 0)});
    };
    CTestChart kept(420, 300);
    setUp(kept);
    const QImage berlin = kept.Render();
    setenv("TZ", "UTC", 1);
    const QImage utc = kept.Render();
    CTestChart fresh(420, 300);
    setUp(fresh);
    EXPECT_NE(utc, berlin);
    EXPECT_EQ(utc, fresh.Render());
}

enum class ETwoPixelLine { kStroked, kFilled, kFilledAsPath };

// The polyline in a two-pixel pen with flat caps and round joins on a white image, moved by
// whole pixels and clipped (to the target's own region, then to the rectangle within it, as
// a chart clips its plotting area): stroked, filled, or filled on a picture (where the
// slanted segments stay one path) played onto the image.
QImage DrawTwoPixelLine(const QPolygon& line, QSize size, QPoint at, QRectF clip, ETwoPixelLine how,
                        QImage::Format format = QImage::Format_RGB32, QColor color = QColor(0, 0, 200),
                        const QRegion& target = QRegion()) {
    QPen pen(color);
    pen.setWidthF(2);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    QPicture picture;
    if (how == ETwoPixelLine::kFilledAsPath) {
        QPainter recorder(&picture);
        recorder.setPen(pen);
        kvchart::SWideLine buffers;
        kvchart::FillTwoPixelPolyline(recorder, line, color, buffers);
    }
    QImage image(size, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(at);
    if (!target.isEmpty()) painter.setClipRegion(target);
    if (!clip.isNull()) painter.setClipRect(clip, target.isEmpty() ? Qt::ReplaceClip : Qt::IntersectClip);
    painter.setPen(pen);
    // Kept from call to call, as a chart keeps them from lay-out to lay-out: nothing one
    // line leaves in them may change the next one's pixels.
    static kvchart::SWideLine buffers;
    if (how == ETwoPixelLine::kStroked)
        painter.drawPolyline(line);
    else if (how == ETwoPixelLine::kFilled)
        kvchart::FillTwoPixelPolyline(painter, line, color, buffers);
    else
        painter.drawPicture(0, 0, picture);
    return image;
}

// A trace's two-pixel line filled instead of stroked is the stroker's line pixel for pixel:
// traces of every kind of step, moved by whole pixels and clipped as a plotting area clips.
TEST_F(ChartDraw, AFilledTwoPixelLineIsTheStrokedOne) {
    std::mt19937 random(5);
    const auto wave = [&random](double period, double amplitude, int perColumn, double noise) {
        std::normal_distribution<double> jitter(0, noise > 0 ? noise : 1);
        QPolygon line;
        for (int x = 10; x < 380; ++x)
            for (int k = 0; k < perColumn; ++k) {
                const double y = 110 + amplitude * std::sin((x + k * 0.3) * 2 * M_PI / period) +
                                 (noise > 0 ? jitter(random) : 0);
                const QPoint point(x, static_cast<int>(std::lround(y)));
                if (line.isEmpty() || line.back() != point) line << point;
            }
        return line;
    };
    const auto steps = [&random](std::vector<QPoint> moves) {
        QPolygon line;
        QPoint at(190, 110);
        for (int k = 0; k < 150; ++k) {
            line << at;
            QPoint move = moves[random() % moves.size()] * (random() % 2 ? 1 : -1);
            at = QPoint(std::clamp(at.x() + move.x(), 5, 395), std::clamp(at.y() + move.y(), 5, 215));
        }
        return line;
    };
    QPolygon zigzag, square;
    for (int k = 0; k < 120; ++k)
        zigzag << QPoint(10 + static_cast<int>(random() % 380), 10 + static_cast<int>(random() % 200));
    for (int x = 10; x < 380; x += 23)
        square << QPoint(x, 60) << QPoint(x + 5, 60) << QPoint(x + 5, 160) << QPoint(x + 11, 160) << QPoint(x + 11, 60);
    const std::pair<const char*, QPolygon> lines[] = {
        {"a minute of a slow sine", wave(87, 100, 1, 0)},
        {"a fast sine, points several to a column", wave(9, 90, 3, 0)},
        {"a noisy trace", wave(140, 60, 2, 6)},
        {"steps whose edges pass through pixel centres",
         steps({{3, 4}, {4, 3}, {5, 12}, {8, -6}, {20, 21}, {1, 1}})},
        {"runs across and down", steps({{1, 0}, {0, 1}, {4, 0}, {0, 7}, {2, 1}})},
        {"random zigzags and reversals", zigzag},
        {"a square wave", square},
        {"one segment", QPolygon({QPoint(20, 30), QPoint(300, 170)})},
        {"there and back", QPolygon({QPoint(40, 100), QPoint(200, 60), QPoint(40, 100)})},
    };
    for (const auto& entry : lines)
        for (const QPoint at : {QPoint(0, 0), QPoint(3, 1)})
            for (const QRect clip : {QRect(), QRect(37, 41, 250, 120)}) {
                const QPolygon& line = entry.second;
                SCOPED_TRACE(testing::Message() << entry.first << " at " << at.x() << "," << at.y() << " clipped "
                                                << !clip.isNull());
                const QImage stroked =
                    DrawTwoPixelLine(line, QSize(400, 230), at, clip, ETwoPixelLine::kStroked);
                EXPECT_EQ(DrawTwoPixelLine(line, QSize(400, 230), at, clip, ETwoPixelLine::kFilled), stroked);
                EXPECT_EQ(DrawTwoPixelLine(line, QSize(400, 230), at, clip, ETwoPixelLine::kFilledAsPath),
                          stroked);
            }
}

// The images the raster comparisons draw on: of 32 bits in three forms, and of 24.
const QImage::Format kRasterFormats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                         QImage::Format_ARGB32, QImage::Format_RGB888};
// A colour not of whole bytes.
const QColor kFractionalColor = QColor::fromRgbF(0.3f, 0.611f, 0.7707f);

// Whole numbers drawn evenly, from the seed on.
struct SUniform {
    explicit SUniform(unsigned seed) : engine(seed) {}
    int operator()(int from, int to) { return std::uniform_int_distribution<int>(from, to)(engine); }
    std::mt19937 engine;
};

// A random clip of the kind: none (0), whole pixels (1), fractions of pixels (2), and
// fractions within a target's own clip of one rectangle (3) or of two (4).
struct SRandomClip {
    SRandomClip(SUniform& uniform, int kind) {
        if (kind == 1) clip = QRect(uniform(0, 40), uniform(0, 30), uniform(5, 60), uniform(5, 50));
        if (kind >= 2)
            clip = QRectF(uniform(0, 400) / 10.0, uniform(0, 300) / 10.0, uniform(50, 600) / 10.0,
                          uniform(50, 500) / 10.0);
        if (kind >= 3) target = QRegion(uniform(0, 30), uniform(0, 20), uniform(30, 80), uniform(30, 60));
        if (kind == 4) target += QRegion(uniform(0, 60), uniform(40, 60), uniform(10, 30), uniform(5, 20));
    }
    QRectF clip;
    QRegion target;
};

// The rows of pixels the fill sets for slanted segments, and the pixels it writes itself,
// are those of the raster engine's own fill and stroke: random polylines of steep, shallow
// and short steps reaching past the image, moved by whole pixels and clipped through their
// segments to whole and fractional rectangles and regions, in colours of whole bytes and
// not, on images of 32 bits and of 24.
TEST_F(ChartDraw, AFilledTwoPixelLineIsTheStrokedOneForRandomPolylines) {
    SUniform uniform(11);
    const QSize size(90, 70);
    const auto& formats = kRasterFormats;
    const QColor colors[] = {QColor(0, 0, 200), kFractionalColor};
    int failures = 0;
    for (int n = 0; n < 2000 && failures < 5; ++n) {
        QPolygon line;
        QPoint point(uniform(-5, 95), uniform(-5, 75));
        for (int k = uniform(2, 14); k > 0; --k) {
            if (line.isEmpty() || line.back() != point) line << point; // as a trace's pixels come
            QPoint step;
            switch (uniform(0, 4)) {
            case 0: // steep
                step = QPoint(uniform(-3, 3), uniform(-40, 40));
                break;
            case 1: // shallow
                step = QPoint(uniform(-40, 40), uniform(-3, 3));
                break;
            case 2: // short
                step = QPoint(uniform(-2, 2), uniform(-2, 2));
                break;
            case 3: // across
                step = QPoint(uniform(0, 1) ? uniform(-30, 30) : 0, 0);
                break;
            default:
                step = QPoint(uniform(-30, 30), uniform(-30, 30));
                break;
            }
            point =
                QPoint(std::clamp(point.x() + step.x(), -8, 98), std::clamp(point.y() + step.y(), -8, 78));
        }
        const QPoint at(uniform(-3, 3), uniform(-3, 3));
        const SRandomClip clipped(uniform, uniform(0, 4));
        const QRectF& clip = clipped.clip;
        const QRegion& target = clipped.target;
        if (line.size() < 2) continue;
        const QImage::Format format = formats[n % std::size(formats)];
        const QColor& color = colors[n % std::size(colors)];
        const auto draw = [&](ETwoPixelLine how) {
            return DrawTwoPixelLine(line, size, at, clip, how, format, color, target);
        };
        const QImage filled = draw(ETwoPixelLine::kFilled);
        const bool asStroked = filled == draw(ETwoPixelLine::kStroked);
        const bool asPath = filled == draw(ETwoPixelLine::kFilledAsPath);
        if (asStroked && asPath) continue;
        ++failures;
        std::string points;
        for (const QPoint& p : line)
            points += " " + std::to_string(p.x()) + "," + std::to_string(p.y());
        ADD_FAILURE() << "polyline" << points << " at " << at.x() << "," << at.y() << " clipped to "
                      << clip.x() << "," << clip.y() << " " << clip.width() << "x" << clip.height()
                      << " within " << target.rectCount() << " rectangles: as stroked " << asStroked
                      << ", as the path " << asPath;
    }
}

// The dotted grid's dots written straight are the raster engine's dotted lines pixel for
// pixel: random lines across and down, their ends at whole pixels, halves and other
// fractions, several to a call, moved by whole pixels, within whole and fractional clip
// rectangles and a target's own region or reaching past them, in colours of whole bytes
// and not, on images of 32 bits and of 24. What is not written straight is left to the
// painter, as are lines of any other kind and other pens.
TEST_F(ChartDraw, DottedLinesWrittenStraightAreThePaintersDottedLines) {
    SUniform uniform(17);
    const QSize size(90, 70);
    const auto& formats = kRasterFormats;
    const QColor colors[] = {QColor(0, 0, 0), kFractionalColor};
    // An end at a whole pixel, a half, a 64th as the rasterizer counts, or any fraction.
    const auto end = [&](int from, int to) {
        const double at = uniform(from, to);
        switch (uniform(0, 3)) {
        case 0:
            return at;
        case 1:
            return at + 0.5;
        case 2:
            return at + uniform(1, 63) / 64.0;
        default:
            return at + std::uniform_real_distribution<double>(0, 1)(uniform.engine);
        }
    };
    int failures = 0, straight = 0;
    for (int n = 0; n < 1500 && failures < 5; ++n) {
        std::vector<QLineF> lines;
        for (int k = uniform(1, 3); k > 0; --k) {
            const double from = end(-5, 65);
            const double to = from + 1 + end(0, 25);
            const int at = uniform(-3, 72);
            lines.push_back(uniform(0, 1) ? QLineF(from, at, to, at) : QLineF(at, from, at, to));
        }
        const QPoint shift(uniform(-3, 3), uniform(-3, 3));
        const int clipKind = uniform(0, 3);
        const SRandomClip clipped(uniform, clipKind);
        const QRectF& clip = clipped.clip;
        const QRegion& target = clipped.target;
        const QImage::Format format = formats[n % std::size(formats)];
        QPen pen(colors[n / 2 % std::size(colors)]);
        pen.setWidthF(1);
        pen.setStyle(Qt::DotLine);
        pen.setCapStyle(Qt::FlatCap);
        bool written = false;
        const auto draw = [&](bool writes) {
            QImage image(size, format);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(shift);
            if (!target.isEmpty()) painter.setClipRegion(target);
            if (!clip.isNull())
                painter.setClipRect(clip, target.isEmpty() ? Qt::ReplaceClip : Qt::IntersectClip);
            painter.setPen(pen);
            kvchart::SWideLine buffers;
            if (!writes || !(written = kvchart::DrawDottedLines(painter, lines, buffers)))
                painter.drawLines(lines.data(), static_cast<int>(lines.size()));
            return image;
        };
        const bool same = draw(true) == draw(false);
        straight += written ? 1 : 0;
        if (same) continue;
        ++failures;
        std::string text;
        for (const QLineF& l : lines)
            text += " " + std::to_string(l.x1()) + "," + std::to_string(l.y1()) + "-" +
                    std::to_string(l.x2()) + "," + std::to_string(l.y2());
        ADD_FAILURE() << "lines" << text << " moved " << shift.x() << "," << shift.y() << " clip kind "
                      << clipKind;
    }
    EXPECT_GT(straight, 150); // enough of them were written straight to tell

    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    kvchart::SWideLine buffers;
    QPen dotted(Qt::black);
    dotted.setStyle(Qt::DotLine);
    dotted.setCapStyle(Qt::FlatCap);
    painter.setPen(dotted);
    for (const QLineF& other : {QLineF(10, 10, 40, 30), QLineF(10, 10.5, 40, 10.5), QLineF(40, 10, 10, 10),
                                QLineF(10, 10, 10.5, 10)})
        EXPECT_FALSE(kvchart::DrawDottedLines(painter, {other}, buffers));
    for (const Qt::PenStyle style : {Qt::SolidLine, Qt::DashLine}) {
        QPen pen = dotted;
        pen.setStyle(style);
        painter.setPen(pen);
        EXPECT_FALSE(kvchart::DrawDottedLines(painter, {QLineF(10, 10, 40, 10)}, buffers));
    }
    painter.setPen(dotted);
    painter.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(kvchart::DrawDottedLines(painter, {QLineF(10, 10, 40, 10)}, buffers));
}

// The plotting area's frame and the Y axes' lines, filled straight into the context, lie
// where the played picture's strokes put them whatever fractions they fall on: the chart's
// width and the Y numbers' widths move them.
TEST_F(ChartDraw, FramesAndAxisLinesDrawnStraightAreTheStrokedOnes) {
    std::vector<double> lefts;
    for (int k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        const int width = 301 + k * 7;
        CTestChart played(width, 200), direct(width, 200);
        for (CTestChart* chart : {&played, &direct}) {
            chart->XAxis(0, 11);
            const bool right = k % 2 != 0; // the line on the right axis, or the left's
            chart->YAxis(0, right, 0, std::pow(10.0, k % 6) * (1 + k % 4));
            chart->Subsets({Wave(0, right, 0x0000C8, k)});
            chart->Int(p::kGridLines, 3); // the frame alone around the data
        }
        const QRect clip(0, 0, width + 17, 215);
        EXPECT_EQ(direct.RenderInto(7 + k % 3, 5, clip, true), played.RenderInto(7 + k % 3, 5, clip, false));
        int px = 0, py = 0;
        ASSERT_TRUE(direct.ToPixel(0, k % 2 != 0, 0, 0, &px, &py));
        lefts.push_back(px);
    }
    // The numbers' widths did move the plotting area.
    EXPECT_GT(std::set<double>(lefts.begin(), lefts.end()).size(), 3u);
}

// A graph's render draws the chart straight into the page: pixel for pixel what laying out
// and playing the picture drew, and the picture recorded afterwards is the same one.
TEST_F(ChartDraw, DrawingStraightIntoTheContextMatchesThePlayedPicture) {
    const std::function<void(CTestChart&)> setups[] = {
        [](CTestChart& chart) { // every element of a date-and-time chart, across midnight
            chart.Text(p::kMainTitle, "Titled");
            chart.Text(p::kSubTitle, "and subtitled");
            const double from = Days(2024, 3, 5, 22), to = Days(2024, 3, 6, 2);
            chart.XAxis(from, to, true);
            chart.Text(p::kXLabel, "Time");
            chart.YAxis(0, false, -1, 1, kvchart::kPointLine);
            chart.Text(p::kLeftLabel, "V o l t s ");
            STestSubset s;
            s.label = "Wave";
            for (int i = 0; i <= 40; ++i) {
                s.x.push_back(from + i * (to - from) / 40);
                s.y.push_back(std::sin(i * 0.4));
            }
            chart.Subsets({s});
            chart.Text(p::kUpperBoundText, "High");
            chart.Double(p::kUpperBoundValue, 0.8);
            chart.Int(p::kBoundsShown, 1);
            chart.Doubles(p::kXLinePositions, {from + 0.05});
            chart.Ints(p::kXLineColors, {0x00C000});
            chart.Api().SetArray(chart.Handle(), p::kXLineTexts, "Shift\t", 6);
            chart.Doubles(p::kAxisMarkPositions, {from + 0.1});
            chart.Api().SetArray(chart.Handle(), p::kAxisMarkTexts, "S t a r t \t", 11);
        },
        [](CTestChart& chart) { // two rows, right and log axes, bars and areas, a legend on the left
            chart.XAxis(0, 11);
            chart.YAxis(0, false, 0, 10, kvchart::kBar);
            chart.YAxis(0, true, 1, 1000, kvchart::kLine, 2);
            chart.YAxis(1, false, 0, 10, kvchart::kArea);
            STestSubset a = Wave(0, false, 0x0000C8, 0), b = Wave(0, true, 0xC80000, 1, 50),
                        c = Wave(1, false, 0x00A000, 2);
            a.label = "Bars";
            c.label = "Area";
            chart.Subsets({a, b, c}, {1, 1});
            chart.Floats(p::kRowShares, {2.0f, 1.0f});
            chart.Int(p::kLegendLocation, 2);
            chart.Int(p::kDataShadows, 1);
            chart.Int(p::kGridStyle, 2);
        },
        [](CTestChart& chart) { // decorated fonts, values beside the points, a legend on top
            chart.Text(p::kMainTitle, "Underlined");
            chart.Int(p::kMainTitleUnderline, 1);
            chart.Int(p::kMainTitleItalic, 1);
            chart.Int(p::kLabelUnderline, 1);
            chart.Int(p::kLabelBold, 1);
            chart.Text(p::kLabelFont, "Liberation Serif");
            chart.XAxis(0, 11);
            chart.YAxis(0, false, 0, 10, kvchart::kPoint);
            STestSubset a = Wave(0, false, 0x0000C8, 0);
            a.label = "Points";
            chart.Subsets({a});
            chart.Int(p::kDataLabels, 1);
            chart.Int(p::kDataPrecision, 2);
            chart.Int(p::kLegendLocation, 0);
        },
    };
    for (size_t k = 0; k < std::size(setups); ++k) {
        SCOPED_TRACE(k);
        CTestChart played(420, 300), direct(420, 300);
        setups[k](played);
        setups[k](direct);
        // Around the whole chart, and cutting through it: within the clip the same pixels,
        // beyond it none (where a played picture loses the clip after the plotting area's own).
        for (const QRect& clip : {QRect(4, 2, 426, 306), QRect(60, 40, 300, 200)}) {
            SCOPED_TRACE(clip.width());
            const QImage expected = played.RenderInto(7, 5, clip, false);
            const QImage image = direct.RenderInto(7, 5, clip, true);
            EXPECT_EQ(image.copy(clip), expected.copy(clip));
            QImage outside = image;
            QPainter(&outside).fillRect(clip, Qt::white);
            QImage white(image.size(), image.format());
            white.fill(Qt::white);
            EXPECT_EQ(outside, white);
        }
        // The same geometry for conversions, and the picture of the same lay-out.
        int px, py, qx, qy;
        ASSERT_TRUE(played.ToPixel(0, false, 5, 5, &px, &py));
        ASSERT_TRUE(direct.ToPixel(0, false, 5, 5, &qx, &qy));
        EXPECT_EQ(QPoint(qx, qy), QPoint(px, py));
        const QImage expected = played.Render();
        QImage replayed(420, 300, QImage::Format_RGB32);
        replayed.fill(Qt::white);
        CkvDC dc(&replayed);
        kvchart::PlayPicture(direct.Api().Picture(direct.Handle()), &dc, CRect(0, 0, 420, 300));
        dc.Detach();
        EXPECT_EQ(replayed, expected);
    }
}

} // namespace
