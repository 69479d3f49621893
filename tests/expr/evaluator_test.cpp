#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "core/object_registry.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/global_constants.h"
#include "expr/value.h"
#include "scripting/variable_list.h"
#include "tests/expr/eval_support.h"

namespace {

// A scope that answers its own names instead of forwarding them to the document.
class CTestScope : public CDocExposer {
public:
    // Handle values the scope hands out under the names "object", "objects" ...
    std::vector<std::pair<std::string, CValue*>> handles;

    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        ++lookups;
        std::string name;
        spec.GetNextSegment(name);
        if (name == "a") {
            value.SetNumber(5);
            return 1;
        }
        if (name == "column") {
            value.SetFromDoubleArrays({1, 2, 3, 4}, 4, 1, 1);
            return 1;
        }
        if (name == "text") {
            value.SetString("hello");
            return 1;
        }
        if (name == "first") // a call: answers its first argument, evaluated here
            return spec.EvaluateIndex(0, 0, value, nullptr, this, &error) ? 1 : 0;
        if (name == "broken") {
            error = "broken cannot be read";
            return 0;
        }
        for (auto& [handleName, handleValue] : handles)
            if (name == handleName) {
                value.Copy(*handleValue);
                return 1;
            }
        return 0; // unknown: fails without a message
    }
    int lookups = 0;
};

TEST(Evaluator, ConstantsInputsAndStack) {
    DefineTruthConstants();
    CTestScope scope;
    CValue input;
    input.SetFromDoubleArrays({7, 8}, 2, 1, 1);
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1", "1"},
        {"1, 2", "2"}, // values below the top are dropped
        {"'abc'", "abc"},
        {"\"@Greeting\"", "Greeting"}, // a translation key loses its "@" while translation is off
        {"{1,2,3}", "{1, 2, 3}"},
        {"{{1,2},{3,4}}", "{{1, 2}, {3, 4}}"},
        {"true", "1"},
        {"false", "0"},
        {"a", "5"},
        {"text", "hello"},
        {"first(a)", "5"},
        {"first({1,2})", "{1, 2}"},
        {"Value", "{7, 8}"},
        {"value", "{7, 8}"},
        {"(column)[1]", "2"},
        {"(column)[1,2]", "{2, 3}"},
        {"(Value)[1]", "8"},
        {"broken", "error: broken cannot be read"},
        {"(column)[broken]", "error: broken cannot be read"},
        {"@x + 1", "error: Invalid use of a pointer"},
        {"(a).Level", "error: Invalid object reference"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalText(c.text, &scope, &input), c.expected) << c.text;
}

TEST(Evaluator, BuiltinsGetTheirArgumentsByCount) {
    CTestScope scope;
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"SpeedLight()", "299792460"},             // no argument: a named constant
        {"Abs(-2)", "2"},                          // one
        {"Left('abcdef', 2)", "ab"},               // two
        {"Mid('abcdef', 1, 2)", "bc"},             // three
        {"Sin(1, 2, 3)", ""},                      // three to a code without meaning there: empty
        {"Concat({1,2}, {3}, a)", "{1, 2, 3, 5}"}, // any number, evaluated by the caller
        {"Concat({1}, broken, {2})", "1"},         // a failed argument is used as it was left
        {"Format('%g|%s', 2.5, text)", "2.5|hello"},
        {"1 - a * 2", "-9"}, // operators: the deepest value comes first
        {"Abs(broken)", "error: broken cannot be read"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalText(c.text, &scope), c.expected) << c.text;
}

