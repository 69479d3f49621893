// The port base on a loop-back port: listeners, the ring's blocking reads, the port lock,
// writes, the script members and their messages, notifications and the archive form.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_loop_back.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"
#include "tests/comm/port_test_support.h"
#include "tests/comm/run_script.h"
#include "tests/support/temp_dir.h"

namespace {

// A transport whose writes always fail.
class CFailingPort : public CCommLoopBack {
public:
    // Fails without calling the base, so nothing loops back and no byte ever reaches the ring.
    int WritePort(const std::string&, uint16_t) override { return 0; }
};

// A loop-back transport that holds its first write until the test lets it go; it tells
// when it holds one and how many texts Write has queued, and keeps what it was handed.
class CHeldPort : public CCommLoopBack {
public:
    // Only the first call waits, since m_bHeld is never reset. The wait gives up m_lock, which
    // lets the test thread see the held state, count queued texts and call Release.
    int WritePort(const std::string& text, uint16_t extra) override {
        std::unique_lock lock(m_lock);
        if (!m_bHeld) {
            m_bHeld = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_bReleased; });
        }
        // The text is noted after the wait, so a held text is missing from Written until it is
        // released, and the list shows the order in which texts went on to the loop-back.
        m_written.push_back(text);
        // The base transport runs without m_lock, so the hook and the test's calls are not blocked
        // while it works.
        lock.unlock();
        return CCommLoopBack::WritePort(text, extra);
    }
    bool AwaitHeld() { return Await([&] { return m_bHeld; }); }
    // Counts every text queued since the port was made: with "first" already queued, waiting for
    // "second" means waiting for 2.
    bool AwaitQueued(int count) { return Await([&] { return m_nQueued >= count; }); }
    void Release() {
        std::lock_guard lock(m_lock);
        m_bReleased = true;
        m_changed.notify_all();
    }
    std::vector<std::string> Written() {
        std::lock_guard lock(m_lock);
        return m_written;
    }

protected:
    // Write calls this hook once its text is queued, which lets a test act at a moment it could
    // otherwise only guess with a sleep.
    void OnWriteQueued() override {
        std::lock_guard lock(m_lock);
        ++m_nQueued;
        m_changed.notify_all();
    }

private:
    // The condition runs with m_lock held, so the lambdas passed in can read the flags and counter
    // directly. A false result means ten seconds went by.
    template <class Ready> bool Await(Ready ready) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), ready);
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bHeld = false;
    bool m_bReleased = false;
    int m_nQueued = 0;
    std::vector<std::string> m_written;
};

class CommPort : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
        m_port = Make(new CCommLoopBack, "port");
    }
    void TearDown() override {
        // Safe mode is set outside the fixture, so a test that stopped while it was on would
        // otherwise keep the ports of later tests from opening.
        SetSafeMode(false);
        DrainAlertQueue();
    }

    // Registers the port, names it and holds it in a global variable of the name; opened.
    CCommLoopBack* Make(CCommLoopBack* port, const std::string& name) {
        // The port needs its registry id before a handle can refer to it. The local handle dies on
        // return; the global variable's copy then keeps the port alive and lets scripts reach it
        // by name.
        const uint64_t id = m_registry.RegisterObject(port);
        port->SetName(name);
        CValue handle;
        handle.SetObjectHandle(id);
        Globals().DeclareVariable(name, 0, 0, 0);
        Globals().StoreVariableValue(name, handle);
        EXPECT_EQ(port->InitComm(), 1);
        return port;
    }
    CVariableList& Globals() { return m_doc.GetConnectionList().GetGlobalVariables(); }

    // Writes the text and waits until the read thread has put all its bytes in the ring.
    void Loop(const std::string& text) {
        SRecorder recorder;
        m_port->AddListener(&SRecorder::Listen, recorder.Owner());
        ASSERT_EQ(m_port->Write(text, 0), 1);
        // "abc" makes four calls, one for the whole sent text and three for the returning bytes.
        ASSERT_TRUE(recorder.AwaitCount(1 + text.size()));
        m_port->RemoveListener(&SRecorder::Listen, recorder.Owner());
    }
    static std::string Run(const std::string& code) { return RunScript(code); }

    // The registry is declared first and so destroyed last, after the document whose global
    // variables hold the ports.
    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CCommLoopBack* m_port = nullptr;
};

