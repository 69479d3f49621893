// A trace's Y expression that is a bare channel name is read through a binding kept
// between renders. Whatever changes in between (the channel, the document's names, the
// graph's own names and children), it must answer exactly what evaluating the same text
// afresh in the trace's scope answers, and a binding left behind by a removed or renamed
// channel must never be followed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "expr/global_constants.h"
#include "graphs/axis.h"
#include "graphs/graph_expression.h"
#include "scripting/variable_list.h"
#include "sequences/sequence_list.h"
#include "tests/graphs/graph_fixture.h"
#include "tests/support/channel_with_value.h"

namespace {

namespace prop = kvchart::prop;

std::string Describe(bool ok, const CValue& result) {
    if (!ok) return "failed";
    CValue shown;
    shown.Copy(result);
    shown.Unroll();
    std::string text = shown.FormatDisplay(-1, 0) + " times";
    for (double time : shown.Times()) text += " " + std::to_string(time);
    return text;
}

class GraphHistoryReadTest : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        m_graph.InitProperties(); // its members, as a graph on a page has them
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", m_local));
        SetHistory("a", {3, 4, 5});
    }
    void TearDown() override {
        GetGlobalConstants().RemoveAll();
        DefineTruthConstants();
        GraphFixture::TearDown();
    }
    void SetHistory(const std::string& name, const std::vector<double>& numbers) {
        SetChannelHistory(m_local->GetChannelList(), "Local", name, numbers);
    }
    // The kept read, twice, answers as the text evaluated afresh in the trace's scope; as
    // the render does, the evaluation stands in where the read does not answer.
    void Check(const std::string& step) {
        CValue noX;
        CTraceYScope scope(m_graph, noX);
        CGraphExpression fresh(m_expression.m_strText);
        CValue expected;
        const bool ok = EvaluateGraphExpression(fresh, scope, &noX, expected);
        for (int round = 0; round < 2; ++round) {
            CValue result;
            bool warmOk = ReadGraphChannelHistory(m_graph, m_expression, m_read, result);
            if (!warmOk) warmOk = EvaluateGraphExpression(m_expression, scope, &noX, result);
            EXPECT_EQ(Describe(warmOk, result), Describe(ok, expected)) << step;
        }
    }
    bool ReadsHistory() {
        CValue result;
        return ReadGraphChannelHistory(m_graph, m_expression, m_read, result);
    }

    CConnection* m_local = nullptr;
    CGraphExpression m_expression{"a"};
    SGraphHistoryRead m_read;
};

TEST_F(GraphHistoryReadTest, TheReadFollowsEveryChangeOfTheDocumentAndTheGraph) {
    Check("first");
    EXPECT_TRUE(ReadsHistory());
    CChannelList& channels = m_local->GetChannelList();
    CConnectionList& connections = m_doc.GetConnectionList();
    CTrace* trace = nullptr;
    NameChangeSteps steps = ChannelNameChangeSteps(channels, "Local");
    steps.insert(steps.end(), {
        {"a global variable of that name", [&] { DeclareNumberVariable(connections.GetGlobalVariables(), "a", 11); }},
        {"the global variable removed", [&] { connections.GetGlobalVariables().RemoveAll(); }},
        {"a sequence of that name", [&] { m_local->GetSequenceList().AddSequence("a"); }},
        {"the sequence deleted", [&] { m_local->GetSequenceList().DeleteSequence("a"); }},
        {"another default connection", [&] { connections.SetDefaultConnection("V"); }},
        {"the default connection back", [&] { connections.SetDefaultConnection("Local"); }},
        {"a trace of that name", [&] {
             trace = AddTrace("b");
             trace->SetName("A");
         }},
        {"the trace renamed", [&] { trace->SetName("b"); }},
        {"a trace's member named so", [&] {
             m_expression.m_strText = "b.strYExpression";
             m_expression.Discard();
         }},
        {"the text names the channel again", [&] { m_expression.m_strText = "a"; m_expression.Discard(); }},
        {"an axis of that name", [&] { LeftAxis1().SetName("a"); }},
        {"the axis renamed", [&] { LeftAxis1().SetName("LeftAxis1"); }},
        {"a local variable of that name", [&] { DeclareNumberVariable(m_graph.m_localVariables, "a", 12); }},
        {"the local variable removed", [&] { m_graph.m_localVariables.RemoveAll(); }},
        {"a script function of that name", [&] { m_graph.DefineFunction("a", "return 13", 1); }},
        {"the script function removed", [&] { m_graph.RemoveFunction("a"); }},
        {"the names go to another connection", [&] { m_graph.SetScope("V"); }},
        {"back to the global names", [&] { m_graph.SetScope(""); }},
        {"the text names the graph's member", [&] {
             SetHistory("MarkerA_Valid", {5, 6});
             m_expression.m_strText = "MarkerA_Valid";
             m_expression.Discard();
         }},
        {"the text names the channel again", [&] { m_expression.m_strText = "a"; m_expression.Discard(); }},
        {"a constant of that name", [&] { DefineGlobalConstant("a", 100); }},
    });
    for (const auto& [name, change] : steps) {
        change();
        Check(name);
        if (name == "the default connection back" || name == "a trace of that name" ||
            name == "an axis of that name" || name == "back to the global names")
            EXPECT_TRUE(ReadsHistory()) << name;
        if (name == "a local variable of that name" || name == "a script function of that name" ||
            name == "the text names the graph's member")
            EXPECT_FALSE(ReadsHistory()) << name;
    }
    EXPECT_FALSE(ReadsHistory()); // the constant comes first
}

// The render hands the chart the channel's rows read through the binding as it hands them
// when the channel is reached by the long road ("Local.a", a name no binding takes).
TEST_F(GraphHistoryReadTest, ARenderThroughTheBindingHandsTheChartWhatTheLongRoadHands) {
    SetHistory("a", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    CTrace* trace = AddTrace("a");
    DataPass();
    CValue read;
    ASSERT_TRUE(ReadGraphChannelHistory(m_graph, trace->YExpression, trace->m_yRead, read));
    const std::vector<double> x = Last(prop::kXData), y = Last(prop::kYData);
    trace->YExpression.m_strText = "Local.a";
    trace->YExpression.Discard();
    ASSERT_FALSE(ReadGraphChannelHistory(m_graph, trace->YExpression, trace->m_yRead, read));
    DataPass();
    EXPECT_EQ(Last(prop::kXData), x);
    EXPECT_EQ(Last(prop::kYData), y);
    EXPECT_EQ(y.size(), 10u);
}

} // namespace
