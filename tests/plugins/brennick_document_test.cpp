// The B12 plug-in in a running document: timed channels read the simulated unit, an
// assignment to an output reaches the driver, and kveval calls the plug-in's function.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/section_lock.h"
#include "devices/timing_manager.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "platform/brennickud/brennickud_sim.h"
#include "platform/brennickuw/brennickuw_sim.h"
#include "core/doc_exposer.h"
#include "scripting/variable_list.h"
#include "platform/install_folder.h"
#include "platform/settings_store.h"
#include "tests/support/temp_dir.h"

namespace {

namespace sim = brennickuw_sim;
constexpr int32_t kB12Id = 4; // as the B12 plug-in's device file declares it
constexpr int32_t kBdId = 3;  // as the BD plug-in's device file declares it
constexpr auto kBound = std::chrono::seconds(20);
const char* const kFiles[] = {"Brennick.so", "brennickuw.so", "Brennick.dds",
                              "BrennickN.so", "brennickud.so", "BrennickN.dds"};

void Install(const std::string& folder) {
    std::filesystem::create_directories(folder);
    // Never rewrite a library file this process may have mapped.
    for (const char* file : kFiles)
        std::filesystem::copy_file(std::string(KV_PLUGIN_BUILD_DIR) + file, folder + file,
                                   std::filesystem::copy_options::skip_existing);
}

class BrennickDocumentTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Install(GetInstallationFolder()); }

    void SetUp() override {
        sim::Reset();
        m_doc = std::make_unique<CControlDoc>();
        m_doc->OnNewDocument();
        CConnection* local = nullptr;
        ASSERT_TRUE(m_doc->GetConnectionList().FindConnection("Local", local));
        m_local = local;
        DrainAlertQueue();
    }
    void TearDown() override {
        m_doc->GetTimingManager().ClearTimings();
        m_doc->OnCloseDocument();
        m_doc.reset();
    }

    void AddChannel(const std::string& name, int32_t ioType, uint32_t number, double timing,
                    int32_t deviceId = kB12Id) {
        CChannel channel;
        channel.Name = name;
        channel.DeviceId = deviceId;
        channel.DeviceNumber = 0;
        channel.IOType = ioType;
        channel.Channel = number;
        channel.Timing = timing;
        ASSERT_TRUE(m_local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
    }

    std::unique_ptr<CControlDoc> m_doc;
    CConnection* m_local = nullptr;
};

TEST_F(BrennickDocumentTest, TimedChannelsHoldTheUnitsValuesAndOutputsReachTheDriver) {
    sim::SetWaveform(2, {1.25, 0.0, 0});
    sim::SetWaveform(9, {-3.5, 0.0, 0});
    AddChannel("Volts", 0, 2, 0.1);
    AddChannel("Diff", 0, 9, 0.1);
    AddChannel("Out", 1, 1, 0);
    const double before = GetClockTime();
    m_doc->GetTimingManager().RebuildTimingGroups();
    // Both inputs share one sample per group.
    ASSERT_TRUE(sim::WaitForCalls("AISample", 6, kBound));
    m_doc->GetTimingManager().StopAll();
    const double after = GetClockTime();
    for (const auto& [name, volts] : {std::pair<const char*, double>{"Volts", 1.25}, {"Diff", -3.5}}) {
        SCOPED_TRACE(name);
        CChannel* channel = nullptr;
        ASSERT_TRUE(m_local->GetChannelList().FindChannel(name, channel));
        std::vector<double> numbers, times;
        {
            CSingleLock lock(&channel->GetLock(), true);
            channel->History.GetNumberArray(numbers);
            channel->History.GetTimeArray(times);
        }
        ASSERT_GE(numbers.size(), 5u);
        for (size_t row = 0; row < numbers.size(); ++row) {
            EXPECT_DOUBLE_EQ(numbers[row], volts);
            EXPECT_GE(times[row], before);
            EXPECT_LE(times[row], after);
            if (row > 0) {
                EXPECT_LT(times[row], times[row - 1]) << "newest first";
            }
        }
    }
    for (const std::string& call : sim::Log()) {
        if (call.rfind("AISample(", 0) == 0) {
            EXPECT_NE(call.find(",2,[9,2],[1,0],0)"), std::string::npos) << call;
        }
    }

    CChannelSpecifier spec;
    spec.SetText("Local.Out");
    CValue value;
    value.SetNumber(2.5);
    std::string error;
    ASSERT_EQ(DocumentSetGlobalMember(*m_doc, spec, value, error), 1) << error;
    ASSERT_TRUE(sim::WaitForCalls("AOUpdate", 1, kBound));
    EXPECT_FLOAT_EQ(sim::Outputs(0).analog[1], 2.5f);
    EXPECT_TRUE(DrainAlertQueue().empty());
}