TEST_F(CommPort, ListenersSeeTheSentTextThenEachByteBack) {
    SRecorder recorder;
    SNotifyArgs add;
    add.listener = &SRecorder::Listen;
    add.object = recorder.Owner();
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyAddListener, add), 1);
    SNotifyArgs write;
    write.text = "abc";
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyWrite, write), 1);
    ASSERT_TRUE(recorder.AwaitCount(4));
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyMark), 1);
    ASSERT_TRUE(recorder.AwaitCount(5));
    // The second number is the direction: 0 for a sent text, 1 for a received byte and 2 for a
    // mark, which carries no text.
    const std::vector<std::pair<std::string, int>> expected{{"abc", 0}, {"a", 1}, {"b", 1}, {"c", 1}, {"", 2}};
    EXPECT_EQ(recorder.Calls(), expected);

    // Removal needs callback and owner; once it returned, the owner hears nothing more.
    SNotifyArgs wrongOwner = add;
    wrongOwner.object = nullptr;
    CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyRemoveListener, wrongOwner);
    CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyMark);
    // The sixth call is a mark that still arrives, which shows that a removal with the right
    // callback but the wrong owner had no effect.
    ASSERT_TRUE(recorder.AwaitCount(6));
    CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyRemoveListener, add);
    ASSERT_EQ(m_port->Write("x", 0), 1);
    std::string x;
    // The read returns only when "x" has made the whole way back, so the unchanged count of six
    // covers both sending and receiving.
    ASSERT_EQ(m_port->Read(1, x), 1);
    EXPECT_EQ(recorder.Calls().size(), 6u);
}

TEST_F(CommPort, ASecondRegistrationMovesTheCallbackToTheNewOwner) {
    SRecorder first, second;
    m_port->AddListener(&SRecorder::Listen, first.Owner());
    m_port->AddListener(&SRecorder::Listen, second.Owner());
    // A callback has one owner at a time. The second registration replaces the first, so one mark
    // gives one call, to the new owner.
    m_port->NotifyListeners();
    EXPECT_EQ(first.Calls().size(), 0u);
    EXPECT_EQ(second.Calls().size(), 1u);
}

TEST_F(CommPort, ReadTakesCountsOrFailsKeepingTheBytes) {
    std::string out = "untouched";
    EXPECT_EQ(m_port->Read(0, out), 1) << "count 0 on an empty ring";
    EXPECT_EQ(out, "");
    Loop("abc");
    m_port->SetTimeout(30);
    out = "untouched";
    // Five bytes are wanted and three are there, so the read waits the full 30 ms and fails. It
    // must leave both the ring and the output string as they were.
    EXPECT_EQ(m_port->Read(5, out), 0);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(m_port->GetUnreadCount(), 3u);
    EXPECT_EQ(m_port->Read(-1, out), 0) << "a negative count fails at once";
    EXPECT_EQ(m_port->Read(2, out), 1);
    EXPECT_EQ(out, "ab");
    // Count 0 takes whatever is there without waiting: "c", after the two bytes taken above.
    EXPECT_EQ(m_port->Read(0, out), 1);
    EXPECT_EQ(out, "c");
}

TEST_F(CommPort, AWaitingReadIsWokenByTheBytesItNeeds) {
    // The time-out is long so that the reader ends because its bytes came and not because time ran
    // out.
    m_port->SetTimeout(10000);
    std::string out;
    std::thread reader([&] { EXPECT_EQ(m_port->Read(4, out), 1); });
    // These two bytes are not enough for the four wanted, so the reader has to go on waiting until
    // the second text brings more.
    ASSERT_EQ(m_port->Write("12", 0), 1);
    ASSERT_EQ(m_port->Write("345", 0), 1);
    reader.join();
    EXPECT_EQ(out, "1234");
    // The byte past those wanted stays for the next read (it may still be on its way back).
    EXPECT_EQ(m_port->Read(1, out), 1);
    EXPECT_EQ(out, "5");
}

