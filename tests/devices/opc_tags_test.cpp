// The OPC device's channels as the tag wizard's grids see them: which channel a row
// binds, what a new tag becomes, what a fill shows and counts, and the keys under which
// readings are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/raw_data.h"
#include "devices/opc_tags.h"

namespace {

void Add(CChannelList& list, const std::string& name, int32_t deviceId, int32_t ioType, uint32_t number,
         const std::string& specifier) {
    CChannel channel;
    channel.Name = name;
    channel.DeviceId = deviceId;
    channel.IOType = ioType;
    channel.Channel = number;
    channel.strSpecifier = specifier;
    ASSERT_TRUE(list.AddOrUpdateChannel(channel, "Local"));
}

// Inputs of two servers and of another device, an output, a host with trailing blanks.
void FillList(CChannelList& list) {
    Add(list, "A_In", 9, 6, 3, ";S;A");
    Add(list, "B_In", 9, 0, 7, "pc ;S;B");
    Add(list, "Other_In", 9, 6, 12, ";T;A");
    Add(list, "Mock", 8, 6, 40, ";S;A");
    Add(list, "V_Out", 9, 1, 2, ";S;V");
    Add(list, "W_Out", 9, 1, 30, "x;T;W");
}

TEST(OPCTags, ARowFindsTheFirstChannelOfItsDirectionHostServerAndTag) {
    CChannelList list;
    FillList(list);
    struct SCase {
        bool output;
        const char* host;
        const char* server;
        const char* tag;
        const char* found; // null: none
    };
    const SCase cases[] = {
        {false, "", "S", "A", "A_In"},      {false, "pc", "S", "B", "B_In"},   {false, "pc ", "S", "B", nullptr},
        {false, "", "T", "A", "Other_In"},  {false, "", "S", "V", nullptr},    {true, "", "S", "V", "V_Out"},
        {true, "", "S", "A", nullptr},      {false, "", "s", "A", nullptr},    {true, "x", "T", "W", "W_Out"},
    };
    for (const SCase& c : cases) {
        CChannel* channel = opc_tags::FindTagChannel(list, c.output, c.host, c.server, c.tag);
        if (!c.found)
            EXPECT_EQ(channel, nullptr) << c.host << ";" << c.server << ";" << c.tag;
        else
            EXPECT_TRUE(channel && channel->Name == c.found) << c.host << ";" << c.server << ";" << c.tag;
    }
}

TEST(OPCTags, AFillShowsOneServerButCountsEveryTagOfItsDirection) {
    CChannelList list;
    FillList(list);
    const opc_tags::SFill inputs = opc_tags::Fill(list, false, "", "S");
    EXPECT_EQ(inputs.rows, (std::vector<std::pair<std::string, std::string>>{{"A", "A_In"}}));
    EXPECT_EQ(inputs.highest, 12u) << "the other server's tag counts, the other device's does not";
    const opc_tags::SFill outputs = opc_tags::Fill(list, true, "", "S");
    EXPECT_EQ(outputs.rows, (std::vector<std::pair<std::string, std::string>>{{"V", "V_Out"}}));
    EXPECT_EQ(outputs.highest, 30u);
}

TEST(OPCTags, ANewTagIsAChannelOfTheOPCDevice) {
    for (const bool output : {false, true}) {
        CChannel channel;
        opc_tags::MakeTagChannel(channel, "RandomInt1_In", output, 13, "", "S", "Random.Int1");
        EXPECT_EQ(channel.Name, "RandomInt1_In");
        EXPECT_EQ(channel.DeviceId, 9);
        EXPECT_EQ(channel.DeviceNumber, 0u);
        EXPECT_EQ(channel.IOType, output ? 1 : 6);
        EXPECT_EQ(channel.Channel, 13u);
        EXPECT_EQ(channel.Timing, output ? 0.0 : 1.0);
        EXPECT_EQ(channel.strSpecifier, ";S;Random.Int1");
    }
}

TEST(OPCTags, ReadingsAreKeptByTheirNameElseTheirChannelsElseUnderTheEmptyKey) {
    CChannelList list;
    FillList(list);
    CRawData raw;
    raw.SetDeviceId(9);
    raw.AddValue(0, 6, 3, 1.5);  // A_In's address
    raw.AddValue(0, 6, 99, 2.5); // no channel there
    CRawData other;
    other.SetDeviceId(8);
    other.AddValue(0, 6, 40, 7); // another device: ignored
    opc_tags::CValueMap values;
    values.OnRawData(&raw, list);
    values.OnRawData(&other, list);
    values.OnRawData(&list, list); // not raw data at all
    std::vector<std::pair<std::string, std::string>> drained;
    values.Drain([&](const std::string& key, const std::string& text) { drained.emplace_back(key, text); });
    EXPECT_EQ(drained, (std::vector<std::pair<std::string, std::string>>{{"", "2.5"}, {"A_In", "1.5"}}));
    values.Drain([&](const std::string&, const std::string&) { ADD_FAILURE() << "drained twice"; });
}

} // namespace
