// The road of new data: history, then the hand-offs in their order and with their
// conditions, averaging, and script assignments that become output commands.
#include <future>
#include <tuple>

#include "comm/modbus_slave_registers.h"
#include "document/command_set_data.h"
#include "tests/channels/channel_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Feeds readings and assignments into channels, channel lists and connections and checks what
// comes out at the other end. The results are read from the channel's history, from the DDE and
// alert queues, from the cloud connector's queue through Posted, from the pending commands and
// from CHandOffLog. The log is shared by the whole process and is filled by observers that the
// fixture installs before each test. Take empties it, so each expectation covers only what
// happened since the previous Take. A test that sets its own observer replaces the fixture's, and
// the usual entries then appear only if the new observer adds them.
class ChannelEntryTest : public ChannelFixture {};

TEST_F(ChannelEntryTest, NewDataRunsEveryHandOffInOrder) {
    m_doc.SetDdeEnabled(1);
    // Posted returns an empty list while there is no current connector, so the cloud object has to
    // be initialized before the value arrives.
    m_doc.GetNubravaObject().Initialize("cloud");
    CChannel& channel = AddChannel(*m_local, "A");
    channel.ModbusRegister = 7;
    channel.Nubrava = 1;
    channel.strEvent = "beginseq(x)";

    // When the event runs, the earlier hand-offs have happened and the later ones not.
    CSequenceFunction::SetDueObserver([&](int, double, double) {
        double stored = 0;
        EXPECT_TRUE(GetModbusRegister(7, stored));
        EXPECT_EQ(stored, 5.0);
        EXPECT_EQ(channel.HasData, 1);
        EXPECT_EQ(channel.History.GetRows(), 1u);
        // The text is tag, value and quality. The last number follows the channel's
        // NubravaHistory, which is left at its default of -1 here.
        EXPECT_EQ(Posted(), (Log{"A 5 -1"}));
        // This observer has replaced the fixture's, so it must add the entry itself for the event
        // to show up in the order checked below.
        CHandOffLog::Get().Add("event");
    });
    CValue value;
    value.SetNumber(5, 1.7e9);
    channel.NewData(value, m_local);

    // The log is taken only after NewData returns, so it holds the whole order: the event,
    // logging, the alarm fire and reset passes, and the send to linked instances last.
    EXPECT_EQ(CHandOffLog::Get().Take(),
              (Log{"event", "log A", "fire", "reset", "send A"}));
    // The DDE item goes to its own queue and leaves no entry in the log, so it is checked
    // separately, with the reading's own time unchanged.
    const std::vector<SDdeItem> dde = DrainDdeQueue();
    ASSERT_EQ(dde.size(), 1u);
    EXPECT_EQ(dde[0].name, "A");
    EXPECT_FALSE(dde[0].isText);
    EXPECT_EQ(dde[0].number, 5.0);
    EXPECT_EQ(dde[0].time, 1.7e9);
}

TEST_F(ChannelEntryTest, AlarmPassesRunUnderTheConnectionLock) {
    CChannel& channel = AddChannel(*m_local, "A");
    // Counts the alarm events seen. Without it the test would pass even if the observer never ran.
    int passes = 0;
    // The alarm's event is sent from inside its pass.
    CBroadcaster::SetSendObserver([&](const CBroadcastable& object, int) {
        // Other objects are sent too, among them the channel's value record, and the lock rule
        // tested here is about the alarm passes only.
        if (!dynamic_cast<const CAlarmEvent*>(&object)) return;
        // Another thread cannot take the connection lock while the pass runs.
        auto other = std::async(std::launch::async, [&] {
            // The attempt is made from a second thread, since a lock that its owner may take again
            // would tell nothing on this one. It must not wait: this thread waits for the answer
            // while the connection lock is held, and a blocking Lock would leave both stuck.
            const bool taken = m_local->GetLock().TryLock();
            // If the lock was taken after all, it is released on the same thread, so that the
            // expectation fails instead of later steps hanging.
            if (taken) m_local->GetLock().Unlock();
            return taken;
        });
        EXPECT_FALSE(other.get());
        ++passes;
    });
    CValue value;
    value.SetNumber(1, 1.7e9);
    channel.NewData(value, m_local);
    // The fixture's alarm has "1" as both its conditions, so one reading gives one fire event and
    // one reset event.
    EXPECT_EQ(passes, 2);
}