TEST_F(BrennickDocumentTest, KvevalCallsThePlugInsSampleFunction) {
    CTempDir dir;
    const std::string install = dir.Path() + "install/";
    Install(install);
    CSettingsStore(dir.Path() + "config/machine.conf")
        .Write(kMachineProductKey, "Installation Path", SSettingValue::Text(install));
    // A document whose timed channel makes the plug-in's device object for unit 0: the
    // functions answer only for a unit that requests have named.
    AddChannel("Volts", 0, 3, 0.1);
    const std::string document = dir.Path() + "b12.ctl";
    std::string error;
    ASSERT_TRUE(m_doc->OnSaveDocument(document, &error)) << error;
    const std::string command = "KELVARA_CONFIG=" + dir.Path() + "config " + KV_PLUGIN_BUILD_DIR + "kveval -d " +
                                document + " --auto-start --run 0.5" +
                                " 'Device.Brennick_B12.AISample(0, 1, 3, 0, 0, 5)' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << output;
    // Voltages of 0 V, the IO word written and read back, success, no over-voltage.
    EXPECT_EQ(output, "{0, 0, 0, 0, 5, 0, 0, 0, 0, 0}\n");
}

// --- The BD plug-in ---------------------------------------------------------------------------

// The scope of a script that owns a variable "x"; other names resolve through the document.
class CVariableScope : public CDocExposer {
public:
    CVariableScope() { m_variables.DeclareVariable("x", 0, 0, 0); }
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

TEST_F(BrennickDocumentTest, BdChannelsAreReadOutputsEchoAndScriptsReachTheUnit) {
    namespace bd = brennickud_sim;
    bd::Reset();
    const int unit = bd::AddUnit(9, 1, "0");
    bd::SetAnalog(unit, 2, 4.75);
    AddChannel("Level", 0, 2, 0.1, kBdId);
    AddChannel("Valve", 1, 1, 0, kBdId);
    m_doc->GetTimingManager().RebuildTimingGroups();
    ASSERT_TRUE(bd::WaitForCalls("GoOne", 4, kBound));

    CChannelSpecifier spec;
    spec.SetText("Local.Valve");
    CValue value;
    value.SetNumber(1.5);
    std::string error;
    ASSERT_EQ(DocumentSetGlobalMember(*m_doc, spec, value, error), 1) << error;
    EXPECT_DOUBLE_EQ(bd::AnalogOutput(unit, 1), 1.5);
    m_doc->GetTimingManager().StopAll();
    for (const auto& [name, expected] : {std::pair<const char*, double>{"Level", 4.75}, {"Valve", 1.5}}) {
        CChannel* channel = nullptr;
        ASSERT_TRUE(m_local->GetChannelList().FindChannel(name, channel));
        CSingleLock lock(&channel->GetLock(), true);
        EXPECT_DOUBLE_EQ(channel->History.GetNumber(), expected) << name;
    }

    bd::Disconnect(unit);
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("D0003:00:2000 Brennick Device #0 Disconnect"), std::string::npos)
        << alerts[0].text;
    bd::Reconnect(unit);
    DrainAlertQueue();

    CVariableScope scope;
    CFormulaList list;
    ASSERT_TRUE(CompileExpression("Device.Brennick.bAIN(0, 2, 199, x)", list, error)) << error;
    CValue result;
    ASSERT_TRUE(EvaluateFormula(&list, nullptr, result, &scope, &error)) << error;
    DeleteFormulaItems(list);
    EXPECT_DOUBLE_EQ(result.GetNumber(), 0.0);
    CChannelSpecifier name;
    name.SetText("x");
    CValue x;
    ASSERT_TRUE(scope.GetOuterMember(name, x, error)) << error;
    EXPECT_DOUBLE_EQ(x.GetNumber(), 4.75);
}

} // namespace
