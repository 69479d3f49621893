// The graph's script members, properties-pane rows and script functions, and the graph
// lock around the member roads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <array>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/held_pages.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "graphs/chart/chart.h"
#include "graphs/graph_component.h"
#include "pages/page.h"
#include "platform/thread.h"

namespace {

namespace prop = kvchart::prop;

// A call or read through the script road; the answer, with the result in `value`.
int Read(CExposer& object, const std::string& text, CValue& value) {
    // The text is parsed as a member specifier, so one helper serves plain names, dotted paths and
    // calls with arguments such as AddTrace("Flow"). The error text is dropped, so tests judge a
    // call by its answer and by the graph's state.
    CChannelSpecifier spec;
    spec.SetText(text);
    std::string error;
    return object.GetMember(spec, value, error);
}

// Both Assign overloads end here, so numbers and texts take the same SetMember road and differ
// only in what the CValue holds.
int AssignValue(CExposer& object, const std::string& name, CValue& value) {
    CChannelSpecifier spec;
    spec.SetText(name);
    std::string error;
    return object.SetMember(spec, value, error);
}

// An int argument such as 4 converts to double and lands here. A literal 0 would not compile,
// since it converts equally well to double and to a null const char*; write 0.0 instead.
int Assign(CExposer& object, const std::string& name, double number) {
    CValue value;
    value.SetNumber(number);
    return AssignValue(object, name, value);
}

int Assign(CExposer& object, const std::string& name, const char* text) {
    CValue value;
    value.SetString(text);
    return AssignValue(object, name, value);
}

// Keeps the order of Traces and repeated names, so comparing the result checks order and number as
// well as names.
std::vector<std::string> TraceNames(const CGraphComponent& graph) {
    std::vector<std::string> names;
    for (const CTrace* trace : graph.Traces) names.push_back(trace->GetName());
    return names;
}

// Matches the name exactly, case included, and returns the first hit or null. The pointer leads
// into the table itself, so use it before anything registers more members.
const SExposerMember* Member(const CExposer& object, const std::string& name) {
    for (const SExposerMember& member : *object.GetMemberTable())
        if (member.name == name) return &member;
    return nullptr;
}

class GraphMembersTest : public testing::Test {
protected:
    // The log is attached before a test makes its first call, so chart calls caused by script
    // functions end up in m_log.
    void SetUp() override {
        m_graph.SetChartApi(&m_log);
        m_graph.InitProperties();
    }

