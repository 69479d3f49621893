// The broadcast engine, the remote commands and the link threads of linked connections:
// the commands' wire forms, what they do on arrival, and one instance linked to itself
// over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "core/alert_queue.h"
#include "core/fatal_message.h"
#include "core/registry_settings.h"
#include "devices/command_log.h"
#include "platform/install_folder.h"
#include "document/broadcaster.h"
#include "document/command_generic.h"
#include "document/command_get_history.h"
#include "document/command_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/link_stream.h"
#include "document/remote_commands.h"
#include "platform/power.h"
#include "sequences/sequence_list.h"
#include "tests/document/document_bytes.h"
#include "tests/document/link_test_support.h"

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
    const struct {
        const CBroadcastable* object;
        Bytes want;
    } cases[] = {
        {new CCommandAlarm(1, 1, "Hot"), CBytes().ClassRecord("CCommandAlarm").U32(1).U32(1).U32(1).Text("Hot")},
        {&pid, CBytes().ClassRecord("CCommandPID").U32(1).Text("Loop").U32(0).U32(1).F64(2.5).U32(0).U32(0).U32(1)},
        {new CCommandLogging("Set", 1), CBytes().ClassRecord("CCommandLogging").U32(1).Text("Set").U32(1).U32(1)},
        {new CCommandGetHistory("Temp", 1.5, 2.5),
         CBytes().ClassRecord("CCommandGetHistory").U32(1).F64(1.5).F64(2.5).Text("Temp")},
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
    SetLinkMachineAddressForTesting("127.0.0.1");
    engine.CreateServers("", "");
    EXPECT_FALSE(engine.HasServers()) << "a loopback-only machine serves nobody";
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
    std::mutex lock;
    std::condition_variable saved;
    int saves = 0;
    SetMainFrameSaveHandler([&] {
        std::lock_guard guard(lock);
        ++saves;
        saved.notify_all();
    });
    b->SendCommand(std::make_unique<CCommandGeneric>(CCommandGeneric::kSaveDocument), 0);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(saved.wait_for(guard, std::chrono::milliseconds(link_test::kWaitMs), [&] { return saves == 1; }));
    }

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

TEST_F(LoopbackLink, NotLoadedNeverLinksAndLoadingHoldsTheLinkBack) {
    auto connection = std::make_unique<CConnection>();
    connection->Start(); // address "Not loaded": waits without a client
    connection->SetLoadingFlag(0);
    EXPECT_EQ(connection->IsConnected(), 0);
    EXPECT_EQ(connection->Stop(), 1);
}

} // namespace
