// The PID list: loops by name, the merging read, status texts and records, loops of a
// linked instance driven by commands, real loop threads, and loops in a saved document.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/registry_settings.h"
#include "document/command_settings.h"
#include "document/link_stream.h"
#include "document/remote_commands.h"
#include "graphs/graph_component.h"
#include "platform/archive.h"
#include "tests/alarms/pid_fixture.h"
#include "tests/document/link_test_support.h"

namespace {

using PIDList = PIDDocument;

// The names come in list order, so comparing the whole vector also checks positions.
std::vector<std::string> Names(CPIDList& list) {
    std::vector<std::string> names;
    list.GetNameList(names);
    return names;
}

// The expression of the first trace contains the name of the loop, which shows whether the graph
// was built anew after a rename or a copy.
std::string FirstTrace(CPID& loop) {
    return loop.GetGraph().Traces.empty() ? "" : loop.GetGraph().Traces[0]->YExpression.m_strText;
}

int32_t IsRunning(CPID& loop) {
    // The thread of the loop works on the same core, so Running is read under its lock.
    CSingleLock guard(&loop.Core().lock, true);
    return loop.Core().Running;
}

TEST_F(PIDList, LoopsByNameAndTheMergingRead) {
    CPID& kept = Add("Kept", "40", "50");
    // An interval this long keeps the thread asleep after its first pass, for the rest of the
    // test.
    kept.Core().Settings.LoopInterval = 1000;
    Add("Gone", "1", "2", "").Core().Settings.LoopInterval = 1000;
    EXPECT_FALSE(List().AddByName("kept ")) << "a name differing in case adds nothing";
    // A blank name is refused as well.
    EXPECT_FALSE(List().AddByName(" "));
    m_local->StartPID("Kept");
    ASSERT_TRUE(WaitForStatus("Kept on"));
    m_local->StartPID("Gone"); // its thread outlives the loop deleted below
    ASSERT_TRUE(WaitForStatus("Gone on"));

    // An edited list arrives: Kept with new settings, Gone no longer, New added.
    CPIDList edited;
    ASSERT_TRUE(edited.AddByName("Kept"));
    ASSERT_TRUE(edited.AddByName("New"));
    CPID* source = nullptr;
    ASSERT_TRUE(edited.FindByName("Kept", source));
    // The edited loop differs from Kept in P and has never run, so the merge must take over the
    // setting without taking over the stopped state.
    source->Core().Settings.P = 5;
    ASSERT_TRUE(m_local->SetPIDList(edited));
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"Kept", "New"}));
    CPID* loop = nullptr;
    ASSERT_TRUE(List().FindByName("kept", loop));
    // The same object must survive the merge, because its thread and the reference held by this
    // test still point at it.
    EXPECT_EQ(loop, &kept) << "read in place";
    EXPECT_EQ(IsRunning(kept), 1);
    EXPECT_TRUE(kept.HasThread());
    EXPECT_EQ(kept.Core().Settings.P, 5);

    // A rename gets a new graph; a duplicate is its own stopped loop.
    ASSERT_TRUE(List().RenameByName("Kept ", "Renamed"));
    EXPECT_EQ(FirstTrace(kept), "PID.Renamed.PVHistory");
    ASSERT_TRUE(List().DuplicateByName("Renamed", "Copy"));
    // Names are compared without regard to letter case, so "copy" is already taken and the list
    // stays as it is.
    EXPECT_FALSE(List().DuplicateByName("Renamed", "copy"));
    ASSERT_TRUE(List().FindByName("Copy", loop));
    // The source is running, but a duplicate takes only its settings, neither the running state
    // nor the thread.
    EXPECT_EQ(IsRunning(*loop), 0);
    EXPECT_FALSE(loop->HasThread());
    EXPECT_EQ(loop->Core().Settings.P, 5);
    EXPECT_EQ(FirstTrace(*loop), "PID.Copy.PVHistory");
    EXPECT_TRUE(List().RemoveByName("New"));
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"Renamed", "Copy"}));
    std::vector<std::string> names;
    m_doc.GetConnectionList().GetPIDNames(names);
    // Each loop of the Local connection is listed twice, bare and with the connection name in
    // front. The call below with an empty prefix gives the bare names only.
    EXPECT_EQ(names, (std::vector<std::string>{"Renamed", "Local.Renamed", "Copy", "Local.Copy"}));
    names.clear();
    m_doc.GetConnectionList().GetConnectionPIDNames(names, "");
    EXPECT_EQ(names, (std::vector<std::string>{"Renamed", "Copy"}));

    // The archive: version 1, the count, then each name and record.
    CArchive ar;
    List().Serialize(ar);
    CArchive in(ar.TakeBytes());
    CPIDList read;
    read.Serialize(in);
    // Nothing may be left over: reading has to consume exactly what writing produced.
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(read.GetCount(), 2u);
}

