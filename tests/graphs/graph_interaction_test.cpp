// The graph's interaction steps without windows: the analysis selection and its road
// through the pages and the document, and the auto-scale.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "pages/group_component.h"
#include "pages/page.h"
#include "tests/graphs/graph_fixture.h"

namespace {

// A component that always answers the selection with its own name as the Y expression.
class CAnswering : public CComponent {
public:
    explicit CAnswering(std::string name) : m_name(std::move(name)) {}
    // Fills in the Y expression alone. A test that finds selection.graph set afterwards therefore
    // knows that the code asking the component put it there, not the component.
    bool GetAnalysisSelection(SAnalysisSelection& selection) override {
        selection.yExpression = m_name;
        return true;
    }
    std::string m_name;
};

class GraphInteractionTest : public GraphFixture {
protected:
    // The pages hold the graph through a pointer that owns nothing, so each page handed out by
    // Page() has to let go of it before the base fixture takes things down; otherwise a page could
    // be left pointing at a graph that no longer exists.
    void TearDown() override {
        for (CPage* page : m_pages) page->DetachComponent(&m_graph);
        GraphFixture::TearDown();
    }
    // Gives a page of that name: a new one, or the document's existing one when AddPage returns
    // none. Either way the page is noted for TearDown, so tests should get their pages here rather
    // than from the document directly.
    CPage& Page(const std::string& name) {
        CPage* page = m_doc.AddPage(name, "", 500, 0xFFFFFF, 0);
        if (!page) {
            int index = -1;
            m_doc.FindPage(name, page, index);
        }
        m_pages.push_back(page);
        return *page;
    }
    // The fixture's graph on the page (the page shares it; the fixture keeps it).
    void PutOnPage(CPage& page) { page.AddComponent(std::shared_ptr<CComponent>(&m_graph, [](CComponent*) {})); }
    // Y and the axis are fixed because the selection test varies nothing but X and the trace. The
    // marker is written directly, so the trace index may be one that does not exist.
    static void Set(CGPoint& marker, double x, int32_t trace) {
        marker.m_dX = x;
        marker.m_dY = 1;
        marker.m_nTraceIndex = trace;
        marker.m_nAxisIndex = 0;
        marker.m_bValid = 1;
    }
    // Writes the current scale past the configured texts, which gives AutoScale a known start to
    // widen or to replace.
    void Scale(CAxis& axis, double low, double high) {
        axis.m_dCurrentScaleFrom = low;
        axis.m_dCurrentScaleTo = high;
    }
    // The menu point in the middle of the axis's hit rectangle (page pixels).
    void MenuPointOn(const CAxis& axis) {
        // Hit rectangles are relative to the graph, so its page corner is added: a graph at left
        // 100 with an area from 0 to 40 gives 120. The axis must have been drawn before, or there
        // is no area to aim at.
        m_graph.m_menuPoint[0] = m_graph.m_rect.left + (axis.m_hitRect.left + axis.m_hitRect.right) / 2;
        m_graph.m_menuPoint[1] = m_graph.m_rect.top + (axis.m_hitRect.top + axis.m_hitRect.bottom) / 2;
    }

