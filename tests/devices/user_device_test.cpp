// User devices: requests running their I/O type scripts into readings and channels, the
// request variables, script errors, the OnLoad and OnUnload rules, functions called as
// members of the device, callers on several threads at once, and the archive form.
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
#include "core/alert_queue.h"
#include "core/number_format.h"
#include "core/object_registry.h"
#include "comm/comm_device.h"
#include "comm/protocol_list.h"
#include "comm/user_poll_protocol.h"
#include "devices/data_acquire.h"
#include "devices/timing_manager.h"
#include "devices/device_list.h"
#include "devices/user_device.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"
#include "tests/support/acquired_batches.h"
#include "tests/support/alert_texts.h"
#include "tests/support/script_text.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives scripted devices end to end: a request picks the script filed under its I/O type code,
// runs it, and stores what it returns as a reading. The recorder turns readings into text such as
// "5|1/0/3=2", meaning device id 5, device number 1, code 0, channel 3, value 2, and the tests
// compare those strings. Script failures in requests surface in the alert queue, so the tests
// check batches and alerts side by side. Both collect across requests, so a test empties them
// before judging its next step.
constexpr const char* kAddOne = "private x = 1\nreturn(x + 1)\n";

// Members are destroyed in reverse order of declaration, so the recorder goes first, then the
// document, and only then the temporary directory and the registry. Keep the directory above the
// document: the persist path points into it while the document is alive.
class UserDeviceTest : public testing::Test {
protected:
    // The persist path is set before the document is created, so channel data lands in the
    // temporary directory. Draining comes last, so that alerts raised while the document was being
    // set up do not show up in a test that expects none.
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    // A device of the document's device list with a local variable "Count" at 0.
    CUserDevice& AddDevice(const std::string& name, int32_t id) {
        // The reference is taken before the pointer is moved away, because the moved-from pointer
        // is null. From then on the list owns the device, and the returned reference is good only
        // as long as the list keeps it.
        auto device = std::make_unique<CUserDevice>(name, id);
        CUserDevice& raw = *device;
        raw.GetLocalVariables().DeclareVariable("Count", 0, 0, 0);
        // Gives Count a definite number, so that scripts with "Count = Count + 1" start from a
        // known total and the tests can work out how often each one ran.
        SetLocal(raw, "Count", 0);
        m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
        return raw;
    }
    static void SetLocal(CDevice& device, const std::string& name, double number) {
        CValue value;
        value.SetNumber(number);
        device.GetLocalVariables().SetVariableByName(name, value, nullptr, 1);
    }
    // The result of the lookup is not checked here, so pass only names that were declared on the
    // device.
    static double Local(CDevice& device, const std::string& name) {
        CValue value;
        device.GetLocalVariables().GetMemberByName(name, value);
        return value.GetNumber();
    }
    // Hands over what was recorded since the last call and leaves the recorder empty, which is why
    // a loop can expect exactly one batch in each round.
    std::vector<std::string> TakeBatches() { return m_batches.Take(); }
    // A read of device number 1, channel 3 of the code.
    static void Read(CDevice& device, int32_t code) { device.AddRequest(5, 1, code, 3, nullptr, 1.0, nullptr, "", ""); }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CBatchRecorder m_batches;
};

// --- Requests ---------------------------------------------------------------------------------

