// The rules the channel, virtual channel and conversion views compare and write back by,
// and the Main page's defaults for an I/O type.
#include "channels/channel_edit_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/v_channel.h"
#include "core/object_registry.h"
#include "expr/value.h"

namespace {

// Checks that the edit views notice a changed setting and write back no more than they show.
// ChannelEditsOf and VChannelEditsOf take a snapshot of a channel, a test changes the snapshot,
// SameChannelSettings or SameVChannelSettings compares it with a channel, and ApplyChannelEdits or
// StoreVChannelEdits writes it back. The later tests run small tables through single rules such as
// IOTypeDefaults, QuickNoteKind and ToggledValue. FillSample gives the first test the name and the
// twenty settings that its cases start from.
void FillSample(CChannel& c) {
    c.Name = "Temp";
    c.DeviceId = 3;
    c.DeviceNumber = 1;
    c.IOType = 2;
    c.Channel = 4;
    c.strConversion = "Scale";
    c.Timing = 0.5;
    c.Offset = 0.25;
    c.Broadcast = 1;
    c.HistoryLength = 3600;
    c.strSpecifier = "note";
    c.strNotes = "calibrated";
    c.Average = 5;
    c.BroadcastInterval = 2;
    c.strEvent = "x = 1";
    c.PersistAmount = 10;
    c.Nubrava = 1;
    c.NubravaHistory = -1;
    c.NubravaInterval = 3;
    c.ModbusRegister = 100;
    c.HistoryInterval = 4;
}

} // namespace

TEST(ChannelEditRules, EachOfTheTwentySettingsCountsAsAChangeAndIsWrittenBack) {
    // Each case moves one setting away from its FillSample value, so a new value here must differ
    // from the one there. Some differ by very little: the case of a letter, a trailing blank, 0.5
    // against 0.5000001. These pin a comparison without trimming, case folding or tolerance.
    const struct {
        const char* name;
        std::function<void(SChannelEdits&)> change;
    } cases[] = {
        {"device id", [](SChannelEdits& e) { e.DeviceId = 4; }},
        {"device number", [](SChannelEdits& e) { e.DeviceNumber = 2; }},
        {"I/O type", [](SChannelEdits& e) { e.IOType = 3; }},
        {"channel", [](SChannelEdits& e) { e.Channel = 5; }},
        {"conversion by case", [](SChannelEdits& e) { e.Conversion = "scale"; }},
        {"timing", [](SChannelEdits& e) { e.Timing = 0.5000001; }},
        {"offset", [](SChannelEdits& e) { e.Offset = 0; }},
        {"broadcast", [](SChannelEdits& e) { e.Broadcast = 0; }},
        {"history length", [](SChannelEdits& e) { e.HistoryLength = 120; }},
        {"quick note", [](SChannelEdits& e) { e.Specifier = "note "; }},
        {"notes", [](SChannelEdits& e) { e.Notes = "Calibrated"; }},
        {"average", [](SChannelEdits& e) { e.Average = 0; }},
        {"broadcast interval", [](SChannelEdits& e) { e.BroadcastInterval = 1; }},
        {"event", [](SChannelEdits& e) { e.Event = "x = 2"; }},
        {"persist amount", [](SChannelEdits& e) { e.PersistAmount = 0; }},
        {"Nubrava", [](SChannelEdits& e) { e.Nubrava = 0; }},
        {"NV history", [](SChannelEdits& e) { e.NubravaHistory = 10; }},
        {"NV interval", [](SChannelEdits& e) { e.NubravaInterval = 1; }},
        {"Modbus register", [](SChannelEdits& e) { e.ModbusRegister = 101; }},
        {"history interval", [](SChannelEdits& e) { e.HistoryInterval = 1; }},
    };
    CObjectRegistry registry;
    CChannel live;
    FillSample(live);
    // An untouched snapshot has to compare equal first; otherwise the EXPECT_FALSE in the loop
    // would pass without proving that the changed setting was noticed.
    EXPECT_TRUE(SameChannelSettings(ChannelEditsOf(live), live));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot is taken anew for each case, so the changes do not add up and a failure
        // points to the one setting named in the trace.
        SChannelEdits edits = ChannelEditsOf(live);
        c.change(edits);
        EXPECT_FALSE(SameChannelSettings(edits, live));
        // The target starts from the same sample and so differs from the edits in just the changed
        // setting. If ApplyChannelEdits skipped that setting, the comparison after it would fail.
        CChannel target;
        FillSample(target);
        target.strGroup = "Tanks";
        ApplyChannelEdits(edits, target);
        EXPECT_TRUE(SameChannelSettings(edits, target));
        EXPECT_EQ(target.Name, "Temp");
        EXPECT_EQ(target.strGroup, "Tanks") << "settings the pages do not show stay";
    }
}

