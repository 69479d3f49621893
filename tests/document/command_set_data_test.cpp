// The set-data command: its archive form, queueing for the assigning thread, and the
// write it hands to the device (target channel, conversions, end of the group read).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "core/object_clone.h"
#include "devices/device.h"
#include "document/command_set_data.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "tests/document/document_bytes.h"

namespace {

// Checks the set-data command at three points: its serialized bytes, its place in the pending
// queue, and the request that reaches a device. CWriteRecorder stands in for the device and notes
// each request and each end of a group read. The fixture puts it into a new document, gives the
// "Local" connection a doubling conversion and lets tests add channels. Commands are then executed
// directly or through an assignment, and the recorder shows what came out. The byte tests need no
// document, and the last test uses one without connections.
constexpr int32_t kDeviceId = 50;
constexpr int32_t kNumberType = 1;
constexpr int32_t kTextType = 9;

// Serializes a copy, since the source is const. Expected bytes are built from the value's own
// output, so the tests pin down the command's layout and not that of CValue.
Bytes ValueBytes(const CValue& source) {
    CValue value;
    value.Copy(source);
    CArchive ar;
    value.Serialize(ar);
    return ar.TakeBytes();
}

// One request with its values flattened into text and number, so it can be compared after the
// call. A null output or set value leaves the defaults here: false, empty text and 0.
struct SWrite {
    int32_t deviceId = 0;
    uint32_t deviceNumber = 0;
    int32_t ioType = 0;
    uint32_t channel = 0;
    bool outputIsText = false;
    std::string output;
    double outputNumber = 0;
    double setNumber = 0;
    double interval = 0;
    std::string specifier;
    std::string name;
    std::thread::id thread;
};

// Records writes and ends of group reads in the order they arrive.
class CWriteRecorder : public CDevice {
public:
    // The two types differ in the text flag, which is what the text-or-number test depends on.
    CWriteRecorder() : CDevice("Writer", kDeviceId) {
        AddIOType("D to A", kNumberType, 0);
        AddIOType("String", kTextType, kIOTypeTextFlag);
    }
    void AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel, CValue* output,
                    double interval, CValue* setValue, const std::string& specifier,
                    const std::string& channelName) override {
        // The initializers follow the field order of SWrite, so a field added or moved there must
        // be matched here.
        SWrite write{deviceId, deviceNumber, ioType, channel, false, {}, 0, 0, interval, specifier, channelName,
                     std::this_thread::get_id()};
        if (output) {
            write.outputIsText = output->IsString();
            write.output = output->GetString();
            write.outputNumber = output->GetNumber();
        }
        if (setValue) write.setNumber = setValue->GetNumber();
        writes.push_back(write);
        events.push_back("write");
    }
    // Goes into the same list as the writes, so a test can see that the end follows the write.
    void EndGroupRead() override { events.push_back("end"); }

    std::vector<SWrite> writes;
    std::vector<std::string> events;
};

class CommandSetDataTest : public testing::Test {
protected:
    void SetUp() override {
        m_doc.OnNewDocument();
        auto device = std::make_unique<CWriteRecorder>();
        // Taken before the move, because the device list owns the recorder afterwards. The pointer
        // is good only while m_doc keeps the device.
        m_device = device.get();
        m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
        CConnection* local = nullptr;
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
        m_local = local;
        CConversionList conversions;
        conversions.Add("Double", "Value * 2");
        // Copies the prepared list into the connection's own, so "Double" can be named by channels
        // added later; it turns 21 into 42.
        ASSERT_TRUE(CopyObjectData(&conversions, &m_local->GetConversionList()));
    }

