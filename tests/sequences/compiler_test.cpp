// The sequence compiler: the line reader, the statement rules and their messages, the
// function and class blocks of a text, and the block check after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "scripting/class_table.h"
#include "scripting/user_object.h"
#include "sequences/sequence.h"
#include "sequences/steps.h"
#include "tools/seqc/step_dump.h"

namespace {

// A class object that records the class texts it is given and may refuse them.
class CClassDouble : public CUserObject {
public:
    void SetScriptAndCompile(std::string& error) override {
        texts.push_back(GetClassText());
        error = refusal;
    }
    std::vector<std::string> texts;
    std::string refusal;
};

class SequenceCompiler : public testing::Test {
protected:
    void TearDown() override {
        RemoveAllClasses();
        DrainAlertQueue(); // what text after argument lists posted
    }

    // "ERR <line> <message>", or the steps' descriptions separated by " | ".
    std::string Compile(const std::string& text, int firstLine = 0) {
        m_sequence = std::make_unique<CInspectedSequence>();
        m_sequence->SetSource(text);
        std::string error;
        int line = -99;
        if (!m_sequence->CompileText(error, line, firstLine)) {
            EXPECT_TRUE(m_sequence->GetMainSteps().empty());
            EXPECT_FALSE(error.empty());
            return "ERR " + std::to_string(line) + " " + error;
        }
        EXPECT_EQ(error, "");
        std::string described;
        for (CObject* step : m_sequence->GetMainSteps())
            described += (described.empty() ? "" : " | ") + DescribeStep(static_cast<CStepBase*>(step));
        return described;
    }
    CStepBase* Step(size_t index) { return static_cast<CStepBase*>(m_sequence->GetMainSteps().at(index)); }

    CObjectRegistry m_registry;
    std::unique_ptr<CInspectedSequence> m_sequence;
};

std::string Msg(int id) { return LoadStringResource(id); }

} // namespace

