// A compiled list that has been evaluated before keeps what it learnt (bound names, a
// document channel's row) and may take a shorter road from then on. Whatever changes in
// between, it must answer exactly what a freshly compiled list of the same text answers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/global_constants.h"
#include "expr/value.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/support/channel_with_value.h"

namespace {

// The result with its times and add count, or the failure with its message.
std::string Describe(int ok, const CValue& result, const std::string& error) {
    if (!ok) return "error: " + error;
    CValue shown;
    shown.Copy(result);
    std::string text = shown.FormatDisplay(-1, 0) + " times";
    for (double time : result.Times()) text += " " + std::to_string(time);
    return text + " adds " + std::to_string(result.GetAddCount());
}

using Evaluate = std::function<int(CFormulaList&, CValue&, std::string&)>;
// How a warm list is evaluated, by its place among the texts (fresh lists always take
// the general road).
using EvaluateWarm = std::function<int(size_t, CFormulaList&, CValue&, std::string&)>;

// Evaluates the warm lists and fresh lists of the same texts and compares them.
class CWarmAndFresh {
public:
    CWarmAndFresh(std::vector<std::string> texts, Evaluate evaluate, EvaluateWarm evaluateWarm = nullptr)
        : m_texts(std::move(texts)), m_evaluate(std::move(evaluate)), m_evaluateWarm(std::move(evaluateWarm)),
          m_warm(m_texts.size()) {
        std::string error;
        for (size_t i = 0; i < m_texts.size(); ++i) EXPECT_TRUE(CompileExpression(m_texts[i], m_warm[i], error));
    }
    ~CWarmAndFresh() {
        for (CFormulaList& list : m_warm) DeleteFormulaItems(list);
    }

    // Each warm list, evaluated twice, answers as a fresh list does.
    void Check(const std::string& step) {
        for (size_t i = 0; i < m_texts.size(); ++i) {
            CFormulaList fresh;
            std::string error;
            ASSERT_TRUE(CompileExpression(m_texts[i], fresh, error));
            CValue result;
            const int ok = m_evaluate(fresh, result, error);
            const std::string expected = Describe(ok, result, error);
            DeleteFormulaItems(fresh);
            for (int round = 0; round < 2; ++round) {
                CValue warm;
                error.clear();
                const int warmOk =
                    m_evaluateWarm ? m_evaluateWarm(i, m_warm[i], warm, error) : m_evaluate(m_warm[i], warm, error);
                EXPECT_EQ(Describe(warmOk, warm, error), expected) << step << ": " << m_texts[i];
            }
        }
    }

private:
    std::vector<std::string> m_texts;
    Evaluate m_evaluate;
    EvaluateWarm m_evaluateWarm;
    std::vector<CFormulaList> m_warm;
};

class WarmDocument : public testing::Test {
protected:
    void SetUp() override {
        CConnectionList& connections = m_doc.GetConnectionList();
        connections.AddLocalConnection();
        connections.SetDefaultConnection("Local");
        ASSERT_TRUE(connections.FindConnection("Local", m_local));
        SetHistory("a", {3, 4, 5});
        SetHistory("b", {0.5});
    }
    void TearDown() override {
        GetGlobalConstants().RemoveAll();
        DefineTruthConstants();
    }

    // The channel (added when missing) holds the numbers, newest first, one time each.
    void SetHistory(const std::string& name, const std::vector<double>& numbers) {
        SetChannelHistory(m_local->GetChannelList(), "Local", name, numbers);
    }

