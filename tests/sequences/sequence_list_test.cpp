// The sequence list, the stored forms of sequences, their list, status records, user
// functions and the sequence commands, and sequences in a saved document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/scrambler.h"
#include "document/command_get_history.h"
#include "document/command_sequence.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "sequences/sequence_function.h"
#include "sequences/user_function.h"
#include "tests/sequences/local_sequences.h"
#include "tests/sequences/step_bytes.h"
#include "tests/support/stored_object.h"

namespace {

using SequenceList = LocalSequences;

// The version-5 form, in which name and text are scrambled, each with its own key, while priority
// and auto-start flag stay plain. The older versions tested below hold both texts unscrambled.
CBytes SequenceBytes(const std::string& name, const std::string& text, int32_t priority, int32_t autoStart) {
    return CBytes()
        .U32(5)
        .Str(ScrambleText(name, ScrambleKeys::kSequenceName))
        .Str(ScrambleText(text, ScrambleKeys::kSequenceText))
        .I32(priority)
        .I32(autoStart);
}

// A call of a name with arguments.
void SetCall(CChannelSpecifier& call, const std::string& text) {
    call.SetText(text);
    // The flag tells a call from a plain member read; "Called.Running" below is looked up without
    // it.
    call.SetCallFlag(1);
}

TEST_F(SequenceList, StoredForms) {
    CSequence sequence;
    sequence.SetName("Fill");
    sequence.SetSource("? 1");
    sequence.SetPriority(3);
    sequence.SetAutoStart(1);
    const CBytes fill = SequenceBytes("Fill", "? 1", 3, 1);
    EXPECT_EQ(StoreRecord(sequence), fill.bytes);
    CSequence loaded;
    // Marked as compiled beforehand, so the 0 checked below can only come from the load: steps
    // compiled from the former text must not pass for those of the loaded one.
    loaded.SetCompiled(1);
    LoadRecord(loaded, fill.bytes);
    EXPECT_EQ(loaded.GetName(), "Fill");
    EXPECT_EQ(loaded.GetSource(), "? 1");
    EXPECT_EQ(loaded.GetPriority(), 3);
    EXPECT_EQ(loaded.GetAutoStart(), 1);
    EXPECT_EQ(loaded.GetCompiled(), 0);

    ASSERT_TRUE(List().AddSequence("Fill"));
    List().SetSequence("Fill", sequence);
    // The name is stored twice, plain as the list's key and scrambled inside the sequence's own
    // record.
    EXPECT_EQ(StoreRecord(List()), CBytes().U32(1).U32(1).Str("Fill").Add(fill).bytes);

    CSequenceStatus status;
    status.m_strSequenceName = "Fill";
    status.m_bSequenceRunning = 1;
    status.m_nSequenceDebugState = 3;
    EXPECT_EQ(StoreRecord(status), CBytes().U32(1).Str("Fill").I32(1).I32(0).Str("").Str("").I32(3).bytes);

    CUserFunction function("Twice", "return 2", 7);
    const CBytes twice = CBytes().U32(2).Str("Twice").Str("return 2").I32(7);
    EXPECT_EQ(StoreRecord(function), twice.bytes);
    // Version 1 of a user function ends after the script, so the start line, which version 2
    // added, comes out as 0.
    CUserFunction older;
    LoadRecord(older, CBytes().U32(1).Str("Old").Str("return 1").bytes);
    EXPECT_EQ(older.GetName(), "Old");
    EXPECT_EQ(older.GetScript(), "return 1");
    EXPECT_EQ(older.GetStartLine(), 0);

    CCommandSequence command("Fill", 1, 0);
    EXPECT_EQ(StoreRecord(command), CBytes().U32(1).Str("Fill").I32(1).I32(0).I32(0).bytes);
    CCommandGetHistory history("Temp", 100.5, 200.25);
    // The stored order differs from the constructor's: both times come first and the name last.
    EXPECT_EQ(StoreRecord(history), CBytes().U32(1).F64(100.5).F64(200.25).Str("Temp").bytes);
}

TEST_F(SequenceList, OlderSequenceVersions) {
    // Version 1: an old step list, then the name; no text, priority or auto-start flag.
    // clang-format off
    const CBytes oldSteps = CBytes()
                                .U32(2)
                                .Class("CStepComment").U32(2).F64(0).U32(0).Str("a").U32(1).Str("Start")
                                .Class("CStepWait").U32(2).F64(60).U32(0).Str("b").U32(1).Str("5");
    // clang-format on
    struct SCase {
        CBytes bytes;
        const char* name;
        int32_t priority;
        int32_t autoStart;
    };
    // Each version adds fields: 2 has name and text, 3 adds the priority, 4 the auto-start flag. A
    // missing priority becomes 15. A missing flag becomes 1 just for the exact name "StartUp";
    // "startup" and "Startup" get 0. A stored flag wins over the name, so the version-4 "StartUp"
    // with 0 stays unmarked.
    const SCase cases[] = {
        {CBytes().U32(1).Add(oldSteps).Str("Old"), "Old", 15, 0},
        {CBytes().U32(1).Add(CBytes().U32(0)).Str("StartUp"), "StartUp", 15, 1},
        {CBytes().U32(2).Str("StartUp").Str("? 2"), "StartUp", 15, 1},
        {CBytes().U32(2).Str("startup").Str("? 2"), "startup", 15, 0},
        {CBytes().U32(3).Str("Startup").Str("? 3").I32(4), "Startup", 4, 0},
        {CBytes().U32(4).Str("StartUp").Str("? 4").I32(5).I32(0), "StartUp", 5, 0},
        {CBytes().U32(4).Str("Other").Str("? 4").I32(5).I32(1), "Other", 5, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSequence sequence;
        // Set before the load so that an expected 0 proves the load wrote the flag, even for
        // versions that do not store one.
        sequence.SetAutoStart(1);
        LoadRecord(sequence, c.bytes.bytes);
        EXPECT_EQ(sequence.GetName(), c.name);
        EXPECT_EQ(sequence.GetPriority(), c.priority);
        EXPECT_EQ(sequence.GetAutoStart(), c.autoStart);
    }
    CSequence old;
    // Loading version 1 turns its steps into text at once: the Wait stored at 60 seconds ends up
    // under "Time  1m 0", and the result has to compile like text typed by hand.
    LoadRecord(old, cases[0].bytes.bytes);
    EXPECT_EQ(old.GetSource().rfind("ignore(\"all\")\r\n", 0), 0u) << old.GetSource();
    EXPECT_NE(old.GetSource().find("Time  1m 0\r\n   Wait(5)"), std::string::npos) << old.GetSource();
    std::string error;
    int line = 0;
    EXPECT_TRUE(old.CompileText(error, line, 0)) << error;
}

TEST_F(SequenceList, AReloadDropsUpdatesInPlaceAndKeepsThreads) {
    const auto keep = Add("Keep", "wait(1000)\n? 1");
    Add("Drop", "? 0");
    // A global name with no sequence behind it. It has to be gone after the reload, which shows
    // that the names are built anew and not merely adjusted for the dropped sequence.
    CConnectionList::AddGlobalName("Stray");
    keep->Start();
    // The run must be known to have started before the list is reloaded; the long wait in its text
    // then keeps it going through the checks below.
    ASSERT_TRUE(WaitForStatus("Keep", 1));
    const auto thread = keep->GetThread();

    CSequenceList other;
    ASSERT_TRUE(other.AddSequence("New"));
    ASSERT_TRUE(other.AddSequence("KEEP"));
    CSequence text;
    text.SetSource("? 2");
    other.SetSequence("KEEP", text);
    LoadRecord(List(), StoreRecord(other));

    std::vector<std::string> names;
    List().GetNameList(names);
    // The kept sequence leads although the other list added "New" first: a sequence matched by
    // name, ignoring case, is updated where it stands, and new ones follow.
    EXPECT_EQ(names, (std::vector<std::string>{"KEEP", "New"}));
    EXPECT_EQ(List().FindSequence("Keep"), keep) << "loaded in place";
    EXPECT_EQ(keep->GetName(), "KEEP") << "the stored name";
    EXPECT_EQ(keep->GetSource(), "? 2");
    EXPECT_EQ(keep->GetThread(), thread);
    EXPECT_EQ(keep->IsRunning(), 1) << "its run goes on";
    EXPECT_TRUE(CConnectionList::IsGlobalName("keep"));
    EXPECT_TRUE(CConnectionList::IsGlobalName("new"));
    EXPECT_FALSE(CConnectionList::IsGlobalName("drop"));
    EXPECT_FALSE(CConnectionList::IsGlobalName("stray"));
}

TEST_F(SequenceList, OperationsByName) {
    Add("A", "? 1");
    EXPECT_FALSE(List().AddSequence("a")) << "names ignore case";
    EXPECT_FALSE(List().AddSequence("  "));
    EXPECT_TRUE(List().DuplicateSequence("A", "B"));
    EXPECT_FALSE(List().DuplicateSequence("A", "b"));
    EXPECT_EQ(List().FindSequence("B")->GetSource(), "? 1");
    // Names are trimmed as well as matched without case: "B " finds B, and the result is stored as
    // "C". The global name moves along with the rename, so scripts can no longer reach the
    // sequence as B.
    EXPECT_TRUE(List().RenameSequence("B ", "C "));
    EXPECT_TRUE(CConnectionList::IsGlobalName("C"));
    EXPECT_FALSE(CConnectionList::IsGlobalName("B"));
    CSequence copy;
    EXPECT_TRUE(List().CopySequenceTo("C", copy));
    EXPECT_EQ(copy.GetName(), "C");
    EXPECT_TRUE(List().DeleteSequence("c"));
    EXPECT_FALSE(CConnectionList::IsGlobalName("C"));
    EXPECT_FALSE(List().StartSequence("Nothing", m_local));

    std::vector<std::string> names;
    std::vector<std::string> statuses;
    List().GetStatusList(names, statuses);
    EXPECT_EQ(names, std::vector<std::string>{"A"});
    EXPECT_EQ(statuses, std::vector<std::string>{"Stopped"});
    names.clear();
    m_doc.GetConnectionList().GetSequenceNames(names);
    // A sequence on the Local connection is listed under its bare name and again with the
    // connection's name in front.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "Local.A"}));

    EXPECT_EQ(StartSequenceOnConnection(*m_local, "A "), 1);
    // The sequence runs on its own thread, so its alert can be counted on only once the stopped
    // record has come. The wait passes over the earlier running record.
    ASSERT_TRUE(WaitForStatus("A", 0));
    EXPECT_EQ(Alerts(), "1");
    EXPECT_EQ(StopSequenceOnConnection(*m_local, "Nothing"), 0);
}

TEST_F(SequenceList, CompilingByNameAndAll) {
    Add("Good", "? 1");
    Add("Bad", "? 1\nwhile (1)");
    std::string error;
    int line = -1;
    CConnectionList& connections = m_doc.GetConnectionList();
    EXPECT_EQ(connections.CompileSequence("Bad", error, line), 0);
    // The message counts lines from 1 and the line argument from 0, so the unclosed while on the
    // second line is 2 in the text and 1 in the variable.
    EXPECT_EQ(error, "C1044 No endwhile found - Error compiling sequence Bad, Line Number 2");
    EXPECT_EQ(line, 1);
    // A name that finds no sequence, through an unknown connection or on its own, answers 1 just
    // as a successful compile does. A caller cannot take 1 as proof that the sequence exists.
    EXPECT_EQ(connections.CompileSequence("Nowhere.Bad", error, line), 1);
    EXPECT_EQ(connections.CompileSequence("Missing", error, line), 1);
    EXPECT_EQ(connections.IsSequenceCompiled("Bad"), 0);
    EXPECT_EQ(connections.AllSequencesCompiled(), 0);
    connections.CompileAllSequences();
    // Compiling all posts the bare message as an alert, without the sequence name and line that
    // compiling by name appends.
    EXPECT_EQ(Alerts(), "C1044 No endwhile found");
    EXPECT_EQ(connections.IsSequenceCompiled("Good"), 1);
    List().FindSequence("Bad")->SetSource("? 2");
    connections.CompileAllSequences();
    EXPECT_EQ(connections.AllSequencesCompiled(), 1);
}

TEST_F(SequenceList, SequenceReferencesReachSequencesTheirFunctionsAndTheListsMembers) {
    // Both sequences define MyFunc with different factors, so the result tells which one was
    // reached: MyFunc(1) gives 2 from First and would give 3 from Second.
    Add("First", "function First()\nendfunction\nfunction MyFunc(x)\n  return x * 2\nendfunction");
    Add("Second", "function Second()\nendfunction\nfunction MyFunc(x)\n  return x * 3\nendfunction");
    const auto called = Add("Called", "function Called(x)\nendfunction\n? x\nreturn x + 1");
    m_doc.GetConnectionList().CompileAllSequences();
    ASSERT_EQ(Alerts(), "");

    CValue value;
    std::string error;
    CSequenceFunction* frame = nullptr;
    CChannelSpecifier function;
    SetCall(function, "MyFunc(1)");
    ASSERT_EQ(List().CallMember(function, value, error, frame), 1) << error;
    EXPECT_EQ(value.GetNumber(), 2) << "the first sequence that defines it";
    // A function inside a sequence has already run when the call returns, so there is no frame
    // left for the caller to execute.
    EXPECT_EQ(frame, nullptr);

    // A sequence called as a function is prepared for the caller to run.
    CChannelSpecifier call;
    SetCall(call, "Called(41)");
    CValue result;
    ASSERT_EQ(List().CallMember(call, result, error, frame), 1) << error;
    ASSERT_NE(frame, nullptr);
    std::string runError;
    // The call above only prepared the frame; the body runs here, printing 41 and putting 41 + 1
    // into the result passed to CallMember. That variable therefore has to live until Execute has
    // returned.
    frame->Execute(&runError);
    EXPECT_EQ(runError, "");
    EXPECT_EQ(result.GetNumber(), 42);
    EXPECT_EQ(Alerts(), "41");

    CChannelSpecifier member;
    member.SetText("Called.Running");
    ASSERT_EQ(List().CallMember(member, value, error, frame), 1);
    EXPECT_EQ(value.GetNumber(), 0);
    member.SetText("First.MyFunc(5)");
    member.SetCallFlag(1);
    // With the sequence named in front, the search is confined to it: 5 * 2 = 10.
    ASSERT_EQ(List().CallMember(member, value, error, frame), 1) << error;
    EXPECT_EQ(value.GetNumber(), 10);

    called->Start();
    CChannelSpecifier stopAll;
    SetCall(stopAll, "StopAllSequences()");
    // Nothing waits between the start and this call or after it, so the stop itself must have
    // ended the run and released the thread by the time it answers.
    ASSERT_EQ(List().CallMember(stopAll, value, error, frame), 1);
    EXPECT_EQ(value.GetNumber(), 1);
    EXPECT_EQ(called->IsRunning(), 0);
    EXPECT_FALSE(called->HasThread());
}

// A linked instance's connection whose commands are recorded instead of sent.
class CRecordingConnection : public CConnection {
public:
    CRecordingConnection() { SetName("Peer"); }
    int IsConnected() override { return 1; }
    // The connection owns the command it is handed, and the object dies on return, so its fields
    // are copied into a string. Objects of other kinds are dropped unrecorded.
    void SendCommand(std::unique_ptr<CBroadcastable> object, int) override {
        if (auto* command = dynamic_cast<CCommandSequence*>(object.get()))
            sent.push_back(command->m_strSequenceName + " start " + std::to_string(command->m_bStart) +
                           " continue " + std::to_string(command->m_bContinue));
    }
    std::vector<std::string> sent;
};

TEST_F(SequenceList, AMirrorSendsCommandsByItsStateAndTakesStatusRecords) {
    CRecordingConnection peer;
    ASSERT_TRUE(peer.GetSequenceList().AddSequence("Remote"));
    CSequenceStatus status;
    // Written in lower case to show that a received record finds its sequence whatever the case;
    // the name list at the end proves that no second entry was made.
    status.m_strSequenceName = "remote";
    status.m_bSequenceRunning = 1;
    status.m_nSequenceDebugState = 2;
    status.ApplyReceived(&peer);
    const auto mirror = peer.GetSequenceList().FindSequence("Remote");
    EXPECT_EQ(mirror->IsRunning(), 1);
    EXPECT_EQ(mirror->GetDebugState(), 2);
    EXPECT_FALSE(mirror->HasThread()) << "a mirror runs nothing here";

    // A toggle sends the opposite of the state the mirror knows: running 1 sends start 0, and once
    // the state is set to 0 the next toggle sends start 1. Setting the state or the debug state
    // adds no sequence command, so seven calls leave five entries. Resume is a command with start
    // 0 and continue 1.
    peer.ToggleSequence("Remote");
    peer.SetSequenceState("Remote", 0, 0);
    peer.ToggleSequence("Remote");
    peer.StartSequence("Remote");
    peer.StopSequence("Remote");
    peer.ResumeSequence("Remote");
    peer.SetSequenceDebugState("Remote", 1);
    EXPECT_EQ(peer.sent, (std::vector<std::string>{"Remote start 0 continue 0", "Remote start 1 continue 0",
                                                   "Remote start 1 continue 0", "Remote start 0 continue 0",
                                                   "Remote start 0 continue 1"}));
    std::vector<std::string> names;
    peer.GetSequenceList().GetNameList(names);
    EXPECT_EQ(names, std::vector<std::string>{"Remote"});
}

TEST_F(SequenceList, AUserFunctionCompilesOnceReportsCompileErrorsAndSendsNoStatus) {
    CUserFunction function("Twice", "function Twice(x)\nreturn x * 2", 10);
    const auto call = [&](std::string& error) {
        CChannelSpecifier reference;
        SetCall(reference, "Twice(4)");
        reference.SetSegmentIndex(1);
        CValue value;
        error.clear();
        // A failed call answers -1, which none of the scripts here can return for 4; the error is
        // cleared before each call so that a text seen afterwards belongs to that call.
        return function.GetMember(reference, value, error) ? value.GetNumber() : -1.0;
    };
    std::string error;
    EXPECT_EQ(call(error), 8);
    EXPECT_EQ(call(error), 8);
    EXPECT_EQ(function.GetSequence().GetCompileCount(), 1u) << "an unchanged script compiles once";

    ASSERT_TRUE(function.SetMemberText("Script", "function Twice(x)\nx++ 2"));
    EXPECT_EQ(call(error), -1);
    EXPECT_EQ(error, "Compile error: C1065 Expression after ++, Line #11");
    EXPECT_EQ(call(error), -1);
    EXPECT_EQ(error, "C1065 Expression after ++ - Error compiling sequence Twice, Line Number 2");
    ASSERT_TRUE(function.SetMemberText("Script", "function Twice(x)\nreturn x * 3"));
    // Changing the script also clears the failed state: the new text is compiled and gives 4 * 3 =
    // 12.
    EXPECT_EQ(call(error), 12);
    EXPECT_TRUE(Statuses().empty());
}

TEST_F(SequenceList, ADocumentKeepsItsSequencesAndStartsTheMarkedOnes) {
    const auto starter = Add("Starter", "? \"auto\"");
    starter->SetAutoStart(1);
    starter->SetPriority(THREAD_PRIORITY_NORMAL);
    Add("Idle", "? \"never\"");
    const std::string path = m_dir.Path() + "seq.ctl";
    ASSERT_TRUE(m_doc.OnSaveDocument(path));

    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    // Opening loads the document's connections again, so the pointer taken in SetUp must not be
    // used any more. It is looked up afresh under the list's lock, and the lock is let go before
    // the waits so that they do not hold up other threads that need the list.
    CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
    CConnection* local = nullptr;
    ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
    lock.Unlock();
    m_local = local;
    // The waits must keep this order, since each one uses up the records it passes: waiting for 0
    // first would swallow the running record.
    ASSERT_TRUE(WaitForStatus("Starter", 1)) << "started after the load";
    ASSERT_TRUE(WaitForStatus("Starter", 0));
    // One alert and no "never" shows that the unmarked sequence was loaded but not started.
    EXPECT_EQ(Alerts(), "auto");
    std::vector<std::string> names;
    List().GetNameList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Starter", "Idle"}));
    EXPECT_EQ(List().FindSequence("Starter")->GetPriority(), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(List().FindSequence("Idle")->GetSource(), "? \"never\"");
}

TEST_F(SequenceList, ClosingTheDocumentRunsOnShutDownAndStopsTheSequences) {
    Add("OnShutDown", "? \"bye\"");
    // The sequence pointer is held here, and the thread is fetched before the close, because both
    // are examined after the document has let go of them.
    const auto looping = Add("Looping", "while (1)\n  wait(1000)\nendwhile");
    looping->Start();
    ASSERT_TRUE(WaitForStatus("Looping", 1));
    const auto thread = looping->GetThread();
    m_doc.DeleteContents();
    // Closing takes the connection away; with the pointer cleared, TearDown skips its StopAll
    // instead of reaching into it.
    m_local = nullptr;
    // OnShutDown carries no auto-start mark and is run for its name alone. Its alert is read
    // without a wait, so the close has to run it to the end before returning.
    EXPECT_EQ(Alerts(), "bye");
    // The close returns once the thread has left its loop; its last steps may still run.
    EXPECT_FALSE(looping->HasThread());
    EXPECT_TRUE(thread->Wait(10000));
    EXPECT_EQ(looping->IsRunning(), 0);
}

} // namespace
