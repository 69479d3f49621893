// The broadcast engine, the remote commands and the link threads of linked connections:
// the commands' wire forms, what they do on arrival, and one instance linked to itself
// over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/raw_data.h"
#include "core/alert_queue.h"
#include "core/fatal_message.h"
#include "core/registry_settings.h"
#include "devices/command_log.h"
#include "document/broadcaster.h"
#include "document/command_generic.h"
#include "document/command_get_history.h"
#include "document/command_sequence.h"
#include "document/command_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/link_client.h"
#include "document/link_stream.h"
#include "document/remote_commands.h"
#include "expr/value.h"
#include "platform/install_folder.h"
#include "platform/power.h"
#include "sequences/sequence_list.h"
#include "tests/document/document_bytes.h"
#include "tests/document/link_test_support.h"
#include "tests/sequences/local_sequences.h"

namespace {

using link_test::PlainPacket;

TEST(RemoteCommandBytes, RebootAndTheCommandTables) {
    const Bytes reboot = CBytes().ClassRecord("CCommandGeneric").U32(1).U32(4);
    EXPECT_EQ(reboot.size(), 27u);
    EXPECT_EQ(PlainPacket(CCommandGeneric(CCommandGeneric::kReboot)), reboot);

    CCommandPID pid;
    pid.m_strPID = "Loop";
    pid.m_bAutotuneStart = 1;
    pid.m_dRelayHeight = 2.5;
    pid.m_bAccept = 1;
    // A history reply: version 1, the channel's name, then its rows in the value's own form.
    auto* history = new CHistoryData();
    history->SetName("Temp");
    const std::vector<double> times = {2000, 1000};
    history->GetValue().SetFromDoubleArrays({2, 1}, 2, 1, 1, &times);
    CArchive rows;
    history->GetValue().Serialize(rows);
    const struct {
        const CBroadcastable* object;
        Bytes want;
    } cases[] = {
        {new CCommandAlarm(1, 1, "Hot"), CBytes().ClassRecord("CCommandAlarm").U32(1).U32(1).U32(1).Text("Hot")},
        {&pid, CBytes().ClassRecord("CCommandPID").U32(1).Text("Loop").U32(0).U32(1).F64(2.5).U32(0).U32(0).U32(1)},
        {new CCommandLogging("Set", 1), CBytes().ClassRecord("CCommandLogging").U32(1).Text("Set").U32(1).U32(1)},
        {new CCommandGetHistory("Temp", 1.5, 2.5),
         CBytes().ClassRecord("CCommandGetHistory").U32(1).F64(1.5).F64(2.5).Text("Temp")},
        {history, CBytes().ClassRecord("CHistoryData").U32(1).Text("Temp").Add(rows.Bytes())},
    };
    for (const auto& c : cases) {
        const Bytes stored = PlainPacket(*c.object);
        EXPECT_EQ(stored, c.want);
        // Read back through the link's allow-list: the same bytes come out again.
        CArchive in{Bytes(stored)};
        in.m_pfnAllowClass = &IsLinkClass;
        CBroadcastable* back = nullptr;
        SerializeDynamicObject(in, back);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(PlainPacket(*back), c.want);
        delete back;
        if (c.object != &pid) delete c.object;
    }
}

TEST(BroadcasterTest, SendDeletesWhileNotRunningOrWithoutServers) {
    std::vector<std::string> seen;
    std::mutex lock;
    CBroadcaster::SetSendObserver([&](const CBroadcastable& object, int) {
        std::lock_guard guard(lock);
        if (dynamic_cast<const CCommandGeneric*>(&object)) seen.push_back("command");
    });
    CBroadcaster engine;
    engine.Send(std::make_unique<CCommandGeneric>(1), 0);
    engine.Start();
    CBroadcaster::ForgetNoLinkServerReports(); // what earlier cases of this process said
    for (const char* address : {"0.0.0.0", "127.0.0.1"}) {
        SetLinkMachineAddressForTesting(address);
        DrainAlertQueue();
        engine.CreateServers("", "");
        EXPECT_FALSE(engine.HasServers()) << address << ": a machine without a network address serves nobody";
        // And says so, naming the setting that gives it an address.
        const auto alerts = DrainAlertQueue();
        ASSERT_EQ(alerts.size(), 1u) << address;
        EXPECT_EQ(alerts[0].text, std::string("No link server listens: this machine's address is ") +
                                      address +
                                      ", which other machines cannot reach. Set the machine setting "
                                      "\"LinkMachineAddress\" to this machine's network address to start the "
                                      "link servers.");
    }
    // Each later document asks again, the address changing back and forth: said once for each.
    for (const char* address : {"127.0.0.1", "0.0.0.0", "127.0.0.1"}) {
        SetLinkMachineAddressForTesting(address);
        engine.CreateServers("", "");
        EXPECT_TRUE(DrainAlertQueue().empty()) << address << " was said before";
    }
    engine.Send(std::make_unique<CCommandGeneric>(1), 0);
    engine.Stop();
    engine.Send(std::make_unique<CCommandGeneric>(1), 0);
    CBroadcaster::SetSendObserver(nullptr);
    SetLinkMachineAddressForTesting("");
    EXPECT_EQ(seen, std::vector<std::string>{"command"});
}

// The logs a save-data, reboot or shut-down command puts on disk: whether the command log
// has a file open and whether the Local alarm list's log waits to be opened afresh.
struct SLogState {
    bool commandLogOpen;
    int32_t alarmLogReopens;
    bool operator==(const SLogState&) const = default;
};

SLogState LogState(CControlDoc& doc) {
    CConnection* local = nullptr;
    doc.GetConnectionList().FindConnection("Local", local);
    return {!GetCommandLogPath().empty(), local->GetAlarmList().GetReopenLog()};
}

// Both logs open: a command-log line and an alarm record written.
void OpenLogs(CControlDoc& doc) {
    std::filesystem::create_directories(GetInstallationFolder() + "data");
    ReopenCommandLog();
    WriteCommandLogLine("line\n");
    CConnection* local = nullptr;
    doc.GetConnectionList().FindConnection("Local", local);
    local->GetAlarmList().LogAlarmEvent(1.0, "Hot", "too hot", 1, "F");
}

TEST(RemoteCommandTest, SaveDataRebootAndShutdownPutTheLogsOnDisk) {
    CControlDoc doc;
    doc.OnNewDocument();
    const SLogState open{true, 0}, flushed{false, 1};
    std::vector<int> asked;
    std::vector<SLogState> logsWhenAsked;
    int answer = 0;
    SetSystemRestartForTesting([&](int reboot) {
        asked.push_back(reboot);
        logsWhenAsked.push_back(LogState(doc));
        return answer;
    });
    int closes = 0;
    SetMainFrameCloseHandler([&] { ++closes; });
    DrainAlertQueue();

    OpenLogs(doc);
    ASSERT_EQ(LogState(doc), open);
    CCommandGeneric(CCommandGeneric::kSaveData).Execute();
    EXPECT_EQ(LogState(doc), flushed);

    OpenLogs(doc);
    doc.m_bDisableReboot = 1;
    CCommandGeneric(CCommandGeneric::kReboot).Execute();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(LogState(doc), open) << "a disabled reboot leaves the logs open";

    doc.m_bDisableReboot = 0;
    CCommandGeneric(CCommandGeneric::kReboot).Execute();
    EXPECT_EQ(closes, 0) << "a refused reboot leaves the program running";
    OpenLogs(doc);
    answer = 1;
    CCommandGeneric(CCommandGeneric::kShutdown).Execute();
    EXPECT_EQ(asked, (std::vector<int>{1, 0}));
    EXPECT_EQ(logsWhenAsked, (std::vector<SLogState>{flushed, flushed})) << "the logs are on disk before the system is asked";
    EXPECT_EQ(closes, 1);
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].text, "User Shutdown");

    int saves = 0;
    SetMainFrameSaveHandler([&] { ++saves; });
    CCommandGeneric(CCommandGeneric::kSaveDocument).Execute();
    CCommandGeneric(99).Execute();
    EXPECT_EQ(saves, 1);
    SetMainFrameSaveHandler(nullptr);
    SetMainFrameCloseHandler(nullptr);
    SetSystemRestartForTesting(nullptr);
}

