// One alarm: the priority table, the three transitions with their event code and sounds,
// the arrival of another instance's events, and the archive form of every version.
#include "core/scrambler.h"
#include "platform/archive.h"
#include "tests/alarms/alarm_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

using AlarmTest = AlarmDocFixture;

// Codes 0 and 5 lie just outside the table and have an empty text. The way back ignores letter
// case but takes whole words only, and whatever it does not know becomes 4: "Warn" gives 4, not
// the 3 of "Warning".
TEST(AlarmPriority, TextsCodesAndColours) {
    // The index is the code, so the array needs one entry for each value the loop below visits, 0
    // to 5.
    const char* texts[] = {"", "Log", "Advisory", "Warning", "Critical", ""};
    for (int32_t code = 0; code <= 5; ++code)
        EXPECT_EQ(PriorityToText(code), texts[code]) << code;
    const std::pair<const char*, int32_t> fromText[] = {{"log", 1}, {"ADVISORY", 2}, {"Warning", 3},
                                                        {"Critical", 4}, {"", 4}, {"Warn", 4}};
    for (const auto& [text, code] : fromText)
        EXPECT_EQ(PriorityFromText(text), code) << text;
    EXPECT_EQ(PriorityColor(1), 0xFA946Bu);
    EXPECT_EQ(PriorityColor(2), 0x00FFFFu);
    EXPECT_EQ(PriorityColor(3), 0x00A6FFu);
    EXPECT_EQ(PriorityColor(4), 0x0000FFu);
    // Unlike the text, the colour has a fallback: a code outside 1 to 4 is drawn like 4.
    EXPECT_EQ(PriorityColor(0), PriorityColor(4));
    EXPECT_EQ(PriorityColor(9), PriorityColor(4));
}

TEST_F(AlarmTest, ConditionsFireOnlyOnANumberOtherThanZero) {
    // "-2" and "0.5" show that the number is compared with zero as it is, neither by sign nor
    // after truncation. The last two rows, one that does not parse and one that names nothing,
    // count as not fired.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"0", 0}, {"1e308", 1}, {"-2", 1}, {"0.5", 1}, {"x +* 2", 0}, {"Nowhere.Nothing", 0}};
    for (const auto& [condition, fires] : cases) {
        auto alarm = MakeAlarm("A", condition, "1", 4);
        EXPECT_EQ(alarm->CheckFire(), fires) << condition;
        // The second check gives 0 for every row, but for two reasons: an alarm that fired is
        // already in the fired state, and the others still have no condition that holds.
        EXPECT_EQ(alarm->CheckFire(), 0) << "fires once: " << condition;
    }
    EXPECT_EQ(Alerts(), std::vector<std::string>{}) << "a condition that fails is silent";
}

TEST_F(AlarmTest, TransitionsAndTheirStates) {
    // Both conditions are constant and hold, so only the state of the alarm decides which
    // transition may happen next.
    auto alarm = MakeAlarm("A", "1", "1", 3);
    EXPECT_EQ(alarm->CheckReset(), 0) << "not fired";
    ASSERT_EQ(alarm->CheckFire(), 1);
    EXPECT_EQ(alarm->Fired, 1);
    EXPECT_EQ(alarm->Acked, 0);
    EXPECT_NE(alarm->TimeFired, 0);
    EXPECT_EQ(alarm->TimeAck, 0);
    ASSERT_EQ(alarm->CheckReset(), 1);
    EXPECT_EQ(alarm->Fired, 0);
    EXPECT_EQ(alarm->Acked, 0) << "reset but unacknowledged";
    EXPECT_NE(alarm->TimeReset, 0);
    // The alarm is no longer fired here, yet it can still be acknowledged: what counts is Acked,
    // not Fired.
    ASSERT_EQ(alarm->Acknowledge(), 1);
    EXPECT_NE(alarm->TimeAck, 0);
    EXPECT_EQ(alarm->Acknowledge(), 0) << "already acknowledged";

    // A Log alarm is acknowledged at the moment it fires.
    auto log = MakeAlarm("L", "1", "0", 1);
    ASSERT_EQ(log->CheckFire(), 1);
    EXPECT_EQ(log->Acked, 1);
    // Acked was already set by the firing, so there is nothing left to acknowledge.
    EXPECT_EQ(log->Acknowledge(), 0);

    // A disabled alarm keeps its state and takes part in no transition.
    auto disabled = MakeAlarm("D", "1", "1", 4);
    // It fires while still enabled, so that a reset and an acknowledgement would both be due. The
    // zeros below can then come only from Enabled.
    ASSERT_EQ(disabled->CheckFire(), 1);
    disabled->Enabled = 0;
    EXPECT_EQ(disabled->CheckReset(), 0);
    EXPECT_EQ(disabled->Acknowledge(), 0);
    EXPECT_EQ(disabled->Fired, 1);
}