TEST_F(UserDeviceTest, AChannelOfTheDeviceReadsWhatTheTypesScriptReturns) {
    CUserDevice& device = AddDevice("Pump", 5);
    device.AddIOTypeScript("A to D", 0, 0x10, kAddOne);
    // Device id 5, number 1, code 0 and channel 3 must match the numbers of the request below,
    // since the last check expects the reading to arrive in this channel.
    CChannel& channel = AddDeviceChannel(m_doc, "Flow", 5, 1, 0, 3);
    CDataAcquire& acquire = m_doc.GetDataAcquire();
    // The second round must give one batch again, with the same value: "private x" is set to 1 at
    // each run, so the result stays 2 and nothing is left over from the first round.
    for (int i = 0; i < 2; ++i) {
        acquire.AddRequest(5, 1, 0, 3, nullptr, 1.0, nullptr, "", "Flow");
        // This test goes through the data acquirer and ends the group read before it takes the
        // batch. Tests that use Read call the device directly and need no such step.
        acquire.EndGroupRead();
        EXPECT_EQ(TakeBatches(), std::vector<std::string>{"5|1/0/3=2"});
    }
    EXPECT_EQ(NewestNumber(channel), 2);
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// Each row pairs the expected readings with the expected alerts, because some outcomes differ only
// there. A script that returns nothing and a code missing from the table are both silent, while a
// table entry without a script stores nothing but raises an alert. An empty text still counts as a
// result and is stored as ''.
TEST_F(UserDeviceTest, ResultsErrorsAndCodesOutsideTheTable) {
    struct SCase {
        const char* what;
        const char* script; // of code 0
        int32_t code;       // requested
        std::vector<std::string> batches;
        const char* alerts;
    } cases[] = {
        {"a number", kAddOne, 0, {"5|1/0/3=2"}, ""},
        {"a text", "return(\"on\")", 0, {"5|1/0/3='on'"}, ""},
        {"an empty text", "return(\"\")", 0, {"5|1/0/3=''"}, ""},
        {"nothing returned", "private y = 1\n", 0, {}, ""},
        {"an error", "private y = 1\nreturn(1 +\n", 0, {}, "C1058 No ) found:  Line 2"},
        {"a compile error", "private y = 1\nfunction broken\n", 0, {},
         "C1131 Invalid Function Prototype - Error compiling sequence , Line Number 2"},
        {"an unknown name", "return(NoSuchName)\n", 0, {}, "C1000 Channel or function not found:  Line 1"},
        {"a code the table lacks", kAddOne, 7, {}, ""},
        {"a table entry without a script", kAddOne, 2, {}, "I/O Type not found"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh device for each row keeps a script or error of one row from affecting the next.
        // It is in no document list, yet its readings still reach the recorder.
        CUserDevice device("Pump", 5);
        device.AddIOTypeScript("A to D", 0, 0x10, c.script);
        // Code 2 is entered without a script for the last row. Code 7 is never entered, so the two
        // rows tell "known but scriptless" from "unknown".
        device.AddIOType("Dig Out", 2, 0x01);
        Read(device, c.code);
        EXPECT_EQ(TakeBatches(), c.batches);
        EXPECT_EQ(DrainedAlertsJoined(), c.alerts);
    }
}

// Every variable gets an I/O type of its own whose code is the row index and whose script just
// returns the variable. Row 1, for example, runs "return(Channel)" under code 1, and a read of
// channel 3 gives "5|1/1/3=3".
TEST_F(UserDeviceTest, TheScriptSeesTheRequestVariablesOfAReadAndAWrite) {
    CUserDevice device("Pump", 5);
    struct SCase {
        const char* variable;
        const char* read;  // the reading a read request stores; "" for none
        const char* write; // the same for a write
    } cases[] = {
        {"DeviceNumber", "1", "1"},
        {"Channel", "3", "3"},
        {"Specifier", "'Spec'", "'Spec'"},
        {"ChannelName", "'Valve'", "'Valve'"},
        {"SetToValue", "", "2.5"},
        {"strSetToValue", "", "'2.5'"},
        {"OriginalValue", "", "7"},
        {"strOriginalValue", "", "'7'"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        device.AddIOTypeScript("T" + std::to_string(i), static_cast<int32_t>(i), 0x10,
                               std::string("return(") + cases[i].variable + ")\n");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        SCOPED_TRACE(c.variable);
        const auto code = static_cast<int32_t>(i);
        const std::string prefix = "5|1/" + std::to_string(code) + "/3=";
        // An empty string in the table means that no batch at all is expected, which is not the
        // same as a stored empty text; that would appear as ''.
        auto expected = [&](const char* reading) {
            return *reading ? std::vector<std::string>{prefix + reading} : std::vector<std::string>{};
        };
        device.AddRequest(5, 1, code, 3, nullptr, 1.0, nullptr, "Spec", "Valve");
        EXPECT_EQ(TakeBatches(), expected(c.read));
        // The write differs from the read by its non-null value pointers: 2.5 to set and 7 as the
        // original. Each has a numeric variable and a "str" one that gives the same value as text,
        // hence 2.5 beside '2.5'.
        CValue toSet, original;
        toSet.SetNumber(2.5);
        original.SetNumber(7);
        device.AddRequest(5, 1, code, 3, &toSet, -1.0, &original, "Spec", "Valve");
        EXPECT_EQ(TakeBatches(), expected(c.write));
    }
    // Using SetToValue and its like in a read therefore stores nothing and also raises no alert,
    // unlike a name the script does not know.
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// --- OnLoad and OnUnload ------------------------------------------------------------------------

TEST_F(UserDeviceTest, AFailedOnLoadIsRetriedAtEveryUseAndAFailedOnUnloadKeepsTheDeviceLoaded) {
    CUserDevice& device = AddDevice("Pump", 5);
    device.AddIOTypeScript("A to D", 0, 0x10, kAddOne);
    // The count goes up before the failing return, so even a failed run leaves a trace: two
    // requests make Count 2 while the device stays unloaded.
    ASSERT_TRUE(device.SetEventText("OnLoad", "Count = Count + 1\nreturn(NoSuchName)\n"));
    for (int i = 0; i < 2; ++i) {
        Read(device, 0);
        EXPECT_EQ(TakeBatches(), std::vector<std::string>{"5|1/0/3=2"}) << "the request still runs";
        EXPECT_NE(DrainedAlertsJoined(), "") << "reported at every request";
        EXPECT_EQ(device.IsLoaded(), 0);
    }
    EXPECT_EQ(Local(device, "Count"), 2);

    // Event names ignore case, so this replaces the failing "OnLoad" text. The first read runs the
    // new text and takes Count from 2 to 12; the second finds the device loaded and adds nothing.
    device.SetEventText("onload", "Count = Count + 10\n");
    Read(device, 0);
    Read(device, 0);
    EXPECT_EQ(Local(device, "Count"), 12) << "run once it succeeds";
    EXPECT_EQ(device.IsLoaded(), 1);

    device.SetEventText("OnUnload", "Count = Count + 100\n");
    // The first call runs OnUnload and unloads the device, the second has nothing left to do. Both
    // return 0, and Count grows by 100 once, from 12 to 112.
    EXPECT_EQ(device.ShutdownDevice(), 0);
    EXPECT_EQ(device.ShutdownDevice(), 0);
    EXPECT_EQ(Local(device, "Count"), 112) << "OnUnload runs only while loaded";
    EXPECT_EQ(device.IsLoaded(), 0);
    Read(device, 0);
    EXPECT_EQ(Local(device, "Count"), 122) << "loaded again by the next request";

    // The addition again precedes the error, so Count reaches 222 although the shut-down fails. As
    // the device stays loaded, the read that follows must not add another 10.
    device.SetEventText("OnUnload", "Count = Count + 100\nreturn(NoSuchName)\n");
    device.ShutdownDevice();
    EXPECT_NE(DrainedAlertsJoined(), "");
    EXPECT_EQ(device.IsLoaded(), 1);
    Read(device, 0);
    EXPECT_EQ(Local(device, "Count"), 222) << "no OnLoad after a failed OnUnload";
    device.ShutdownDevice();
    EXPECT_EQ(Local(device, "Count"), 322) << "the next shut-down tries OnUnload again";
    TakeBatches();
    DrainAlertQueue();

    // A device refuses an event name it does not have and reports empty text for it, while
    // "ONLOAD" below finds the text that was set as "onload".
    EXPECT_FALSE(device.SetEventText("OnReceive", "x"));
    EXPECT_EQ(device.GetEventText("OnReceive"), "");
    EXPECT_EQ(device.GetEventText("ONLOAD"), "Count = Count + 10\n");
}

// --- Functions ----------------------------------------------------------------------------------

TEST_F(UserDeviceTest, FunctionsAreMembersOfTheDeviceAndOtherNamesReachItsOwnMembers) {
    CUserDevice& device = AddDevice("Pump", 5);
    device.AddFunction("Twice", "function Twice(a)\nreturn(a * 2 + Count)\n", 0);
    // The last argument marks the function private. That keeps it out of the name list below but
    // does not stop the call from EvalScriptText.
    device.AddFunction("Secret", "return(42)\n", 1);
    device.SetEventText("OnLoad", "Count = Count + 1\n");
    // The first call runs OnLoad, which raises Count to 101, so Twice(4) gives 4 * 2 + 101 = 109.
    // Reading Count afterwards still gives 101, as the device is already loaded.
    SetLocal(device, "Count", 100);

    EXPECT_EQ(EvalScriptText("Device.Pump.Twice(4)"), "109") << "OnLoad ran first; Count is the device's";
    EXPECT_EQ(EvalScriptText("Device.Pump.Secret()"), "42");
    EXPECT_EQ(EvalScriptText("Device.Pump.Count"), "101") << "no function: the device's own variable";
    std::vector<std::string> names;
    device.GetFunctionNames("", names);
    EXPECT_NE(std::find(names.begin(), names.end(), "Twice"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Secret"), names.end());

    // Text that does not compile is accepted here, under a name matched without regard to case.
    // The error appears only when the function is called.
    ASSERT_TRUE(device.SetFunctionText("twice", "private a = 1\nif (a\n"));
    const std::string failed = EvalScriptText("Device.Pump.Twice(4)");
    EXPECT_NE(failed.find("Compile error: "), std::string::npos) << failed;
    EXPECT_NE(failed.find(", Line #1"), std::string::npos) << failed;
    ASSERT_TRUE(device.SetFunctionText("Twice", "function Twice(a)\nreturn(a * 3)\n"));
    EXPECT_EQ(EvalScriptText("Device.Pump.Twice(4)"), "12");
    // Setting text only replaces that of an existing function; an unknown name is refused, not
    // added.
    EXPECT_FALSE(device.SetFunctionText("Thrice", "return(3)"));
    // The compile error came back in the text of the evaluation, so the alert queue stays empty.
    // In a request the same kind of error would be an alert.
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// --- Several callers ----------------------------------------------------------------------------

TEST_F(UserDeviceTest, RequestsAndCallsFromSeveralThreadsEachSeeTheirOwnVariables) {
    CUserDevice& device = AddDevice("Pump", 5);
    device.AddIOTypeScript("A to D", 0, 0x10, "private c = Channel\nreturn(c * 10 + DeviceNumber)\n");
    device.AddFunction("Add", "function Add(a, b)\nreturn(a + b)\n", 0);
    device.SetEventText("OnLoad", "Count = Count + 1\n");
    constexpr int kRounds = 40;
    // The count equals the number of threads that wait on it, which makes them start together.
    // Adding a thread that waits means raising it; a count higher than the number of waiting
    // threads would block them forever.
    std::latch start(3);
    auto requests = [&](uint32_t deviceNumber) {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i)
            device.AddRequest(5, deviceNumber, 0, static_cast<uint32_t>(i), nullptr, 1.0, nullptr, "", "");
    };
    // Only the caller thread appends to this, and it is read after the join, so it needs no lock.
    // Each wrong sum adds one "x".
    std::string calls;
    std::thread first(requests, 1), second(requests, 2);
    std::thread caller([&] {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i)
            if (EvalScriptText("Device.Pump.Add(" + std::to_string(i) + ", 1)") != std::to_string(i + 1)) calls += "x";
    });
    // All three threads must be joined before the checks, as they use locals of this test by
    // reference and the totals are final only then.
    first.join();
    second.join();
    caller.join();
    EXPECT_EQ(calls, "");
    // Three threads may meet the unloaded device together, yet OnLoad must run a single time,
    // leaving Count at 1 and not 2 or 3.
    EXPECT_EQ(Local(device, "Count"), 1) << "OnLoad ran once";
    const std::vector<std::string> batches = TakeBatches();
    // Two threads of 40 requests make 80 batches. Their order depends on scheduling, so each is
    // parsed and checked by itself: device number 2 and channel 7 must give 72.
    ASSERT_EQ(batches.size(), 2u * kRounds);
    for (const std::string& batch : batches) {
        // "5|n/0/c=v" with v = 10 c + n.
        unsigned number = 0, channel = 0;
        double value = 0;
        ASSERT_EQ(std::sscanf(batch.c_str(), "5|%u/0/%u=%lf", &number, &channel, &value), 3) << batch;
        EXPECT_EQ(value, channel * 10.0 + number) << batch;
    }
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// The same script serves a user device and a user protocol, read by two timing groups at once.
// Both paths must give each request its own Channel and DeviceNumber.
TEST_F(UserDeviceTest, TwoTimingGroupsReadAUserDeviceAndAUserProtocolAtOnce) {
    const char* script = "private c = Channel\nreturn(c * 10 + DeviceNumber)\n";
    CUserDevice& device = AddDevice("Pump", 5);
    device.AddIOTypeScript("A to D", 0, 0x10, script);
    auto protocol = std::make_shared<CUserPollProtocal>("Scripted");
    protocol->AddIOTypeScript("Input", 0, 0x10, script);
    // The communication device below refers to this entry by the name "Scripted", so the names
    // must stay equal.
    m_doc.GetDataAcquire().GetProtocols().Add({"Scripted", "CUserPollProtocal", 1, protocol});
    auto comm = std::make_unique<CCommDevice>();
    comm->SetName("Meter");
    comm->SetId(6);
    comm->SetProtocolName("Scripted");
    m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(comm));

    // Two groups (two offsets), each with a channel of either device.
    CConnection* local = nullptr;
    ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
    int n = 0;
    // Produces four channels: C1 and C3 on device 5, C2 and C4 on device 6, with the device number
    // being the id minus 4. C4, for example, must read 4 * 10 + 2 = 42 and arrive as "6|2/0/4=42".
    for (double offset : {0.0, 0.01})
        for (int32_t id : {5, 6}) {
            CChannel channel;
            channel.Name = "C" + std::to_string(++n);
            channel.DeviceId = id;
            channel.DeviceNumber = static_cast<uint32_t>(id - 4);
            channel.Channel = static_cast<uint32_t>(n);
            channel.Timing = 0.02;
            channel.Offset = offset;
            ASSERT_TRUE(local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
        }
    CTimingManager& timings = m_doc.GetTimingManager();
    timings.RebuildTimingGroups();
    ASSERT_EQ(timings.GetGroups().size(), 2u);
    // The outcome is kept and asserted only after the timings are cleared. An assertion placed
    // here would leave the test with the groups still running if the wait failed.
    const bool arrived = m_batches.AwaitCount(40);
    timings.ClearTimings();
    ASSERT_TRUE(arrived);
    // The number of batches is not compared, since the groups go on reading until they are
    // cleared. Only the content of each batch is fixed.
    for (const std::string& batch : TakeBatches()) {
        // "id|n/0/c=v" with n = id - 4 and v = 10 c + n.
        unsigned id = 0, number = 0, channel = 0;
        double value = 0;
        ASSERT_EQ(std::sscanf(batch.c_str(), "%u|%u/0/%u=%lf", &id, &number, &channel, &value), 4) << batch;
        EXPECT_EQ(number, id - 4) << batch;
        EXPECT_EQ(value, channel * 10.0 + number) << batch;
    }
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// --- Archive form -------------------------------------------------------------------------------

TEST_F(UserDeviceTest, AStoredDeviceComesBackWithItsScriptsAndServesRequests) {
    CDeviceList list;
    {
        auto device = std::make_unique<CUserDevice>("Pump", 5);
        device->AddIOTypeScript("A to D", 0, 0x10, kAddOne);
        device->AddIOTypeScript("Dig In", 3, 0x10, "return(\"on\")\n");
        device->AddFunction("Twice", "function Twice(a)\nreturn(a * 2)\n", 0);
        device->AddFunction("Secret", "return(42)\n", 1);
        device->SetEventText("OnLoad", "private a = 1\n");
        device->SetEventText("OnUnload", "private b = 2\n");
        // A path is set on purpose, so that the empty path after loading shows it was left out of
        // the archive and not just never given.
        device->SetFilePath("/somewhere/pump.dds");
        list.AddDevice(std::move(device));
    }
    CArchive store;
    list.Serialize(store);
    CArchive load(store.TakeBytes());
    CDeviceList loaded;
    loaded.Serialize(load);
    CDevice* found = nullptr;
    ASSERT_TRUE(loaded.FindDevice("Pump", found));
    // The list has to recreate the object as a user device. With any unrelated class the cast
    // gives null and the test stops before using it.
    auto* device = dynamic_cast<CUserDevice*>(found);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetId(), 5);
    std::vector<int32_t> codes;
    device->GetIOTypeCodes(codes);
    // Codes and scripts are parallel lists in table order, so the second script belongs to code 3,
    // not to code 1.
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(device->GetIOTypeScripts(), (std::vector<std::string>{kAddOne, "return(\"on\")\n"}));
    const std::vector<SScriptFunction> functions = device->GetFunctions();
    ASSERT_EQ(functions.size(), 2u);
    EXPECT_EQ(functions[0].name, "Twice");
    EXPECT_EQ(functions[0].text, "function Twice(a)\nreturn(a * 2)\n");
    EXPECT_EQ(functions[0].isPrivate, 0);
    EXPECT_EQ(functions[1].name, "Secret");
    EXPECT_EQ(functions[1].isPrivate, 1);
    EXPECT_EQ(device->GetEventText("OnLoad"), "private a = 1\n");
    EXPECT_EQ(device->GetEventText("OnUnload"), "private b = 2\n");
    EXPECT_EQ(device->GetFilePath(), "") << "the path is not stored";
    EXPECT_EQ(device->IsLoaded(), 0);

    // Comparing stored text is not enough; these requests show that the restored scripts still
    // run. In the second batch the first 3 is the code and the other the channel.
    Read(*device, 0);
    Read(*device, 3);
    EXPECT_EQ(TakeBatches(), (std::vector<std::string>{"5|1/0/3=2", "5|1/3/3='on'"}));
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

} // namespace