TEST_F(ChannelEntryTest, HandOffConditions) {
    CChannel& quiet = AddChannel(*m_local, "Quiet");
    quiet.Broadcast = 0;
    CChannel& text = AddChannel(*m_local, "Text");

    // Broadcast 0 stores but publishes nothing; DDE only while the option is on.
    m_doc.SetDdeEnabled(1);
    CValue value;
    value.SetNumber(2, 1.7e9);
    quiet.AddToHistory(value, 1, m_local);
    EXPECT_EQ(quiet.History.GetRows(), 1u);
    EXPECT_TRUE(DrainDdeQueue().empty());

    CValue words;
    words.SetString("open", 1.7e9);
    text.AddToHistory(words, 1, m_local);
    std::vector<SDdeItem> dde = DrainDdeQueue();
    ASSERT_EQ(dde.size(), 1u);
    EXPECT_TRUE(dde[0].isText);
    EXPECT_EQ(dde[0].text, "open");

    m_doc.SetDdeEnabled(0);
    // The same channel and value produced a DDE item just before; only the option differs, so the
    // empty queue is due to it.
    text.AddToHistory(words, 1, m_local);
    EXPECT_TRUE(DrainDdeQueue().empty());
}

TEST_F(ChannelEntryTest, EventRunsForRemoteValuesOnlyWhenAskedTo) {
    CChannel& channel = AddChannel(*m_remote, "R");
    channel.strEvent = "beginseq(x)";
    CValue value;
    value.SetNumber(1, 1.7e9);
    channel.NewData(value, m_remote);
    // The event is set but does not run, because the value came in on the linked instance's
    // connection and the option is still off. The alarm passes and the send happen regardless.
    EXPECT_EQ(CHandOffLog::Get().Take(), (Log{"fire", "reset", "send R"})); // no log for a linked instance

    m_doc.SetDoRemoteChannelEvents(1);
    channel.NewData(value, m_remote);
    EXPECT_EQ(CHandOffLog::Get().Take(), (Log{"event", "fire", "reset", "send R"}));
}

TEST_F(ChannelEntryTest, FailedEventPostsItsErrorText) {
    CChannel& channel = AddChannel(*m_local, "A");
    channel.strEvent = "throw(\"C1234 broken event\")";
    CValue value;
    value.SetNumber(1, 1.7e9);
    channel.AddToHistory(value, 1, m_local);
    const std::vector<SAlertEntry> alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    // The text is searched for, not compared as a whole, so the alert may say more around the
    // script's own message.
    EXPECT_NE(alerts[0].text.find("C1234 broken event"), std::string::npos);
    // The failing script does not undo the reading: the channel still counts as having data.
    EXPECT_EQ(channel.HasData, 1);
}

TEST_F(ChannelEntryTest, CloudPostsEveryIntervalthValue) {
    m_doc.GetNubravaObject().Initialize("cloud");
    CChannel& posted = AddChannel(*m_local, "P");
    posted.Nubrava = 1;
    posted.NubravaInterval = 5;
    posted.NubravaHistory = 30;
    CChannel& off = AddChannel(*m_local, "Off");
    for (int i = 1; i <= 10; ++i) {
        CValue value;
    value.SetNumber(i, 1.7e9 + i);
        posted.AddToHistory(value, 1, m_local);
        off.AddToHistory(value, 1, m_local);
    }
    // The fifth and the tenth of ten readings are posted, each with the NubravaHistory of 30 as
    // its quality. The counter starts again at 0 after each post, and for a channel that does not
    // post it stays at 0.
    EXPECT_EQ(Posted(), (Log{"P 5 30", "P 10 30"}));
    EXPECT_EQ(posted.NubravaCounter, 0);
    EXPECT_EQ(off.NubravaCounter, 0);
}

