// Sequences on their own threads: starting, stopping, the thread kept between runs, what
// a run reports, and debugging a sequence thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "sequences/sequence_function.h"
#include "tests/sequences/local_sequences.h"
#include "tests/support/stop_grace.h"

namespace {

using SequenceThread = LocalSequences;

// Holds every step just before it runs while engaged, and tells which lines were reached.
class CStepGate {
public:
    // The observer is called just before a step runs, so a step is held simply by not returning.
    // SetDueObserver is static, so the gate is not tied to one sequence.
    CStepGate() {
        CSequenceFunction::SetDueObserver([this](int line, double, double) {
            std::unique_lock lock(m_mutex);
            m_lines.push_back(line);
            m_changed.notify_all();
            // The line is recorded before this wait, so Reached() can report a step that is still
            // held. Waiting releases the mutex, which lets the test call Open(), Reached() and
            // Count() meanwhile.
            m_changed.wait(lock, [this] { return !m_closed; });
        });
    }
    ~CStepGate() {
        // A held step is released first; otherwise its thread would go on waiting on a condition
        // variable that is about to be destroyed.
        Open();
        CSequenceFunction::SetDueObserver(nullptr);
    }
    void Close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_closed = false;
        m_changed.notify_all();
    }
    // Waits (at most ten seconds) until that line has been reached `count` times.
    bool Reached(int line, size_t count = 1) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line)) >= count;
        });
    }
    size_t Count(int line) {
        std::lock_guard lock(m_mutex);
        return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_lines;
    bool m_closed = false;
};

TEST_F(SequenceThread, ARunReportsItsStartAndEndAndTheIdleThreadIsReused) {
    const auto sequence = Add("Counter", "static n = 0\nn++\n? n");
    sequence->Start();
    ASSERT_TRUE(WaitForStatus("Counter", 1));
    ASSERT_TRUE(WaitForStatus("Counter", 0));
    // Alerts() gives what was printed since it was last asked: the second run below shows "2", not
    // "1|2".
    EXPECT_EQ(Alerts(), "1");
    // The test keeps its own handle, to compare the thread after the second run and to wait for it
    // after Stop(), when the sequence no longer has one.
    const std::shared_ptr<CWorkerThread> thread = sequence->GetThread();
    ASSERT_TRUE(thread);
    EXPECT_TRUE(sequence->HasThread()) << "the thread sleeps between runs";
    EXPECT_EQ(sequence->GetCurrentLine(), -1);

    sequence->Start();
    ASSERT_TRUE(WaitForStatus("Counter", 0));
    EXPECT_EQ(Alerts(), "2") << "Static variables last across runs";
    EXPECT_EQ(sequence->GetThread(), thread);

    sequence->Stop();
    EXPECT_TRUE(thread->Wait(10000));
    EXPECT_FALSE(sequence->HasThread());
}

// The function being executed, as other threads read it: each call of a script function
// publishes the function's name and its return the caller's again, on the cold first call
// and the warm ones after it; a function given a new script and name under the same
// (case-blind) name runs the new script and shows the new name from its next call on.
TEST_F(SequenceThread, EachCallPublishesTheFunctionItRunsAndItsReturnTheCaller) {
    const auto sequence = Add("Caller", "function main()\nendfunction\nfunction g(a)\n  return a + 1\nendfunction\n"
                                        "private x = 0\nfor (private i = 0, i < 3, i++)\n  x = g(x)\nendfor\n? x");
    std::mutex mutex;
    std::string names; // each change of the published name, after a "/"
    CSequenceFunction::SetDueObserver([&](int, double, double) {
        const std::string name = sequence->GetCurrentFunction();
        std::lock_guard lock(mutex);
        // Several steps in a row in one function add its name once. The slash is part of the
        // comparison, so a name that is merely the tail of the last one, such as "r" after
        // "/Caller", still counts as a change.
        if (!names.ends_with("/" + name)) names += "/" + name;
    });
    const auto run = [&] {
        {
            // The lock ends with this block: the observer takes the same mutex, so starting with
            // it held would block the first step and the waits below would time out.
            std::lock_guard lock(mutex);
            names.clear();
        }
        sequence->Start();
        EXPECT_TRUE(WaitForStatus("Caller", 1));
        EXPECT_TRUE(WaitForStatus("Caller", 0));
        std::lock_guard lock(mutex);
        return names;
    };
    // The loop calls g for i = 0, 1 and 2, taking x from 0 to 3. Between the calls and for the
    // final print, the main body is back under the sequence's name.
    EXPECT_EQ(run(), "/Caller/g/Caller/g/Caller/g/Caller");
    EXPECT_EQ(Alerts(), "3");

    // The script still calls g, but the new spelling is what gets published. x starts at 0 again
    // in the new run and goes 2, 4, 6.
    sequence->DefineFunction("G", "  return a + 2\n", 2);
    EXPECT_EQ(run(), "/Caller/G/Caller/G/Caller/G/Caller");
    EXPECT_EQ(Alerts(), "6");
    CSequenceFunction::SetDueObserver(nullptr);
}