TEST(ChannelEditRules, VirtualChannelSettingsCompareExactly) {
    CObjectRegistry registry;
    CVChannel live;
    live.Name = "Sum";
    live.Expression = "Wave + 1";
    live.HistoryLength = 100;
    live.strNotes = "n";
    const SVChannelEdits same = VChannelEditsOf(live);
    EXPECT_TRUE(SameVChannelSettings(same, live));
    const struct {
        const char* name;
        std::function<void(SVChannelEdits&)> change;
    } cases[] = {
        {"expression by case", [](SVChannelEdits& e) { e.Expression = "wave + 1"; }},
        {"history length", [](SVChannelEdits& e) { e.HistoryLength = 99; }},
        {"quick note", [](SVChannelEdits& e) { e.Specifier = "q"; }},
        {"notes", [](SVChannelEdits& e) { e.Notes = "N"; }},
    };
    // Every case changes its own copy of the unchanged snapshot, so exactly one of the four
    // settings differs from the live channel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SVChannelEdits edits = same;
        c.change(edits);
        EXPECT_FALSE(SameVChannelSettings(edits, live));
    }
}

TEST(ChannelEditRules, StoredVirtualChannelSettingsKeepTheHistoryThatArrivedMeanwhile) {
    CObjectRegistry registry;
    CChannelList list;
    CVChannel source;
    source.Name = "Sum";
    source.Expression = "1";
    ASSERT_TRUE(list.AddOrUpdateChannel(source, "V"));
    CChannel* found = nullptr;
    ASSERT_TRUE(list.FindChannel("Sum", found));
    // The reference cast throws if the list holds a plain CChannel, so this line also requires
    // that AddOrUpdateChannel keeps the virtual channel's type.
    auto& live = dynamic_cast<CVChannel&>(*found);

    CVChannel working; // the view's copy, loaded before the value arrived
    // The copy must be taken before SetHistory below: the working channel then has no row while
    // the live one has one. Storing by copying the whole working channel over the live one would
    // lose the value 42.
    working.CopyFrom(live);
    CValue arrived;
    arrived.SetNumber(42, 1000);
    live.SetHistory(arrived);

    SVChannelEdits edits = VChannelEditsOf(working);
    edits.Notes = "after";
    // An emptied expression is an edit like any other and must replace the stored "1"; it does not
    // mean that the setting was left alone.
    edits.Expression.clear();
    ASSERT_TRUE(StoreVChannelEdits(list, working, edits, "V"));
    EXPECT_EQ(live.strNotes, "after");
    EXPECT_EQ(live.Expression, "");
    EXPECT_EQ(live.History.GetNumRows(), 1u);
    EXPECT_EQ(live.History.GetNumber(), 42);

    // A channel deleted meanwhile comes back from the view's copy.
    ASSERT_TRUE(list.RemoveChannel("Sum"));
    // The same call now finds no channel of that name and adds one. The test looks it up again,
    // because the earlier pointer and the live reference belong to the removed channel.
    ASSERT_TRUE(StoreVChannelEdits(list, working, edits, "V"));
    ASSERT_TRUE(list.FindChannel("Sum", found));
    EXPECT_NE(dynamic_cast<CVChannel*>(found), nullptr);
    EXPECT_EQ(found->strNotes, "after");
}

