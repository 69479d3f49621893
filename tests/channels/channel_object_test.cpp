// The script object "Channel": channel names first, then its eight functions.
#include "devices/data_acquire.h"
#include "document/command_generic.h"
#include "tests/channels/channel_fixture.h"

namespace {

// What a device was asked to read.
struct SRequest {
    // AddRequest fills this struct by position, so the order of the fields here has to stay the
    // order of the values in its braces.
    int32_t deviceId = 0;
    uint32_t deviceNumber = 0;
    int32_t ioType = 0;
    uint32_t channel = 0;
    double interval = 0;
    std::string specifier;
    std::string name;
};

// Records the requests that reach it, in the order they arrive at any recording device.
class CRecordingDevice : public CDevice {
public:
    CRecordingDevice(std::string name, int32_t id, std::vector<SIOType> types, std::vector<SRequest>& requests)
        : CDevice(std::move(name), id, std::move(types)), m_requests(requests) {}
    // Keeps the request and delivers no data, so a test sees exactly what was asked of the device;
    // the two value pointers stay unnamed because nothing is written through them.
    void AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel, CValue*,
                    double interval, CValue*, const std::string& specifier,
                    const std::string& name) override {
        m_requests.push_back({deviceId, deviceNumber, ioType, channel, interval, specifier, name});
    }

private:
    // A reference to the fixture's vector, which both recording devices share; that is why
    // requests to different devices can be checked in one sequence.
    std::vector<SRequest>& m_requests;
};

class ChannelObjectTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        CDeviceList& devices = m_doc.GetDataAcquire().GetDeviceList();
        // The second entry of each I/O type is the number a channel stores in IOType: 'AO' on this
        // device gives 2.
        devices.AddDevice(std::make_unique<CRecordingDevice>(
            "Meter", 12, std::vector<CDevice::SIOType>{{"AI", 1, 0}, {"AO", 2, 1}}, m_requests));
        // Channels made without a device read device 0.
        devices.AddDevice(std::make_unique<CRecordingDevice>("Default", 0, std::vector<CDevice::SIOType>{},
                                                             m_requests));
    }
    std::vector<SRequest> m_requests;
    // As a script reaches it: "Channel." and the member, the connection having taken the
    // object's own segment.
    int Call(const std::string& text, CValue& result, std::string& error) {
        CChannelSpecifier spec;
        spec.SetText("Channel." + text);
        std::string object;
        // From "Channel.Add('Tank')" this takes "Channel", so the list starts reading at
        // "Add('Tank')".
        spec.GetNextSegment(object);
        return m_local->GetChannelList().GetMember(spec, result, error);
    }
    int Call(const std::string& text) {
        CValue result;
        std::string error;
        return Call(text, result, error);
    }
    CChannel* Find(const std::string& name) {
        // Starts as null, so a lookup that sets nothing reads as "no such channel", which the
        // tests rely on after a refused Add or a Delete.
        CChannel* channel = nullptr;
        m_local->GetChannelList().FindChannel(name, channel);
        return channel;
    }
    std::vector<std::string> List(const std::string& text) {
        CValue result;
        std::string error;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a vector.
        EXPECT_EQ(Call(text, result, error), 1) << error;
        std::vector<std::string> names;
        result.GetStringArray(names);
        EXPECT_FALSE(result.HasTimes());
        return names;
    }
};

TEST_F(ChannelObjectTest, AddCreatesAndResetsChannels) {
    EXPECT_EQ(Call("Add('Tank')"), 1);
    CChannel* tank = Find("Tank");
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->Timing, 0);
    EXPECT_EQ(tank->strGroup, "Main");
    EXPECT_EQ(tank->DeviceId, 0);
    EXPECT_EQ(tank->Channel, 0u);

    // Moved off its default so that the second Add, which passes no history length, can be seen to
    // put it back to 3600.
    tank->HistoryLength = 10;
    // The same name again changes the existing channel in place, so the pointer taken above stays
    // good. The arguments are name, device, device number, I/O type, channel, timing, offset,
    // specifier and group; 'Meter' resolves to id 12 and 'AO' to type 2.
    EXPECT_EQ(Call("Add('Tank', 'Meter', 1, 'AO', 4, 2, 0.5, 'sp', 'Pumps')"), 1);
    EXPECT_EQ(tank->DeviceId, 12);
    EXPECT_EQ(tank->DeviceNumber, 1u);
    EXPECT_EQ(tank->IOType, 2);
    EXPECT_EQ(tank->Channel, 4u);
    EXPECT_EQ(tank->Timing, 2);
    EXPECT_EQ(tank->Offset, 0.5);
    EXPECT_EQ(tank->strSpecifier, "sp");
    EXPECT_EQ(tank->strGroup, "Pumps");
    EXPECT_EQ(tank->HistoryLength, 3600u);
    EXPECT_EQ(m_doc.GetTimingManager().GetRebuildCount(), 0u) << "only Restart rebuilds";

    CValue result;
    std::string error;
    EXPECT_EQ(Call("Add('X', 'Nobody')", result, error), 0);
    EXPECT_EQ(error, "C1129 Device name not found");
    // A device given as a number is not refused as an unknown name; it fails one step later,
    // because the type name 'AI' has no device 99 to be looked up on.
    EXPECT_EQ(Call("Add('X', 99, 0, 'AI')", result, error), 0);
    EXPECT_EQ(error, "C1130 I/O type not found on specified device");
    // Neither refused call may leave a half-made channel behind.
    EXPECT_EQ(Find("X"), nullptr);
    EXPECT_EQ(Call("Add()"), 0);
}

