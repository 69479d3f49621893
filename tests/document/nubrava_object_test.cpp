// The cloud data service script object: its script functions, its debug lines, status
// lines as alerts and control pairs as the event "OnNVSet".
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "connector/internal.h"
#include "connector/nubravor.h"
#include "connector/nubravor_impl.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/debug_trace.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/connector/test_peer.h"

namespace {

using Lines = std::vector<std::string>;

// The tests reach the object in two ways: Call runs script text through the document's name space,
// and Object() calls the C++ methods directly. Debug lines go through a sink into m_debug, and
// m_lock lets them arrive from a thread other than the test's. The sink, the alert queue and the
// connector are reached through free functions, so each test must leave them as it found them.
class NubravaObject : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_doc.OnNewDocument());
        // Takes out alerts left from before, so that later checks count only what the test itself
        // causes.
        DrainAlertQueue();
        SetDebugTraceSink([this](std::string_view text) {
            std::lock_guard guard(m_lock);
            m_debug.emplace_back(text);
        });
    }
    void TearDown() override {
        // The sink captures this fixture, so it is removed before the connector stops and the
        // fixture is destroyed. The alerts are drained last, to catch what is raised up to the
        // shutdown.
        SetDebugTraceSink(nullptr);
        QKV_shutdown();
        DrainAlertQueue();
    }

    // A script call of the document's global name space ("Nubrava.GetMaxQueueSize()").
    int Call(const std::string& text, CValue& result, std::string& error) {
        CChannelSpecifier spec;
        spec.SetText(text);
        return DocumentGetGlobalMember(m_doc, spec, result, error);
    }
    Lines TakeDebug() {
        std::lock_guard guard(m_lock);
        // Hands over the lines and leaves an empty list, so each check sees just the lines written
        // since the previous take.
        return std::exchange(m_debug, {});
    }
    CNubravaObject& Object() { return m_doc.GetNubravaObject(); }

    CObjectRegistry m_registry;
    CControlDoc m_doc;
    std::mutex m_lock;
    Lines m_debug;
};

TEST_F(NubravaObject, InitializeAndItsDebugLines) {
    CValue result;
    std::string error;
    // An empty id changes nothing but the hosts given with it.
    ASSERT_TRUE(Call("Nubrava.Initialize(\"\", \"h\", \"hn\")", result, error)) << error;
    // The second debug line is missing because an empty id ends the call early; no connector is
    // made.
    EXPECT_EQ(TakeDebug(), Lines{"NV Init 1\r\n"});
    EXPECT_EQ(Object().GetConnectorId(), "");
    EXPECT_EQ(Object().GetHost(), "h");
    EXPECT_EQ(Object().GetHostName(), "hn");
    EXPECT_EQ(nubravor::CurrentConnector().Get(), nullptr);

    ASSERT_TRUE(Call("Nubrava.Initialize(\"id1\")", result, error)) << error;
    EXPECT_EQ(result.GetNumber(), 1);
    EXPECT_EQ(TakeDebug(), (Lines{"NV Init 1\r\n", "NV Init 2\r\n", "NV Init Stat: 1\r\n"}));
    EXPECT_EQ(Object().GetConnectorId(), "id1");
    const auto connector = nubravor::CurrentConnector();
    ASSERT_TRUE(connector);
    EXPECT_EQ(connector->m_connectorId, "id1");
    // The call with "id1" named no hosts, so these come from the first call: "h" became the
    // connector's host and "hn" the name its HTTP client connects to.
    EXPECT_EQ(connector->m_host, "h");
    EXPECT_EQ(connector->m_httpClient->m_connectHost, "hn");
    EXPECT_FALSE(Call("Nubrava.Initialize()", result, error));
}

