// Plug-in devices: loading by name, the start-up calls, the choice of request export,
// settings, the configuration dialog, shut-down and reload, the load failures, and the
// plug-in's script functions called from script text. The test plug-in (test_plugin.c)
// logs every call it receives.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/data_acquire.h"
#include "devices/legacy_device.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/document_access.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "platform/library.h"
#include "scripting/variable_list.h"
#include "core/alert_queue.h"

namespace {

const char* const kVariants[] = {"ar3", "ar4", "ar2", "ar1"};

std::vector<std::string> AlertTexts() {
    std::vector<std::string> texts;
    for (const SAlertEntry& entry : DrainAlertQueue())
        texts.push_back(entry.text);
    return texts;
}

std::string LibraryName(const std::string& variant) { return "TestPlugin_" + variant + ".dll"; }

bool IsMapped(const std::string& variant) {
    const std::string path = GetInstallationFolder() + "TestPlugin_" + variant + ".so";
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

class LegacyDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string folder = GetInstallationFolder();
        // Never rewrite a library file a running test may have mapped.
        const auto options = std::filesystem::copy_options::skip_existing;
        for (const char* variant : kVariants) {
            const std::string file = std::string("TestPlugin_") + variant + ".so";
            std::filesystem::copy_file(KV_TEST_PLUGIN_DIR + file, folder + file, options);
        }
        m_declaredIn = folder + "loader.dds";
        // Every new document loads the device files of the installation folder: this one
        // goes again once the case is over, so that only these cases meet its device.
        m_ownsDeviceFile =
            std::filesystem::copy_file(KV_FIXTURE_DIR "devices/loader.dds", m_declaredIn, options);
        DrainAlertQueue();
    }
    void TearDown() override {
        if (m_ownsDeviceFile) std::filesystem::remove(m_declaredIn);
    }

    // The calls the variant's plug-in received since the last look (the test keeps the
    // library mapped so its log outlives the device's unloads).
    std::string TakeLog(const std::string& variant) {
        auto& library = m_logs[variant];
        if (!library) library = CNamedLibrary::Load(LibraryName(variant));
        if (!library) return "<not loadable>";
        const auto take = library->Function<void (*)(char*, uint32_t)>("TestTakeLog");
        std::vector<char> buffer(1 << 16);
        take(buffer.data(), static_cast<uint32_t>(buffer.size()));
        return buffer.data();
    }

    std::unique_ptr<CLegacyDevice> Device(const std::string& variant, int32_t id = 23) {
        TakeLog(variant);
        return std::make_unique<CLegacyDevice>(id, "Plug", LibraryName(variant), m_declaredIn);
    }

    std::string m_declaredIn;
    bool m_ownsDeviceFile = false;
    std::map<std::string, std::shared_ptr<CNamedLibrary>> m_logs;
};

