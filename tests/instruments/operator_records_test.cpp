// The archive records of the knob, slider, switches, valve and plain instruments, byte by
// byte after the instrument record, and the older knob and slider versions as they load.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/object_registry.h"
#include "instruments/knob_component.h"
#include "instruments/plain_instruments.h"
#include "instruments/slider_component.h"
#include "instruments/switch_components.h"
#include "instruments/valve_component.h"
#include "platform/archive.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// The instrument record of a component named "I" at (10, 20, 185, 195), as it writes it.
Bytes InstrumentPart() {
    // Storing a bare base component yields the part that precedes a derived component's own
    // fields, so the expected records spell out by hand just what follows it.
    CIoCompComponent base;
    base.SetName("I");
    base.m_rect = {10, 20, 185, 195};
    return StoreRecord(base);
}

// The set target's record.
Bytes TargetPart(const std::string& text) {
    // The specifier goes through its own Serialize into a separate archive, so the bytes can be
    // spliced in wherever a record holds its target. A change to the specifier's format therefore
    // moves both sides of a comparison together.
    CChannelSpecifier spec;
    spec.SetText(text);
    CArchive ar;
    spec.Serialize(ar);
    return ar.TakeBytes();
}

// Must set the same name and rectangle as InstrumentPart; if the two differ, the comparisons fail
// in the shared prefix rather than in the fields under test.
template <class T> void Name(T& component) {
    component.SetName("I");
    component.m_rect = {10, 20, 185, 195};
}

// The knob's fields from the range to the tick label colour, at their defaults but for
// the range end 50 and the units "rpm".
CBytes& KnobFields(CBytes& b) {
    // Order and width both count: the leading numbers are 32-bit floats, while the update rate
    // that callers append later is a 64-bit one. The fields are appended to the caller's own
    // buffer, and the returned reference lets the caller go on chaining.
    b.F32(0).F32(50).F32(1).F32(10).F32(1).U32(225).U32(270).U32(0).U32(0x0000FF).U32(0xFF0000);
    b.U32(1).U32(4).U32(5).U32(1).U32(1).Text("rpm").U32(5).U32(1).U32(0).U32(15);
    b.U32(1).U32(5).U32(7).U32(0).U32(1).U32(4).U32(3).U32(0).U32(0).U32(0);
    return b;
}

// The slider's fields from the range to the reserved word, at their defaults but for the
// range end 50 and a horizontal track.
CBytes& SliderFields(CBytes& b) {
    // These fields sit between the legacy text and the set target, so a field added, dropped or
    // resized here shifts what the loader reads after it.
    b.F32(0).F32(50).F32(1).F32(10).F32(1).U32(0x0000FF).U32(0xFF0000).U32(0).U32(10).U32(10).U32(5);
    b.U32(1).U32(0).U32(15).U32(1).U32(5).U32(7).U32(0).U32(1).U32(4).U32(3).U32(0).U32(0).U32(0);
    b.U32(0).U32(1).U32(0).U32(0).U32(0xFFFFFF).U32(1).U32(0);
    return b;
}

class OperatorRecordsTest : public testing::Test {
protected:
    // The test framework builds a fresh fixture for each test, so the registry is there before the
    // test body runs and goes away after it.
    CObjectRegistry m_registry;
};