// The loops in list order, as scripts reach them.
std::vector<CPID*> Loops(CPIDList& list) {
    std::vector<CPID*> loops;
    for (const SExposerMember& member : *list.GetMemberTable()) {
        // The list exposes other kinds of members too; only the child arrays hold loops. Going
        // through the member table avoids FindByName, which is what the next test checks against
        // this walk.
        if (member.kind != kMemberChildArray) continue;
        const auto* children = static_cast<const CExposerChildren*>(list.TargetOf(member));
        for (size_t i = 0; i < children->GetChildCount(); ++i)
            loops.push_back(dynamic_cast<CPID*>(children->GetChildAt(i)));
    }
    return loops;
}

// After every kind of change of names and positions, a look-up by name (any letter case)
// finds what a walk down the list finds: the first loop of that name.
TEST_F(PIDList, LookupsByNameFollowEveryChangeOfNamesAndPositions) {
    CPIDList& list = List();
    // This loop belongs to no list. It only lends its name and settings to the steps that copy
    // from an object.
    CPID source;
    source.SetName("Theta");
    CPIDList edited;
    for (const char* name : {"IOTA", "Lambda", "alpha"})
        ASSERT_TRUE(edited.AddByName(name));
    CPID* found = nullptr;
    // Looks the loop up at the moment a step runs, because the steps before it have changed the
    // names.
    const auto loop = [&](const char* name) {
        EXPECT_TRUE(list.FindByName(name, found)) << name;
        return found;
    };
    struct SStep {
        const char* what;
        std::function<void()> change;
    };
    // Each step builds on the one before. Alpha, Beta, Gamma become Alpha, Delta, Gamma, then
    // Alpha, Delta, ALPHA with one name used twice. Delta then turns into Eps, Zeta and Theta in
    // place, and Iota joins as its duplicate. Removing "alpha" takes the first entry, so the
    // look-up must move on to the third loop, ALPHA.
    const SStep steps[] = {
        {"added",
         [&] {
             for (const char* name : {"Alpha", "Beta", "Gamma"})
                 list.AddByName(name);
         }},
        {"renamed by the list", [&] { list.RenameByName("beta", "Delta"); }},
        {"renamed onto a name in use", [&] { list.RenameByName("GAMMA", "ALPHA"); }},
        {"renamed directly", [&] { loop("delta")->SetName("Eps"); }},
        {"renamed by a script", [&] { loop("eps")->SetMemberText("MyName", "Zeta"); }},
        {"renamed by a copy of settings", [&] { list.SetFromObject("zeta", source); }},
        {"duplicated", [&] { list.DuplicateByName("theta", "Iota"); }},
        {"the first of two removed", [&] { list.RemoveByName("alpha"); }},
        {"added by a copy of settings", [&] { list.SetFromObject("Kappa ", source); }},
        {"merged from an archive", [&] { ASSERT_TRUE(m_local->SetPIDList(edited)); }},
        {"added after merging", [&] { list.AddByName("Beta"); }},
    };
    // The queries mix names in use, names given up by a rename and one that never existed, in
    // varying case; "Kappa " has a trailing space.
    const char* const queries[] = {"Alpha", "ALPHA", "beta",  "Gamma",  "DELTA",  "eps",   "zeta",
                                   "Theta", "iota",  "KAPPA", "Kappa ", "lambda", "Nobody"};
    for (const SStep& step : steps) {
        const uint64_t generation = list.GetGeneration();
        step.change();
        // The generation has to move for every step, including the direct rename and the one by
        // script, which do not go through a method of the list.
        EXPECT_NE(list.GetGeneration(), generation) << step.what;
        const std::vector<CPID*> loops = Loops(list);
        // Equal counts show that the walk has reached all the loops, so it can serve as the
        // reference.
        ASSERT_EQ(loops.size(), list.GetCount()) << step.what;
        for (const char* query : queries) {
            CPID* expected = nullptr;
            for (CPID* candidate : loops)
                if (IsSameName(candidate->GetName(), query)) {
                    expected = candidate;
                    // The first match wins. While both Alpha and ALPHA are in the list, the
                    // earlier one is the right answer.
                    break;
                }
            // Cleared so that a pointer left from the previous query cannot pass for a result when
            // nothing is found.
            found = nullptr;
            EXPECT_EQ(list.FindByName(query, found), expected ? 1 : 0) << step.what << ": " << query;
            EXPECT_EQ(found, expected) << step.what << ": " << query;
        }
    }
}