TEST_F(AlarmTest, EventCodeVetoesOrGoesAhead) {
    auto alarm = MakeAlarm("A", "1", "1", 4);
    alarm->FireEventCode = "return 0";
    EXPECT_EQ(alarm->CheckFire(), 0);
    // A veto leaves Fired at 0, so the condition and the event code are both evaluated again at
    // the next check.
    EXPECT_EQ(alarm->CheckFire(), 0) << "tried again at every check";
    EXPECT_EQ(alarm->Fired, 0);
    // The result of event code is cut to an integer, unlike a condition, where 0.5 is enough to
    // fire.
    alarm->FireEventCode = "return 0.5"; // truncated to 0
    EXPECT_EQ(alarm->CheckFire(), 0);

    // Nothing returned, a value other than 0, or an error: the transition goes ahead; the
    // error is alerted.
    const char* ahead[] = {"Alarm.Paused = 0", "return 2", "return (1"};
    for (const char* code : ahead) {
        auto each = MakeAlarm("B", "1", "1", 4);
        each->FireEventCode = code;
        EXPECT_EQ(each->CheckFire(), 1) << code;
    }
    const std::vector<std::string> alerts = Alerts();
    // Only the unclosed bracket posts an alert. The vetoes above have posted none, as the queue is
    // read here for the first time in this test.
    ASSERT_EQ(alerts.size(), 1u) << testing::PrintToString(alerts);
    EXPECT_EQ(alerts[0].rfind("C1058", 0), 0u) << alerts[0];

    // The veto has to go first: a reset or an acknowledgement needs a fired alarm, or it would
    // give 0 without reaching its event code.
    alarm->FireEventCode.clear();
    ASSERT_EQ(alarm->CheckFire(), 1);
    alarm->ResetEventCode = "return 0";
    alarm->AckEventCode = "return 0";
    EXPECT_EQ(alarm->CheckReset(), 0);
    EXPECT_EQ(alarm->Acknowledge(), 0);
    EXPECT_EQ(alarm->Fired, 1);
    EXPECT_EQ(alarm->Acked, 0);
}

TEST_F(AlarmTest, SoundsByPriority) {
    auto sound = [] {
        std::string file;
        // Preset to a level that is never expected, so that ":0" proves the call has written it.
        int32_t level = -1;
        GetAlarmSound(file, level);
        return file + ":" + std::to_string(level);
    };
    struct SCase {
        int32_t priority;
        const char* file;
        const char* after; // the request after the alarm fired
    };
    // The rows share one sound request and run in order, so each result depends on the rows before
    // it. Priority 3 asks at level 1 and priority 4 at level 2; the second warning asks 1 against
    // 2 and loses, while priority 7 also asks at level 2 and takes over.
    const SCase cases[] = {
        {1, "log.wav", ":0"},           {2, "advisory.wav", ":0"},
        {3, "warning.wav", "warning.wav:1"}, {4, "critical.wav", "critical.wav:2"},
        {3, "second.wav", "critical.wav:2"}, // a lower level changes nothing
        {4, "", "critical.wav:2"},           // no sound file: nothing asked
        {7, "other.wav", "other.wav:2"},     // an equal level replaces it
    };
    // The alarms are kept so that one of them can be acknowledged after the loop.
    std::vector<std::unique_ptr<CAlarm>> alarms;
    for (const SCase& c : cases) {
        alarms.push_back(MakeAlarm("A", "1", "0", c.priority));
        alarms.back()->Sound = c.file;
        ASSERT_EQ(alarms.back()->CheckFire(), 1);
        EXPECT_EQ(sound(), c.after) << c.file;
    }
    // Index 2 is the alarm of "warning.wav", whose sound was replaced long before. Acknowledging
    // it still clears the request for "other.wav".
    EXPECT_EQ(alarms[2]->Acknowledge(), 1);
    EXPECT_EQ(sound(), ":0") << "any acknowledgement stops the sound";
}

