// The graph's dialogs as a user meets them (offscreen), and the commands that run them:
// the channel choice before blanking, Quick Add Trace and graph capture.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "channels/ui/channels_dlg.h"
#include "core/clock.h"
#include "graphs/graph_dialogs.h"
#include "graphs/ui/graph_capture_dlg.h"
#include "graphs/ui/quick_add_trace_dlg.h"
#include "pages/page.h"
#include "shell/controls/expression_edit.h"
#include "tests/graphs/graph_fixture.h"

namespace {

// Sends a real left click to the button with this object name, so the dialog's own click handling
// runs. The assertion returns from this helper alone: when the name is not found, the failure is
// recorded and the calling test goes on.
void Click(QWidget& dialog, const char* button) {
    auto* push = dialog.findChild<QPushButton*>(button);
    ASSERT_NE(push, nullptr) << button;
    QTest::mouseClick(push, Qt::LeftButton);
}

// Gives the texts in row order, not in the order of selection, so they can be compared directly
// with the sorted lists expected below.
std::vector<std::string> ListTexts(const QListWidget& list, bool selectedOnly) {
    std::vector<std::string> texts;
    for (int row = 0; row < list.count(); ++row)
        if (!selectedOnly || list.item(row)->isSelected()) texts.push_back(list.item(row)->text().toStdString());
    return texts;
}

TEST(ChannelsDlgTest, ListsTheNamesSortedAllSelectedAndHandsBackTheChosen) {
    // This test has no fixture to set up the application, and a QWidget may not be created before
    // one exists.
    EnsureWidgetApplication();
    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* unselect; // clicked away before closing, or null
        const char* button;
        std::vector<std::string> listed;
        // The dialog starts with {"before"} rather than empty, so that OK with no names, which
        // gives {}, can be told from Cancel, which leaves {"before"}.
        std::vector<std::string> selected; // after closing, from {"before"}
    } cases[] = {
        {"no names: an empty list and an empty selection", {}, nullptr, "ok", {}, {}},
        {"OK unchanged gives all names sorted", {"V.b", "V.a", "Ch"}, nullptr, "ok", {"Ch", "V.a", "V.b"},
         {"Ch", "V.a", "V.b"}},
        {"one clicked away", {"V.b", "V.a", "Ch"}, "V.a", "ok", {"Ch", "V.a", "V.b"}, {"Ch", "V.b"}},
        {"Cancel keeps the selection as it was", {"V.b", "V.a"}, nullptr, "cancel", {"V.a", "V.b"},
         {"before"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChannelsDlg dialog;
        // The names are set before show(), because the list is expected to be filled and fully
        // selected as soon as the dialog is shown.
        dialog.m_inputNames = c.names;
        dialog.m_selectedNames = {"before"};
        dialog.show();
        auto* list = dialog.findChild<QListWidget*>("list");
        EXPECT_EQ(dialog.windowTitle(), "Channels:");
        EXPECT_EQ(ListTexts(*list, false), c.listed);
        EXPECT_EQ(ListTexts(*list, true), c.listed) << "all selected when shown";
        if (c.unselect) {
            // The match must be exact and single, since items.front() below relies on there being
            // one.
            const auto items = list->findItems(c.unselect, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            // A plain click without a modifier takes just this row out of the selection and leaves
            // the others: from Ch, V.a, V.b a click on V.a leaves Ch and V.b. The rectangle is in
            // viewport coordinates, so the click goes to the viewport and not to the list.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
        }
        Click(dialog, c.button);
        EXPECT_EQ(dialog.m_selectedNames, c.selected);
    }
}

using GraphDialogsTest = GraphFixture;

// Axes that already carry a trace come first, then the rest, both groups in array order. With
// traces on Left Axis 2 and Right Axis 1 these two lead, followed by Left Axis 1, 3 to 6 and Right
// Axis 2 to 6. The Bottom Axis is not offered.
TEST_F(GraphDialogsTest, QuickAddTraceOffersTheAxesOnTheChartFirst) {
    AddTrace("V.A", "Time", "Left Axis 2");
    AddTrace("V.B", "Time", "Right Axis 1");
    std::vector<std::string> offered;
    // The runner stands in for the modal dialog: it sees what the graph prepared, fills in the
    // answers and returns true for OK. It holds a reference to the local list, so it must not stay
    // set after this test.
    SetQuickAddTraceRunner([&](SQuickAddTrace& dialog) {
        offered = dialog.offeredAxes;
        EXPECT_EQ(dialog.xExpression, "Time");
        EXPECT_TRUE(dialog.yExpression.empty());
        dialog.yExpression = "V.C";
        dialog.axisName = dialog.offeredAxes.front();
        return true;
    });
    m_graph.QuickAddTrace();
    const std::vector<std::string> expected{"Left Axis 2",  "Right Axis 1", "Left Axis 1",  "Left Axis 3",
                                            "Left Axis 4",  "Left Axis 5",  "Left Axis 6",  "Right Axis 2",
                                            "Right Axis 3", "Right Axis 4", "Right Axis 5", "Right Axis 6"};
    EXPECT_EQ(offered, expected);
    ASSERT_EQ(m_graph.Traces.size(), 3u);
    // The axes are set up again: the new trace joins its axis's group.
    EXPECT_EQ(m_graph.Traces[1]->YExpression.m_strText, "V.C");
    // V.C was added last but sits at index 1, not 2, because Left Axis 2 comes before Right Axis
    // 1, the axis of V.B.
    EXPECT_EQ(m_graph.Traces[1]->YAxis, "Left Axis 2");
    EXPECT_EQ(m_graph.Traces[1]->XExpression.m_strText, "Time");

    SetQuickAddTraceRunner([](SQuickAddTrace&) { return false; });
    m_graph.QuickAddTrace();
    EXPECT_EQ(m_graph.Traces.size(), 3u) << "Cancel adds nothing";
    // The runner is set through a free function and not on the fixture's graph, so without this it
    // would still be in place for later tests.
    SetQuickAddTraceRunner(nullptr);
}

// The X text "Time" is the dialog's own default, as the test never sets it. The typed Y text ends
// in a space to show that it is handed back untrimmed.
TEST_F(GraphDialogsTest, QuickAddTraceDialogPreselectsTheFirstAxisAndTakesTheTexts) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "OK without typing");
        CQuickAddTraceDlg dialog;
        dialog.m_axisNames = {"Left Axis 2", "Left Axis 1"};
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Quick Add Trace");
        ASSERT_EQ(dialog.findChild<QComboBox*>("axis")->count(), 2);
        EXPECT_EQ(dialog.findChild<QComboBox*>("axis")->currentText(), "Left Axis 2");
        EXPECT_EQ(dialog.findChild<CExpressionEdit*>("x")->GetText(), "Time");
        if (typed) {
            dialog.findChild<CExpressionEdit*>("y")->SetText("V.A * 2 ");
            dialog.findChild<QComboBox*>("axis")->setCurrentIndex(1);
        }
        Click(dialog, "ok");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_strYExpression, typed ? "V.A * 2 " : "");
        EXPECT_EQ(dialog.m_strXExpression, "Time");
        EXPECT_EQ(dialog.m_strAxisName, typed ? "Left Axis 1" : "Left Axis 2");
    }
}

