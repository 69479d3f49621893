// The channel list: adding and updating by name, the archive forms (in place, with
// histories), the text import and the list's travel between instances.
#include "core/object_clone.h"
#include "platform/archive.h"
#include "tests/channels/channel_fixture.h"

namespace {

// Exercises a channel list both as the live list of a connection and as a loose one that carries
// settings. Most archive tests fill a loose list, turn it into bytes with Store and load these
// into another list. The plain form matches channels by name and keeps the objects and their
// histories, while the form with history replaces them. A load that fails midway must leave the
// target as it was. Readings are stamped with this base time plus their own number, so larger
// numbers are newer.
constexpr double kT0 = 1.7e9;

class ChannelListTest : public ChannelFixture {
protected:
    // Stores a reading without a connection. Its time follows from its number: 2 is stamped
    // 1700000002, so points added in rising order are also in order of time.
    static void AddPoint(CChannel& channel, double number) {
        CValue value;
        value.SetNumber(number, kT0 + number);
        channel.AddToHistory(value, 1, nullptr);
    }
    // Walks the list until GetChannelAt fails, so the result shows both the order and the number
    // of the channels.
    static std::vector<std::string> Names(CChannelList& list) {
        std::vector<std::string> names;
        CChannel* channel = nullptr;
        for (int i = 0; list.GetChannelAt(i, channel); ++i)
            names.push_back(channel->Name);
        return names;
    }
    // An archive made without bytes stores and one made from bytes loads, so the tests use the
    // same Serialize call for both directions.
    static std::vector<uint8_t> Store(CChannelList& list, bool withHistory = false) {
        CArchive ar;
        if (withHistory)
            list.SerializeWithHistory(ar);
        else
            list.Serialize(ar);
        return ar.TakeBytes();
    }
};

TEST_F(ChannelListTest, AddOrUpdateFindsNamesWithoutCaseAndTrailingBlanks) {
    CChannelList& list = m_local->GetChannelList();
    CChannel& tank = AddChannel(*m_local, "Tank");
    AddPoint(tank, 1);
    // Adding the channel and its point comes first, so the flag is cleared here for the check at
    // the end to speak of the update alone.
    m_doc.SetModifiedFlag(0);

    CChannel source;
    source.Name = "TANK  ";
    source.strConversion = "Volts ";
    source.HistoryLength = 10;
    EXPECT_EQ(list.AddOrUpdateChannel(source, "Local"), 1);
    EXPECT_EQ(source.Name, "TANK") << "the source is trimmed";
    EXPECT_EQ(list.GetCount(), 1u);
    // The match ignores case, but the spelling of the source is taken over. The tank reference
    // stays usable because the existing object is updated and not exchanged.
    EXPECT_EQ(tank.Name, "TANK");
    EXPECT_EQ(tank.strConversion, "Volts");
    EXPECT_EQ(tank.HistoryLength, 10u);
    EXPECT_EQ(tank.History.GetRows(), 1u) << "an update keeps the history";
    // The source belongs to no list, so the update must not carry its parent over to the channel
    // in the list.
    EXPECT_EQ(tank.GetTreeParent(), &list);
    EXPECT_EQ(m_doc.IsModified(), 1);

    CChannel blank;
    blank.Name = "   ";
    // Nothing remains of a name made of blanks once it is trimmed, and a channel without a name is
    // refused.
    EXPECT_EQ(list.AddOrUpdateChannel(blank, "Local"), 0);
    EXPECT_EQ(list.GetChannelGroupAt(5), "");
    EXPECT_EQ(list.RemoveChannel("tank "), 1);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(ChannelListTest, ArchiveLoadsInPlace) {
    CChannelList stored;
    CChannel a, b;
    a.Name = "A";
    b.Name = "B";
    b.HistoryLength = 55;
    stored.AddOrUpdateChannel(a, "");
    stored.AddOrUpdateChannel(b, "");
    const std::vector<uint8_t> bytes = Store(stored);
    // The comparison below reads ten bytes from the start, so a shorter result has to end the test
    // here.
    ASSERT_GE(bytes.size(), 10u);
    // Fixes the start of the stored form byte by byte. A change made to storing and loading alike
    // would pass every round trip and show only here.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 1, 'A'}));

    CChannelList& list = m_local->GetChannelList();
    // B is in both lists and must be kept, C is only in the live list and must go, and A is only
    // in the stored one and must be added.
    CChannel& keptB = AddChannel(*m_local, "B");
    AddPoint(keptB, 4);
    AddChannel(*m_local, "C");
    CArchive ar(bytes);
    list.Serialize(ar);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B"})) << "in the stored order";
    CChannel* found = nullptr;
    ASSERT_TRUE(list.FindChannel("B", found));
    EXPECT_EQ(found, &keptB) << "the same channel object, loaded in place";
    EXPECT_EQ(keptB.HistoryLength, 55u);
    EXPECT_EQ(keptB.History.GetRows(), 1u);
}

// A list that starts empty (a document being opened) ends as the in-place load leaves a
// list of other channels: every entry, a repeated name too, in stored order, the unnamed
// dropped, and found by name.
TEST_F(ChannelListTest, EmptyListTakesWhatTheInPlaceLoadTakes) {
    CChannelList stored;
    for (const char* name : {"A", "Second", "Unnamed", "B"}) {
        CChannel channel;
        channel.Name = name;
        stored.AddOrUpdateChannel(channel, "");
    }
    CChannel* channel = nullptr;
    ASSERT_TRUE(stored.GetChannelAt(1, channel));
    // The names are changed only after adding, because AddOrUpdateChannel would merge "a" into "A"
    // and refuse an empty name. This way the archive gets a repeated and an unnamed entry.
    channel->Name = "a";
    ASSERT_TRUE(stored.GetChannelAt(2, channel));
    channel->Name = "";
    const std::vector<uint8_t> bytes = Store(stored);

    CChannelList empty;
    CArchive fresh(bytes);
    empty.Serialize(fresh);
    CChannelList& inPlace = m_local->GetChannelList();
    AddChannel(*m_local, "Other");
    CArchive again(bytes);
    inPlace.Serialize(again);
    // Four entries are stored and three arrive: the repeated name stays as its own channel and the
    // unnamed one is dropped.
    const std::vector<std::string> expected{"A", "a", "B"};
    EXPECT_EQ(Names(empty), expected);
    EXPECT_EQ(Names(inPlace), expected);
    for (CChannelList* list : {&empty, &inPlace}) {
        int index = -1;
        ASSERT_TRUE(list->FindChannel("b", channel, &index));
        // B was stored at index 3 and is found at 2, so the lookup has to follow the list as it is
        // after the unnamed entry was dropped.
        EXPECT_EQ(index, 2);
        ASSERT_TRUE(list->FindChannel("A", channel, &index));
        EXPECT_EQ(index, 0) << "the first of a repeated name";
    }
}

TEST_F(ChannelListTest, DamagedArchiveLeavesTheListAsItWas) {
    CChannelList stored;
    CChannel a;
    a.Name = "A";
    stored.AddOrUpdateChannel(a, "");
    std::vector<uint8_t> bytes = Store(stored);
    // Cutting the last three bytes lets the load start well and fail near the end, after part of
    // the data has been read. The list may therefore be changed only once everything has been
    // read.
    bytes.resize(bytes.size() - 3);

    CChannelList& list = m_local->GetChannelList();
    AddChannel(*m_local, "Kept");
    CArchive ar(bytes);
    EXPECT_ANY_THROW(list.Serialize(ar));
    EXPECT_EQ(Names(list), std::vector<std::string>{"Kept"});

    // The form with history must hold to the same rule, although it replaces the channels when it
    // succeeds.
    std::vector<uint8_t> withHistory = Store(stored, true);
    withHistory.resize(withHistory.size() - 3);
    CArchive history(withHistory);
    EXPECT_ANY_THROW(list.SerializeWithHistory(history));
    EXPECT_EQ(Names(list), std::vector<std::string>{"Kept"});
}

TEST_F(ChannelListTest, WithHistoryFormReplacesTheChannels) {
    CChannelList stored;
    CChannel a;
    a.Name = "A";
    stored.AddOrUpdateChannel(a, "");
    CChannel* storedA = nullptr;
    stored.FindChannel("A", storedA);
    AddPoint(*storedA, 1);
    AddPoint(*storedA, 2);
    const std::vector<uint8_t> bytes = Store(stored, true);

    CChannelList& list = m_local->GetChannelList();
    AddChannel(*m_local, "Old");
    CArchive ar(bytes);
    list.SerializeWithHistory(ar);
    EXPECT_EQ(Names(list), std::vector<std::string>{"A"});
    CChannel* loaded = nullptr;
    ASSERT_TRUE(list.FindChannel("A", loaded));
    EXPECT_EQ(loaded->History.GetRows(), 2u);
    // Loading the rows also has to mark the channel as having data, although no reading came in
    // through NewData.
    EXPECT_EQ(loaded->HasData, 1);
    EXPECT_EQ(loaded->History.GetNumber(), 2);
}

TEST_F(ChannelListTest, TextImport) {
    CChannelList& list = m_local->GetChannelList();
    CChannel& existing = AddChannel(*m_local, "Flow");
    existing.HistoryLength = 99;
    // The fields are name, device id, device number, I/O type, channel, timing, offset, specifier
    // and group. The second line has no name and is skipped, and the third stops after the
    // channel, which is allowed.
    list.AddChannelsFromText("Flow,3,1,2,4,2.5,0.5,spec,Pumps\r\n,1,1\r\nLevel,1,0,0,7", "Local");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Flow", "Level"}));
    EXPECT_EQ(existing.DeviceId, 3);
    EXPECT_EQ(existing.DeviceNumber, 1u);
    EXPECT_EQ(existing.IOType, 2);
    EXPECT_EQ(existing.Channel, 4u);
    EXPECT_EQ(existing.Timing, 2.5);
    EXPECT_EQ(existing.Offset, 0.5);
    EXPECT_EQ(existing.strSpecifier, "spec");
    EXPECT_EQ(existing.strGroup, "Pumps");
    EXPECT_EQ(existing.HistoryLength, 3600u) << "settings not in the line return to the defaults";
    CChannel* level = nullptr;
    ASSERT_TRUE(list.FindChannel("Level", level)) << "a last line without a line end is read";
    EXPECT_EQ(level->Channel, 7u);

    std::vector<std::string> groups{"Earlier"};
    list.GetGroupNames(groups);
    // The names are added after what the vector already holds. Level has no group, so the empty
    // name is listed as well.
    EXPECT_EQ(groups, (std::vector<std::string>{"Earlier", "Pumps", ""}));
}

TEST_F(ChannelListTest, ShouldSendDropsChannelsThatDoNotBroadcast) {
    CChannelList list;
    CChannel a, b;
    a.Name = "A";
    a.Broadcast = 0;
    b.Name = "B";
    list.AddOrUpdateChannel(a, "");
    list.AddOrUpdateChannel(b, "");
    // ShouldSend answers and changes the list in the same call: A is removed and the answer is 1
    // because B remains. With nothing left, as below, it is 0.
    EXPECT_EQ(list.ShouldSend(), 1);
    EXPECT_EQ(Names(list), std::vector<std::string>{"B"});

    CChannelList silent;
    silent.AddOrUpdateChannel(a, "");
    EXPECT_EQ(silent.ShouldSend(), 0);
}

TEST_F(ChannelListTest, ListsTravelBetweenInstances) {
    CChannelList sent;
    CChannel a, b;
    a.Name = "A";
    b.Name = "B";
    b.Timing = 5;
    sent.AddOrUpdateChannel(a, "");
    sent.AddOrUpdateChannel(b, "");

    // Received from a linked instance: its connection's list becomes a copy, marked remote.
    sent.ApplyReceived(m_remote);
    EXPECT_EQ(Names(m_remote->GetChannelList()), (std::vector<std::string>{"A", "B"}));
    CChannel* remoteA = nullptr;
    ASSERT_TRUE(m_remote->GetChannelList().FindChannel("A", remoteA));
    EXPECT_EQ(remoteA->IsLocal, 0);

    // Sent to this instance: the Local list is loaded in place, the timing groups are
    // rebuilt and the new list goes to every linked instance.
    CChannel& localB = AddChannel(*m_local, "B");
    AddPoint(localB, 3);
    AddChannel(*m_local, "Gone");
    // Setting up the lists may have left entries, and the check at the end allows only the one
    // send that Execute causes.
    CHandOffLog::Get().Take();
    sent.Execute();
    EXPECT_EQ(Names(m_local->GetChannelList()), (std::vector<std::string>{"A", "B"})) << "in the sender's order";
    EXPECT_EQ(localB.Timing, 5);
    // The incoming list has no readings for B, so the row added above survives only because the
    // channel is loaded in place.
    EXPECT_EQ(localB.History.GetRows(), 1u);
    EXPECT_EQ(localB.IsLocal, 1);
    // The count covers the whole test, so the list received from the linked instance must not have
    // caused a rebuild of the timing groups.
    EXPECT_EQ(m_doc.GetTimingManager().GetRebuildCount(), 1u);
    EXPECT_EQ(CHandOffLog::Get().Take(), std::vector<std::string>{"send CChannelList"});
}

TEST_F(ChannelListTest, CopiesAndLookups) {
    CChannelList& list = m_local->GetChannelList();
    CChannel& a = AddChannel(*m_local, "A", 2, 5);
    a.strSpecifier = "x";
    a.ModbusRegister = 9;
    CChannel target;
    EXPECT_EQ(list.CopyChannelByName("a", target), 1);
    EXPECT_EQ(target.Name, "A");
    EXPECT_EQ(m_local->HasChannel("A"), 1);
    EXPECT_EQ(m_local->HasChannel("B"), 0);
    std::string name, specifier;
    EXPECT_EQ(list.GetChannelNameAndSpecifier(0, name, specifier), 1);
    EXPECT_EQ(specifier, "x");
    int index = -1;
    // The search includes the start index: from 0 it finds the channel at 0, and from 1 it finds
    // nothing. A caller can step through channels that share a register by going on from the index
    // after the last hit.
    EXPECT_EQ(list.FindChannelByRegisterFrom(9, 0, index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.FindChannelByRegisterFrom(9, 1, index), 0);
    EXPECT_EQ(list.GetChannelNameByIOFlags(0, 1, name), 1);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(list.RemoveChannelByAddress(2, 0, 0, 5), 1);
    EXPECT_EQ(list.GetCount(), 0u);
}

} // namespace
