// The namespaces the document serves itself: "System" and "Page".
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "core/command_line.h"
#include "core/fatal_message.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "platform/power.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/support/script_text.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs script text against a new document and checks both the text that comes back and what it
// leaves behind in the document, in process-wide settings and in the alert queue. The fixture
// builds a registry and a document for each test. Eval gives an expression's value and Run
// executes statements, with failures returned in the same string. The test's own thread plays the
// GUI thread, so a request queued for that thread takes effect when RunMainThreadCalls is called.
const std::string kNotFound = "error: C1000 Channel or function not found";

class DocumentNamespaceTest : public testing::Test {
protected:
    // The persist path is set first so the new document already works in the temporary folder. The
    // final drain drops alerts from creating it, so a test sees just its own.
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    // These settings are reached through free functions, not through m_doc, so they would outlive
    // the document and leak into the next test of the process. Leftover main-thread calls run
    // while m_doc still exists, and the queue is drained after them because they may post alerts.
    void TearDown() override {
        SetSafeMode(false);
        ClearCommandLineFlags();
        SetRuntimeMode(false);
        TakeSoundRequest();
        SetOnScreenKeyboard(0);
        SetCursorHidden(false);
        SetSystemMenuHidden(false);
        RunMainThreadCalls();
        DrainAlertQueue();
    }

    static std::string Eval(const std::string& text) { return EvalScriptText(text); }
    static std::string Run(const std::string& text) { return RunScriptText(text); }

    // Reading empties the queue, so a second call returns just the alerts posted since the first.
    static std::vector<std::string> AlertTexts() {
        std::vector<std::string> texts;
        for (const SAlertEntry& entry : DrainAlertQueue()) texts.push_back(entry.text);
        return texts;
    }