    // Declared before m_graph because members are destroyed in reverse order: the graph was given
    // this object's address, so the log has to outlive it.
    kvchart::CChartCallLog m_log{nullptr};
    CGraphComponent m_graph;
};

// Checks the member table entry by entry. Cases with {} expect five empty texts. MainTitle and
// strMainTitle show the pairing of names: the plain one is unlisted and has no texts, the str one
// is listed and carries the row's category and type word.
TEST_F(GraphMembersTest, KindsRowsAndHelp) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t listed;
        std::array<std::string, 5> texts; // category, -, type word, choices, values
    } cases[] = {
        {"MarkerA_X", kMemberProperty, 1, {}},
        {"PeakMarkerB_Valid", kMemberFlag, 1, {}},
        {"BoxY2", kMemberInt, 1, {}},
        {"Traces", kMemberChildArray, 1, {}},
        {"PrintGraph", kMemberFunction, 1, {}},
        {"MainTitle", kMemberText, 0, {}},
        {"strMainTitle", kMemberText, 1, {"Style", "", "string", "", ""}},
        {"XAxisFrozen", kMemberFlag, 1, {"Freeze/Thaw", "", "bool", "", ""}},
        {"LegendLocation", kMemberUnsignedRead, 1, {"Style", "", "options", "top;bottom;left;right", "0;1;2;3"}},
        {"GridStyle", kMemberUnsignedRead, 1,
         {"Ticks/Grid", "", "options", "thin solid;thick solid;dotted;dashed", "0;1;2;3"}},
        {"PointSize", kMemberUnsignedRead, 1, {"Trace", "", "pzinteger", "", ""}},
        {"FontSizeLegend", kMemberFloat, 1, {"Style", "", "double", "", ""}},
        {"ShadowColor", kMemberColor, 1, {"Style", "", "color", "", ""}},
        {"UpperBoundValue", kMemberDouble, 1, {"Bounds", "", "double", "", ""}},
    };
    // ASSERT_NE leaves the whole test, so a missing member also ends the cases after it; the trace
    // names the one that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SExposerMember* member = Member(m_graph, c.name);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->kind, c.kind);
        EXPECT_EQ(member->listed, c.listed);
        EXPECT_EQ(member->propertyTexts, c.texts);
    }

    for (const auto& [name, id] : {std::pair{"AddTrace", 60869}, std::pair{"DeleteTrace", 60870},
                                   std::pair{"DeleteAllTraces", 60871}, std::pair{"PrintGraph", 60872}}) {
        CChannelSpecifier spec;
        spec.SetText(name);
        std::string text;
        ASSERT_EQ(m_graph.GetMemberHelp(spec, text), 1) << name;
        EXPECT_EQ(text, LoadStringResource(id));
    }
    // The loop compares two lookups that could both be wrong in the same way, so one text is
    // spelled out here in full.
    EXPECT_EQ(LoadStringResource(60872), "PrintGraph()\n  Displays the print/export graph window\n"
                                         "Component.MyGraph.PrintGraph()");

    // The text aliases and the rows share one field; a dotted name goes on into an axis.
    ASSERT_EQ(Assign(m_graph, "strUpperBoundText", "Limit"), 1);
    CValue value;
    ASSERT_EQ(Read(m_graph, "UpperBoundText", value), 1);
    EXPECT_EQ(value.GetString(), "Limit");
    // Axes holds six left axes at 0 to 5, then the right ones from 6, so RightAxis3 is index 6 + 3
    // - 1 = 8.
    ASSERT_EQ(Assign(m_graph, "RightAxis3.Row", 4), 1);
    EXPECT_EQ(m_graph.Axes[8]->Row, 4u);

    // A second registration adds nothing.
    const size_t count = m_graph.GetMemberTable()->size();
    m_graph.InitProperties();
    EXPECT_EQ(m_graph.GetMemberTable()->size(), count);
}

// Runs the trace functions in sequence on one graph, each step relying on the traces the former
// ones left. Names may repeat: adding Pressure twice gives two traces.
TEST_F(GraphMembersTest, AddAndDeleteTraces) {
    CValue value;
    ASSERT_EQ(Read(m_graph, "AddTrace(\"Pressure\")", value), 1);
    ASSERT_EQ(Read(m_graph, "AddTrace(\"Pressure\")", value), 1);
    ASSERT_EQ(Read(m_graph, "AddTrace(\"Flow\")", value), 1);
    EXPECT_EQ(TraceNames(m_graph), (std::vector<std::string>{"Pressure", "Pressure", "Flow"}));
    // The argument sets only the name; the Y expression keeps its default instead of taking over
    // "Pressure".
    EXPECT_EQ(m_graph.Traces[0]->YExpression.m_strText, "New Trace") << "a trace of all defaults";
    EXPECT_EQ(m_log.LastValues(prop::kSubsetCount), std::vector{3.0}) << "the axes were set up";

    // A dotted name goes on into the trace of that name.
    ASSERT_EQ(Assign(m_graph, "Flow.strLabel", "F"), 1);
    EXPECT_EQ(m_graph.Traces[2]->Label, "F");

    // The name is matched without regard to case and both traces called Pressure go, leaving one
    // of three.
    ASSERT_EQ(Read(m_graph, "DeleteTrace(\"PRESSURE\")", value), 1);
    EXPECT_EQ(TraceNames(m_graph), std::vector<std::string>{"Flow"});

    // The previous delete also left a subset count of 1, so the log is cleared to make sure the
    // value below comes from this call.
    m_log.Clear();
    ASSERT_EQ(Read(m_graph, "DeleteTrace(\"NoSuchTrace\")", value), 1);
    EXPECT_EQ(TraceNames(m_graph), std::vector<std::string>{"Flow"});
    EXPECT_EQ(m_log.LastValues(prop::kSubsetCount), std::vector{1.0}) << "the axes are set up again anyway";

    // An argument that does not evaluate fails; an assignment to a function does nothing.
    EXPECT_EQ(Read(m_graph, "AddTrace(NoSuchName)", value), 0);
    EXPECT_EQ(Read(m_graph, "AddTrace()", value), 0);
    EXPECT_EQ(Assign(m_graph, "AddTrace", "X"), 0);
    // Still one trace: neither the two failed calls nor the assignment added anything.
    EXPECT_EQ(m_graph.Traces.size(), 1u);

    ASSERT_EQ(Read(m_graph, "DeleteAllTraces()", value), 1);
    EXPECT_TRUE(m_graph.Traces.empty());
    EXPECT_EQ(Read(m_graph, "PrintGraph()", value), 1) << "succeeds with or without a chart";
}