TEST_F(ChannelEntryTest, AveragingGivesBlockMeans) {
    CChannel& channel = AddChannel(*m_local, "A");
    channel.Average = 3;
    // AddToAverage answers 0 while a block fills and 1 with the mean when it is full: (1+2+3)/3 =
    // 2, then (4+5+6)/3 = 5. The 0 for reading 4 shows that a new block starts from nothing and
    // that this is no sliding mean.
    const struct {
        double reading;
        int answer;
        double result;
    } steps[] = {{1, 0, 0}, {2, 0, 0}, {3, 1, 2}, {4, 0, 0}, {5, 0, 0}, {6, 1, 5}};
    for (const auto& step : steps) {
        double result = -1;
        EXPECT_EQ(channel.AddToAverage(step.reading, result), step.answer) << step.reading;
        if (step.answer) {
            EXPECT_EQ(result, step.result);
        }
    }

    CChannel& arrays = AddChannel(*m_local, "B");
    arrays.Average = 2;
    // The array form writes the means over the caller's array, element by element. The second call
    // turns {3, 4} into {(1+3)/2, (2+4)/2} = {2, 3}, and the fourth gives {6, 7}, free of the
    // first block.
    float first[] = {1, 2}, second[] = {3, 4}, third[] = {5, 6}, fourth[] = {7, 8};
    EXPECT_EQ(arrays.AddToAverageArray(2, first), 0);
    EXPECT_EQ(arrays.AddToAverageArray(2, second), 1);
    EXPECT_EQ(second[0], 2.0f);
    EXPECT_EQ(second[1], 3.0f);
    EXPECT_EQ(arrays.AddToAverageArray(2, third), 0);
    EXPECT_EQ(arrays.AddToAverageArray(2, fourth), 1);
    EXPECT_EQ(fourth[0], 6.0f);
    EXPECT_EQ(fourth[1], 7.0f);
}

TEST_F(ChannelEntryTest, ALatchKeepsTheSettingsOfTheLastStart) {
    CChannel& channel = AddChannel(*m_local, "L");
    // The second start passes an empty text and a zero word. They must replace "first" and 7 and
    // may not be taken as "keep the old setting".
    for (const auto& [text, word1, word2] : {std::tuple{"first", 7u, 9u}, std::tuple{"", 0u, 134u}}) {
        channel.StartLatch(text, word1, word2);
        // Both start at 1, a value that no start above passes, so an output that GetLatch leaves
        // unwritten is noticed.
        uint32_t kept1 = 1, kept2 = 1;
        EXPECT_EQ(channel.GetLatch(kept1, kept2), text);
        EXPECT_EQ(kept1, word1);
        EXPECT_EQ(kept2, word2);
    }
}

