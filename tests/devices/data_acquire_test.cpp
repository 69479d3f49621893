// The acquisition object: start-up from the device files, requests, the document block
// with its device merge, the "Device." names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/fatal_message.h"
#include "devices/data_acquire.h"
#include "devices/legacy_device.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "core/alert_queue.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kFixtures = KV_FIXTURE_DIR "devices/";

std::vector<std::string> AlertTexts() {
    std::vector<std::string> texts;
    for (const SAlertEntry& entry : DrainAlertQueue())
        texts.push_back(entry.text);
    return texts;
}

std::vector<std::string> DeviceNames(CDeviceList& list) {
    std::vector<std::string> names;
    list.GetDeviceNames(names);
    return names;
}

// A device that counts what reaches it and can fail on request.
class CCountingDevice : public CDevice {
public:
    CCountingDevice(std::string name, int32_t id) : CDevice(std::move(name), id) {}
    void AddRequest(int32_t, uint32_t, int32_t, uint32_t, CValue* output, double, CValue*, const std::string&,
                    const std::string&) override {
        ++requests;
        if (output) output->SetString("changed by the device");
        if (throwOnRequest) throw std::runtime_error("request failed");
    }
    void EndGroupRead() override { ++ends; }
    int ShutdownDevice() override {
        if (onShutdown) onShutdown();
        return 0;
    }
    int requests = 0;
    int ends = 0;
    bool throwOnRequest = false;
    std::function<void()> onShutdown;
};

class DataAcquireTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(kFixtures + "plugins.dds", m_dir.Path() + "plugins.dds");
        std::filesystem::copy_file(kFixtures + "protocols.ddp", m_dir.Path() + "protocols.ddp");
        DrainAlertQueue();
    }
    CTempDir m_dir;
};

