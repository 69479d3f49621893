// Comm protocols: the base's I/O type table and archive form, the protocol list, protocol
// libraries (test_protocol.c logs every call it receives) and the delimited-line
// protocol, each reached through comm devices on loop-back ports.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/data_store.h"
#include "channels/raw_data.h"
#include "comm/async_eol_protocol.h"
#include "comm/comm_device.h"
#include "comm/comm_loop_back.h"
#include "comm/comm_serial.h"
#include "comm/dll_protocol.h"
#include "comm/protocol.h"
#include "comm/protocol_list.h"
#include "core/alert_queue.h"
#include "core/number_format.h"
#include "core/object_clone.h"
#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "devices/data_acquire.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "platform/library.h"
#include "tests/comm/port_test_support.h"
#include "tests/comm/run_script.h"
#include "tests/comm/socat_pair.h"
#include "tests/support/acquired_batches.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// The library name goes into the text exactly as given, so a name with a folder in it, such as
// "../TestProtocol_full.dll", is expected back unchanged.
std::string LoadFailure(const std::string& library) {
    return "C1033 Unable to load device driver " + library +
           ", check file path and make sure manufacturer's drivers are installed.";
}

// A batch as text: "device|channel=value ..." (numbers formatted, texts quoted); any
// reading off device number 0 or I/O type 0 shows as "?".
std::string Describe(const CRawData& batch) {
    std::string text = std::to_string(batch.GetDeviceId()) + "|";
    for (int i = 0; i < batch.GetEntryCount(); ++i) {
        uint32_t number = 0, channel = 0, isText = 0;
        int32_t ioType = 0;
        std::string name, reading;
        double value = 0;
        // GetValue fills all the out-parameters; isText then says whether the reading or the
        // number counts. Two numeric entries 1.5 and 2 of device 5 give "5|0=1.5 1=2", and a batch
        // without entries gives just "5|".
        batch.GetValue(i, number, ioType, channel, name, value, reading, isText);
        if (number != 0 || ioType != 0) return "?";
        text += (i ? " " : "") + std::to_string(channel) + "=" +
                (isText ? "'" + reading + "'" : FormatNumber(value));
    }
    return text;
}