TEST_F(ChannelEntryTest, ListEntryPointsByAddressNameAndRegister) {
    CChannelList& list = m_local->GetChannelList();
    CChannel& first = AddChannel(*m_local, "First", 3, 1);
    CChannel& second = AddChannel(*m_local, "Second", 3, 1);
    first.Average = 2;
    second.Average = 5;

    CValue value;
    value.SetNumber(4, 1.7e9);
    // A reading by address goes to every channel with that address, unlike the averaging below,
    // which uses one channel only.
    list.AddDataByAddress(3, 0, 0, 1, value, 1, m_local);
    EXPECT_EQ(first.History.GetRows(), 1u);
    EXPECT_EQ(second.History.GetRows(), 1u);

    // Averaging by address uses the first match; no match passes the reading through.
    double result = 0;
    // The first channel averages over 2, so 1 and 3 complete a block with the mean 2. With the
    // second channel's length of 5 the next call would still answer 0.
    EXPECT_EQ(list.AverageByAddress(3, 0, 0, 1, 1, result), 0);
    EXPECT_EQ(list.AverageByAddress(3, 0, 0, 1, 3, result), 1);
    EXPECT_EQ(result, 2.0);
    // With no matching channel the answer is 1 and the reading comes back unchanged, so a caller
    // can go on with the result as if a block had been completed.
    EXPECT_EQ(list.AverageByAddress(9, 9, 9, 9, 7.5, result), 1);
    EXPECT_EQ(result, 7.5);
    EXPECT_EQ(list.AverageByName("Nobody", 8.5, result), 1);
    EXPECT_EQ(result, 8.5);

    std::string name, conversion;
    uint32_t interval = 0;
    EXPECT_EQ(list.GetChannelInfoByAddress(3, 0, 0, 1, name, conversion, interval), 1);
    EXPECT_EQ(name, "First");
    EXPECT_EQ(conversion, "None");

    second.ModbusRegister = 40;
    // No channel has register 41, so the second channel must still have just the row it got by
    // address.
    list.SetDataByModbusRegister(41, 1.0, m_local);
    EXPECT_EQ(second.History.GetRows(), 1u);
    list.SetDataByModbusRegister(40, 9.0, m_local);
    ASSERT_EQ(second.History.GetRows(), 2u);
    EXPECT_EQ(second.History.GetNumber(), 9.0);
    // The call passes no time, so the stored one is set on the way; the bound only tells a real
    // clock time from zero or a small number.
    EXPECT_GT(second.History.GetTime(), 1e8);

    EXPECT_EQ(list.AddBroadcastCount("second ", 3), 3);
    EXPECT_EQ(list.AddBroadcastCount("Nobody", 3), 0);
}

TEST_F(ChannelEntryTest, ReceivedRecordGoesToTheChannelOfItsNameOnly) {
    CChannel& named = AddChannel(*m_remote, "Named");
    CChannel& other = AddChannel(*m_remote, "Other"); // same default address
    CValue value;
    value.SetNumber(3, 1.7e9);
    // The trailing blanks must not keep the name from matching. A delivery by address would also
    // reach the other channel, since both have the same one.
    CValueData record("Named  ", value);
    m_remote->AddValueData(record, value);
    EXPECT_EQ(named.History.GetRows(), 1u);
    EXPECT_EQ(other.History.GetRows(), 0u);
}

TEST_F(ChannelEntryTest, AssignmentToALocalChannelIssuesOneOutputCommand) {
    CChannel& channel = AddChannel(*m_local, "Out", 4, 2);
    // Device id 4, device number 1, I/O type 3 and channel 2 are all different, so a command that
    // swaps two of them fails below.
    channel.DeviceNumber = 1;
    channel.IOType = 3;
    CChannelSpecifier spec;
    spec.SetText("Out");
    CValue value;
    value.SetNumber(12, 0);
    std::string error;
    EXPECT_EQ(m_local->GetChannelList().SetChannelBySpecifier(spec, value, m_local, error), 1);

    // The assignment asks for an output and does not count as a reading: history and HasData stay
    // untouched, and the value travels only in the command.
    EXPECT_EQ(channel.History.GetRows(), 0u);
    EXPECT_EQ(channel.HasData, 0);
    const auto pending = m_doc.GetConnectionList().GetPendingCommands();
    ASSERT_EQ(pending.size(), 1u);
    const auto* command = dynamic_cast<const CCommandSetData*>(pending[0]);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetChannelName(), "Out");
    EXPECT_EQ(command->GetDeviceId(), 4);
    EXPECT_EQ(command->GetDeviceNumber(), 1u);
    EXPECT_EQ(command->GetIOType(), 3);
    EXPECT_EQ(command->GetChannel(), 2u);
    EXPECT_EQ(command->GetFlag(), 0); // the queued copy has the queue flag clear
    EXPECT_EQ(command->GetTargetThread(), CConnectionList::CurrentThreadId());
    CValue sent;
    sent.Copy(command->GetValue());
    EXPECT_EQ(sent.GetNumber(), 12.0);

    // The calling thread runs (and drops) its commands when its statement completes.
    m_doc.GetConnectionList().ExecutePendingCommands();
    EXPECT_TRUE(m_doc.GetConnectionList().GetPendingCommands().empty());
}

