/*
 * Stores channels into archives, loads them back and checks the bytes and fields that result. One
 * Serialize method does both directions: an archive made empty stores, and one made from bytes
 * loads. Older layouts are written by hand, field by field, so that the loader is tested against
 * them and not just against its own output. The tests also hold the loader to two rules: a field
 * the version does not carry keeps its value, with Nubrava as the exception, and a load that fails
 * changes nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "core/object_registry.h"
#include "core/scrambler.h"
#include "platform/archive.h"
#include "platform/archive_exception.h"
#include "sequences/sequence.h"
#include "tests/graphs/graph_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// TakeBytes hands over what Serialize wrote, so two channels can be compared by comparing their
// stored bytes.
std::vector<uint8_t> Store(CChannel& channel) {
    CArchive ar;
    channel.Serialize(ar);
    return ar.TakeBytes();
}

// Checking that no bytes are left catches a loader that skips a field at the end; one that reads
// too far throws instead. The bytes come by value, so a caller can go on using its own copy.
void Load(CChannel& channel, std::vector<uint8_t> bytes) {
    CArchive ar(std::move(bytes));
    channel.Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

// Writes a channel archive of any version with the fields that version carries.
struct SOldArchive {
    // The defaults here differ from those of a new channel, such as the group "Boiler" against
    // "Main" and the register 40001 against 0. That lets a test tell a loaded field from one that
    // was left alone.
    int32_t version = 10;
    std::string name = "Temp";
    std::string event;          // as the channel should hold it
    bool scrambleEvent = true;  // versions above 7 store it scrambled
    std::string group = "Boiler";
    uint32_t modbus = 40001;
    uint32_t persist = 500;
    int32_t nubrava = 1;
    int32_t nubravaHistory = 7;
    int32_t nubravaInterval = 5;

    // The order and the width of the writes are the format itself, so nothing here may be
    // reordered or change type. The explicit int32_t and uint32_t keep each number at four bytes.
    std::vector<uint8_t> Bytes() const {
        CArchive ar;
        ar << version;
        ar << name;
        // In order: DeviceId, DeviceNumber, IOType, Channel and HistoryLength.
        ar << int32_t{3} << uint32_t{4} << int32_t{5} << uint32_t{6} << uint32_t{100};
        ar << std::string("Scale");
        ar << int32_t{0} << 2.5 << 0.25;
        ar << std::string("spec");
        ar.WriteString(scrambleEvent ? ScrambleText(event, ScrambleKeys::kChannelEvent) : event);
        ar << std::string("note") << std::string("notes");
        // In order: Average, BroadcastInterval, the first reserved word and HistoryInterval.
        ar << uint32_t{4} << uint32_t{2} << int32_t{9} << uint32_t{3};
        // Each later version adds its fields at the end, so a version 1 record stops before the
        // group and a version 10 record has them all. Versions 3 and 4 also carry a graph, which
        // the test for them appends itself.
        if (version > 1) ar << group;
        if (version > 3) ar << modbus;
        if (version > 5) ar << int32_t{11};
        if (version > 6) ar << persist;
        if (version > 8) ar << nubrava << nubravaHistory;
        if (version > 9) ar << nubravaInterval;
        return ar.TakeBytes();
    }
};

} // namespace

TEST(ChannelArchive, NewChannelStoresTheVersion10FormWithItsDefaults) {
    CChannel channel;
    // Fixes the position and width of every field, so a reordered or resized one fails here even
    // if storing and loading still agree with each other.
    const std::vector<uint8_t> expected = {
        0x0A, 0x00, 0x00, 0x00,                         // version 10
        0x00,                                           // Name ""
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // DeviceId, DeviceNumber, IOType, Channel
        0x10, 0x0E, 0x00, 0x00,                         // HistoryLength 3600
        0x04, 'N', 'o', 'n', 'e',                       // strConversion
        0x01, 0x00, 0x00, 0x00,                         // Broadcast 1
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                   // Timing 1.0
        0, 0, 0, 0, 0, 0, 0, 0,                         // Offset 0.0
        0x00,                                           // strSpecifier
        0x00,                                           // strEvent (scrambled, empty)
        0x00, 0x00,                                     // strQuickNote2, strNotes
        0, 0, 0, 0,                                     // Average 0
        1, 0, 0, 0,                                     // BroadcastInterval 1
        1, 0, 0, 0,                                     // reserved word 1
        1, 0, 0, 0,                                     // HistoryInterval 1
        0x04, 'M', 'a', 'i', 'n',                       // strGroup
        0, 0, 0, 0,                                     // ModbusRegister
        0, 0, 0, 0,                                     // reserved word 2
        0, 0, 0, 0,                                     // PersistAmount
        0, 0, 0, 0,                                     // Nubrava
        0xFF, 0xFF, 0xFF, 0xFF,                         // NubravaHistory -1
        1, 0, 0, 0,                                     // NubravaInterval 1
    };
    EXPECT_EQ(Store(channel), expected);
    EXPECT_EQ(channel.IsLocal, 1);
    EXPECT_EQ(channel.HasData, 0);
    // Both words start at values other than the expected ones, so the test passes only if GetLatch
    // writes both of them.
    uint32_t latchWord1 = 0, latchWord2 = 1;
    EXPECT_EQ(channel.GetLatch(latchWord1, latchWord2), "");
    EXPECT_EQ(latchWord1, 134u);
    EXPECT_EQ(latchWord2, 0u);
    EXPECT_EQ(channel.EventSequence().GetNoStatus(), 1);
}

// The order of the table is checked along with the names and kinds, so a new member put in the
// middle fails this test.
TEST(ChannelArchive, RegistersItsScriptMembersInOrder) {
    CChannel channel;
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"PersistAmount", 6},    {"ModbusRegister", 6}, {"HistoryLength", 6},     {"HistoryInterval", 6},
        {"strConversion", 10},   {"Broadcast", 8},      {"Nubrava", 8},           {"NubravaHistory", 2},
        {"NubravaInterval", 2},  {"BroadcastInterval", 6}, {"Average", 6},        {"DeviceNumber", 6},
        {"Channel", 6},          {"Timing", 1},         {"Offset", 1},            {"strSpecifier", 10},
        {"strQuickNote2", 10},   {"strNotes", 10},      {"strGroup", 10},         {"strEvent", 10},
        {"strDevice", 13},       {"strIOType", 13},
    };
    const auto* table = channel.GetMemberTable();
    ASSERT_NE(table, nullptr);
    // Stops the test on a different size, since the loop below indexes the table by the expected
    // count.
    ASSERT_EQ(table->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*table)[i].name, expected[i].first);
        EXPECT_EQ((*table)[i].kind, expected[i].second) << expected[i].first;
    }
    // The variables point at the channel's own fields.
    double timing = 0;
    // A write by name must appear in the field, and a read by name must give the field's value.
    ASSERT_TRUE(channel.SetMemberNumber("HistoryLength", 25));
    EXPECT_EQ(channel.HistoryLength, 25u);
    ASSERT_TRUE(channel.GetMemberNumber("Timing", timing));
    EXPECT_EQ(timing, 1.0);
}

TEST(ChannelArchive, StoredAndLoadedSettingsAreEqualWhateverBytesTheEventScramblesTo) {
    // An event text whose scrambled form holds every byte value, zero included.
    std::string scrambled;
    // Working back from the scrambled bytes gives an event that covers all 256 values. A zero byte
    // would cut the text short if it were handled as a C string, and 256 characters are one more
    // than a single length byte can count.
    for (int b = 0; b < 256; ++b)
        scrambled += static_cast<char>(b);
    const std::string event = UnscrambleText(scrambled, ScrambleKeys::kChannelEvent);
    ASSERT_EQ(ScrambleText(event, ScrambleKeys::kChannelEvent), scrambled);

    CChannel source;
    // Every setting gets a value other than its default. A field lost on the way would come back
    // as the default and make the second stored form differ from the first.
    source.Name = "Flow";
    source.DeviceId = -7;
    source.DeviceNumber = 2;
    source.IOType = 9;
    source.Channel = 12;
    source.HistoryLength = 77;
    source.strConversion = "Volts";
    source.Broadcast = 0;
    source.Timing = 0.125;
    source.Offset = 0.5;
    source.strSpecifier = "s";
    source.strEvent = event;
    source.strQuickNote2 = "q";
    source.strNotes = "n";
    source.Average = 3;
    source.BroadcastInterval = 4;
    source.Reserved1 = 8;
    source.HistoryInterval = 5;
    source.strGroup = "Tank";
    source.ModbusRegister = 40010;
    source.Reserved2 = 6;
    source.PersistAmount = 1000;
    source.Nubrava = 1;
    source.NubravaHistory = 9;
    source.NubravaInterval = 10;

    const std::vector<uint8_t> bytes = Store(source);
    CChannel loaded;
    Load(loaded, bytes);
    EXPECT_EQ(loaded.strEvent, event);
    EXPECT_EQ(Store(loaded), bytes); // every other setting came back too
    EXPECT_EQ(loaded.Name, "Flow");
    EXPECT_EQ(loaded.Reserved2, 6);
}

TEST(ChannelArchive, OlderVersionsReadWhatTheyCarryAndKeepTheRest) {
    struct Case {
        int32_t version;
        std::string group;
        uint32_t modbus, persist;
        int32_t nubrava, nubravaHistory, nubravaInterval;
    };
    // Expected values for a new channel loading each version (defaults where absent).
    const std::vector<Case> cases = {
        {1, "Main", 0, 0, 0, -1, 1},         {2, "Boiler", 0, 0, 0, -1, 1},
        {5, "Boiler", 40001, 0, 0, -1, 1},   {6, "Boiler", 40001, 0, 0, -1, 1},
        {7, "Boiler", 40001, 500, 0, -1, 1}, {8, "Boiler", 40001, 500, 0, -1, 1},
        {9, "Boiler", 40001, 500, 1, 7, 1},  {10, "Boiler", 40001, 500, 1, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SOldArchive old;
        old.version = c.version;
        old.event = "x = 1";
        old.scrambleEvent = c.version > 7;
        CChannel channel;
        Load(channel, old.Bytes());
        EXPECT_EQ(channel.Name, "Temp");
        EXPECT_EQ(channel.DeviceId, 3);
        EXPECT_EQ(channel.HistoryLength, 100u);
        EXPECT_EQ(channel.Timing, 2.5);
        EXPECT_EQ(channel.HistoryInterval, 3u);
        EXPECT_EQ(channel.strGroup, c.group);
        EXPECT_EQ(channel.ModbusRegister, c.modbus);
        EXPECT_EQ(channel.Reserved2, c.version > 5 ? 11 : 0);
        EXPECT_EQ(channel.PersistAmount, c.persist);
        EXPECT_EQ(channel.Nubrava, c.nubrava);
        EXPECT_EQ(channel.NubravaHistory, c.nubravaHistory);
        EXPECT_EQ(channel.NubravaInterval, c.nubravaInterval);
        // Events from versions 1 and 2 are wrapped in beginseq() on loading, so "x = 1" becomes
        // "beginseq(x = 1)".
        EXPECT_EQ(channel.strEvent, c.version < 3 ? "beginseq(x = 1)" : "x = 1");
    }
}

TEST(ChannelArchive, EventTextRulesOfTheOldestAndNewestVersions) {
    // Version 2: an empty event stays empty.
    {
        SOldArchive old;
        old.version = 2;
        old.scrambleEvent = false;
        CChannel channel;
        // The old text shows that the load replaces the event, and that an empty one is not
        // wrapped into "beginseq()".
        channel.strEvent = "before";
        Load(channel, old.Bytes());
        EXPECT_EQ(channel.strEvent, "");
    }
    // Above version 10 the event is a plain text field, still unscrambled after reading.
    {
        SOldArchive old;
        // The highest limit in Bytes is version > 9, so version 11 writes the same fields as
        // version 10.
        old.version = 11;
        old.event = "beep()";
        CChannel channel;
        Load(channel, old.Bytes());
        EXPECT_EQ(channel.strEvent, "beep()");
        EXPECT_EQ(channel.NubravaInterval, 5);
    }
}

TEST(ChannelArchive, LoadingInPlaceKeepsFieldsTheVersionDoesNotCarry) {
    CChannel channel;
    // These values match neither a new channel's defaults nor the ones in SOldArchive, so both a
    // reset and a wrong read would show.
    channel.PersistAmount = 42;
    channel.NubravaInterval = 8;
    channel.Nubrava = 1;
    channel.strGroup = "Kept";
    SOldArchive old;
    old.version = 1;
    old.scrambleEvent = false;
    Load(channel, old.Bytes());
    EXPECT_EQ(channel.PersistAmount, 42u);
    EXPECT_EQ(channel.NubravaInterval, 8);
    EXPECT_EQ(channel.strGroup, "Kept");
    EXPECT_EQ(channel.Nubrava, 0); // versions below 9 always clear it
}

TEST(ChannelArchive, VersionsWithAnEmbeddedGraphReadItAndDropIt) {
    CObjectRegistry registry; // the graph's component record reads its functions through it
    // The format version holds until the end of the test, so it covers both loads in each round
    // and fits the graph bytes appended below.
    CFormatVersionScope format(12);
    for (int32_t version : {3, 4}) {
        SCOPED_TRACE(version);
        SOldArchive old;
        old.version = version;
        old.event = "x = 1";
        old.scrambleEvent = false;
        std::vector<uint8_t> bytes = old.Bytes();
        const Bytes graph = NewGraphFormat12Bytes();
        // The graph follows the last field of the version: the group in version 3, the Modbus
        // register in version 4.
        bytes.insert(bytes.end(), graph.begin(), graph.end());

        CChannel channel;
        Load(channel, bytes); // every byte, the graph's included
        EXPECT_EQ(channel.Name, "Temp");
        EXPECT_EQ(channel.strGroup, "Boiler");
        EXPECT_EQ(channel.ModbusRegister, version == 4 ? 40001u : 0u);
        EXPECT_EQ(channel.strEvent, "x = 1");

        // A graph cut short fails the load, which changes nothing.
        bytes.resize(bytes.size() - 3);
        CChannel cut;
        cut.Name = "Mine";
        // Serialize is called directly because the exception itself is what the test expects.
        CArchive ar(std::move(bytes));
        EXPECT_THROW(cut.Serialize(ar), CArchiveException);
        EXPECT_EQ(cut.Name, "Mine");
    }
}

TEST(ChannelArchive, ShortArchivesFailAndChangeNothing) {
    SOldArchive old;
    std::vector<uint8_t> bytes = old.Bytes();
    // Two of the last field's four bytes remain, so everything before it can be read.
    // HistoryLength must still be the default 3600 and not the archive's 100.
    bytes.resize(bytes.size() - 2); // cut inside NubravaInterval
    CChannel channel;
    channel.Name = "Mine";
    CArchive ar(std::move(bytes));
    EXPECT_THROW(channel.Serialize(ar), CArchiveException);
    EXPECT_EQ(channel.Name, "Mine");
    EXPECT_EQ(channel.HistoryLength, 3600u);
}

TEST(ChannelArchive, CopiesCarrySettingsOnlyAndTheName) {
    CChannel source;
    source.Name = "Source";
    source.HistoryLength = 12;
    source.strEvent = "a = 2";
    CValue point;
    point.SetNumber(1.5, 1000.0);
    source.SetHistory(point);

    CChannel target;
    target.Name = "Target";
    target.SetHistory(point);
    // The target's current value becomes 9.0, unlike the source's 1.5, so a copy that took over
    // live data would be seen. The broadcast counter is set for the same reason.
    target.History.SetNumber(9.0, 2000.0);
    target.BroadcastCounter = 4;
    target.CopyFrom(source);
    EXPECT_EQ(target.Name, "Source");
    EXPECT_EQ(target.HistoryLength, 12u);
    EXPECT_EQ(target.strEvent, "a = 2");
    EXPECT_EQ(target.History.GetNumber(), 9.0);
    EXPECT_EQ(target.BroadcastCounter, 4);

    // CopyTo works the other way round under the same rule: a new channel gets the settings but
    // stays without data, though the source has a point.
    CChannel other;
    source.CopyTo(other);
    EXPECT_EQ(other.Name, "Source");
    EXPECT_EQ(other.HasData, 0);
    EXPECT_EQ(other.GetHistoryCount(), 0u);
}

TEST(ChannelArchive, WithHistoryFormCarriesTheHistoryAndSetsHasData) {
    CChannel source;
    source.Name = "H";
    CValue rows;
    // The rows run from newest to oldest, with 3 at time 30 first, which is why the loaded
    // channel's current value is 3.0.
    const std::vector<double> numbers = {3, 2, 1};
    const std::vector<double> times = {30, 20, 10};
    rows.SetFromDoubleArrays(numbers, 3, 1, 1, &times);
    source.SetHistory(rows);
    EXPECT_EQ(source.GetHistoryCount(), 3u);

    CArchive store;
    // This form has to be read with the same method that wrote it, as it holds the history in
    // addition to the settings.
    source.SerializeWithHistory(store);
    CChannel loaded;
    CArchive load(store.TakeBytes());
    loaded.SerializeWithHistory(load);
    EXPECT_EQ(loaded.Name, "H");
    EXPECT_EQ(loaded.HasData, 1);
    EXPECT_EQ(loaded.GetHistoryCount(), 3u);
    EXPECT_EQ(loaded.History.GetNumber(), 3.0);

    // An empty stored history clears HasData.
    CChannel empty;
    CArchive store2;
    empty.SerializeWithHistory(store2);
    CArchive load2(store2.TakeBytes());
    // Loads into the channel that already has three points, so the test sees them being removed
    // and not merely absent.
    loaded.SerializeWithHistory(load2);
    EXPECT_EQ(loaded.HasData, 0);
    EXPECT_EQ(loaded.GetHistoryCount(), 0u);
}

TEST(ChannelArchive, AnArchiveRecreatesAChannelByClassName) {
    CChannel channel;
    channel.Name = "ByName";
    CArchive store;
    // WriteObject records the class along with the fields, so ReadObject can create the right
    // object without being given one.
    store.WriteObject(&channel);
    CArchive load(store.TakeBytes());
    // The object is newly created and belongs to the caller, so the unique_ptr frees it. The cast
    // gives null if another class came back, which ends the test before the name is read.
    std::unique_ptr<CObject> object(load.ReadObject(KV_RUNTIME_CLASS(CChannel)));
    auto* loaded = dynamic_cast<CChannel*>(object.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Name, "ByName");
}
