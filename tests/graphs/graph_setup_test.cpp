// The chart set-up as the chart sees it: the calls the graph makes, recorded in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/translation.h"
#include "graphs/chart/chart.h"
#include "graphs/graph_component.h"

namespace {

using kvchart::CChartCallLog;
using Call = CChartCallLog::SCall;
namespace prop = kvchart::prop;

// A setting as the chart received it: id and values (text calls: no values).
using Setting = std::pair<int, std::vector<double>>;

// The graph is tested without a document page or a picture: the tests change its public fields,
// call one set-up step and compare what the recorder received. Nothing is sent when a field
// changes, so the step has to be called after the fields are set.
class GraphSetupTest : public testing::Test {
protected:
    void SetUp() override {
        m_graph.SetChartApi(&m_log);
        // Whatever attaching the recorder causes is dropped, so each test starts from an empty
        // log.
        m_log.Clear();
    }

    // The trace goes straight into the list, past the graph's own AddTrace, so no set-up runs
    // until the test asks for it. The list holds plain pointers: a test that empties it must
    // delete the traces first.
    CTrace* AddTrace(const std::string& name, const std::string& axisTitle) {
        auto* trace = new CTrace;
        trace->SetName(name);
        trace->YAxis = axisTitle;
        m_graph.Traces.push_back(trace);
        return trace;
    }
    // Indexes 0 to 5 are Left Axis 1 to 6, 6 is Right Axis 1, and 12 is the bottom axis.
    CAxis& Axis(size_t index) { return *m_graph.Axes[index]; }

    // The integer and array settings, in order.
    std::vector<Setting> Settings() const {
        // Text calls are left out, so a run of settings compares as unbroken even when a text was
        // sent in between.
        std::vector<Setting> settings;
        for (const Call& call : m_log.Calls())
            if (call.op == Call::EOp::kSetInt || call.op == Call::EOp::kSetArray)
                settings.emplace_back(call.id, call.values);
        return settings;
    }
    // The calls of one id, in order.
    std::vector<Call> CallsOf(int id) const {
        std::vector<Call> calls;
        for (const Call& call : m_log.Calls())
            if (call.id == id) calls.push_back(call);
        return calls;
    }
    std::string LastText(int id) const {
        const std::vector<Call> calls = CallsOf(id);
        // The marker tells a text that was never sent from one that was sent empty.
        return calls.empty() ? std::string("<none>") : calls.back().text;
    }
    std::vector<std::string> TraceNames() const {
        std::vector<std::string> names;
        for (const CTrace* trace : m_graph.Traces) names.push_back(trace->GetName());
        return names;
    }

