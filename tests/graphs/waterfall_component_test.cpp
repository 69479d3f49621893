// The 3D graph component: its colour table, what its draw hands the chart (ranges, rows
// and columns taken, depth mode, colours), the passes that paint, the red cross, its two
// script functions, its archive record, and screenshots of every style and method.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/colors.h"
#include "graphs/chart3d/chart3d.h"
#include "graphs/waterfall_component.h"
#include "sequences/sequence.h"
#include "tests/components/component_fixture.h"
#include "tests/graphs/chart_support.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

namespace p = kvchart3d::prop;

// Tests set expressions or members, draw, and then read back either pixels or the properties the
// component gave its chart. The property helpers need an ordinary draw first, because that pass
// creates the chart.
class WaterfallTest : public ComponentTest {
protected:
    void SetUp() override {
        EnsureWidgetApplication(); // the sheet tests of this program need widgets
        ComponentTest::SetUp();
        // The rectangle has the size of the test images, so pixel positions in an image are also
        // positions in the component.
        m_graph.m_rect = {0, 0, 320, 240};
        m_graph.InitProperties();
    }
    void Set(CGraphExpression& expression, const std::string& text) {
        // Assigning the text tells the component nothing, so the change is reported by hand before
        // the next draw.
        expression.m_strText = text;
        m_graph.OnMemberChanged();
    }
    // The ordinary pass (which makes the chart), then the first pass.
    QImage DrawBoth() {
        QImage image = Ground(320, 240);
        CkvDC dc(&image);
        // The order matters: a first pass without a chart has nothing to paint and does not make
        // one.
        m_graph.Draw(dc, false, false, nullptr);
        m_graph.Draw(dc, true, false, nullptr);
        return image;
    }
    int Int(int id) { return kvchart3d::GetInt(m_graph.Chart(), id); }
    double First(int id) {
        // If the chart writes nothing, -1 comes back, which none of the expected values equals.
        double v = -1;
        kvchart3d::GetArray(m_graph.Chart(), id, 0, 1, &v);
        return v;
    }
    double Point(int id, int subset, int point) { return kvchart3d::GetPoint(m_graph.Chart(), id, subset, point); }
    std::vector<uint32_t> Colors() {
        // The chart gives colours as doubles, one for each point of each subset, so two rows of
        // two columns need four. The return converts them to integers.
        std::vector<double> v(static_cast<size_t>(Int(p::kSubsetCount) * Int(p::kPointCount)));
        kvchart3d::GetArray(m_graph.Chart(), p::kPointColors, 0, static_cast<int>(v.size()), v.data());
        return {v.begin(), v.end()};
    }
    std::string Run(const std::string& code) {
        CSequence sequence;
        sequence.SetNoStatus(1);
        std::string error;
        // The graph is passed along as the target, so scripts can call ClearColors() without
        // naming it. An empty result means success, otherwise the error text comes back.
        const int ok = sequence.CallSynchronous(code, &error, nullptr, nullptr, &m_graph, "test");
        // Some tests run scripts that must fail; their alerts are removed so that they do not pile
        // up for later checks.
        DrainAlertQueue();
        return ok ? "" : error;
    }

    CWaterfallComponent m_graph;
};

TEST_F(WaterfallTest, TheColourOfAValueFollowsTheTableAndTheShadeFlag) {
    struct SCase {
        double value;
        int shade;
        uint32_t color;
    };
    // Without shading a value has the colour of the highest threshold it has reached, so 21 and 25
    // both give the colour of 20. Values under the table take its first colour and values over it
    // the last.
    const SCase cases[] = {
        {25, 0, 0xFFBF00},  {25, 1, 0x99C519}, // halfway from 0xFFBF00 to 0x33CC33, each channel truncated
        {70.5, 0, 0x003FE5}, {1e6, 1, 0x003FE5}, {0, 0, 0xCC5966},   {-40, 1, 0xCC5966},
        {20, 1, 0xFFBF00},  {21, 0, 0xFFBF00},
    };
    EXPECT_EQ(m_graph.m_bShadeBetweenColors, 0) << "a new component starts without shading";
    // With shading, 25 lies midway between 20 and 30. The low byte goes from 0x00 to 0x33, 25.5
    // cut to 0x19; the middle from 0xBF to 0xCC, 197.5 cut to 0xC5; the high from 0xFF to 0x33,
    // exactly 0x99.
    for (const SCase& c : cases) {
        m_graph.m_bShadeBetweenColors = c.shade;
        EXPECT_EQ(m_graph.ColorOfValue(c.value), c.color) << c.value << " shade " << c.shade;
    }
    ASSERT_EQ(Run("ClearColors()"), "");
    EXPECT_EQ(m_graph.ColorOfValue(25), 0xFFFFFFu) << "an empty table gives white";
}