TEST_F(LegacyDeviceTest, EachRequestGoesToThePreferredExportOnly) {
    struct SCase {
        const char* variant;
        const char* expected;
    } cases[] = {
        {"ar3", "Startup2 1\nInitialize\n"
                "AppendRead3 23 2 0 5 out=null times=null dims=0,0,0 interval=0.2 set=null dims=0,0,0 spec=A1\n"},
        {"ar4", "Startup2 1\nInitialize\nAppendRead4 23 2 0 5 out=0 set=0 outText= setText= isText=0 spec=A1 name=Temp\n"},
        {"ar2", "Startup2 1\nInitialize\nAppendRead2 23 2 0 5 out=0 interval=0.2 set=0 spec=A1 outText= setText= isText=0\n"},
        {"ar1", "Startup 1\nInitialize\nAppendRead 23 2 0 5 out=0 interval=0.2 set=0 spec=A1\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.variant);
        auto device = Device(c.variant);
        EXPECT_FALSE(device->IsLoaded()) << "loaded on first use only";
        device->AddRequest(23, 2, 0, 5, nullptr, 0.2, nullptr, "A1", "Temp");
        EXPECT_TRUE(device->IsLoaded());
        device->EndGroupRead();
        EXPECT_EQ(TakeLog(c.variant), std::string(c.expected) + "DoRead\n");
    }
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(LegacyDeviceTest, AppendRead3GetsTheValuesOwnBuffers) {
    auto device = Device("ar3");
    CValue output;
    output.SetNumber(3.5, 1000);
    CValue set;
    set.SetFromDoubleArrays({1, 2, 3, 4}, 2, 2, 1);
    device->AddRequest(23, 1, 1, 0, &output, -1.0, &set, "B", "Out");
    EXPECT_EQ(TakeLog("ar3"), "Startup2 1\nInitialize\n"
                              "AppendRead3 23 1 1 0 out=3.5 times=yes dims=1,1,1 interval=-1 set=1 dims=2,2,1 spec=B\n");
}

TEST_F(LegacyDeviceTest, ReadsAndTextWritesReachAppendRead2ThroughAcquisition) {
    CDataAcquire acquire;
    TakeLog("ar2");
    acquire.AddRequest(23, 0, 0, 4, nullptr, 0.25, nullptr, "Spec", "Temp");
    CValue text;
    text.SetString("hello");
    acquire.AddRequest(23, 1, 9, 0, &text, -1.0, &text, "S", "Message");
    CValue number;
    number.SetNumber(2.5);
    acquire.AddRequest(23, 1, 1, 3, &number, -1.0, &number, "D", "Valve");
    acquire.EndGroupRead();
    EXPECT_EQ(TakeLog("ar2"), "Startup2 1\nInitialize\n"
                              "AppendRead2 23 0 0 4 out=0 interval=0.25 set=0 spec=Spec outText= setText= isText=0\n"
                              "AppendRead2 23 1 9 0 out=0 interval=-1 set=0 spec=S outText=hello setText=hello isText=1\n"
                              "AppendRead2 23 1 1 3 out=2.5 interval=-1 set=2.5 spec=D outText= setText= isText=0\n"
                              "DoRead\n");
}

TEST_F(LegacyDeviceTest, SettingsShutdownAndReload) {
    auto device = Device("ar2");
    device->SetLoadedParams("rate=5");
    EXPECT_EQ(device->GetLoadedParams(), "rate=5");
    EXPECT_EQ(TakeLog("ar2"), "Startup2 1\nInitialize\nSetLoadedParams rate=5\nSetLoadedParams3 23 rate=5\n");

    EXPECT_EQ(device->ShutdownDevice(), 0) << "the device list keeps the device";
    EXPECT_FALSE(device->IsLoaded());
    EXPECT_EQ(device->GetLoadedParams(), "") << "unloading forgets the settings";
    device->EndGroupRead(); // does not load
    EXPECT_EQ(TakeLog("ar2"), "Shutdown\n");

    // The next use starts the plug-in again and rebuilds its function list.
    std::vector<std::string> names;
    device->GetFunctionNames("", names);
    EXPECT_EQ(names, (std::vector<std::string>{"Describe", "Fail", "Twice", "Upper", "Echo"}));
    EXPECT_EQ(TakeLog("ar2"), "Startup2 1\nInitialize\n");

    // Destruction shuts the plug-in down once.
    device->ShutdownDevice();
    device.reset();
    EXPECT_EQ(TakeLog("ar2"), "Shutdown\n");
}

TEST_F(LegacyDeviceTest, ConfigureRunsTheWizardAndHandsOverTheNewSettings) {
    auto device = Device("ar2");
    device->SetLoadedParams("cancel");
    EXPECT_EQ(device->Configure(), 0);
    EXPECT_EQ(device->GetLoadedParams(), "cancel");
    device->SetLoadedParams("a");
    TakeLog("ar2");
    EXPECT_EQ(device->Configure(), 1);
    EXPECT_EQ(device->GetLoadedParams(), "new:a");
    EXPECT_EQ(device->GetWizardText(), "wizard text");
    EXPECT_EQ(TakeLog("ar2"), "Wizard2 a\nSetLoadedParams new:a\nSetLoadedParams3 23 new:a\n");

    auto withoutWizard = Device("ar4");
    EXPECT_EQ(withoutWizard->Configure(), 0);
}

TEST_F(LegacyDeviceTest, ConcurrentFirstUsesLoadOnce) {
    auto device = Device("ar2");
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            device->AddRequest(23, 0, 0, static_cast<uint32_t>(i), nullptr, 1.0, nullptr, "", "");
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::string log = TakeLog("ar2");
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Startup2"), 1u);
    EXPECT_EQ(count("Initialize"), 1u);
    EXPECT_EQ(count("AppendRead2"), static_cast<size_t>(kThreads)) << "no request is lost during the load";
    EXPECT_LT(log.find("Initialize"), log.find("AppendRead2")) << "no request before the plug-in is started";
}

TEST_F(LegacyDeviceTest, LibrariesThatCannotLoadPostTheirAlertEachTime) {
    const std::string generic = "C1033 Unable to load device driver %s, check file path and make sure "
                                "manufacturer's drivers are installed.";
    auto genericFor = [&](const std::string& name) {
        std::string text = generic;
        return text.replace(text.find("%s"), 2, name);
    };
    const std::string where =
        "The latest drivers can be obtained from the device maker's support web site or installation disk.";
    struct SCase {
        std::string library;
        std::string alert;
    } cases[] = {
        {"NoSuchPlugin.dll", genericFor("NoSuchPlugin.dll")},
        {"../TestPlugin_ar2.dll", genericFor("../TestPlugin_ar2.dll")},
        {"sub/TestPlugin_ar2.dll", genericFor("sub/TestPlugin_ar2.dll")},
        {"brennickn.dll", genericFor("brennickn.dll")},
        {"BrennickN.dll", "C1033 Unable to load driver BrennickN.dll.  Make sure the latest version of the BrennickBD "
                          "is installed.  " + where +
                              "  If you are using a Brennick B12, please select 'Brennick_B12' instead of 'Brennick'"},
        {"Brennick.dll", "C1033 Unable to load driver Brennick.dll.  Make sure the latest version of the Brennick B12 "
                         "drivers are installed.  " + where +
                             "  If you are using a Brennick BE9, B3 or other newer Brennick, please select 'Brennick' "
                             "instead of 'Brennick_B12'"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.library);
        CLegacyDevice device(60, "Broken", c.library, m_declaredIn);
        device.AddRequest(60, 0, 0, 0, nullptr, 1.0, nullptr, "", "");
        EXPECT_FALSE(device.IsLoaded());
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{c.alert});
        device.SetLoadedParams("kept");
        EXPECT_EQ(device.GetLoadedParams(), "kept");
        EXPECT_EQ(device.Configure(), 0);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{c.alert}) << "every use tries again";
    }
}