TEST_F(SequenceCompiler, StatementRules) {
    struct SRow {
        const char* text;
        std::string expected;
    };
    const std::string c1060 = "ERR 0 " + Msg(8153);
    const SRow rows[] = {
        // Assignments: the operator is the run of "=-+/* " up to a blank after a sign.
        {"x = -5", "CStepSetChannel expression='-5' target='x'"},
        {"x=-5", "ERR 0 C1066 Invalid operator"},
        {"x == 1", "ERR 0 C1066 Invalid operator"},
        {"x += y * 2", "CStepSetChannel expression='x + (y * 2)' target='x'"},
        {"x-=1", "CStepSetChannel expression='x - (1)' target='x'"},
        {"x *= 2", "CStepSetChannel expression='x * (2)' target='x'"},
        {"x /= 2", "CStepSetChannel expression='x / (2)' target='x'"},
        {"x++", "CStepSetChannel expression='x + 1' target='x'"},
        {"x --", "CStepSetChannel expression='x - 1' target='x'"},
        {"x++ 3", "ERR 0 C1065 Expression after ++"},
        {"x-- 3", "ERR 0 C1064 Expression after --"},
        {"a.b[2][c[1]] = 4", "CStepSetChannel expression='4' target='a.b[2][c[1]]'"},
        {"s = \"a // b\" // c", "CStepSetChannel expression='\"a // b\"' target='s'"},
        {"x[1 = 2", "ERR 0 C1061 Missing ]"},
        {"5 = x", "ERR 0 C1062 All channels and functions must start with a letter"},
        {"foo (1, 2)", "CStepFunction call='foo(1, 2)'"},
        {"foo", "ERR 0 C1063 Expression after function"},
        {"?", "ERR 0 Syntax Error, a single character line is not valid"},
        {"? x", "CStepPrint expression=' x'"},
        {"// nothing", ""},
        // Declarations: "string" before "transient", the initial value up to a "/".
        {"private string transient s = 'a'",
         "CStepDeclare scope=0 name='s' string=1 persist=0 initial=''a''"},
        {"private transient string s", "CStepDeclare scope=0 name='string' string=0 persist=0 initial=''"},
        {"local x[3] = 2", "CStepDeclare scope=1 name='x' string=0 persist=1 initial='2'"},
        {"global g = a / b", "CStepDeclare scope=3 name='g' string=0 persist=1 initial='a / b'"},
        {"define d / 2 = 3", "CStepDeclare scope=4 name='d' string=0 persist=1 initial=''"},
        {"static STRING t", "CStepDeclare scope=5 name='t' string=1 persist=1 initial=''"},
        // Keywords.
        {"else x = 1", "CStepElse endif=-1"},
        {"If (x > 1)", "CStepBlockIf expression='x > 1' else=-1 endif=-1"},
        {"while x < 3", c1060},
        {"read(Tank)", "CStepReadChannel channel='Tank'"},
        {"beginseq(A)", "CStepBeginEndSequence name='A' begin=1 pid=0 logging=0 export=0"},
        {"endpid(B)", "CStepBeginEndSequence name='B' begin=0 pid=1 logging=0 export=0"},
        {"BeginLogging(L)", "CStepBeginEndSequence name='L' begin=1 pid=0 logging=1 export=0"},
        {"endexport(E)", "CStepBeginEndSequence name='E' begin=0 pid=0 logging=0 export=1"},
        {"arraystep(Out, {1, 2})", "CStepArrayStepChannel expression='{1, 2}' target='Out'"},
        {"latch(In, Out, 3, Max)", "CStepLatch channel='In' output='Out' count=3 mode='Max'"},
        {"latch(In, Out)", c1060},
        {"goto 1m", "CStepGoto time=60 target=-1"},
        {"goto(30)", "CStepGoto time=30 target=-1"},
        {"goto(1, 2)", c1060},
        {"wait(1)", "CStepWait expression='1'"},
        {"delay(x)", "CStepDelay expression='x'"},
        {"waituntil(t)", "CStepWaitUntil expression='t'"},
        {"waitfor(x > 1, 2m)", "CStepWaitFor expression='x > 1' interval=120"},
        {"waitfor(x > 1, 0)", "ERR 0 C1137 Second WaitFor must be a positive scalar number. "},
        {"waitfor(x > 1)", c1060},
        {"wait = 3", c1060},
        {"case(1)", "CStepCase expression='1' next=-1 end=-1 matched=none"},
        {"catch()", "CStepCatch expression='' end=-1"},
        {"catch", "ERR 0 C1055 Syntax error"},
        {"catch(\"C10\")", "CStepCatch expression='\"C10\"' end=-1"},
        {"catch(a, b)", "CStepCatch expression='' end=-1"},
        {"ignore(\"all\")", "CStepIgnore expression='\"all\"'"},
        {"throw xy", "ERR 0 C1056 ( expected"},
        {"throw('a)", "ERR 0 C1059 Missing quotes"},
        {"return", "CStepReturn expression=''"},
        {"return x + 1", "CStepReturn expression='x + 1'"},
        {"return (a) + 1", "CStepReturn expression='a'"},
        // Text after an argument list is ignored (the compile names it in an alert).
        {"delay(0.5) +* )", "CStepDelay expression='0.5'"},
        {"delay(0.5)  ", "CStepDelay expression='0.5'"},
        {"if (x > 1) then", "CStepBlockIf expression='x > 1' else=-1 endif=-1"},
        {"goto(30) 40", "CStepGoto time=30 target=-1"},
        {"ignore(\"all\") x", "CStepIgnore expression='\"all\"'"},
        {"for (i = 0, i < 3, i++) i--",
         "CStepFor expression='i < 3' init={CStepSetChannel expression='0' target='i'} "
         "increment={CStepSetChannel expression='i + 1' target='i'} end=-1"},
        {"return (a, b)", c1060},
        {"for (i = 0, i < 3, i++)",
         "CStepFor expression='i < 3' init={CStepSetChannel expression='0' target='i'} "
         "increment={CStepSetChannel expression='i + 1' target='i'} end=-1"},
        {"for (, i < 3, i++)", ""}, // an empty part: no step and no message
        {"for (i = 0, i < 3)", c1060},
        {"for (ii, i < 3, i++)", "ERR 0 C1063 Expression after function"},
        {"for (i, i < 3, i++)", "ERR 0 Syntax Error, a single character line is not valid"},
        {"switch x | y", "CStepSwitch"},
        {"time = 5", c1060}, // a duration that does not parse
    };
    for (const SRow& row : rows) EXPECT_EQ(Compile(row.text), row.expected) << row.text;
}

