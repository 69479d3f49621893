// User threads: script code run on threads of their own, started, stopped and watched by
// name, for the document's global functions and for any owner's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/thread_services.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "scripting/user_thread.h"
#include "sequences/sequence.h"
#include "sequences/sequence_function.h"
#include "tests/support/alert_texts.h"
#include "tests/sequences/local_sequences.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_priorities.h"

namespace {

constexpr uint32_t kBound = 10000; // ms: a bound on waits that end at once when all is well

// An owner whose names stand for code: "Block" reports itself as running line 7 of
// "Block" and sleeps alertably until its running flag is cleared; "Stubborn" ignores the
// flag and waits for its release; "Fail" leaves an error text; "Throw" throws.
class COwner : public CDocExposer {
public:
    explicit COwner(CEvent* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~COwner() override {
        if (m_destroyed) m_destroyed->Set();
    }

    int GetOuterMember(CChannelSpecifier& spec, CValue&, std::string& error) override {
        auto* control = static_cast<SRunControl*>(spec.GetCallPointer(0));
        std::string name;
        spec.GetNextSegment(name);
        if (name == "Fail") {
            error = "C1234 bad code";
            return 0;
        }
        if (name == "Throw") throw std::runtime_error("thrown");
        control->currentFunction.Set(name);
        control->currentLine.store(7);
        m_entered.Set();
        if (name == "Stubborn") {
            m_release.Wait(kInfinite);
            return 1;
        }
        while (control->running.load() != 0)
            SleepAlertable(kInfinite);
        return 1;
    }

    CEvent m_entered{false, false};
    CEvent m_release{true, false};

private:
    CEvent* m_destroyed;
};

class UserThreadTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override {
        m_threads.RemoveAll();
        SetThreadCreateHookForTesting(nullptr);
        SetStopThreadGraceForTesting(5000);
        DrainAlertQueue();
    }

