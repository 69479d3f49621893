// The graph property sheet's working copies and their way back on OK, without windows: a
// test runner stands in for the sheet and edits the working state as a user would.
#include "graphs/graph_sheet_copy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/alert_queue.h"
#include "platform/archive_exception.h"
#include "tests/graphs/graph_fixture.h"

// A trace that cannot be stored, so that a deep copy of it fails.
class CUncopiableTrace : public CTrace {
    KV_DECLARE_SERIAL(CUncopiableTrace)

public:
    void Serialize(CArchive& ar) override {
        // Only storing throws, so the copy breaks off while the trace is being written and nothing
        // is left to read back.
        if (ar.IsStoring()) throw CArchiveException(CArchiveException::genericException);
        CTrace::Serialize(ar);
    }
};
KV_IMPLEMENT_SERIAL(CUncopiableTrace, CTrace, 1)

namespace {

class GraphSheetCopyTest : public GraphFixture {
protected:
    void TearDown() override {
        // The runner is set through a free function and outlives the fixture. Edit's runner
        // captures its locals by reference, so it must be gone before another test can open a
        // sheet.
        SetGraphSheetRunner(nullptr);
        GraphFixture::TearDown();
    }
    // Opens the sheet with a runner that does `edit` and answers `ok`; what the sheet saw.
    bool Edit(const std::function<void(SGraphSheet&)>& edit, bool ok = true) {
        // ShowPropertySheet answers true for OK and Cancel alike, so this flag is the only proof
        // that the runner was called. Callers assert it before they look at the graph.
        bool ran = false;
        SetGraphSheetRunner([&](SGraphSheet& sheet) {
            ran = true;
            edit(sheet);
            return ok;
        });
        EXPECT_TRUE(m_graph.ShowPropertySheet(0, "")) << "the sheet answers true whatever the button";
        return ran;
    }
};

TEST_F(GraphSheetCopyTest, AGraphWithoutAChartOpensNothing) {
    CGraphComponent bare;
    bool ran = false;
    // The assignment is also the answer: the runner records the call and returns true, as OK
    // would.
    SetGraphSheetRunner([&](SGraphSheet&) { return ran = true; });
    EXPECT_FALSE(bare.ShowPropertySheet(0, ""));
    EXPECT_FALSE(ran);
}

TEST_F(GraphSheetCopyTest, TheSheetWorksOnCopiesAndCancelChangesNothing) {
    AddTrace("V.A");
    m_graph.MainTitle = "Title";
    ASSERT_TRUE(Edit(
        [&](SGraphSheet& sheet) {
            // A failed ASSERT inside the lambda leaves only the lambda; the test itself goes on
            // after Edit.
            ASSERT_EQ(sheet.traces.size(), 1u);
            EXPECT_NE(sheet.traces[0], m_graph.Traces[0]) << "a deep copy";
            EXPECT_EQ(sheet.traces[0]->YExpression.m_strText, "V.A");
            EXPECT_EQ(sheet.axes.size(), 13u);
            EXPECT_EQ(sheet.general.mainTitle, "Title");
            // One edit goes through an object pointer and one into a plain field, so the checks
            // after Cancel cover both kinds of working state.
            sheet.traces[0]->YExpression.m_strText = "V.B";
            sheet.general.mainTitle = "Other";
        },
        false));
    EXPECT_EQ(m_graph.Traces[0]->YExpression.m_strText, "V.A");
    EXPECT_EQ(m_graph.MainTitle, "Title");
    EXPECT_EQ(m_graph.m_bModified, 0);
}

TEST_F(GraphSheetCopyTest, AFailedCopyOpensNothingOrLeavesTheGraphAsItWas) {
    // On opening: an alert, and no sheet.
    m_graph.Traces.push_back(new CUncopiableTrace);
    // Alerts left from earlier work are dropped here, so that the count of 1 below belongs to this
    // call.
    DrainAlertQueue();
    bool ran = false;
    SetGraphSheetRunner([&](SGraphSheet&) { return ran = true; });
    EXPECT_FALSE(m_graph.ShowPropertySheet(0, ""));
    EXPECT_FALSE(ran);
    EXPECT_EQ(DrainAlertQueue().size(), 1u);

    // On OK: an alert, and the graph as it was, every array and field.
    m_graph.RemoveAllTraces();
    AddTrace("V.A");
    m_graph.MainTitle = "Title";
    // The pointers are kept to compare identity: after a failed OK the graph must hold the same
    // objects, not equal replacements.
    CTrace* const kept = m_graph.Traces[0];
    CAxis* const axis = m_graph.Axes[0];
    ASSERT_TRUE(Edit([](SGraphSheet& sheet) {
        sheet.general.mainTitle = "Other";
        sheet.axes[0]->m_strTitle = "Renamed";
        // The bad trace joins the working state after the sheet has opened, so the failure falls
        // on the copy back. The title and axis edits before it must then be dropped too.
        sheet.traces.push_back(new CUncopiableTrace);
    }));
    EXPECT_EQ(DrainAlertQueue().size(), 1u);
    ASSERT_EQ(m_graph.Traces.size(), 1u);
    EXPECT_EQ(m_graph.Traces[0], kept);
    EXPECT_EQ(m_graph.Axes[0], axis);
    EXPECT_EQ(axis->m_strTitle, "Left Axis 1");
    EXPECT_EQ(m_graph.MainTitle, "Title");
    EXPECT_EQ(m_graph.m_bModified, 0);
}

TEST_F(GraphSheetCopyTest, OkNamesTheAxesByPositionAndMarksTheGraphModified) {
    AddTrace("V.A");
    ASSERT_TRUE(Edit([](SGraphSheet& sheet) {
        sheet.axes[7]->m_strTitle = "Pressure";
        sheet.axes[7]->SetName("Whatever");
        sheet.axes[0]->SetName("Renamed");
    }));
    // The number in a name is the index plus one, with the side changing after six: index 5 is
    // LeftAxis6, index 7 is RightAxis8, and index 12 is the X axis. Names typed in the sheet are
    // overwritten.
    const char* names[13] = {"LeftAxis1",  "LeftAxis2",   "LeftAxis3",   "LeftAxis4",   "LeftAxis5",
                             "LeftAxis6",  "RightAxis7",  "RightAxis8",  "RightAxis9",  "RightAxis10",
                             "RightAxis11", "RightAxis12", "BottomAxis"};
    ASSERT_EQ(m_graph.Axes.size(), 13u);
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(m_graph.Axes[i]->GetName(), names[i]) << i;
    EXPECT_EQ(m_graph.Axes[7]->m_strTitle, "Pressure") << "titles stay";
    EXPECT_EQ(m_graph.m_bModified, 1);
    // The X axis object the sheet put in answers its time-width members.
    std::string width;
    EXPECT_NE(m_graph.Axes[12]->GetMemberText("TimeWidth", width), 0);
    EXPECT_EQ(width, "60");
    double use = 0;
    EXPECT_NE(m_graph.Axes[12]->GetMemberNumber("UseTimeWidth", use), 0);
}

TEST_F(GraphSheetCopyTest, WithoutATimeXExpressionADateAxisTurnsLinear) {
    const struct {
        // The word may stand anywhere in the expression, as in "V.time + 1", but mixed case such
        // as "tImE" does not count.
        const char* x;
        bool staysDate;
    } cases[] = {{"Time", true}, {"TIME", true}, {"V.time + 1", true}, {"V.Tim", false}, {"tImE", false}};
    for (const auto& c : cases) {
        m_graph.RemoveAllTraces();
        AddTrace("V.A", c.x);
        // Both members are set anew in each round, because an earlier OK may have turned the axis
        // linear and cleared the time width.
        XAxis().PlottingStyle = kPlotDateTime;
        XAxis().UseTimeWidth = 1;
        // The edit is empty: OK alone applies the rule, even when the user touched nothing.
        ASSERT_TRUE(Edit([](SGraphSheet&) {}));
        // XAxis() is called again after OK, since the graph then holds the axis object that came
        // from the sheet.
        EXPECT_EQ(XAxis().PlottingStyle, c.staysDate ? kPlotDateTime : kPlotLinear) << c.x;
        EXPECT_EQ(XAxis().UseTimeWidth, c.staysDate ? 1 : 0) << c.x;
    }
}

TEST_F(GraphSheetCopyTest, PageFieldsReachTheGraph) {
    ASSERT_TRUE(Edit([](SGraphSheet& sheet) {
        // The graph stores a whole number and the fraction is cut, not rounded: 12.7 arrives as
        // 12.
        sheet.general.logTickThreshold = 12.7;
        sheet.general.legendLocation = -1; // a list with no selection
        sheet.general.speedKey = "F5";
        sheet.colors.label.face = "Liberation Mono";
        sheet.colors.deskColor = 0x123456;
        sheet.bounds.upperText = "High";
        sheet.bounds.upperValue = 9.5;
        auto* line = new CLineAnnotation;
        line->m_expression.m_strText = "5";
        line->m_nLineStyle = CLineAnnotation::kGridLine;
        sheet.lineAnnotations.push_back(line);
    }));
    EXPECT_EQ(m_graph.LogTickThreshold, 12u);
    EXPECT_EQ(m_graph.LegendLocation, 0xFFFFFFFFu) << "-1 is stored";
    EXPECT_EQ(m_graph.m_strSpeedKey, "F5");
    EXPECT_EQ(m_graph.m_labelFont.face, "Liberation Mono");
    EXPECT_EQ(m_graph.DeskColor, 0x123456u);
    EXPECT_EQ(m_graph.UpperBoundText, "High");
    EXPECT_EQ(m_graph.UpperBoundValue, 9.5);
    ASSERT_EQ(m_graph.m_lineAnnotations.size(), 1u);
    EXPECT_EQ(m_graph.m_lineAnnotations[0]->m_nLineStyle, CLineAnnotation::kGridLine);
}

} // namespace