TEST_F(SequenceCompiler, ArgumentLists) {
    struct SRow {
        const char* text;
        std::vector<std::string> arguments;
        const char* error;
    };
    const SRow rows[] = {
        {"  (a, (b, c), {d, e}, [f, g], 'h, )', \"i)\") rest", {"a", "(b, c)", "{d, e}", "[f, g]", "'h, )'", "\"i)\""}, ""},
        {"()", {""}, ""},
        {"(", {}, "C1055 Syntax error"},
        {"x(a)", {}, "C1056 ( expected"},
        {"(a // b)", {}, "C1057 Comment found unexpectedly"},
        {"(a, b", {"a"}, "C1058 No ) found"},
        {"(a, \"b)", {"a"}, "C1059 Missing quotes"},
    };
    for (const SRow& row : rows) {
        std::vector<std::string> arguments;
        std::string error;
        EXPECT_EQ(CSequence::SplitArguments(row.text, arguments, &error, ','), *row.error ? 0 : 1) << row.text;
        EXPECT_EQ(arguments, row.arguments) << row.text;
        EXPECT_EQ(error, row.error) << row.text;
    }
}

TEST_F(SequenceCompiler, LogicalLinesAndLineNumbers) {
    // A backslash joins the next line; the step takes the last physical line.
    EXPECT_EQ(Compile("\nx = 1 + \\ dropped\n2\n"), "CStepSetChannel expression='1 + 2' target='x'");
    EXPECT_EQ(Step(0)->m_nLine, 2);
    // A block comment over three lines joins the statements around it.
    EXPECT_EQ(Compile("x = 1 /* one\ntwo\nthree */ + 2\ny = 3"),
              "CStepSetChannel expression='1  + 2' target='x' | CStepSetChannel expression='3' target='y'");
    EXPECT_EQ(Step(0)->m_nLine, 2);
    EXPECT_EQ(Step(1)->m_nLine, 3);
    // A single quote keeps the line quoted; only a double quote ends that.
    EXPECT_EQ(Compile("s = 'a' /* b */"), "CStepSetChannel expression=''a' /* b */' target='s'");
    // Inside quotes a backslash is an ordinary character: the second quote closes them.
    EXPECT_EQ(Compile("s = \"a\\\" // b\""), "CStepSetChannel expression='\"a\\\"' target='s'");
    // A backslash at the very end ends the line; carriage returns are blanks to trim.
    EXPECT_EQ(Compile("x = 1\r\ny = 2 \\"), "CStepSetChannel expression='1' target='x' | "
                                             "CStepSetChannel expression='2' target='y'");
    // Zero-based lines plus the caller's first line, for steps and errors alike.
    EXPECT_EQ(Compile("x = 1\n\ny = 2", 10), "CStepSetChannel expression='1' target='x' | "
                                              "CStepSetChannel expression='2' target='y'");
    EXPECT_EQ(Step(0)->m_nLine, 10);
    EXPECT_EQ(Step(1)->m_nLine, 12);
    EXPECT_EQ(Compile("xy"), "ERR 0 C1063 Expression after function");
    EXPECT_EQ(Compile("x = 1\nyz", 5), "ERR 6 C1063 Expression after function");
}

TEST_F(SequenceCompiler, TextIgnoredAfterArgumentListsIsNamedInOneAlert) {
    DrainAlertQueue();
    const auto alerts = [] {
        std::vector<std::string> texts;
        for (const SAlertEntry& entry : DrainAlertQueue())
            texts.push_back(entry.text);
        return texts;
    };
    // The steps are those of the text without what follows the lists; lines count from 1
    // as in the compile errors, here after the caller's first line 5.
    m_sequence = std::make_unique<CInspectedSequence>();
    m_sequence->SetName("Main");
    m_sequence->SetSource("x = 1\nreturn (a) + 1\nif (x > 1) then\n   delay(0.5)  \nendif\n"
                          "for (i = 0, i < 3, read(T) 1) // c");
    std::string error;
    int line = 0;
    ASSERT_TRUE(m_sequence->CompileText(error, line, 5)) << error;
    EXPECT_EQ(DescribeStep(Step(1)), "CStepReturn expression='a'");
    EXPECT_EQ(DescribeStep(Step(2)), "CStepBlockIf expression='x > 1' else=-1 endif=-1");
    EXPECT_EQ(DescribeStep(Step(3)), "CStepDelay expression='0.5'");
    EXPECT_EQ(alerts(),
              std::vector<std::string>{"Sequence Main: text after an argument list is ignored: Line Number "
                                       "7 '+ 1'; Line Number 8 'then'; Line Number 11 '1'"});
    // Only blanks after the lists: nothing to tell. A failing compile reports its error alone.
    EXPECT_EQ(Compile("delay(1) \nif (x)\nendif"), "CStepDelay expression='1' | CStepBlockIf expression='x' "
                                                   "else=-1 endif=-1 | CStepEndIf");
    EXPECT_EQ(Compile("return (a) + 1\nx"), "ERR 1 Syntax Error, a single character line is not valid");
    EXPECT_TRUE(alerts().empty());
}