TEST_F(SequenceThread, StartingARunningSequenceOnlyWakesItAndStopRunKeepsTheThread) {
    CStepGate gate;
    const auto sequence = Add("Slow", "? \"begin\"\nwait(1000)\n? \"end\"");
    sequence->Start();
    ASSERT_TRUE(gate.Reached(1));
    sequence->Start(); // wakes the wait; the run goes on
    sequence->StopRun();
    EXPECT_EQ(gate.Count(0), 1u) << "the main body did not start again";
    // Checked without waiting: StopRun() is expected to return after the run has ended. The
    // missing "end" below shows that being woken did not carry the run past its wait.
    EXPECT_EQ(sequence->IsRunning(), 0);
    EXPECT_EQ(Alerts(), "begin");
    EXPECT_TRUE(sequence->HasThread());
    const auto thread = sequence->GetThread();
    sequence->Stop();
    ASSERT_TRUE(thread->Wait(10000));
    EXPECT_FALSE(sequence->HasThread());
}

TEST_F(SequenceThread, ReportsOfFailedRuns) {
    struct SCase {
        const char* text;
        const char* alert;
    };
    const SCase cases[] = {
        {"? 1\nthrow(\"bad\")", "1|bad: R Line 2 - Uncaught error in sequence R"},
        {"while (1)",
         "C1044 No endwhile found - Error compiling sequence R, Line Number 1 - Unable to run sequence R"},
        {"? 2", "2"},
    };
    const auto sequence = Add("R", "");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        sequence->SetSource(c.text);
        // Clearing the mark makes Start() compile the new text, which is how the second case gets
        // its compile error.
        sequence->SetCompiled(0);
        sequence->Start();
        ASSERT_TRUE(WaitForStatus("R", 0));
        EXPECT_EQ(Alerts(), c.alert);
        EXPECT_EQ(sequence->IsRunning(), 0);
    }
}

TEST_F(SequenceThread, SafeModeRefusesAStart) {
    const auto sequence = Add("Safe", "? 1");
    SetSafeMode(true);
    sequence->Start();
    EXPECT_EQ(Alerts(), "C1119 Currently in Safe Mode, unable to start sequence");
    EXPECT_EQ(sequence->IsRunning(), 0);
    EXPECT_FALSE(sequence->HasThread());
}

TEST_F(SequenceThread, ASequenceOutsideASharedOwnerCannotStart) {
    // A plain local object that no shared pointer owns, unlike the sequences Add() returns. A run
    // holds on to its sequence, and here there is no shared ownership for it to join.
    CSequence loose;
    loose.SetSource("? 1");
    loose.Start();
    EXPECT_EQ(Alerts(), "C1035 Unable to start sequence thread");
    EXPECT_EQ(loose.IsRunning(), 0);
}

TEST_F(SequenceThread, ASequenceStopsItselfWithoutWaitingForItself) {
    // endseq runs on the very thread it is stopping. Waiting there for the run to end would never
    // finish, so the step has to return first; the run then ends before "? 2".
    const auto sequence = Add("Self", "? 1\nendseq(Self)\n? 2");
    sequence->Start();
    ASSERT_TRUE(WaitForStatus("Self", 0));
    EXPECT_EQ(Alerts(), "1");
    EXPECT_TRUE(sequence->HasThread()) << "a stopped run keeps its thread";
}

TEST_F(SequenceThread, DeletingARunningSequenceEndsItsRunAndFreesItAfterwards) {
    const auto sequence = Add("Doomed", "wait(1000)\n? 1");
    std::weak_ptr<CSequence> watch = sequence;
    sequence->Start();
    ASSERT_TRUE(WaitForStatus("Doomed", 1));
    const auto thread = sequence->GetThread();
    ASSERT_TRUE(List().DeleteSequence("Doomed"));
    // The thread lets go of its handle on its way out, so the delete may find nothing to
    // wait for while the thread is still returning: a bounded wait shows the stop came.
    EXPECT_TRUE(thread->Wait(5000)) << "the wait noticed its stop";
    // Meaningful only after the wait above: until the thread has finished, its run may still own
    // the sequence too.
    EXPECT_EQ(watch.use_count(), 1) << "only the test holds it";
}