    std::vector<CPage*> m_pages;
};

TEST_F(GraphInteractionTest, SelectionFollowsTheMarkers) {
    // The same two instants serve both kinds of axis: as dates they are what the markers hold, and
    // on a date-and-time axis the answer has to come back as program time, kNow - 30 and kNow -
    // 10.
    const double dayA = TimeToDate(kNow - 30);
    const double dayB = TimeToDate(kNow - 10);
    struct Case {
        const char* what;
        int traces;
        bool focus;
        int markerATrace; // -1: marker A not set
        bool markerB;
        bool timeAxis;
        bool answers;
        const char* y;
        double from, to;
    } cases[] = {
        {"no focus", 1, false, -1, false, true, false, "", 0, 0},
        {"the only trace, whole range", 1, true, -1, false, true, true, "V.T0", 0, 0},
        {"two traces and no marker", 2, true, -1, false, true, false, "", 0, 0},
        {"no trace at all", 0, true, -1, false, true, false, "", 0, 0},
        {"marker A picks its trace", 2, true, 1, false, true, true, "V.T1", 0, 0},
        {"marker A on a trace since deleted", 2, true, 5, false, true, true, "", 0, 0},
        {"both markers: program time, smaller first", 2, true, 0, true, true, true, "V.T0", kNow - 30, kNow - 10},
        {"both markers on plain numbers", 2, true, 0, true, false, true, "V.T0", dayA, dayB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The graph is shared by all rows, so traces, markers and focus are set anew for each one;
        // a marker left from the row before would change which trace answers.
        m_graph.RemoveAllTraces();
        for (int t = 0; t < c.traces; ++t) AddTrace("V.T" + std::to_string(t));
        XAxis().PlottingStyle = c.timeAxis ? kPlotDateTime : kPlotLinear;
        m_graph.m_markerA.m_bValid = 0;
        m_graph.m_markerB.m_bValid = 0;
        // Marker A gets the later instant and marker B the earlier one, so a range that comes out
        // ascending shows that the ends were ordered by value and not by marker.
        if (c.markerATrace >= 0) Set(m_graph.m_markerA, dayB, c.markerATrace);
        if (c.markerB) Set(m_graph.m_markerB, dayA, c.markerATrace);
        if (c.focus)
            m_graph.SetFocus();
        else
            m_graph.KillFocus();
        SAnalysisSelection selection;
        // Values no row expects: an answer for the whole range must really write 0 and 0, and one
        // for a deleted trace must really empty the expression.
        selection.from = selection.to = 99;
        selection.yExpression = "left over";
        ASSERT_EQ(m_graph.GetAnalysisSelection(selection), c.answers);
        // A refused selection promises nothing about its fields, so they are not looked at.
        if (!c.answers) continue;
        EXPECT_EQ(selection.yExpression, c.y);
        EXPECT_EQ(selection.xExpression, std::string(c.y).empty() ? "" : "Time");
        // Dates count in days, and turning them back into seconds rounds a little, hence the
        // tolerance.
        EXPECT_NEAR(selection.from, c.from, 1e-4);
        EXPECT_NEAR(selection.to, c.to, 1e-4);
    }
}

TEST_F(GraphInteractionTest, SelectionRoadAsksShownPagesInOrderAndComponentsFromTheLast) {
    auto first = std::make_shared<CAnswering>("first");
    auto last = std::make_shared<CAnswering>("last");
    auto member = std::make_shared<CAnswering>("member");
    auto group = std::make_shared<CGroupComponent>();
    std::vector<std::shared_ptr<CComponent>> members{member};
    ASSERT_TRUE(group->SetGroupChildren(members));
    // One is created before Two, yet the first list below names Two first. The answer "member"
    // thus shows that the order of showing decides, not the order of creation.
    CPage& one = Page("One");
    CPage& two = Page("Two");
    one.AddComponent(first);
    one.AddComponent(last);
    two.AddComponent(group);

    SAnalysisSelection selection;
    m_doc.SetCurrentPages("Two,One,");
    ASSERT_TRUE(m_doc.GetAnalysisSelection(selection));
    EXPECT_EQ(selection.yExpression, "member");
    EXPECT_EQ(selection.graph, member) << "the group hands out its member, not itself";

    // Emptied so that the answer of the call before cannot satisfy the next checks.
    selection = {};
    // With the same pages the other way round, One is asked first, and its component added last
    // answers before the one added first.
    m_doc.SetCurrentPages("One,Two,");
    ASSERT_TRUE(m_doc.GetAnalysisSelection(selection));
    EXPECT_EQ(selection.yExpression, "last");
    EXPECT_EQ(selection.graph, last);

    m_doc.SetCurrentPages("Nowhere,");
    EXPECT_FALSE(m_doc.GetAnalysisSelection(selection));

    // The focused graph answers through the road and stays held by the answer.
    CPage& three = Page("Three");
    // The graph is the only component on this page, so once it loses the focus nobody else can
    // answer and the road ends with false.
    PutOnPage(three);
    AddTrace("V.Level");
    m_doc.SetCurrentPages("Three,");
    m_graph.SetFocus();
    selection = {};
    ASSERT_TRUE(m_doc.GetAnalysisSelection(selection));
    EXPECT_EQ(selection.graph.get(), &m_graph);
    EXPECT_EQ(selection.yExpression, "V.Level");
    m_graph.KillFocus();
    EXPECT_FALSE(m_doc.GetAnalysisSelection(selection));
}

// A graph never drawn (as the analysis tools' result graphs): no hit rectangles, the menu
// point outside. The X axis takes exactly its traces' range; Y axes are widened from their
// current scale, without a margin.
TEST_F(GraphInteractionTest, AutoScaleOfAnUndrawnGraph) {
    AddChannel("A", {2, 7, 4}, false);
    AddChannel("B", {-3, 0.5}, false);
    LinearXAxis("0", "10");
    AddTrace("V.A", "");
    AddTrace("V.B", "", "Right Axis 1");
    // Outside the graph, so no Y axis counts as the chosen one, which would be reset to its data.
    m_graph.m_menuPoint[0] = m_graph.m_menuPoint[1] = -1;
    m_graph.AutoScale(true, true, false);
    EXPECT_EQ(m_graph.XAxisFrozen, 1);
    EXPECT_EQ(m_graph.YAxisFrozen, 1);
    // Without an X expression a point's X is its index: three values of A reach from 0 to 2 and
    // two of B from 0 to 1, together 0 to 2.
    EXPECT_EQ(XAxis().m_dCurrentScaleFrom, 0);
    EXPECT_EQ(XAxis().m_dCurrentScaleTo, 2);
    // The left axis starts at 0 to 1 and A spans 2 to 7, so widening keeps the 0 and takes the 7.
    // On the right B spans -3 to 0.5, which takes the -3 and keeps the 1.
    EXPECT_EQ(LeftAxis1().m_dCurrentScaleFrom, 0);
    EXPECT_EQ(LeftAxis1().m_dCurrentScaleTo, 7);
    const CAxis& right = *m_graph.Axes[6];
    EXPECT_EQ(right.m_dCurrentScaleFrom, -3);
    EXPECT_EQ(right.m_dCurrentScaleTo, 1);
    EXPECT_EQ(m_graph.Axes[1]->m_dCurrentScaleTo, 1) << "an axis without traces keeps its scale";
}

TEST_F(GraphInteractionTest, AutoScaleOnAnAxisUnderTheMenuPoint) {
    AddChannel("A", {20, 70, 40, 60}, false);
    AddChannel("B", {500, 900}, false);
    LinearXAxis("0", "10");
    YScale("0", "100");
    AddTrace("V.A", "");
    m_graph.Axes[1]->Row = 2; // an area of its own, below
    AddTrace("V.B", "", "Left Axis 2");
    DataPass(); // places the hit rectangles
    // An empty area would make the middle point below meaningless, so the test stops here rather
    // than fail in every row.
    ASSERT_GT(LeftAxis1().m_hitRect.bottom, LeftAxis1().m_hitRect.top);
    CAxis& second = *m_graph.Axes[1];
    struct Case {
        const char* what;
        bool x, y, fromEnd;
        bool onAxis;           // menu point on Left Axis 1, else outside the graph
        const char* fixedEnd;  // Left Axis 1's AutoScaleFrom
        // A spans 20 to 70, and 2 % of that 50 is 1, which gives 19 to 71. A fixed end takes the
        // place of one of these without a margin.
        double yLow, yHigh;    // Left Axis 1 afterwards
        double xLow, xHigh;    // the X axis afterwards
        double secondHigh;     // Left Axis 2's high end afterwards
    } cases[] = {
        {"Y under the point: its data and 2 % more", false, true, false, true, "0", 20 - 1, 70 + 1, -5, 5, 1},
        {"Y outside every area: nothing but the freeze", false, true, false, false, "0", -7, 7, -5, 5, 1},
        {"Y from a fixed low end", false, true, true, true, "0", 0, 71, -5, 5, 1},
        {"a fixed end above the data replaces the high end", false, true, true, true, "200", 19, 200, -5, 5, 1},
        {"X alone: every trace widens X, no margin", true, false, false, true, "0", -7, 7, 0, 3, 1},
        {"both: the other axis is widened, not reset", true, true, false, true, "0", 19, 71, 0, 3, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting scales reach beyond the data on purpose: replacing -7 to 7 by the data
        // moves the low end up to 19, while mere widening would have left it at -7. The second
        // axis starts at 0 to 1, so widening shows as 900.
        Scale(LeftAxis1(), -7, 7);
        Scale(XAxis(), -5, 5);
        Scale(second, 0, 1);
        LeftAxis1().AutoScaleFrom.m_strText = c.fixedEnd;
        // The text was written straight into the member, so the axis has to be told before
        // AutoScale reads the fixed end.
        LeftAxis1().OnMemberChanged();
        m_graph.XAxisFrozen = m_graph.YAxisFrozen = 0;
        if (c.onAxis) {
            MenuPointOn(LeftAxis1());
        } else {
            m_graph.m_menuPoint[0] = m_graph.m_rect.right + 10;
            m_graph.m_menuPoint[1] = 5;
        }
        m_graph.AutoScale(c.x, c.y, c.fromEnd);
        EXPECT_EQ(m_graph.XAxisFrozen, c.x ? 1 : 0);
        EXPECT_EQ(m_graph.YAxisFrozen, c.y ? 1 : 0);
        EXPECT_DOUBLE_EQ(LeftAxis1().m_dCurrentScaleFrom, c.yLow);
        EXPECT_DOUBLE_EQ(LeftAxis1().m_dCurrentScaleTo, c.yHigh);
        EXPECT_DOUBLE_EQ(XAxis().m_dCurrentScaleFrom, c.xLow);
        EXPECT_DOUBLE_EQ(XAxis().m_dCurrentScaleTo, c.xHigh);
        EXPECT_DOUBLE_EQ(second.m_dCurrentScaleTo, c.secondHigh);
    }
}

TEST_F(GraphInteractionTest, AutoScaleAgainstTimeUsesDates) {
    // Three values 60 seconds apart, newest first, so the oldest lies 120 seconds before kNow.
    AddChannel("A", {1, 2, 3}, true, 60);
    AddTrace("V.A");
    XAxis().AutoScaleFrom.m_strText = std::to_string(kNow - 600);
    XAxis().OnMemberChanged();
    m_graph.m_menuPoint[0] = m_graph.m_menuPoint[1] = -1;
    m_graph.AutoScale(true, false, false);
    EXPECT_DOUBLE_EQ(XAxis().m_dCurrentScaleFrom, TimeToDate(kNow - 120));
    EXPECT_DOUBLE_EQ(XAxis().m_dCurrentScaleTo, TimeToDate(kNow));
    // Now the fixed end counts: the low end moves from kNow - 120 to kNow - 600 and the high end
    // stays with the data. The call before had the same text set and ignored it.
    m_graph.AutoScale(true, false, true);
    EXPECT_DOUBLE_EQ(XAxis().m_dCurrentScaleFrom, TimeToDate(kNow - 600)) << "the fixed end is a time too";
    EXPECT_DOUBLE_EQ(XAxis().m_dCurrentScaleTo, TimeToDate(kNow));
}

} // namespace