TEST_F(LegacyDeviceTest, ADocumentNeverLoadsALibraryNoDeviceFileDeclares) {
    ASSERT_FALSE(IsMapped("ar3"));
    CLegacyDevice stored(41, "Stored", LibraryName("ar3"), "");
    stored.AddRequest(41, 0, 0, 0, nullptr, 1.0, nullptr, "", "");
    stored.AddRequest(41, 0, 0, 0, nullptr, 1.0, nullptr, "", "");
    EXPECT_FALSE(stored.IsLoaded());
    EXPECT_FALSE(IsMapped("ar3"));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                                "Device Stored was not loaded: no device file (.dds) declares its library "
                                "TestPlugin_ar3.dll."});

    // The library a device file declares may come from a document too.
    CLegacyDevice declared(42, "Stored too", LibraryName("ar2"), "");
    declared.AddRequest(42, 0, 0, 0, nullptr, 1.0, nullptr, "", "");
    EXPECT_TRUE(declared.IsLoaded());
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(LegacyDeviceTest, StoredFormKeepsTheLibraryName) {
    CLegacyDevice device(7, "B12", "Brennick.dll", "/x/devices.dds");
    CArchive out;
    out.WriteObject(&device);
    CArchive in(out.TakeBytes());
    std::unique_ptr<CObject> read(in.ReadObject(KV_RUNTIME_CLASS(CLegacyDevice)));
    const auto* copy = dynamic_cast<CLegacyDevice*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLibraryName(), "Brennick.dll");
    EXPECT_EQ(copy->GetDeviceFilePath(), "") << "the device file is not stored";
    EXPECT_TRUE(AlertTexts().empty()) << "reading never loads";
}