TEST_F(CommPort, ReadUntilTakesThroughTheEndByteOrPattern) {
    // The explicit length keeps the zero byte and what follows it: three bytes through the return,
    // three through the zero byte, and "ef".
    Loop(std::string("ab\rcd\0ef", 8));
    std::string out;
    EXPECT_EQ(m_port->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "ab\r");
    SNotifyArgs args;
    args.number = 256; // only the low 8 bits count: a zero byte
    args.outText = &out;
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyReadUntil, args), 1);
    EXPECT_EQ(out, std::string("cd\0", 3));
    m_port->SetTimeout(20);
    EXPECT_EQ(m_port->ReadUntil('x', out), 0);
    // A failed search takes nothing: the "ef" after the zero byte is still there.
    EXPECT_EQ(m_port->GetUnreadCount(), 2u);

    // A pattern whose match arrives in pieces.
    m_port->Purge();
    m_port->SetTimeout(10000);
    std::thread reader([&] {
        std::string taken;
        // The first piece, "xE1", lacks the semicolon, so the match completes only with the
        // second. The result also includes the "x" in front of the match, while "rest" stays in
        // the ring.
        EXPECT_EQ(m_port->ReadUntilPattern("E[0-9]+;", taken), 1);
        EXPECT_EQ(taken, "xE12;");
    });
    ASSERT_EQ(m_port->Write("xE1", 0), 1);
    ASSERT_EQ(m_port->Write("2;rest", 0), 1);
    reader.join();
}

TEST_F(CommPort, LockPortHasNoNestingAndAnyoneUnlocks) {
    EXPECT_EQ(m_port->LockPort(100), 1);
    // The thread that holds the lock may take it again, but this is not counted, so the single
    // unlock below frees the port for others.
    EXPECT_EQ(m_port->LockPort(100), 1);
    int foreign = -1;
    std::thread([&] { foreign = m_port->LockPort(20); }).join();
    EXPECT_EQ(foreign, 0);
    EXPECT_EQ(m_port->UnlockPort(), 1);
    // Run executes the script on the calling thread, so the script's lock counts as the same
    // holder and succeeds.
    std::thread([&] {
        foreign = m_port->LockPort(20);
        EXPECT_EQ(Run("? port.LockPort(20)"), "1") << "the holder locks again";
    }).join();
    EXPECT_EQ(foreign, 1) << "one unlock freed it";
    // The locking thread has already ended, yet the port is still locked: the end of a thread does
    // not unlock it.
    EXPECT_EQ(Run("? port.LockPort(20)"), "0") << "a time-out is no error";
    SNotifyArgs args;
    // This thread does not hold the lock and can still free it, after which it takes the lock
    // itself, with its waiting time in the number argument.
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyUnlockPort, args), 1);
    args.number = 20;
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyLockPort, args), 1);
}