TEST_F(WaterfallTest, TheOrdinaryPassOnlyMakesTheChartAndTheFirstPassPaints) {
    // Nine equal values give a flat surface in a single colour, which can then be counted in the
    // image.
    Set(m_graph.m_expression, "{{25, 25, 25}, {25, 25, 25}, {25, 25, 25}}");
    QImage image = Ground(320, 240);
    {
        CkvDC dc(&image);
        // A first pass before any ordinary one must be harmless and must leave the chart
        // uncreated.
        m_graph.Draw(dc, true, false, nullptr);
    }
    EXPECT_EQ(m_graph.Chart(), nullptr) << "no chart before an ordinary pass";
    {
        CkvDC dc(&image);
        m_graph.Draw(dc, false, false, nullptr);
    }
    ASSERT_NE(m_graph.Chart(), nullptr);
    // A right edge of -1 means that no pixel differs from the ground.
    EXPECT_EQ(InkBox(image).right, -1) << "the ordinary pass painted";
    EXPECT_EQ(kvchart3d::Picture(m_graph.Chart()), nullptr);

    const QImage drawn = DrawBoth();
    EXPECT_GT(Count(drawn, 0xFFBF00), 500) << "the surface in the colour of 25";
    // A pass with the background flag paints too.
    QImage again = Ground(320, 240);
    CkvDC dc(&again);
    m_graph.Draw(dc, false, true, nullptr);
    EXPECT_GT(Count(again, 0xFFBF00), 500);
}

TEST_F(WaterfallTest, AFailingDataExpressionDrawsTheRedCrossAndLeavesTheChart) {
    // The name is unknown, so evaluation fails when the component draws, not when the text is set.
    Set(m_graph.m_expression, "NoSuchName");
    const QImage image = DrawBoth();
    // The three points lie on the diagonals of the 320 by 240 rectangle: the centre, then 40
    // across and 30 down from the top left corner and likewise from the top right, as 40 to 30 is
    // 320 to 240.
    EXPECT_EQ(PixelAt(image, 160, 120), 0x0000FFu);
    EXPECT_EQ(PixelAt(image, 40, 30), 0x0000FFu);
    EXPECT_EQ(PixelAt(image, 280, 30), 0x0000FFu);
    EXPECT_EQ(Int(p::kSubsetCount), 0) << "the chart was not set up";
}

TEST_F(WaterfallTest, TheXAndZScalesPickColumnsAndRows) {
    struct SCase {
        const char* from;
        const char* to;
        int points;
        double firstX;
        double lo, hi;
    };
    // Both ends are inclusive: 10 and 5 are swapped and give columns 5 to 10, six points. With no
    // usable range the axis runs to the column count 12, not to the last index 11. A failing lower
    // end falls back to 0, so "4" still limits the columns to 0 to 4.
    const SCase cases[] = {
        {"10", "5", 6, 5, 5, 10},  // swapped ends
        {"5", "5", 12, 0, 0, 12},  // equal ends: the whole width
        {"", "", 12, 0, 0, 12},    // none
        {"2.5", "4", 2, 3, 2.5, 4}, // columns 3 and 4
        {"Bad(", "4", 5, 0, 0, 4},  // a failing end keeps its default
    };
    // Each column holds its own index, so a Y value read back tells which column was taken.
    Set(m_graph.m_expression, "{{0,1,2,3,4,5,6,7,8,9,10,11}}");
    for (const SCase& c : cases) {
        Set(m_graph.m_xScaleFrom, c.from);
        Set(m_graph.m_xScaleTo, c.to);
        DrawBoth();
        EXPECT_EQ(Int(p::kPointCount), c.points) << c.from << " " << c.to;
        EXPECT_EQ(Point(p::kXData, 0, 0), c.firstX) << c.from << " " << c.to;
        EXPECT_EQ(Point(p::kYData, 0, 0), c.firstX) << "column and value agree";
        // The control is 3 in every case, so the range is given to the chart even when no scale is
        // set.
        EXPECT_EQ(Int(p::kXScaleControl), 3);
        EXPECT_EQ(First(p::kXMin), c.lo);
        EXPECT_EQ(First(p::kXMax), c.hi);
    }
    // Rows by their Z coordinates: 10, 20, 30, 40 within 15 .. 35.
    Set(m_graph.m_xScaleFrom, "");
    // The last case's limits must be cleared, or they would still choose columns in the Z check.
    Set(m_graph.m_xScaleTo, "");
    Set(m_graph.m_expression, "{{1,2},{3,4},{5,6},{7,8}}");
    Set(m_graph.m_zExpression, "{10, 20, 30, 40}");
    Set(m_graph.m_zScaleFrom, "35");
    Set(m_graph.m_zScaleTo, "15");
    DrawBoth();
    // The ends 35 and 15 are swapped, which keeps the rows at 20 and 30. Subsets are numbered
    // after the choice, so subset 0 is the second row, {3,4}, and its point 1 is 4.
    EXPECT_EQ(Int(p::kSubsetCount), 2);
    EXPECT_EQ(Point(p::kZData, 0, 1), 20);
    EXPECT_EQ(Point(p::kYData, 0, 1), 4);
    EXPECT_EQ(Point(p::kZData, 1, 0), 30);
}

