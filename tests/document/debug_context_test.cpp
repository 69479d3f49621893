// Debugging a sequence on its own thread: a breakpoint pauses it, the document reports
// where it stands, statements and watch expressions run in the paused frame, and the
// sequence is stepped into, over and out of a function and then let go on.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "expr/compiler.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "sequences/sequence_function.h"
#include "tests/sequences/local_sequences.h"
#include "tests/sequences/pause_lines.h"

namespace {

class DebugContext : public LocalSequences {
protected:
    void TearDown() override {
        CSequenceFunction::SetDueObserver(nullptr);
        m_doc.ClearBreakpoints();
        LocalSequences::TearDown();
    }

    // The watch expression's value as text ("ERR" and the message when it fails).
    std::string Watch(const std::string& text) {
        CFormulaList list;
        std::string error;
        if (!CompileExpression(text, list, error)) return "ERR " + error;
        CValue value;
        const int ok = m_doc.EvaluateWatchExpression(&list, value, &error);
        DeleteFormulaItems(list);
        return ok ? value.GetString() : "ERR " + error;
    }
    std::string Position() {
        std::string function;
        int32_t line = -2;
        if (!m_doc.GetDebugPosition(function, line)) return "none";
        return function + " " + std::to_string(line);
    }
};

TEST_F(DebugContext, ABreakpointPausesTheSequenceThreadForSteppingAndWatches) {
    CPauses pauses;
    const auto sequence = Add("S", "function S()\n"
                                   "  private x = 5\n"
                                   "  x = x + 1\n"            // 2
                                   "  private y = inner(x)\n" // 3
                                   "  ? y\n"                  // 4
                                   "  ? x\n"                  // 5
                                   "  ? \"end\"\n"            // 6
                                   "endfunction\n"
                                   "function inner(v)\n"
                                   "  private w = v * 10\n" // 9
                                   "  return w\n"
                                   "endfunction");
    m_doc.AddBreakpoint("S", 2);
    m_doc.AddBreakpoint("S", 6);
    sequence->Start();
    ASSERT_EQ(pauses.Next(), 2);
    EXPECT_EQ(Position(), "S 2");
    EXPECT_EQ(Watch("x"), "5");
    std::string error;
    ASSERT_EQ(m_doc.ExecuteInDebugContext("x = x + 10", &error), 1) << error;
    EXPECT_EQ(Watch("x * 2"), "30");

    sequence->SetDebugState(1); // step into: runs line 2, pauses before 3
    ASSERT_EQ(pauses.Next(), 3);
    EXPECT_EQ(Watch("x"), "16");
    sequence->SetDebugState(1); // step into the function
    ASSERT_EQ(pauses.Next(), 9);
    EXPECT_EQ(Position(), "inner 9");
    EXPECT_EQ(Watch("v"), "16");
    sequence->SetDebugState(2); // step out: the caller pauses after the call
    ASSERT_EQ(pauses.Next(), 4);
    EXPECT_EQ(Position(), "S 4");
    EXPECT_EQ(Watch("y"), "160");
    sequence->SetDebugState(3); // step over
    ASSERT_EQ(pauses.Next(), 5);
    EXPECT_EQ(Alerts(), "160");

    // Continue: the sequence leaves the debugger and runs on to the next breakpoint.
    sequence->Resume();
    ASSERT_EQ(pauses.Next(), 6);
    EXPECT_EQ(Alerts(), "16");
    EXPECT_EQ(Position(), "S 6");
    sequence->Stop();
    EXPECT_EQ(Position(), "none");
    EXPECT_EQ(Alerts(), "");
}

TEST_F(DebugContext, TheFramesNamesAreReachedOnlyWhileItIsPaused) {
    CPauses pauses;
    const auto sequence = Add("W", "function W()\n"
                                   "  private x = 1\n"
                                   "  private r = slow()\n" // 2
                                   "  ? x\n"
                                   "endfunction\n"
                                   "function slow()\n"
                                   "  waitfor(0, 0.01)\n"
                                   "endfunction");
    m_doc.AddBreakpoint("W", 2);
    std::promise<void> calling;
    bool signalled = false;
    CSequenceFunction::SetDueObserver([&](int line, double, double) {
        if (line == 2 && !signalled) {
            signalled = true;
            calling.set_value();
        }
    });
    sequence->Start();
    ASSERT_EQ(pauses.Next(), 2);
    EXPECT_EQ(Watch("x"), "1");
    // Step over a call that does not return: the frame runs on, so its names are not
    // offered until it pauses again.
    auto reached = calling.get_future();
    sequence->SetDebugState(3);
    ASSERT_EQ(reached.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(Watch("x"), "ERR ");
    std::string error;
    EXPECT_EQ(m_doc.ExecuteInDebugContext("x = 2", &error), 0);
    sequence->Stop();
    EXPECT_EQ(Alerts(), "");
}

TEST_F(DebugContext, WithoutADebuggedSequenceStatementsRunInTheDocument) {
    EXPECT_EQ(Position(), "none");
    std::string error;
    ASSERT_EQ(m_doc.ExecuteInDebugContext("Var.Seen = 4", &error), 1) << error;
    EXPECT_EQ(Watch("Seen + 1"), "5");
    EXPECT_EQ(m_doc.ExecuteInDebugContext("nothingHasThisName = 1", &error), 0);
    m_doc.GetConnectionList().ClearGlobals();
}

} // namespace