TEST_F(DataAcquireTest, StartUpReadsDevicesCommandsAndProtocols) {
    CDataAcquire acquire(m_dir.Path());
    EXPECT_EQ(DeviceNames(acquire.GetDeviceList()), (std::vector<std::string>{"Brennick_B12", "Mockwell"}));
    EXPECT_EQ(acquire.GetDeviceList().GetCommandCount(), 2u);
    EXPECT_EQ(acquire.GetProtocols().GetNames(),
              (std::vector<std::string>{"MyPoll", "Lib Proto", "NULL Protocol", "ModbusRTU Slave", "ModbusTCP Slave",
                                        "ModbusASCII Slave", "Async ASCII Delimited"}));
    std::vector<std::string> user;
    acquire.GetUserDeviceNames(user);
    EXPECT_EQ(user, std::vector<std::string>{"Brennick_B12"});
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(DataAcquireTest, StartUpWithoutDeviceFilesIsFatal) {
    CTempDir empty;
    std::filesystem::copy_file(kFixtures + "protocols.ddp", empty.Path() + "protocols.ddp");
    int closes = 0;
    SetMainFrameCloseHandler([&] { ++closes; });
    {
        CDataAcquire acquire(empty.Path());
        EXPECT_EQ(acquire.GetDeviceList().GetCount(), 0u);
        EXPECT_EQ(acquire.GetProtocols().GetCount(), 0u) << "no protocol is added";
    }
    SetMainFrameCloseHandler({});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Failed to load device descriptions in files *.dds"});
}

TEST_F(DataAcquireTest, RequestsReachTheirDeviceWithCopiedValues) {
    CDataAcquire acquire(m_dir.Path());
    auto owned = std::make_unique<CCountingDevice>("Counter", 30);
    CCountingDevice* counter = owned.get();
    acquire.GetDeviceList().AddDevice(std::move(owned));
    CValue output;
    output.SetNumber(3);
    acquire.AddRequest(30, 0, 1, 2, &output, -1.0, &output, "", "Out");
    acquire.AddRequest(31, 0, 1, 2, nullptr, 1.0, nullptr, "", "Nobody");
    EXPECT_EQ(counter->requests, 1);
    EXPECT_EQ(output.GetNumber(), 3) << "the caller's value is not touched";

    counter->throwOnRequest = true;
    acquire.AddRequest(30, 0, 1, 2, nullptr, 1.0, nullptr, "", "Out");
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Unknown error adding read/write request - 2."});
    acquire.EndGroupRead();
    EXPECT_EQ(counter->ends, 1);
}

TEST_F(DataAcquireTest, RequestsDuringDestructionReturnAtOnce) {
    auto acquire = std::make_unique<CDataAcquire>(m_dir.Path());
    auto owned = std::make_unique<CCountingDevice>("Counter", 30);
    CCountingDevice* counter = owned.get();
    int seenInShutdown = -1;
    CDataAcquire* raw = acquire.get();
    // Shutting down is part of destruction: a timing thread's late request and group end
    // must not reach the devices any more.
    counter->onShutdown = [&] {
        raw->AddRequest(30, 0, 0, 0, nullptr, 1.0, nullptr, "", "");
        raw->EndGroupRead();
        seenInShutdown = counter->requests + counter->ends;
    };
    acquire->GetDeviceList().AddDevice(std::move(owned));
    acquire.reset();
    EXPECT_EQ(seenInShutdown, 0);
}

std::vector<uint8_t> StoreBlock(CDataAcquire& acquire) {
    CArchive ar;
    acquire.Serialize(ar);
    return ar.TakeBytes();
}

void LoadBlock(CDataAcquire& acquire, const std::vector<uint8_t>& bytes) {
    CArchive ar(bytes);
    acquire.Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

TEST_F(DataAcquireTest, ReadingMergesStoredDevicesIntoThoseOfTheDeviceFiles) {
    std::vector<uint8_t> bytes;
    {
        CTempDir other;
        std::ofstream(other.Path() + "other.dds") << "; none\n";
        CDataAcquire saved(other.Path());
        auto b12 = std::make_unique<CLegacyDevice>(7, "Stored B12", "Brennick.dll", "");
        b12->SetLoadedParams("serial=99");
        saved.GetDeviceList().AddDevice(std::move(b12));
        saved.GetDeviceList().AddDevice(std::make_unique<CLegacyDevice>(8, "Stored Mockwell", "Mockwell.dll", ""));
        for (const char* name : {"UserA", "UserB", "UserC"}) {
            auto user = std::make_unique<CDevice>(name, 100);
            user->SetUserMade(1);
            saved.GetDeviceList().AddDevice(std::move(user));
        }
        bytes = StoreBlock(saved);
    }
    CDataAcquire acquire(m_dir.Path());
    CDevice* mockwell = nullptr;
    ASSERT_TRUE(acquire.GetDeviceList().FindDeviceById(8, mockwell));
    mockwell->SetLoadedParams("kept");
    LoadBlock(acquire, bytes);

    // The device-file devices keep their identity; the stored user devices come back in
    // their stored order, all three although they share an id.
    EXPECT_EQ(DeviceNames(acquire.GetDeviceList()),
              (std::vector<std::string>{"Brennick_B12", "Mockwell", "UserA", "UserB", "UserC"}));
    CDevice* b12 = nullptr;
    ASSERT_TRUE(acquire.GetDeviceList().FindDeviceById(7, b12));
    EXPECT_EQ(b12->GetLoadedParams(), "serial=99");
    EXPECT_EQ(mockwell->GetLoadedParams(), "kept") << "an empty stored settings text changes nothing";

    // Saved again and read into a fresh object, the order stays.
    const std::vector<uint8_t> again = StoreBlock(acquire);
    CDataAcquire fresh(m_dir.Path());
    LoadBlock(fresh, again);
    EXPECT_EQ(DeviceNames(fresh.GetDeviceList()), DeviceNames(acquire.GetDeviceList()));
    EXPECT_EQ(StoreBlock(fresh), again);
}

TEST_F(DataAcquireTest, BlockOfVersionFourHasNoCommPorts) {
    CArchive ar;
    ar << uint32_t{4};
    ar.WriteCount(1);
    CDevice stored("Old", 70);
    ar.WriteObject(&stored);
    CDataAcquire acquire(m_dir.Path());
    LoadBlock(acquire, ar.TakeBytes());
    EXPECT_EQ(DeviceNames(acquire.GetDeviceList()).back(), "Old");
}

int Member(CDataAcquire& acquire, const std::string& name, CValue& value, std::string& error) {
    CChannelSpecifier spec;
    spec.SetText(name);
    return acquire.GetMember(spec, value, error);
}

TEST_F(DataAcquireTest, DeviceNamesReachTheirDevice) {
    CDataAcquire acquire(m_dir.Path());
    acquire.GetDeviceList().AddDevice(std::make_unique<CCountingDevice>("Counter", 60));
    CValue value;
    std::string error;
    // A device's own members answer through its name.
    ASSERT_EQ(Member(acquire, "Counter.strDevice", value, error), 1);
    EXPECT_EQ(value.GetString(), "Counter");
    // A plug-in device answers its plug-in's functions only (this folder has no library),
    // and leaves the error text to the caller.
    error = "untouched";
    EXPECT_EQ(Member(acquire, "Mockwell.strDevice", value, error), 0);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(Member(acquire, "Nobody.strDevice", value, error), 0);

    std::vector<std::string> names;
    acquire.GetVariableNames("", names);
    EXPECT_EQ(names, (std::vector<std::string>{"Brennick_B12", "Mockwell", "Counter"}));
    names.clear();
    acquire.GetVariableNames("Mockwell.x", names);
    EXPECT_TRUE(names.empty());
    acquire.GetVariableNames("Mockwell", names);
    EXPECT_FALSE(names.empty());
}

} // namespace