    // Declared before the document, so it is constructed first and destroyed last.
    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

TEST_F(DocumentNamespaceTest, SafeModeIsEnteredOnTheGuiThreadAndLeftAtOnce) {
    CConnection* local = nullptr;
    {
        // FindConnection is called with the list's lock held. The block releases it before the
        // script thread and the sequence run.
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
    }
    CSequenceList& sequences = local->GetSequenceList();
    ASSERT_TRUE(sequences.AddSequence("Starter"));
    sequences.FindSequence("Starter")->SetSource("System.ErrorMessage(\"started\")");
    sequences.FindSequence("Starter")->SetAutoStart(1);
    CTimingManager& timing = m_doc.GetTimingManager();
    // Built by hand so that groups exist beforehand; otherwise their absence in safe mode would
    // prove nothing.
    timing.RebuildTimingGroups();
    ASSERT_TRUE(timing.HasTimingGroups());

    // A script thread asks; the GUI thread enters safe mode at its next tick.
    std::thread script([] { EXPECT_EQ(Run("System.SafeMode = 1"), "ok"); });
    // After the join the request has certainly been made, so the 0 read next shows that it is
    // still only queued.
    script.join();
    EXPECT_EQ(Eval("System.SafeMode"), "0");
    EXPECT_TRUE(timing.HasTimingGroups());
    EXPECT_EQ(RunMainThreadCalls(), 1u);
    EXPECT_EQ(Eval("System.SafeMode"), "1");
    EXPECT_FALSE(timing.HasTimingGroups());

    // Safe mode refuses ShellExecute, and leaving it still works.
    EXPECT_EQ(Eval("System.ShellExecute(\"true\")"), "error: " + LoadStringResource(61095));
    // Taken just before leaving, so the two checks below measure one rebuild: the first assignment
    // of 0 adds it, the second adds none.
    const uint32_t rebuilds = timing.GetRebuildCount();
    EXPECT_EQ(Run("System.SafeMode = 0"), "ok");
    EXPECT_EQ(Eval("System.SafeMode"), "0");
    EXPECT_TRUE(timing.HasTimingGroups());
    EXPECT_EQ(timing.GetRebuildCount(), rebuilds + 1);
    // A fatal check, because front() on an empty list of alerts would be undefined. The wait ends
    // early once the alert is there.
    ASSERT_TRUE(WaitForAlerts(1, std::chrono::seconds(20))) << "the marked sequence starts";
    EXPECT_NE(AlertTexts().front().find("started"), std::string::npos);

    // Leaving a safe mode that is off changes nothing.
    EXPECT_EQ(Run("System.SafeMode = 0"), "ok");
    EXPECT_EQ(timing.GetRebuildCount(), rebuilds + 1);
}

TEST_F(DocumentNamespaceTest, SystemFunctionsAndVariables) {
    AddCommandLineFlag("x");
    AddCommandLineFlag("y");
    SetRuntimeMode(true);
    // The expected daylight-saving answer is worked out from the machine's own clock and zone, so
    // the case holds in any season. A negative tm_isdst, meaning unknown, counts as "0".
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    struct SCase {
        const char* text;
        std::string expected;
    };
    // The flags were added as "x" then "y", so elements 0 and 1 join to "xy". ShellExecute results
    // above 32 mean success, so 33 shows that the odd show word "sideways" does not stop the
    // launch.
    const SCase cases[] = {
        {"System.GetFlags()[0] + System.GetFlags()[1]", "xy"},
        {"System.IsRuntime()", "1"},
        {"System.IsDST()", local.tm_isdst > 0 ? "1" : "0"},
        {"System.AppDate", "0"},
        // Without a main frame the window functions answer and change nothing.
        {"System.Minimize()", ""},
        {"System.ResumeUpdate()", ""},
        // Not readable: the name goes on to the connections.
        {"System.FullScreen", kNotFound},
        {"System.DoRemoteChannelEvents", kNotFound},
        {"System.ErrorMessage()", "error: "},
        // The shell's codes: a file that is not there, a folder that is not there.
        {"System.ShellExecute(\"no-such-program-here\")", "2"},
        {"System.ShellExecute(\"true\", \"open\", \"\", \"/no/such/folder\")", "3"},
        {"System.ShellExecute(\"true\", \"open\", \"a; touch x\", \"\", \"sideways\")", "33"},
        {"System.Sound.Louder()", kNotFound},
    };
    for (const SCase& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << c.text;
    ClearCommandLineFlags();
    EXPECT_EQ(Eval("System.GetFlags()"), "");

    // Assignments.
    EXPECT_EQ(Run("System.OnScreenKeyboard = 3.9\nSystem.DisplayCursor = 0\nSystem.DoRemoteChannelEvents = 2.7\n"
                  "System.FullScreen = 1\nSystem.AppVersion = 2.5"),
              "ok");
    // The assigned 3.9 is cut to 3, not rounded, and 2.7 below becomes 2, while AppVersion keeps
    // its fraction.
    EXPECT_EQ(Eval("System.OnScreenKeyboard"), "3");
    EXPECT_EQ(Eval("System.DisplayCursor"), "0");
    EXPECT_TRUE(IsCursorHidden());
    EXPECT_EQ(m_doc.GetDoRemoteChannelEvents(), 2);
    EXPECT_EQ(Eval("System.AppVersion"), "2.5");
    EXPECT_EQ(m_doc.m_bKeepVersion, 1) << "the next save keeps the assigned version";
    EXPECT_EQ(Run("System.OnScreenKeyboard = -1\nSystem.DisplayCursor = 7"), "ok");
    // The -1 wraps to an unsigned 32-bit value: 2^32 - 1 = 4294967295. The cursor setting is a
    // yes/no value, so 7 reads back as 1.
    EXPECT_EQ(Eval("System.OnScreenKeyboard"), "4294967295");
    EXPECT_EQ(Eval("System.DisplayCursor"), "1");

    // Flags and requests that the main frame's timer applies.
    EXPECT_EQ(Run("System.HideSystemMenu()"), "ok");
    EXPECT_TRUE(IsSystemMenuHidden());
    EXPECT_EQ(Run("System.ShowSystemMenu()"), "ok");
    EXPECT_FALSE(IsSystemMenuHidden());
    EXPECT_EQ(Run("System.Sound.Play(\"bell.wav\")"), "ok");
    EXPECT_EQ(TakeSoundRequest(), "bell.wav");
    EXPECT_EQ(Run("System.Sound.Play(\"\")"), "ok");
    // An empty file name leaves the same request as Stop.
    EXPECT_EQ(TakeSoundRequest(), "STOP");
    EXPECT_EQ(Run("System.Sound.Stop()"), "ok");
    EXPECT_EQ(TakeSoundRequest(), "STOP");

    // Alerts.
    EXPECT_EQ(Run("System.ErrorMessage(\"Tank high\")"), "ok");
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Tank high"});
    EXPECT_EQ(Eval("System.NoteDialog()"), "error: ");
    // The call without its argument fails, yet it still posts an alert.
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{LoadStringResource(8099)});
}

TEST_F(DocumentNamespaceTest, ConnectionFunctionsWorkFromScriptText) {
    CConnectionList& list = m_doc.GetConnectionList();
    EXPECT_EQ(Eval("System.Connection.Add(\"Plant\", \"10.0.0.1\", \"secret\", 1)"), "1");
    // Names are compared without regard to letter case, so "plant" collides with "Plant".
    EXPECT_EQ(Eval("System.Connection.Add(\"plant\", \"10.0.0.2\")"), "0") << "the name is taken";
    EXPECT_EQ(Eval("System.Connection.Add(\"Other\")"), "error: ") << "the address is required";
    EXPECT_EQ(Run("System.Connection.Default(\"Plant\")"), "ok");
    EXPECT_EQ(list.GetDefaultConnectionName(), "Plant");
    // The default moves back to "Local" first, so the connection deleted next is not the default
    // one.
    EXPECT_EQ(Run("System.Connection.Reset(\"Plant\")\nSystem.Connection.Default(\"Local\")"), "ok");
    EXPECT_EQ(Run("System.Connection.Delete(\"Plant\")"), "ok");
    CConnection* found = nullptr;
    CSingleLock lock(&list.GetLock(), true);
    EXPECT_FALSE(list.FindConnection("Plant", found));
}

TEST_F(DocumentNamespaceTest, RebootShutdownAndQuitCloseTheMainWindow) {
    std::vector<int> asked;
    // Stands in for the real restart, so the machine running the test stays up. The argument is 1
    // for a reboot and 0 for a shutdown.
    SetSystemRestartForTesting([&](int reboot) {
        asked.push_back(reboot);
        return 1;
    });
    int closes = 0;
    SetMainFrameCloseHandler([&] { ++closes; });
    EXPECT_EQ(Run("System.Reboot()"), "ok");
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"User Reboot"});
    EXPECT_EQ(Run("System.Shutdown()"), "ok");
    EXPECT_EQ(asked, (std::vector<int>{1, 0}));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"User Shutdown"});
    EXPECT_EQ(Run("System.Quit()"), "ok");
    // One close each for the reboot, the shutdown and the quit.
    EXPECT_EQ(closes, 3);
    EXPECT_TRUE(AlertTexts().empty()) << "quitting shows no message";
    // Both handlers capture locals of this test by reference, so they must be removed before it
    // returns. The checks above are non-fatal, so this point is reached even when one fails.
    SetMainFrameCloseHandler(nullptr);
    SetSystemRestartForTesting(nullptr);
}

