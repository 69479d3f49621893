// Running scripts: frames, the statement loop and what each statement does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "core/thread_services.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/thread.h"
#include "scripting/variable.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_function.h"
#include "tests/sequences/pause_lines.h"
#include "tests/support/temp_dir.h"

namespace {

class SequenceRun : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override {
        SetSequenceLoopCheck(false, 100);
        SetSequencePrint(true);
        CSequenceFunction::SetDueObserver(nullptr);
        DrainAlertQueue();
    }

    // The printed lines joined by "|", then " ERR " and the error when the run failed.
    static std::string Printed(std::string* colours = nullptr) {
        std::string lines;
        for (const SAlertEntry& entry : DrainAlertQueue()) {
            lines += (lines.empty() ? "" : "|") + entry.text;
            if (colours) *colours += (colours->empty() ? "" : "|") + std::to_string(static_cast<long>(entry.time));
        }
        return lines;
    }
    static std::string Run(const std::string& text) {
        std::string error;
        const int ok = ExecuteCodeString(text, &error, nullptr);
        std::string out = Printed();
        if (!ok) out += " ERR " + error;
        return out;
    }

    // Each text run alone prints what its case says.
    struct SScript {
        const char* text;
        const char* printed;
    };
    static void ExpectPrinted(std::initializer_list<SScript> cases, const std::string& prefix = "") {
        for (const SScript& c : cases) EXPECT_EQ(Run(prefix + c.text), c.printed) << c.text;
    }