TEST_F(AlarmTest, EventsFromAnotherInstanceSetStateOnly) {
    // With the condition "0" no check could fire this alarm, so a change of state can come only
    // from the events applied below.
    auto alarm = MakeAlarm("Hot", "0", "0", 4);
    alarm->Sound = "hot.wav";
    alarm->FireEventCode = "return 0"; // never runs here
    Add(alarm);
    // An event for a name not in the list leaves the other alarms as they are.
    Alarms().ApplyAlarmEvent("Cold", 5, 0, 0);
    CAlarm copy;
    ASSERT_EQ(Alarms().CopyAlarmByName("Hot", copy), 1);
    EXPECT_EQ(copy.Fired, 0);

    // The three numbers are the times of firing, reset and acknowledgement, and the one that is
    // not 0 tells which transition took place. The name is found in any letter case, and the
    // "return 0" of the event code does not veto.
    Alarms().ApplyAlarmEvent("HOT", 5, 0, 0);
    ASSERT_EQ(Alarms().CopyAlarmByName("Hot", copy), 1);
    EXPECT_EQ(copy.Fired, 1);
    EXPECT_EQ(copy.Acked, 0);
    EXPECT_EQ(copy.TimeFired, 5);
    std::string file;
    int32_t level = 0;
    GetAlarmSound(file, level);
    EXPECT_EQ(file, "hot.wav");
    Alarms().ApplyAlarmEvent("Hot", 0, 6, 0);
    // This event carries 0 as its reset time, yet TimeReset stays 6 below: a zero means no such
    // transition and does not overwrite a time.
    Alarms().ApplyAlarmEvent("Hot", 0, 0, 7);
    ASSERT_EQ(Alarms().CopyAlarmByName("Hot", copy), 1);
    EXPECT_EQ(copy.Fired, 0);
    EXPECT_EQ(copy.Acked, 1);
    EXPECT_EQ(copy.TimeReset, 6);
    EXPECT_EQ(copy.TimeAck, 7);
    // An acknowledgement made elsewhere silences the sound here too.
    GetAlarmSound(file, level);
    EXPECT_EQ(file, "");
    EXPECT_EQ(FileLines(LogPath()).size(), 0u) << "nothing is logged for an arriving event";
}

// --- The archive form ------------------------------------------------------------------------

Bytes Store(CObject& object) { return StoreRecord(object); }
void Load(CObject& object, const Bytes& bytes) { LoadRecord(object, bytes); }

TEST(AlarmArchive, ANewAlarmWritesVersionFive) {
    CAlarm alarm;
    alarm.SetName("A");
    alarm.Condition = "x>1";
    const Bytes expected = CBytes()
                               .U32(5)
                               .Text("A")
                               .Text("x>1")
                               .Text("")
                               .Text("")
                               .U32(4)
                               .Text("")
                               .U32(1)
                               .U32(0)
                               .Text("")
                               .F64(0)
                               .F64(0)
                               .F64(0)
                               .U32(0)
                               .U32(1)
                               .Text("")
                               .Text("")
                               .Text("")
                               .Get();
    // Six 32-bit numbers are 24 bytes, three doubles 24, the characters of "A" and "x>1" 4, and
    // nine texts one length byte each: 24 + 24 + 4 + 9 = 61.
    EXPECT_EQ(expected.size(), 61u);
    EXPECT_EQ(Store(alarm), expected);
}

TEST(AlarmArchive, EveryFieldAndEveryByteOfTheEventTextsComesBack) {
    std::string everyByte;
    // The counter is an int because a char type could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    CAlarm alarm;
    alarm.SetName("Pump");
    alarm.Condition = "Flow < 2";
    alarm.ResetCondition = "Flow > 3";
    alarm.Description = "dry, running";
    alarm.Help = "check the valve";
    // The numbers and flags set here differ from those of a new alarm (enabled, priority 4, not
    // fired, acknowledged), so a field that is skipped in either direction shows up.
    alarm.Enabled = 0;
    alarm.Priority = 2;
    alarm.Sound = "pump.wav";
    alarm.TimeFired = 1.5;
    alarm.TimeReset = 2.5;
    alarm.TimeAck = 3.5;
    alarm.Fired = 1;
    alarm.Acked = 0;
    alarm.ReservedTexts = {"one", ""};
    alarm.FireEventCode = everyByte;
    // The length is given because a string made from the bare literal would end at the zero byte,
    // after "a".
    alarm.ResetEventCode = std::string("a\0b", 3);
    alarm.AckEventCode = "Beep()";
    const Bytes bytes = Store(alarm);
    // The event texts are not stored plain.
    const std::string stored(bytes.begin(), bytes.end());
    EXPECT_EQ(stored.find("Beep()"), std::string::npos);

    CAlarm copy;
    Load(copy, bytes);
    EXPECT_EQ(copy.GetName(), "Pump");
    EXPECT_EQ(copy.Condition, alarm.Condition);
    EXPECT_EQ(copy.ResetCondition, alarm.ResetCondition);
    EXPECT_EQ(copy.Description, alarm.Description);
    EXPECT_EQ(copy.Help, alarm.Help);
    EXPECT_EQ(copy.Enabled, 0);
    EXPECT_EQ(copy.Priority, 2);
    EXPECT_EQ(copy.Sound, "pump.wav");
    EXPECT_EQ(copy.TimeFired, 1.5);
    EXPECT_EQ(copy.TimeReset, 2.5);
    EXPECT_EQ(copy.TimeAck, 3.5);
    EXPECT_EQ(copy.Fired, 1);
    EXPECT_EQ(copy.Acked, 0);
    EXPECT_EQ(copy.ReservedTexts, alarm.ReservedTexts);
    EXPECT_EQ(copy.FireEventCode, everyByte);
    EXPECT_EQ(copy.ResetEventCode, alarm.ResetEventCode);
    EXPECT_EQ(copy.AckEventCode, "Beep()");

    CAlarm copied;
    copied.CopyFrom(alarm);
    // Comparing the stored bytes covers every archived field of the copy without naming them one
    // by one.
    EXPECT_EQ(Store(copied), bytes);
}