// Runs captures without a window: ChooseRows supplies the user's answer, and the other helpers
// look up what the capture left in the document.
class GraphCaptureTest : public GraphFixture {
protected:
    // The graph's copy on "Scratch" (null when there is none).
    CGraphComponent* ScratchGraph() {
        // Returns the first graph among the page's components. The page keeps ownership, so the
        // pointer is good only while the page holds that component.
        CPage* page = nullptr;
        int index = -1;
        if (!m_doc.FindPage("Scratch", page, index) || !page) return nullptr;
        for (const auto& component : page->GetComponents())
            if (auto* graph = dynamic_cast<CGraphComponent*>(component.get())) return graph;
        return nullptr;
    }
    bool HasChannel(const std::string& name) {
        CConnection* connection = nullptr;
        CChannel* channel = nullptr;
        return m_doc.GetConnectionList().FindConnection("V", connection) &&
               connection->GetChannelList().FindChannel(name, channel);
    }
    // Rows and names are paired by position, and the result is what the dialog would have
    // returned, 0 meaning Cancel. The lambda copies all three because it runs later, when
    // CaptureTraces is called and these parameters are gone.
    void ChooseRows(std::vector<uint32_t> rows, std::vector<std::string> names, int result) {
        SetGraphCaptureRunner([=](SGraphCapture& capture) {
            capture.chosenRows = rows;
            capture.chosenNames = names;
            return result;
        });
    }
    void TearDown() override {
        SetGraphCaptureRunner(nullptr);
        GraphFixture::TearDown();
    }
};