using SequenceCommand = LocalSequences;

// A sequence command acts on this instance's sequence of that name; its continue word
// continues the sequence, so a running one keeps running and a stopped one runs again.
TEST_F(SequenceCommand, StartStopAndContinueActOnTheLocalSequence) {
    const auto looping = Add("Looping", "while (1)\n  wait(1000)\nendwhile");
    CCommandSequence("looping", 1, 0).Execute();
    ASSERT_TRUE(WaitForStatus("Looping", 1));
    CCommandSequence("Looping", 0, 1).Execute(); // a stop would have ended it before returning
    EXPECT_EQ(looping->IsRunning(), 1);
    CCommandSequence("Looping", 0, 0).Execute();
    ASSERT_TRUE(WaitForStatus("Looping", 0));
    EXPECT_EQ(looping->IsRunning(), 0);
    CCommandSequence("Looping", 0, 1).Execute();
    ASSERT_TRUE(WaitForStatus("Looping", 1));
    EXPECT_EQ(looping->IsRunning(), 1);
}

// What a connection receives, by class name, with a bounded wait for a condition on it.
struct SReceived {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> names;
    std::vector<std::string> history;

    static void Listener(CBroadcastable* object, void* context) {
        auto* self = static_cast<SReceived*>(context);
        std::lock_guard guard(self->lock);
        self->names.push_back(object->GetRuntimeClass()->m_lpszClassName);
        if (auto* reply = dynamic_cast<CHistoryData*>(object))
            self->history.push_back(reply->GetName() + ":" + std::to_string(reply->GetValue().GetTimeCount()));
        self->changed.notify_all();
    }
    template <class Pred> bool WaitFor(Pred pred) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(link_test::kWaitMs), [&] { return pred(*this); });
    }
    // The lists received, each at its first arrival, in order. Another client's snapshot
    // reaches every client, so a list can come twice.
    std::vector<std::string> Lists() {
        std::vector<std::string> lists;
        for (const auto& name : names)
            if (name != "CBroadcastable" && std::find(lists.begin(), lists.end(), name) == lists.end())
                lists.push_back(name);
        return lists;
    }
};