TEST(ChannelEditRules, IOTypeFlagsGiveTheMainPagesDefaults) {
    // The rows with two bits set show which one wins: 0x20 alone gives 120 rows and 0x80 alone
    // gives 1, while 0xA0 gives 120. Both 0x01 and 0x02 start with zero timing, but only 0x02 also
    // locks it. 0x40 changes none of the four results, and 0x22 shows that the history and timing
    // rules work independently.
    const struct {
        uint32_t flags;
        uint32_t history;
        bool rowLimit, zeroTiming, locksTiming;
    } cases[] = {
        {0x00, 3600, false, false, false}, {0x20, 120, true, false, false}, {0x80, 1, true, false, false},
        {0xA0, 120, true, false, false},   {0x01, 3600, false, true, false}, {0x02, 3600, false, true, true},
        {0x40, 3600, false, false, false}, {0x22, 120, true, true, true},
    };
    for (const auto& c : cases) {
        // The trace prints the flags in decimal, so a failure in the 0xA0 row is reported as 160.
        SCOPED_TRACE(c.flags);
        const SIOTypeDefaults d = IOTypeDefaults(c.flags);
        EXPECT_EQ(d.HistoryLength, c.history);
        EXPECT_EQ(d.RowLimit, c.rowLimit);
        EXPECT_EQ(d.ZeroTiming, c.zeroTiming);
        EXPECT_EQ(LocksTiming(c.flags), c.locksTiming);
    }
}

TEST(ChannelEditRules, QuickNoteLabelFollowsTheDeviceAndItsCommands) {
    // The exact name "OPC" decides even when the device is not found. For other names a device
    // that is not found leaves the label alone, and a found one gets the command label or the
    // quick note depending on whether it has a command.
    const struct {
        const char* device;
        bool found, command;
        EQuickNoteKind kind;
    } cases[] = {
        {"OPC", false, false, EQuickNoteKind::OpcSpecifier},
        {"opc", true, false, EQuickNoteKind::QuickNote}, // the OPC name is matched by case
        {"Mockwell", true, true, EQuickNoteKind::ChannelCommand},
        {"Mockwell", true, false, EQuickNoteKind::QuickNote},
        {"Gone", false, false, EQuickNoteKind::Unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(QuickNoteKind(c.device, c.found, c.command), c.kind);
    }
    EXPECT_EQ(QuickNoteLabel(EQuickNoteKind::OpcSpecifier), "OPC Specifier:");
    EXPECT_EQ(QuickNoteLabel(EQuickNoteKind::ChannelCommand), "Channel Cmnd:");
    EXPECT_EQ(QuickNoteLabel(EQuickNoteKind::QuickNote), "Quick Note:");
}

TEST(ChannelEditRules, ToggleWritesZeroOnlyOverOneOrNotANumber) {
    // Only exactly 1 and NaN are overwritten with 0; 0.999, 5 and -1 all become 1. NaN compares
    // unequal to 1, so a plain test for equality with 1 would write 1 over it.
    const struct {
        double current, written;
    } cases[] = {{1, 0}, {0, 1}, {5, 1}, {-1, 1}, {0.999, 1}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(ToggledValue(c.current), c.written) << c.current;
    EXPECT_EQ(ValuesSpecifier("Temp", true), "Temp[0,99]");
    EXPECT_EQ(ValuesSpecifier("Temp", false), "Temp");
}

TEST(ChannelEditRules, ConversionRowsKeepDuplicatesAndDropRowsWithoutAName) {
    CObjectRegistry registry;
    CConversionList list;
    // This entry is there to be replaced: after the fill, index 0 must be "Temp" and no longer
    // "Old".
    list.Add("Old", "Value");
    // Of the four rows two remain. " Temp " is trimmed, the empty and the all-blank name are
    // dropped, and "TEMP" stays although it equals the first name when case is ignored.
    FillConversionList({{" Temp ", "Value*2"}, {"", "Value+1"}, {"   ", "Value"}, {"TEMP", "Value*3"}}, list);
    std::string name;
    ASSERT_TRUE(list.GetNameAt(name, 0));
    EXPECT_EQ(name, "Temp");
    ASSERT_TRUE(list.GetNameAt(name, 1));
    EXPECT_EQ(name, "TEMP");
    // Index 2 must be past the end, which proves that neither unnamed row nor the old entry was
    // kept.
    EXPECT_FALSE(list.GetNameAt(name, 2));
    CConversion first;
    ASSERT_TRUE(list.CopyConversionByName("temp", first));
    EXPECT_EQ(first.GetExpression(), "Value*2") << "lookups find the first";
}