TEST_F(CommPort, ScriptMembersAndTheirMessages) {
    Make(new CFailingPort, "failing");
    struct SCase {
        const char* code;
        const char* expected;
    };
    // The cases run in order on one port and build on each other. The Timeout of 20 set by one
    // case holds until a later one raises it, and each case that writes also reads its bytes back
    // so that the ring is empty for the next.
    const SCase cases[] = {
        {"port.Write()", "ERR C1060 Improper number of parameters"},
        {"port.Write(\"\")", "ERR Invalid Parameter Specified"},
        {"failing.Write(\"abc\")", "ERR C1136 Timeout"},
        {"port.Read()", "ERR C1060 Improper number of parameters"},
        {"port.Read(-1)", "ERR Invalid Parameter Specified"},
        {"port.ReadUntil()", "ERR C1060 Improper number of parameters"},
        {"port.ReadUntil(0)", "ERR Invalid Parameter Specified"},
        {"port.LockPort(-1)", "ERR Invalid Parameter Specified"},
        // Nothing arrives, so a short time-out is always reached.
        {"port.Timeout = 20\n? port.Timeout", "20"},
        {"port.Read(1)", "ERR C1136 Timeout"},
        {"port.ReadUntil(13)", "ERR C1136 Timeout"},
        {"port.ReadUntil(\"z+\")", "ERR C1136 Timeout"},
        // What is written comes back through the port's two threads, which a loaded machine
        // may not run within 20 ms; the calls return as soon as it is there.
        {"port.Timeout = 10000", ""},
        {"? port.Write(\"hi\" + Chr(13))", "1"},
        {"? port.ReadUntil(13)", "hi\r"},
        // The bytes come back one by one, and a pattern is matched against those already
        // there: this one matches only once "y" has come, whenever the reader looks.
        {"port.Write(\"xy!\")\n? port.ReadUntil(\"x[a-z]\")\n? port.Read(1)", "xy|!"},
        {"? port.Purge()", "1"},
        {"? port.UnlockPort()", "1"},
        {"? port.InitComm()", "1"},
        {"? port.Monitor()", "1"},
    };
    // Values printed by one script are joined with "|". In the pattern case ReadUntil takes "xy"
    // and Read takes the "!" left behind, which gives "xy|!" after the unprinted Write.
    for (const SCase& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

TEST_F(CommPort, AFailedWriteShowsListenersNothing) {
    auto* failing = Make(new CFailingPort, "failing");
    failing->SetTimeout(2000);
    SRecorder recorder;
    failing->AddListener(&SRecorder::Listen, recorder.Owner());
    EXPECT_EQ(failing->Write("abc", 0), 0);
    // The mark serves as an end sign: if the failed write had been shown to listeners, its call
    // would stand in front of the mark.
    failing->NotifyListeners();
    ASSERT_TRUE(recorder.AwaitCount(1));
    EXPECT_EQ(recorder.Calls().front().second, 2) << "only the mark";
}

TEST_F(CommPort, AWriteThatGaveUpWhileItsTextWentOutLeavesTheNextWriteItsOwn) {
    auto* held = new CHeldPort;
    Make(held, "held");
    SRecorder recorder;
    held->AddListener(&SRecorder::Listen, recorder.Owner());
    // The write thread takes "first" and stays in the transport past the Write's Timeout.
    held->SetTimeout(500);
    EXPECT_EQ(held->Write("first", 0), 0);
    ASSERT_TRUE(held->AwaitHeld());
    // The next writer queues its text while "first" is still going out; only then does the
    // transport finish with "first".
    held->SetTimeout(10000);
    int second = -1;
    std::thread writer([&] { second = held->Write("second", 0); });
    // The second write must already be waiting when "first" finishes, or the test would miss the
    // case where it takes that completion for its own.
    ASSERT_TRUE(held->AwaitQueued(2));
    held->Release();
    writer.join();
    EXPECT_EQ(second, 1);
    // Written is read right after the second write reported success, so that report may come only
    // after "second" itself was handed to the transport.
    EXPECT_EQ(held->Written(), (std::vector<std::string>{"first", "second"})) << "a success went out";
    // The listeners saw both texts go out and both come back.
    ASSERT_TRUE(recorder.AwaitCount(2 + 11));
    std::vector<std::string> sent;
    // Returning bytes of the first text can fall between the two sent texts, so only the sent
    // calls have a fixed order to compare.
    for (const auto& [text, direction] : recorder.Calls())
        if (direction == CCommBase::kDirectionSent) sent.push_back(text);
    EXPECT_EQ(sent, (std::vector<std::string>{"first", "second"}));
    held->RemoveListener(&SRecorder::Listen, recorder.Owner());
}

TEST_F(CommPort, InitCommAndPurgeDropUnreadBytes) {
    Loop("abc");
    // The port is already open, so this starts it anew; the unread "abc" must not survive that.
    EXPECT_EQ(m_port->InitComm(), 1);
    EXPECT_EQ(m_port->GetUnreadCount(), 0u);
    Loop("def");
    SNotifyArgs none;
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyPurge, none), 1);
    EXPECT_EQ(m_port->GetUnreadCount(), 0u);
    // Needs both directions of the port to work, so it would fail if restarting or purging had
    // stopped its threads.
    Loop("g");
    std::string out;
    EXPECT_EQ(m_port->Read(0, out), 1);
    EXPECT_EQ(out, "g") << "the port still runs after both";

    SetSafeMode(true);
    EXPECT_EQ(m_port->InitComm(), 0) << "safe mode starts nothing";
    SetSafeMode(false);
    m_port->Retire();
    // The braces evaluate the calls from left to right. Read with count 0 succeeds even on an
    // empty ring of a running port, so its 0 here comes from the retirement.
    for (int answer : {m_port->InitComm(), m_port->Write("a", 0), m_port->Read(0, out), m_port->Purge(),
                       m_port->LockPort(10), m_port->UnlockPort()})
        EXPECT_EQ(answer, 0);
}

