// The device configuration command, the delete-device dialog's removal and the ids of new
// devices, with the dialogs played by a scripted fake; and the script's way to the
// configuration command, which only the GUI thread may take.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "comm/comm_device.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "devices/data_acquire.h"
#include "devices/device_windows.h"
#include "devices/user_device.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "sequences/sequence.h"
#include "tests/support/alert_texts.h"
#include "tests/support/script_text.h"
#include "tests/support/temp_dir.h"

namespace {

class CScriptedDeviceWindows : public CDeviceWindows {
public:
    bool RunDeviceSelect(std::string& selected, int32_t& raw) override {
        ++selections;
        if (!selectOk) return false;
        selected = choice;
        raw = viewRaw;
        return true;
    }
    void ShowDriverVersions(const std::vector<std::string>& lines) override { versionLines = lines; }
    bool RunDeleteDevice(const std::vector<std::string>& names, std::string& selected) override {
        offered = names;
        selected = toDelete;
        return deleteOk;
    }
    bool EditRawParameters(std::string& text) override {
        rawShown = text;
        text = rawEdited;
        return rawOk;
    }
    void RunOPCWizard(const std::string& connection) override { wizards.push_back(connection); }
    void RunBrennickWizard(const std::string& connection) override { wizards.push_back("B12 " + connection); }
    void RunAccesWizard(const std::string& connection) override { wizards.push_back("Acces " + connection); }
    void RunSerialWizard(const std::string& connection) override { wizards.push_back("Serial " + connection); }

    int selections = 0;
    bool selectOk = true;
    std::string choice;
    int32_t viewRaw = 0;
    std::vector<std::string> versionLines, offered;
    std::string toDelete;
    bool deleteOk = true;
    std::string rawShown, rawEdited;
    bool rawOk = true;
    std::vector<std::string> wizards;
};

// A device whose configuration answers as told and is counted.
template <class Base> class CConfigured : public Base {
public:
    explicit CConfigured(int answer, int* calls) : m_answer(answer), m_calls(calls) {}
    int Configure() override {
        ++*m_calls;
        return m_answer;
    }

private:
    int m_answer;
    int* m_calls;
};

// A user device that records the settings text it is handed.
class CRecordingDevice : public CUserDevice {
public:
    CRecordingDevice(const std::string& name, int32_t id) : CUserDevice(name, id) {}
    void SetLoadedParams(const std::string& text) override {
        handed.push_back(text);
        CUserDevice::SetLoadedParams(text);
    }
    int Configure() override { return ++configures; }
    std::vector<std::string> handed;
    int configures = 0;
};

class DeviceDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        SetDeviceWindows(&m_windows);
        DrainAlertQueue();
    }
    void TearDown() override {
        CDataAcquire::SetNewDeviceMakerForTesting(nullptr);
        SetDeviceWindows(nullptr);
        m_doc.OnCloseDocument();
    }
    CDeviceList& Devices() { return m_doc.GetDataAcquire().GetDeviceList(); }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        Devices().GetDeviceNames(names);
        return names;
    }
    void Configure(const std::string& choice, int32_t raw = 0) {
        m_windows.choice = choice;
        m_windows.viewRaw = raw;
        m_doc.GetDataAcquire().ConfigureDevice();
    }

    CTempDir m_dir;
    CObjectRegistry m_registry;
    CControlDoc m_doc;
    CScriptedDeviceWindows m_windows;
};

constexpr const char* kNewComm = "New Serial (RS232/485) / Ethernet (TCP/IP) device";
constexpr const char* kNoRaw = "No raw parameter data available for this device.";

TEST_F(DeviceDialogsTest, NewDevicesAreKeptOnlyWhenConfiguredAndNeverShareAnId) {
    // A file device with an id from the future: new ids go past it.
    Devices().AddDevice(std::make_unique<CUserDevice>("FromFile", static_cast<int32_t>(GetClockTime()) + 100));
    int calls = 0, answer = 0;
    bool lastWasComm = false;
    CDataAcquire::SetNewDeviceMakerForTesting([&](bool comm) -> std::unique_ptr<CDevice> {
        lastWasComm = comm;
        if (comm) return std::make_unique<CConfigured<CCommDevice>>(answer, &calls);
        return std::make_unique<CConfigured<CUserDevice>>(answer, &calls);
    });

    m_doc.SetModifiedFlag(0);
    Configure("New User Device");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(lastWasComm);
    EXPECT_EQ(Devices().GetCount(), 1u) << "a cancelled configuration keeps nothing";
    EXPECT_EQ(m_doc.IsModified(), 1);

    answer = 1;
    Configure(kNewComm);
    Configure(kNewComm);
    EXPECT_TRUE(lastWasComm);
    ASSERT_EQ(Devices().GetCount(), 3u);
    const int32_t fileId = Devices().GetAt(0)->GetId();
    EXPECT_EQ(Devices().GetAt(1)->GetId(), fileId + 1);
    EXPECT_EQ(Devices().GetAt(2)->GetId(), fileId + 2) << "two devices made within one second";
    EXPECT_EQ(Devices().GetAt(2)->IsUserMade(), 1);
}