TEST_F(SequenceCompiler, TimeLinesStampTheSteps) {
    EXPECT_EQ(Compile("a = 1\ntime 5m\nb = 2\nTime  1h 2m 5.500\nc = 3\ntime\nd = 4"),
              "CStepSetChannel expression='1' target='a' | CStepSetChannel expression='2' target='b' | "
              "CStepSetChannel expression='3' target='c' | CStepSetChannel expression='4' target='d'");
    EXPECT_EQ(Step(0)->m_dTime, 0);
    EXPECT_EQ(Step(1)->m_dTime, 300);
    EXPECT_EQ(Step(2)->m_dTime, 3725.5);
    EXPECT_EQ(Step(3)->m_dTime, 0);
    // The parts of a for carry the time too.
    Compile("time 2\nfor (i = 0, i < 3, i++)");
    EXPECT_EQ(static_cast<CStepFor*>(Step(0))->m_pInit->m_dTime, 2);
    // "time = 5" would put every later step at the not-a-number time.
    EXPECT_EQ(Compile("x = 1\ntime = 5\ny = 2"), "ERR 1 C1060 Improper number of parameters");
}

TEST_F(SequenceCompiler, NestedForIsBounded) {
    auto nested = [](int depth) {
        std::string text = "i = 1";
        for (int level = 0; level < depth; ++level) text = "for (" + text + ", i < 3, i++)";
        return text;
    };
    std::string described = Compile(nested(kMaxForNesting));
    EXPECT_EQ(described.rfind("CStepFor", 0), 0u) << described;
    // Every compiled step copies through the archive.
    CStepBase* copy = nullptr;
    ASSERT_EQ(CloneObject(Step(0), copy), 1);
    delete copy;
    EXPECT_EQ(Compile(nested(kMaxForNesting + 1)), "ERR 0 For statement nested too deeply (max is 32)");
}

TEST_F(SequenceCompiler, PrototypesAndFunctions) {
    // A first "function" line declares the main body's arguments; its lines are the main body.
    EXPECT_EQ(Compile("function f(a, string b, @c, , string  d )\nx = a\nendfunction\n"
                      "function g (x)\n  return x\nendfunction\nfunction h(y)\nreturn y"),
              "CStepSetChannel expression='a' target='x'");
    EXPECT_EQ(m_sequence->GetArguments(), (std::vector<std::string>{"Na", "Sb", "N@c", "Sd"}));
    auto functions = m_sequence->GetFunctions();
    ASSERT_EQ(functions.size(), 1u); // h is never closed: dropped
    EXPECT_EQ(functions[0].name, "g ");
    EXPECT_EQ(functions[0].script, "function g (x)\n  return x\n");
    EXPECT_EQ(functions[0].startLine, 3);

    // A header after statements still declares arguments while no endfunction came.
    EXPECT_EQ(Compile("x = 1\nfunction h(x)\ny = 2\nendfunction"),
              "CStepSetChannel expression='1' target='x' | CStepSetChannel expression='2' target='y'");
    EXPECT_EQ(m_sequence->GetArguments(), (std::vector<std::string>{"Nx"}));
    EXPECT_TRUE(m_sequence->GetFunctions().empty());

    // Start lines count from the caller's first line.
    Compile("endfunction\nfunction k()\nendfunction", 20);
    ASSERT_EQ(m_sequence->GetFunctions().size(), 1u);
    EXPECT_EQ(m_sequence->GetFunctions()[0].startLine, 21);

    EXPECT_EQ(Compile("function f"), "ERR 0 C1131 Invalid Function Prototype");
    EXPECT_EQ(Compile("endfunction\nendfunction"),
              "ERR 1 endfunction was found without a corresponding function declaration");
    EXPECT_EQ(Compile("endfunction\nfunction (x)\nendfunction"),
              "ERR 2 endfunction was found without a corresponding function declaration");
    // A failure keeps the functions defined before it.
    EXPECT_EQ(Compile("endfunction\nfunction k()\nendfunction\nx = 1\nbad"), "ERR 4 C1063 Expression after function");
    EXPECT_EQ(m_sequence->GetFunctions().size(), 1u);
}