TEST_F(WaterfallTest, RowsWithoutAZExpressionStandAtTheirIndexesAndDepthGivesSubsets) {
    // A flat list is read as a column: three subsets of one point, not one subset of three.
    Set(m_graph.m_expression, "{1, 2, 3}"); // three rows of one column
    DrawBoth();
    ASSERT_EQ(Int(p::kSubsetCount), 3);
    ASSERT_EQ(Int(p::kPointCount), 1);
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(Point(p::kZData, g, 0), g);
        EXPECT_EQ(Point(p::kYData, g, 0), g + 1);
        EXPECT_EQ(Point(p::kXData, g, 0), 0);
    }
    // Row 0 of a value with depth 4: one subset per depth index.
    Set(m_graph.m_expression, "{{{1,2,3,4},{5,6,7,8}},{{9,9,9,9},{9,9,9,9}}}");
    // The second row is all nines, so it would show at once if it were drawn. Subset g takes
    // element g of both columns in row 0, that is g + 1 and g + 5.
    DrawBoth();
    ASSERT_EQ(Int(p::kSubsetCount), 4);
    ASSERT_EQ(Int(p::kPointCount), 2);
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(Point(p::kYData, g, 0), g + 1);
        EXPECT_EQ(Point(p::kYData, g, 1), g + 5);
    }
}

TEST_F(WaterfallTest, TheYScaleClampsValuesOrStaysAutomatic) {
    Set(m_graph.m_expression, "{{-5, 15, 50}}");
    DrawBoth();
    EXPECT_EQ(Int(p::kYScaleControl), 0);
    EXPECT_EQ(Point(p::kYData, 0, 0), -5);
    // The ends are given in reverse here as well and must be put in order before they clamp: -5
    // becomes 0, 50 becomes 40, and 15 stays.
    Set(m_graph.m_yScaleFrom, "40");
    Set(m_graph.m_yScaleTo, "0");
    DrawBoth();
    EXPECT_EQ(Int(p::kYScaleControl), 3);
    EXPECT_EQ(First(p::kYMin), 0);
    EXPECT_EQ(First(p::kYMax), 40);
    EXPECT_EQ(Point(p::kYData, 0, 0), 0);
    EXPECT_EQ(Point(p::kYData, 0, 1), 15);
    EXPECT_EQ(Point(p::kYData, 0, 2), 40);
    // 0 and 15 are under the threshold 20 and share the first colour; 40 has passed 30 and takes
    // that entry's colour.
    EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xCC5966, 0xCC5966, 0x33CC33})) << "colours of the clamped values";
}

TEST_F(WaterfallTest, AddColorAfterClearColorsDrawsEverythingRed) {
    // The values lie on both sides of the threshold 10, yet a table with one entry has only one
    // colour to give.
    Set(m_graph.m_expression, "{{1, 50}, {90, -4}}");
    ASSERT_EQ(Run("ClearColors()\nAddColor(RGB(255,0,0), 10)"), "");
    ASSERT_EQ(m_graph.m_colors.size(), 1u);
    const QImage image = DrawBoth();
    // Colours keep red in the low byte, so RGB(255,0,0) is 0x0000FF here and in the image checks.
    EXPECT_EQ(Colors(), std::vector<uint32_t>(4, 0x0000FF));
    EXPECT_GT(Count(image, 0x0000FF), 500);
    // Neither function takes an assignment; a missing argument fails the call.
    EXPECT_NE(Run("AddColor = 3"), "");
    EXPECT_NE(Run("AddColor(RGB(0,0,255))"), "");
    // The size is still 1, so the call that failed for its missing argument added no entry.
    EXPECT_EQ(m_graph.m_colors.size(), 1u);
}

