// User protocols: requests of comm devices running the protocol's I/O type scripts, a
// query over a loop-back port with OnReceive and OnSend, the OnLoad and OnUnload rules,
// functions called as members of the comm device, callers on several threads at once, and
// the archive form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/data_store.h"
#include "channels/raw_data.h"
#include "comm/comm_device.h"
#include "comm/comm_loop_back.h"
#include "comm/protocol_list.h"
#include "comm/user_poll_protocol.h"
#include "core/alert_queue.h"
#include "core/number_format.h"
#include "core/object_registry.h"
#include "devices/data_acquire.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"
#include "tests/comm/port_test_support.h"
#include "tests/support/acquired_batches.h"
#include "tests/support/alert_texts.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/script_text.h"
#include "tests/support/temp_dir.h"

namespace {

// Evaluates to 2, which is where the "=2" in the expected batches comes from.
constexpr const char* kAddOne = "private x = 1\nreturn(x + 1)\n";

// Gives each test a new document with two loop-back ports and one script protocol. Devices find
// the protocol by the name "Scripted" and a port by its name; tests add scripts to m_protocol
// directly.
class UserProtocolTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_loop = AddPort("Loop");
        m_other = AddPort("Other");
        m_protocol = std::make_shared<CUserPollProtocal>("Scripted");
        // The list shares the object with m_protocol, so scripts a test adds later are seen by
        // requests that come through the document.
        m_doc.GetDataAcquire().GetProtocols().Add({"Scripted", "CUserPollProtocal", 1, m_protocol});
        // The queue is not part of the fixture, so alerts left by the set-up or an earlier test
        // would otherwise turn up in the first check of alerts.
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    CCommLoopBack* AddPort(const std::string& name) { return AddLoopBackPort(m_registry, m_doc, name); }
    // A comm device of the document on the protocol, with the local variables "Count"
    // (a number, 0) and "Last" (a text).
    CCommDevice& AddDevice(const std::string& name, int32_t id, const std::string& port = "Loop") {
        // The name, id, protocol and port name are set before AttachPort, which takes no arguments
        // and has to work from what the device already holds.
        auto device = std::make_unique<CCommDevice>();
        device->SetName(name);
        device->SetId(id);
        device->SetProtocolName("Scripted");
        device->SetPortName(port);
        device->AttachPort();
        device->GetLocalVariables().DeclareVariable("Count", 0, 0, 0);
        device->GetLocalVariables().DeclareVariable("Last", 0, 1, 0);
        CValue zero;
        zero.SetNumber(0);
        // Gives Count a number to start from, as the scripts do "Count = Count + 1" without
        // setting it first.
        device->GetLocalVariables().SetVariableByName("Count", zero, nullptr, 1);
        // Taken before the move, after which the device list owns the device. The reference is
        // good as long as the list keeps it.
        CCommDevice& raw = *device;
        m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
        return raw;
    }
    static double Count(CDevice& device) {
        CValue value;
        device.GetLocalVariables().GetMemberByName("Count", value);
        return value.GetNumber();
    }
    static std::string Last(CDevice& device) {
        CValue value;
        device.GetLocalVariables().GetMemberByName("Last", value);
        return value.GetString();
    }
    // Takes the batches recorded since the last call, so checks in sequence do not see each
    // other's results. A batch reads "device id|device number/code/channel=value", with texts in
    // quotes: "5|1/0/3='on'".
    std::vector<std::string> TakeBatches() { return m_batches.Take(); }
    // A read of device number 1, channel 3 of the code through the device.
    void Read(CCommDevice& device, int32_t code) {
        m_protocol->AddRequest(&device, device.GetId(), 1, code, 3, nullptr, 1.0, nullptr, "", "");
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    // Members are destroyed in reverse order, so the document goes before the temporary directory
    // given as the channels' persist path.
    CControlDoc m_doc;
    CCommLoopBack* m_loop = nullptr;
    CCommLoopBack* m_other = nullptr;
    std::shared_ptr<CUserPollProtocal> m_protocol;
    CBatchRecorder m_batches;
};

// --- Requests ---------------------------------------------------------------------------------

TEST_F(UserProtocolTest, AChannelOfTheCommDeviceReadsWhatTheTypesScriptReturns) {
    m_protocol->AddIOTypeScript("Input", 0, 0x10, kAddOne);
    AddDevice("dev", 5);
    CChannel& channel = AddDeviceChannel(m_doc, "Flow", 5, 1, 0, 3);
    CDataAcquire& acquire = m_doc.GetDataAcquire();
    // Device id 5, number 1, code 0 and channel 3 must equal the address given to
    // AddDeviceChannel; that is how the result finds the channel Flow. This request enters through
    // the document, so the lookup of device and protocol is tested too.
    acquire.AddRequest(5, 1, 0, 3, nullptr, 1.0, nullptr, "", "Flow");
    acquire.EndGroupRead();
    EXPECT_EQ(TakeBatches(), std::vector<std::string>{"5|1/0/3=2"});
    EXPECT_EQ(NewestNumber(channel), 2);
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// Runs one script per row and compares both the batches and the alerts, so a row with nothing
// expected also proves that no error was raised. Reading SetToValue without a value to set, and
// requesting code 7 when just code 0 has a script, both pass silently.
TEST_F(UserProtocolTest, ResultsErrorsVariablesAndCodesOutsideTheTable) {
    struct SCase {
        const char* what;
        const char* script; // of code 0
        int32_t code;       // requested
        // When true, the request carries 2.5 as the value to set and 7 as the value before; when
        // false, both pointers are null.
        bool write;         // 2.5 to set, 7 before
        std::vector<std::string> batches;
        const char* alerts;
    } cases[] = {
        {"a text", "return(\"on\")", 0, false, {"5|1/0/3='on'"}, ""},
        {"nothing returned", "private y = 1\n", 0, false, {}, ""},
        {"a read sets nothing to set", "return(SetToValue)\n", 0, false, {}, ""},
        {"the value to set", "return(strSetToValue)\n", 0, true, {"5|1/0/3='2.5'"}, ""},
        {"the value before", "return(OriginalValue)\n", 0, true, {"5|1/0/3=7"}, ""},
        {"the specifier", "return(Specifier + ChannelName)\n", 0, false, {"5|1/0/3='SpecValve'"}, ""},
        {"a compile error names the type", "private y = 1\nfunction broken\n", 0, false, {},
         "C1131 Invalid Function Prototype - Error compiling sequence Input, Line Number 2"},
        {"a run error", "return(NoSuchName)\n", 0, false, {}, "C1000 Channel or function not found: Input Line 1"},
        {"a code the table lacks", kAddOne, 7, false, {}, ""},
    };
    CCommDevice& device = AddDevice("dev", 5);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new protocol for each row keeps a script or error of the row before from having an
        // effect. The document's list still holds the one from SetUp, which does not matter here
        // because the request is made on the new object directly.
        m_protocol = std::make_shared<CUserPollProtocal>("Scripted");
        m_protocol->AddIOTypeScript("Input", 0, 0x10, c.script);
        CValue toSet, before;
        toSet.SetNumber(2.5);
        before.SetNumber(7);
        m_protocol->AddRequest(&device, 5, 1, c.code, 3, c.write ? &toSet : nullptr, 1.0,
                               c.write ? &before : nullptr, "Spec", "Valve");
        EXPECT_EQ(TakeBatches(), c.batches);
        EXPECT_EQ(DrainedAlertsJoined(), c.alerts);
    }
}

TEST_F(UserProtocolTest, AQueryOverALoopBackPortStoresTheEchoAndRunsOnReceiveAndOnSend) {
    // The script sends five bytes, "ping" and a carriage return, and the loop-back port returns
    // them. ReadUntil(13) includes the final carriage return in its result, hence 'ping\r' in the
    // batch.
    m_protocol->AddIOTypeScript("Query", 9, 0x53, "Write(\"ping\" + Chr(13))\nreturn(ReadUntil(13))\n");
    // OnReceive runs once per byte and OnSend once per sent text, so Count ends at 5 while Last
    // holds the whole "ping\r".
    m_protocol->SetEventText("OnReceive", "Count = Count + 1\n");
    m_protocol->SetEventText("OnSend", "Last = strOut\n");
    CCommDevice& device = AddDevice("dev", 5);
    // Called after the device's own listener, so each byte's OnReceive has run when it
    // is told.
    SRecorder recorder;
    ASSERT_EQ(m_loop->AddListener(&SRecorder::Listen, recorder.Owner()), 1);
    Read(device, 9);
    EXPECT_EQ(TakeBatches(), std::vector<std::string>{"5|1/9/3='ping\r'"});
    // The batch can be complete before the listeners have been told of every byte. Without this
    // wait the check of Count could run too early.
    ASSERT_TRUE(recorder.AwaitCount(6)) << "one sent text, five received bytes";
    // The recorder is a local variable and the port outlives it, so the listener has to go before
    // the test ends.
    m_loop->RemoveListener(&SRecorder::Listen, recorder.Owner());
    EXPECT_EQ(Count(device), 5);
    EXPECT_EQ(Last(device), "ping\r");
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// --- OnLoad and OnUnload ------------------------------------------------------------------------

TEST_F(UserProtocolTest, AFailedOnLoadIsReportedOnceAndShutdownUnloads) {
    m_protocol->AddIOTypeScript("Input", 0, 0x10, kAddOne);
    // The first line leaves a trace in Count before the second one fails, so the test can tell how
    // often OnLoad ran as well as how often it was reported.
    ASSERT_TRUE(m_protocol->SetEventText("OnLoad", "Count = Count + 1\nreturn(NoSuchName)\n"));
    CCommDevice& device = AddDevice("dev", 5);
    Read(device, 0);
    EXPECT_EQ(DrainedAlertsJoined(), "C1000 Channel or function not found:  Line 2");
    Read(device, 0);
    EXPECT_EQ(DrainedAlertsJoined(), "") << "not tried again";
    // A failed OnLoad does not stop requests: both reads deliver their value.
    EXPECT_EQ(TakeBatches(), (std::vector<std::string>{"5|1/0/3=2", "5|1/0/3=2"}));
    EXPECT_EQ(Count(device), 1);
    // The protocol counts as loaded although OnLoad failed, which is why the second read did not
    // run it again.
    EXPECT_EQ(m_protocol->IsLoaded(), 1);

    m_protocol->SetEventText("OnUnload", "Count = Count + 100\nreturn(NoSuchName)\n");
    // Replacing the text while loaded does not run it. The new OnLoad waits for the next load, so
    // its 10 is missing from the 101 checked below.
    m_protocol->SetEventText("OnLoad", "Count = Count + 10\n");
    device.ShutdownDevice();
    EXPECT_NE(DrainedAlertsJoined(), "");
    EXPECT_EQ(m_protocol->IsLoaded(), 0) << "unloaded even when OnUnload fails";
    // A second shutdown while unloaded must add nothing: 1 + 100 gives 101, where another OnUnload
    // would give 201.
    m_protocol->Shutdown(&device);
    EXPECT_EQ(Count(device), 101) << "OnUnload runs only while loaded";
    // This read loads the protocol again with the new OnLoad: 101 + 10 = 111.
    Read(device, 0);
    EXPECT_EQ(Count(device), 111) << "loaded again by the next request";
    TakeBatches();

    // Event names are matched without regard to case, and the text is found again under "OnSend".
    // An unknown name is refused with false.
    EXPECT_TRUE(m_protocol->SetEventText("onsend", "x"));
    EXPECT_EQ(m_protocol->GetEventText("OnSend"), "x");
    EXPECT_FALSE(m_protocol->SetEventText("OnWhatever", "x"));
    std::string settings, second;
    EXPECT_EQ(m_protocol->Configure(&device, settings, second), 0);
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// --- Functions ----------------------------------------------------------------------------------

TEST_F(UserProtocolTest, FunctionsAreMembersOfTheCommDevice) {
    // This text carries its own "function" line with a parameter, while Secret below is a bare
    // body; both forms can be called. The last argument marks a function as private.
    m_protocol->AddFunction("Twice", "function Twice(a)\nreturn(a * 2 + Count)\n", 0);
    m_protocol->AddFunction("Secret", "return(42)\n", 1);
    m_protocol->SetEventText("OnLoad", "Count = Count + 1\n");
    AddDevice("dev", 5);

    // 4 * 2 + 1 = 9, the 1 being what OnLoad added to Count. A function call thus loads the
    // protocol just as a request does.
    EXPECT_EQ(EvalScriptText("Device.dev.Twice(4)"), "9") << "OnLoad ran first; Count is the comm device's";
    EXPECT_EQ(EvalScriptText("Device.dev.Secret()"), "42");
    EXPECT_EQ(EvalScriptText("Device.dev.Timeout"), "1000") << "other names reach the port";
    std::vector<std::string> names;
    // Secret is missing from the names because it is private, though the call above shows that it
    // can still be reached by name.
    m_protocol->GetFunctionNames("", names);
    EXPECT_EQ(names, std::vector<std::string>{"Twice"});

    // The new text is accepted even though it does not compile; the error shows when the function
    // is called.
    ASSERT_TRUE(m_protocol->SetFunctionText("Twice", "private a = 1\nfunction broken\n"));
    // Called twice to make sure the error is kept and reported again, not just on the first
    // attempt. The faulty second line is reported as Line #1 here, whereas the error for a type's
    // script counts it as 2.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(EvalScriptText("Device.dev.Twice(4)"),
                  "error: Compile error: C1131 Invalid Function Prototype, Line #1");
    // A new text replaces the failed one and is compiled afresh: 4 * 3 = 12.
    ASSERT_TRUE(m_protocol->SetFunctionText("Twice", "function Twice(a)\nreturn(a * 3)\n"));
    EXPECT_EQ(EvalScriptText("Device.dev.Twice(4)"), "12");
    // Errors of a function go back to the caller as the result of the expression, so nothing may
    // appear in the alert queue.
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// --- Several callers ----------------------------------------------------------------------------

TEST_F(UserProtocolTest, TwoCommDevicesShareTheProtocolFromSeveralThreadsAtOnce) {
    // Mixes channel and device number into the value, so a result that mixed up two simultaneous
    // requests would show in its batch.
    m_protocol->AddIOTypeScript("Input", 0, 0x10, "private c = Channel\nreturn(c * 10 + DeviceNumber)\n");
    m_protocol->AddFunction("Add", "function Add(a, b)\nreturn(a + b)\n", 0);
    m_protocol->SetEventText("OnReceive", "Count = Count + 1\n");
    CCommDevice& a = AddDevice("a", 5, "Loop");
    CCommDevice& b = AddDevice("b", 6, "Other");
    constexpr int kRounds = 40;
    // Counts the two request threads, the function caller and the test's own thread, so that they
    // begin together and their work overlaps.
    std::latch start(4);
    auto requests = [&](CCommDevice& device, uint32_t deviceNumber) {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i)
            m_protocol->AddRequest(&device, device.GetId(), deviceNumber, 0, static_cast<uint32_t>(i), nullptr, 1.0,
                                   nullptr, "", "");
    };
    SRecorder recorder;
    // Listens on the port of device b, the one that gets bytes while the requests and function
    // calls are running.
    ASSERT_EQ(m_other->AddListener(&SRecorder::Listen, recorder.Owner()), 1);
    std::string calls;
    // std::thread copies its arguments, so std::ref is needed to hand over the devices themselves.
    std::thread first(requests, std::ref(a), 1), second(requests, std::ref(b), 2);
    std::thread caller([&] {
        start.arrive_and_wait();
        // Wrong answers are collected in a string that this thread alone writes; the test reads it
        // after the join, so it needs no lock.
        for (int i = 0; i < kRounds; ++i)
            if (EvalScriptText("Device.a.Add(" + std::to_string(i) + ", 1)") != std::to_string(i + 1)) calls += "x";
    });
    start.arrive_and_wait();
    // Written to the port directly, not by a script of b. Device b is attached to the port, so its
    // OnReceive still runs for the ten bytes that come back.
    m_other->Write("0123456789", 0);
    first.join();
    second.join();
    caller.join();
    // 1 sent text plus 10 received bytes. Waiting for them makes sure the last OnReceive has run
    // before Count is read.
    ASSERT_TRUE(recorder.AwaitCount(11));
    m_other->RemoveListener(&SRecorder::Listen, recorder.Owner());
    EXPECT_EQ(calls, "");
    EXPECT_EQ(Count(b), 10) << "OnReceive for every byte";
    const std::vector<std::string> batches = TakeBatches();
    // Two devices with 40 rounds each make 80 batches; fewer would mean that a request was lost
    // between the threads.
    ASSERT_EQ(batches.size(), 2u * kRounds);
    for (const std::string& batch : batches) {
        // "id|n/0/c=v" with v = 10 c + n and the device id of device number n.
        unsigned id = 0, number = 0, channel = 0;
        double value = 0;
        // The batches come in no fixed order, so each is checked against itself. "6|2/0/7=72"
        // passes: 6 = 2 + 4 and 72 = 7 * 10 + 2.
        ASSERT_EQ(std::sscanf(batch.c_str(), "%u|%u/0/%u=%lf", &id, &number, &channel, &value), 4) << batch;
        EXPECT_EQ(id, number + 4) << batch;
        EXPECT_EQ(value, channel * 10.0 + number) << batch;
    }
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// --- Archive form -------------------------------------------------------------------------------

TEST_F(UserProtocolTest, TheArchiveKeepsTheScriptsButNotTheTable) {
    CUserPollProtocal stored("Scripted");
    stored.SetVersion(2.5f);
    stored.SetConfigurable(1);
    stored.AddIOTypeScript("Input", 0, 0x10, kAddOne);
    stored.AddFunction("Twice", "return(2)\n", 0);
    stored.AddFunction("Secret", "return(42)\n", 1);
    stored.SetEventText("OnLoad", "private l = 1\n");
    stored.SetEventText("OnUnload", "private u = 1\n");
    // These two texts and the file path below are set so that the test can prove they are left out
    // of the archive.
    stored.SetEventText("OnReceive", "R\n");
    stored.SetEventText("OnSend", "S\n");
    stored.SetFilePath("/somewhere/scripted.ddp");
    CArchive store;
    stored.Serialize(store);
    const Bytes bytes = store.TakeBytes();
    // The functions are written as three parallel lists, names, texts and private flags, in the
    // same order, so Secret is the second entry of each. Of the I/O type just the script text is
    // there; its name "Input" and its code are not. A change to this order would make archives
    // already stored unreadable.
    EXPECT_EQ(bytes, CBytes()
                         .U32(1).Text("Scripted").F32(2.5f).U32(1) // the protocol part
                         .U32(2).Text("private l = 1\n").Text("private u = 1\n")
                         .Count(1).Text(kAddOne)
                         .Count(2).Text("Twice").Text("Secret")
                         .Count(2).Text("return(2)\n").Text("return(42)\n")
                         .Count(2).U8(0).U8(1)
                         .Get());

    // Creates the object from its class name, without the constructor argument used above, so the
    // name "Scripted" checked below can come from nowhere but the archive.
    const CRuntimeClass* cls = CRuntimeClass::FromName("CUserPollProtocal");
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<CUserPollProtocal> loaded(dynamic_cast<CUserPollProtocal*>(cls->CreateObject()));
    ASSERT_NE(loaded, nullptr);
    CArchive load(bytes);
    loaded->Serialize(load);
    EXPECT_EQ(loaded->GetName(), "Scripted");
    EXPECT_EQ(loaded->GetVersion(), 2.5f);
    EXPECT_EQ(loaded->GetConfigurable(), 1);
    EXPECT_EQ(loaded->GetIOTypeScripts(), std::vector<std::string>{kAddOne});
    const std::vector<SScriptFunction> functions = loaded->GetFunctions();
    ASSERT_EQ(functions.size(), 2u);
    EXPECT_EQ(functions[1].name, "Secret");
    EXPECT_EQ(functions[1].text, "return(42)\n");
    EXPECT_EQ(functions[1].isPrivate, 1);
    EXPECT_EQ(loaded->GetEventText("OnLoad"), "private l = 1\n");
    // Empty although the stored object had "R\n" and "S\n": the two port events do not survive,
    // while OnLoad and OnUnload are part of the archive.
    EXPECT_EQ(loaded->GetEventText("OnReceive"), "");
    EXPECT_EQ(loaded->GetEventText("OnSend"), "");
    EXPECT_EQ(loaded->GetFilePath(), "");

    // No table came back, so no request finds its type.
    CCommDevice& device = AddDevice("dev", 5);
    // The script text itself was loaded, but nothing ties it to code 0 any more, so the request
    // ends without a batch and without an alert.
    loaded->AddRequest(&device, 5, 1, 0, 3, nullptr, 1.0, nullptr, "", "");
    EXPECT_EQ(TakeBatches(), std::vector<std::string>{});
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

} // namespace