TEST_F(PIDList, StatusTextsAndStates) {
    CPID& stopped = Add("Stopped", "1", "2");
    CPID& bare = Add("Bare", "1", "2");
    CPID& full = Add("Full", "40", "50");
    for (CPID* loop : {&bare, &full})
        loop->Core().Running = 1;
    // Without a recorded point there are no values to show, and the status text is the bare
    // "RUNNING".
    bare.SetHistoryLength(0);
    full.RunPass(1000);
    // The text of this loop stays "Stopped" although it is tuning; only the numeric state below
    // tells the two apart.
    stopped.StartAutoTune(1);
    std::vector<std::string> names, texts;
    List().GetStatusTexts(names, texts);
    EXPECT_EQ(names, (std::vector<std::string>{"Stopped", "Bare", "Full"}));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Stopped", "RUNNING", "RUNNING: SP = 50, PV = 40, Output = 10"}));

    int32_t state = -1;
    double pv = 0, sp = 0, output = 0, p = 0, i = 0, d = 0, integral = 0;
    ASSERT_TRUE(List().GetStatusByName("full", state, pv, sp, output, p, i, d, integral));
    EXPECT_EQ(state, 1);
    // One sum checks four values: pv 40, sp 50, output 10 and p 10 make 110.
    EXPECT_EQ(pv + sp + output + p, 40 + 50 + 10 + 10);
    ASSERT_TRUE(List().GetStatusByName("Stopped", state, pv, sp, output, p, i, d, integral));
    EXPECT_EQ(state, 2) << "an autotune wins";
    int32_t active = 0;
    ASSERT_TRUE(List().GetAutoTuneState("Stopped", active, p, i, d));
    EXPECT_EQ(active, 1);
    EXPECT_FALSE(List().GetStatusByName("None", state, pv, sp, output, p, i, d, integral));
}

// A linked connection that is always connected and records the PID commands it is given.
class CRecordingConnection : public CConnection {
public:
    CRecordingConnection() { SetName("Peer"); }
    // Actions on a connection without a live link are refused, so this answer is what lets the
    // commands get as far as SendCommand.
    int IsConnected() override { return 1; }
    void SendCommand(std::unique_ptr<CBroadcastable> object, int) override {
        // Each record is the name, five flags and the relay height. The flags stand for start,
        // stop, autotune start, autotune stop and accept, so "Remote 10000 0.000000" is a start.
        // The six decimals come from std::to_string. Objects of other types are dropped.
        if (auto* c = dynamic_cast<CCommandPID*>(object.get()))
            sent.push_back(c->m_strPID + " " + std::to_string(c->m_bStart) + std::to_string(c->m_bStop) +
                           std::to_string(c->m_bAutotuneStart) + std::to_string(c->m_bAutotuneStop) +
                           std::to_string(c->m_bAccept) + " " + std::to_string(c->m_dRelayHeight));
    }
    std::vector<std::string> sent;
};