// --- Archive form ----------------------------------------------------------------------------

TEST_F(WaterfallTest, TheRecordHoldsItsFieldsInOrderAndReadsBack) {
    CWaterfallComponent graph;
    graph.SetName("Surface");
    graph.m_rect = {10, 20, 210, 170};
    graph.m_bAddSkirts = 0;
    graph.m_deskBackground = 0x010203;
    graph.m_nOverallFontSize = 2;
    graph.m_graphBackground = 0x040506;
    graph.m_graphForeground = 0x070809;
    graph.m_viewingHeight.m_strText = "25";
    graph.m_nPlotMethod = 3;
    graph.m_nGraphStyle = 4;
    graph.m_rotation.m_strText = "45";
    graph.m_yScaleFrom.m_strText = "0";
    graph.m_yScaleTo.m_strText = "100";
    graph.m_bShadeBetweenColors = 1;
    graph.m_nShowContour = 2;
    graph.m_textColor = 0x0A0B0C;
    graph.m_xExpression.m_strText = "X";
    graph.m_expression.m_strText = "D";
    graph.m_zExpression.m_strText = "Z";
    graph.m_xScaleFrom.m_strText = "1";
    graph.m_xScaleTo.m_strText = "2";
    graph.m_zScaleFrom.m_strText = "3";
    graph.m_zScaleTo.m_strText = "4";
    graph.m_xzAxisBackground = 0x0D0E0F;
    graph.m_yAxisBackground = 0x101112;
    graph.m_bShowContourLegends = 0;
    graph.m_bPolygonBorders = 0;
    graph.m_strXAxisLabel = "Freq";
    graph.m_strYAxisLabel = "dB";
    graph.m_strZAxisLabel = "@Time";
    graph.m_fZDistance = 3.5f; // not stored
    // The table holds raw pointers, so the default entries are deleted before the assignment drops
    // them.
    DeleteAllObjects(graph.m_colors);
    graph.m_colors = {new CColors(0xFF, 10), new CColors(0xFF00, 20)};

    // The record starts with that of a plain component, so one with the same name and rectangle
    // supplies the expected opening bytes.
    CComponent base;
    base.SetName("Surface");
    base.m_rect = {10, 20, 210, 170};
    CBytes expected;
    expected.Add(StoreRecord(base));
    expected.U32(2).U32(0).U32(0x010203).U32(2).U32(0x040506).U32(0x070809).Text("25").U32(3).U32(4);
    expected.Text("45").Text("0").Text("100").U32(1).U32(2).U32(0x0A0B0C).Text("X").Text("D").Text("Z");
    expected.Text("1").Text("2").Text("3").Text("4").U32(0x0D0E0F).U32(0x101112).U32(0).U32(0);
    expected.Text("Freq").Text("dB").Text("@Time");
    // The class name is written with the first entry only. The second refers back to it by the tag
    // 0x8001, the class mark 0x8000 with index 1.
    expected.Count(2).NewClass("CColors").U32(0xFF).F64(10).U16(0x8001).U32(0xFF00).F64(20);
    const Bytes stored = StoreRecord(graph);
    ASSERT_EQ(stored, Bytes(expected));

    CWaterfallComponent read;
    LoadRecord(read, stored);
    // Storing the loaded component again compares all stored fields at once.
    EXPECT_EQ(StoreRecord(read), stored);
    // The 3.5 set above is not in the record, so the reading component keeps its own value.
    EXPECT_EQ(read.m_fZDistance, -0.25f);
    ASSERT_EQ(read.m_colors.size(), 2u);
    EXPECT_EQ(read.m_colors[1]->m_nColor, 0xFF00u);
    EXPECT_TRUE(read.NeedsRebuild()) << "reading reports the members changed";
}

