// The graph's model objects: defaults, code tables, script members, trace creation and
// the grouping of traces into chart axes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/clock.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "graphs/graph_component.h"

namespace {

// number is overwritten even when the read fails, so it means something only after an answer of 1.
int ReadMember(CExposer& object, const std::string& name, double& number) {
    CChannelSpecifier spec;
    spec.SetText(name);
    CValue value;
    std::string error;
    const int answer = object.GetMember(spec, value, error);
    number = value.GetNumber();
    return answer;
}

int AssignMember(CExposer& object, const std::string& name, double number) {
    CChannelSpecifier spec;
    spec.SetText(name);
    CValue value;
    value.SetNumber(number);
    std::string error;
    return object.SetMember(spec, value, error);
}

std::vector<std::string> TraceNames(const CGraphComponent& graph) {
    std::vector<std::string> names;
    for (const CTrace* trace : graph.Traces) names.push_back(trace->GetName());
    return names;
}

// Appends straight to Traces, without CreateTrace or SetupAxes, so order and axis numbers stay as
// they are until a test calls SetupAxes. A trace refers to its axis by title text alone, which is
// how a test can name an axis that does not exist.
CTrace* AddTrace(CGraphComponent& graph, const std::string& name, const std::string& axisTitle) {
    auto* trace = new CTrace;
    trace->SetName(name);
    trace->YAxis = axisTitle;
    graph.Traces.push_back(trace);
    return trace;
}

// Pins the axis layout the other tests index by: left axes at 0 to 5, right axes at 6 to 11, the X
// axis at 12. Names are written without spaces (LeftAxis6), titles with them (Right Axis 6).
TEST(GraphModel, NewGraphAndTraceDefaults) {
    CGraphComponent graph;
    ASSERT_EQ(graph.Axes.size(), 13u);
    EXPECT_EQ(graph.Axes[5]->GetName(), "LeftAxis6");
    EXPECT_EQ(graph.Axes[11]->m_strTitle, "Right Axis 6");
    EXPECT_TRUE(graph.Traces.empty());
    EXPECT_EQ(graph.LegendLocation, 3u);
    EXPECT_EQ(graph.GridStyle, 2u);
    EXPECT_EQ(graph.DataPrecision, 3u);
    EXPECT_EQ(graph.LineGapThreshold, 1000000);
    CAxis* x = nullptr;
    ASSERT_TRUE(graph.GetXAxis(x));
    EXPECT_EQ(x, graph.Axes[12]);

    CTrace trace;
    EXPECT_EQ(trace.YExpression.m_strText, "New Trace");
    EXPECT_EQ(trace.XExpression.m_strText, "Time");
    EXPECT_EQ(trace.YAxis, "Left Axis 1");
    EXPECT_EQ(LineTypeText(trace.LineType), "Medium Solid");
    EXPECT_EQ(PointTypeText(trace.PointType), "Circle");
    EXPECT_EQ(CLineAnnotation().m_nLineStyle, 2);
}

// Texts are matched with case, and an unknown one gives that table's fallback code: 0 for plotting
// methods, 5 for lines, 2 for points. A code without a text, whether a gap like 7 or far out of
// range, gives an empty string.
TEST(GraphModel, CodeTables) {
    EXPECT_EQ(PlottingMethodFromText("Ribbon"), 22u);
    EXPECT_EQ(PlottingMethodFromText("ribbon"), 0u);
    EXPECT_EQ(PlottingMethodText(7), "");
    EXPECT_EQ(LineTypeFromText("Extra Thick Solid"), 11u);
    EXPECT_EQ(LineTypeFromText("Wavy"), 5u);
    EXPECT_EQ(LineTypeText(7), "");
    EXPECT_EQ(LineTypeText(0xFFFFFFFFu), "");
    EXPECT_EQ(PointTypeFromText("Solid Downward Triangle"), 11u);
    EXPECT_EQ(PointTypeFromText(""), 2u);

    CLineAnnotation line;
    line.SetLineStyleFromText("Grid Line");
    EXPECT_EQ(line.m_nLineStyle, 8);
    line.SetLineStyleFromText("Zigzag");
    EXPECT_EQ(line.m_nLineStyle, 8) << "an unknown text keeps the code";
    // Reading the text also repairs the field: a stored code outside the table, above or below, is
    // replaced by 0. This differs from setting an unknown text, which leaves the code alone.
    for (int32_t stored : {12, -1}) {
        line.m_nLineStyle = stored;
        EXPECT_EQ(line.GetLineStyleText(), "Thin Solid Line");
        EXPECT_EQ(line.m_nLineStyle, 0);
    }
    // Seven choices, each ended by a newline, the last included. "Grid Line" is accepted as a text
    // above but is not offered here.
    EXPECT_EQ(CLineAnnotation::LineStyleChoices(), "Thin Solid Line\nDashed Line\nDotted Line\nDash Dot Line\n"
                                                   "Dash Dot Dot\nMedium Solid Line\nThick Solid Line\n");
}

TEST(GraphModel, TraceColorAndAxisScaleMembers) {
    CTrace trace;
    // A new trace already has one colour entry, so this makes two. Assigning a number then
    // replaces the list by a single entry with threshold 0.
    trace.m_color.m_colors.push_back(new CColors(0x00FF00, 5));
    double number = -1;
    ASSERT_EQ(ReadMember(trace, "Color", number), 1);
    EXPECT_EQ(number, 0) << "several entries read as 0";
    ASSERT_EQ(AssignMember(trace, "Color", 255), 1);
    ASSERT_EQ(trace.m_color.m_colors.size(), 1u);
    EXPECT_EQ(trace.m_color.m_colors[0]->m_nColor, 0x0000FFu);
    EXPECT_EQ(trace.m_color.m_colors[0]->m_dThreshold, 0);
    ASSERT_EQ(ReadMember(trace, "Color", number), 1);
    EXPECT_EQ(number, 255);
    ASSERT_EQ(AssignMember(trace, "Color", 1e300), 1) << "out of range: no undefined conversion";

    // The same stored date reads as program time on a date-and-time X axis only.
    CGraphComponent graph;
    // Worked out: (45000.25 - 25569) * 86400 = 19431.25 * 86400 = 1678860000 seconds on the X
    // axis, while the left axis gives back 45000.25 itself.
    const double date = 45000.25;
    for (CAxis* axis : {graph.Axes[0], graph.Axes[12]}) {
        axis->m_dCurrentScaleTo = date;
        axis->m_dCurrentScaleFrom = date;
    }
    ASSERT_EQ(ReadMember(*graph.Axes[12], "CurrentScaleTo", number), 1);
    EXPECT_DOUBLE_EQ(number, (date - 25569) * 86400);
    EXPECT_DOUBLE_EQ(number, DateToTime(date));
    ASSERT_EQ(ReadMember(*graph.Axes[0], "CurrentScaleFrom", number), 1);
    EXPECT_EQ(number, date);
    // The answer is 1 although the value is ignored, so a script cannot tell from the answer that
    // this member is read-only.
    EXPECT_EQ(AssignMember(*graph.Axes[12], "CurrentScaleFrom", 5), 1);
    EXPECT_EQ(graph.Axes[12]->m_dCurrentScaleFrom, date) << "an assignment changes nothing";

    // The time-width members exist on the bottom axis only.
    ASSERT_EQ(ReadMember(*graph.Axes[12], "UseTimeWidth", number), 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(ReadMember(*graph.Axes[0], "UseTimeWidth", number), 0);
}

// Follows three traces on one graph, so later calls see the axis settings left by earlier ones. An
// unknown axis name falls back to Left Axis 1, and the X expression "time" gives a date-and-time X
// axis.
TEST(GraphModel, CreateTracePicksAndScalesItsAxis) {
    CGraphComponent graph;
    graph.CreateTrace("Pressure", "time", 0xFF, "NoSuchAxis", "0", "100", 1);
    ASSERT_EQ(graph.Traces.size(), 1u);
    const CTrace& first = *graph.Traces[0];
    EXPECT_EQ(first.YAxis, "Left Axis 1");
    EXPECT_EQ(first.m_color.m_colors[0]->m_nColor, 0xFFu);
    EXPECT_EQ(graph.Axes[0]->ScaleFrom.m_strText, "Min(Pressure)") << "auto-scale wins over the given texts";
    EXPECT_EQ(graph.Axes[0]->ScaleTo.m_strText, "Max(Pressure)");
    EXPECT_EQ(graph.Axes[12]->PlottingStyle, kPlotDateTime);

    // The axis name is matched without regard to case; RightAxis2 is index 6 + 2 - 1 = 7. An X
    // expression other than time makes the X axis linear and turns its time width off.
    graph.CreateTrace("Flow", "Level", 0, "rightaxis2", "5", "5", 0);
    EXPECT_EQ(graph.Traces.back()->YAxis, "Right Axis 2");
    EXPECT_EQ(graph.Axes[7]->ScaleFrom.m_strText, "0") << "equal texts leave the scale";
    EXPECT_EQ(graph.Axes[7]->ScaleTo.m_strText, "10");
    EXPECT_EQ(graph.Axes[12]->PlottingStyle, kPlotLinear);
    EXPECT_EQ(graph.Axes[12]->UseTimeWidth, 0);
    EXPECT_EQ(graph.Axes[12]->ScaleFrom.m_strText, "0") << "no auto-scale: the X scale stays";

    // With auto-scale and a non-time X expression the column functions are used, and the X axis is
    // scaled too. Both scales are built from the Y expression "Flow"; "Level" does not appear in
    // them.
    graph.CreateTrace("Flow", "Level", 0, "LeftAxis3", "-1", "1", 1);
    EXPECT_EQ(graph.Axes[2]->ScaleFrom.m_strText, "MinCols(Flow)");
    EXPECT_EQ(graph.Axes[2]->ScaleTo.m_strText, "MaxCols(Flow)");
    EXPECT_EQ(graph.Axes[12]->ScaleFrom.m_strText, "MinCols(Point(Flow))");
    EXPECT_EQ(graph.Axes[12]->ScaleTo.m_strText, "MaxCols(Point(Flow))");

    graph.RemoveAllTraces();
    EXPECT_TRUE(graph.Traces.empty());
}

// Left and right axes of one row share a chart axis, left traces first; two left axes in a row
// need one each. traceCounts and rightCounts have an entry per chart axis, rowAxisCounts one per
// row. In the first case a, c and b share one chart axis, giving 3 traces, 1 of them on the right,
// and 1 axis in the row. A trace whose title matches no axis is left out of the counts.
TEST(GraphModel, SetupAxesGroupsTracesIntoChartAxes) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> traces; // name, axis title
        std::vector<std::pair<size_t, uint32_t>> rows;           // axis index, row
        std::vector<std::string> order;
        std::vector<int32_t> traceCounts, rightCounts, rowAxisCounts;
    } cases[] = {
        {"one row, both sides",
         {{"a", "Left Axis 1"}, {"b", "Right Axis 1"}, {"c", "Left Axis 1"}},
         {},
         {"a", "c", "b"},
         {3},
         {1},
         {1}},
        {"two rows",
         {{"a", "Left Axis 2"}, {"b", "Left Axis 1"}},
         {{1, 2}},
         {"b", "a"},
         {1, 1},
         {0, 0},
         {1, 1}},
        {"two left axes share a row, smallest title first",
         {{"T1", "Left Axis 2"}, {"T2", "Left Axis 1"}},
         {},
         {"T2", "T1"},
         {1, 1},
         {0, 0},
         {2}},
        {"a trace on no axis stays, last",
         {{"lost", "Nowhere"}, {"a", "Right Axis 3"}},
         {},
         {"a", "lost"},
         {1},
         {1},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGraphComponent graph;
        // Axes not listed keep their default row, which they share; that is why the cases without
        // rows end up in a single row.
        for (const auto& [axis, row] : c.rows) graph.Axes[axis]->Row = row;
        for (const auto& [name, title] : c.traces) AddTrace(graph, name, title);
        graph.SetupAxes();
        EXPECT_EQ(TraceNames(graph), c.order);
        EXPECT_EQ(graph.GetChartLayout().traceCounts, c.traceCounts);
        EXPECT_EQ(graph.GetChartLayout().rightCounts, c.rightCounts);
        EXPECT_EQ(graph.GetChartLayout().rowAxisCounts, c.rowAxisCounts);
    }

    CGraphComponent rows;
    rows.Axes[1]->Row = 2;
    AddTrace(rows, "a", "Left Axis 1");
    AddTrace(rows, "b", "Left Axis 2");
    rows.SetupAxes();
    // Chart axes are numbered from 0, so the axis in the second row gets 1. Left Axis 3 has no
    // trace and gets the marker for none.
    EXPECT_EQ(rows.Axes[1]->m_nChartAxis, 1u);
    EXPECT_EQ(rows.Axes[2]->m_nChartAxis, kNoChartAxis);
}

TEST(GraphModel, SetupAxesLeavesGraphsItCannotShow) {
    // Without traces nothing changes, not even the axes' numbers.
    CGraphComponent empty;
    // An arbitrary number that SetupAxes would have to overwrite if it went on without traces.
    empty.Axes[4]->m_nChartAxis = 5;
    empty.SetupAxes();
    EXPECT_EQ(empty.Axes[4]->m_nChartAxis, 5u);

    // Seven chart axes: the alert, and the order stays.
    DrainAlertQueue();
    CGraphComponent graph;
    // Left axes 1 to 6 get rows 6 down to 1 and the right axis row 7, so seven rows need seven
    // chart axes. Sorting by row would put l6 first and r last, so the unchanged order shows that
    // the traces were not regrouped.
    for (int i = 0; i < 6; ++i) graph.Axes[static_cast<size_t>(i)]->Row = static_cast<uint32_t>(6 - i);
    graph.Axes[6]->Row = 7;
    AddTrace(graph, "r", "Right Axis 1");
    for (int i = 1; i <= 6; ++i) AddTrace(graph, "l" + std::to_string(i), "Left Axis " + std::to_string(i));
    graph.SetupAxes();
    EXPECT_EQ(TraceNames(graph), (std::vector<std::string>{"r", "l1", "l2", "l3", "l4", "l5", "l6"}));
    // The queue was emptied before this graph was built, so alerts left by earlier tests do not
    // count here.
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Too many Axes on graph");
}

} // namespace