TEST_F(SequenceCompiler, ClassBlocksReachTheirClassObject) {
    auto* classObject = new CClassDouble;
    const uint64_t id = m_registry.RegisterObject(classObject);
    RegisterClass("Foo", id);

    const std::string first = "class Foo\r\n  local x = 1\r\nendclass Foo\r\n";
    const std::string second = "  CLASS foo /* again */\nfunction f()\nendfunction\nENDCLASS\n";
    EXPECT_EQ(Compile("a = 1\n" + first + second + "b = 2"),
              "CStepSetChannel expression='1' target='a' | CStepSetChannel expression='2' target='b'");
    EXPECT_EQ(classObject->texts, (std::vector<std::string>{first, second}));
    EXPECT_TRUE(m_sequence->GetFunctions().empty());

    // A refusal fails the compilation on the endclass line.
    classObject->refusal = "The specified parent class was not found.";
    EXPECT_EQ(Compile("x = 1\nclass foo : bar\n\nendclass\ny = 2"),
              "ERR 3 The specified parent class was not found.");

    // A new class name gets a new class object, named in lower case; the text ends with
    // the line break the compiler adds.
    EXPECT_EQ(Compile("class Bar\nendclass"), "");
    uint64_t barId = 0;
    ASSERT_EQ(FindClassId("BAR", barId), 1);
    {
        CObjectRef pinned(barId);
        auto* bar = dynamic_cast<CUserObject*>(pinned.Get());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetName(), "bar");
        EXPECT_EQ(bar->GetClassText(), "class Bar\nendclass\n");
    }
    uint64_t again = 0;
    Compile("class bar\nendclass");
    ASSERT_EQ(FindClassId("bar", again), 1);
    EXPECT_EQ(again, barId);

    EXPECT_EQ(Compile("x = 1\nclass\nendclass"), "ERR 1 The class declaration header was invalid.");
    EXPECT_EQ(Compile("class 5"), "ERR 0 The class declaration header was invalid.");
    EXPECT_EQ(Compile("endclass"), "ERR 0 endclass was found without a corresponding class declaration");
    // An unclosed class is dropped, and its lines are not statements.
    EXPECT_EQ(Compile("class Baz\nnot a statement"), "");
    EXPECT_EQ(FindClassId("baz", again), 0);
}

// The compiled flag belongs to the block check, never to the compilation.
TEST_F(SequenceCompiler, BlockCheckAfterCompiling) {
    Compile("while (x)\nx = 1");
    m_sequence->SetCompiled(1);
    std::string error;
    int line = 0;
    EXPECT_EQ(m_sequence->CompileText(error, line, 0), 1);
    EXPECT_EQ(m_sequence->GetCompiled(), 1);
    m_sequence->SetCompiled(0);
    EXPECT_EQ(m_sequence->MatchBlocks(nullptr, error, line), 0);
    EXPECT_EQ(error, "C1044 No endwhile found");
    EXPECT_EQ(line, 0);
    EXPECT_TRUE(m_sequence->GetMainSteps().empty());
    EXPECT_EQ(m_sequence->GetCompiled(), 0);

    m_sequence->SetSource("x = 0\nwhile (x < 3)\n  x++\nendwhile");
    ASSERT_EQ(m_sequence->CompileText(error, line, 0), 1);
    EXPECT_EQ(m_sequence->GetCompiled(), 0);
    EXPECT_EQ(m_sequence->MatchBlocks(nullptr, error, line), 1);
    EXPECT_EQ(m_sequence->GetCompiled(), 1);
    EXPECT_EQ(static_cast<CStepWhile*>(Step(1))->m_nEnd, 3);
    // A failed compilation leaves the flag alone too.
    m_sequence->SetSource("bad");
    EXPECT_EQ(m_sequence->CompileText(error, line, 0), 0);
    EXPECT_EQ(m_sequence->GetCompiled(), 1);
}