// A suggested name is the title, an underscore and the Y text without its punctuation: "Ch1*2"
// gives "Run 5_Ch12" and "V.B" gives "Run 5_VB". The channel added first makes the former a name
// in use.
TEST_F(GraphCaptureTest, GridSuggestsNamesAndMarksThoseInUse) {
    AddChannel("Run 5_Ch12", {1});
    // The dialog gets plain pointers, so the owning vector is declared before it and thus
    // destroyed after it.
    std::vector<std::unique_ptr<CTrace>> traces;
    for (const char* y : {"Ch1*2", "V.B", "Ch3"}) {
        traces.push_back(std::make_unique<CTrace>());
        traces.back()->YExpression.m_strText = y;
    }
    CGraphCaptureDlg dialog;
    for (const auto& trace : traces) dialog.m_traces.push_back(trace.get());
    dialog.m_strTitle = "Run 5";
    dialog.show();
    CGridTable& table = dialog.findChild<CGraphCaptureGrid*>()->Table();
    ASSERT_EQ(dialog.findChild<CGraphCaptureGrid*>()->GetNumberRows(), 3);
    // Table cells are addressed column first, then row, and row -1 holds the headings. Column 0 is
    // the expression, 1 the tick and 2 the new name.
    EXPECT_EQ(table.Text(0, 0), "Ch1*2");
    EXPECT_EQ(table.Text(2, 0), "Run 5_Ch12");
    EXPECT_EQ(table.Text(2, 1), "Run 5_VB");
    EXPECT_EQ(table.Cell(2, 0)->textColor, 200u) << "a name \"V\" holds";
    EXPECT_EQ(table.Cell(2, 1)->textColor, 0u);
    EXPECT_EQ(table.Text(1, 0), "1");
    EXPECT_EQ(table.Text(0, -1), "Trace:");
    EXPECT_EQ(table.Text(2, -1), "New Virtual Channel Name:");

    // A changed name is coloured again.
    dialog.findChild<CGraphCaptureGrid*>()->OnEditFinish(CGraphCaptureGrid::kNameColumn, 1, "Run 5_Ch12",
                                                         false);
    // Row 1 had colour 0 as "Run 5_VB"; its new text is the name already in use, so it gets the
    // same mark as row 0.
    EXPECT_EQ(table.Cell(2, 1)->textColor, 200u);

    // Unticked or unnamed rows are left out.
    Click(dialog, "clearAll");
    EXPECT_EQ(table.Text(1, 2), "0");
    Click(dialog, "selectAll");
    // Row 1 loses its tick and row 2 its name, which leaves row 0. Its name is in use, yet it is
    // still handed back: the colour warns but does not exclude.
    table.SetText(1, 1, "0");
    table.SetText(2, 2, "");
    dialog.findChild<QCheckBox*>("createGraph")->setChecked(false);
    Click(dialog, "ok");
    EXPECT_EQ(dialog.result(), CGraphCaptureDlg::kOk);
    EXPECT_EQ(dialog.m_chosenRows, std::vector<uint32_t>{0});
    EXPECT_EQ(dialog.m_chosenNames, std::vector<std::string>{"Run 5_Ch12"});

    // The choice of a graph is kept for the next time.
    bool previous = false;
    // The first round expects the unticked box that the dialog above closed with, the second the
    // tick left by the first. The state is checked before show(), so it must be in place once the
    // dialog is constructed.
    for (const bool create : {true, false}) {
        CGraphCaptureDlg next;
        EXPECT_EQ(next.findChild<QCheckBox*>("createGraph")->isChecked(), previous);
        previous = create;
        next.show();
        next.findChild<QCheckBox*>("createGraph")->setChecked(create);
        Click(next, "ok");
        EXPECT_EQ(next.result(), create ? CGraphCaptureDlg::kOkCreateGraph : CGraphCaptureDlg::kOk);
    }
}