TEST_F(ChannelObjectTest, ListAllAndReadGroupCompareGroupsDifferently) {
    // The zeros and the empty specifier are only there to reach the ninth argument, the group.
    Call("Add('A', 0, 0, 0, 0, 0, 0, '', 'Pumps')");
    Call("Add('B')");
    Call("Add('C', 0, 0, 0, 0, 0, 0, '', 'Pumps')");
    EXPECT_EQ(List("ListAll()"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(List("ListAll('Pumps')"), (std::vector<std::string>{"A", "C"}));
    // ListAll compares the group with its case, so 'PUMPS' finds nothing, while ReadGroup below
    // finds the two channels of 'Pumps' with the same spelling.
    EXPECT_TRUE(List("ListAll('PUMPS')").empty());

    EXPECT_EQ(Call("ReadGroup('PUMPS')"), 1);
    const auto& requests = m_requests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].name, "A");
    EXPECT_EQ(requests[1].name, "C");
    // The channel was added with timing 0, yet a read on demand asks with an interval of 1.
    EXPECT_EQ(requests[0].interval, 1.0);
    // One command for the whole group, not one for each of its two channels.
    EXPECT_EQ(m_doc.GetConnectionList().GetPendingCommands().size(), 1u);
}

TEST_F(ChannelObjectTest, ReadIssuesOneRequestPerChannelAndOneEndOfGroup) {
    Call("Add('A', 12, 3, 1, 7, 0, 0, 'sp')");
    Call("Add('B')");
    Call("Add('C')");
    // The unknown name is passed over: the other three are still requested and the call still
    // answers 1.
    EXPECT_EQ(Call("Read({'A', 'B', 'Nobody', 'C'})"), 1);
    const auto& requests = m_requests;
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].deviceId, 12);
    EXPECT_EQ(requests[0].deviceNumber, 3u);
    EXPECT_EQ(requests[0].ioType, 1);
    EXPECT_EQ(requests[0].channel, 7u);
    EXPECT_EQ(requests[0].specifier, "sp");
    const auto pending = m_doc.GetConnectionList().GetPendingCommands();
    ASSERT_EQ(pending.size(), 1u);
    // The cast gives null if the pending command is of another class, so the kind of command is
    // checked before its operation.
    const auto* end = dynamic_cast<const CCommandGeneric*>(pending[0]);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetOperation(), CCommandGeneric::kEndGroupRead);
    EXPECT_EQ(end->GetFlag(), 1);
    EXPECT_EQ(Call("Read()"), 0);
}

TEST_F(ChannelObjectTest, AddValueByAddress) {
    Call("Add('A', 'Meter', 1, 'AI', 3)");
    CChannel* channel = Find("A");
    EXPECT_EQ(Call("AddValue('Meter', 1, 'AI', 3, 42)"), 1);
    ASSERT_EQ(channel->History.GetRows(), 1u);
    EXPECT_EQ(channel->History.GetNumber(), 42);
    // The call passes no time, so the point has to be stamped on arrival; the bound only tells a
    // real clock time from zero or a small count.
    EXPECT_GT(channel->History.GetTime(), 1e8);

    EXPECT_EQ(Call("AddValue('Meter', 1, 'AI', 4, 42)"), 1) << "no channel there: nothing stored";
    // A device name that cannot be resolved or a missing value answers 0, unlike the well-formed
    // address above that merely has no channel.
    EXPECT_EQ(Call("AddValue('Nobody', 1, 'AI', 3, 42)"), 0);
    EXPECT_EQ(Call("AddValue('Meter', 1, 'AI', 3)"), 0);
    EXPECT_EQ(channel->History.GetRows(), 1u);
}

TEST_F(ChannelObjectTest, DeleteRestartClearAll) {
    Call("Add('A')");
    Call("Add('B')");
    // The name is matched without regard to case: 'a' removes "A".
    EXPECT_EQ(Call("Delete('a')"), 1);
    EXPECT_EQ(Find("A"), nullptr);
    EXPECT_EQ(Call("Delete('Nobody')"), 1);
    EXPECT_EQ(Call("Delete()"), 0);
    EXPECT_EQ(Call("Restart()"), 1);
    // Exactly one rebuild, so the two Adds and the Deletes before it caused none.
    EXPECT_EQ(m_doc.GetTimingManager().GetRebuildCount(), 1u);
    EXPECT_EQ(Call("ClearAll()"), 1);
    EXPECT_EQ(m_local->GetChannelList().GetCount(), 0u);
}

TEST_F(ChannelObjectTest, ChannelNamesComeBeforeFunctions) {
    CValue result;
    std::string error;
    EXPECT_EQ(Call("NoSuchName", result, error), 0);
    EXPECT_EQ(error, "C1000 Channel or function not found");

    // A channel named like a function hides it.
    CChannel& restart = AddChannel(*m_local, "Restart");
    CValue value;
    value.SetNumber(8, 1.7e9);
    restart.AddToHistory(value, 1, m_local);
    EXPECT_EQ(Call("Restart", result, error), 1);
    EXPECT_EQ(result.GetNumber(), 8);
    // Still zero: reading the name gave the channel's value 8 and did not run the function it
    // hides.
    EXPECT_EQ(m_doc.GetTimingManager().GetRebuildCount(), 0u);

    std::vector<std::string> names;
    // With a channel's name and a dot in front, the list offers that channel's functions instead
    // of its own.
    m_local->GetChannelList().GetFunctionNames("Restart.", names);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "ClearHistory");
}

} // namespace