TEST(Evaluator, FailuresAndTheirMessages) {
    CTestScope scope;
    std::string error = "before";
    CValue result;
    // No list, an empty list, no input.
    EXPECT_EQ(EvaluateFormula(nullptr, nullptr, result, &scope, &error), 0);
    EXPECT_EQ(error, "C1067 No formula to convert");
    CFormulaList empty;
    error = "before";
    EXPECT_EQ(EvaluateFormula(&empty, nullptr, result, &scope, &error), 0);
    EXPECT_EQ(error, "before");
    EXPECT_EQ(
        EvalText("Value", &scope),
        "error: C1068 'Value' found in expression.  'Value' can only be used in conversion or graph trace "
        "expressions");
    // A name nobody knows fails without a message of its own; a subset that selects no
    // rows fails without a message.
    for (const char* text : {"nobody", "(column)[10]"}) {
        CFormulaList list;
        ASSERT_TRUE(CompileExpression(text, list, error));
        error = "before";
        EXPECT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 0) << text;
        EXPECT_EQ(error, "before") << text;
        // Messages may also be dropped.
        EXPECT_EQ(EvaluateFormula(&list, nullptr, result, &scope, nullptr), 0) << text;
        DeleteFormulaItems(list);
    }
    // Operators take their operands from the stack: a bare operator finds none.
    CFormulaList list;
    auto item = std::make_unique<CFormulaCode>();
    item->SetKind(kItemOperator);
    item->SetCode(32);
    list.push_back(item.release());
    EXPECT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 0);
    EXPECT_EQ(error, "C1070 Not enough parameters for the given operator");
    DeleteFormulaItems(list);
    // A member of the value on top of the stack finds no value.
    item = std::make_unique<CFormulaCode>();
    item->SetKind(kItemReference);
    item->GetReference().SetCompiledName(".Level", true, false);
    list.push_back(item.release());
    EXPECT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 0);
    EXPECT_EQ(error, "Invalid object reference");
    DeleteFormulaItems(list);
    // A subset with nothing below it, and a list that leaves nothing on the stack.
    item = std::make_unique<CFormulaCode>();
    item->SetKind(kItemSubset);
    list.push_back(item.release());
    EXPECT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 0);
    EXPECT_EQ(error, "C1069 Nothing to subset");
    list.front()->SetKind(99); // unknown kinds are skipped
    EXPECT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 0);
    EXPECT_EQ(error, "C1071 Too many parameters");
    DeleteFormulaItems(list);
}

TEST(Evaluator, NamesResolveConstantsFirstThenTheScope) {
    CTestScope scope;
    DefineGlobalConstant("a", 42);
    EXPECT_EQ(EvalText("a", &scope), "42");
    EXPECT_EQ(scope.lookups, 0);
    EXPECT_EQ(EvalText("column", &scope), "{1, 2, 3, 4}");
    EXPECT_EQ(scope.lookups, 1);
    // The constant goes: the scope's "a" is read by the tests that follow.
    GetGlobalConstants().RemoveAll();
    DefineTruthConstants();
}

TEST(Evaluator, DefaultScopesForwardToTheDocument) {
    CFormulaList list;
    std::string error;
    ASSERT_TRUE(CompileExpression("someName", list, error));
    CValue result;
    // Without a document a plain scope cannot resolve anything.
    EXPECT_EQ(EvaluateFormula(&list, nullptr, result, nullptr, &error), 0);
    EXPECT_EQ(error, "C1041 Internal error.  Document not found.");
    error.clear();
    EXPECT_EQ(EvaluateFormulaInDocument(&list, nullptr, result, &error), 0);
    EXPECT_EQ(error, "C1041 Internal error.  Document not found.");
    // The sealed scope reaches nothing beyond the constants, and says nothing.
    error = "before";
    EXPECT_EQ(EvaluateFormulaSealed(&list, nullptr, result, 3, &error), 0);
    EXPECT_EQ(error, "before");
    DeleteFormulaItems(list);

    DefineTruthConstants();
    ASSERT_TRUE(CompileExpression("true", list, error));
    EXPECT_EQ(EvaluateFormulaSealed(&list, nullptr, result, 3, &error), 1);
    EXPECT_EQ(result.GetNumber(), 1);
    DeleteFormulaItems(list);
}

TEST(Evaluator, PointersCarryTheirScope) {
    CTestScope scope;
    CValue pointer;
    EXPECT_EQ(EvalText("@tank", &scope, nullptr, &pointer), "");
    EXPECT_EQ(pointer.GetKind(), 1u);
    EXPECT_EQ(pointer.GetPointerName(), "tank");
    EXPECT_EQ(pointer.GetPointerScope(), &scope);
    // A scope made for one evaluation dies with it: the pointer does not keep it.
    EvalText("@tank", nullptr, nullptr, &pointer);
    EXPECT_EQ(pointer.GetKind(), 1u);
    EXPECT_EQ(pointer.GetPointerScope(), nullptr);
}

TEST(Evaluator, DateLiteralsAreReadAtEachEvaluation) {
    CFormulaList list;
    std::string error;
    ASSERT_TRUE(CompileExpression("1h30m0s", list, error));
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(list[0]->IsDateLiteral());
    CValue result;
    ASSERT_EQ(EvaluateFormula(&list, nullptr, result, nullptr, &error), 1);
    EXPECT_TRUE(result.IsSingleValue());
    EXPECT_FALSE(result.HasTimes());
    // Today at 01:30 of the program clock: the date part comes from now.
    const double seconds = result.GetNumber();
    EXPECT_GT(seconds, 1.0e9);
    EXPECT_DOUBLE_EQ(std::fmod(seconds, 86400.0), 5400.0);
    DeleteFormulaItems(list);
}