    // A thread that runs the sequence under the run control with the sequence name given.
    static std::thread RunOnThread(CSequence& sequence, SRunControl& control, std::string name) {
        return std::thread([&sequence, &control, name = std::move(name)] {
            CSequenceFunction* frame = nullptr;
            std::string error;
            if (sequence.PrepareFrame(nullptr, GetClockTime(), &control, nullptr, &sequence.GetStatic(), name, frame,
                                      &error))
                frame->Execute();
        });
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

TEST_F(SequenceRun, ScriptTexts) {
    struct SCase {
        const char* text;
        const char* printed;
    };
    const SCase cases[] = {
        // Assignment, branches and loops.
        {"private x = 2\nx = x * 3\n? x", "6"},
        {"private s = 0\nfor (private i = 0, i < 5, i++)\n  s = s + i\nendfor\n? s", "10"},
        {"private i = 0\nwhile (i < 3)\n  i++\nendwhile\n? i", "3"},
        // A name declared inside the loop: the variables written in place are found again.
        {"private x = 0\nfor (private i = 0, i < 3, i++)\n  x = x + i\n  private y = x\n  y = y * 10\nendfor\n? x\n? y",
         "3|30"},
        // Loops whose counter, bound or sum change kind or value inside the body: the
        // numbers written in place are checked again once something else wrote them.
        {"for (private i = 0, i < 4, i++)\n  if (i == 1)\n    i = \"2\"\n  endif\n  ? i\nendfor", "0|2|3"},
        {"private n = 3\nfor (private i = 0, i < n, i++)\n  n = 5\n  ? i\nendfor", "0|1|2|3|4"},
        {"private x = 0\nfor (private i = 0, i < 3, i++)\n  x = x + i\n  if (i == 1)\n    x = {1, 2}\n  "
         "endif\nendfor\n? x[0] + x[1]",
         "7"},
        {"private x = 0\nfor (private i = 0, i < 3, i++)\n  x = i + x\nendfor\n? x", "3"},
        {"for (private i = 0, i < 3, i++)\n  if (i == 1)\n    i = 0 / 0\n  endif\nendfor\n? i", "NaN"},
        {"if (0)\n  ? 1\nelse\n  ? 2\nendif\n? 3", "2|3"},
        {"if (0)\n  ? 1\nendif\n? 3", "3"},
        {"private n = 0\nfor (private i = 0, i < 10, i++)\n  if (i == 2)\n    continue\n  endif\n  if (i == "
         "4)\n"
         "    break\n  endif\n  n = n + 1\nendfor\n? n",
         "3"},
        {"private x = 2\nswitch\n  case (x == 1)\n    ? \"one\"\n  case (x == 2)\n    ? \"two\"\n  default\n"
         "    ? \"other\"\nendcase",
         "two"},
        {"switch\n  case (0)\n    ? 1\n  default\n    ? \"d\"\nendcase", "d"},
        {"switch\n  case (0)\n    ? 1\nendcase\n? \"after\"", "after"},
        {"for (private i = 0, i < 0, i++)\n  ? \"never\"\nendfor\n? \"done\"", "done"},
        // "argc" without arguments.
        {"? argc", "0"},
        // Errors: a throw outside any try ends the run with the line suffix.
        {"throw(\"boom\")\n? 1", " ERR boom:  Line 1"},
        {"throw(\"\")", " ERR User Specified Error:  Line 1"},
        // Try and catch.
        {"try\n  throw(\"C1044 bad\")\ncatch(\"C10\")\n  ? strLastError\nendcatch\n? \"on\"",
         "C1044 bad:  Line 2|on"},
        {"try\n  throw(\"c2000 x\")\ncatch(\"C10\")\n  ? \"wrong\"\nendcatch\ncatch(\"\")\n  ? "
         "\"any\"\nendcatch",
         "any"},
        {"try\n  throw(\"C1044 bad\")\ncatch(\"c10\")\n  ? \"caught\"\nendcatch", "caught"},
        // A try that ends without error leaves no try open: a later error ends the run.
        {"try\n  ? 1\ncatch(\"\")\n  ? 2\nendcatch\nthrow(\"late\")\n? 3\ntry\n  ? 4\ncatch(\"\")\n  ? "
         "5\nendcatch",
         "1 ERR late:  Line 6"},
        // An outer catch right after an inner try's catch block catches an error raised
        // before the inner try; a try right after a passed catch block is passed too.
        {"try\n  throw(\"x\")\n  try\n    ? 1\n  catch(\"\")\n    ? \"inner\"\n  endcatch\ncatch(\"\")\n"
         "  ? \"outer\"\nendcatch",
         "outer"},
        {"try\n  throw(\"x\")\n  try\n    ? 1\n  catch(\"\")\n  endcatch\n  try\n    ? 2\n  catch(\"\")\n"
         "    ? \"wrong\"\n  endcatch\ncatch(\"\")\n  ? \"outer\"\nendcatch",
         "outer"},
        // An inner try ends at its catch block's end when the catch after it is the outer
        // try's, whether its catch ran or was passed: an error in the next pass of the
        // loop, outside every try, ends the run instead of running the catch before them.
        {"private i = 0\nwhile (i < 2)\n  i++\n  if (i == 2)\n    throw(\"late\")\n  endif\n  catch(\"\")\n"
         "    ? \"stray\"\n  endcatch\n  try\n    try\n      throw(\"in\")\n    catch(\"\")\n      ? "
         "\"inner\"\n"
         "    endcatch\n  catch(\"\")\n    ? \"outer\"\n  endcatch\nendwhile",
         "inner ERR late:  Line 5"},
        {"private i = 0\nwhile (i < 2)\n  i++\n  if (i == 2)\n    throw(\"late\")\n  endif\n  catch(\"\")\n"
         "    ? \"stray\"\n  endcatch\n  try\n    try\n      ? i\n    catch(\"\")\n      ? \"inner\"\n"
         "    endcatch\n  catch(\"\")\n    ? \"outer\"\n  endcatch\nendwhile",
         "1 ERR late:  Line 5"},
        // Ignore lists.
        {"ignore(\"all\")\nthrow(\"x\")\n? \"go on\"", "go on"},
        {"ignore({\"C10\", \"boom\"})\nthrow(\"boom here\")\n? \"go on\"", "go on"},
        {"ignore({\"\", \"boom\"})\nthrow(\"boom\")\n? \"not\"", " ERR boom:  Line 2"},
        // A bare throw in a catch raises the caught error again.
        {"try\n  throw(\"inner\")\ncatch(\"\")\n  throw()\nendcatch", " ERR inner:  Line 2:  Line 4"},
        // Return ends the main body.
        {"? 1\nreturn\n? 2", "1"},
        // Assigning a name nothing declares fails.
        {"nothingDeclaresThis = 1", " ERR C1000 Channel or function not found:  Line 1"},
        // Static and Private prefixes.
        {"Private.strName = \"a\"\n? strName", "a"},
        {"static s = 5\n? s", "5"},
        // A latch mode that does not exist.
        {"latch(A, B, 3, Median)", " ERR Unknown latch mode (use Mean, Min, Max or Sum):  Line 1"},
    };
    for (const SCase& c : cases) EXPECT_EQ(Run(c.text), c.printed) << c.text;
}

TEST_F(SequenceRun, PrintColoursAndCompileFailures) {
    std::string colours;
    ExecuteCodeString("? \"t\"\n? 1\n? (", nullptr, nullptr);
    EXPECT_EQ(Printed(&colours).substr(0, 9), "t|1|? Err");
    EXPECT_EQ(colours, "32768|65536|32768");

    SetSequencePrint(false);
    EXPECT_EQ(Run("? 1\n? 2"), "");
}

TEST_F(SequenceRun, CompileErrorsTakeNoFrameAndCompileAgain) {
    CSequence sequence;
    sequence.SetName("S");
    std::string error;
    EXPECT_EQ(sequence.CallSynchronous("? 1\nwhile (1)\n? 2", &error, nullptr, nullptr, nullptr, ""), 0);
    EXPECT_EQ(error, "C1044 No endwhile found - Error compiling sequence S, Line Number 2");
    const uint32_t compiles = sequence.GetCompileCount();
    EXPECT_EQ(sequence.CallSynchronous("? 1\nwhile (1)\n? 2", &error, nullptr, nullptr, nullptr, ""), 0);
    EXPECT_EQ(sequence.GetCompileCount(), compiles + 1);
    EXPECT_EQ(Printed(), "");

    // Blanks run nothing and fail without a message.
    error = "old";
    EXPECT_EQ(sequence.CallSynchronous("  \n ", &error, nullptr, nullptr, nullptr, ""), 0);
    EXPECT_EQ(error, "");

    // An unchanged text compiles once.
    EXPECT_EQ(sequence.CallSynchronous("? 7", &error, nullptr, nullptr, nullptr, ""), 1);
    const uint32_t once = sequence.GetCompileCount();
    EXPECT_EQ(sequence.CallSynchronous("? 7", &error, nullptr, nullptr, nullptr, ""), 1);
    EXPECT_EQ(sequence.GetCompileCount(), once);
    EXPECT_EQ(Printed(), "7|7");
}

// An endfor runs its loop's next pass itself (increment, test and the assignments the body
// starts with) unless the run counts its steps; a run that counts them, with a limit it
// never reaches, runs every step in the statement loop. Both print the same, whatever the
// body does to the counter, the bound or the sum, and wherever a short road gives up.
TEST_F(SequenceRun, LoopsPassedByTheirEndforGiveWhatStepByStepGives) {
    const SScript cases[] = {
        {"private s = 0\nfor (private i = 0, i < 5, i++)\n  s = s + i\nendfor\n? s\n? i", "10|5"},
        {"private i\nfor (i = 0, i < 5, i++)\nendfor\n? i", "5"},
        {"private s = 0\nfor (private i = 10, i > 0, i = i - 3)\n  s = s + i\nendfor\n? s\n? i", "22|-2"},
        // The counter or the bound written by the body, also into another kind.
        {"private s = 0\nfor (private i = 0, i < 10, i++)\n  i = i * 2\n  s = s + i\nendfor\n? s\n? i", "22|15"},
        {"private n = 3\nprivate s = 0\nfor (private i = 0, i < n, i++)\n  n = 5\n  s = s + i\nendfor\n? s", "10"},
        {"for (private i = 0, i < 3, i++)\n  i = 0 / 0\nendfor\n? i", "NaN"},
        {"private s = 0\nfor (private i = 0, i < 3, i++)\n  s = s + i\n  i = \"2\"\nendfor\n? s\n? i", "0|3"},
        {"private x = 0\nprivate y = 0\nfor (private i = 0, i < 4, i++)\n  y = i * 2\n  x = x + y\nendfor\n? x\n? y",
         "12|6"},
        {"private x = {1, 2}\nfor (private i = 0, i < 3, i++)\n  x = x + i\nendfor\n? x[0] + x[1]", "9"},
        {"private x = 0\nfor (private i = 0, i < 3, i++)\n  x = x + i\n  x = {1, 2}\nendfor\n? x[0] + x[1]", "3"},
        // An increment or a test that is no short program, and a counter that is no Private.
        {"private s = 0\nfor (private i = 0, i < 6, i = i + 1 + 0 * i)\n  s = s + i\nendfor\n? s", "15"},
        {"private n = 3\nprivate s = 0\nfor (private i = 0, i < n * 2, i++)\n  s = s + i\nendfor\n? s\n? i", "15|6"},
        {"global g = 0\nprivate s = 0\nfor (g = 0, g < 4, g++)\n  s = s + g\nendfor\n? s\n? g", "6|4"},
        // Nested loops, a time statement in the body, and steps after the assignments.
        {"private s = 0\nfor (private i = 0, i < 4, i++)\n  for (private j = 0, j < i, j++)\n    s = s + j\n  "
         "endfor\nendfor\n? s",
         "4"},
        {"private x = 0\nfor (private i = 0, i < 3, i++)\n  x = x + 1\n  time 0.01\n  x = x + 1\nendfor\n? x", "6"},
        {"private n = 0\nfor (private i = 0, i < 10, i++)\n  n = n + 1\n  if (i == 2)\n    continue\n  endif\n  "
         "if (i == 4)\n    break\n  endif\n  n = n + 10\nendfor\n? n\n? i",
         "35|4"},
        // An error in the body carries its own line.
        {"for (private i = 0, i < 3, i++)\n  nothingDeclaresThis = i\nendfor",
         " ERR C1000 Channel or function not found:  Line 2"},
    };
    for (const bool stepByStep : {false, true}) {
        SetSequenceLoopCheck(stepByStep, 1000000000);
        for (const SScript& c : cases) EXPECT_EQ(Run(c.text), c.printed) << c.text << (stepByStep ? " (step by step)" : "");
    }
}

// A run stopped in an endless loop that its endfor passes ends.
TEST_F(SequenceRun, StopEndsALoopPassedByItsEndfor) {
    CSequence sequence;
    SRunControl control;
    control.running.store(1);
    // The line before the loop says it is about to start; the stop comes after that, while
    // the endless loop passes within its endfor.
    sequence.SetSource("private x = 0\n? \"looping\"\nfor (private i = 0, 1, i++)\n  x = x + i\nendfor\n? \"late\"");
    std::thread worker = RunOnThread(sequence, control, "");
    const bool started = WaitForAlerts(1, std::chrono::seconds(20));
    control.running.store(0);
    worker.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(Printed(), "looping");
}

TEST_F(SequenceRun, ReusedFrameStartsCleanAndStaticsStay) {
    CSequence sequence;
    const std::string text = "static n = 0\nn = n + 1\n? IsEmpty(p)\nprivate p = 1\nignore(\"all\")\n? n";
    std::string error;
    for (int i = 0; i < 3; ++i) sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, "");
    EXPECT_EQ(Printed(), "1|1|1|2|1|3");
    // The ignore list of a run is gone in the next one.
    EXPECT_EQ(sequence.CallSynchronous("throw(\"x\")", &error, nullptr, nullptr, nullptr, ""), 0);
}

TEST_F(SequenceRun, ArgumentsResultsAndArrayStep) {
    CSequence sequence;
    sequence.SetSource("function f(a, string b)\n? a\n? b\n? argc\n? strarg2\nreturn a * 2");
    CChannelSpecifier call;
    call.SetText("f(21, \"x\", \"third\")");
    CValue result;
    CSequenceFunction* frame = nullptr;
    std::string error;
    ASSERT_EQ(sequence.PrepareFrame(&call, GetClockTime(), nullptr, &result, &sequence.GetStatic(), "f", frame,
                                    &error),
              1);
    std::string runError = "unset";
    frame->Execute(&runError);
    EXPECT_EQ(runError, "");
    EXPECT_EQ(Printed(), "21|x|3|third");
    EXPECT_EQ(result.GetNumber(), 42);

    // An array step walks the array across executions and starts again with a run.
    const std::string text = "private v\nfor (private i = 0, i < 4, i++)\n  arraystep(v, {1, 2, 3})\n  ? v\nendfor";
    sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, "");
    sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, "");
    EXPECT_EQ(Printed(), "1|2|3|1|1|2|3|1");
}