TEST_F(OperatorRecordsTest, EachRecordFollowsTheInstrumentRecord) {
    struct Case {
        const char* name;
        // Run in the loop at the end, not when the case is added; the lambdas capture nothing and
        // build their component on the spot.
        std::function<Bytes()> store;
        Bytes expected;
    };
    std::vector<Case> cases;
    {
        CBytes b;
        // The version number 4 comes first, then the legacy target text, which the current version
        // still writes but leaves empty.
        b.Add(InstrumentPart()).U32(4).Text("");
        // The tail grew with the versions: the target came with version 2, the update rate (0.5)
        // with version 3 and the jog mode (2) with version 4.
        KnobFields(b).Add(TargetPart("V.Level")).F64(0.5).U32(2);
        cases.push_back({"knob",
                         [] {
                             CKnobComponent knob;
                             Name(knob);
                             // The range end and the units must agree with the 50 and "rpm" that
                             // KnobFields writes.
                             knob.RangeMax = 50;
                             knob.PositionUnits = "rpm";
                             knob.SetChannel.SetText("V.Level");
                             knob.UpdateRate = 0.5;
                             knob.m_nJogMode = 2;
                             return StoreRecord(knob);
                         },
                         b});
    }
    {
        CBytes b;
        b.Add(InstrumentPart()).U32(3).Text("");
        // The slider's record ends with the update rate; unlike the knob's it has no jog word.
        SliderFields(b).Add(TargetPart("V.Level")).F64(0.25);
        cases.push_back({"slider",
                         [] {
                             CSliderComponent slider;
                             Name(slider);
                             slider.RangeMax = 50;
                             slider.Horizontal = 1;
                             slider.SetChannel.SetText("V.Level");
                             slider.UpdateRate = 0.25;
                             return StoreRecord(slider);
                         },
                         b});
    }
    // SwitchHeight 30 and Enabled 0 differ from the words of 1 before them, so a changed order of
    // these two would show.
    cases.push_back({"toggle",
                     [] {
                         CTwoWaySwitchComponent toggle;
                         Name(toggle);
                         toggle.Horizontal = 1;
                         toggle.SwitchHeight = 30;
                         toggle.Enabled = 0;
                         toggle.SetChannel.SetText("V.T");
                         return StoreRecord(toggle);
                     },
                     CBytes().Add(InstrumentPart()).U32(1).U32(1).U32(1).U32(30).U32(0).Add(TargetPart("V.T"))});
    cases.push_back({"lever",
                     [] {
                         CLeverSwitchComponent lever;
                         Name(lever);
                         lever.SetChannel.SetText("V.T");
                         return StoreRecord(lever);
                     },
                     CBytes().Add(InstrumentPart()).U32(1).U32(1).Add(TargetPart("V.T"))});
    // The test does not set 0x24C000, so this case also pins a default value that goes into stored
    // records.
    cases.push_back({"rocker",
                     [] {
                         CRockerSwitchComponent rocker;
                         Name(rocker);
                         rocker.SetChannel.SetText("V.T");
                         return StoreRecord(rocker);
                     },
                     CBytes().Add(InstrumentPart()).U32(1).U32(1).U32(0x24C000).Add(TargetPart("V.T"))});
    // The interval is stored as a 64-bit number; the 500 and 50 after it are not set here and so
    // pin defaults.
    cases.push_back({"three-way",
                     [] {
                         CThreeWaySwitchComponent threeWay;
                         Name(threeWay);
                         threeWay.Interval = 0.5;
                         threeWay.SetChannel.SetText("V.T");
                         return StoreRecord(threeWay);
                     },
                     CBytes().Add(InstrumentPart()).U32(1).U32(1).F64(0.5).U32(500).U32(50).Add(TargetPart("V.T"))});
    // The unequal intervals reveal the order: 3 (Y) is written before 2 (X), whereas the targets
    // go the other way, X before Y.
    cases.push_back({"four-way: IntervalY before IntervalX",
                     [] {
                         CFourWaySwitchComponent fourWay;
                         Name(fourWay);
                         fourWay.IntervalX = 2;
                         fourWay.IntervalY = 3;
                         fourWay.SetChannelX.SetText("V.X");
                         fourWay.SetChannelY.SetText("V.Y");
                         return StoreRecord(fourWay);
                     },
                     CBytes()
                         .Add(InstrumentPart())
                         .U32(1)
                         .U32(1)
                         .F64(3)
                         .F64(2)
                         .U32(500)
                         .U32(50)
                         .Add(TargetPart("V.X"))
                         .Add(TargetPart("V.Y"))});
    // Horizontal is the one word of 0 and OpenColor has a value of its own, so both can be told
    // apart from the defaults around them.
    cases.push_back({"valve",
                     [] {
                         CValveComponent valve;
                         Name(valve);
                         valve.Horizontal = 0;
                         valve.OpenColor = 0x112233;
                         valve.SetChannel.SetText("V.T");
                         return StoreRecord(valve);
                     },
                     CBytes()
                         .Add(InstrumentPart())
                         .U32(1)
                         .U32(0)
                         .U32(1)
                         .U32(1)
                         .U32(0x112233)
                         .U32(0x0000FF)
                         .Add(TargetPart("V.T"))});
    // Although the component has a name and a rectangle, its record is empty: not even the
    // instrument part is written. The three cases after this one expect the same.
    cases.push_back({"LED spiral: nothing", [] {
                         CLEDSpiralComponent c;
                         Name(c);
                         return StoreRecord(c);
                     },
                     Bytes{}});
    cases.push_back({"LED switch: nothing", [] {
                         CLEDSwitchComponent c;
                         Name(c);
                         return StoreRecord(c);
                     },
                     Bytes{}});
    cases.push_back({"multi-position switch: nothing", [] {
                         CMultiPosSwitchComponent c;
                         Name(c);
                         return StoreRecord(c);
                     },
                     Bytes{}});
    cases.push_back({"panel switch: nothing", [] {
                         CPanelSwitchComponent c;
                         Name(c);
                         return StoreRecord(c);
                     },
                     Bytes{}});
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
    // record that differs, by name.
    for (const Case& c : cases) EXPECT_EQ(c.store(), c.expected) << c.name;
}