TEST_F(PIDList, ARemoteCopySendsCommandsByItsStateAndTakesStatusRecords) {
    CRecordingConnection peer;
    ASSERT_TRUE(peer.GetPIDList().AddByName("Remote"));
    CPIDStatus status;
    status.m_strPID = "remote";
    status.m_bRunning = 1;
    // The record finds its loop by name in any letter case and only marks it as running; the work
    // is done by the instance that sent it.
    status.ApplyReceived(&peer);
    CPID* copy = nullptr;
    ASSERT_TRUE(peer.GetPIDList().FindByName("Remote", copy));
    EXPECT_EQ(IsRunning(*copy), 1);
    EXPECT_FALSE(copy->HasThread()) << "a copy runs nothing here";

    peer.TogglePID("Remote");
    // A toggle sends the opposite of what the copy shows. With Running at 1 the first one sent a
    // stop; after this line the next one sends a start. Setting the mark sends no command itself.
    peer.GetPIDList().SetRunningByName("Remote", 0);
    peer.TogglePID("Remote ");
    peer.StopPID("Remote");
    peer.StartAutotune("Remote", 2.5);
    peer.StopAutotune("Remote");
    peer.AcceptAutotune("Remote");
    // There is no copy of that name, so nothing is sent: six records are expected below, none for
    // this call.
    peer.StartPID("Nope");
    EXPECT_EQ(peer.sent, (std::vector<std::string>{"Remote 01000 0.000000", "Remote 10000 0.000000",
                                                   "Remote 01000 0.000000", "Remote 00100 2.500000",
                                                   "Remote 00010 0.000000", "Remote 00001 0.000000"}));
    EXPECT_EQ(Names(peer.GetPIDList()), std::vector<std::string>{"Remote"});
    EXPECT_TRUE(Names(List()).empty());

    // Without a live link the actions are refused and nothing is sent.
    CConnection unlinked;
    ASSERT_TRUE(unlinked.GetPIDList().AddByName("Remote"));
    // Empties the queue so that the text compared below comes from the two refusals alone.
    DrainAlertQueue();
    EXPECT_EQ(unlinked.StartPID("Remote"), 0);
    EXPECT_EQ(unlinked.TogglePID("Remote"), 0);
    // Two refused actions leave a single alert text.
    EXPECT_EQ(Alerts(), "C1003 You cannot apply changes until the connection is reestablished.");
}

TEST_F(PIDList, ACommandWithStartAndStopOnlyStarts) {
    CPID& loop = Add("Cmd", "1", "2");
    loop.Core().Settings.LoopInterval = 1000;
    CCommandPID command;
    command.m_strPID = "Cmd";
    command.m_bStart = 1;
    // Both flags are set on purpose: start is handled first and the stop is then ignored, or the
    // loop would not be running below.
    command.m_bStop = 1;
    command.Execute();
    ASSERT_TRUE(WaitForStatus("Cmd on"));
    EXPECT_EQ(IsRunning(loop), 1);
    // The same command object is used again, so the old flags have to be cleared before it can
    // stand for an autotune start.
    command.m_bStart = 0;
    command.m_bStop = 0;
    command.m_bAutotuneStart = 1;
    command.m_dRelayHeight = 4;
    command.Execute();
    EXPECT_EQ(loop.Core().RelayHeight, 4);
}

TEST_F(PIDList, ARealLoopWritesUntilStoppedAndAStartRunsAPassAtOnce) {
    CPID& loop = Add("Real", "40", "50");
    {
        CSingleLock guard(&loop.Core().lock, true);
        loop.Core().Settings.LoopInterval = 0.05;
        // The script runs in every pass and its output arrives as an alert, so the waits below
        // count passes by counting alerts.
        loop.Core().Settings.EventScript = "? NumRows(V.Out)";
        // Marked as running without a thread, so that the single pass below runs on the thread of
        // the test and writes its output.
        loop.Core().Running = 1;
    }
    loop.RunPass(1000); // one value in the channel, so that the script can count them
    loop.Stop();
    ASSERT_EQ(OutCount(), 1u);
    DrainAlertQueue();

    loop.Start();
    ASSERT_TRUE(WaitForStatus("Real on"));
    ASSERT_TRUE(WaitForAlerts(3, std::chrono::seconds(10)));
    // One value was there before the start. Even if the write of the third pass were not yet
    // counted, the two passes before it make 1 + 2 = 3.
    EXPECT_GE(OutCount(), 3u);

    // Stopped: the passes go on and record, but write nothing.
    loop.Stop();
    DrainAlertQueue();
    ASSERT_TRUE(WaitForAlerts(2, std::chrono::seconds(10))); // a pass under way has ended
    // Read only after the second alert: the first may belong to a pass that began before the stop
    // and could still write.
    const uint32_t written = OutCount();
    const auto recorded = [&] {
        // The loop thread is still recording, so the count needs the lock.
        CSingleLock guard(&loop.Core().lock, true);
        return loop.Core().HistoryCount;
    };
    const uint32_t points = recorded();
    DrainAlertQueue();
    ASSERT_TRUE(WaitForAlerts(3, std::chrono::seconds(10)));
    // Three further passes have run: the output must not have grown, while the history must have.
    EXPECT_EQ(OutCount(), written);
    EXPECT_GT(recorded(), points);

    // With a long interval, a start wakes the sleeping thread for a pass at once.
    loop.StopThread();
    {
        CSingleLock guard(&loop.Core().lock, true);
        loop.Core().Settings.LoopInterval = 1000;
    }
    DrainAlertQueue();
    loop.Start();
    ASSERT_TRUE(WaitForAlerts(1, std::chrono::seconds(10))); // the new thread's first pass
    // The thread now sleeps for the long interval. An alert within ten seconds of the next Start
    // can therefore come only from that start waking it.
    loop.Stop();
    DrainAlertQueue();
    loop.Start();
    ASSERT_TRUE(WaitForAlerts(1, std::chrono::seconds(10)));
    loop.StopThread();
    EXPECT_FALSE(loop.HasThread());
    // Ending the thread also clears Running, unlike Stop, which clears it and keeps the thread.
    EXPECT_EQ(IsRunning(loop), 0);
}