// Fixture with a new document, two started loop-back ports, the test libraries in the installation
// folder, and an observer that keeps every raw-data batch sent as text. Port threads may send
// while the test reads, so m_batches is touched only under m_lock.
class ProtocolTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_loop = AddPort("Loop");
        m_other = AddPort("Other");
        const std::string folder = GetInstallationFolder();
        // The files are copied as .so while the protocols name them .dll. A file already in the
        // folder is kept, so the copy is not repeated before every test.
        for (const char* variant : {"full", "bare"}) {
            const std::string file = std::string("TestProtocol_") + variant + ".so";
            std::filesystem::copy_file(KV_TEST_PROTOCOL_DIR + file, folder + file,
                                       std::filesystem::copy_options::skip_existing);
        }
        // The observer sees everything that is broadcast, so anything but raw data is passed over.
        // It captures this, which is why TearDown has to take it away again.
        CBroadcaster::SetSendObserver([this](const CBroadcastable& object, int) {
            const auto* batch = dynamic_cast<const CRawData*>(&object);
            if (!batch) return;
            std::lock_guard guard(m_lock);
            m_batches.push_back(Describe(*batch));
            m_changed.notify_all();
        });
        // Drained last, so that alerts raised during the set-up do not count in tests that compare
        // the whole alert list.
        DrainAlertQueue();
    }
    void TearDown() override {
        // The observer goes first: the lock, the condition variable and the list it uses are
        // destroyed soon after, and a batch sent while the document is torn down would otherwise
        // reach them.
        CBroadcaster::SetSendObserver(nullptr);
        DrainAlertQueue();
    }

    CCommLoopBack* AddPort(const std::string& name) { return AddLoopBackPort(m_registry, m_doc, name); }
    // The protocol is only entered in the list here; the logs expected below show "Startup" with
    // the first use. The shared pointer lets a test look at IsLoaded and call Configure directly.
    std::shared_ptr<CDLLProtocal> AddLibraryProtocol(const std::string& name, const std::string& library) {
        auto protocol = std::make_shared<CDLLProtocal>(name, library);
        m_doc.GetDataAcquire().GetProtocols().Add({name, "CDLLProtocal", 1, protocol});
        return protocol;
    }
    // A comm device in the document's device list, on the protocol and the port.
    CCommDevice* AddDevice(const std::string& name, int32_t id, const std::string& protocol,
                           const std::string& port = "Loop") {
        auto device = std::make_unique<CCommDevice>();
        device->SetName(name);
        device->SetId(id);
        device->SetProtocolName(protocol);
        device->SetPortName(port);
        // The port is attached after its name is set, and before the device goes into the list.
        device->AttachPort();
        // Taken before the move, since the unique_ptr is empty afterwards. The list owns the
        // device, so callers only borrow this pointer.
        CCommDevice* raw = device.get();
        m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
        return raw;
    }
    CChannel& AddChannel(const std::string& name, int32_t deviceId, uint32_t number) {
        return AddDeviceChannel(m_doc, name, deviceId, 0, 0, number);
    }

    // The calls the variant's library received since the last look (the test keeps the
    // library mapped, so its log outlives the protocol's unloads).
    std::string TakeLog(const std::string& variant) {
        // The reference into the map makes the first call store its handle there, and later calls
        // reuse it until the fixture ends. A failed load leaves a null entry, so the next call
        // tries again, and the returned text makes the comparison fail readably instead of calling
        // through null.
        auto& library = m_logs[variant];
        if (!library) library = CNamedLibrary::Load("TestProtocol_" + variant + ".dll");
        if (!library) return "<not loadable>";
        std::vector<char> buffer(1 << 16);
        library->Function<void (*)(char*, uint32_t)>("TestTakeLog")(buffer.data(),
                                                                    static_cast<uint32_t>(buffer.size()));
        // The text is read up to its first zero byte; the buffer holds 65536 bytes.
        return buffer.data();
    }

    void ClearBatches() {
        std::lock_guard guard(m_lock);
        m_batches.clear();
    }
    std::vector<std::string> Batches() {
        std::lock_guard guard(m_lock);
        return m_batches;
    }
    bool AwaitBatches(size_t count) {
        std::unique_lock guard(m_lock);
        // The condition is checked under the lock before waiting, so batches that came earlier
        // count too. It also holds when more than count have arrived, so tests compare the full
        // list afterwards; after ten seconds without enough it returns false.
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_batches.size() >= count; });
    }

    // The order matters because members are destroyed in reverse: the document goes before the
    // folder its path was set to and before the registry that owns its ports.
    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CCommLoopBack* m_loop = nullptr;
    CCommLoopBack* m_other = nullptr;
    std::map<std::string, std::shared_ptr<CNamedLibrary>> m_logs;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_batches;
};

// --- The base -------------------------------------------------------------------------------

TEST(ProtocolBase, IOTypeLookupsTrimTheRightAndIgnoreCase) {
    CProtocal protocol;
    // "Input" and "input" differ only in case, so a lookup by name finds the first entry, code 4,
    // while a lookup by code 6 still returns the second with its own spelling.
    protocol.AddIOType("Input", 4, 0x10);
    protocol.AddIOType("Set Point", 1, 0x03);
    protocol.AddIOType("input", 6, 0x40);
    struct SCase {
        const char* name;
        int32_t code;
        uint32_t flags;
    } cases[] = {
        {"Input", 4, 0x10}, {"INPUT \t", 4, 0x10}, {"set point  ", 1, 0x03},
        {" Input", 0, 0},   {"Inpu", 0, 0},        {"", 0, 0},
    };
    // Trailing blanks and tabs are ignored but a leading blank is not, and a part of a name does
    // not match. An unknown name gives code 0, which can also be a real code, as the delimited
    // protocol's input type shows.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(protocol.GetIOTypeCode(c.name), c.code);
        EXPECT_EQ(protocol.GetIOTypeFlagsByName(c.name), c.flags);
    }
    EXPECT_EQ(protocol.GetIOTypeName(6), "input");
    EXPECT_EQ(protocol.GetIOTypeFlags(1), 0x03u);
    EXPECT_EQ(protocol.GetIOTypeName(9), "");
    EXPECT_EQ(protocol.GetIOTypeFlags(9), 0u);
    // The lists start with old content, one longer than the table and two shorter, to show that
    // each call replaces what was there instead of appending to it.
    std::vector<std::string> names{"old"};
    std::vector<int32_t> codes{9, 9, 9, 9};
    std::vector<uint32_t> flags{7};
    protocol.GetIOTypeNames(names);
    protocol.GetIOTypeCodes(codes);
    protocol.GetIOTypeFlagList(flags);
    EXPECT_EQ(names, (std::vector<std::string>{"Input", "Set Point", "input"}));
    EXPECT_EQ(codes, (std::vector<int32_t>{4, 1, 6}));
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x10, 0x03, 0x40}));
}

