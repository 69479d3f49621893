// The channel table's rows without a window: a channel and its row, the I/O type rules,
// the duplicate's renumbering, the table text and the structured quick notes.
#include <gtest/gtest.h>

#include <memory>

#include "channels/channel.h"
#include "channels/channel_table_rows.h"
#include "devices/device.h"
#include "devices/device_list.h"

using namespace ChannelTable;

namespace {

class ChannelTableRowsTest : public testing::Test {
protected:
    void SetUp() override {
        // Each type is a name, the number stored in IOType, and flags. The three differ in kind:
        // 0x10 and 0x20 make a type timed, 0x01 makes it an output.
        m_devices.AddDevice(std::make_unique<CDevice>(
            "Meter", 7, std::vector<CDevice::SIOType>{{"Analog In", 0, 0x10}, {"Relay", 3, 0x01}, {"Trend", 4, 0x20}}));
    }
    // A channel with every setting away from its default (channels cannot be copied).
    std::unique_ptr<CChannel> Channel(const std::string& name) {
        auto made = std::make_unique<CChannel>();
        CChannel& channel = *made;
        channel.Name = name;
        channel.DeviceId = 7;
        channel.IOType = 4;
        channel.DeviceNumber = 2;
        channel.Channel = 5;
        channel.Timing = 0.5;
        channel.Offset = 0.25;
        channel.HistoryLength = 120;
        channel.PersistAmount = 10;
        channel.Average = 4;
        channel.strSpecifier = "Setup;Rate:10";
        channel.Nubrava = 1;
        channel.NubravaHistory = -1;
        channel.NubravaInterval = 3;
        channel.ModbusRegister = 40001;
        channel.HistoryInterval = 2;
        channel.Broadcast = 0;
        channel.BroadcastInterval = 6;
        channel.strGroup = "Tanks";
        channel.strConversion = "Scale";
        // Set so that the tests can show the notes do not travel through a row.
        channel.strNotes = "kept elsewhere";
        return made;
    }
    CDevice* Meter() {
        CDevice* device = nullptr;
        m_devices.FindDevice("Meter", device);
        return device;
    }
    CDeviceList m_devices;
};

TEST_F(ChannelTableRowsTest, AChannelShowsItsSettingsAndStoresThemBack) {
    const SChannelRow row = RowFromChannel(*Channel("Temp1"), Meter());
    // The cells in column order, all as text. Timing and offset get two decimals, and the single
    // setting Average = 4 fills two cells, the box "1" and the count "4".
    const std::array<std::string, kColumnCount> expected = {
        "Temp1", "Meter", "2", "Trend", "5", "0.50", "0.25", "Scale", "120", "10", "1",
        "4",     "Setup;Rate:10", "1", "-1", "3", "40001", "2", "0", "6", "Tanks"};
    EXPECT_EQ(row.cells, expected);
    EXPECT_FALSE(row.kept);

    // Starts from a new channel's defaults, so the values set away from them can only have come
    // out of the row.
    CChannel stored;
    ASSERT_TRUE(ChannelFromRow(row, m_devices, stored));
    EXPECT_EQ(stored.DeviceId, 7);
    EXPECT_EQ(stored.IOType, 4);
    EXPECT_EQ(stored.DeviceNumber, 2u);
    EXPECT_EQ(stored.Channel, 5u);
    EXPECT_DOUBLE_EQ(stored.Timing, 0.5);
    EXPECT_DOUBLE_EQ(stored.Offset, 0.25);
    EXPECT_EQ(stored.HistoryLength, 120u);
    EXPECT_EQ(stored.PersistAmount, 10u);
    EXPECT_EQ(stored.Average, 4u);
    EXPECT_EQ(stored.Nubrava, 1);
    EXPECT_EQ(stored.NubravaHistory, -1);
    EXPECT_EQ(stored.NubravaInterval, 3);
    EXPECT_EQ(stored.ModbusRegister, 40001u);
    EXPECT_EQ(stored.Broadcast, 0);
    EXPECT_EQ(stored.BroadcastInterval, 6u);
    EXPECT_EQ(stored.strGroup, "Tanks");
    EXPECT_EQ(stored.strSpecifier, "Setup;Rate:10");
    // The table carries no notes: the caller takes them from the live channel.
    EXPECT_EQ(stored.strNotes, "");
}

// An average over fewer than two points counts as no averaging. A channel with Average 1 shows box
// "0" and an empty count and comes back as 0, so that value does not survive the trip through the
// table; 2 shows "1" and "2" and does.
TEST_F(ChannelTableRowsTest, AverageBelowTwoShowsNoCountAndStoresZero) {
    const struct {
        uint32_t average;
        const char* check;
        const char* count;
        uint32_t stored;
    } cases[] = {{0, "0", "", 0}, {1, "0", "", 0}, {2, "1", "2", 2}, {9, "1", "9", 9}};
    for (const auto& c : cases) {
        auto channel = Channel("A");
        channel->Average = c.average;
        SChannelRow row = RowFromChannel(*channel, Meter());
        EXPECT_EQ(row[kAverageOn], c.check) << c.average;
        EXPECT_EQ(row[kAverageCount], c.count) << c.average;
        CChannel stored;
        ASSERT_TRUE(ChannelFromRow(row, m_devices, stored));
        EXPECT_EQ(stored.Average, c.stored) << c.average;
    }
    // Averaging follows the count alone: a ticked box without a count stores 0.
    SChannelRow row = RowFromChannel(*Channel("A"), Meter());
    row[kAverageOn] = "1";
    row[kAverageCount] = "";
    CChannel stored;
    ASSERT_TRUE(ChannelFromRow(row, m_devices, stored));
    EXPECT_EQ(stored.Average, 0u);
}

TEST_F(ChannelTableRowsTest, AChannelOfNoKnownDeviceKeepsItsIdAndTypeAndAnUnknownNameIsRefused) {
    auto lost = Channel("Lost");
    lost->DeviceId = 4242;
    lost->IOType = 9;
    // Without a device there is no name to show, so the device cell holds the id as text and the
    // row is marked as kept.
    SChannelRow row = RowFromChannel(*lost, nullptr);
    EXPECT_TRUE(row.kept);
    EXPECT_EQ(row[kDevice], "4242");
    CChannel stored;
    // Id 4242 and type 9 come back although the device list knows neither, so editing another cell
    // of such a row does not lose the channel's device.
    ASSERT_TRUE(ChannelFromRow(row, m_devices, stored));
    EXPECT_EQ(stored.DeviceId, 4242);
    EXPECT_EQ(stored.IOType, 9);
    EXPECT_EQ(stored.Name, "Lost");

    // Given a known device, the kept row takes it.
    row[kDevice] = "Meter";
    // The type is now looked up by name on the new device, so "Relay" gives 3 and the old type 9
    // is dropped.
    row[kIOType] = "Relay";
    ASSERT_TRUE(ChannelFromRow(row, m_devices, stored));
    EXPECT_EQ(stored.DeviceId, 7);
    EXPECT_EQ(stored.IOType, 3);

    // A row that was never kept (an imported one) with a name no device has is refused,
    // and so is a kept row whose text no longer is its id: neither takes another's device.
    for (SChannelRow refused : {ChannelTableRowFromLine("X\tNoSuch\t0\tRelay"), RowFromChannel(*lost, nullptr)}) {
        // Of the two rows only the lost channel's is kept; "999" no longer matches its id 4242.
        // The imported row is left alone and fails on its device name.
        if (refused.kept) refused[kDevice] = "999";
        // Filled beforehand to prove that a refusal writes nothing: the row has to be checked
        // before the first field is stored, or the name would already read "X" or "Lost".
        auto untouched = Channel("Same");
        EXPECT_FALSE(ChannelFromRow(refused, m_devices, *untouched));
        EXPECT_EQ(untouched->Name, "Same");
        EXPECT_EQ(untouched->DeviceId, 7);
    }
}

TEST_F(ChannelTableRowsTest, NamesThatAreNotValidAreStoredAsTyped) {
    SChannelRow row = RowFromChannel(*Channel("x"), Meter());
    // Only the blanks around the name are removed; the leading digit stays, so storing a row does
    // not check the name.
    row[kName] = "  2abc ";
    CChannel stored;
    ASSERT_TRUE(ChannelFromRow(row, m_devices, stored));
    EXPECT_EQ(stored.Name, "2abc");
}

// The flags combine as the cases show. 0x10 makes a type timed whatever is set with it here, while
// 0x20 does so alone but not with 0x01 (0x21) or 0x80 (0xA0). 0x01 or 0x02 makes it an output. For
// the history length 0x20 wins over 0x80: 0xA0 gives 120, 0x80 alone gives 1, and types with
// neither get 3600.
TEST(ChannelTableRules, IOTypeFlagsDecideTimingOutputAndHistory) {
    const struct {
        uint32_t flags;
        bool timed, output;
        uint32_t history;
    } cases[] = {
        {0x00, false, false, 3600}, {0x01, false, true, 3600}, {0x02, false, true, 3600},
        {0x10, true, false, 3600},  {0x11, true, true, 3600},  {0x20, true, false, 120},
        {0x21, false, true, 120},   {0x80, true, false, 1},    {0x90, true, false, 1},
        {0xA0, false, false, 120},  {0x40, false, false, 3600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsTimedIOType(c.flags), c.timed) << std::hex << c.flags;
        EXPECT_EQ(IsOutputIOType(c.flags), c.output) << std::hex << c.flags;
        EXPECT_EQ(DefaultHistoryLength(c.flags), c.history) << std::hex << c.flags;
    }
}

// A number at the end of the name or quick note goes up by one, growing a digit if needed (A99 to
// A100); a name without one, "Tank", is emptied. An empty channel counts as 0 and becomes 1. The
// register moves by 2 from 10000 upward (40001 to 40003) and by 1 below (9999 to 10000), and 0
// stays 0.
TEST(ChannelTableRules, ADuplicateCountsOnItsNameQuickNoteChannelAndRegister) {
    const struct {
        const char* name;
        const char* note;
        const char* channel;
        const char* modbus;
        const char* newName;
        const char* newNote;
        const char* newChannel;
        const char* newModbus;
        bool changed;
    } cases[] = {
        {"Tank", "", "3", "40001", "", "", "4", "40003", true},
        {"Temp7", "Setup;Rate:10", "0", "9999", "Temp8", "Setup;Rate:11", "1", "10000", true},
        {"T09", "Opc;Srv;Item9", "", "0", "T10", "Opc;Srv;Item10", "1", "0", true},
        {"A99", "", "7", "10000", "A100", "", "8", "10002", true},
        {"", "", "1", "1", "", "", "2", "2", false},
    };
    for (const auto& c : cases) {
        SChannelRow row;
        row[kName] = c.name;
        row[kQuickNote] = c.note;
        row[kChannel] = c.channel;
        row[kModbus] = c.modbus;
        // The answer does not cover the channel and register: in the last case, with name and
        // quick note empty, it is false although both went from 1 to 2.
        EXPECT_EQ(AdvanceDuplicate(row), c.changed) << c.name;
        EXPECT_EQ(row[kName], c.newName);
        EXPECT_EQ(row[kQuickNote], c.newNote);
        EXPECT_EQ(row[kChannel], c.newChannel) << c.name;
        EXPECT_EQ(row[kModbus], c.newModbus) << c.name;
    }
}

TEST_F(ChannelTableRowsTest, ExportedLinesImportToTheSameCellsInTheTextsFieldOrder) {
    EXPECT_EQ(ChannelTableHeader(),
              "Name\tDevice\tDevice Number\tI/O Type\tChannel\tTiming\tOffset\tConversion\tHistory\tPersist\t"
              "Average\tAverage Count\tQNote\tModbusSlave\tHistory Interval\tBroadcast\tBroadcast Interval\tGroup\t"
              "Nubrava\tNubrava History");
    auto plain = Channel("Temp1");
    plain->Average = 0; // an empty "# Avg" in the middle of the line
    const auto full = Channel("Temp1");
    // Plain pointers, because the two channels stay owned by the unique pointers above and cannot
    // be copied into the list.
    for (const CChannel* channel : {full.get(), plain.get()}) {
        SChannelRow row = RowFromChannel(*channel, Meter());
        const std::string line = ChannelTableLine(row);
        // For the channel without an average the line has two tabs in a row. The import must keep
        // that empty field, or every cell after it would move one column to the left.
        EXPECT_EQ(ChannelTableRowFromLine(line).cells, row.cells) << line;
        // Lines cut from text with CR LF endings still carry the CR, which would otherwise end up
        // in the last cell.
        EXPECT_EQ(ChannelTableRowFromLine(line + "\r").cells, row.cells) << "a carriage return is dropped";
    }
    const std::string line = ChannelTableLine(RowFromChannel(*Channel("Temp1"), Meter()));
    // The text's order is not the column order: the register follows the quick note directly, and
    // the three Nubrava cells, which stand between them in the table, go to the end as 1, -1 and
    // 3. Export and import have to agree on this order.
    EXPECT_EQ(line, "Temp1\tMeter\t2\tTrend\t5\t0.50\t0.25\tScale\t120\t10\t1\t4\tSetup;Rate:10\t40001\t2\t0\t6\tTanks"
                    "\t1\t-1\t3");
    // The name goes out trimmed; a blank line and a short line leave the missing cells empty.
    SChannelRow padded;
    padded[kName] = "  Pad ";
    EXPECT_EQ(ChannelTableLine(padded).substr(0, 4), "Pad\t");
    EXPECT_EQ(ChannelTableRowFromLine("").cells, SChannelRow().cells);
    const SChannelRow shortLine = ChannelTableRowFromLine("Only\tMeter");
    EXPECT_EQ(shortLine[kName], "Only");
    EXPECT_EQ(shortLine[kDevice], "Meter");
    // This is the last field of a line, so its being empty shows that the import does not read
    // past the two fields given.
    EXPECT_EQ(shortLine[kNubravaInterval], "");
}

TEST(ChannelTableQuickNotes, CommandParameterTextIsBuiltAndReadBack) {
    const struct {
        const char* command;
        std::vector<std::pair<std::string, std::string>> rows;
        const char* text;
    } cases[] = {
        {"Setup", {{"Rate:", "10"}, {"Mode:", "Fast"}}, "Setup;Rate:10;Mode:Fast"},
        {"Setup", {{"Rate:", ""}, {"", "5"}, {"Mode:", "Fast"}}, "Setup;Mode:Fast"},
        {"Reset", {}, "Reset"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        // Label and value are joined as they are, the label bringing its own colon. A pair lacking
        // either part is left out, so in the second case only "Mode:Fast" follows the command.
        EXPECT_EQ(BuildCommandParamText(c.command, c.rows), c.text);
        const SCommandParamText parsed = ParseCommandParamText(c.text);
        EXPECT_EQ(parsed.command, c.command);
    }
    const SCommandParamText parsed = ParseCommandParamText("Setup;Rate:10;Mode:Fast");
    // Reading back leaves the colon with the label, so the parsed items can be handed to the
    // builder again unchanged.
    const std::vector<std::pair<std::string, std::string>> items = {{"Rate:", "10"}, {"Mode:", "Fast"}};
    EXPECT_EQ(parsed.items, items);
    // Items end at the first empty field.
    EXPECT_EQ(ParseCommandParamText("Setup;Rate:10;").items.size(), 1u);
}

TEST(ChannelTableQuickNotes, OpcItemTextHoldsThreeFields) {
    EXPECT_EQ(BuildOpcItemText("host", "Srv.1", "Tag.A"), "host;Srv.1;Tag.A");
    // Filled with "x" so that an output the split fails to write would show.
    std::string first = "x", server = "x", item = "x";
    SplitOpcItemText("host;Srv.1;Tag.A", first, server, item);
    EXPECT_EQ(first + "|" + server + "|" + item, "host|Srv.1|Tag.A");
    // An empty text has to clear all three outputs; otherwise the parts of the item split before
    // would remain.
    SplitOpcItemText("", first, server, item);
    EXPECT_EQ(first + "|" + server + "|" + item, "||");
}

} // namespace