TEST_F(GraphMembersTest, MarkerXInScriptUnits) {
    CValue value;
    // Date-and-time X axis (the default): program time in, a date stored, time out.
    ASSERT_EQ(Assign(m_graph, "MarkerA_X", 1e9), 1);
    // Going by the formula in graph_model_test.cpp, 1e9 seconds is 1e9 / 86400 + 25569, about day
    // 37143.07. Doubles of that size are some 7e-12 days apart, or 6e-7 seconds, so the way back
    // is compared with a tolerance.
    EXPECT_DOUBLE_EQ(m_graph.m_markerA.m_dX, TimeToDate(1e9));
    ASSERT_EQ(Read(m_graph, "MarkerA_X", value), 1);
    EXPECT_NEAR(value.GetNumber(), 1e9, 1e-3);

    // A linear X axis stores the number itself.
    m_graph.Axes[12]->PlottingStyle = kPlotLinear;
    ASSERT_EQ(Assign(m_graph, "PeakMarkerB_X", 42.5), 1);
    EXPECT_EQ(m_graph.m_peakMarkerB.m_dX, 42.5);
    ASSERT_EQ(Read(m_graph, "PeakMarkerB_X", value), 1);
    EXPECT_EQ(value.GetNumber(), 42.5);

    // Without an X axis values pass unconverted.
    m_graph.Axes[12]->PlottingStyle = kPlotDateTime;
    // The style was put back to date-and-time first, so an unchanged 7 can only be due to the
    // missing X axis and not to a linear one.
    m_graph.Axes[12]->m_bXAxis = 0;
    ASSERT_EQ(Assign(m_graph, "MarkerB_X", 7), 1);
    EXPECT_EQ(m_graph.m_markerB.m_dX, 7);
}

// A graph whose lock a test can see, and a trace that records, when its code is dropped,
// whether another thread could take that lock then.
class CLockedGraph : public CGraphComponent {
public:
    CSectionLock& GraphLock() { return m_graphLock; }
};

class CProbeTrace : public CTrace {
public:
    // The attempt runs on a second thread because a lock that admits its owner again would look
    // free from the writing thread. std::launch::async forces that thread, and get() waits for it,
    // so lockHeld is settled before the base class goes on. The lock pointer must be set before
    // the first write.
    void OnMemberChanged() override {
        lockHeld = std::async(std::launch::async, [this] {
                       if (!lock->TryLock()) return true;
                       lock->Unlock();
                       return false;
                   }).get();
        CTrace::OnMemberChanged();
    }
    CSectionLock* lock = nullptr;
    bool lockHeld = false;
};