TEST(ProtocolBase, ArchiveFormsLeaveTheTableOut) {
    CProtocal plain;
    plain.SetName("NULL Protocol");
    plain.SetConfigurable(1);
    plain.AddIOType("Input", 0, 3);
    CArchive store;
    plain.Serialize(store);
    const Bytes bytes = store.TakeBytes();
    EXPECT_EQ(bytes, CBytes().U32(1).Text("NULL Protocol").F32(1.0f).U32(1).Get());
    CProtocal loaded;
    CArchive load(bytes);
    loaded.Serialize(load);
    EXPECT_EQ(loaded.GetName(), "NULL Protocol");
    EXPECT_EQ(loaded.GetConfigurable(), 1);
    EXPECT_EQ(loaded.GetIOTypeCode("Input"), 0);

    CDLLProtocal library("Lib", "Lib.dll");
    CArchive libraryStore;
    library.Serialize(libraryStore);
    const Bytes libraryBytes = libraryStore.TakeBytes();
    // The bytes hold the library's file name but not the protocol's own name "Lib", so loading
    // this form does not bring that name back.
    EXPECT_EQ(libraryBytes, CBytes().U32(1).Text("Lib.dll").Get());
    CDLLProtocal libraryLoaded;
    CArchive libraryLoad(libraryBytes);
    libraryLoaded.Serialize(libraryLoad);
    EXPECT_EQ(libraryLoaded.GetLibraryName(), "Lib.dll");
}

TEST(ProtocolBase, TheListMakesTheBuiltInProtocolsItHasClassesFor) {
    CProtocolList list;
    list.AddBuiltInProtocols();
    // Comparing typeid demands exactly the base class; a dynamic_cast would also accept a derived
    // protocol.
    EXPECT_EQ(typeid(*list.Find("NULL Protocol")), typeid(CProtocal));
    const auto delimited = list.Find("Async ASCII Delimited");
    ASSERT_NE(dynamic_cast<CAsyncEOLProtocal*>(delimited.get()), nullptr);
    EXPECT_EQ(delimited->GetName(), "Async ASCII Delimited");
    EXPECT_EQ(delimited->GetIOTypeCode("input"), 0);
    EXPECT_EQ(delimited->GetIOTypeFlags(0), 3u);
    EXPECT_EQ(list.Find("null protocol"), nullptr) << "names compare exactly";
}

// --- Protocol libraries -------------------------------------------------------------------