// A frame called again with the same argument names keeps the variables only it holds; one
// that someone else holds (here a value with its handle) stays with its holder, untouched.
TEST_F(SequenceRun, ArgumentVariablesAreReusedOnlyWhileTheFrameAloneHoldsThem) {
    CSequence sequence;
    sequence.SetSource("function f(a)\n? a\na = a + 100\nreturn a");
    // The call's result, and the id of its variable "a".
    const auto call = [&](const char* text, uint64_t& id) {
        CChannelSpecifier reference;
        reference.SetText(text);
        CValue result;
        CSequenceFunction* frame = nullptr;
        std::string error;
        EXPECT_EQ(sequence.PrepareFrame(&reference, GetClockTime(), nullptr, &result, &sequence.GetStatic(), "f",
                                        frame, &error),
                  1);
        if (!frame) return -1.0;
        EXPECT_EQ(frame->GetPrivate().FindVariable("a", id), 1);
        frame->Execute(&error);
        EXPECT_EQ(error, "");
        return result.GetNumber();
    };
    uint64_t first = 0;
    uint64_t again = 0;
    EXPECT_EQ(call("f(1)", first), 101);
    EXPECT_EQ(call("f(2)", again), 102);
    EXPECT_EQ(again, first) << "a warm call makes no new variable";

    CValue holder;
    holder.SetObjectHandle(first);
    uint64_t next = 0;
    EXPECT_EQ(call("f(3)", next), 103);
    EXPECT_NE(next, first) << "a variable someone else holds is not reused";
    {
        CObjectRef held(first);
        auto* variable = dynamic_cast<CVariable*>(held.Get());
        ASSERT_NE(variable, nullptr) << "it outlives the frame's reset";
        CValue value;
        variable->CopyValueTo(value);
        EXPECT_EQ(value.GetNumber(), 102);
    }
    holder.Clear();
    EXPECT_EQ(Printed(), "1|2|3");
}