    CChartCallLog m_log{nullptr}; // outlives the graph, which destroys its chart through it
    CGraphComponent m_graph;
};

// Traces that share a chart axis must stand next to each other, left ones before right ones,
// because the chart is told just how many belong to each axis. SetupAxes therefore reorders the
// graph's own list. A left and a right axis in the same row share one chart axis, while two left
// axes in a row need two.
TEST_F(GraphSetupTest, GroupingReachesTheChartInOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> traces; // name, axis title
        std::vector<std::pair<size_t, uint32_t>> rows;           // axis index, row
        std::vector<std::string> order;
        // The first setting counts the traces that have an axis: in the last case it is 1 although
        // the graph has two traces. Chart axes are then selected in turn through 3006, which ends
        // back on 0. In the case with two left axes in one row, that row has a single share, 0.25
        // from Left Axis 2.
        std::vector<Setting> grouping; // the calls before the axis settings
    } cases[] = {
        {"two traces on the left and one on the right of one chart axis",
         {{"a", "Left Axis 1"}, {"b", "Right Axis 1"}, {"c", "Left Axis 1"}},
         {},
         {"a", "c", "b"},
         {{2115, {3}}, {3006, {0}}, {3225, {1}}, {3006, {0}}, {3001, {3}}, {3059, {1}}, {3007, {1}}}},
        {"two rows",
         {{"a", "Left Axis 2"}, {"b", "Left Axis 1"}},
         {{1, 2}},
         {"b", "a"},
         {{2115, {2}}, {3006, {0}}, {3225, {0}}, {3006, {1}}, {3225, {0}}, {3006, {0}}, {3001, {1, 1}},
          {3059, {1, 1}}, {3007, {1, 0.25}}}},
        {"two left axes in one row, the smaller title first",
         {{"T1", "Left Axis 2"}, {"T2", "Left Axis 1"}},
         {},
         {"T2", "T1"},
         {{2115, {2}}, {3006, {0}}, {3225, {0}}, {3006, {1}}, {3225, {0}}, {3006, {0}}, {3001, {1, 1}},
          {3059, {2}}, {3007, {0.25}}}},
        {"a trace on no axis stays last, off the chart",
         {{"lost", "Nowhere"}, {"r", "Right Axis 2"}},
         {},
         {"r", "lost"},
         {{2115, {1}}, {3006, {0}}, {3225, {1}}, {3006, {0}}, {3001, {1}}, {3059, {1}}, {3007, {1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the list would not free the traces, so they are deleted one by one first.
        for (CTrace* trace : m_graph.Traces) delete trace;
        m_graph.Traces.clear();
        // Rows set by the case before are undone for all twelve Y axes, as the graph is the same
        // throughout.
        for (size_t i = 0; i < 12; ++i) Axis(i).Row = 1;
        // A share other than 1 on Left Axis 2 shows which axis a row takes its share from.
        Axis(1).Proportion = 0.25f;
        for (const auto& [axis, row] : c.rows) Axis(axis).Row = row;
        for (const auto& [name, title] : c.traces) AddTrace(name, title);
        m_log.Clear();
        m_graph.SetupAxes();
        EXPECT_EQ(TraceNames(), c.order);
        std::vector<Setting> settings = Settings();
        // The length is asserted first, because resize would otherwise fill a short list with
        // empty settings and blur the failure.
        ASSERT_GE(settings.size(), c.grouping.size());
        // Just the opening part is compared; the axis settings that follow have their own test.
        settings.resize(c.grouping.size());
        EXPECT_EQ(settings, c.grouping);
    }
}

// Six left axes fill rows 1 to 6. The right axis is alone in row 7 and has no left axis to share
// with, so it needs a seventh chart axis. The limit has to be found before anything is changed:
// the traces keep their order, with r still first, and the chart hears nothing.
TEST_F(GraphSetupTest, SevenChartAxesChangeNothing) {
    for (size_t i = 0; i < 6; ++i) Axis(i).Row = static_cast<uint32_t>(i + 1);
    Axis(6).Row = 7;
    AddTrace("r", "Right Axis 1");
    for (int i = 1; i <= 6; ++i) AddTrace("l" + std::to_string(i), "Left Axis " + std::to_string(i));
    // Alerts left by earlier tests are taken out, so that the one counted below comes from this
    // call.
    DrainAlertQueue();
    m_graph.SetupAxes();
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Too many Axes on graph");
    EXPECT_TRUE(m_log.Calls().empty());
    EXPECT_EQ(TraceNames(), (std::vector<std::string>{"r", "l1", "l2", "l3", "l4", "l5", "l6"}));
}

// Left Axis 2 and Right Axis 1 are both in row 1 and so share chart axis 0. The same kind of
// setting then goes out under different ids for the two sides, which is what the blocks below tell
// apart.
TEST_F(GraphSetupTest, AxisSettingsGoToTheirChartAxisAndSide) {
    AddTrace("a", "Left Axis 2");
    AddTrace("b", "Right Axis 1");
    Axis(1).Label = "Volts";
    Axis(1).AutoGrid = 0;
    Axis(1).PlottingStyle = kPlotLog;
    Axis(6).Label = "Amps";
    Axis(6).PlottingMethod = 22;
    Axis(12).Label = "Time";
    m_graph.SetupAxes();

    // Titles of Y axes stand upright, a blank after every character; the X axis's not.
    EXPECT_EQ(LastText(prop::kLeftLabel), "V o l t s ");
    EXPECT_EQ(LastText(prop::kLeftLabel).size(), 10u);
    EXPECT_EQ(LastText(prop::kRightLabel), "A m p s ");
    EXPECT_EQ(LastText(prop::kXLabel), "Time");

    // The left axis's block: chart axis 0 selected, then its settings; the X axis first.
    const std::vector<Setting> settings = Settings();
    // The values that differ from the defaults come from the fields set above, such as the grid
    // and the logarithmic style. std::search needs the settings to follow one another without a
    // gap, so an added or moved call in the block fails the test.
    const std::vector<Setting> left = {{3006, {0}},      {3262, {1}}, {3050, {3}}, {3036, {0}},
                                       {3043, {0}},      {3033, {0}}, {3263, {1}}, {3264, {1}},
                                       {3261, {1}},      {3090, {0}}, {3045, {2}}};
    const auto at = std::search(settings.begin(), settings.end(), left.begin(), left.end());
    ASSERT_NE(at, settings.end());
    const std::vector<Setting> right = {{3006, {0}}, {3265, {0}}, {3240, {3}}, {3037, {0}}, {3044, {0}}, {3034, {0}},
                                        {3266, {1}}, {3267, {1}}, {3261, {1}}, {3011, {22}}, {3230, {1}}};
    // The search starts where the left block was found, which also proves that the right side
    // comes after it.
    EXPECT_NE(std::search(at, settings.end(), right.begin(), right.end()), settings.end());
    const std::vector<Setting> xAxis = {{3644, {0}}, {3615, {3}}, {3038, {0}}, {3078, {0}}, {3674, {0}},
                                        {3645, {1}}, {3646, {1}}, {3018, {0}}, {3610, {1}}, {3018, {1}}};
    // Axes go in array order: the bottom axis, last of the array, comes after both.
    const auto x = std::search(settings.begin(), settings.end(), xAxis.begin(), xAxis.end());
    ASSERT_NE(x, settings.end());
    EXPECT_GT(x, at);
    // The axis loop leaves some chart axis selected, so 0 has to be selected again for whatever is
    // set next.
    EXPECT_EQ(*(x + static_cast<std::ptrdiff_t>(xAxis.size())), (Setting{3006, {0}})) << "then chart axis 0 again";
}

// The legend lists the zero-based indexes of the labelled traces, or a single -1 when there are
// none. The label text instead has an entry for every trace, with a tab after each, so an empty
// label still holds its place and later labels do not slide to the wrong trace.
TEST_F(GraphSetupTest, TraceSettings) {
    struct Case {
        const char* what;
        std::vector<std::string> labels;
        std::vector<double> legend;
        std::string joined;
    } cases[] = {
        {"no label", {"", ""}, {-1}, "\t\t"},
        {"the second labelled", {"", "Flow"}, {1}, "\tFlow\t"},
        {"both", {"P", "Q"}, {0, 1}, "P\tQ\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (CTrace* trace : m_graph.Traces) delete trace;
        m_graph.Traces.clear();
        // All traces sit on one axis, so the set-up does not reorder them and index 0 is still the
        // first trace afterwards.
        for (const std::string& label : c.labels) AddTrace("t", "Left Axis 1")->Label = label;
        // The second trace is left alone, so the 5 and 2 expected for it are the defaults of a new
        // trace.
        m_graph.Traces[0]->LineType = 11;
        m_graph.Traces[0]->PointType = 7;
        m_log.Clear();
        m_graph.SetupAxes();
        EXPECT_EQ(m_log.LastValues(prop::kLineTypes), (std::vector<double>{11, 5}));
        EXPECT_EQ(m_log.LastValues(prop::kPointTypes), (std::vector<double>{7, 2}));
        EXPECT_EQ(m_log.LastValues(prop::kLegendSubsets), c.legend);
        const std::vector<Call> labels = CallsOf(prop::kSubsetLabels);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].text, c.joined);
        EXPECT_EQ(labels[0].count, 2) << "the count is the number of traces";
    }
}

// ApplyGraphSettings can be called by itself, without a set-up of the axes. It is run again after
// each change, because it reads the fields at the time of the call.
TEST_F(GraphSetupTest, GraphSettings) {
    // Bound lines: texts and values only for the bounds set, and which are shown.
    struct Bounds {
        std::string upper, lower;
        double shown;
    } bounds[] = {{"", "", 0}, {"High", "", 1}, {"", "Low", 2}, {"High", "Low", 3}};
    for (const Bounds& b : bounds) {
        SCOPED_TRACE(b.shown);
        m_graph.UpperBoundText = b.upper;
        m_graph.LowerBoundText = b.lower;
        // Both values are set in every case, which shows that a bound with no text sends no value
        // either.
        m_graph.UpperBoundValue = 9;
        m_graph.LowerBoundValue = -9;
        m_log.Clear();
        m_graph.ApplyGraphSettings();
        // The setting adds 1 for the upper bound and 2 for the lower, so both together give 3.
        EXPECT_EQ(m_log.LastValues(prop::kBoundsShown), (std::vector<double>{b.shown}));
        EXPECT_EQ(CallsOf(prop::kUpperBoundText).size(), b.upper.empty() ? 0u : 1u);
        EXPECT_EQ(m_log.LastValues(prop::kUpperBoundValue), b.upper.empty() ? std::vector<double>{} : std::vector{9.0});
        EXPECT_EQ(m_log.LastValues(prop::kLowerBoundValue), b.lower.empty() ? std::vector<double>{} : std::vector{-9.0});
        // The chart's gap value is always the program's empty value.
        EXPECT_EQ(m_log.LastValues(prop::kNullValueX), std::vector{1e308});
        EXPECT_EQ(m_log.LastValues(prop::kNullValueY), std::vector{1e308});
        const std::vector<Setting> settings = Settings();
        // The first and the last setting stay the same whichever bounds are set, so the optional
        // calls have to stay between them.
        EXPECT_EQ(settings.front(), (Setting{3082, {3}}));
        EXPECT_EQ(settings.back(), (Setting{3290, {1}}));
    }

    // The line gap threshold is in days on a date-and-time X axis.
    m_graph.LineGapThreshold = 3600;
    for (uint8_t style : {kPlotDateTime, kPlotLinear}) {
        Axis(12).PlottingStyle = style;
        m_log.Clear();
        m_graph.ApplyGraphSettings();
        const std::vector<double> gap = m_log.LastValues(prop::kLineGapThreshold);
        ASSERT_EQ(gap.size(), 1u);
        // 3600 seconds are 3600 / 86400, about 0.0417 days. On a linear axis the number goes
        // through unchanged.
        EXPECT_DOUBLE_EQ(gap[0], style == kPlotDateTime ? 3600.0 / 86400 : 3600.0);
    }

    m_graph.MainTitle = "Boiler";
    m_graph.m_labelFont.bold = 1;
    m_log.Clear();
    m_graph.ApplyGraphSettings();
    EXPECT_EQ(LastText(prop::kMainTitle), "Boiler");
    EXPECT_EQ(LastText(prop::kLabelFont), "Arial");
    EXPECT_EQ(m_log.LastValues(prop::kLabelBold), std::vector{1.0});
    EXPECT_EQ(m_log.LastValues(prop::kFontScaleTitle), std::vector{1.0});
}

// ApplyAxisAnnotations takes the later end of the range first. Marks are sent oldest first, the
// reverse of the row order.
TEST_F(GraphSetupTest, AxisAnnotationsMarkNonZeroTimesInsideTheRange) {
    // Rows newest first, a minute apart from 1e9 back: non-zero in rows 0, 2 and 3.
    const double newest = 1e9;
    auto* marks = new CAxisAnnotation;
    // The five rows lie at 0, 60, 120, 180 and 240 seconds before 1e9. The zeros in rows 1 and 4
    // leave marks at 0, 120 and 180 seconds back; the size of a non-zero value does not matter.
    marks->m_expression.m_strText = "InsertTime({1, 0, 2, 3, 0}, 1000000000, -60)";
    marks->m_strText = "Hi";
    marks->m_nColor = 0xFF;
    m_graph.m_axisAnnotations.push_back(marks);

    m_graph.ApplyAxisAnnotations(TimeToDate(newest + 30), TimeToDate(newest - 1000));
    const std::vector<double> expected = {TimeToDate(newest - 180), TimeToDate(newest - 120), TimeToDate(newest)};
    EXPECT_EQ(m_log.LastValues(prop::kAxisMarkPositions), expected);
    EXPECT_EQ(m_log.LastValues(prop::kAxisMarkColors), (std::vector<double>{255, 255, 255}));
    const std::vector<Call> texts = CallsOf(prop::kAxisMarkTexts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "H i \tH i \tH i \t");
    // One mark's text is H, blank, i, blank, tab, which is 5 characters, and three marks make 15.
    // The trace labels differ here: their count is the number of traces.
    EXPECT_EQ(texts[0].count, 15) << "the count is the joined text's length";

    // Outside the range (and the range's ends themselves): nothing is sent.
    m_log.Clear();
    // Rows 0 and 2 now lie exactly on the ends and row 3 outside them. The one row between, 60
    // seconds back, is zero, so no mark is left.
    m_graph.ApplyAxisAnnotations(TimeToDate(newest), TimeToDate(newest - 120));
    EXPECT_TRUE(m_log.Calls().empty());
    // Positions from the earlier call must go too, or the annotation would go on holding marks
    // that are no longer shown.
    EXPECT_TRUE(marks->m_positions.empty());

    // Only on a date-and-time X axis.
    Axis(12).PlottingStyle = kPlotLinear;
    // The range is the one that gave three marks before, so the axis style alone explains the
    // silence.
    m_graph.ApplyAxisAnnotations(TimeToDate(newest + 30), TimeToDate(newest - 1000));
    EXPECT_TRUE(m_log.Calls().empty());
}

// Positions, colours, styles and texts travel in parallel lists, so an insertion has to go to the
// same index in each. The checks on every list catch one that falls out of step.
TEST_F(GraphSetupTest, AnnotationListsMerge) {
    // Axis annotations: the first keeps its own order (here descending); a later mark goes
    // before the first larger one.
    const double t = 1e9;
    for (const auto& [expression, text, color] :
         {std::tuple{"InsertTime({1, 1}, 1000000000, 100)", "A", 1u}, std::tuple{"InsertTime(1, 1000000050, 0)", "B", 2u}}) {
        auto* annotation = new CAxisAnnotation;
        annotation->m_expression.m_strText = expression;
        annotation->m_strText = text;
        annotation->m_nColor = color;
        m_graph.m_axisAnnotations.push_back(annotation);
    }
    m_graph.ApplyAxisAnnotations(TimeToDate(t + 1000), TimeToDate(t - 1000));
    // The first annotation gives t + 100 and then t, as its last row is read first. B at t + 50
    // goes before the first larger mark, t + 100, so it comes first even though t is smaller. The
    // result is not sorted as a whole.
    EXPECT_EQ(m_log.LastValues(prop::kAxisMarkPositions),
              (std::vector<double>{TimeToDate(t + 50), TimeToDate(t + 100), TimeToDate(t)}));
    EXPECT_EQ(m_log.LastValues(prop::kAxisMarkColors), (std::vector<double>{2, 1, 1}));
    EXPECT_EQ(CallsOf(prop::kAxisMarkTexts).at(0).text, "B \tA \tA \t");

    // Horizontal lines: a later line also goes before one on a higher chart axis.
    AddTrace("a", "Left Axis 1");
    AddTrace("b", "Left Axis 2");
    // Lines are placed by chart axis, so the set-up has to run first: it puts Left Axis 1 on chart
    // axis 0 and Left Axis 2 on 1.
    m_graph.SetupAxes();
    // No render has run to fill in the current scales, so they are set by hand. Lines outside them
    // are dropped.
    for (size_t i : {0u, 1u}) {
        Axis(i).m_dCurrentScaleFrom = 0;
        Axis(i).m_dCurrentScaleTo = 10;
    }
    struct Line {
        const char* axis;
        const char* expression;
        int32_t style;
    } lines[] = {{"Left Axis 2", "3", 1}, {"Left Axis 1", "7", 4}, {"Left Axis 1", "{2, 20, 4}", 0},
                 {"left axis 1", "5", 0}};
    for (const Line& line : lines) {
        auto* annotation = new CLineAnnotation;
        annotation->m_strAxisTitle = line.axis;
        annotation->m_expression.m_strText = line.expression;
        annotation->m_nLineStyle = line.style;
        // The axis title doubles as the text, so the joined texts show which axis each line came
        // from.
        annotation->m_strText = line.axis;
        m_graph.m_lineAnnotations.push_back(annotation);
    }
    m_log.Clear();
    m_graph.ApplyLineAnnotations();
    // Last row first, 20 outside the scale; "left axis 1" names no axis (letter case).
    EXPECT_EQ(m_log.LastValues(prop::kYLinePositions), (std::vector<double>{2, 4, 7, 3}));
    // The 3 on chart axis 1 is added first and ends up last. 7 on axis 0 goes before it, then 4
    // goes before 7, and 2 before 4.
    EXPECT_EQ(m_log.LastValues(prop::kYLineAxes), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(m_log.LastValues(prop::kYLineStyles), (std::vector<double>{0, 0, 4, 1}));
    EXPECT_EQ(CallsOf(prop::kYLineTexts).at(0).text, "Left Axis 1\tLeft Axis 1\tLeft Axis 1\tLeft Axis 2\t");
    // With no vertical line the call is left out altogether and not sent with an empty list.
    EXPECT_TRUE(CallsOf(prop::kXLinePositions).empty());
    EXPECT_TRUE(m_graph.m_lineAnnotations[3]->m_positions.empty());

    // Vertical lines on the date-and-time X axis: at the times of non-zero rows.
    auto* vertical = new CLineAnnotation;
    vertical->m_strAxisTitle = "Bottom Axis";
    // Rows 0 and 2 are non-zero, at t and t - 120. On the time axis the value just says whether
    // there is a line, while on a Y axis it is the position.
    vertical->m_expression.m_strText = "InsertTime({1, 0, 1}, 1000000000, -60)";
    vertical->m_strText = "Start";
    m_graph.m_lineAnnotations.push_back(vertical);
    Axis(12).m_dCurrentScaleFrom = TimeToDate(t - 1000);
    // The scale of a time axis is kept in days, so the bounds in seconds are converted. Without
    // them the lines would be tested against a range that does not hold their times.
    Axis(12).m_dCurrentScaleTo = TimeToDate(t + 1000);
    m_log.Clear();
    m_graph.ApplyLineAnnotations();
    EXPECT_EQ(m_log.LastValues(prop::kXLinePositions), (std::vector<double>{TimeToDate(t - 120), TimeToDate(t)}));
    // No style was set on this annotation, so 2 is the default of a new one.
    EXPECT_EQ(m_log.LastValues(prop::kXLineStyles), (std::vector<double>{2, 2}));
    EXPECT_EQ(CallsOf(prop::kXLineTexts).at(0).text, "Start\tStart\t");
    // The horizontal lines come out the same in the second call, so positions are worked out
    // afresh and do not pile up.
    EXPECT_EQ(m_log.LastValues(prop::kYLinePositions), (std::vector<double>{2, 4, 7, 3}));
}

// CreateChartWindow runs the axis set-up itself, so no test code has to call SetupAxes before it.
TEST_F(GraphSetupTest, ChartIsMadeOnceWithItsFixedOptions) {
    AddTrace("a", "Left Axis 1");
    m_graph.CreateChartWindow();
    ASSERT_NE(m_graph.GetChart(), nullptr);
    const std::vector<Call> calls = m_log.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().op, Call::EOp::kCreate);
    EXPECT_EQ(calls.front().id, kvchart::kObjectType2D);

    // The set-up, then the fixed options in order, then the graph-wide settings.
    const std::vector<Setting> settings = Settings();
    EXPECT_EQ(settings.front(), (Setting{2115, {1}}));
    // The last entry is the setting with which ApplyGraphSettings begins. Having it in the
    // unbroken run proves that the graph-wide settings follow straight after the fixed options.
    const std::vector<Setting> fixed = {{2155, {1}}, {3064, {0}}, {2615, {0}}, {2632, {0}}, {3252, {60000000}},
                                        {2921, {1}}, {2175, {0}}, {3016, {1}}, {3017, {1}}, {2927, {1}},
                                        {2600, {1}}, {3210, {1}}, {3205, {1}}, {3231, {1}}, {3232, {1}},
                                        {3233, {1}}, {3234, {1}}, {2924, {1}}, {2925, {1}}, {3084, {1}},
                                        {3083, {1}}, {3082, {3}}};
    const auto at = std::search(settings.begin(), settings.end(), fixed.begin(), fixed.end());
    ASSERT_NE(at, settings.end());
    EXPECT_EQ(settings.back(), (Setting{3290, {1}}));

    m_log.Clear();
    m_graph.CreateChartWindow();
    EXPECT_TRUE(m_log.Calls().empty()) << "a graph with a chart makes no second one";
}

// A chart whose conversion to pixels is x * 10 across and 100 - y down, on chart axis 0
// only; it keeps what it was asked.
class CScaledChart : public CChartCallLog {
public:
    // No chart stands behind this recorder: Convert is answered here by simple arithmetic, which
    // gives the test exact pixels to expect.
    CScaledChart() : CChartCallLog(nullptr) {}
    int Convert(kvchart::HChart, int* axis, int* pixelX, int* pixelY, double* graphX, double* graphY, int rightAxis,
                int, int direction) override {
        // The question is noted before the axis is checked, so conversions that fail are recorded
        // as well.
        asked.push_back({*axis, *graphX, *graphY, rightAxis, direction});
        // Returning 0 reports a failure and leaves the pixel variables as the caller had them, so
        // a caller must check the result before using them.
        if (*axis != 0) return 0;
        *pixelX = static_cast<int>(*graphX * 10);
        *pixelY = static_cast<int>(100 - *graphY);
        return 1;
    }
    struct SAsked {
        int axis;
        double x, y;
        int right, direction;
        // The defaulted comparison lets whole lists of questions be compared in one check.
        bool operator==(const SAsked&) const = default;
    };
    std::vector<SAsked> asked;
};

// Left Axis 2 is asked about first, since the axes go in array order and not in the order of the
// traces. Each axis in use takes two questions, one for the upper left corner and one for the
// lower right.
TEST_F(GraphSetupTest, HitRectanglesOfTheYAxesInUse) {
    CScaledChart chart;
    m_graph.SetChartApi(&chart);
    AddTrace("a", "Right Axis 1");
    AddTrace("b", "Left Axis 2");
    Axis(1).Row = 2; // Left Axis 2 on chart axis 1, which the chart does not convert
    m_graph.SetupAxes();
    Axis(6).m_dCurrentScaleFrom = 20;
    Axis(6).m_dCurrentScaleTo = 80;
    // Recognisable rectangles are put in beforehand, so that one left alone can be told from one
    // overwritten.
    Axis(1).m_hitRect = {1, 2, 3, 4};
    Axis(0).m_hitRect = {5, 6, 7, 8};
    // The later end of the X range comes first here too: 2 is the left edge and 9 the right.
    m_graph.UpdateAxisRects(9, 2);

    using Asked = CScaledChart::SAsked;
    // The second corner of Left Axis 2 is asked for although the first failed. Its 1 and 0 are the
    // scale of a new axis. For Right Axis 1 the corners (2, 80) and (9, 20) convert to pixels (20,
    // 20) and (90, 80).
    EXPECT_EQ(chart.asked, (std::vector<Asked>{{1, 2, 1, 0, kvchart::kToPixels},
                                               {1, 9, 0, 0, kvchart::kToPixels},
                                               {0, 2, 80, 1, kvchart::kToPixels},
                                               {0, 9, 20, 1, kvchart::kToPixels}}));
    // Exact conversion: no correction of the pixels.
    EXPECT_EQ(Axis(6).m_hitRect.left, 20);
    EXPECT_EQ(Axis(6).m_hitRect.top, 20);
    EXPECT_EQ(Axis(6).m_hitRect.right, 90);
    EXPECT_EQ(Axis(6).m_hitRect.bottom, 80);
    EXPECT_EQ(Axis(1).m_hitRect.left, 1) << "a failed conversion leaves the rectangle";
    EXPECT_EQ(Axis(0).m_hitRect.left, 5) << "an axis off the chart keeps its last rectangle";
    // The local chart ends with this test body while the graph lives on in the fixture, so the
    // graph is given back the recorder that outlives it. The checks above are EXPECTs, so a failed
    // one does not skip this line.
    m_graph.SetChartApi(&m_log);
}

// The first call brings a new graph up to date, whatever it returns. After that, the result is
// true exactly once per change of the translation, because the check also stores the new number.
TEST_F(GraphSetupTest, TranslationChangeRebuildsOnce) {
    m_graph.CheckTranslationStamp();
    m_log.Clear();
    EXPECT_FALSE(m_graph.CheckTranslationStamp());
    ResetLangTable(); // the document's translation number moves on
    EXPECT_TRUE(m_graph.CheckTranslationStamp());
    EXPECT_EQ(CallsOf(prop::kLegendLocation).size(), 1u) << "the rebuild resets the chart";
    EXPECT_FALSE(m_graph.CheckTranslationStamp());
}

} // namespace

namespace {

// The chart itself takes what the set-up sends, in the kinds it expects.
TEST(GraphOnTheChart, SetUpReachesTheChart) {
    // No recorder is set, so the graph talks to the chart it uses by default and the values are
    // read back from there.
    CGraphComponent graph;
    for (const char* axis : {"Left Axis 1", "Right Axis 1", "Left Axis 1"}) {
        auto* trace = new CTrace;
        trace->YAxis = axis;
        graph.Traces.push_back(trace);
    }
    // 8640 seconds are a tenth of a day, the 0.1 read back at the end, which also shows that a new
    // graph's X axis is in date and time.
    graph.LineGapThreshold = 8640;
    graph.CreateChartWindow();
    const kvchart::HChart chart = graph.GetChart();
    ASSERT_NE(chart, nullptr);
    kvchart::IChartApi& api = kvchart::Chart();
    EXPECT_EQ(api.GetInt(chart, prop::kSubsetCount), 3);
    // The -1 cannot be a count, so an array that was never filled in would be noticed.
    int32_t counts[2] = {-1, -1};
    EXPECT_EQ(api.GetArray(chart, prop::kSubsetsPerAxis, 0, 2, counts), 1);
    // The left and right axes share row 1, so all three traces count for the first chart axis.
    EXPECT_EQ(counts[0], 3);
    float share = 0;
    // GetArray is handed an int, a float and a double buffer in turn. The element type has to fit
    // the property, as no type is passed along with the pointer.
    EXPECT_EQ(api.GetArray(chart, prop::kRowShares, 0, 1, &share), 1);
    EXPECT_EQ(share, 1.0f);
    double gap = 0;
    EXPECT_EQ(api.GetArray(chart, prop::kLineGapThreshold, 0, 1, &gap), 1);
    EXPECT_DOUBLE_EQ(gap, 0.1);
    EXPECT_EQ(api.GetInt(chart, prop::kSettingsDone), 1);
}

} // namespace