TEST_F(DocumentNamespaceTest, PageScalingAndCurrentPages) {
    const std::string invalid = "error: " + LoadStringResource(60978) + ":  Line 1";
    EXPECT_EQ(Run("Page.Scaling = 100"), invalid);
    EXPECT_EQ(Run("Page.Scaling = 0.01"), invalid);
    // Both refused values leave the scaling as it was; 99.9 is accepted while 100 is not.
    EXPECT_EQ(Eval("Page.Scaling"), "1");
    EXPECT_EQ(Run("Page.Scaling = 99.9"), "ok");
    EXPECT_EQ(Eval("Page.Scaling"), "99.9");

    struct SCase {
        const char* assigned;
        const char* shown;
    };
    const SCase cases[] = {
        {"Page_1,Page_2", "Page_1,Page_2"},
        // The pages' own names; the first empty field ends the list.
        {"page_1,,Page_2", "Page_1"},
        {"Nope,Scratch", "Scratch"},
        {"Nope", ""},
        {"", ""},
    };
    for (const SCase& c : cases) {
        // Unknown page names are dropped without an error: "Nope,Scratch" still gives "ok" and
        // shows only "Scratch".
        EXPECT_EQ(Run(std::string("Page.CurrentPage = \"") + c.assigned + "\""), "ok");
        EXPECT_EQ(Eval("Page.CurrentPage"), c.shown) << c.assigned;
        EXPECT_EQ(Eval("Page.strCurrentPage"), c.shown) << c.assigned;
    }
    // Assigning through the other name replaces the same list, leaving one shown page.
    EXPECT_EQ(Run("Page.strCurrentPage = \"Page_3\""), "ok");
    ASSERT_EQ(m_doc.GetShownPages().size(), 1u);
    // A name of no page fails without a text of its own.
    EXPECT_EQ(Eval("Page.Nope"), "error: ");
}

} // namespace