// Kept argument variables start each call as new ones: kinds, twins and names follow the
// call's arguments.
TEST_F(SequenceRun, ArgumentsOfEachCallStartClean) {
    EXPECT_EQ(Run("function main()\nendfunction\nfunction g()\n? argc\ntry\n  ? strarg0\ncatch(\"\")\n"
                  "  ? \"none\"\nendcatch\nendfunction\ng(\"x\")\ng(1)\ng()\ng(\"y\", 2)"),
              "1|x|1|none|0|none|2|y");
    EXPECT_EQ(Run("function main()\nendfunction\nfunction h(string s, n)\n? s\n? n\nendfunction\n"
                  "h(\"a\", \"7\")\nh(2, 3)"),
              "a|7|2|3");
}

// Warm calls pass what the first call passed: an argument keeps the time of the caller's
// value, argc takes the call's own start, and parameters whose names repeat (in another
// letter case) share one variable on every call, not only the first.
TEST_F(SequenceRun, WarmCallsPassArgumentsAsTheFirstCall) {
    EXPECT_EQ(Run("function main()\nendfunction\nfunction f(a)\n? a.Time == t\n? argc.Time >= t\nendfunction\n"
                  "private x = 5\nprivate t = x.Time\nfor (private i = 0, i < 3, i++)\n  f(x)\nendfor"),
              "1|1|1|1|1|1");
    EXPECT_EQ(Run("function main()\nendfunction\nfunction k(A, a)\n? A\n? a\n? argc\nendfunction\n"
                  "k(1, 2)\nk(3, 4)\nk(5, 6)"),
              "2|2|2|4|4|2|6|6|2");
}

// "x = f(a)" called again in a run gives what its first call would: a number with or
// without a time, a text, nothing (a bare return or none), an error. Each pair of results in
// a run of two calls equals the two single calls (the statement stands on the same line).
TEST_F(SequenceRun, WarmCallAssignmentsGiveWhatTheFirstCallGives) {
    const auto text = [](int first, int second, int calls) {
        return "function main()\nendfunction\nfunction f(a)\n  if (a == 1)\n    return \"t\"\n  endif\n"
               "  if (a == 2)\n    return\n  endif\n  if (a == 4)\n    return a * 10\n  endif\n"
               "  if (a == 5)\n    return nosuchname\n  endif\n  if (a == 6)\n    return 7\n  endif\n"
               "endfunction\nprivate x = 0\nprivate p = " +
               std::to_string(first) + "\nprivate q = " + std::to_string(second) + "\nfor (private i = 0, i < " +
               std::to_string(calls) + ", i++)\n  x = f(p + (q - p) * i)\n  ? p + (q - p) * i\n  ? x\n  ? x.Time > 0\nendfor";
    };
    for (int p = 1; p <= 6; ++p) {
        const std::string single = Run(text(p, p, 1));
        ASSERT_FALSE(single.empty()) << p;
        for (int q = 1; q <= 6; ++q) {
            const std::string alone = Run(text(q, q, 1));
            const std::string expected = single.find(" ERR ") != std::string::npos ? single
                                         : alone.rfind(" ERR ", 0) == 0      ? single + alone
                                                                             : single + "|" + alone;
            EXPECT_EQ(Run(text(p, q, 2)), expected) << p << " then " << q;
        }
    }
}

// "x = f(...)" called again starts the callee's variables as its first call did, whatever
// the call before left in them or declared beside them, and a name that the caller's tables
// take over between calls is read there from then on.
TEST_F(SequenceRun, WarmNumberCallsStartTheCalleeAsTheFirstCallDid) {
    const std::string functions =
        "function main()\nendfunction\n"
        "function f(a)\n  ? a + 1\n  ? argc\n  a = \"t\"\n  return 1\nendfunction\n"
        "function g(a, b)\n  private y = a * b\n  return a + y\nendfunction\n"
        "function h(string s)\n  ? s + \"!\"\n  return 2\nendfunction\n"
        "function k(a)\n  ? a.Time >= t\n  ? argc.Time >= t\n  return a\nendfunction\n";
    const std::string loop = "private x = 0\nprivate y = 0\nprivate t = x.Time\nfor (private i = 0, i < 3, i++)\n";
    ExpectPrinted({
        // A parameter left a text by the call before is a number again.
        {"  x = f(i)\nendfor\n? x", "1|1|2|1|3|1|1"},
        // A Private variable the callee declares goes and comes on every call; two call sites
        // in one loop call their own functions.
        {"  x = g(i, 2)\n  y = f(x)\n  ? x\nendfor", "1|1|0|4|1|3|7|1|6"},
        // A text parameter, and a constant argument (no time: the call's variable takes one).
        {"  x = h(i)\n  y = k(5)\nendfor\n? x + y", "0!|1|1|1!|1|1|2!|1|1|7"},
        {"  x = k(x + 1)\nendfor\n? x", "1|1|1|1|1|1|3"},
        // A Private or Static variable of the name, declared in the loop, is read from then on.
        {"  if (i == 2)\n    private f = 10\n  endif\n  x = f(0)\n  ? x\nendfor", "1|1|1|1|1|1|10"},
        {"  if (i == 2)\n    static f = 20\n  endif\n  x = f(0)\n  ? x\nendfor", "1|1|1|1|1|1|20"},
    }, functions + loop);
}