TEST_F(ProtocolTest, RequestsGroupEndsAndSettingsReachTheLibrary) {
    // The six slots alternate between the append function's name and the interval part, one pair
    // for each of the three requests. A request without value pointers is logged as value=0
    // second=0 with both texts empty.
    const char* const requests =
        "%s 7 0 0 3 value=0 second=0 texts=, isText=0 spec=A name=Temp%s\n"
        "%s 7 1 9 4 value=0 second=0 texts=on,off isText=1 spec=S name=Msg%s\n"
        "%s 7 1 1 5 value=2.5 second=-4 texts=, isText=0 spec=D name=Valve%s\n";
    struct SCase {
        const char* variant;
        const char* start;
        const char* append;
        const char* intervals[3];
        const char* settings;
    } cases[] = {
        {"full", "Startup2 1\nStartup 1\n", "AppendRead5", {" interval=0.5", " interval=-1", " interval=-1"},
         "SetLoadedParams 7 baud=9600\n"},
        {"bare", "Startup 1\n", "AppendRead", {"", "", ""}, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.variant);
        AddLibraryProtocol(c.variant, std::string("TestProtocol_") + c.variant + ".dll");
        CCommDevice* device = AddDevice(std::string("dev_") + c.variant, 7, c.variant);
        // Empties the log before the first request. "Startup" is still expected after this point,
        // so adding the device must not have started the library.
        TakeLog(c.variant);
        device->AddRequest(7, 0, 0, 3, nullptr, 0.5, nullptr, "A", "Temp");
        CValue on, off, number, second;
        on.SetString("on");
        off.SetString("off");
        number.SetNumber(2.5);
        second.SetNumber(-4);
        // The two value pointers stand on either side of the interval: "on" is the value and "off"
        // the second one, logged as texts=on,off with isText=1. For the next request 2.5 and -4
        // arrive as numbers.
        device->AddRequest(7, 1, 9, 4, &on, -1.0, &off, "S", "Msg");
        device->AddRequest(7, 1, 1, 5, &number, -1.0, &second, "D", "Valve");
        device->EndGroupRead();
        device->SetLoadedParams("baud=9600");
        char expected[1024];
        std::snprintf(expected, sizeof expected, requests, c.append, c.intervals[0], c.append, c.intervals[1],
                      c.append, c.intervals[2]);
        // EndGroupRead shows up as "DoRead" in both variants. The bare one logs nothing for the
        // settings and has no interval to pass on, and neither gap may raise an alert.
        EXPECT_EQ(TakeLog(c.variant), std::string(c.start) + expected + "DoRead\n" + c.settings);
    }
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(ProtocolTest, ScriptCallsReachTheLibrarysFunctions) {
    AddLibraryProtocol("Lib", "TestProtocol_full.dll");
    CCommDevice* device = AddDevice("dev", 7, "Lib");
    TakeLog("full");
    // Twenty arguments pass; a call with more does not compile.
    std::string twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += (i > 1 ? "," : "") + std::to_string(i);
    // The script writes "count" and the library's function is "Count", so the name is matched
    // without regard to case. The function returns the number of arguments it received.
    EXPECT_EQ(RunScript("? Device.dev.count(" + twenty + ")"), "20");
    EXPECT_NE(RunScript("? Device.dev.count(" + twenty + ",21)").find("Too many parameters"), std::string::npos);
    EXPECT_EQ(RunScript("? Device.dev.Count()"), "0");
    EXPECT_EQ(RunScript("? Device.dev.Fail(1)"), "ERR E42 failed on purpose");
    // This function fails without a text of its own, so the general error is reported in its
    // place.
    EXPECT_EQ(RunScript("? Device.dev.Silent()"), "ERR C1089 Unknown function/operator error");
    // The call with 21 arguments is missing from the log because it failed to compile and never
    // ran.
    EXPECT_EQ(TakeLog("full"), "Startup2 1\nStartup 1\nDoFunction 100 count=20\nDoFunction 100 count=0\n"
                               "DoFunction 101 count=1\nDoFunction 104 count=0\n");
    // An argument that fails stops the call before the library.
    EXPECT_EQ(RunScript("? Device.dev.Count(1, NoSuchThing.Here)").substr(0, 4), "ERR ");
    EXPECT_EQ(TakeLog("full"), "");
    // Names the library does not have go on to the port and the device.
    EXPECT_EQ(RunScript("? Device.dev.Timeout"), "1000");

    std::vector<std::string> names;
    device->GetFunctionNames("", names);
    for (const char* name : {"Count", "Fail", "Exchange", "Hold", "Silent"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The specifier has to be parsed after its text is set, before the device is asked for help on
    // it.
    CChannelSpecifier spec;
    spec.SetText("count");
    spec.Parse();
    std::string help;
    ASSERT_EQ(device->GetMemberHelp(spec, help), 1);
    EXPECT_EQ(help.size(), 255u) << "a full buffer is read to its last byte";
    // The help is the ten characters of "Count(...)" followed by filler up to 255.
    EXPECT_EQ(help.substr(0, 12), "Count(...)hh");

    // A library with "DoFunction" but no "GetFunctionNames" offers none.
    AddLibraryProtocol("Bare", "TestProtocol_bare.dll");
    CCommDevice* bare = AddDevice("baredev", 8, "Bare");
    TakeLog("bare");
    EXPECT_NE(RunScript("? Device.baredev.Count()"), "0");
    names.clear();
    bare->GetFunctionNames("", names);
    EXPECT_EQ(std::find(names.begin(), names.end(), "Count"), names.end());
    // The library was started for the lookup, yet no DoFunction call is logged: without a list of
    // names, "Count" is not taken for one of its functions.
    EXPECT_EQ(TakeLog("bare"), "Startup 1\n");
}

TEST_F(ProtocolTest, ConfigureTakesBothTextsBackFromTheWizard) {
    auto protocol = AddLibraryProtocol("Lib", "TestProtocol_full.dll");
    CCommDevice* device = AddDevice("dev", 7, "Lib");
    std::string settings = "abc", second = "old";
    // Both strings go in and come back: the library logs the device id 7 and the old text "abc",
    // and its answers replace the two strings because the call returned 1.
    EXPECT_EQ(protocol->Configure(device, settings, second), 1);
    EXPECT_EQ(settings, "new abc");
    EXPECT_EQ(second, "second text");
    settings = "cancel";
    EXPECT_EQ(protocol->Configure(device, settings, second), 0);
    EXPECT_EQ(settings, "cancel") << "nothing is taken unless the user confirmed";
    EXPECT_EQ(TakeLog("full"), "Startup2 1\nStartup 1\nWizard 7 abc\nWizard 7 cancel\n");

    auto bare = AddLibraryProtocol("Bare", "TestProtocol_bare.dll");
    // Without a wizard function the result is 0, the same as for a cancel, but with an alert
    // telling the user why.
    EXPECT_EQ(bare->Configure(device, settings, second), 0);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"This protocol has no configuration options."});
}

TEST_F(ProtocolTest, OneDevicesShutdownUnloadsAndTheNextRequestStartsTheLibraryAgain) {
    auto protocol = AddLibraryProtocol("Lib", "TestProtocol_full.dll");
    CCommDevice* first = AddDevice("first", 7, "Lib");
    CCommDevice* second = AddDevice("second", 8, "Lib");
    TakeLog("full");
    first->AddRequest(7, 0, 0, 1, nullptr, 1.0, nullptr, "", "");
    second->AddRequest(8, 0, 0, 1, nullptr, 1.0, nullptr, "", "");
    // The two devices share one protocol, so the first two requests needed a single start.
    // Shutting down one device unloads the library for both, and the other's next request has to
    // start it again.
    first->ShutdownDevice();
    EXPECT_FALSE(protocol->IsLoaded());
    second->AddRequest(8, 0, 0, 2, nullptr, 1.0, nullptr, "", "");
    // The handle that TakeLog keeps holds the library mapped, so one log spans the unload and both
    // starts. IsLoaded speaks of the protocol's own handle and is false in between.
    EXPECT_EQ(TakeLog("full"), "Startup2 1\nStartup 1\n"
                               "AppendRead5 7 0 0 1 value=0 second=0 texts=, isText=0 spec= name= interval=1\n"
                               "AppendRead5 8 0 0 1 value=0 second=0 texts=, isText=0 spec= name= interval=1\n"
                               "Shutdown\nStartup2 1\nStartup 1\n"
                               "AppendRead5 8 0 0 2 value=0 second=0 texts=, isText=0 spec= name= interval=1\n");
}

TEST_F(ProtocolTest, AnUnloadWaitsForTheCallsIntoTheLibrary) {
    // This test keeps no handle of its own on the library, so it sees when it goes.
    const std::string path = GetInstallationFolder() + "TestProtocol_full.so";
    auto isMapped = [&] {
        // RTLD_NOLOAD never maps the library; it returns a handle only if it is mapped already.
        // That handle adds a reference, so it must be closed again or the check itself would keep
        // the library in memory.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) ::dlclose(handle);
        return handle != nullptr;
    };
    // The later checks mean something only if nothing else in the process, such as an earlier
    // test, still has the library mapped.
    ASSERT_FALSE(isMapped());
    AddLibraryProtocol("Lib", "TestProtocol_full.dll");
    CCommDevice* held = AddDevice("held", 7, "Lib");
    CCommDevice* other = AddDevice("other", 8, "Lib");
    // Loads the library through the protocol, so that the next dlopen finds it.
    other->EndGroupRead();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // The two addresses outlive the handle closed below only because the protocol still has the
    // library loaded.
    const auto waitHeld = reinterpret_cast<int32_t (*)(uint32_t)>(::dlsym(handle, "TestWaitHeld"));
    const auto release = reinterpret_cast<void (*)()>(::dlsym(handle, "TestRelease"));
    ::dlclose(handle);

    std::string answer;
    // Hold stays inside the library until TestRelease is called, so it needs a thread of its own.
    // The answer is read only after the join.
    std::thread caller([&] { answer = RunScript("? Device.held.Hold()"); });
    // Without this wait the shutdown could come before the call has entered the library. The
    // result is asserted only after the join, because leaving the test early would destroy a
    // joinable std::thread, which ends the process.
    const int32_t holding = waitHeld(10000);
    // The shutdown has to return while the call is still held, since the release follows on this
    // same thread. The unload is therefore put off until the call ends.
    other->ShutdownDevice();
    EXPECT_TRUE(isMapped()) << "a call is still running in the library";
    // The release is itself a call into the library: a handle of its own keeps it mapped
    // until that call has returned, whenever the held call ends.
    void* releasing = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    release();
    caller.join();
    if (releasing) ::dlclose(releasing);
    ASSERT_EQ(holding, 1);
    EXPECT_EQ(answer, "1");
    // The held call has returned and the test's own handle is closed, so nothing keeps the library
    // mapped any longer.
    EXPECT_FALSE(isMapped());
    (void)held;
}

TEST_F(ProtocolTest, HostFunctionsReachThePortAndTheStoreThroughTheCallingDevice) {
    AddLibraryProtocol("Lib", "TestProtocol_full.dll");
    AddDevice("dev", 7, "Lib");
    // The text written by the library comes back over the loop-back port. RunScript joins the
    // waiting alerts by "|", so the library's message stands before the printed result.
    EXPECT_EQ(RunScript("Device.dev.Timeout = 5000\n? Device.dev.Exchange(\"ping!\")"), "device 7 answered|ping!");

    // A reading the library stores from DoRead reaches its channel at the next drain.
    CChannel& channel = AddChannel("Level", 7, 2);
    CRawData batch;
    batch.SetDeviceId(7);
    batch.SetTime(1.7e9);
    // Channel number 2 of device 7 is where "Level" was added, so the value 12.5 is expected
    // there.
    batch.AddValue(0, 0, 2, 12.5);
    CArchive store;
    store.WriteObject(&batch);
    const Bytes bytes = store.TakeBytes();
    auto library = CNamedLibrary::Load("TestProtocol_full.dll");
    library->Function<void (*)(const void*, uint64_t)>("TestSetStoreBytes")(bytes.data(), bytes.size());
    m_doc.GetDataAcquire().EndGroupRead();
    EXPECT_EQ(NewestNumber(channel), 12.5);
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(ProtocolTest, AMissingOrRefusedLibraryAlertsAtEveryAttemptAndDropsTheRequests) {
    // The first file does not exist; the other two names carry a folder. All three must end in the
    // same alert.
    for (const std::string library : {"Missing.dll", "../TestProtocol_full.dll", "sub/TestProtocol_full.dll"}) {
        SCOPED_TRACE(library);
        auto protocol = AddLibraryProtocol(library, library);
        CCommDevice device;
        device.SetProtocolName(library);
        // AlertTexts empties the queue, so each comparison below covers one step and demands
        // exactly one alert from it.
        const std::vector<std::string> alert{LoadFailure(library)};
        device.AddRequest(7, 0, 0, 1, nullptr, 1.0, nullptr, "", "");
        EXPECT_EQ(AlertTexts(), alert);
        device.EndGroupRead();
        EXPECT_EQ(AlertTexts(), alert);
        std::string settings, second;
        EXPECT_EQ(protocol->Configure(&device, settings, second), 0);
        EXPECT_EQ(AlertTexts(), alert);
        EXPECT_FALSE(protocol->IsLoaded());
    }
}

// --- The delimited-line protocol ------------------------------------------------------------

TEST_F(ProtocolTest, DelimitedLinesBecomeBatchesOfTheReceivingDevice) {
    // Each line gives one batch, and a field's position from 0 is its channel number. In the first
    // case "junk" is dropped at its CR, the next CR ends "1.5,2,abc", and the LF after it ends an
    // empty line, which gives the lone NaN.
    struct SCase {
        const char* what;
        const char* delimiter; // DelimChar; null: the default
        int isString;
        // A std::string built with an explicit length, since one case contains a zero byte at
        // which a plain C string would stop.
        std::string input;
        std::vector<std::string> batches;
    } cases[] = {
        {"first line skipped, then CR and LF each end a line",
         nullptr, 0, "junk\r1.5,2,abc\r\n", {"5|0=1.5 1=2 2=NaN", "5|0=NaN"}},
        {"an empty field", nullptr, 0, "x\n3,,4\n", {"5|0=3 1=NaN 2=4"}},
        {"a trailing delimiter", nullptr, 0, "x\n5,\n", {"5|0=5 1=NaN"}},
        {"texts", ";", 1, "x\na;b\n;\n", {"5|0='a' 1='b'", "5|0='' 1=''"}},
        {"every delimiter character", ";,", 0, "x\n1;2,3\n", {"5|0=1 1=2 2=3"}},
        {"a zero byte ends a line", nullptr, 0, std::string("x\n7,8\0", 6), {"5|0=7 1=8"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new protocol and device, so each again skips its first line, the "x" or
        // "junk" of the inputs.
        CAsyncEOLProtocal protocol;
        CCommDevice device;
        device.SetId(5);
        if (c.delimiter) protocol.SetMemberText("DelimChar", c.delimiter);
        CValue flag;
        flag.SetNumber(c.isString);
        protocol.SetMemberByName("IsString", flag);
        ClearBatches();
        for (char byte : c.input)
            protocol.OnReceive(std::string(1, byte), &device);
        // No wait is needed: OnReceive runs on this thread and sends the batch before it returns.
        EXPECT_EQ(Batches(), c.batches);
    }

    // An emptied DelimChar stops everything: received text is not even collected.
    CAsyncEOLProtocal protocol;
    CCommDevice device;
    device.SetId(5);
    ClearBatches();
    auto receive = [&](const std::string& text) {
        for (char byte : text)
            protocol.OnReceive(std::string(1, byte), &device);
    };
    // Uses up the skipped first line. Then "1,2" is lost while there is no delimiter, and "3" is
    // parsed as a line of its own, neither skipped nor joined to the lost text.
    receive("x\n");
    protocol.SetMemberText("DelimChar", "");
    receive("1,2\n");
    protocol.SetMemberText("DelimChar", ",");
    receive("3\n");
    EXPECT_EQ(Batches(), std::vector<std::string>{"5|0=3"});

    // A line of the longest length is parsed; a longer one is dropped whole with one
    // alert, and the line after it is parsed again.
    ClearBatches();
    const size_t longest = CAsyncEOLProtocal::kMaxLineChars;
    // The first line has 65535 zeros and a 7, exactly 65536 characters, and reads as 7. The second
    // has 196608 characters, three times the limit, and must still raise a single alert.
    receive(std::string(longest - 1, '0') + "7\n" + std::string(3 * longest, '8') + "\n4,5\n");
    EXPECT_EQ(Batches(), (std::vector<std::string>{"5|0=7", "5|0=4 1=5"}));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Input line longer than 65536 characters dropped"});
    CValue text;
    EXPECT_EQ(protocol.GetMemberByName("EOLChar", text), 1);
    EXPECT_EQ(text.GetString(), "\r\n");
}

TEST_F(ProtocolTest, ADeviceMadeWhereADestroyedOneLivedStartsALineOfItsOwn) {
    // The first device leaves a partial line and is destroyed without a shut-down; the
    // second is made at the very same address. It must not continue the old line, and
    // its own first line is skipped like any device's.
    CAsyncEOLProtocal protocol;
    // Raw storage of the right size and alignment lets both devices be built at one address.
    // Placement new does not destroy them, so each destructor is called by hand.
    alignas(CCommDevice) unsigned char place[sizeof(CCommDevice)];
    auto receive = [&](CCommDevice& device, const std::string& text) {
        for (char byte : text)
            protocol.OnReceive(std::string(1, byte), &device);
    };
    auto* first = new (place) CCommDevice;
    first->SetId(5);
    ClearBatches();
    receive(*first, "x\n1,");
    first->~CCommDevice();
    auto* second = new (place) CCommDevice;
    second->SetId(6);
    // "2" ends the second device's first line and is skipped, then "3" gives the only batch. Had
    // the old state been kept, "1," and "2" would have joined into a batch 0=1 1=2.
    receive(*second, "2\n3\n");
    second->~CCommDevice();
    EXPECT_EQ(Batches(), std::vector<std::string>{"6|0=3"});
}

TEST_F(ProtocolTest, LinesOfTwoPortsReachTheChannelsOfTheirOwnDevices) {
    AddDevice("a", 11, "Async ASCII Delimited", "Loop");
    AddDevice("b", 12, "Async ASCII Delimited", "Other");
    CChannel& a1 = AddChannel("A1", 11, 1);
    CChannel& b0 = AddChannel("B0", 12, 0);
    // The writes of the two ports are interleaved in pieces. Loop's first line "partial 1,2" is
    // skipped and its second is "1,2"; Other skips "noise" and then completes "9". Text mixed
    // between the ports would show in the batches.
    ASSERT_EQ(m_loop->Write("partial 1,", 0), 1);
    ASSERT_EQ(m_other->Write("noise\n9", 0), 1);
    ASSERT_EQ(m_loop->Write("2\n1,2", 0), 1);
    ASSERT_EQ(m_other->Write("\n", 0), 1);
    ASSERT_EQ(m_loop->Write("\n", 0), 1);
    ASSERT_TRUE(AwaitBatches(2));
    auto batches = Batches();
    // The two ports deliver independently, so the order of their batches is not fixed.
    std::sort(batches.begin(), batches.end());
    EXPECT_EQ(batches, (std::vector<std::string>{"11|0=1 1=2", "12|0=9"}));
    EXPECT_EQ(NewestNumber(a1), 2);
    EXPECT_EQ(NewestNumber(b0), 9);
    // Through the comm device, the protocol's members are the device's.
    EXPECT_EQ(RunScript("Device.a.DelimChar = \";\"\n? Device.a.DelimChar\n? Device.b.IsString"), ";|0");
}

TEST_F(ProtocolTest, LinesWrittenIntoAPtyReachTheChannelsOfADeviceOnTheSerialLineAtTheOtherEnd) {
    CSocatPair pair(m_dir.Path() + "/pty-");
    ASSERT_TRUE(pair.Start());
    // The setting ties COM9 to one end of the pair and must be there before InitComm opens port 9.
    SetRegistryString(pair.EndA(), "COM9", "SerialPorts");
    auto* serial = new CCommSerial;
    serial->Port = 9;
    serial->SetName("Line");
    // From here the registry owns the port.
    m_doc.GetDataAcquire().GetCommPorts().Add("Line", m_registry.RegisterObject(serial));
    ASSERT_EQ(serial->InitComm(), 1);
    AddDevice("meter", 21, "Async ASCII Delimited", "Line");
    CChannel& second = AddChannel("M1", 21, 1);

    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int peer = ::open(pair.EndB().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(peer, 0);
    const std::string lines = "tail of a line\r\n4.5,-2\r\n";
    EXPECT_EQ(::write(peer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    // The first line is dropped at its "\r"; each "\n" ends an empty line.
    EXPECT_TRUE(AwaitBatches(3));
    ::close(peer);
    EXPECT_EQ(Batches(), (std::vector<std::string>{"21|0=NaN", "21|0=4.5 1=-2", "21|0=NaN"}));
    // The empty line that comes last carries only channel 0, so channel 1 keeps the -2 of the line
    // before it.
    EXPECT_EQ(NewestNumber(second), -2);
}

} // namespace
