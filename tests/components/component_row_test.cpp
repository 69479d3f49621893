// A component expression that is one channel row is read through a binding kept between
// draws. Whatever changes in between (the channel, the document's names, the component's
// own names), it must answer exactly what the long road answers for the same text, and a
// binding left behind by a removed or renamed channel must never be followed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "components/component_expression.h"
#include "components/value_component.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "expr/compiler.h"
#include "expr/global_constants.h"
#include "expr/value.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/components/component_fixture.h"
#include "tests/support/channel_with_value.h"

namespace {

std::string Describe(bool ok, const CValue& result) {
    if (!ok) return "failed";
    CValue shown;
    shown.Copy(result);
    std::string text = shown.FormatDisplay(-1, 0) + " times";
    for (double time : result.Times()) text += " " + std::to_string(time);
    return text + " adds " + std::to_string(result.GetAddCount());
}

class ComponentRowTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", m_local));
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("V", m_virtuals));
        SetHistory("a", {3, 4, 5});
        SetHistory("b", {0.5});
        // A virtual channel that calculates its rows from the others.
        CVChannel sum;
        sum.Name = "s";
        sum.Expression = "a[0] + b[0]";
        ASSERT_TRUE(m_virtuals->GetChannelList().AddOrUpdateChannel(sum, "V"));
    }
    void TearDown() override {
        GetGlobalConstants().RemoveAll();
        DefineTruthConstants();
        ComponentTest::TearDown();
    }
    // The channel (added when missing) holds the numbers, newest first, one time each.
    void SetHistory(const std::string& name, const std::vector<double>& numbers) {
        SetChannelHistory(m_local->GetChannelList(), "Local", name, numbers);
    }
    // Each kept expression, evaluated twice through its row read, answers as the same text
    // compiled afresh answers the long way.
    void Check(const std::string& step) {
        for (auto& each : m_kept) {
            SKept& kept = *each;
            CFormulaList fresh;
            CValue expected;
            const bool ok = EvaluateComponentExpression(m_component, kept.text, fresh, expected);
            DeleteFormulaItems(fresh);
            for (int round = 0; round < 2; ++round) {
                CValue result;
                const bool warmOk = EvaluateComponentExpression(m_component, kept.text, kept.compiled, result, &kept.row);
                EXPECT_EQ(Describe(warmOk, result), Describe(ok, expected)) << step << ": " << kept.text;
            }
        }
    }
    // Whether the text's row is read through its binding now.
    bool ReadsRow(size_t index) {
        double number = 0, time = 0;
        bool hasTime = false;
        return ReadComponentRow(m_component, m_kept[index]->compiled, m_kept[index]->row, number, time, hasTime);
    }

    struct SKept {
        explicit SKept(std::string t) : text(std::move(t)) {}
        ~SKept() { DeleteFormulaItems(compiled); }
        std::string text;
        CFormulaList compiled;
        SComponentRowRead row;
    };
    CConnection* m_local = nullptr;
    CConnection* m_virtuals = nullptr;
    CDisplayValueComponent m_component;
    std::vector<std::unique_ptr<SKept>> m_kept = [] {
        std::vector<std::unique_ptr<SKept>> kept;
        for (const char* text : {"a[0]", "a[2]", "a[3]", "b[0]", "A[0]", "a[0] + 1", "Precision[0]", "V.a[0]",
                                 "Local.a[0]", "local.A[2]", "V.s[0]", "V.s[1]", "s[0]", "Local.s[0]", "Local.b.c[0]",
                                 "Precision.a[0]", "Var.a[0]"})
            kept.push_back(std::make_unique<SKept>(text));
        return kept;
    }();
};