// A function that is only a "return" runs just that step: called again for a number, its
// value and its error (with the function's name and line, then the caller's) are what its
// first call gives.
TEST_F(SequenceRun, WarmCallsOfAReturnGiveWhatTheFirstCallGives) {
    const std::string functions = "function main()\nendfunction\n"
                                  "function twice(a)\n  return a * 2\nendfunction\n"
                                  "function lost(a)\n  return a + nothingNamesThis\nendfunction\n";
    const std::string lost = "C1000 Channel or function not found: lost Line 7:  Line 12";
    ExpectPrinted({{"private x = 1\nfor (private i = 0, i < 3, i++)\n  x = twice(x)\n  ? x\nendfor", "2|4|8"}},
                  functions);
    EXPECT_EQ(Run(functions + "private x = 1\nfor (private i = 0, i < 3, i++)\n  try\n    x = lost(i)\n"
                              "  catch(\"\")\n    ? strLastError\n  endcatch\nendfor\n? x"),
              lost + "|" + lost + "|" + lost + "|1");
}

// "argc" of a warm call for a number has the call's start as its time, however the callee
// reads it: bound in place by its "return" (on every later call too), looked up by name, or
// after steps that ran before the read.
TEST_F(SequenceRun, WarmNumberCallsGiveArgcTheStartOfTheCall) {
    EXPECT_EQ(Run("function main()\nendfunction\nfunction k(a)\n  return argc\nendfunction\n"
                  "function r(a)\n  return argc.Time\nendfunction\n"
                  "function w(a)\n  private s = 1\n  return argc.Time <= s.Time\nendfunction\n"
                  "private b = 0\nprivate c = 0\nprivate x = 0\nprivate y = 0\nprivate z = 0\n"
                  "for (private i = 0, i < 3, i++)\n  b = 1\n  x = k(i)\n  z = r(i)\n  y = w(i)\n  c = 1\n"
                  "  ? x.Time >= b.Time && x.Time <= c.Time\n  ? z >= x.Time && z <= c.Time\n  ? y\nendfor"),
              "1|1|1|1|1|1|1|1|1");
}

// An event run gets fresh copies of its variables each time, whether they are plain (the
// run's own table keeps its variables for them) or not (copied whole): what one run did
// to them is gone at the next, and the list handed in is never changed.
TEST_F(SequenceRun, EventVariablesAreFreshCopiesEveryRun) {
    CVariableList variables;
    variables.DeclareVariable("n", 0, 0, 0);
    variables.DeclareVariable("s", 0, 1, 0);
    CValue one, text;
    one.SetNumber(1);
    text.SetString("a");
    variables.SetVariableByName("n", one, nullptr, 1);
    variables.SetVariableByName("s", text, nullptr, 1);
    CSequence sequence;
    const std::string script =
        "n = n + 1\ns = s + \"b\"\nprivate extra = 3\nif (s != \"ab\")\n  n = 100\nendif\nreturn(n)";
    for (int run = 0; run < 3; ++run) {
        std::string error;
        CValue result;
        ASSERT_EQ(sequence.CallSynchronous(script, &error, &variables, &result, nullptr, ""), 1) << error;
        EXPECT_EQ(result.GetNumber(), 2) << run;
    }
    CValue held;
    std::string error;
    CChannelSpecifier name;
    name.SetText("n");
    ASSERT_TRUE(variables.GetMember(name, held, error)) << error;
    EXPECT_EQ(held.GetNumber(), 1);

    // A read-only variable is copied whole, so it stays read-only in the run.
    variables.DeclareVariable("fixed", 1, 0, 0);
    for (int run = 0; run < 2; ++run) {
        CValue result;
        EXPECT_EQ(sequence.CallSynchronous("fixed = 2", &error, &variables, &result, nullptr, ""), 0) << run;
        EXPECT_NE(error, "") << run;
        error.clear();
    }
}

TEST_F(SequenceRun, ThreadsCallOneUserFunction) {
    CSequence sequence;
    const std::string text = "function main()\nendfunction\nfunction f(a)\n  return a + 1\nendfunction\n"
                             "private x = 0\nfor (private i = 0, i < 200, i++)\n  x = f(x)\nendfor\nreturn x";
    std::string error;
    ASSERT_EQ(sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, ""), 1) << error;
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 5; ++k) {
                std::string runError;
                CValue result;
                if (sequence.CallSynchronous(text, &runError, nullptr, &result, nullptr, "") &&
                    result.GetNumber() == 200)
                    ++right;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(right.load(), 20);
}

// One reference object of a frame, given another name between calls (as a reference made
// anew at the same address is): each call goes to the script function its name now names,
// or past the script functions when it names none.
TEST_F(SequenceRun, AReferenceGivenAnotherNameCallsWhatItNowNames) {
    CSequence sequence;
    const std::string text = "function main()\nendfunction\nfunction f()\n  return 1\nendfunction\n"
                             "function g()\n  return 2\nendfunction\nreturn f() + g()";
    std::string error;
    ASSERT_EQ(sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, ""), 1) << error;
    CValue result;
    CSequenceFunction* frame = nullptr;
    ASSERT_EQ(sequence.PrepareFrame(nullptr, GetClockTime(), nullptr, &result, &sequence.GetStatic(), "S", frame,
                                    &error),
              1)
        << error;
    ASSERT_NE(frame, nullptr);
    CChannelSpecifier call;
    const struct {
        const char* text;
        double value; // 0: no script function answers
    } cases[] = {{"f()", 1}, {"g()", 2}, {"g()", 2}, {"f()", 1}, {"nosuchfunction()", 0}, {"nosuchfunction()", 0}, {"f()", 1}};
    for (const auto& c : cases) {
        call.SetText(c.text);
        call.SetCallFlag(1);
        call.SetContextObject(frame);
        call.SetSegmentIndex(0);
        CValue value;
        std::string callError;
        const int answered = frame->GetOuterMember(call, value, callError);
        if (c.value != 0) {
            EXPECT_EQ(answered, 1) << c.text << " " << callError;
            EXPECT_EQ(value.GetNumber(), c.value) << c.text;
        } else {
            EXPECT_TRUE(answered == 0 || value.GetNumber() == 0) << c.text;
        }
    }
    frame->Execute(&error);
}