    CObjectRegistry m_registry; // a sequence's user functions are kept in it
    CControlDoc m_doc;
    CConnection* m_local = nullptr;
};

TEST_F(WarmDocument, ChannelRowsFollowEveryChangeOfTheDocument) {
    // A statistic of a bare channel name reads the history in place once warm, and one of
    // constant subset bounds (rows in order or reversed, past the end, one row, a time
    // window) copies the rows without the long name lookup; either, alone or inside
    // arithmetic, then runs as a step of the list's number program.
    CWarmAndFresh lists({"a[0]*b[0] + a[1]/2 - sin(b[0])", "a[2] + 1", "a[3]", "Abs(a[0]) * 2", "a + b[0]",
                         "Mean(a)", "Max(a)*2 + Min(b)", "StdDev(a)", "Sum(a[0,1])", "Mean(a.Time)",
                         "Mean(a[1,2])", "Max(a[2,0])", "Sum(a[0,9])", "Min(a[1])", "Variance(a[5,7])",
                         "Mean(a[1699999998,1700000000])", "Sum(a[0,x])", "Max(a[1,6])", "Min(a[3,9])",
                         "StdDev(a[0,4])", "Mean(a[2,200])", "Abs(Mean(a[0,2])) * 2 + Max(a[1,6])",
                         "Mean(a[0,1]) - Min(a) / Sum(a[3,9])", "Min(a[0,2]) + b[0]"},
                        [](CFormulaList& list, CValue& result, std::string& error) {
                            return EvaluateFormulaInDocument(&list, nullptr, result, &error);
                        });
    lists.Check("first");
    CChannelList& channels = m_local->GetChannelList();
    CConnectionList& connections = m_doc.GetConnectionList();
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"new history", [&] { SetHistory("a", {7, 8, 9, 10}); }},
        {"history as text", [&] {
             CValue text;
             text.SetString("seven", 1.7e9);
             channels.SetChannelHistory("a", text);
         }},
        {"history of two columns", [&] {
             CValue row;
             row.SetFromDoubleArrays({1, 2}, 1, 2, 1);
             channels.SetChannelHistory("a", row);
         }},
        {"a wrapped ring", [&] {
             // Fifteen readings into ten slots: the newest row is not in the first slot.
             CValue reading;
             for (int i = 0; i < 15; ++i) {
                 reading.SetNumber(std::sin(i) * i, 1.7e9 + i);
                 channels.FindByName("a")->NewData(reading, m_local);
             }
         }},
        {"history back", [&] { SetHistory("a", {3, 4, 5}); }},
        {"history emptied", [&] { channels.ClearHistory("a"); }},
        {"history back again", [&] { SetHistory("a", {3, 4, 5}); }},
        {"channel removed", [&] { channels.RemoveChannel("a"); }},
        {"channel added again", [&] { SetHistory("a", {6, 5, 4}); }},
        {"channel renamed", [&] {
             CChannel* a = channels.FindByName("a");
             a->Rename("renamed");
             SetHistory("renamed", {1});
         }},
        {"another channel takes the name", [&] { SetHistory("a", {2, 1, 0}); }},
        {"a connection of that name", [&] { connections.AddConnection("a", "Not Used", 1, 1, ""); }},
        {"the connection deleted", [&] { connections.DeleteConnection("a"); }},
        {"a global variable of that name", [&] { DeclareNumberVariable(connections.GetGlobalVariables(), "a", 11); }},
        {"the global variable removed", [&] { connections.GetGlobalVariables().RemoveAll(); }},
        {"a sequence of that name", [&] { m_local->GetSequenceList().AddSequence("a"); }},
        {"the sequence deleted", [&] { m_local->GetSequenceList().DeleteSequence("a"); }},
        {"a sequence renamed to that name", [&] {
             m_local->GetSequenceList().AddSequence("s");
             m_local->GetSequenceList().RenameSequence("s", "a");
         }},
        {"the sequence renamed away", [&] { m_local->GetSequenceList().RenameSequence("a", "s"); }},
        {"a sequence's function of that name", [&] {
             m_local->GetSequenceList().FindSequence("s")->DefineFunction("a", "return 5", 1);
         }},
        {"the function removed", [&] { m_local->GetSequenceList().FindSequence("s")->RemoveFunction("a"); }},
        {"another default connection", [&] { connections.SetDefaultConnection("V"); }},
        {"the default connection back", [&] { connections.SetDefaultConnection("Local"); }},
        {"a constant of that name", [&] { DefineGlobalConstant("a", 100); }},
    };
    for (const auto& [name, change] : steps) {
        change();
        lists.Check(name);
    }
}