class LoopbackLink : public testing::Test {
protected:
    void SetUp() override {
        link_test::ServeLinks(m_doc);
        ASSERT_TRUE(m_doc.GetBroadcaster().HasServers());
    }
    void TearDown() override {
        SetMainFrameSaveHandler(nullptr);
        SetLinkMachineAddressForTesting("");
    }

    CConnection* Load(SReceived& received, const std::string& name) {
        return Load(&SReceived::Listener, &received, name);
    }
    CConnection* Load(CConnection::ReceiveListener listener, void* context, const std::string& name) {
        return link_test::LoadBackToSelf(m_doc, listener, context, name);
    }
    CConnection* Link(SReceived& received) {
        return link_test::LinkBackToSelf(m_doc, &SReceived::Listener, &received);
    }

    // Declared before the document: the connections' link threads call it until the
    // document has gone.
    SReceived m_received;
    CControlDoc m_doc;
};

TEST_F(LoopbackLink, SnapshotCommandsAndHistoryCrossTheLink) {
    SReceived& received = m_received;
    CConnection* b = Link(received);
    const std::vector<std::string> lists = {"CChannelList", "CConversionList", "CSequenceList", "CPIDList",
                                            "CAlarmList"};
    // The lists arrive in the snapshot's order. The link's writer starts before its peer's
    // password has come, so it gets its first objects when the password arrives, in one run.
    ASSERT_TRUE(received.WaitFor([&](SReceived& r) { return r.Lists().size() == 5; }));
    {
        std::lock_guard guard(received.lock); // the links' threads may still append
        EXPECT_EQ(received.Lists(), lists);
    }
    EXPECT_EQ(b->IsConnected(), 1);
    EXPECT_EQ(b->GetLastState(), 0);
    m_doc.GetConnectionList().UpdateConnectionStates(); // the main frame's timer
    EXPECT_EQ(b->GetLastState(), 1);

    // A command sent through the connection runs on this instance's broadcast thread.
    link_test::CCounter saves;
    SetMainFrameSaveHandler([&] { saves.Add(); });
    b->SendCommand(std::make_unique<CCommandGeneric>(CCommandGeneric::kSaveDocument), 0);
    ASSERT_TRUE(saves.WaitFor(1));

    // A history request for a name this instance has no channel of is answered empty.
    b->SendCommand(std::make_unique<CCommandGetHistory>("Nope", 0, 1), 0);
    ASSERT_TRUE(received.WaitFor([](SReceived& r) { return !r.history.empty(); }));
    EXPECT_EQ(received.history[0], "Nope:0");

    // A reset makes a new client, which gets the snapshot again.
    {
        std::lock_guard guard(received.lock);
        received.names.clear();
    }
    ASSERT_TRUE(m_doc.GetConnectionList().ResetConnection("B"));
    // The old link's snapshot had ended before the history reply that followed it.
    ASSERT_TRUE(received.WaitFor([&](SReceived& r) { return r.Lists().size() == 5; }));
    {
        std::lock_guard guard(received.lock);
        EXPECT_EQ(received.Lists(), lists);
    }
}

