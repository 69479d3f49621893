// Debugging a sequence on its own thread: a breakpoint pauses it, the document reports
// where it stands, statements and watch expressions run in the paused frame, and the
// sequence is stepped into, over and out of a function and then let go on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/compiler.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "sequences/sequence.h"
#include "sequences/sequence_function.h"
#include "sequences/sequence_list.h"
#include "tests/support/temp_dir.h"

namespace {

// The lines a run paused before, in order, with a bounded wait for the next one.
class CPauses {
public:
    CPauses() {
        CSequenceFunction::SetPauseObserver([this](int line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
            m_changed.notify_all();
        });
    }
    ~CPauses() { CSequenceFunction::SetPauseObserver(nullptr); }
    // The next pause's line, or -1 after ten seconds without one.
    int Next() {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_taken < m_lines.size(); }))
            return -1;
        return m_lines[m_taken++];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_lines;
    size_t m_taken = 0;
};

class DebugContext : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override {
        CSequenceFunction::SetDueObserver(nullptr);
        m_doc.ClearBreakpoints();
        Local().GetSequenceList().StopAll();
        DrainAlertQueue();
    }

    CConnection& Local() {
        CConnection* local = nullptr;
        EXPECT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
        return *local;
    }
    CSequence& AddSequence(const std::string& name, const std::string& text) {
        CSequenceList& list = Local().GetSequenceList();
        EXPECT_TRUE(list.AddSequence(name));
        CSequence* sequence = nullptr;
        EXPECT_TRUE(list.FindSequence(name, sequence));
        sequence->SetSource(text);
        return *sequence;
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
        std::string function = "none";
        int32_t line = -2;
        if (!m_doc.GetDebugPosition(function, line)) return "none";
        return function + " " + std::to_string(line);
    }
    static std::string Printed() {
        std::string lines;
        for (const SAlertEntry& entry : DrainAlertQueue()) lines += (lines.empty() ? "" : "|") + entry.text;
        return lines;
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

TEST_F(DebugContext, ABreakpointPausesTheSequenceThreadForSteppingAndWatches) {
    CPauses pauses;
    CSequence& sequence = AddSequence("S", "function S()\n"
                                           "  private x = 5\n"
                                           "  x = x + 1\n"            // 2
                                           "  private y = inner(x)\n" // 3
                                           "  ? y\n"                  // 4
                                           "  ? x\n"                  // 5
                                           "  ? \"end\"\n"          // 6
                                           "endfunction\n"
                                           "function inner(v)\n"
                                           "  private w = v * 10\n"   // 9
                                           "  return w\n"
                                           "endfunction");
    m_doc.AddBreakpoint("S", 2);
    m_doc.AddBreakpoint("S", 6);
    sequence.Start();
    ASSERT_EQ(pauses.Next(), 2);
    EXPECT_EQ(Position(), "S 2");
    EXPECT_EQ(Watch("x"), "5");
    std::string error;
    ASSERT_EQ(m_doc.ExecuteInDebugContext("x = x + 10", &error), 1) << error;
    EXPECT_EQ(Watch("x * 2"), "30");

    sequence.SetDebugState(1); // step into: runs line 2, pauses before 3
    ASSERT_EQ(pauses.Next(), 3);
    EXPECT_EQ(Watch("x"), "16");
    sequence.SetDebugState(1); // step into the function
    ASSERT_EQ(pauses.Next(), 9);
    EXPECT_EQ(Position(), "inner 9");
    EXPECT_EQ(Watch("v"), "16");
    sequence.SetDebugState(2); // step out: the caller pauses after the call
    ASSERT_EQ(pauses.Next(), 4);
    EXPECT_EQ(Position(), "S 4");
    EXPECT_EQ(Watch("y"), "160");
    sequence.SetDebugState(3); // step over
    ASSERT_EQ(pauses.Next(), 5);
    EXPECT_EQ(Printed(), "160");

    // Continue: the sequence leaves the debugger and runs on to the next breakpoint.
    sequence.Resume();
    ASSERT_EQ(pauses.Next(), 6);
    EXPECT_EQ(Printed(), "16");
    EXPECT_EQ(Position(), "S 6");
    sequence.Stop();
    EXPECT_EQ(Position(), "none");
    EXPECT_EQ(Printed(), "");
}

TEST_F(DebugContext, TheFramesNamesAreReachedOnlyWhileItIsPaused) {
    CPauses pauses;
    CSequence& sequence = AddSequence("W", "function W()\n"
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
    sequence.Start();
    ASSERT_EQ(pauses.Next(), 2);
    EXPECT_EQ(Watch("x"), "1");
    // Step over a call that does not return: the frame runs on, so its names are not
    // offered until it pauses again.
    auto reached = calling.get_future();
    sequence.SetDebugState(3);
    ASSERT_EQ(reached.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(Watch("x"), "ERR ");
    std::string error;
    EXPECT_EQ(m_doc.ExecuteInDebugContext("x = 2", &error), 0);
    sequence.Stop();
    EXPECT_EQ(Printed(), "");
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
