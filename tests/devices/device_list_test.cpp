// The device list: routing, group ends, conversions, shut-down, look-ups, archive form.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "devices/device_list.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/event.h"

namespace {

// Records what reaches it; can be told to throw or to agree to shut down.
class CProbeDevice : public CDevice {
public:
    // Holds copies taken during the call. The value pointers belong to the caller and may be gone
    // by the time a test looks at the record.
    struct SSeen {
        int32_t ioType = 0;
        uint32_t channel = 0;
        bool outputIsText = false;
        std::string output;
        double interval = 0;
        std::string specifier;
        std::string name;
    };

    CProbeDevice(std::string name, int32_t id, std::vector<SIOType> types = {})
        : CDevice(std::move(name), id, std::move(types)) {}

    void AddRequest(int32_t, uint32_t, int32_t ioType, uint32_t channel, CValue* output, double interval,
                    CValue* setValue, const std::string& specifier, const std::string& name) override {
        // The initialisers follow the order of the fields in SSeen, so a new field must be added
        // at the matching place in both.
        SSeen seen{ioType, channel, false, {}, interval, specifier, name};
        // Requests may come without a value. The record then keeps its defaults: no text flag and
        // an empty output.
        if (output) {
            seen.outputIsText = output->IsString();
            seen.output = output->GetString();
        }
        if (setValue) {
            // The list has to convert the output and the set value alike; a number beside a text
            // would be reported here.
            EXPECT_EQ(setValue->IsString(), seen.outputIsText);
        }
        requests.push_back(seen);
    }
    void EndGroupRead() override {
        // Counted before the throw, so that a call that fails still shows up in ends.
        ++ends;
        if (throwOnEnd) throw std::runtime_error("device failed");
    }
    int ShutdownDevice() override {
        ++shutdowns;
        return agreeToShutDown;
    }