// A scope that binds "x" and "y" to values it keeps.
class CBoundXY : public CDocExposer, public CBindingScope {
public:
    CValue x, y;
    uint64_t generation = NewBindingGeneration();
    const CValue* BindName(const CChannelSpecifier& reference) override {
        const std::string name = reference.GetBaseText();
        return name == "x" ? &x : name == "y" ? &y : nullptr;
    }
    uint64_t GetBindingGeneration() const override { return generation; }
};

// Which operand's time and add count a result carries depends on the order of the names
// and on which of them has a time; comparisons answer NaN operands as their rules do.
const std::vector<std::string> kBoundTexts = {"x*3 + 1 - sin(x)", "Abs(x) / x", "!x", "x[0] + 2",
                                              "(x + 1) * (x - 1) > 2", "x - y", "y - x", "(y + 1) * (x / 4) - y / 3",
                                              "SetBit(y, x) - Abs(x)", "x < y", "x > y", "x >= 0.25", "y <= x",
                                              "x == x", "x != y", "x", "y", "7", "x + 2", "x / 4", "2 - y",
                                              "6 * x", "x * y", "y / x", "x + y", "1 + 2"};

// Takes the scope binding "x" (2) and "y" (3) through every shape of value, checking the
// lists after each change.
void CheckBoundShapes(CBoundXY& scope, CWarmAndFresh& lists) {
    scope.x.SetNumber(2);
    scope.y.SetNumber(3);
    lists.Check("number");
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"number with a time", [&] { scope.x.SetNumber(-4, 1.7e9); }},
        {"counted number", [&] { scope.x.SetAddCount(5); }},
        {"the other with a time and a count", [&] {
             scope.y.SetNumber(8, 1.6e9);
             scope.y.SetAddCount(2);
         }},
        {"array", [&] { scope.x.SetFromDoubleArrays({1, 2, 3}, 3, 1, 1); }},
        {"text", [&] { scope.x.SetString("text"); }},
        {"empty", [&] { scope.x.Clear(); }},
        {"number again", [&] { scope.x.SetNumber(0.25); }},
        {"not a number", [&] { scope.x.SetNumber(std::nan("")); }},
        {"a new binding generation", [&] {
             scope.x.SetNumber(5, 1.5e9);
             scope.generation = NewBindingGeneration();
         }},
        {"a constant of the name", [&] { DefineGlobalConstant("x", 9); }},
    };
    for (const auto& [name, change] : steps) {
        change();
        lists.Check(name);
    }
    GetGlobalConstants().RemoveAll();
    DefineTruthConstants();
}

TEST(WarmScope, BoundValuesOfEveryShape) {
    CBoundXY scope;
    CWarmAndFresh lists(kBoundTexts, [&](CFormulaList& list, CValue& result, std::string& error) {
        return EvaluateFormula(&list, nullptr, result, &scope, &error);
    });
    CheckBoundShapes(scope, lists);
}

// A script statement runs its list's warm number program through a handle it keeps, at
// the binding generation it knows, and takes the general road when that does not answer;
// a short program (one operator on two operands, or one operand) may answer from the
// handle itself first.
TEST(WarmScope, AStatementsHandleAnswersAsTheGeneralRoad) {
    for (const bool shortFirst : {false, true}) {
        SCOPED_TRACE(shortFirst ? "the short road first" : "the handle's program");
        CBoundXY scope;
        const Evaluate general = [&](CFormulaList& list, CValue& result, std::string& error) {
            return EvaluateFormula(&list, nullptr, result, &scope, &error);
        };
        std::vector<CWarmProgram> handles(kBoundTexts.size());
        CWarmAndFresh lists(kBoundTexts, general, [&](size_t i, CFormulaList& list, CValue& result, std::string& error) {
            SNumberResult number;
            const uint64_t generation = scope.GetBindingGeneration();
            const bool answered =
                (shortFirst &&
                 handles[i].RunShort(scope, generation, GetGlobalConstants().GetNameGeneration(), number)) ||
                EvaluateNumberProgram(list, scope, generation, number, handles[i]);
            if (!answered) return general(list, result, error);
            result.SetSingleNumber(number.number, number.hasTime ? &number.time : nullptr);
            result.SetAddCount(number.addCount);
            return 1;
        });
        CheckBoundShapes(scope, lists);
    }
}

} // namespace
