// The channel list stored with its histories, byte for byte as the file format lays it
// out: the expected bytes are written out field by field, not taken from a store, so
// that a change of any field's place or width shows here.
#include <gtest/gtest.h>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "tests/support/archive_bytes.h"

namespace {

// A channel with every stored setting away from its default (the event stays empty: its
// stored form is the scrambled text, pinned by the scrambler's own tests).
void SetUpChannel(CChannel& c, const std::string& name, uint32_t salt) {
    c.Name = name;
    c.DeviceId = 40 + static_cast<int32_t>(salt);
    c.DeviceNumber = 2;
    c.IOType = 9;
    c.Channel = 17;
    c.HistoryLength = 500;
    c.strConversion = "Twice";
    c.Broadcast = 0;
    c.Timing = 0.25;
    c.Offset = 0.125;
    c.strSpecifier = "spec";
    c.strQuickNote2 = "note";
    c.strNotes = "notes";
    c.Average = 4;
    c.BroadcastInterval = 3;
    c.HistoryInterval = 2;
    c.strGroup = "Tanks";
    c.ModbusRegister = 1001;
    c.PersistAmount = 50;
    c.Nubrava = 1;
    c.NubravaHistory = 7;
    c.NubravaInterval = 5;
}

// Version 10 of the channel form, for a channel set up as above.
Bytes ChannelRecord(const std::string& name, uint32_t salt) {
    return CBytes()
        .U32(10)
        .Text(name)
        .U32(40 + salt).U32(2).U32(9).U32(17).U32(500)
        .Text("Twice")
        .U32(0).F64(0.25).F64(0.125)
        .Text("spec")
        .Text("") // the event
        .Text("note").Text("notes")
        .U32(4).U32(3)
        .U32(1) // reserved word 1
        .U32(2)
        .Text("Tanks")
        .U32(1001)
        .U32(0) // reserved word 2
        .U32(50)
        .U32(1).U32(7).U32(5);
}

// A column of numbers with one time per row, in the value's form version 5: the times
// and numbers (each a count and doubles) before the version, then the reserved byte,
// current index, add counter, columns, rows, texts, depth, kind, extra word, text and
// handle flag.
Bytes ColumnRecord(const std::vector<double>& numbers, const std::vector<double>& times) {
    CBytes b;
    b.Count(static_cast<uint16_t>(times.size()));
    for (double t : times) b.F64(t);
    b.Count(static_cast<uint16_t>(numbers.size()));
    for (double n : numbers) b.F64(n);
    b.U32(5).U8(0).U32(0).U32(0).U32(1).U32(static_cast<uint32_t>(numbers.size()));
    b.Count(0).U32(1).U32(0).U32(0).Text("").U32(0);
    return b;
}

TEST(ChannelStoredForms, ChannelListWithHistories) {
    CChannelList list;
    CChannel flow, level;
    SetUpChannel(flow, "Flow", 0);
    SetUpChannel(level, "Level", 1);
    ASSERT_TRUE(list.AddOrUpdateChannel(flow, "Local"));
    ASSERT_TRUE(list.AddOrUpdateChannel(level, "Local"));
    CChannel* stored = nullptr;
    ASSERT_TRUE(list.FindChannel("Flow", stored));
    CValue history;
    const std::vector<double> times{1.7e9 + 2, 1.7e9 + 1};
    history.SetFromDoubleArrays({2.5, 1.5}, 2, 1, 1, &times);
    stored->SetHistory(history);

    // A 32-bit count, then per channel its bare class record, its settings and its
    // history (the second channel's empty).
    const Bytes expected = CBytes()
                               .U32(2)
                               .ClassRecord("CChannel").Add(ChannelRecord("Flow", 0))
                               .Add(ColumnRecord({2.5, 1.5}, times))
                               .ClassRecord("CChannel").Add(ChannelRecord("Level", 1))
                               .Add(ColumnRecord({}, {}));
    CArchive store;
    list.SerializeWithHistory(store);
    EXPECT_EQ(store.Bytes(), expected);

    CChannelList loaded;
    CArchive in(expected);
    loaded.SerializeWithHistory(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    CChannel* back = nullptr;
    ASSERT_TRUE(loaded.FindChannel("Flow", back));
    EXPECT_EQ(back->History.GetRows(), 2u);
    EXPECT_EQ(back->History.GetNumber(), 2.5);
    EXPECT_EQ(back->HasData, 1);
    EXPECT_EQ(back->ModbusRegister, 1001u);
    ASSERT_TRUE(loaded.FindChannel("Level", back));
    EXPECT_EQ(back->HasData, 0);
}

} // namespace