// The name of the function being executed, read while its one writer publishes names short
// and long: every read is one of the names whole.
TEST(PublishedText, ReadersSeeEachNameWhole) {
    const std::vector<std::string> names = {"", "f", "Main", std::string(64, 'm'), std::string(65, 'L') + "ong",
                                            std::string(300, 'x')};
    CPublishedText text;
    text.Set(names[1]);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            std::string seen;
            while (!done.load()) {
                text.GetInto(seen);
                if (std::find(names.begin(), names.end(), seen) == names.end()) ++torn;
            }
        });
    uint64_t generation = text.Generation();
    for (int k = 0; k < 200000; ++k) {
        text.Set(names[static_cast<size_t>(k) % names.size()]);
        EXPECT_GT(text.Generation(), generation);
        generation = text.Generation();
    }
    done.store(true);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(text.Get(), names[199999 % names.size()]);
}

// A writer that noted where a text went publishes it again without a copy only while that
// slot still holds it: a write there since, a note of another text object, a long text
// (kept outside the slots) or the slot readers are on already send it back to Set.
TEST(PublishedText, PublishingAgainFromANoteGivesTheNotedTextOrNothing) {
    CPublishedText text;
    CPublishedText::SPlace f, main, longName;
    text.Set("f", f);
    text.Set("Main", main);
    uint64_t generation = text.Generation();
    for (int k = 0; k < 3; ++k) {
        for (const auto& [place, name] : {std::pair{&f, "f"}, std::pair{&main, "Main"}}) {
            ASSERT_TRUE(text.SetAgain(*place)) << name;
            EXPECT_EQ(text.Get(), name);
            EXPECT_GT(text.Generation(), generation);
            generation = text.Generation();
        }
    }
    EXPECT_FALSE(text.SetAgain(main)) << "readers are sent to that slot already";
    text.Set("h"); // written over "f"
    ASSERT_TRUE(text.SetAgain(main));
    EXPECT_FALSE(text.SetAgain(f));
    EXPECT_EQ(text.Get(), "Main");

    // Another text whose slots went through as many writes.
    CPublishedText first, second;
    CPublishedText::SPlace p;
    first.Set("p", p);
    first.Set("s");
    second.Set("q");
    second.Set("r");
    EXPECT_FALSE(second.SetAgain(p));
    EXPECT_EQ(second.Get(), "r");
    EXPECT_TRUE(first.SetAgain(p));

    text.Set(std::string(65, 'L'), longName);
    text.Set(std::string(66, 'M'));
    EXPECT_FALSE(text.SetAgain(longName));
    EXPECT_EQ(text.Get(), std::string(66, 'M'));
}

TEST_F(SequenceRun, EndseqOfItselfEndsTheRun) {
    CSequence sequence;
    std::string error;
    EXPECT_EQ(sequence.CallSynchronous("? 1\nendseq(Me)\n? 2", &error, nullptr, nullptr, nullptr, "me"), 1);
    EXPECT_EQ(Printed(), "1");
}

TEST_F(SequenceRun, FunctionsOfTheTextAreCallable) {
    EXPECT_EQ(Run("function main()\nendfunction\nfunction twice(x)\n  return x * 2\nendfunction\n? twice(4)"), "8");
}

// Functions that call functions: each call's arguments are evaluated in the frame that
// makes the call, whatever the frames further out hold under the same names.
const char* const kNestedFunctions = "function main()\nendfunction\n"
                                     "function r2(q)\n  return q * 10\nendfunction\n"
                                     "function r(n)\n  return r2(n)\nendfunction\n"
                                     "function rp(n)\n  private k = n + 1\n  return r2(k)\nendfunction\n"
                                     "function re(n)\n  return r2(n * 2 + 1)\nendfunction\n"
                                     "function fact(n)\n  if (n <= 1)\n    return 1\n  endif\n"
                                     "  return n * fact(n - 1)\nendfunction\n"
                                     "function bad(n)\n  return r2(nothingNamesThis)\nendfunction\n";

TEST_F(SequenceRun, ACallsArgumentsAreEvaluatedWhereTheCallStands) {
    ExpectPrinted({{"private n = 99\n? r(3)", "30"},
                   {"? r(3)", "30"},
                   {"private n = 99\nprivate k = 7\n? rp(3)", "40"},
                   {"private n = 99\n? re(3)", "70"},
                   {"private n = 99\n? fact(5)", "120"},
                   // An argument that fails ends the call with its own error.
                   {"? bad(1)\n? \"after\"", " ERR C1000 Channel or function not found: bad Line 23:  Line 25"}},
                  kNestedFunctions);
}

// A call of a script function in a loop reads a Private or Static variable of that name
// as soon as one is declared.
TEST_F(SequenceRun, AVariableDeclaredInALoopTakesTheNameOfAFunctionCalledThere) {
    const std::string functions = "function main()\nendfunction\nfunction f(a)\n  return a + 1\nendfunction\n";
    ExpectPrinted({
        {"for (private i = 0, i < 3, i++)\n  if (i == 2)\n    private f = 10\n  endif\n  ? f(0)\nendfor", "1|1|10"},
        {"for (private i = 0, i < 3, i++)\n  if (i == 2)\n    static f = 20\n  endif\n  ? f(0)\nendfor", "1|1|20"},
    }, functions);
}

// "s = s + text" grows a Private text in place where it can: what it leaves (text and
// time) is what joining and assigning leaves, and every other target takes that road.
TEST_F(SequenceRun, AppendingToATextLeavesWhatJoiningAndAssigningLeaves) {
    ExpectPrinted({
        {"private string s = \"ab\"\nprivate t0 = s.Time\nprivate string c = \"c\"\ns = s + \"c\"\n? s\n"
         "? s.Time == t0\ns = s + c\n? s\n? s.Time == t0\nfor (private i = 0, i < 3, i++)\n  s = s + \"z\"\n"
         "endfor\n? s\n? s.Time == t0",
         "abc|1|abcc|1|abcczzz|1"},
        {"private string s = \"a\"\ns = s + {\"d\", \"e\"}\n? s", "ad"},
        {"private string e\ne = e + \"x\"", " ERR C1086 One of the parameters was empty:  Line 2"},
        {"private n = 1\nn = n + \"2\"", " ERR C1097 String operator found when number expected.:  Line 2"},
        {"private n = 1\nn = n + 2\n? n", "3"},
    });
}

