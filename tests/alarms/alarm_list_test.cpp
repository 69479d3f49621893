// The alarm list: its passes driven by channel data and by scripts, the latest values and
// counts, acknowledgements, edits by name, and its archive form.
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "core/object_clone.h"
#include "document/connection.h"
#include "document/remote_commands.h"
#include "expr/channel_specifier.h"
#include "platform/archive.h"
#include "tests/alarms/alarm_fixture.h"

namespace {

using AlarmListTest = AlarmDocFixture;

// The whole life of one alarm, read through script variables: it fires, stays fired, resets, and
// is acknowledged only after the reset. The log is checked last, because each of these changes
// adds a line to it.
TEST_F(AlarmListTest, HiTempFiresResetsAndIsAcknowledgedWithItsLogLines) {
    { // a line of an earlier run
        // The inner block destroys the stream, so this line is flushed and the file closed before
        // the alarm list opens the same file. It is still found as lines[0] at the end, which
        // shows that the list appends.
        std::ofstream earlier(LogPath());
        earlier << "1.000,Old,Earlier run,4,F\n";
    }
    Add(MakeAlarm("HiTemp", "Temp>50", "Temp<45", 4, "Too hot"));
    struct SStep {
        double temp;
        int fired, reset;
    };
    // 40 meets neither condition and 55 fires the alarm. The second 55 leaves the count at 1,
    // since an alarm already fired does not fire again. 44 is below 45 and moves the alarm from
    // the fired count to the reset count.
    const SStep steps[] = {{40, 0, 0}, {55, 1, 0}, {55, 1, 0}, {44, 0, 1}};
    for (const SStep& step : steps) {
        Feed(step.temp);
        EXPECT_EQ(Number("Alarm.FiredCountTotal"), step.fired) << step.temp;
        EXPECT_EQ(Number("Alarm.FiredCountCritical"), step.fired) << step.temp;
        EXPECT_EQ(Number("Alarm.FiredCountWarning"), 0) << step.temp;
        EXPECT_EQ(Number("Alarm.ResetCountTotal"), step.reset) << step.temp;
        EXPECT_EQ(Number("Alarm.ResetCountCritical"), step.reset) << step.temp;
    }
    // Unacknowledged and reset: the latest texts stay.
    EXPECT_EQ(Text("Alarm.strLatestAlarm"), "HiTemp:Too hot");
    EXPECT_EQ(Text("Alarm.strLatestCriticalAlarm"), "Too hot");
    EXPECT_EQ(Text("Alarm.LatestAlarm"), "HiTemp:Too hot");
    EXPECT_EQ(Number("Alarm.LatestAlarmColor"), 255);
    EXPECT_EQ(Number("Alarm.LatestAlarmAcked"), 0);

    // Acknowledging an alarm that has already reset finishes it: its overall text is cleared and
    // it leaves the reset count.
    EXPECT_EQ(Run("Alarm.Ack(\"HiTemp\")"), "ok");
    EXPECT_EQ(Text("Alarm.strLatestAlarm"), "");
    EXPECT_EQ(Number("Alarm.LatestAlarmAcked"), 1);
    EXPECT_EQ(Number("Alarm.ResetCountTotal"), 0);
    EXPECT_EQ(Number("Alarm.HiTemp.Acked"), 1);

    const std::vector<std::string> lines = FileLines(LogPath());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1.000,Old,Earlier run,4,F");
    const char* statuses[] = {"F", "R", "A"};
    for (size_t i = 1; i < 4; ++i) {
        const std::vector<std::string> fields = Fields(lines[i]);
        ASSERT_EQ(fields.size(), 5u) << lines[i];
        EXPECT_EQ(fields[1], "HiTemp");
        EXPECT_EQ(fields[2], "Too hot");
        EXPECT_EQ(fields[3], "4");
        EXPECT_EQ(fields[4], statuses[i - 1]);
        // Counts the dot and what follows it: "1700000000.123" has 14 characters with the dot at
        // index 10, which gives 4.
        EXPECT_EQ(fields[0].size() - fields[0].find('.'), 4u) << "three decimals: " << fields[0];
    }
    EXPECT_EQ(Alerts(), std::vector<std::string>{});
}

// A list without alarms costs a reading nothing; every road that puts alarms into an empty
// list makes the next reading check them.
TEST_F(AlarmListTest, AReadingChecksTheAlarmsEveryRoadPutsIntoAnEmptyList) {
    // A list outside the document serves two of the roads: its bytes feed the archive road, and
    // the list itself is handed to SetAlarmList.
    CAlarmList other;
    other.AddOrUpdateAlarm(*MakeAlarm("Other", "Temp>50", "Temp<45", 4));
    CArchive out;
    other.Serialize(out);
    const std::vector<uint8_t> bytes = out.TakeBytes();
    const std::vector<std::pair<std::string, std::function<void()>>> roads = {
        {"added", [&] { Add(MakeAlarm("Other", "Temp>50", "Temp<45", 4)); }},
        {"loaded from an archive", [&] {
             CArchive in{bytes};
             Alarms().Serialize(in);
         }},
        {"taken from another list", [&] { EXPECT_EQ(m_local->SetAlarmList(other), 1); }},
    };
    for (const auto& [road, fill] : roads) {
        // Finds nothing in the first round; in later rounds it takes out the alarm left by the
        // road before, so each road starts from an empty list.
        Alarms().RemoveAlarm("Other");
        ASSERT_EQ(Alarms().GetAlarmCount(), 0u) << road;
        // Temp already stands at 55 when the alarm comes in. The 40 that follows must leave the
        // count at 0, so the 1 after the next 55 can only come from that arrival being checked.
        Feed(55);
        fill();
        Feed(40);
        EXPECT_EQ(Number("Alarm.FiredCountTotal"), 0) << road;
        Feed(55);
        EXPECT_EQ(Number("Alarm.FiredCountTotal"), 1) << road;
    }
}

// Index 0 holds the overall latest alarm as "name:description"; indexes 1 to 4 hold the latest of
// each priority as the bare description. The thresholds 10, 20 and 30 let 15, 25 and 35 bring in
// one more alarm at a time.
TEST_F(AlarmListTest, LatestValuesByPriority) {
    Add(MakeAlarm("Note", "Temp>10", "Temp<5", 1, "noted"));
    Add(MakeAlarm("Warm", "Temp>20", "Temp<5", 3, "warm"));
    Feed(15);
    // A Log alarm is acknowledged as it fires and leaves the overall latest alarm alone.
    EXPECT_EQ(Alarms().GetLatestText(1), "noted");
    EXPECT_EQ(Alarms().GetLatestAcked(1), 1);
    // Red lies in the low byte, then green, then blue. Shifts bind tighter than the bitwise or, so
    // no parentheses are needed; the result is 16421995.
    EXPECT_EQ(Alarms().GetLatestColor(1), 107u | 148u << 8 | 250u << 16);
    EXPECT_EQ(Alarms().GetLatestText(0), "");
    // Note has fired, yet the count stays 0: an acknowledged alarm is left out of the fired
    // counts.
    EXPECT_EQ(Number("Alarm.FiredCountLog"), 0);
    Feed(25);
    EXPECT_EQ(Alarms().GetLatestText(0), "Warm:warm");
    EXPECT_EQ(Alarms().GetLatestColor(0), 255u | 166u << 8);
    EXPECT_EQ(Alarms().GetLatestText(3), "warm");
    EXPECT_EQ(Number("Alarm.FiredCountWarning"), 1);

    // Acknowledged while fired: the texts stay until the reset.
    EXPECT_EQ(Alarms().AckAllAlarms(), 1);
    EXPECT_EQ(Alarms().GetLatestText(0), "Warm:warm");
    EXPECT_EQ(Alarms().AckAllAlarms(), 0) << "nothing left to acknowledge";
    // 1 is below 5 and resets both Note and Warm, so they can fire again at 35.
    Feed(1);
    EXPECT_EQ(Alarms().GetLatestText(0), "");
    EXPECT_EQ(Alarms().GetLatestText(3), "warm") << "only name:description texts are cleared";

    // A priority outside 1 to 4 updates the overall latest alarm only, in Critical's colour.
    Add(MakeAlarm("Odd", "Temp>30", "0", 7, "odd"));
    // 35 fires Note, Warm and Odd on one arrival. Odd, the last added, is what remains as the
    // overall latest.
    Feed(35);
    EXPECT_EQ(Alarms().GetLatestText(0), "Odd:odd");
    EXPECT_EQ(Alarms().GetLatestColor(0), 255u);
    EXPECT_EQ(Alarms().GetLatestText(4), "");
}

TEST_F(AlarmListTest, PausedFireAndResetOnOneArrivalAndNestedPasses) {
    // With the same condition for firing and resetting, Fired is back at 0 after each check, so
    // the test has to rely on the times, the reset count and the log.
    Add(MakeAlarm("Both", "Temp>50", "Temp>50", 2));
    EXPECT_EQ(Run("Alarm.Paused = 1"), "ok");
    Feed(60);
    EXPECT_EQ(Number("Alarm.Both.Fired"), 0);
    // A zero time shows that the alarm never fired while paused, which Fired alone could not tell
    // for this alarm.
    EXPECT_EQ(Number("Alarm.Both.TimeFired"), 0);
    // CheckAlarms is forced: fire, then reset on the same check.
    EXPECT_EQ(Run("Alarm.CheckAlarms()"), "ok");
    EXPECT_NE(Number("Alarm.Both.TimeFired"), 0);
    EXPECT_NE(Number("Alarm.Both.TimeReset"), 0);
    EXPECT_EQ(Number("Alarm.Both.Fired"), 0);
    EXPECT_EQ(Number("Alarm.ResetCountAdvisory"), 1);
    // The forced check leaves the pause in place.
    EXPECT_EQ(Alarms().GetPaused(), 1);
    // Running again, one data arrival fires and resets it too.
    Alarms().SetPaused(0);
    Feed(61);
    EXPECT_EQ(Number("Alarm.Both.Fired"), 0);
    std::vector<std::string> statuses;
    for (const std::string& line : FileLines(LogPath()))
        statuses.push_back(Fields(line)[4]);
    // One F and R pair from the script's check and one from the arrival of 61; the paused arrival
    // of 60 left no line.
    EXPECT_EQ(statuses, (std::vector<std::string>{"F", "R", "F", "R"}));

    // Event code that asks for a check: the pass already running returns at once (else
    // the alarm, not fired yet, would run its code again without end).
    auto nested = MakeAlarm("Nested", "Temp>50", "0", 4);
    nested->FireEventCode = "Alarm.CheckAlarms()";
    Add(nested);
    Feed(70);
    EXPECT_EQ(Number("Alarm.Nested.Fired"), 1);
    // Both, priority 2, fires and resets on 70 as well, but does not count here. Nested's reset
    // condition is "0", so it stays fired.
    EXPECT_EQ(Number("Alarm.FiredCountCritical"), 1);
}

// The copy of another instance's alarms is checked on every arrival of that instance's
// data, with names resolved here: "Temp" is this instance's channel, not the other's.
TEST_F(AlarmListTest, ALinkedInstancesCopyIsCheckedInThisInstancesScope) {
    auto made = std::make_unique<CConnection>();
    made->SetName("B");
    // The pointer is taken before the move below empties the unique_ptr; the test goes on using
    // the connection through it.
    CConnection* b = made.get();
    ASSERT_TRUE(m_doc.GetConnectionList().AddConnection(std::move(made)));
    CChannel source;
    source.Name = "Temp";
    b->GetChannelList().AddOrUpdateChannel(source, "B");
    CChannel* bTemp = nullptr;
    ASSERT_TRUE(b->GetChannelList().FindChannel("Temp", bTemp));
    CAlarmList& copy = b->GetAlarmList();
    copy.SetLogTarget("");
    ASSERT_EQ(copy.AddOrUpdateAlarm(*MakeAlarm("Here", "Temp>50", "0", 4)), 1);
    ASSERT_EQ(copy.AddOrUpdateAlarm(*MakeAlarm("There", "B.Temp>50", "0", 4)), 1);
    // Delivers a value through B rather than Local; the growing tick gives each value a later time
    // than the one before.
    const auto feedB = [&](double number) {
        CValue value;
        value.SetNumber(number, 1.7e9 + ++m_tick);
        bTemp->NewData(value, b);
    };
    // Reads from a copy of the alarm; -1 marks a name not found, so a missing alarm cannot pass
    // for one that has not fired.
    const auto fired = [&](const char* name) {
        CAlarm alarm;
        return copy.CopyAlarmByName(name, alarm) ? alarm.Fired : -1;
    };
    Feed(40);
    // 60 on B satisfies "B.Temp>50". "Here" reads the Local 40 fed just before and must stay
    // quiet.
    feedB(60);
    EXPECT_EQ(fired("There"), 1);
    EXPECT_EQ(fired("Here"), 0) << "this instance's Temp reads 40";
    Feed(60);
    EXPECT_EQ(fired("Here"), 0) << "only B's data checks B's copy";
    // The value 0 meets no condition itself. Its arrival starts the check of B's list, and "Here"
    // then sees the Local 60.
    feedB(0);
    EXPECT_EQ(fired("Here"), 1);
    EXPECT_EQ(Alerts(), std::vector<std::string>{});
}

TEST_F(AlarmListTest, CountsAreReadOnlyAndAckNeedsAnArgument) {
    Add(MakeAlarm("A", "1", "0", 4));
    // rfind with position 0 tests for a prefix, so whatever follows the message text does not
    // matter.
    EXPECT_EQ(Run("Alarm.FiredCountTotal = 3").rfind("C1133 Tried to write to a read only variable.", 0), 0u);
    EXPECT_NE(Run("Alarm.Ack(Nowhere.Nothing)"), "ok");
    // An argument that cannot be resolved is an error, but a resolved name that matches no alarm
    // is not.
    EXPECT_EQ(Run("Alarm.Ack(\"Nobody\")"), "ok");
    // A member write recompiles the condition at the next check.
    EXPECT_EQ(Run("Alarm.A.strCondition = \"Temp > 100\""), "ok");
    // Under the old condition "1" this arrival would fire the alarm; 50 is not above 100, so 0
    // proves that the new text is in use.
    Feed(50);
    EXPECT_EQ(Number("Alarm.A.Fired"), 0);
    Feed(150);
    EXPECT_EQ(Number("Alarm.A.Fired"), 1);
}

TEST_F(AlarmListTest, MemberNamesAndHelp) {
    Add(MakeAlarm("Hot", "1", "0", 4));
    CChannelSpecifier spec;
    spec.SetText("Local.Alarm.Ack");
    std::string text;
    ASSERT_TRUE(m_doc.GetConnectionList().GetMemberHelp(spec, text));
    EXPECT_EQ(text, "Ack(Alarm Name)\n  Acknowledges the specified alarm.\nAlarm.Ack(\"MyAlarm\")");
    std::vector<std::string> names;
    Alarms().GetFunctionNames("Alarm.", names);
    EXPECT_NE(std::find(names.begin(), names.end(), "AckAllAlarms"), names.end()) << testing::PrintToString(names);
    // Keeps the function names out of the exact comparison below.
    names.clear();
    Alarms().GetVariableNames("Alarm.Hot.", names);
    // Listed members only, in their order: the plain text names are not offered.
    EXPECT_EQ(names, (std::vector<std::string>{"strCondition", "strResetCondition", "strDescription", "strHelp",
                                               "Enabled", "strSound", "TimeFired", "TimeReset", "TimeAck", "Fired",
                                               "Acked"}));
}

TEST_F(AlarmListTest, ACommandWithBothWordsAcknowledgesAllThenTheNamedOne) {
    Add(MakeAlarm("A", "1", "0", 4));
    Add(MakeAlarm("B", "1", "0", 4));
    // Both conditions are the constant 1, so a direct forced check fires the alarms without any
    // channel data.
    Alarms().CheckFireConditions(1);
    EXPECT_EQ(Number("Alarm.FiredCountTotal"), 2);
    CCommandAlarm(1, 1, "A").Execute();
    EXPECT_EQ(Number("Alarm.FiredCountTotal"), 0);
    std::vector<std::string> statuses;
    for (const std::string& line : FileLines(LogPath()))
        statuses.push_back(Fields(line)[1] + Fields(line)[4]);
    // A has a single "AA" line: acknowledging it again by name, after all were acknowledged, logs
    // nothing more.
    EXPECT_EQ(statuses, (std::vector<std::string>{"AF", "BF", "AA", "BA"}));
}

TEST_F(AlarmListTest, EditsByName) {
    // A name of spaces only is refused with 0.
    EXPECT_EQ(Alarms().AddOrUpdateAlarm(*MakeAlarm("   ", "1", "0", 4)), 0);
    Add(MakeAlarm("Hot ", "1", "0", 4, "first"));
    // Names match without regard to letter case or trailing spaces, so this updates the alarm
    // above and also replaces its spelling, as the copy shows.
    Add(MakeAlarm("HOT", "1", "0", 3, "second"));
    ASSERT_EQ(Alarms().GetAlarmCount(), 1u);
    CAlarm copy;
    ASSERT_EQ(Alarms().CopyAlarmByName("hot", copy), 1);
    EXPECT_EQ(copy.GetName(), "HOT");
    EXPECT_EQ(copy.Description, "second");
    EXPECT_EQ(copy.Priority, 3);

    Add(MakeAlarm("Cold", "1", "0", 4, "cold"));
    // Renaming does not refuse a name in use, unlike adding, which updates the alarm of that name.
    // Two alarms called hot now exist, and the start index tells them apart.
    EXPECT_EQ(Alarms().RenameAlarm("Cold  ", "hot"), 1);
    EXPECT_EQ(Alarms().GetAlarmCount(), 2u);
    EXPECT_EQ(Alarms().FindAlarmIndex("HOT", 0), 0);
    EXPECT_EQ(Alarms().FindAlarmIndex("HOT", 1), 1);
    EXPECT_EQ(Alarms().FindAlarm("Hot")->Description, "second") << "the first in array order";
    EXPECT_EQ(Alarms().RenameAlarm("Nobody", "X"), 0);
    // Valid indexes are 0 and 1 here; one past the end gives 0.
    EXPECT_EQ(Alarms().CopyAlarmAt(2, copy), 0);
    // Only the first match goes; the alarm that was once Cold remains under the name hot.
    EXPECT_EQ(Alarms().RemoveAlarm("hot "), 1);
    EXPECT_EQ(Alarms().FindAlarm("hot")->Description, "cold");
    EXPECT_EQ(Alarms().RemoveAlarm("nobody"), 0);
}

// After every kind of change of names and positions, a look-up by name (any letter case,
// any start) finds what a walk down the list finds: the first alarm of that name at or
// after the start.
TEST_F(AlarmListTest, LookupsByNameFollowEveryChangeOfNamesAndPositions) {
    CAlarmList& list = Alarms();
    CAlarm other;
    other.SetName("Other");
    // Ends up with three alarms, not four: "HOT" updates "hot" in place, leaving Dry, HOT, Other.
    CAlarmList edited;
    for (const char* name : {"Dry", "hot", "Other", "HOT"})
        edited.AddOrUpdateAlarm(*MakeAlarm(name, "1", "0", 4));
    struct SStep {
        const char* what;
        std::function<void()> change;
    };
    // Each step builds on the names left by the one before, so their order matters: FindAlarm's
    // result is used unchecked, and "frozen", "ice" and "snow" exist only after the preceding
    // step.
    const SStep steps[] = {
        {"added",
         [&] {
             for (const char* name : {"Hot", "Cold", "Wet"})
                 Add(MakeAlarm(name, "1", "0", 4));
         }},
        {"renamed by the list", [&] { list.RenameAlarm("cold", "Frozen"); }},
        {"renamed onto a name in use", [&] { list.RenameAlarm("WET", "HOT"); }},
        {"renamed by an update", [&] { Add(MakeAlarm("hot ", "1", "0", 3)); }},
        {"renamed directly", [&] { list.FindAlarm("frozen")->SetName("Ice"); }},
        {"renamed by a script", [&] { list.FindAlarm("ice")->SetMemberText("MyName", "Snow"); }},
        {"copied over", [&] { list.FindAlarm("snow")->CopyFrom(other); }},
        {"the first of two removed", [&] { list.RemoveAlarm("Hot"); }},
        {"added after a removal", [&] { Add(MakeAlarm("Wet", "1", "0", 4)); }},
        {"read from an archive", [&] { ASSERT_EQ(m_local->SetAlarmList(edited), 1); }},
        {"added after reading", [&] { Add(MakeAlarm("Cold", "1", "0", 4)); }},
    };
    const char* const queries[] = {"Hot",  "HOT",   "cold", "Frozen", "ICE",
                                   "snow", "other", "Wet",  "DRY",    "Nobody"};
    for (const SStep& step : steps) {
        // Every change must move the generation, including those made directly on an alarm,
        // without calling the list.
        const uint64_t generation = list.GetGeneration();
        step.change();
        EXPECT_NE(list.GetGeneration(), generation) << step.what;
        std::vector<std::string> names;
        CAlarm copy;
        for (int i = 0; list.CopyAlarmAt(i, copy); ++i)
            names.push_back(copy.GetName());
        for (const char* query : queries)
            for (size_t start = 0; start <= names.size(); ++start) {
                // The reference answer is a plain walk. With Hot, Frozen, HOT in the list, "Hot"
                // is expected at 0 from start 0, at 2 from 1 or 2, and at -1 from 3, one past the
                // end.
                size_t expected = start;
                while (expected < names.size() && !IsSameName(names[expected], query))
                    ++expected;
                EXPECT_EQ(list.FindAlarmIndex(query, static_cast<int>(start)),
                          expected < names.size() ? static_cast<int>(expected) : -1)
                    << step.what << ": " << query << " from " << start;
            }
    }
}

TEST_F(AlarmListTest, ArchiveKeepsAlarmsAndLogSettingsButNotPaused) {
    CAlarmList source;
    source.SetLogTarget("Other.dat");
    source.SetLogToDatabase(1);
    // B before A, so that a list sorted on the way through the archive would be noticed.
    for (const char* name : {"B", "A"}) {
        source.AddOrUpdateAlarm(*MakeAlarm(name, "x>1", "x<1", 2, name));
    }
    CArchive out;
    source.Serialize(out);
    const std::vector<uint8_t> bytes = out.TakeBytes();
    // Version, target, flag, then the count of the alarm objects.
    const std::vector<uint8_t> head = {2, 0, 0, 0, 9, 'O', 't', 'h', 'e', 'r', '.', 'd', 'a', 't', 1, 0, 0, 0, 2, 0, 0, 0};
    // Guards the iterator arithmetic below, which must not run past the end of the bytes.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())), head);

    CAlarmList copy;
    // Set before reading: the 1 must survive, because the pause is no part of the archive.
    copy.SetPaused(1);
    CArchive in{bytes};
    copy.Serialize(in);
    EXPECT_EQ(copy.GetPaused(), 1);
    EXPECT_EQ(copy.GetLogTarget(), "Other.dat");
    EXPECT_EQ(copy.GetLogToDatabase(), 1);
    // Reading brings in a new target, so the log is marked to be opened again.
    EXPECT_EQ(copy.GetReopenLog(), 1);
    ASSERT_EQ(copy.GetAlarmCount(), 2u);
    EXPECT_EQ(copy.FindAlarmIndex("B", 0), 0);
    EXPECT_EQ(copy.FindAlarm("A")->Description, "A");

    // A short archive deletes the alarms and reaches the caller.
    CArchive shortIn{std::vector<uint8_t>(bytes.begin(), bytes.end() - 5)};
    EXPECT_ANY_THROW(copy.Serialize(shortIn));
    // Nothing of a failed read is kept, not even the first alarm, which the cut at the end did not
    // touch.
    EXPECT_EQ(copy.GetAlarmCount(), 0u);
}

// Two feeder threads and a script thread at once: no deadlock, no race (ThreadSanitizer).
TEST_F(AlarmListTest, FeedersAndAScriptThreadTogether) {
    CChannel source;
    source.Name = "Flow";
    m_local->GetChannelList().AddOrUpdateChannel(source, "Local");
    CChannel* flow = nullptr;
    m_local->GetChannelList().FindChannel("Flow", flow);
    Add(MakeAlarm("HiTemp", "Temp>50", "Temp<45", 4, "hot"));
    Add(MakeAlarm("HiFlow", "Flow>5", "Flow<1", 3, "flow"));
    Alarms().SetLogTarget("");
    constexpr int kRounds = 200;
    // One feeder as the store steps deliver (under the document lock), one with the
    // connection's lock alone.
    auto feeder = [this](CChannel* channel, double high, double low, bool asStoreStep) {
        for (int i = 0; i < kRounds; ++i) {
            // With false the guard is built without taking the lock, so one lambda serves both
            // kinds of feeder.
            CSingleLock document(&m_doc.GetConnectionList().GetLock(), asStoreStep);
            CValue value;
            // Even rounds send the low value and odd rounds the high one. 40 and 60 lie on both
            // sides of HiTemp's limits, 0 and 9 on both sides of HiFlow's, so the alarms can fire
            // and reset again and again.
            value.SetNumber(i % 2 ? high : low, 1.7e9 + i);
            channel->NewData(value, m_local);
        }
    };
    std::thread temp(feeder, m_temp, 60, 40, true);
    std::thread flows(feeder, flow, 9, 0, false);
    std::thread script([] {
        for (int i = 0; i < kRounds / 4; ++i) {
            // 50 rounds that alternate between a forced check and a write to an alarm's member,
            // while the feeders' data drives the same list.
            EXPECT_EQ(Run(i % 2 ? "Alarm.HiTemp.strDescription = \"x\"" : "Alarm.CheckAlarms()"), "ok");
            Run("Alarm.AckAllAlarms()");
        }
    });
    // All threads must have ended before the list is checked from here and the locals they use go
    // away.
    temp.join();
    flows.join();
    script.join();
    // In the lock order every caller of the passes keeps.
    CSingleLock document(&m_doc.GetConnectionList().GetLock(), true);
    // The document lock comes first, then the connection's; taking them the other way round could
    // deadlock with a thread that keeps this order.
    CSingleLock connection(&m_local->GetLock(), true);
    Alarms().CheckFireConditions(1);
    Alarms().CheckResetConditions(1);
    EXPECT_EQ(Alarms().GetAlarmCount(), 2u);
}

} // namespace