// --- Script functions -------------------------------------------------------------------

// The scope of a script that owns variables (as a sequence function does): its names
// resolve here first, the rest through the document.
class CVariableScope : public CDocExposer {
public:
    CVariableScope() {
        m_variables.DeclareVariable("x", 0, 0, 0);
        m_variables.DeclareVariable("s", 0, 1, 0);
    }
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        if (m_variables.GetMember(spec, value, error)) return 1;
        return CDocExposer::GetOuterMember(spec, value, error);
    }
    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        const std::vector<std::string> segments = spec.GetSegments();
        if (segments.size() == 1 && m_variables.SetVariableByName(segments[0], value, &error, 0)) return 1;
        return CDocExposer::SetOuterMember(spec, value, error);
    }
    CVariableList m_variables;
};

class PlugInFunctionTest : public LegacyDeviceTest {
protected:
    void SetUp() override {
        LegacyDeviceTest::SetUp();
        m_doc = std::make_unique<CControlDoc>();
        CValue x;
        x.SetFromDoubleArrays({1, 2, 3}, 3, 1, 1);
        ASSERT_TRUE(m_scope.m_variables.SetVariableByName("x", x, nullptr, 0));
        CValue s;
        s.SetString("abc");
        ASSERT_TRUE(m_scope.m_variables.SetVariableByName("s", s, nullptr, 0));
        TakeLog("ar2");
    }

    int Eval(const std::string& text, CValue& result, std::string& error) {
        CFormulaList list;
        if (!CompileExpression(text, list, error)) return 0;
        const int ok = EvaluateFormula(&list, nullptr, result, &m_scope, &error);
        DeleteFormulaItems(list);
        return ok;
    }

    std::string Text(const std::string& expression) {
        CValue value;
        std::string error;
        EXPECT_TRUE(Eval(expression, value, error)) << expression << ": " << error;
        return value.IsString() ? value.GetString() : std::to_string(value.GetNumber());
    }

    std::vector<double> Numbers(const std::string& expression) {
        CValue value;
        std::string error;
        EXPECT_TRUE(Eval(expression, value, error)) << expression << ": " << error;
        return value.Numbers();
    }

    std::unique_ptr<CControlDoc> m_doc;
    CVariableScope m_scope;
};

TEST_F(PlugInFunctionTest, ArgumentsArriveAsRecords) {
    EXPECT_EQ(Text("Device.Plug.Describe()"), "count=0 flags= rest=initial");
    // A variable is a write-back argument (flag 2, 3 with texts); expressions are not.
    EXPECT_EQ(Text("Device.Plug.Describe(x, 1 + 1, s, \"t\")"), "count=4 flags=2,0,3,1 rest=initial");
    EXPECT_EQ(Text("Device.Plug.Describe(\"hi\")"), "count=1 flags=1 rest=initial first=hi");
    // Names compare without case, other characters exactly.
    EXPECT_EQ(Text("device.plug.DESCRIBE()"), "count=0 flags= rest=initial");
    CValue value;
    std::string error;
    EXPECT_FALSE(Eval("Device.Plug.Desc_ribe()", value, error));
    // Nor does a name that is one of the device's own members: a plug-in device answers
    // its plug-in's functions only, and leaves the error text as it was.
    CDevice* device = nullptr;
    ASSERT_TRUE(m_doc->GetDataAcquire().GetDeviceList().FindDevice("Plug", device));
    CChannelSpecifier own;
    own.SetText("strDevice");
    error = "untouched";
    EXPECT_EQ(device->GetMember(own, value, error), 0);
    EXPECT_EQ(error, "untouched");
    // The library loads on the first call.
    EXPECT_EQ(TakeLog("ar2"), "Startup2 1\nInitialize\nDoFunction 0 0\nDoFunction 0 4\nDoFunction 0 1\nDoFunction 0 0\n");
}