// "s = x + y" (each a name or a text constant) joins into a Private text target in place
// where it can: what it leaves (text, time, kind) is what the operator and the assignment
// leave, and every other operand or target takes that road.
TEST_F(SequenceRun, JoiningTextsLeavesWhatTheOperatorAndTheAssignmentLeave) {
    ExpectPrinted(
        {
            {"s = a + b\n? s\n? s.Time == a.Time", "abcd|1"},
            {"s = a + b\ns = a + b\n? s", "abcd"},
            {"s = b + s\n? s", "cdx"},
            {"s = a + s\n? s", "abx"},
            {"s = a + a\n? s", "abab"},
            {"s = \"<\" + b\n? s\n? s.Time != a.Time", "<cd|1"},
            {"s = a + \"z\"\n? s", "abz"},
            // A text that names a translation is translated, also when the target grows.
            {"s = a + \"@Key\"\n? s\ns = s + \"@Key\"\n? s", "abKey|abKeyKey"},
            {"s = a + n\n? s", "ab5"},
            {"s = n + a", " ERR C1097 String operator found when number expected.:  Line 11"},
            {"s = h + b\n? s", "{\"mcd\", \"ncd\"}"},
            {"s = a + h\n? s", "abm"},
            {"s = a + e", " ERR C1086 One of the parameters was empty:  Line 11"},
            {"m = a + b\n? m", "NaN"},
            {"private t = 1\nt = a + b\n? t", "NaN"},
            {"st = a + b\n? st", "abcd"},
        },
        "private string a = \"ab\"\nprivate string b = \"cd\"\nprivate string s = \"x\"\nprivate n = 5\n"
        "private string h\nh[0] = \"m\"\nh[1] = \"n\"\nprivate string e\nprivate m = 1\nstatic string st\n");
}

// A step whose memory cannot be had (here a size no address space holds) fails with an
// error of the script, which a try catches, in the main body and in a function alike.
TEST_F(SequenceRun, MemoryThatCannotBeHadEndsTheStepWithAnError) {
    ExpectPrinted({
        {"private a\na[4e9][4e9][4e9] = 1\n? 1", " ERR C1088 Mathmatical error: Out of memory:  Line 2"},
        {"private a = 5\ntry\n  a[4e9][4e9][4e9] = 1\ncatch(\"C1088\")\n  ? a\nendcatch", "5"},
        {"function main()\nendfunction\nfunction grow()\n  private a\n  a[4e9][4e9][4e9] = 1\n  return "
         "1\nendfunction\n? grow()",
         " ERR C1088 Mathmatical error: Out of memory: grow Line 5:  Line 8"},
        {"function main()\nendfunction\nfunction grow()\n  private a\n  a[4e9][4e9][4e9] = 1\nendfunction\n"
         "grow()",
         " ERR C1088 Mathmatical error: Out of memory: grow Line 5:  Line 7"},
    });
}

TEST_F(SequenceRun, DeepRecursionFailsWithAMessage) {
    const std::string text = "function main()\nendfunction\nfunction down(n)\n  return down(n + 1)\nendfunction\n"
                             "down(0)";
    const std::string out = Run(text);
    EXPECT_NE(out.find("ERR Unknown error in function (possibly runaway recursion?)"), std::string::npos) << out;
}

// Timing without timed assertions: the hook sees each step's due time and start.
TEST_F(SequenceRun, DueTimes) {
    std::mutex mutex;
    std::vector<std::pair<double, double>> seen; // due, started
    CSequenceFunction::SetDueObserver([&](int line, double due, double started) {
        std::lock_guard lock(mutex);
        if (line == 1) seen.emplace_back(due, started);
    });
    std::string error;
    ASSERT_EQ(ExecuteCodeString("for (private i = 0, i < 10, i++)\n  wait(0.05)\nendfor", &error, nullptr), 1);
    ASSERT_EQ(seen.size(), 10u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i].first - seen[i - 1].first, 0.05, 1e-6); // the clock's doubles
        EXPECT_GE(seen[i].second, seen[i].first);
    }

    // "delay" counts from now, "waituntil" in the past goes on at once, and "waitfor"
    // tests once per interval.
    seen.clear();
    const double before = GetClockTime();
    ASSERT_EQ(ExecuteCodeString("delay(0.02)\n? 1\nwaituntil(0)\nwaitfor(1, 0.01)", &error, nullptr), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0].first, before + 0.02);
    EXPECT_GE(seen[0].second, seen[0].first);
    Printed();
}

TEST_F(SequenceRun, LoopCheckTripsUnlessTheLoopWaits) {
    SetSequenceLoopCheck(true, 100);
    EXPECT_EQ(Run("while (1)\nendwhile").substr(0, 34), " ERR C1127 Infinite loop detected.");
    EXPECT_EQ(Run("for (private i = 0, i < 30, i++)\n  wait(0.001)\nendfor\n? \"ok\""), "ok");
}

// The check counts executed steps: the limit's own count passes, the step after it trips.
TEST_F(SequenceRun, LoopCheckTripsAtTheStepAfterItsLimit) {
    SetSequenceLoopCheck(true, 100);
    for (const int steps : {100, 101}) {
        std::string text;
        for (int i = 0; i < steps; ++i) text += "? " + std::to_string(i) + "\n";
        const std::string out = Run(text);
        const size_t error = out.find(" ERR C1127 Infinite loop detected. 100 steps executed in ");
        EXPECT_EQ(error != std::string::npos, steps == 101) << out;
        EXPECT_EQ(out.substr(0, error).ends_with("|" + std::to_string(steps - 1)), true) << out;
    }
}