TEST_F(SequenceThread, ARunThatOutlastsItsStopIsLeftRunningAndKeepsItsSequence) {
    const CShortStopGrace grace(50);
    CStepGate gate;
    std::weak_ptr<CSequence> watch;
    std::shared_ptr<CWorkerThread> thread;
    {
        // The block ends this owner. With the list's entry deleted as well, the run is the one
        // owner left when the checks below are made.
        const auto sequence = Add("Stuck", "? 1\n? 2");
        watch = sequence;
        gate.Close();
        sequence->Start();
        ASSERT_TRUE(gate.Reached(0));
        thread = sequence->GetThread();
        // The held step cannot notice the stop, so the delete gives up after the grace time and
        // abandons the thread.
        ASSERT_TRUE(List().DeleteSequence("Stuck"));
    }
    EXPECT_TRUE(thread->IsAbandoned());
    EXPECT_FALSE(watch.expired()) << "the run still holds its sequence";
    gate.Open();
    ASSERT_TRUE(thread->Wait(10000));
    EXPECT_TRUE(watch.expired());
    const std::string alerts = Alerts();
    EXPECT_NE(alerts.find("Sequence Stuck did not stop in time and was left running"), std::string::npos)
        << alerts;
}

TEST_F(SequenceThread, StartsAndStopsFromSeveralThreads) {
    const auto a = Add("A", "private i = 0\nwhile (i < 3)\n  i++\n  wait(0.001)\nendwhile");
    const auto b = Add("B", "wait(0.01)");
    std::vector<std::thread> threads;
    // Four threads make 40 random calls each. Each is seeded with its own number, so its choices
    // are the same on every execution and only the interleaving differs. t is captured by value
    // because the loop goes on changing it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 40; ++i) {
                CSequence& target = (random() & 1) ? *a : *b;
                switch (random() % 4) {
                case 0:
                    target.Stop();
                    break;
                case 1:
                    target.StopRun();
                    break;
                case 2:
                    List().ToggleSequence(target.GetName(), m_local);
                    break;
                default:
                    target.Start();
                    break;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& sequence : {a, b}) {
        // May be null when the last call that took effect was a Stop().
        const auto thread = sequence->GetThread();
        sequence->Stop();
        if (thread) {
            EXPECT_TRUE(thread->Wait(10000));
        }
        EXPECT_EQ(sequence->IsRunning(), 0);
        EXPECT_FALSE(sequence->HasThread());
    }
}

// Nested calls on a sequence thread, and a library sequence's function called from another
// sequence: the arguments of each call are those of the frame that makes it.
TEST_F(SequenceThread, NestedCallsTakeTheCallingFramesArguments) {
    // r2 is called with the caller's n and k, and the main body below has an n and a k of its own.
    // If r2's argument were read from those, r(3) would give 990 instead of 30, and re(3) 100
    // instead of 80.
    const std::string functions = "function main()\nendfunction\n"
                                  "function r2(q)\n  return q * 10\nendfunction\n"
                                  "function r(n)\n  return r2(n)\nendfunction\n"
                                  "function re(n)\n  private k = n + 1\n  return r2(k * 2)\nendfunction\n"
                                  "function fact(n)\n  if (n <= 1)\n    return 1\n  endif\n"
                                  "  return n * fact(n - 1)\nendfunction\n";
    const auto own = Add("Own", functions + "private n = 99\nprivate k = 5\n? r(3)\n? re(3)\n? fact(5)");
    own->Start();
    ASSERT_TRUE(WaitForStatus("Own", 0));
    EXPECT_EQ(Alerts(), "30|80|120");

    const auto lib = Add("Lib", functions);
    std::string error;
    int line = 0;
    ASSERT_TRUE(lib->CompileText(error, line, 0)) << error;
    // n - 98 is worked out with the caller's n of 99, so re gets 1, sets its k to 2 and returns
    // r2(4) = 40.
    const auto caller = Add("Caller", "private n = 99\n? Lib.r(3)\n? Lib.re(n - 98)\n? Lib.fact(4)");
    caller->Start();
    ASSERT_TRUE(WaitForStatus("Caller", 0));
    EXPECT_EQ(Alerts(), "30|40|24");
}