TEST_F(GraphCaptureTest, DateTimeTracesBecomeChannelsWithTimesAndAGraphOnScratch) {
    AddChannel("A", {1, 2, 3});
    AddChannel("B", {4, 5});
    AddTrace("V.A");
    AddTrace("V.B");
    // The data pass comes first, so that the chart has been handed both traces' rows before any
    // are captured.
    DataPass();
    ChooseRows({1}, {"CapB"}, SGraphCapture::kOkCreateGraph);
    m_graph.CaptureTraces();
    EXPECT_EQ(History("CapB"), (std::vector<double>{4, 5}));
    // With a time axis the X values go into the new channel as its row times, so no "_X" channel
    // is made. The newest row of B was stored at kNow, and CapB must carry that same time.
    EXPECT_FALSE(HasChannel("CapB_X"));
    CConnection* v = nullptr;
    ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("V", v));
    CChannel* captured = nullptr;
    ASSERT_TRUE(v->GetChannelList().FindChannel("CapB", captured));
    double newest = 0;
    ASSERT_TRUE(captured->History.GetTimeAt(captured->History.GetCurrentIndex(), newest));
    EXPECT_NEAR(newest, kNow, 1e-3);

    CGraphComponent* copy = ScratchGraph();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Traces.size(), 1u);
    EXPECT_EQ(copy->Traces[0]->YExpression.m_strText, "V.CapB");
    EXPECT_EQ(copy->Traces[0]->XExpression.m_strText, "Time");
    EXPECT_EQ(copy->m_rect, m_graph.m_rect);
    EXPECT_EQ(m_graph.Traces.size(), 2u) << "the captured graph keeps its traces";
}

// Traces with an empty X expression are plotted against their row number, so three rows give X
// values 0, 1, 2. These go into a second channel named with "_X", in the same row order as the Y
// values, and the copied graph plots one against the other.
TEST_F(GraphCaptureTest, LinearTracesWriteTheirXValuesBesideThem) {
    AddChannel("A", {1, 2, 3});
    AddChannel("B", {4, 5});
    LinearXAxis("0", "10");
    AddTrace("V.A", "");
    AddTrace("V.B", "");
    DataPass();
    ChooseRows({0, 1}, {"CapA", "CapB"}, SGraphCapture::kOkCreateGraph);
    m_graph.CaptureTraces();
    EXPECT_EQ(History("CapA"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(History("CapA_X"), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(History("CapB"), (std::vector<double>{4, 5}));
    EXPECT_EQ(History("CapB_X"), (std::vector<double>{0, 1}));
    CGraphComponent* copy = ScratchGraph();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Traces.size(), 2u);
    EXPECT_EQ(copy->Traces[1]->YExpression.m_strText, "V.CapB");
    EXPECT_EQ(copy->Traces[1]->XExpression.m_strText, "V.CapB_X");
}

TEST_F(GraphCaptureTest, NothingIsCapturedWithoutAChoiceOrWithoutAGraph) {
    AddChannel("A", {1, 2, 3});
    AddTrace("V.A");
    DataPass();
    // A row and a name are chosen here, so the result 0 alone must stop the capture.
    ChooseRows({0}, {"CapA"}, 0); // Cancel
    m_graph.CaptureTraces();
    ChooseRows({}, {}, SGraphCapture::kOk);
    m_graph.CaptureTraces();
    ChooseRows({5}, {"CapX"}, SGraphCapture::kOk); // beyond the chart's subsets
    m_graph.CaptureTraces();
    EXPECT_FALSE(HasChannel("CapA"));
    EXPECT_FALSE(HasChannel("CapX"));
    // The same row and name as in the cancelled try now succeed, which shows that the earlier
    // captures were held back by the choice and not by the setup.
    ChooseRows({0}, {"CapA"}, SGraphCapture::kOk);
    m_graph.CaptureTraces();
    EXPECT_TRUE(HasChannel("CapA"));
    EXPECT_EQ(ScratchGraph(), nullptr) << "no graph asked for";
}

} // namespace