TEST_F(LoopbackLink, AHistoryRequestReadsOnlyAChannelOfThatNameInItsTimeRange) {
    constexpr double kT0 = 1.7e9; // bounds this large are times, not row numbers
    CConnection* local = nullptr;
    ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
    {
        CSingleLock lock(&local->GetLock(), true);
        CChannel channel;
        channel.Name = "Temp";
        ASSERT_TRUE(local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
        CChannel* added = nullptr;
        ASSERT_TRUE(local->GetChannelList().FindChannel("Temp", added));
        CValue rows;
        const std::vector<double> times = {kT0 + 30, kT0 + 20, kT0 + 10};
        rows.SetFromDoubleArrays({30, 20, 10}, 3, 1, 1, &times);
        added->SetHistory(rows);
    }
    CConnection* b = Link(m_received);
    ASSERT_TRUE(m_received.WaitFor([&](SReceived& r) { return r.Lists().size() == 5; }));
    // A name of another case finds the channel; a name that would be an expression of its
    // own is no channel and gets nothing.
    const struct {
        const char* name;
        double start, end;
        const char* reply;
    } cases[] = {
        {"temp", 0, 1e12, "temp:3"},           {"Temp", kT0 + 15, kT0 + 25, "Temp:1"},
        {"Temp * 2", 0, 1e12, "Temp * 2:0"},   {"Temp[0]", 0, 1e12, "Temp[0]:0"},
        {"Temp,Temp", 0, 1e12, "Temp,Temp:0"},
    };
    DrainAlertQueue();
    for (const auto& c : cases) {
        b->SendCommand(std::make_unique<CCommandGetHistory>(c.name, c.start, c.end), 0);
        ASSERT_TRUE(m_received.WaitFor([](SReceived& r) { return !r.history.empty(); })) << c.name;
        std::lock_guard guard(m_received.lock);
        EXPECT_EQ(m_received.history, std::vector<std::string>{c.reply});
        m_received.history.clear();
    }
    // Both ends post their notice at time 32768 with flag 0; the answer names the
    // expression it read.
    const auto alerts = DrainAlertQueue();
    ASSERT_GE(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].text, "Sending history for: temp[0.000000,1000000000000.000000]");
    EXPECT_EQ(alerts[1].text, "Received history for: temp, 3 rows");
    for (const auto& alert : alerts) {
        EXPECT_EQ(alert.time, 32768.0) << alert.text;
        EXPECT_EQ(alert.flag, 0) << alert.text;
    }
}

TEST_F(LoopbackLink, ALoadedConnectionLinksOnlyAfterTheAfterLoadPass) {
    SReceived early;
    CConnection* loading = Load(early, "Early");
    // Another connection links and gets its whole snapshot; the loading one got nothing.
    CConnection* b = Link(m_received);
    ASSERT_TRUE(m_received.WaitFor([&](SReceived& r) { return r.Lists().size() == 5; }));
    {
        std::lock_guard guard(early.lock);
        EXPECT_TRUE(early.names.empty());
    }
    EXPECT_EQ(loading->IsConnected(), 0);
    EXPECT_EQ(b->IsConnected(), 1);
    m_doc.GetConnectionList().AfterLoad();
    ASSERT_TRUE(early.WaitFor([&](SReceived& r) { return r.Lists().size() == 5; }));
    EXPECT_EQ(loading->IsConnected(), 1);
    // Both links end before the document, whose threads call the listeners.
    m_doc.GetConnectionList().DeleteAll();
}