// A sequence thread's stack holds script recursion a thousand levels deep.
TEST_F(SequenceThread, RecursionGoesAThousandLevelsDeep) {
    // Each level adds 1 to the result of the one below it, from n = 1000 down to 0.
    const auto sequence = Add("Deep", "function main()\nendfunction\nfunction down(n)\n  if (n <= 0)\n    return 0\n"
                                      "  endif\n  return 1 + down(n - 1)\nendfunction\n? down(1000)");
    sequence->Start();
    ASSERT_TRUE(WaitForStatus("Deep", 0));
    EXPECT_EQ(Alerts(), "1000");
}

TEST_F(SequenceThread, ReadAsAValueASequenceIsZeroWhileRunningAndMinusOneStopped) {
    CStepGate gate;
    const auto sequence = Add("Reader", "wait(1000)\n? 1");
    const auto read = [this] {
        CChannelSpecifier reference;
        reference.SetText("Reader");
        CValue value;
        std::string error;
        CSequenceFunction* frame = nullptr;
        EXPECT_EQ(List().CallMember(reference, value, error, frame), 1);
        EXPECT_EQ(frame, nullptr);
        return value.GetNumber();
    };
    EXPECT_EQ(read(), -1);
    sequence->Start();
    ASSERT_TRUE(gate.Reached(0));
    EXPECT_EQ(read(), 0);
    sequence->StopRun();
    EXPECT_EQ(read(), -1);
}

// Debugging a sequence thread: a breakpoint in a function pauses it, stepping into and out
// of the function, the position reported, and continuing.
TEST_F(SequenceThread, BreakpointStepIntoStepOutAndContinue) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> pauses;
    CSequenceFunction::SetPauseObserver([&](int line) {
        std::lock_guard lock(mutex);
        pauses.push_back(line);
        changed.notify_all();
    });
    // Gives the line of the count-th pause, counted from 1. A pause that does not come yields -1,
    // which matches no expected line, so the check fails instead of the test hanging.
    const auto nextPause = [&](size_t count) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return pauses.size() >= count; }))
            return -1;
        return pauses[count - 1];
    };
    // The first function block declares the main body's own arguments.
    const auto sequence =
        Add("Dbg", "function Dbg()\nendfunction\nfunction f()\n  ? \"f1\"\n  ? \"f2\"\n  ? \"f3\"\n"
                   "endfunction\n? \"m0\"\nf()\n? \"after\"\n? \"end\"");
    // Lines count from 0 through the whole text, function blocks included: 2 is "function f()", 3
    // prints f1, 8 is the call of f and 9 prints "after".
    m_doc.AddBreakpoint("f", 3);
    sequence->Start();
    EXPECT_EQ(nextPause(1), 3);
    EXPECT_EQ(m_doc.GetDebugSequence(), "Dbg");
    std::string function;
    int line = 0;
    EXPECT_EQ(m_doc.GetConnectionList().GetSequencePosition("Dbg", function, line), 1);
    EXPECT_EQ(function, "f");
    EXPECT_EQ(line, 3);
    EXPECT_EQ(sequence->GetDebugState(), 1);

    List().SetDebugState("Dbg", m_local, 1); // step into: one step
    EXPECT_EQ(nextPause(2), 4);
    List().SetDebugState("Dbg", m_local, 2); // step out: pause in the caller after the return
    EXPECT_EQ(nextPause(3), 9);
    m_doc.RemoveBreakpoint("f", 3);
    List().ResumeSequence("Dbg", m_local);
    ASSERT_TRUE(WaitForStatus("Dbg", 0));
    EXPECT_EQ(Alerts(), "m0|f1|f2|f3|after|end");
    CSequenceFunction::SetPauseObserver(nullptr);
}

TEST_F(SequenceThread, StoppingAPausedSequenceEndsIt) {
    // A promise can be fulfilled only once and a second pause would throw, so the script has a
    // single breakpoint and is not stepped.
    std::promise<void> paused;
    CSequenceFunction::SetPauseObserver([&](int) { paused.set_value(); });
    const auto sequence = Add("P", "? 0\n? 1");
    m_doc.AddBreakpoint("P", 1);
    sequence->Start();
    ASSERT_EQ(paused.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto thread = sequence->GetThread();
    sequence->Stop();
    EXPECT_TRUE(thread->Wait(10000));
    // The pause comes before the step runs, so the stopped run has printed 0 but not 1.
    EXPECT_EQ(Alerts(), "0");
    EXPECT_EQ(m_doc.GetDebugSequence(), "");
    CSequenceFunction::SetPauseObserver(nullptr);
}

} // namespace