    // Every channel sits on device number 4, which the commands must repeat to match a channel by
    // its words. The specifier is derived from the name, "at Out" for "Out", so a write tells
    // which channel supplied it.
    void AddChannel(const std::string& name, int32_t ioType, uint32_t number, const std::string& conversion) {
        CChannel channel;
        channel.Name = name;
        channel.DeviceId = kDeviceId;
        channel.DeviceNumber = 4;
        channel.IOType = ioType;
        channel.Channel = number;
        channel.strConversion = conversion;
        channel.strSpecifier = "at " + name;
        ASSERT_TRUE(m_local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
    }

    CControlDoc m_doc;
    CWriteRecorder* m_device = nullptr;
    CConnection* m_local = nullptr;
};

TEST(CommandSetDataBytesTest, VersionFivePutsTheChannelBeforeTheIOType) {
    CValue value;
    value.SetNumber(2.5, 1000);
    // The constructor takes the IO type (9) before the channel (3), the reverse of the stored
    // order. Different numbers make a swap show up.
    CCommandSetData command("Out", 7, 2, 9, 3, value, 1, 42);
    CArchive ar;
    command.Serialize(ar);
    // The version comes first, then device id, device number, channel, IO type, target thread,
    // name and value.
    const Bytes want = CBytes().U32(5).U32(7).U32(2).U32(3).U32(9).U32(42).Text("Out").Add(ValueBytes(value));
    const Bytes stored = ar.TakeBytes();
    EXPECT_EQ(stored, want);

    CArchive load(stored);
    CCommandSetData loaded;
    loaded.Serialize(load);
    EXPECT_EQ(loaded.GetChannelName(), "Out");
    EXPECT_EQ(loaded.GetDeviceId(), 7);
    EXPECT_EQ(loaded.GetDeviceNumber(), 2u);
    EXPECT_EQ(loaded.GetChannel(), 3u);
    EXPECT_EQ(loaded.GetIOType(), 9);
    EXPECT_EQ(loaded.GetTargetThread(), 42u);
    EXPECT_EQ(loaded.GetFlag(), 0) << "the queue flag does not cross";
}

TEST(CommandSetDataBytesTest, OlderVersionsKeepWhatTheyLack) {
    CValue value;
    value.SetString("on");
    // Version 3 stores neither thread nor name, version 4 adds the thread and version 5 the name.
    // What is not stored must stay as constructed, so version 3 ends with 77 and "Kept", version 4
    // with 42 and "Kept".
    const struct {
        uint32_t version;
        uint32_t thread;
        const char* name;
    } cases[] = {{3, 77, "Kept"}, {4, 42, "Kept"}, {5, 42, "New"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        CBytes bytes;
        // The four words after the version are the same in all three layouts; only what stands
        // between them and the value grows.
        bytes.U32(c.version).U32(7).U32(2).U32(3).U32(9);
        if (c.version > 3) bytes.U32(42);
        if (c.version > 4) bytes.Text("New");
        bytes.Add(ValueBytes(value));
        CValue empty;
        CCommandSetData loaded("Kept", 0, 0, 0, 0, empty, 0, 77);
        CArchive ar{Bytes(bytes)};
        loaded.Serialize(ar);
        EXPECT_EQ(loaded.GetTargetThread(), c.thread);
        EXPECT_EQ(loaded.GetChannelName(), c.name);
        EXPECT_EQ(loaded.GetChannel(), 3u);
        EXPECT_EQ(loaded.GetIOType(), 9);
        CValue got;
        got.Copy(loaded.GetValue());
        EXPECT_EQ(got.GetString(), "on");
    }
}

TEST_F(CommandSetDataTest, QueuedCommandGoesToItsThreadAsACopy) {
    CValue value;
    value.SetNumber(1);
    // With the queue flag set, Execute leaves the command pending for thread 1234 and does not
    // touch the device.
    CCommandSetData command("Out", kDeviceId, 4, kNumberType, 1, value, 1, 1234);
    command.Execute();
    EXPECT_TRUE(m_device->writes.empty());
    const auto pending = m_doc.GetConnectionList().GetPendingCommands();
    ASSERT_EQ(pending.size(), 1u);
    const auto* copy = dynamic_cast<const CCommandSetData*>(pending[0]);
    ASSERT_NE(copy, nullptr);
    // The command is a local of this test, so the queue must hold an object of its own.
    EXPECT_NE(copy, &command);
    EXPECT_EQ(copy->GetTargetThread(), 1234u);
    // The copy has the flag cleared; a command without it writes at once when executed, where a
    // set flag would queue it again.
    EXPECT_EQ(copy->GetFlag(), 0);
    EXPECT_EQ(copy->GetChannelName(), "Out");
}

TEST_F(CommandSetDataTest, AssignmentWritesOnceConvertedBeforeItReturns) {
    AddChannel("Out", kNumberType, 6, "Double");
    CChannelSpecifier spec;
    spec.SetText("Out");
    CValue value;
    value.SetNumber(21);
    std::string error;
    ASSERT_EQ(DocumentSetGlobalMember(m_doc, spec, value, error), 1) << error;

    // One write, then the end of the group read, both already recorded when the assignment
    // returns.
    EXPECT_EQ(m_device->events, (std::vector<std::string>{"write", "end"}));
    ASSERT_EQ(m_device->writes.size(), 1u);
    const SWrite& write = m_device->writes[0];
    EXPECT_EQ(write.deviceId, kDeviceId);
    EXPECT_EQ(write.deviceNumber, 4u);
    EXPECT_EQ(write.ioType, kNumberType);
    EXPECT_EQ(write.channel, 6u);
    // The device gets both forms: the converted output, 21 * 2 = 42, and next to it the
    // unconverted 21.
    EXPECT_EQ(write.outputNumber, 42) << "the channel's conversion";
    EXPECT_EQ(write.setNumber, 21) << "the value as assigned";
    EXPECT_EQ(write.interval, -1.0);
    EXPECT_EQ(write.specifier, "at Out");
    EXPECT_EQ(write.name, "Out");
    EXPECT_EQ(write.thread, std::this_thread::get_id());
    // Nothing is left waiting: the write was made on the calling thread.
    EXPECT_TRUE(m_doc.GetConnectionList().GetPendingCommands().empty());
}

TEST_F(CommandSetDataTest, TargetComesFromTheNameElseFromTheWords) {
    AddChannel("Out", kNumberType, 6, "None");
    AddChannel("ByWords", kNumberType, 8, "Double");
    CValue value;
    value.SetNumber(5);
    // Each row sends 5. Row one names "Out" but gives channel 8, and still goes to channel 6
    // unconverted. Rows two and three reach "ByWords" by device, number, type and channel, and
    // come out as 10. The last row matches nothing and is still written, with 5 unchanged.
    const struct {
        const char* name;
        uint32_t channel;
        const char* wantName;
        double wantOutput;
        const char* wantSpecifier;
    } cases[] = {
        {"Out", 8, "Out", 5, "at Out"},               // the name wins over different words
        {"Nobody", 8, "ByWords", 10, "at ByWords"},   // an unknown name falls back to the words
        {"", 8, "ByWords", 10, "at ByWords"},         // no name: the words
        {"Nobody", 99, "", 5, ""},                    // neither: empty texts, no conversion
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string("/") + std::to_string(c.channel));
        // The recorder is shared by all rows, so it is emptied to let each row count its own
        // write.
        m_device->writes.clear();
        m_device->events.clear();
        // As received from another instance: no queue flag, so it runs at once.
        CCommandSetData command(c.name, kDeviceId, 4, kNumberType, c.channel, value, 0, 0);
        command.Execute();
        EXPECT_EQ(m_device->events, (std::vector<std::string>{"write", "end"})) << "executed once";
        ASSERT_EQ(m_device->writes.size(), 1u);
        EXPECT_EQ(m_device->writes[0].name, c.wantName);
        EXPECT_EQ(m_device->writes[0].outputNumber, c.wantOutput);
        EXPECT_EQ(m_device->writes[0].specifier, c.wantSpecifier);
        // A channel found by name replaces the command's channel number, 8 becoming 6; otherwise
        // the number goes out as given, even the unknown 99.
        EXPECT_EQ(m_device->writes[0].channel, std::string(c.name) == "Out" ? 6u : c.channel);
    }
}

TEST_F(CommandSetDataTest, ValuesBecomeTextsOrNumbersByTheIOType) {
    AddChannel("Text", kTextType, 1, "None");
    AddChannel("Number", kNumberType, 2, "None");
    CValue number;
    number.SetNumber(3);
    // The IO type carries the text flag, so the number 3 arrives as the text "3".
    CCommandSetData(std::string("Text"), kDeviceId, 4, kTextType, 1, number, 0, 0).Execute();
    CValue text;
    text.SetString("12.5");
    // The opposite case: without the text flag the text "12.5" is turned into the number 12.5.
    CCommandSetData(std::string("Number"), kDeviceId, 4, kNumberType, 2, text, 0, 0).Execute();
    ASSERT_EQ(m_device->writes.size(), 2u);
    EXPECT_TRUE(m_device->writes[0].outputIsText);
    EXPECT_EQ(m_device->writes[0].output, "3");
    EXPECT_FALSE(m_device->writes[1].outputIsText);
    EXPECT_EQ(m_device->writes[1].outputNumber, 12.5);
}

TEST(CommandSetDataNoLocalTest, WithoutALocalConnectionNothingIsWritten) {
    // The fixture is not used here because its SetUp makes a new document, which brings the
    // "Local" connection with it.
    CControlDoc doc; // never made new: no connection at all
    auto device = std::make_unique<CWriteRecorder>();
    CWriteRecorder* recorder = device.get();
    // The device is registered all the same, so the empty record comes from the absent connection
    // and not from an absent device.
    doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
    CValue value;
    value.SetNumber(1);
    CCommandSetData(std::string("Out"), kDeviceId, 4, kNumberType, 1, value, 0, 0).Execute();
    EXPECT_TRUE(recorder->events.empty());
}

} // namespace