TEST_F(PlugInFunctionTest, ResultsAndWrittenBackArgumentsReachTheScript) {
    CValue echoed;
    std::string error;
    ASSERT_TRUE(Eval("Device.Plug.Echo(x)", echoed, error)) << error;
    EXPECT_EQ(echoed.Numbers(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(echoed.GetNumRows(), 3u);
    EXPECT_EQ(Text("Device.Plug.Echo(\"word\")"), "word");

    EXPECT_EQ(Text("Device.Plug.Twice(x, 5)"), std::to_string(1.0));
    EXPECT_EQ(Numbers("x"), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(Text("Device.Plug.Upper(s)"), std::to_string(1.0));
    EXPECT_EQ(Text("s"), "ABC");
    // An argument the plug-in leaves alone is not assigned again.
    EXPECT_EQ(Text("Device.Plug.Describe(x)"), "count=1 flags=2 rest=initial");
    EXPECT_EQ(Numbers("x"), (std::vector<double>{2, 4, 6}));
}

TEST_F(PlugInFunctionTest, FailuresBecomeTheScriptsError) {
    CValue value;
    std::string error;
    EXPECT_FALSE(Eval("Device.Plug.Fail(x)", value, error));
    EXPECT_EQ(error, "Plug-in says no");
    EXPECT_EQ(Numbers("x"), (std::vector<double>{1, 2, 3})) << "nothing is written back after a failure";
    TakeLog("ar2");

    // An argument that cannot be evaluated fails the call before the plug-in sees it.
    error.clear();
    EXPECT_FALSE(Eval("Device.Plug.Twice(x, NoSuchName)", value, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TakeLog("ar2"), "");
    EXPECT_EQ(Numbers("x"), (std::vector<double>{1, 2, 3}));
}

TEST_F(PlugInFunctionTest, HelpGivesThePrototype) {
    CDevice* device = nullptr;
    ASSERT_TRUE(m_doc->GetDataAcquire().GetDeviceList().FindDevice("Plug", device));
    CChannelSpecifier spec;
    spec.SetText("echo");
    std::string help;
    EXPECT_EQ(device->GetMemberHelp(spec, help), 1);
    EXPECT_EQ(help, "Echo(x)");
    spec.SetText("Nothing");
    EXPECT_EQ(device->GetMemberHelp(spec, help), 0);
}

TEST_F(PlugInFunctionTest, AScriptWriteToAStringChannelReachesThePlugInBeforeItReturns) {
    CConnectionList& connections = m_doc->GetConnectionList();
    CConnection* local = nullptr;
    if (!connections.FindConnection("Local", local)) connections.AddLocalConnection();
    ASSERT_TRUE(connections.FindConnection("Local", local));
    connections.SetDefaultConnection("Local");
    CChannel source;
    source.Name = "Message";
    source.DeviceId = 23;
    source.DeviceNumber = 1;
    source.IOType = 9; // "String"
    source.Channel = 2;
    source.strSpecifier = "S";
    ASSERT_TRUE(local->GetChannelList().AddOrUpdateChannel(source, "Local"));
    TakeLog("ar2");

    CChannelSpecifier spec;
    spec.SetText("Message");
    CValue value;
    value.SetString("hello");
    std::string error;
    ASSERT_EQ(DocumentSetGlobalMember(*m_doc, spec, value, error), 1) << error;
    EXPECT_EQ(TakeLog("ar2"), "Startup2 1\nInitialize\n"
                              "AppendRead2 23 1 9 2 out=0 interval=-1 set=0 spec=S outText=hello setText=hello "
                              "isText=1\nDoRead\n");
}

} // namespace