TEST_F(ComponentRowTest, ARowReadFollowsEveryChangeOfTheDocumentAndTheComponent) {
    Check("first");
    EXPECT_TRUE(ReadsRow(0));
    EXPECT_TRUE(ReadsRow(4));
    EXPECT_FALSE(ReadsRow(6)); // the component's own member
    EXPECT_TRUE(ReadsRow(8));  // after the connection's name
    EXPECT_TRUE(ReadsRow(10)); // a virtual channel's calculation
    EXPECT_FALSE(ReadsRow(15)); // the component's own member comes first
    CChannelList& channels = m_local->GetChannelList();
    CConnectionList& connections = m_doc.GetConnectionList();
    NameChangeSteps steps = ChannelNameChangeSteps(channels, "Local");
    steps.insert(steps.end(), {
        {"a global variable of that name", [&] { DeclareNumberVariable(connections.GetGlobalVariables(), "a", 11); }},
        {"the global variable removed", [&] { connections.GetGlobalVariables().RemoveAll(); }},
        {"a sequence of that name", [&] { m_local->GetSequenceList().AddSequence("a"); }},
        {"the sequence deleted", [&] { m_local->GetSequenceList().DeleteSequence("a"); }},
        {"another default connection", [&] { connections.SetDefaultConnection("V"); }},
        {"the default connection back", [&] { connections.SetDefaultConnection("Local"); }},
        {"a local variable of that name", [&] { DeclareNumberVariable(m_component.m_localVariables, "a", 12); }},
        {"the local variable removed", [&] { m_component.m_localVariables.RemoveAll(); }},
        {"a script function of that name", [&] { m_component.DefineFunction("a", "return 13", 1); }},
        {"the script function removed", [&] { m_component.RemoveFunction("a"); }},
        {"the names go to another connection", [&] { m_component.SetScope("V"); }},
        {"back to the global names", [&] { m_component.SetScope(""); }},
        {"the virtual channel calculates otherwise", [&] {
             CVChannel* sum = dynamic_cast<CVChannel*>(m_virtuals->GetChannelList().FindByName("s"));
             ASSERT_NE(sum, nullptr);
             sum->Expression = "a[0] * 2";
             DeleteFormulaItems(sum->ExpressionCode);
         }},
        {"a global variable named as the connection", [&] { DeclareNumberVariable(connections.GetGlobalVariables(), "Local", 14); }},
        {"that global variable removed", [&] { connections.GetGlobalVariables().RemoveAll(); }},
        {"a sequence of the virtual channel's name", [&] { m_virtuals->GetSequenceList().AddSequence("s"); }},
        {"that sequence deleted", [&] { m_virtuals->GetSequenceList().DeleteSequence("s"); }},
        {"the connection renamed", [&] { m_local->SetName("Moved"); }},
        {"the connection's name back", [&] { m_local->SetName("Local"); }},
        {"a local variable named as the connection", [&] { DeclareNumberVariable(m_component.m_localVariables, "V", 15); }},
        {"that local variable removed", [&] { m_component.m_localVariables.RemoveAll(); }},
        {"the virtual channel removed", [&] { m_virtuals->GetChannelList().RemoveChannel("s"); }},
        {"a constant of that name", [&] { DefineGlobalConstant("a", 100); }},
    });
    for (const auto& [name, change] : steps) {
        change();
        Check(name);
        if (name == "the default connection back") EXPECT_TRUE(ReadsRow(0));
        // A script function added later takes the bound name over (Check: its answer), and
        // the row is read through its binding again once the function is gone.
        if (name == "a script function of that name") EXPECT_FALSE(ReadsRow(0));
        if (name == "the script function removed") EXPECT_TRUE(ReadsRow(0));
        if (name == "the connection's name back") EXPECT_TRUE(ReadsRow(8));
        if (name == "that sequence deleted") EXPECT_TRUE(ReadsRow(10));
    }
    EXPECT_FALSE(ReadsRow(0)); // the constant comes first
}

TEST_F(ComponentRowTest, ATextOfAnotherFormWithTheSameNameAndRowIsNotReadThroughTheBinding) {
    // The text is edited in place, as the component's expression is: its compiled form
    // goes, the kept row read stays.
    SKept& kept = *m_kept[0];
    Check("bound");
    ASSERT_TRUE(ReadsRow(0));
    for (const char* text : {"a[0,1]", "a[0,2]", "a[0]"}) {
        kept.text = text;
        DeleteFormulaItems(kept.compiled);
        Check(text);
    }
    EXPECT_TRUE(ReadsRow(0)); // bound again once the text is one row again
}

} // namespace