TEST_F(LoopbackLink, ALinkThreadThatOutlivesItsStopNeverTouchesTheDeletedConnection) {
    // A listener that holds the link thread inside the first object it is given.
    struct SBlocker {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        static void Listener(CBroadcastable*, void* context) {
            auto* self = static_cast<SBlocker*>(context);
            std::unique_lock guard(self->lock);
            self->entered = true;
            self->changed.notify_all();
            self->changed.wait_for(guard, std::chrono::seconds(60), [&] { return self->released; });
        }
    } blocker;
    DrainAlertQueue();
    CConnection* stuck = Load(&SBlocker::Listener, &blocker, "Stuck");
    stuck->SetLoadingFlag(0);
    {
        std::unique_lock guard(blocker.lock);
        ASSERT_TRUE(blocker.changed.wait_for(guard, std::chrono::milliseconds(link_test::kWaitMs),
                                             [&] { return blocker.entered; }));
    }
    // Deleting waits the stop's grace time, gives the thread up, and then waits only for
    // the object the thread is applying.
    std::thread deleter([&] { EXPECT_EQ(m_doc.GetConnectionList().DeleteConnection("Stuck"), 1); });
    EXPECT_TRUE(WaitForAlerts(1, std::chrono::seconds(30)));
    {
        std::lock_guard guard(blocker.lock);
        blocker.released = true;
        blocker.changed.notify_all();
    }
    deleter.join();
    const auto alerts = DrainAlertQueue();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0].text, "Thread did not stop within 5 seconds and was abandoned");
}

// A link client of this instance's full or slim server over the loopback; what it
// receives is read on the test's thread.
class CTestClient {
public:
    explicit CTestClient(bool slim, const std::string& password = "")
        : m_link("127.0.0.1", static_cast<uint16_t>(CBroadcaster::GetPortBase() + (slim ? 3 : 1)),
                 static_cast<uint16_t>(CBroadcaster::GetPortBase() + (slim ? 2 : 0)), password) {
        link_test::WakeMeOnReceive(m_link);
    }
    // Receives until the names received satisfy `done`; false when the bounded wait ends first.
    template <class Done> bool ReceiveUntil(Done done) {
        while (!done(names)) {
            const auto object = link_test::ReceiveWithin(m_link);
            if (!object) return false;
            names.push_back(object->GetRuntimeClass()->m_lpszClassName);
            if (auto* list = dynamic_cast<CChannelList*>(object.get())) {
                channelLists.emplace_back();
                CChannel* channel = nullptr;
                for (int i = 0; list->GetChannelAt(i, channel); ++i)
                    channelLists.back().push_back(channel->Name);
            }
        }
        return true;
    }
    static auto Count(const std::string& name, size_t n) {
        return [name, n](const std::vector<std::string>& names) {
            return static_cast<size_t>(std::count(names.begin(), names.end(), name)) >= n;
        };
    }

    CLinkClient m_link;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> channelLists;
};

// The snapshot a new client sets off, as one client saw it, from the `skip`th plain object
// on: the plain objects that open it (heartbeats may add to them) and what follows,
// heartbeats left out, up to and including the next sequence status.
std::pair<size_t, std::vector<std::string>> Snapshot(const std::vector<std::string>& names, size_t from) {
    size_t plain = 0, at = from;
    for (; at < names.size() && names[at] == "CBroadcastable"; ++at)
        ++plain;
    std::vector<std::string> rest;
    for (; at < names.size(); ++at) {
        if (names[at] != "CBroadcastable") rest.push_back(names[at]);
        if (names[at] == "CSequenceStatus") break;
    }
    return {plain, rest};
}

size_t IndexAfter(const std::vector<std::string>& names, const std::string& name, size_t n) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name && --n == 0) return i + 1;
    return names.size();
}