TEST_F(ChannelEntryTest, AssignmentToAMemberPassesOnTheChannelsAnswer) {
    CChannel& channel = AddChannel(*m_local, "Out");
    CChannelList& list = m_local->GetChannelList();
    std::string error;
    CValue length;
    length.SetNumber(50, 0);
    CChannelSpecifier member;
    member.SetText("Out.HistoryLength");
    // A member is set on the channel at once. The check at the end of the test shows that neither
    // this nor the two refused assignments queue a command.
    EXPECT_EQ(list.SetChannelBySpecifier(member, length, m_local, error), 1);
    EXPECT_EQ(channel.HistoryLength, 50u);

    CChannelSpecifier unknown;
    unknown.SetText("Out.NoSuchMember");
    EXPECT_EQ(list.SetChannelBySpecifier(unknown, length, m_local, error), 0);

    CChannelSpecifier nobody;
    nobody.SetText("Nobody");
    EXPECT_EQ(list.SetChannelBySpecifier(nobody, length, m_local, error), 0);
    EXPECT_TRUE(m_doc.GetConnectionList().GetPendingCommands().empty());
}

TEST_F(ChannelEntryTest, AReadingIsLoggedOnceByAddressAndByName) {
    // Two channels share an address; each logs the reading once under its own name.
    CChannel& first = AddChannel(*m_local, "First", 3, 1);
    CChannel& second = AddChannel(*m_local, "Second", 3, 1);
    CValue value;
    value.SetNumber(4, 1.7e9);
    m_local->AddDataByAddress(3, 0, 0, 1, value);
    EXPECT_EQ(first.History.GetRows(), 1u);
    EXPECT_EQ(second.History.GetRows(), 1u);
    // The order is that of the list, and each name appears once although one call served both
    // channels.
    EXPECT_EQ(CHandOffLog::Get().Take(), (Log{"log First", "log Second"}));

    m_local->AddDataByName("Second", value);
    EXPECT_EQ(second.History.GetRows(), 2u);
    EXPECT_EQ(CHandOffLog::Get().Take(), (Log{"log Second"}));

    // A name or address no channel has stores and logs nothing.
    m_local->AddDataByName("Nobody", value);
    m_local->AddDataByAddress(9, 0, 0, 1, value);
    EXPECT_TRUE(CHandOffLog::Get().Take().empty());
}

} // namespace

namespace {

// The event script is outside code: it runs with the channel lock released, so another
// thread can read the channel while it runs; events of one channel still run one at a time.
TEST_F(ChannelEntryTest, TheEventRunsWithTheChannelFree) {
    CChannel& channel = AddChannel(*m_local, "A");
    channel.strEvent = "beginseq(x)";
    bool otherThreadGotIn = false;
    CSequenceFunction::SetDueObserver([&](int, double, double) {
        // This thread waits for the channel lock instead of trying it. If the event ran with the
        // lock held, other.get() below would never return, so a break of the rule shows as a
        // hanging test. The row count of 1 also proves that the reading was stored before the
        // event started.
        auto other = std::async(std::launch::async, [&] {
            CSingleLock lock(&channel.GetLock(), true);
            return channel.History.GetRows();
        });
        otherThreadGotIn = other.get() == 1;
    });
    CValue value;
    value.SetNumber(1, 1.7e9);
    channel.NewData(value, m_local);
    EXPECT_TRUE(otherThreadGotIn);
}

} // namespace