TEST_F(WaterfallTest, AFailedReadEmptiesTheColourTableAndAFailedWriteKeepsIt) {
    CWaterfallComponent graph;
    Bytes bytes = StoreRecord(graph);
    // The colour table ends the record and each entry ends with its threshold, an eight-byte
    // double, so the cut hits only the last entry.
    bytes.resize(bytes.size() - 8); // the last colour's threshold cut short
    CWaterfallComponent read;
    {
        CFormatVersionScope scope(kDocumentFormatVersion);
        CArchive ar{Bytes(bytes)};
        EXPECT_ANY_THROW(read.Serialize(ar));
    }
    // Entries read in full before the failure are dropped too, and so is the table the component
    // started with.
    EXPECT_TRUE(read.m_colors.empty());

    // An entry that fails while it is written fails the store.
    struct SFailingColors : CColors {
        void Serialize(CArchive&) override { throw std::runtime_error("no room"); }
    };
    graph.m_colors.push_back(new SFailingColors);
    CFormatVersionScope scope(kDocumentFormatVersion);
    CArchive ar;
    EXPECT_ANY_THROW(graph.Serialize(ar));
    // The eight are the seven entries of a new component and the failing one added above.
    EXPECT_EQ(graph.m_colors.size(), 8u) << "a failed write keeps the live table";
}

// --- Pictures ---------------------------------------------------------------------------------

TEST_F(WaterfallTest, EveryStyleAndMethodDrawsItsPicture) {
    struct SCase {
        int style, method, contour;
        const char* name;
    };
    const SCase cases[] = {
        {1, 0, 0, "surface_wire_frame"},   {1, 1, 0, "surface"},
        {1, 2, 0, "surface_shading"},      {1, 3, 0, "surface_pixels"},
        {1, 4, 0, "surface_contours"},     {2, 0, 0, "bars_wire_frame"},
        {2, 1, 0, "bars"},                 {2, 2, 0, "bars_shading"},
        {2, 3, 0, "bars_pixels"},          {4, 0, 0, "scatter_points"},
        {4, 1, 0, "scatter_lines"},        {4, 2, 0, "scatter_points_lines"},
        {4, 3, 0, "scatter_waterfall"},    {1, 1, 1, "contour_lines_top"},
        {1, 1, 2, "contour_lines_bottom"}, {1, 1, 3, "contour_colors_top"},
        {1, 1, 4, "contour_colors_bottom"},
    };
    // A bump of 0 .. 80 over 12 by 10 points, with axis labels.
    std::string data = "{";
    // The centre lies between grid points. The four nearest are 0.5 away in each direction, giving
    // 80 * exp(-0.5 / 12), about 76.7, which is still above 70. The corners come to about 1.2, in
    // the lowest colour.
    for (int r = 0; r < 10; ++r) {
        data += r ? ",{" : "{";
        for (int c = 0; c < 12; ++c) {
            const double v = 80 * std::exp(-((c - 5.5) * (c - 5.5) + (r - 4.5) * (r - 4.5)) / 12.0);
            data += (c ? "," : "") + std::to_string(v);
        }
        data += "}";
    }
    data += "}";
    Set(m_graph.m_expression, data);
    m_graph.m_strXAxisLabel = "Column";
    m_graph.m_strYAxisLabel = "Level";
    m_graph.m_strZAxisLabel = "Row";
    // The light greys keep the axis planes apart from the two table colours counted below.
    m_graph.m_yAxisBackground = 0xF0F0F0;
    m_graph.m_xzAxisBackground = 0xE0E0E0;
    std::vector<QImage> images;
    for (const SCase& c : cases) {
        // One component draws all cases in turn. These members are set without reporting a change,
        // so each draw has to pick up their current values.
        m_graph.m_nGraphStyle = c.style;
        m_graph.m_nPlotMethod = c.method;
        m_graph.m_nShowContour = c.contour;
        const QImage image = DrawBoth();
        SaveScreenshot(image, "waterfall_" + std::string(c.name));
        images.push_back(image);
        // The peak's colour (above 70) shows as fill, line or point wherever no shading
        // changes it.
        if (c.method != 2 || c.style == 4) {
            EXPECT_GT(Count(image, 0x003FE5), 0) << c.name;
        }
        // The lowest colour covers wide areas only where polygons are filled.
        const int low = Count(image, 0xCC5966);
        // The first condition also takes in the four contour cases, which use style 1 and method
        // 1.
        if ((c.style == 1 && c.method == 1) || (c.style == 2 && c.method == 3)) {
            EXPECT_GT(low, 1500) << c.name;
        }
        // Scatter lines are thin, so the same limit now serves as an upper bound: a filled area
        // would exceed it.
        if (c.style == 4 && c.method == 1) {
            EXPECT_LT(low, 1500) << c.name;
        }
    }
    SaveScreenshot(Sheet(images, 4), "waterfall_all");
}

} // namespace