TEST_F(LoopbackLink, EveryNewClientGetsPlainObjectsTheListsInOrderThenTheStatuses) {
    CConnection* local = nullptr;
    ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
    ASSERT_TRUE(local->GetSequenceList().AddSequence("Idle"));
    const std::vector<std::string> snapshot = {"CChannelList", "CConversionList", "CSequenceList", "CPIDList",
                                               "CAlarmList", "CSequenceStatus"};

    CTestClient first(false);
    ASSERT_TRUE(first.ReceiveUntil(CTestClient::Count("CSequenceStatus", 1)));
    auto [plain, rest] = Snapshot(first.names, 0);
    EXPECT_GE(plain, 3u);
    EXPECT_EQ(rest, snapshot);

    // A second client: it gets the snapshot, and so does every client already there.
    CTestClient second(false);
    ASSERT_TRUE(second.ReceiveUntil(CTestClient::Count("CSequenceStatus", 1)));
    std::tie(plain, rest) = Snapshot(second.names, 0);
    EXPECT_GE(plain, 3u);
    EXPECT_EQ(rest, snapshot);
    ASSERT_TRUE(first.ReceiveUntil(CTestClient::Count("CSequenceStatus", 2)));
    std::tie(plain, rest) = Snapshot(first.names, IndexAfter(first.names, "CSequenceStatus", 1));
    EXPECT_GE(plain, 3u);
    EXPECT_EQ(rest, snapshot);
}

TEST_F(LoopbackLink, HeartbeatsGoOnlyWhileAClientIsConnected) {
    // Counts the plain objects the engine is given: the heartbeats, and the three that
    // open a new client's snapshot.
    struct SPlain {
        std::mutex lock;
        std::condition_variable changed;
        size_t count = 0;
    };
    auto plain = std::make_shared<SPlain>();
    CBroadcaster::SetSendObserver([plain](const CBroadcastable& object, int) {
        if (object.GetRuntimeClass() != KV_RUNTIME_CLASS(CBroadcastable)) return;
        std::lock_guard guard(plain->lock);
        ++plain->count;
        plain->changed.notify_all();
    });
    {
        // With no client the heartbeat thread sleeps: over one and a half of its periods
        // (a wait that would end early only if one were sent) nothing is sent.
        std::unique_lock guard(plain->lock);
        EXPECT_FALSE(plain->changed.wait_for(guard, std::chrono::milliseconds(1500),
                                             [&] { return plain->count > 0; }));
    }
    // A client wakes it: the snapshot's three, then a heartbeat every second.
    CTestClient client(false);
    ASSERT_TRUE(client.ReceiveUntil(CTestClient::Count("CAlarmList", 1)));
    {
        std::unique_lock guard(plain->lock);
        EXPECT_TRUE(plain->changed.wait_for(guard, std::chrono::seconds(10), [&] { return plain->count >= 5; }));
    }
    EXPECT_TRUE(client.ReceiveUntil(CTestClient::Count("CBroadcastable", 5)));
    CBroadcaster::SetSendObserver({});
}

// Counts its stores (a copy for the slim clients is a store and a load) and the copies
// asked whether they should be sent; refuses to be sent.
class CCountedObject : public CBroadcastable {
    KV_DECLARE_SERIAL(CCountedObject)

public:
    static inline std::atomic<int> stores{0}, asked{0};
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) ++stores;
    }
    int ShouldSend() override {
        ++asked;
        return 0;
    }
};
KV_IMPLEMENT_SERIAL(CCountedObject, CBroadcastable, 1)

std::unique_ptr<CChannelList> ChannelsNamed(const std::vector<std::pair<std::string, int32_t>>& channels) {
    auto list = std::make_unique<CChannelList>();
    for (const auto& [name, broadcast] : channels) {
        CChannel channel;
        channel.Name = name;
        channel.Broadcast = broadcast;
        list->AddOrUpdateChannel(channel, "");
    }
    return list;
}