TEST(Evaluator, EvaluateCompilesItsArgumentInTheSameScope) {
    CTestScope scope;
    EXPECT_EQ(EvalText("Evaluate('first(a)')", &scope), "5");
    EXPECT_EQ(EvalText("Evaluate('(column)[3]')", &scope), "4");
    EXPECT_EQ(EvalText("Evaluate('{1,2')", &scope), "error: C1072 Invalid {} pairing");
    EXPECT_EQ(EvalText("Evaluate('broken')", &scope), "error: broken cannot be read");
    // A text that evaluates itself again and again stops at the nesting bound.
    CValue self;
    self.SetString("Evaluate(me)");
    scope.handles.emplace_back("me", &self);
    EXPECT_EQ(EvalText("Evaluate(me)", &scope), "error: Evaluate nested too deeply (max is 32)");
}

// A scope whose "again" evaluates a list given to it (once), and whose "n" changes
// form between evaluations: a number, an array, a text.
class CReentrantScope : public CDocExposer {
public:
    CFormulaList* list = nullptr;
    int form = 0;
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        std::string name;
        spec.GetNextSegment(name);
        if (name == "n") {
            if (form == 0) value.SetNumber(2, 100);
            else if (form == 1) value.SetFromDoubleArrays({1, 2, 3}, 3, 1, 1);
            else value.SetString("t");
            return 1;
        }
        if (name == "again") {
            if (!list || depth > 0) {
                value.SetNumber(1);
                return 1;
            }
            ++depth;
            const int ok = EvaluateFormula(list, nullptr, value, this, &error);
            --depth;
            return ok;
        }
        return 0;
    }
    int depth = 0;
};

TEST(Evaluator, ACompiledListEvaluatesAgainAndWithinItself) {
    CReentrantScope scope;
    CFormulaList list;
    std::string error;
    ASSERT_EQ(CompileExpression("n * 2 + again + Abs(-n)", list, error), 1);
    // Evaluated repeatedly, each time from what the names give now; a number's time
    // follows it through the operators, and a text fails as it would the first time.
    const char* expected[] = {"7", "{4, 7, 10}", "error: C1086 One of the parameters was empty"};
    for (int round = 0; round < 2; ++round) {
        for (int form = 0; form < 3; ++form) {
            scope.form = form;
            CValue result;
            error.clear();
            const int ok = EvaluateFormula(&list, nullptr, result, &scope, &error);
            EXPECT_EQ(ok ? result.FormatDisplay(-1, 0) : "error: " + error, expected[form]) << form;
            if (form == 0) {
                EXPECT_EQ(result.Times(), std::vector<double>{100});
            }
        }
    }
    // "again" evaluates the same list while it is being evaluated: 2*2 + 7 + 2.
    scope.form = 0;
    scope.list = &list;
    CValue result;
    ASSERT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 1) << error;
    EXPECT_EQ(result.GetNumber(), 13);
    DeleteFormulaItems(list);
}

// A scope that binds "x" and "xs" to values it keeps, and answers "y" by lookup.
class CBindingTestScope : public CDocExposer, public CBindingScope {
public:
    CValue x, xs;
    int binds = 0;
    uint64_t generation = NewBindingGeneration();
    const CValue* BindName(const CChannelSpecifier& reference) override {
        ++binds;
        const std::string name = reference.GetBaseText();
        if (name == "x") return &x;
        if (name == "xs") return &xs;
        return nullptr;
    }
    uint64_t GetBindingGeneration() const override { return generation; }
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string&) override {
        std::string name;
        spec.GetNextSegment(name);
        if (name != "y") return 0;
        value.SetNumber(10);
        return 1;
    }
};

TEST(Evaluator, BoundNamesAreReadWhereTheScopeKeepsThem) {
    CBindingTestScope scope;
    scope.x.SetNumber(2, 50);
    scope.xs.SetFromDoubleArrays({1, 2}, 2, 1, 1);
    CFormulaList list;
    std::string error;
    ASSERT_EQ(CompileExpression("x * y + xs + true", list, error), 1);
    CValue result;
    ASSERT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 1) << error;
    EXPECT_EQ(result.FormatDisplay(-1, 0), "{22, 23}");
    const int binds = scope.binds; // x, y (not bound) and xs; "true" is a constant
    EXPECT_EQ(binds, 3);
    // Values change in place: read again without binding again.
    scope.x.SetNumber(3);
    ASSERT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 1) << error;
    EXPECT_EQ(result.FormatDisplay(-1, 0), "{32, 33}");
    EXPECT_EQ(scope.binds, binds);
    // A new generation binds again; another scope object binds for itself.
    scope.generation = NewBindingGeneration();
    ASSERT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 1) << error;
    EXPECT_EQ(scope.binds, 2 * binds);
    CBindingTestScope other;
    other.x.SetNumber(1);
    other.xs.SetNumber(0);
    ASSERT_EQ(EvaluateFormula(&list, nullptr, result, &other, &error), 1) << error;
    EXPECT_EQ(result.FormatDisplay(-1, 0), "11");
    EXPECT_EQ(other.binds, binds);
    // A global constant of a bound name comes first.
    DefineGlobalConstant("x", 100);
    ASSERT_EQ(EvaluateFormula(&list, nullptr, result, &other, &error), 1) << error;
    EXPECT_EQ(result.FormatDisplay(-1, 0), "1001");
    GetGlobalConstants().RemoveAll();
    DefineTruthConstants();
    DeleteFormulaItems(list);
}