// A jump back in time moves the time base by the distance jumped: each pass of the loop
// is due as much later as the jump went back.
TEST_F(SequenceRun, GotoMovesTheTimeBase) {
    std::mutex mutex;
    std::vector<double> dues;
    CSequenceFunction::SetDueObserver([&](int line, double due, double) {
        std::lock_guard lock(mutex);
        if (line == 2) dues.push_back(due);
    });
    std::string error;
    ASSERT_EQ(ExecuteCodeString("private i = 0\ntime 0.01\ni++\ntime 0.03\nif (i < 3)\n  goto(0.01)\nendif", &error,
                                nullptr),
              1)
        << error;
    ASSERT_EQ(dues.size(), 3u);
    EXPECT_NEAR(dues[1] - dues[0], 0.02, 1e-6);
    EXPECT_NEAR(dues[2] - dues[1], 0.02, 1e-6);
}

TEST_F(SequenceRun, StopEndsALongWait) {
    CSequence sequence;
    SRunControl control;
    control.running.store(1);
    sequence.SetSource("wait(1000)\n? \"late\"");
    std::promise<void> waiting;
    CSequenceFunction::SetDueObserver([&](int line, double, double) {
        if (line == 0) waiting.set_value();
    });
    std::thread worker = RunOnThread(sequence, control, "S");
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    control.running.store(0);
    // The wait notices the cleared flag within a second even without a wake-up.
    worker.join();
    EXPECT_EQ(Printed(), "");
}

TEST_F(SequenceRun, ThreadsShareAnEventTextAndItsStatics) {
    CSequence sequence;
    const std::string text = "static n = 0\nfor (private i = 0, i < 50, i++)\n  n = n + 1\nendfor";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            std::string error;
            for (int k = 0; k < 5; ++k) sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, "");
        });
    for (std::thread& thread : threads) thread.join();
    std::string error;
    CValue result;
    ASSERT_EQ(sequence.CallSynchronous("return n", &error, nullptr, &result, nullptr, ""), 1);
    EXPECT_GT(result.GetNumber(), 0);
}

// A run on a worker thread that stands in for a sequence's own thread: debug commands
// reach it through its run control and a wake-up call.
class CDebuggedRun {
public:
    CDebuggedRun(const std::string& name, const std::string& text) {
        m_sequence.SetName(name);
        m_sequence.SetSource(text);
        m_control.debuggable = true;
        std::promise<std::shared_ptr<CThreadRecord>> record;
        auto future = record.get_future();
        m_thread = std::thread([this, name, &record] {
            record.set_value(CurrentThreadRecord());
            CSequenceFunction* frame = nullptr;
            std::string error;
            if (m_sequence.PrepareFrame(nullptr, GetClockTime(), &m_control, nullptr, &m_sequence.GetStatic(), name,
                                        frame, &error))
                frame->Execute();
            m_done.set_value();
        });
        m_record = future.get();
    }
    ~CDebuggedRun() {
        m_control.running.store(0);
        QueueApc(m_record, NoOpApc, 0);
        m_thread.join();
    }
    void Command(int32_t state) {
        m_control.debugState.store(state);
        QueueApc(m_record, NoOpApc, 0);
    }
    bool Ended() { return m_doneFuture.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    SRunControl& Control() { return m_control; }

private:
    CSequence m_sequence;
    SRunControl m_control;
    std::promise<void> m_done;
    std::future<void> m_doneFuture = m_done.get_future();
    std::shared_ptr<CThreadRecord> m_record;
    std::thread m_thread;
};

TEST_F(SequenceRun, BreakpointsAndSteppingOnASequenceThread) {
    CPauses pauses;
    m_doc.AddBreakpoint("S", 1);
    CDebuggedRun run("S", "? 0\n? 1\n? 2\n? 3\n? 4");
    EXPECT_EQ(pauses.Next(), 1);
    EXPECT_EQ(m_doc.GetDebugSequence(), "S");
    run.Command(1); // step into: one step, then pause again
    EXPECT_EQ(pauses.Next(), 2);
    run.Command(3); // step over: this frame's step, then pause
    EXPECT_EQ(pauses.Next(), 3);
    m_doc.ClearDebugSequence("S");
    run.Command(0); // continue
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(Printed(), "0|1|2|3|4");
}

TEST_F(SequenceRun, ASecondRunPassesItsBreakpointsWhileTheFirstIsDebugged) {
    CPauses pauses;
    m_doc.AddBreakpoint("A", 1);
    m_doc.AddBreakpoint("B", 1);
    CDebuggedRun first("A", "? \"a0\"\n? \"a1\"");
    EXPECT_EQ(pauses.Next(), 1);
    {
        CDebuggedRun second("B", "? \"b0\"\n? \"b1\"");
        EXPECT_TRUE(second.Ended());
    }
    EXPECT_EQ(Printed(), "a0|b0|b1");
    m_doc.ClearDebugSequence("A");
    first.Command(0);
    ASSERT_TRUE(first.Ended());
    EXPECT_EQ(Printed(), "a1");
}

// A pause in the debugger moves the time base: the next timed step is due its distance
// after the end of the pause, not after the run's start.
TEST_F(SequenceRun, ADebuggerPauseMovesTheTimeBase) {
    std::mutex mutex;
    double due = 0;
    CSequenceFunction::SetDueObserver([&](int line, double at, double) {
        std::lock_guard lock(mutex);
        if (line == 4) due = at;
    });
    CPauses pauses;
    CDebuggedRun run("P", "ignore(\"break\")\nthrow(\"oops\")\n? 1\ntime 0.05\n? 2");
    ASSERT_EQ(pauses.Next(), 2);
    const double resumed = GetClockTime();
    run.Command(0);
    ASSERT_TRUE(run.Ended());
    std::lock_guard lock(mutex);
    EXPECT_GE(due, resumed + 0.05 - 1e-6);
    Printed();
}

TEST_F(SequenceRun, ErrorBreakPausesADebuggableRun) {
    CPauses pauses;
    CDebuggedRun run("E", "ignore(\"break\")\nthrow(\"oops\")\n? \"after\"");
    EXPECT_EQ(pauses.Next(), 2);
    run.Command(0);
    ASSERT_TRUE(run.Ended());
    const std::string printed = Printed();
    EXPECT_NE(printed.find("Error break: oops"), std::string::npos) << printed;
    EXPECT_NE(printed.find("after"), std::string::npos) << printed;
}

} // namespace