TEST_F(PIDList, AThreadThatCannotBeMadeLeavesTheLoopStopped) {
    CPID& loop = Add("NoThread", "1", "2");
    // Throws the error that std::thread itself reports when the system has no thread to give.
    SetThreadCreateHookForTesting([](int) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    loop.Start();
    // The hook is not tied to this loop, so it is taken out before the checks; otherwise later
    // thread starts would fail as well.
    SetThreadCreateHookForTesting(nullptr);
    // The loop must not stay marked as running when no thread exists to run it.
    EXPECT_EQ(IsRunning(loop), 0);
    EXPECT_FALSE(loop.HasThread());
    EXPECT_EQ(Alerts(), "C1014 Unable to start PID thread");
}

TEST_F(PIDList, ALoadedDocumentStartsItsAutoStartLoopsOutsideSafeMode) {
    CPID& automatic = Add("Auto", "1", "2");
    automatic.Core().Settings.AutoStart = 1;
    automatic.Core().Settings.LoopInterval = 1000;
    Add("Manual", "1", "2");
    const std::string path = m_dir.Path() + "pid.ctl";
    ASSERT_TRUE(m_doc.OnSaveDocument(path));

    // Opening reads the document anew, so m_local is looked up again under the document lock.
    // List() and TearDown go through that pointer, and references to loops from before the opening
    // are not used again.
    const auto open = [&] {
        EXPECT_TRUE(m_doc.OnOpenDocument(path));
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        EXPECT_TRUE(m_doc.GetConnectionList().FindConnection("Local", m_local));
    };
    // Set before the file is opened, because the automatic start is part of loading.
    SetSafeMode(true);
    open();
    CPID* loop = nullptr;
    ASSERT_TRUE(List().FindByName("Auto", loop));
    EXPECT_EQ(IsRunning(*loop), 0) << "safe mode starts nothing";

    SetSafeMode(false);
    open();
    // The start is confirmed by the status record, so the running state is read only after the
    // loop has reported it.
    ASSERT_TRUE(WaitForStatus("Auto on"));
    ASSERT_TRUE(List().FindByName("Auto", loop));
    EXPECT_EQ(IsRunning(*loop), 1);
    ASSERT_TRUE(List().FindByName("Manual", loop));
    // Without the AutoStart setting a loop stays stopped even outside safe mode, but its settings
    // have come through the file.
    EXPECT_EQ(IsRunning(*loop), 0);
    EXPECT_EQ(loop->Core().Settings.PVExpression, "1");
}

// --- Two instances: this one linked to itself over loopback ------------------------------------

// The PID objects a connection receives, with a bounded wait for one of them.
struct SPIDReceived {
    // Guards the fields below, as objects may arrive on another thread than the one that waits.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> seen;

    // Static, because a listener is registered as a plain function with a context pointer, which
    // here carries the recorder.
    static void Listener(CBroadcastable* object, void* context) {
        auto* self = static_cast<SPIDReceived*>(context);
        std::string text;
        if (auto* status = dynamic_cast<CPIDStatus*>(object))
            text = status->m_strPID + (status->m_bRunning ? " on" : " off");
        else if (dynamic_cast<CPIDList*>(object))
            text = "list";
        // Other objects arrive on the connection too and are not recorded.
        if (text.empty()) return;
        std::lock_guard guard(self->lock);
        self->seen.push_back(text);
        self->changed.notify_all();
    }
    // Waits for the text among what came since the last wait that found one.
    bool WaitFor(const std::string& text) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(link_test::kWaitMs), [&] {
            // The search starts at the first entry not yet taken, so a record that came before the
            // wait began is found as well.
            const auto found = std::find(seen.begin() + static_cast<std::ptrdiff_t>(taken), seen.end(), text);
            if (found == seen.end()) return false;
            // Moves past the match and all before it: if "Loop on" is found at index 3, the next
            // search begins at 4. When nothing is found, taken stays put and the skipped entries
            // can still be matched later, unlike in WaitForStatus of the fixture.
            taken = static_cast<size_t>(found - seen.begin()) + 1;
            return true;
        });
    }
    size_t taken = 0;
};