    // Runs a start, stop or status function on the list with the call's arguments;
    // "ok", the status, or "error: " and the error.
    std::string Call(const std::string& call, CDocExposer* owner = nullptr) {
        CChannelSpecifier spec;
        spec.SetText(call);
        std::string name;
        spec.GetNextSegment(name);
        std::string error;
        CValue value;
        int ok = 0;
        if (name == "Start")
            ok = ScriptStartThread(m_threads, spec, owner, error);
        else if (name == "Stop")
            ok = ScriptStopThread(m_threads, spec, error);
        else
            ok = ScriptGetThreadStatus(m_threads, spec, value, error);
        if (!ok) return "error: " + error;
        return name == "Status" ? value.GetString() : "ok";
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    // The owner outlives the threads that run its code.
    COwner m_owner;
    CUserThreadList m_threads;
};

TEST_F(UserThreadTest, StatusTextsAndReuseOfAStoppedEntry) {
    EXPECT_EQ(Call("Status(\"T\")"), "Thread not found");
    ASSERT_EQ(Call("Start(\"Block()\", \" T \")", &m_owner), "ok");
    ASSERT_TRUE(m_owner.m_entered.Wait(kBound));
    EXPECT_EQ(Call("Status(\"t\")"), "Block, 7");
    EXPECT_EQ(Call("Start(\"Block()\", \"T\")", &m_owner), "error: Thread already running");

    // Stopping wakes the code's alertable sleep, which has no end of its own.
    EXPECT_EQ(Call("Stop(\"T\")"), "ok");
    EXPECT_EQ(Call("Status(\"T\")"), "Thread stopped");
    EXPECT_EQ(Call("Stop(\"U\")"), "error: Thread not found");

    ASSERT_EQ(Call("Start(\"Block()\", \"T\")", &m_owner), "ok");
    ASSERT_TRUE(m_owner.m_entered.Wait(kBound));
    EXPECT_EQ(m_threads.GetCount(), 1u);
    EXPECT_EQ(m_threads.FindThread("T")->Stop(), 1);
    EXPECT_TRUE(AlertTexts(DrainAlertQueue()).empty());
}

TEST_F(UserThreadTest, ScriptPrioritiesReachThePlatformMapped) {
    const CPriorityRecorder recorder;
    const char* calls[] = {"Start(\"Block()\", \"A\", 7)", "Start(\"Block()\", \"B\", -3)",
                           "Start(\"Block()\", \"C\")",    "Start(\"Block()\", \"D\", 0)",
                           "Start(\"Block()\", \"E\", 5.9)"};
    for (const char* call : calls) ASSERT_EQ(Call(call, &m_owner), "ok") << call;
    EXPECT_EQ(recorder.Taken(), (std::vector<int>{7, -3, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_IDLE,
                                                  THREAD_PRIORITY_TIME_CRITICAL}));
}

TEST_F(UserThreadTest, ErrorsOfTheCodeAreAlerted) {
    ASSERT_EQ(Call("Start(\"Fail()\", \"F\")", &m_owner), "ok");
    ASSERT_EQ(Call("Start(\"Throw()\", \"X\")", &m_owner), "ok");
    ASSERT_TRUE(m_threads.FindThread("F")->WaitForEnd(kBound));
    ASSERT_TRUE(m_threads.FindThread("X")->WaitForEnd(kBound));
    std::vector<std::string> alerts = AlertTexts(DrainAlertQueue());
    std::sort(alerts.begin(), alerts.end());
    EXPECT_EQ(alerts, (std::vector<std::string>{"Error in thread F: C1234 bad code", "Unknown error in thread X: "}));
    EXPECT_EQ(Call("Status(\"F\")"), "Thread stopped");

    // A script error of code that a document thread runs in the document.
    std::string error;
    ASSERT_EQ(m_doc.GetUserThreads().StartThread("Execute(\"throw('boom')\")", "E", 3, nullptr, error), 1);
    ASSERT_TRUE(m_doc.GetUserThreads().FindThread("E")->WaitForEnd(kBound));
    EXPECT_EQ(AlertTexts(DrainAlertQueue()), (std::vector<std::string>{"Error in thread E: boom:  Line 1"}));
}

TEST_F(UserThreadTest, AThreadThatOutlastsItsStopIsLeftRunningWithItsOwner) {
    SetStopThreadGraceForTesting(50);
    CEvent destroyed{true, false};
    auto* owner = new COwner(&destroyed);
    const uint64_t id = m_registry.RegisterObject(owner);
    m_registry.AddRef(id);
    ASSERT_EQ(Call("Start(\"Stubborn()\", \"S\")", owner), "ok");
    ASSERT_TRUE(owner->m_entered.Wait(kBound));
    CEvent& release = owner->m_release;

    EXPECT_EQ(m_threads.FindThread("S")->Stop(), 0);
    EXPECT_EQ(AlertTexts(DrainAlertQueue()),
              (std::vector<std::string>{"Thread did not stop within 5 seconds and was abandoned"}));
    EXPECT_EQ(Call("Status(\"S\")"), "Thread stopped");

    // The owner is released while the abandoned thread still runs its code: it stays until
    // the thread lets it go.
    m_registry.Release(id);
    m_registry.RunDeletionPass();
    EXPECT_FALSE(destroyed.Wait(0));
    release.Set();
    m_threads.RemoveAll();
    EXPECT_TRUE(destroyed.Wait(kBound));
}

TEST_F(UserThreadTest, ThreadsStartStopAndWatchOneListAtOnce) {
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([this, t] {
            const std::string name = t % 2 ? "\"A\"" : "\"B\"";
            for (int i = 0; i < 20; ++i) {
                const std::string started = Call("Start(\"Block()\", " + name + ")", &m_owner);
                EXPECT_TRUE(started == "ok" || started == "error: Thread already running") << started;
                const std::string status = Call("Status(" + name + ")");
                // Running (the code may not have written both parts yet) or stopped.
                EXPECT_TRUE(status == "Thread stopped" || status.find(", ") != std::string::npos) << status;
                EXPECT_EQ(Call("Stop(" + name + ")"), "ok");
            }
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(m_threads.GetCount(), 2u);
    EXPECT_EQ(Call("Status(\"A\")"), "Thread stopped");
    // No thread had to be abandoned.
    EXPECT_TRUE(AlertTexts(DrainAlertQueue()).empty());
}

// The document's threads run the Local connection's sequences by name.
using DocumentUserThreads = LocalSequences;

TEST_F(DocumentUserThreads, ASequenceRunsUntilStoppedAndItsErrorIsAlerted) {
    Add("Worker", "while (1)\n  delay(60)\nendwhile");
    Add("Broken", "throw(\"broken\")");
    std::string error;
    ASSERT_EQ(ExecuteCodeString("StartThread(\"Worker()\", \"W\")\nStartThread(\"Broken()\", \"B\")", &error, nullptr), 1)
        << error;
    CUserThreadList& threads = m_doc.GetUserThreads();
    // The stop wakes the delay: the run ends at once, not after a minute or an abandonment.
    EXPECT_EQ(threads.FindThread("W")->Stop(), 1);
    ASSERT_TRUE(threads.FindThread("B")->WaitForEnd(kBound));
    EXPECT_EQ(Alerts(), "Error in thread B: broken: Broken Line 1");
    EXPECT_EQ(threads.GetThreadStatus("W"), "Thread stopped");
}

} // namespace