TEST_F(NubravaObject, ScriptFunctions) {
    CValue result;
    std::string error;
    EXPECT_FALSE(Call("Nubrava.AddValue(\"K\", 5)", result, error));
    EXPECT_EQ(error, "Nubravaion not initialized yet");

    Object().Initialize("id");
    TakeDebug();
    // A value without a time posts now, in universal time.
    const double before = QKV_getSystemTime();
    // The failed call above left its text here; cleared, so that a failing assertion prints only
    // its own message.
    error.clear();
    ASSERT_TRUE(Call("Nubrava.AddValue(\"K\", 5)", result, error)) << error;
    ASSERT_TRUE(Call("Nubrava.AddValue(\"Q\", 6, 192)", result, error)) << error;
    EXPECT_EQ(TakeDebug(), (Lines{"NV AddValue id\r\n", "NV AddValue id\r\n"}));
    const auto queued = nubravor::CurrentConnector()->CopyQueue();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued.front().tag, "K");
    EXPECT_EQ(queued.front().value, 5);
    // A call without a third argument queues the quality as -1.
    EXPECT_EQ(queued.front().quality, -1);
    // The tolerance of 2 covers the time that passes between reading the clock and queueing the
    // value.
    EXPECT_NEAR(queued.front().time, before, 2);
    EXPECT_EQ(queued.back().quality, 192);

    // A program time becomes universal time.
    Object().AddValue("P", 1, 1.7e9, -1);
    // The bias is subtracted on the way in: with a bias of 3600, 1700000000 is queued as
    // 1699996400. GetLastSuccessTime adds it back on the way out.
    EXPECT_DOUBLE_EQ(nubravor::CurrentConnector()->CopyQueue().back().time, 1.7e9 - GetTimeZoneBias());

    ASSERT_TRUE(Call("Nubrava.GetLastSuccessTime()", result, error));
    EXPECT_EQ(result.GetNumber(), 0);
    ASSERT_TRUE(Call("Nubrava.SetMaxQueueSize(7)", result, error));
    ASSERT_TRUE(Call("Nubrava.GetMaxQueueSize()", result, error));
    EXPECT_EQ(result.GetNumber(), 7);
    ASSERT_TRUE(Call("Nubrava.SetDisplayDetailStatus(1)", result, error));
    EXPECT_EQ(Object().GetDetailedStatus(), 1);
}

TEST_F(NubravaObject, StatusLinesAndControlPairsFromThePeer) {
    CTestPeer peer;
    Object().SetSettings("id", "svc", "127.0.0.1", 80);
    // Each control pair runs the Local connection's "OnNVSet" with Key and Val.
    {
        CConnection* local = nullptr;
        // The lock covers finding the connection and adding its sequence; the block ends it before
        // a value is posted and the event has to run.
        CSingleLock documentLock(&m_doc.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
        ASSERT_TRUE(local->GetSequenceList().AddSequence("OnNVSet"));
        local->GetSequenceList().FindSequence("OnNVSet")->SetSource("? Key + \"=\" + Val");
    }
    // The reply must be in place before AddValue, which sets off the post that receives it.
    peer.Reply(R"({"status":0,"controls":{"data":[["K1","5"],["K2","abc"]]}})");
    Object().AddValue("T", 1, 1.7e9, -1);
    // Two pairs make two alerts, since the sequence prints one line for each pair. They arrive
    // later than AddValue returns, hence the wait.
    ASSERT_TRUE(WaitForAlerts(2, std::chrono::seconds(20)));
    Lines seen;
    for (const SAlertEntry& alert : DrainAlertQueue())
        seen.push_back(alert.text);
    EXPECT_EQ(seen, (Lines{"K1=5", "K2=abc"}));
    // Accepted: the last success in program time.
    CValue result;
    std::string error;
    ASSERT_TRUE(Call("Nubrava.GetLastSuccessTime()", result, error));
    EXPECT_DOUBLE_EQ(result.GetNumber(), QKV_getLastSuccessTime() + GetTimeZoneBias());
    // With a time zone bias of 0 the comparison above would also hold if nothing had been accepted
    // (0 = 0 + 0); this rules that out.
    EXPECT_NE(result.GetNumber(), 0);

    // Status lines: debug output always, alerts only with the detailed status on.
    EXPECT_TRUE(DrainAlertQueue().empty());
    Lines debug = TakeDebug();
    // Searched for, not compared as a whole, because the AddValue calls write debug lines too.
    EXPECT_NE(std::find(debug.begin(), debug.end(), "NV Status:[INFO]: Received control data: 2\r\n"), debug.end());
    // The same rejected value is sent twice, with the detail switch off and then on. Exactly one
    // alert at the end shows that the first rejection was not kept back and delivered later.
    Object().AddValue("inf", std::numeric_limits<double>::infinity(), 1.7e9, -1);
    EXPECT_TRUE(DrainAlertQueue().empty());
    ASSERT_TRUE(Call("Nubrava.SetDisplayDetailStatus(1)", result, error));
    Object().AddValue("inf", std::numeric_limits<double>::infinity(), 1.7e9, -1);
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Nubrava Status: [ERROR]: Invalid data: value and time cannot be infinite");
    EXPECT_EQ(alerts[0].time, 32768);
    EXPECT_EQ(alerts[0].flag, 0);
}

} // namespace