TEST_F(LoopbackLink, SlimClientsGetOnlyTheCopiesThatAgreeAndTheirCommandsNeverRun) {
    CBroadcaster& engine = m_doc.GetBroadcaster();
    CCountedObject::stores = 0;
    CCountedObject::asked = 0;
    // Nobody reads the slim server: no copy is made.
    engine.Send(std::make_unique<CCountedObject>(), 0);
    EXPECT_EQ(CCountedObject::stores.load(), 0);

    CTestClient slim(true);
    ASSERT_TRUE(slim.ReceiveUntil(CTestClient::Count("CAlarmList", 1)));
    // A copy is made for the slim clients, asked, and refuses: it reaches nobody (an
    // object of a class off the link list would end the slim link).
    engine.Send(std::make_unique<CCountedObject>(), 0);
    EXPECT_EQ(CCountedObject::stores.load(), 1);
    EXPECT_EQ(CCountedObject::asked.load(), 1);

    CTestClient full(false);
    ASSERT_TRUE(full.ReceiveUntil(CTestClient::Count("CAlarmList", 1)));
    // A list without a broadcast channel refuses its slim copy; a mixed one sends only
    // its broadcast channels there.
    engine.Send(ChannelsNamed({{"Quiet", 0}}), 0);
    engine.Send(ChannelsNamed({{"Quiet", 0}, {"Loud", 1}}), 0);
    const auto hasLoud = [](CTestClient& client) {
        return [&client](const std::vector<std::string>&) {
            return !client.channelLists.empty() && client.channelLists.back().size() == 2;
        };
    };
    ASSERT_TRUE(full.ReceiveUntil(hasLoud(full)));
    const std::vector<std::vector<std::string>> fullLists = {{}, {"Quiet"}, {"Quiet", "Loud"}};
    EXPECT_EQ(std::vector<std::vector<std::string>>(full.channelLists.end() - 2, full.channelLists.end()),
              std::vector<std::vector<std::string>>(fullLists.begin() + 1, fullLists.end()));
    ASSERT_TRUE(slim.ReceiveUntil([&](const std::vector<std::string>&) {
        return !slim.channelLists.empty() && !slim.channelLists.back().empty();
    }));
    for (const auto& list : slim.channelLists)
        EXPECT_TRUE(list.empty() || list == std::vector<std::string>{"Loud"});

    // The slim client's command is sent first and never runs; the full client's does.
    link_test::CCounter saves;
    SetMainFrameSaveHandler([&] { saves.Add(); });
    slim.m_link.Send(std::make_unique<CCommandGeneric>(CCommandGeneric::kSaveDocument), 0);
    full.m_link.Send(std::make_unique<CCommandGeneric>(CCommandGeneric::kSaveDocument), 0);
    full.m_link.Send(std::make_unique<CCommandGeneric>(CCommandGeneric::kSaveDocument), 0);
    ASSERT_TRUE(saves.WaitFor(2));
    EXPECT_EQ(saves.Count(), 2);
}

// Throws out of the broadcast thread's wait, as a failure outside any command would.
void ThrowingApc(uintptr_t) {
    throw std::runtime_error("broadcast thread failure");
}

TEST_F(LoopbackLink, AFailedCommandAndARestartedBroadcastThreadLeaveLaterCommandsRunning) {
    CTestClient full(false);
    ASSERT_TRUE(full.ReceiveUntil(CTestClient::Count("CAlarmList", 1)));
    std::mutex lock;
    std::condition_variable saved;
    std::vector<std::shared_ptr<CThreadRecord>> ranOn;
    SetMainFrameSaveHandler([&] {
        std::lock_guard guard(lock);
        ranOn.push_back(CurrentThreadRecord());
        saved.notify_all();
        if (ranOn.size() == 1) throw std::runtime_error("save failed");
    });
    const auto waitRuns = [&](size_t n) {
        std::unique_lock guard(lock);
        return saved.wait_for(guard, std::chrono::milliseconds(link_test::kWaitMs), [&] { return ranOn.size() >= n; });
    };
    DrainAlertQueue();
    const auto before = m_doc.GetBroadcaster().GetBroadcastThreadRecord();
    // The first command fails (C1024); the ones behind it run at the next arrivals.
    for (int i = 0; i < 3; ++i)
        full.m_link.Send(std::make_unique<CCommandGeneric>(CCommandGeneric::kSaveDocument), 1);
    full.m_link.Flush();
    ASSERT_TRUE(waitRuns(3));
    EXPECT_TRUE(WaitForAlerts(1, std::chrono::milliseconds(link_test::kWaitMs)));
    auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text.rfind("C1024", 0), 0u) << alerts[0].text;

    // A failure of the broadcast thread itself (C1025): a new thread takes over, and the
    // commands run there.
    ASSERT_TRUE(QueueApc(before, &ThrowingApc, 0));
    ASSERT_TRUE(WaitForAlerts(1, std::chrono::milliseconds(link_test::kWaitMs)));
    alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text.rfind("C1025", 0), 0u) << alerts[0].text;
    full.m_link.Send(std::make_unique<CCommandGeneric>(CCommandGeneric::kSaveDocument), 0);
    ASSERT_TRUE(waitRuns(4));
    std::lock_guard guard(lock);
    EXPECT_EQ(ranOn[0], before);
    EXPECT_NE(ranOn[3], before);
    EXPECT_EQ(ranOn[3], m_doc.GetBroadcaster().GetBroadcastThreadRecord());
}