// Writes to the trace through both SetMember and SetOuterMember and checks that the graph lock is
// held at the moment the trace is told of the change.
TEST(GraphMemberLock, TextWritesDropCodeUnderTheGraphLock) {
    CLockedGraph graph;
    graph.InitProperties();
    auto* probe = new CProbeTrace;
    probe->SetName("T");
    probe->lock = &graph.GraphLock();
    graph.Traces.push_back(probe);

    ASSERT_EQ(Assign(graph, "T.strYExpression", "Pressure * 2"), 1);
    EXPECT_EQ(probe->YExpression.m_strText, "Pressure * 2");
    EXPECT_TRUE(probe->lockHeld);

    // Reset, or the result of the first write would let the second check pass by itself.
    probe->lockHeld = false;
    CChannelSpecifier spec;
    spec.SetText("T.strLabel");
    CValue text;
    text.SetString("L");
    std::string error;
    ASSERT_EQ(graph.SetOuterMember(spec, text, error), 1);
    EXPECT_TRUE(probe->lockHeld) << "event code of the graph writes under the lock too";
}

// A chart that notes how often and on which thread its print window was asked for, and
// whether another thread (a page image) could take the graph lock meanwhile.
class CPrintWatch : public kvchart::CChartCallLog {
public:
    CPrintWatch() : CChartCallLog(nullptr) {}
    // Only records the request and does not call the base. The count is raised last, so whoever
    // sees the new number also sees the two flags that belong to it.
    void ShowPrintWindow(kvchart::HChart) override {
        onGuiThread = IsGuiThread();
        lockFree = std::async(std::launch::async, [this] {
                       if (!lock->TryLock()) return false;
                       lock->Unlock();
                       return true;
                   }).get();
        ++shown;
    }
    CSectionLock* lock = nullptr;
    std::atomic<int> shown{0};
    bool onGuiThread = false;
    bool lockFree = false;
};

// Covers three cases in turn: a call on the GUI thread opens the window before it returns, a call
// from another thread waits for a GUI turn, and a request whose graph has left the page by then is
// dropped.
TEST(GraphPrintWindow, OpensOnTheGuiThreadWithTheGraphLockFree) {
    CObjectRegistry registry;
    CPrintWatch watch;
    // Shared with the page later on. The test's own pointer keeps the graph alive after
    // DeleteComponent, so the last case depends on page membership and not on the graph's
    // lifetime.
    auto graph = std::make_shared<CLockedGraph>();
    graph->SetChartApi(&watch);
    graph->InitProperties();
    graph->CreateChartWindow();
    // Must be set before the first PrintGraph call, since ShowPrintWindow uses the pointer
    // unchecked.
    watch.lock = &graph->GraphLock();

    CValue value;
    EXPECT_EQ(Read(*graph, "PrintGraph()", value), 1);
    EXPECT_EQ(watch.shown.load(), 1);
    EXPECT_TRUE(watch.onGuiThread);
    EXPECT_TRUE(watch.lockFree);

    // From a script's thread the GUI thread opens it, if a page still has the graph then.
    CControlDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const std::shared_ptr<CPage> page = HoldAllPages(doc).front();
    page->AddComponent(graph);
    // join() blocks the GUI thread until the script ends, so PrintGraph has to answer 1 without
    // waiting for the window; waiting would hang here.
    const auto askFromScript = [&] {
        std::thread script([&] {
            CValue answer;
            EXPECT_EQ(Read(*graph, "PrintGraph()", answer), 1);
        });
        script.join();
    };
    // Stands in for one pass of the event loop: it runs the queued main-thread calls, then
    // delivers posted Qt events.
    const auto runGuiTurn = [] {
        RunMainThreadCalls();
        QCoreApplication::sendPostedEvents();
    };
    askFromScript();
    EXPECT_EQ(watch.shown.load(), 1) << "not on the script's thread";
    runGuiTurn();
    EXPECT_EQ(watch.shown.load(), 2);
    EXPECT_TRUE(watch.onGuiThread);
    EXPECT_TRUE(watch.lockFree);

    // The request is made while the page still holds the graph and the graph is removed before the
    // GUI turn, so the count stays at 2.
    askFromScript();
    ASSERT_TRUE(page->DeleteComponent(graph.get()));
    runGuiTurn();
    EXPECT_EQ(watch.shown.load(), 2);
}

} // namespace