TEST_F(DeviceDialogsTest, ANewIdIsTheTimeUnlessAListedIdIsLater) {
    const double now = 1.7e9 + 0.75;
    EXPECT_EQ(Devices().NewDeviceId(now), 1700000000);
    Devices().AddDevice(std::make_unique<CUserDevice>("A", 1700000000));
    Devices().AddDevice(std::make_unique<CUserDevice>("B", 12));
    EXPECT_EQ(Devices().NewDeviceId(now), 1700000001);
    EXPECT_EQ(Devices().NewDeviceId(now + 5), 1700000005);
}

TEST_F(DeviceDialogsTest, TheSelectionMarksTheDocumentAndDispatchesByName) {
    auto pump = std::make_unique<CRecordingDevice>("Pump", 5);
    CRecordingDevice* device = pump.get();
    device->CUserDevice::SetLoadedParams("rate=1");
    Devices().AddDevice(std::move(pump));

    m_doc.SetModifiedFlag(0);
    m_windows.selectOk = false;
    Configure("Pump");
    EXPECT_EQ(m_doc.IsModified(), 1) << "marked also when the selection is cancelled";
    EXPECT_EQ(device->configures, 0);
    m_windows.selectOk = true;

    Configure("pump");
    EXPECT_EQ(device->configures, 1) << "a device name is found as names are";

    // "OPC" opens its wizard on the Local connection; only its exact spelling does.
    Configure("OPC");
    Configure("opc");
    EXPECT_EQ(m_windows.wizards, std::vector<std::string>{"Local"});
    // The set-up screens of the named devices, each on the Local connection, by exact name.
    m_windows.wizards.clear();
    for (const char* choice : {"Brennick_B12", "Acces PCI", "Serial", "serial", "AccesPCI"}) Configure(choice);
    EXPECT_EQ(m_windows.wizards, (std::vector<std::string>{"B12 Local", "Acces Local", "Serial Local"}));

    struct SRaw {
        const char* choice;
        bool editorShown;
    };
    for (const SRaw& c : {SRaw{"OPC", false}, SRaw{"brennick_b12", false}, SRaw{"Nothing", false}}) {
        Configure(c.choice, 1);
        EXPECT_EQ(DrainedAlertsJoined(), kNoRaw) << c.choice;
    }
    EXPECT_TRUE(m_windows.rawShown.empty());

    m_windows.rawEdited = "rate=2";
    m_windows.rawOk = false;
    Configure("Pump", 1);
    EXPECT_EQ(m_windows.rawShown, "rate=1");
    EXPECT_TRUE(device->handed.empty()) << "a cancelled note changes nothing";
    m_windows.rawOk = true;
    Configure("Pump", 1);
    EXPECT_EQ(device->handed, std::vector<std::string>{"rate=2"});
    EXPECT_EQ(device->configures, 1) << "View Raw does not configure";
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

TEST_F(DeviceDialogsTest, DeletingOffersOnlyCommDevicesAndRemovesExactNames) {
    for (const char* name : {"Port", "Plain", "Port", "port"}) {
        std::unique_ptr<CDevice> device;
        if (std::string(name) == "Plain")
            device = std::make_unique<CUserDevice>(name, 3);
        else {
            device = std::make_unique<CCommDevice>();
            device->SetName(name);
        }
        Devices().AddDevice(std::move(device));
    }
    m_windows.toDelete = "Port";
    m_windows.deleteOk = false;
    Devices().DeleteDeviceDialog();
    EXPECT_EQ(m_windows.offered, (std::vector<std::string>{"Port", "Port", "port"}));
    EXPECT_EQ(Names().size(), 4u) << "cancel deletes nothing";
    m_windows.deleteOk = true;
    Devices().DeleteDeviceDialog();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plain", "port"}));
}

TEST_F(DeviceDialogsTest, TheScriptOpensTheConfigurationOnlyOnTheGuiThread) {
    m_windows.selectOk = false;
    std::string offThread;
    std::thread sequence([&] { offThread = EvalScriptText("System.DeviceConfigDialog()"); });
    sequence.join();
    EXPECT_EQ(offThread, "error: ") << "it fails without an error text of its own";
    EXPECT_EQ(DrainedAlertsJoined(), "C1009 Dialog can only be displayed in main application thread.");
    EXPECT_EQ(m_windows.selections, 0);

    EXPECT_EQ(RunScriptText("System.DeviceConfigDialog()"), "ok");
    EXPECT_EQ(m_windows.selections, 1);
}

} // namespace