TEST_F(OperatorRecordsTest, RecordsReadBackWhatTheyWrote) {
    CKnobComponent knob;
    Name(knob);
    knob.SetChannel.SetText("V.Level");
    knob.m_nJogMode = 1;
    knob.UpdateRate = 2;
    const Bytes stored = StoreRecord(knob);
    CKnobComponent read;
    LoadRecord(read, stored);
    EXPECT_EQ(read.SetChannel.GetText(), "V.Level");
    EXPECT_EQ(read.m_nJogMode, 1);
    EXPECT_EQ(read.UpdateRate, 2);
    // A knob that has just been loaded has no known position yet.
    EXPECT_EQ(read.LastKnownPosition(), SSetPointFollow::kNone);
    // Storing the loaded knob again also covers the fields not compared one by one: a value lost
    // in loading shows up as soon as its bytes differ from the first record.
    EXPECT_EQ(StoreRecord(read), stored);

    CFourWaySwitchComponent fourWay;
    // Different values are needed here, since with equal ones a loader that swapped the two axes
    // would still pass.
    fourWay.IntervalX = 2;
    fourWay.IntervalY = 3;
    CFourWaySwitchComponent fourRead;
    LoadRecord(fourRead, StoreRecord(fourWay));
    EXPECT_EQ(fourRead.IntervalX, 2);
    EXPECT_EQ(fourRead.IntervalY, 3);
}

// Version 1 takes the set target from the legacy text; later versions ignore that text;
// fields an older version lacks keep their defaults.
TEST_F(OperatorRecordsTest, OlderKnobsAndSlidersLoadAsTheirVersionsSay) {
    struct Case {
        uint32_t version;
        const char* target;
        double updateRate;
        int32_t jog;
    };
    // Expected results by version: a version 2 record ends after the target, so UpdateRate and the
    // jog mode stay 0; version 3 brings 0.5, and version 4 adds jog mode 2.
    for (const Case& c : {Case{1, "Legacy", 0, 0}, Case{2, "V.Level", 0, 0}, Case{3, "V.Level", 0.5, 0},
                          Case{4, "V.Level", 0.5, 2}}) {
        CBytes b;
        // The legacy text is filled in for every version, so a loader that still used it from
        // version 2 on would give "Legacy" instead of "V.Level".
        b.Add(InstrumentPart()).U32(c.version).Text("Legacy");
        KnobFields(b);
        // An older record simply ends sooner, so the loader has to decide by the version number
        // which trailing fields to read.
        if (c.version >= 2) b.Add(TargetPart("V.Level"));
        if (c.version >= 3) b.F64(0.5);
        if (c.version >= 4) b.U32(2);
        CKnobComponent knob;
        LoadRecord(knob, b);
        EXPECT_EQ(knob.SetChannel.GetText(), c.target) << c.version;
        EXPECT_EQ(knob.UpdateRate, c.updateRate) << c.version;
        EXPECT_EQ(knob.m_nJogMode, c.jog) << c.version;
        // The range end and the units come after the legacy text, so they load correctly only if
        // that text is read past even where it is ignored.
        EXPECT_EQ(knob.RangeMax, 50) << c.version;
        EXPECT_EQ(knob.PositionUnits, "rpm") << c.version;
    }
    // Version 0 loads just as version 1 does, with the target taken from the legacy text. The jog
    // value is unused for sliders.
    for (const Case& c : {Case{0, "Legacy", 0, 0}, Case{1, "Legacy", 0, 0}, Case{2, "V.Level", 0, 0},
                          Case{3, "V.Level", 0.25, 0}}) {
        CBytes b;
        b.Add(InstrumentPart()).U32(c.version).Text("Legacy");
        SliderFields(b);
        if (c.version >= 2) b.Add(TargetPart("V.Level"));
        if (c.version >= 3) b.F64(0.25);
        CSliderComponent slider;
        LoadRecord(slider, b);
        EXPECT_EQ(slider.SetChannel.GetText(), c.target) << c.version;
        EXPECT_EQ(slider.UpdateRate, c.updateRate) << c.version;
        EXPECT_EQ(slider.Horizontal, 1) << c.version;
    }
}

} // namespace