    std::vector<SSeen> requests;
    int ends = 0;
    int shutdowns = 0;
    bool throwOnEnd = false;
    // Returned by ShutdownDevice. With the default 0 the device refuses and stays in the list;
    // with 1 it agrees to be removed.
    int agreeToShutDown = 0;
};

struct SListFixture : testing::Test {
    // The list becomes the owner. The returned pointer is for inspection only and is valid until
    // the list removes the device.
    CProbeDevice* Add(std::string name, int32_t id, std::vector<CDevice::SIOType> types = {}) {
        auto device = std::make_unique<CProbeDevice>(std::move(name), id, std::move(types));
        // Must be taken before the move, which leaves the unique_ptr empty.
        CProbeDevice* raw = device.get();
        list.AddDevice(std::move(device));
        return raw;
    }
    CDeviceList list;
};

using DeviceList = SListFixture;

TEST_F(DeviceList, RequestsGoToTheFirstDeviceOfTheirIdAndGroupEndsToEveryDevice) {
    CProbeDevice* first = Add("First", 3);
    CProbeDevice* twin = Add("Twin", 3);
    CProbeDevice* other = Add("Other", 4);
    // First and Twin share id 3, and the earlier one added gets the request. The empty record of
    // Twin below shows that the request is not passed to both.
    list.AddRequest(3, 1, 0, 7, nullptr, 2.5, nullptr, "spec", "Chan");
    list.AddRequest(4, 1, 0, 8, nullptr, 1.0, nullptr, "", "B");
    list.AddRequest(99, 1, 0, 9, nullptr, 1.0, nullptr, "", "Nobody"); // dropped silently
    ASSERT_EQ(first->requests.size(), 1u);
    EXPECT_EQ(first->requests[0].channel, 7u);
    EXPECT_EQ(first->requests[0].interval, 2.5);
    EXPECT_EQ(first->requests[0].specifier, "spec");
    EXPECT_EQ(first->requests[0].name, "Chan");
    EXPECT_TRUE(twin->requests.empty());
    EXPECT_EQ(other->requests.size(), 1u);

    first->throwOnEnd = true;
    // The list must catch what the device throws, as an exception leaving this call would fail the
    // test.
    list.EndGroupRead();
    EXPECT_EQ(first->ends, 1);
    EXPECT_EQ(twin->ends, 1) << "a device after one that threw still ends its group";
    EXPECT_EQ(other->ends, 1);
}

TEST_F(DeviceList, ValuesAreConvertedByTheTypesTextFlag) {
    // Flags 0x53 mark code 9 as text and 0x02 marks code 1 as numeric. These flags, not the kind
    // of value passed in, decide what the device receives.
    CProbeDevice* device = Add("Port", 18, {{"String", 9, 0x53}, {"D to A", 1, 0x02}});
    struct SCase {
        int32_t ioType;
        bool text;
        bool outputIsText;
        // Doubles as the input when text is true. For code 1, "12" goes in as text and arrives as
        // the number 12; for code 9, the number 2.5 arrives as the text "2.5".
        std::string seen;
    } cases[] = {{9, false, true, "2.5"}, {9, true, true, "abc"}, {1, true, false, "12"}, {1, false, false, "2.5"}};
    for (const SCase& c : cases) {
        CValue output;
        CValue setValue;
        if (c.text) {
            output.SetString(c.seen);
            setValue.SetString(c.seen);
        } else {
            output.SetNumber(2.5);
            setValue.SetNumber(2.5);
        }
        device->requests.clear();
        list.AddRequest(18, 0, c.ioType, 1, &output, -1.0, &setValue, "", "");
        ASSERT_EQ(device->requests.size(), 1u);
        EXPECT_EQ(device->requests[0].outputIsText, c.outputIsText) << c.ioType << " " << c.text;
        EXPECT_EQ(device->requests[0].output, c.seen) << c.ioType << " " << c.text;
        // The caller's own value has changed its kind, so code that passes a value to AddRequest
        // must not expect it back as it was.
        EXPECT_EQ(output.IsString(), c.outputIsText) << "converted in place";
    }
}

TEST_F(DeviceList, LookUpsByNameAndId) {
    Add("Board", 40, {{"Volts", 0, 0x10}});
    Add("Board", 41);
    CDevice* device = nullptr;
    // Case and trailing blanks are ignored, and of the two boards the one added first, id 40, is
    // returned. A leading blank does count, as " Board" below finds nothing.
    ASSERT_EQ(list.FindDevice("bOARD  ", device), 1);
    EXPECT_EQ(device->GetId(), 40);
    EXPECT_EQ(list.FindDevice("", device), 0);
    // A failed look-up also clears the pointer, so the board found before cannot be used by
    // mistake.
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(list.FindDevice("   ", device), 0);
    EXPECT_EQ(list.FindDevice(" Board", device), 0);
    ASSERT_EQ(list.FindDeviceById(41, device), 1);
    // Gives the flags of the device's type with code 0. An id that no device has gives 0.
    EXPECT_EQ(list.CallDeviceById(40, 0), 0x10u);
    EXPECT_EQ(list.CallDeviceById(42, 0), 0u);
    list.SetLoadedParamsById(41, "x=1");
    // The pointer still refers to board 41 from the look-up by id, so this reads the parameters
    // back from the same object.
    EXPECT_EQ(device->GetLoadedParams(), "x=1");
}

TEST_F(DeviceList, ShutdownAllRemovesOnlyTheDevicesThatAgree) {
    CProbeDevice* a = Add("A", 1);
    CProbeDevice* b = Add("B", 2);
    Add("C", 3);
    // All three devices still refuse, so nothing is removed. The second call asks them again.
    list.ShutdownAll();
    EXPECT_EQ(list.GetCount(), 3u);
    a->agreeToShutDown = 1;
    b->agreeToShutDown = 1;
    list.ShutdownAll();
    ASSERT_EQ(list.GetCount(), 1u);
    // C is now at index 0, so indexes shift when devices are removed. The pointers a and b must
    // not be used after this.
    EXPECT_EQ(list.GetAt(0)->GetName(), "C");
}

// A request in progress keeps its device alive while the GUI thread removes it, and
// the list stays usable to other threads during the call.
class CBlockingDevice : public CDevice {
public:
    // The flag lives outside the device, because the test has to read it after the device has been
    // destroyed.
    CBlockingDevice(std::atomic<int>& destroyed) : CDevice("Slow", 5), m_destroyed(destroyed) {}
    ~CBlockingDevice() override { m_destroyed.store(1); }
    void AddRequest(int32_t, uint32_t, int32_t, uint32_t, CValue*, double, CValue*, const std::string&,
                    const std::string&) override {
        // Tells the test that the call is under way, then holds it there. The limit on the wait
        // keeps a failed test from hanging for good.
        entered.Set();
        release.Wait(10000);
        stillAlive = m_destroyed.load() == 0;
    }
    int ShutdownDevice() override { return 1; }
    CEvent entered{true, false};
    CEvent release{true, false};
    bool stillAlive = false;

private:
    std::atomic<int>& m_destroyed;
};

TEST_F(DeviceList, ADeviceInUseOutlivesItsRemoval) {
    std::atomic<int> destroyed{0};
    auto owned = std::make_unique<CBlockingDevice>(destroyed);
    CBlockingDevice* device = owned.get();
    list.AddDevice(std::move(owned));
    CProbeDevice* other = Add("Other", 6);
    // Runs on its own thread because the call does not return until release is set.
    std::thread reader([&] { list.AddRequest(5, 0, 0, 0, nullptr, 1.0, nullptr, "", ""); });
    // Without this wait the removal could run before the request had reached the device, and the
    // test would prove nothing.
    ASSERT_TRUE(device->entered.Wait(10000));
    list.AddRequest(6, 0, 0, 0, nullptr, 1.0, nullptr, "", ""); // not held up by the slow read
    EXPECT_EQ(other->requests.size(), 1u);
    list.ShutdownAll(); // the slow device agrees and is removed; the other stays
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(destroyed.load(), 0) << "the running call still holds the device";
    // The raw pointer may still be used here, since the blocked call keeps the device alive
    // although the list has dropped it.
    device->release.Set();
    reader.join();
    // Checked only after the join: the call gives up its hold when it ends, and only then is the
    // device destroyed.
    EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(DeviceList, ScriptMembersNameTheDeviceFirst) {
    Add("Board", 40);
    struct SCase {
        const char* name;
        // A device name alone does not resolve, as a member must follow it. An unknown device
        // gives 0 as well.
        int resolved;
    } cases[] = {{"Board.strDevice", 1}, {"board.strDevice", 1}, {"Board", 0}, {"Nobody.strDevice", 0}};
    for (const SCase& c : cases) {
        CChannelSpecifier spec;
        spec.SetText(c.name);
        CValue value;
        std::string error;
        EXPECT_EQ(list.GetMember(spec, value, error), c.resolved) << c.name;
        if (c.resolved) {
            // The name comes back as the device stores it, even where the specifier was spelled
            // "board".
            EXPECT_EQ(value.GetString(), "Board");
        }
    }
    std::vector<std::string> names;
    list.GetVariableNames("Nobody", names);
    EXPECT_TRUE(names.empty());
    list.GetVariableNames("Board", names);
    EXPECT_NE(std::find(names.begin(), names.end(), "strDevice"), names.end());
}

TEST_F(DeviceList, CommandLookUpsCompareTextsExactly) {
    // The first two commands differ in their I/O type only by case. GetCommandNames for "Volts"
    // must return Reset without Other.
    list.AddCommand(std::make_unique<CDeviceCommand>(40, "Volts", "Reset"));
    list.AddCommand(std::make_unique<CDeviceCommand>(40, "volts", "Other"));
    list.AddCommand(std::make_unique<CDeviceCommand>(41, "Volts", "Zero"));
    // The entry already present shows that names are appended and the array is not emptied first.
    std::vector<std::string> names{"kept"};
    list.GetCommandNames(40, "Volts", names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "Reset"}));
    EXPECT_EQ(list.HasCommands(41, "Volts"), 1);
    EXPECT_EQ(list.HasCommands(41, "volts"), 0);
    // This look-up takes the id and the command name but no I/O type. Reset exists for id 40 only,
    // so asking for it under 41 finds nothing.
    ASSERT_NE(list.FindCommand(40, "Other"), nullptr);
    EXPECT_EQ(list.FindCommand(40, "other"), nullptr);
    EXPECT_EQ(list.FindCommand(41, "Reset"), nullptr);
}

TEST_F(DeviceList, ArchiveFormHoldsDevicesThenCommands) {
    Add("A", 1);
    Add("B", 2);
    list.AddCommand(std::make_unique<CDeviceCommand>(1, "Command", "Go"));
    CArchive out;
    list.Serialize(out);
    const std::vector<uint8_t> bytes = out.TakeBytes();

    CDeviceList copy;
    // Must be gone after the read, which replaces the contents of the list and does not add to
    // them.
    copy.AddDevice(std::make_unique<CDevice>("Stale", 9));
    CArchive in(bytes);
    // The same method reads or writes depending on the archive: one built from bytes is read, an
    // empty one is filled.
    copy.Serialize(in);
    // Bytes left over would mean that reading and writing disagree about the layout.
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy.GetAt(0)->GetName(), "A");
    EXPECT_EQ(copy.GetAt(1)->GetId(), 2);
    ASSERT_EQ(copy.GetCommandCount(), 1u);
    EXPECT_EQ(copy.GetCommandAt(0)->GetName(), "Go");
    CArchive again;
    copy.Serialize(again);
    // Writing the copy must give identical bytes, which also covers fields that are not compared
    // one by one above.
    EXPECT_EQ(again.TakeBytes(), bytes);
}

} // namespace