TEST_F(LoopbackLink, AFailedLinkThreadNamesItsConnectionAndAResetLinksAgain) {
    // Fails the link thread on the first object it applies, then receives as usual.
    struct SFailOnce {
        std::atomic<bool> failed{false};
        SReceived received;
        static void Listener(CBroadcastable* object, void* context) {
            auto* self = static_cast<SFailOnce*>(context);
            if (!self->failed.exchange(true)) throw std::runtime_error("listener failed");
            SReceived::Listener(object, &self->received);
        }
    } failing;
    DrainAlertQueue();
    CConnection* broken = Load(&SFailOnce::Listener, &failing, "Broken");
    broken->SetLoadingFlag(0);
    ASSERT_TRUE(WaitForAlerts(1, std::chrono::milliseconds(link_test::kWaitMs)));
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text,
              "Broken connection has an unrecoverable error.  It probably needs to be reset.");
    EXPECT_EQ(broken->IsConnected(), 0);

    ASSERT_TRUE(m_doc.GetConnectionList().ResetConnection("Broken"));
    ASSERT_TRUE(failing.received.WaitFor([](SReceived& r) { return r.Lists().size() == 5; }));
    EXPECT_EQ(broken->IsConnected(), 1);
    // The link ends before the listener's state, which its thread uses.
    m_doc.GetConnectionList().DeleteAll();
}

TEST_F(LoopbackLink, NotLoadedNeverLinksAndLoadingHoldsTheLinkBack) {
    // This instance serves: a connection that may link has a server to link to.
    auto notLoaded = std::make_unique<CConnection>();
    notLoaded->Start(); // address "Not loaded": waits without a client
    notLoaded->SetLoadingFlag(0);
    SReceived held;
    CConnection* loading = Load(held, "Held"); // read from its block; the loading flag stays set
    // A connection started after both links; once it has the snapshot, the other two
    // would have linked by then had they not been held back.
    Link(m_received);
    ASSERT_TRUE(m_received.WaitFor([](SReceived& r) { return r.Lists().size() == 5; }));
    EXPECT_EQ(notLoaded->IsConnected(), 0);
    EXPECT_EQ(loading->IsConnected(), 0);
    {
        std::lock_guard guard(held.lock);
        EXPECT_TRUE(held.names.empty());
    }
    // The end of loading lets it link.
    loading->SetLoadingFlag(0);
    ASSERT_TRUE(held.WaitFor([](SReceived& r) { return r.Lists().size() == 5; }));
    EXPECT_EQ(loading->IsConnected(), 1);
    EXPECT_EQ(notLoaded->Stop(), 1);
    // The links end before `held`, which their threads use.
    m_doc.GetConnectionList().DeleteAll();
}

} // namespace
namespace {

// Objects the engine sends with items of their own inside: what a peer reads through the
// link's allow-list holds the same.
TEST(RemoteCommandBytes, ListsAndRecordsWithItemsCrossTheAllowList) {
    CRawData raw;
    raw.AddValue(1, 0, 2, 1.5);
    CConversionList conversions;
    conversions.Add("Percent", "Value * 10");
    for (const CBroadcastable* object : std::initializer_list<const CBroadcastable*>{&raw, &conversions}) {
        const Bytes stored = PlainPacket(*object);
        CArchive in{Bytes(stored)};
        in.m_pfnAllowClass = &IsLinkClass;
        CBroadcastable* back = nullptr;
        EXPECT_NO_THROW(SerializeDynamicObject(in, back)) << object->GetRuntimeClass()->m_lpszClassName;
        std::unique_ptr<CBroadcastable> owned(back);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(PlainPacket(*back), stored);
    }
}

} // namespace