// Removes the listener before the recorder goes, whatever the test did.
struct SListenerGuard {
    CConnection* connection;
    ~SListenerGuard() { connection->RemoveReceiveListener(&SPIDReceived::Listener); }
};

TEST_F(PIDList, AStartOnALinkedConnectionRunsThePeersLoopAndMarksTheCopy) {
    SetLinkMachineAddressForTesting("localhost");
    // A free port base keeps the servers of this test apart from others on the same machine.
    SetRegistryNumber(link_test::FreePortBase(), "LinkPortBase", "");
    m_doc.GetBroadcaster().CreateServers("", "");
    ASSERT_TRUE(m_doc.GetBroadcaster().HasServers());
    CPID& loop = Add("Loop", "1", "2");
    loop.Core().Settings.LoopInterval = 1000;

    SPIDReceived received;
    auto connection = std::make_unique<CConnection>();
    // Registered before the connection is added, so that the first list to arrive is not missed.
    connection->AddReceiveListener(&SPIDReceived::Listener, &received);
    // Ownership moves into the document below; this pointer keeps the connection within reach.
    CConnection* b = connection.get();
    // Declared after the recorder and the connection, so it is destroyed before both, also when a
    // failed ASSERT leaves the test early.
    SListenerGuard guard{b};
    CArchive block;
    // The connection gets its name and the loopback address by reading an archive block, as it
    // would from a saved document. The order of the values must match what Serialize reads, with
    // the command settings last.
    block << uint32_t{6} << std::string("B") << std::string("127.0.0.1") << int32_t{1};
    CCommandSettings().Serialize(block);
    CArchive in{block.TakeBytes()};
    connection->Serialize(in);
    ASSERT_TRUE(m_doc.GetConnectionList().AddConnection(std::move(connection)));
    b->SetLoadingFlag(0);
    // The wait for the list has to come first: a start is sent only for a loop of which the
    // connection holds a copy, and the copy arrives with this list.
    ASSERT_TRUE(received.WaitFor("list"));

    EXPECT_EQ(b->StartPID("Loop"), 1);
    // This is the full round trip: the command travels to the peer, which is this same instance,
    // its own loop starts, and the status record comes back and marks the copy.
    ASSERT_TRUE(received.WaitFor("Loop on"));
    EXPECT_EQ(IsRunning(loop), 1) << "the peer's own loop runs";
    CPID* copy = nullptr;
    {
        // The list of the linked connection is changed by arriving objects, so it is read under
        // the lock of that connection.
        CSingleLock lock(&b->GetLock(), true);
        ASSERT_TRUE(b->GetPIDList().FindByName("Loop", copy));
        EXPECT_EQ(IsRunning(*copy), 1);
        EXPECT_FALSE(copy->HasThread());
    }
    EXPECT_EQ(b->StopPID("Loop"), 1);
    ASSERT_TRUE(received.WaitFor("Loop off"));
    EXPECT_EQ(IsRunning(loop), 0);
    // The address override outlives the test, so it is taken back here.
    SetLinkMachineAddressForTesting("");
}

} // namespace