TEST(AlarmArchive, OlderAndNewerVersionsLoad) {
    // The part that all versions share, in stored order: name, condition, description, help,
    // priority, reset condition, enabled, then the reserved texts after their count.
    const auto head = [](uint32_t version) {
        return CBytes().U32(version).Text("Old").Text("x>1").Text("desc").Text("help").U32(3).Text("x<1").U32(1).U32(1).Text(
            "kept");
    };
    // Version 1: no state, no sound, no event texts; those keep what they were.
    CAlarm v1;
    Load(v1, head(1).Get());
    EXPECT_EQ(v1.GetName(), "Old");
    EXPECT_EQ(v1.Priority, 3);
    EXPECT_EQ(v1.ReservedTexts, std::vector<std::string>{"kept"});
    EXPECT_EQ(v1.Sound, "");
    EXPECT_EQ(v1.TimeFired, 0);
    EXPECT_EQ(v1.Fired, 0);
    EXPECT_EQ(v1.Acked, 1);

    // Version 3: the fire and reset texts named a sequence to start.
    CAlarm v3;
    // The times are stored as acknowledged, fired, reset; three different values reveal a swap.
    // Only two event texts follow in this version. "Pump" becomes "beginseq(Pump)", while an empty
    // text stays empty instead of becoming a call without a name.
    Load(v3, head(3).Text("old.wav").F64(3).F64(1).F64(2).U32(1).U32(0).Text("Pump").Text("").Get());
    EXPECT_EQ(v3.FireEventCode, "beginseq(Pump)");
    EXPECT_EQ(v3.ResetEventCode, "");
    EXPECT_EQ(v3.AckEventCode, "");
    EXPECT_EQ(v3.Sound, "old.wav");
    EXPECT_EQ(v3.TimeAck, 3);
    EXPECT_EQ(v3.TimeFired, 1);
    EXPECT_EQ(v3.TimeReset, 2);
    EXPECT_EQ(v3.Fired, 1);
    EXPECT_EQ(v3.Acked, 0);

    // Version 4: code texts, not scrambled; version 6: texts in the plain text form, scrambled.
    CAlarm v4;
    Load(v4, head(4).Text("").F64(0).F64(0).F64(0).U32(0).U32(1).Text("a=1").Text("b=2").Text("c=3").Get());
    EXPECT_EQ(v4.FireEventCode, "a=1");
    EXPECT_EQ(v4.AckEventCode, "c=3");
    CAlarm v6;
    const auto scrambled = [](const char* text) { return ScrambleText(text, ScrambleKeys::kAlarmEvent); };
    // Version 6 is above the 5 that a new alarm writes, so reading must not stop at the version
    // this program stores.
    Load(v6, head(6).Text("").F64(0).F64(0).F64(0).U32(0).U32(1).Text(scrambled("a=1")).Text(scrambled("b=2")).Text(
                 scrambled("c=3")).Get());
    EXPECT_EQ(v6.FireEventCode, "a=1");
    EXPECT_EQ(v6.ResetEventCode, "b=2");
    EXPECT_EQ(v6.AckEventCode, "c=3");
}

TEST(AlarmArchive, EventRecord) {
    CAlarmEvent event("Hot", 1.5, 0, 0);
    const Bytes bytes = CBytes().U32(1).Text("Hot").F64(1.5).F64(0).F64(0).Get();
    EXPECT_EQ(Store(event), bytes);
    CAlarmEvent copy;
    // A higher version number is read with the same layout. The times stand here as fired, reset,
    // acknowledged, which is not the order used in the alarm record.
    Load(copy, CBytes().U32(9).Text("Cold").F64(0).F64(2).F64(3).Get());
    EXPECT_EQ(copy.Name, "Cold");
    EXPECT_EQ(copy.TimeFired, 0);
    EXPECT_EQ(copy.TimeReset, 2);
    EXPECT_EQ(copy.TimeAck, 3);
}

} // namespace