TEST_F(CommPort, AFullRingDropsItsOldestBytes) {
    // The text is as long as the ring, which holds one byte less. The markers show which end was
    // lost: the result has to begin with the "b" of index 1 and end with "z", so only the "a" of
    // index 0 is gone.
    std::string block(CCommBase::kRingSize, 'a');
    block.back() = 'z';
    block[1] = 'b';
    SRecorder recorder;
    m_port->AddListener(&SRecorder::Listen, recorder.Owner());
    m_port->SetTimeout(10000);
    ASSERT_EQ(m_port->Write(block, 0), 1);
    // One call for the sent text and one for each byte. Waiting for all of them makes sure that
    // the last byte has already pushed out the oldest.
    ASSERT_TRUE(recorder.AwaitCount(1 + block.size()));
    EXPECT_EQ(m_port->GetUnreadCount(), CCommBase::kRingSize - 1);
    std::string out;
    ASSERT_EQ(m_port->Read(0, out), 1);
    EXPECT_EQ(out, block.substr(1));
}

// A port that writes down the object handed to it and its monitor requests.
class CNotedPort : public CCommLoopBack {
public:
    // Keeps just the pointer, to compare it with the object that was passed through the registry.
    void OnNotifyObject(CkvObject* object) override { noted = object; }
    void ShowMonitor() override { ++monitors; }
    CkvObject* noted = nullptr;
    int monitors = 0;
};

TEST_F(CommPort, RegistryCodesForPatternArchiveMonitorAndObject) {
    // The cast is valid because Make returns the very port it was given.
    auto* noted = static_cast<CNotedPort*>(Make(new CNotedPort, "noted"));
    // One argument struct serves several codes; a field set for an earlier code stays set and is
    // of no effect on the later ones here.
    SNotifyArgs args;
    std::string out;
    args.text = "b+c";
    args.outText = &out;
    SRecorder recorder;
    noted->AddListener(&SRecorder::Listen, recorder.Owner());
    ASSERT_EQ(noted->Write("abbcd", 0), 1);
    ASSERT_TRUE(recorder.AwaitCount(6));
    noted->RemoveListener(&SRecorder::Listen, recorder.Owner());
    EXPECT_EQ(CObjectRegistry::Notify(noted->GetId(), CCommBase::kNotifyReadUntilPattern, args), 1);
    // The match of "b+c" is "bbc", and the "a" before it is taken along. The "d" stays in the
    // ring.
    EXPECT_EQ(out, "abbc");

    CArchive direct;
    noted->Serialize(direct);
    CArchive notified;
    args.archive = &notified;
    EXPECT_EQ(CObjectRegistry::Notify(noted->GetId(), CCommBase::kNotifySerialize, args), 1);
    // Serializing through the registry code must give the same bytes as the direct call, so the
    // test needs no knowledge of the format.
    EXPECT_EQ(notified.TakeBytes(), direct.TakeBytes());

    EXPECT_EQ(CObjectRegistry::Notify(noted->GetId(), CCommBase::kNotifyShowMonitor), 1);
    EXPECT_EQ(noted->monitors, 1);
    args.object = m_port;
    EXPECT_EQ(CObjectRegistry::Notify(noted->GetId(), CCommBase::kNotifyObject, args), 1);
    EXPECT_EQ(noted->noted, m_port);
}

TEST_F(CommPort, ParametersAndArchiveForm) {
    m_port->SetTimeout(250);
    double value = 0;
    SNotifyArgs args;
    args.outNumber = &value;
    // The number is left at its default, which asks for the Timeout. An unknown number such as the
    // 5 below makes the call answer 0.
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyGetParameter, args), 1);
    EXPECT_EQ(value, 250);
    args.number = 5;
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyGetParameter, args), 0);
    EXPECT_EQ(CObjectRegistry::Notify(m_port->GetId(), CCommBase::kNotifyConfigure, args), 0);

    CArchive store;
    m_port->Serialize(store);
    // Numbers take four bytes with the lowest first, so the Timeout of 250 is 250, 0, 0, 0. The
    // name stands before it as a length byte of 4 and its characters.
    const std::vector<uint8_t> expected{1, 0, 0, 0, 4, 'p', 'o', 'r', 't', 250, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<uint8_t> bytes = store.TakeBytes();
    EXPECT_EQ(bytes, expected);
    // This port is neither registered nor opened; loading its name and Timeout needs neither.
    CCommLoopBack loaded;
    CArchive load(bytes);
    loaded.Serialize(load);
    EXPECT_EQ(loaded.GetName(), "port");
    EXPECT_EQ(loaded.GetTimeout(), 250u);
}

} // namespace