// A registry object whose members answer with numbers of its own.
class CProbe : public CkvObject {
public:
    CProbe(double level, uint32_t width) : m_level(level), m_width(width) {}
    int GetValue(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        std::string name;
        spec.GetNextSegment(name);
        if (name == "Level") {
            value.SetNumber(m_level, 1000 + m_level);
            return 1;
        }
        if (name == "Row") {
            value.SetFromDoubleArrays(std::vector<double>(m_width, m_level), 1, m_width, 1);
            return 1;
        }
        if (name == "Pair") {
            value.SetFromDoubleArrays({m_level, m_level}, 2, 1, 1);
            return 1;
        }
        error = "no member " + name;
        return 0;
    }

private:
    double m_level;
    uint32_t m_width;
};

TEST(Evaluator, MembersThroughObjectHandles) {
    CObjectRegistry registry;
    std::vector<uint64_t> ids;
    for (int i = 0; i < 3; ++i) {
        const uint64_t id = registry.RegisterObject(new CProbe(10 + i, i == 2 ? 2 : 1));
        registry.AddRef(id);
        ids.push_back(id);
    }
    CValue one, all, firstTwo, wide;
    one.SetObjectHandle(ids[0]);
    for (size_t i = 0; i < ids.size(); ++i) {
        CValue handle;
        handle.SetObjectHandle(ids[i]);
        all.AppendAlong(handle, 0);
        if (i < 2) firstTwo.AppendAlong(handle, 0);
    }
    wide.Copy(one);
    wide.SetSize(1, 2, 1, false, false); // a row of two handles, the second no object
    ASSERT_EQ(wide.GetNumCols(), 2u);
    {
        CTestScope scope;
        scope.handles = {{"one", &one}, {"all", &all}, {"firstTwo", &firstTwo}, {"wide", &wide}};
        CValue result;
        EXPECT_EQ(EvalText("(one).Level", &scope), "10");
        EXPECT_EQ(EvalText("(all).Level", &scope, nullptr, &result), "{10, 11, 12}");
        EXPECT_EQ(result.Times(), (std::vector<double>{1010, 1011, 1012}));
        EXPECT_EQ(EvalText("(firstTwo).Row", &scope), "{10, 11}");
        EXPECT_EQ(EvalText("(all).Row", &scope),
                  "error: Can't pull data from multiple objects if the data has different dimensions");
        EXPECT_EQ(EvalText("(all).Pair", &scope),
                  "error: Can't pull data from multiple objects if the data contains multiple rows.");
        EXPECT_EQ(EvalText("(one).Pair", &scope), "{10, 10}"); // one object may answer many rows
        EXPECT_EQ(EvalText("(wide).Level", &scope), "error: Invalid object reference");
        EXPECT_EQ(EvalText("(all).Depth", &scope), "error: no member Depth");
        EXPECT_EQ(EvalText("(all)", &scope, nullptr, &result), "Object(s)");
        EXPECT_TRUE(result.HasHandles());
    }
    // The evaluations gave back every reference they took: what is left is the test's
    // own and the handle values' (one, all, firstTwo and wide hold 0; all and firstTwo
    // hold 1; only all holds 2).
    const int expected[] = {5, 3, 2};
    for (size_t i = 0; i < ids.size(); ++i) {
        CObjectRef pinned(ids[i]);
        ASSERT_TRUE(pinned);
        EXPECT_EQ(pinned->GetReferenceCount(), expected[i]) << i;
    }
    one.Clear();
    all.Clear();
    firstTwo.Clear();
    wide.Clear();
    for (uint64_t id : ids) {
        CObjectRef pinned(id);
        ASSERT_TRUE(pinned);
        EXPECT_EQ(pinned->GetReferenceCount(), 1) << id;
    }
    for (uint64_t id : ids)
        registry.Release(id);
}

} // namespace
