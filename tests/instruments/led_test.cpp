// The LEDs, the LED bar and the fixed-look instruments over controls that log their puts:
// the lit state of each value, which puts follow the drawing scale, when the round LED's
// colours reach its control, the LED bar's range and scaled sizes, the records byte by
// byte, and what the fixed-look instruments keep and show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "instruments/controls/fixed_ctrls.h"
#include "instruments/controls/led_ctrls.h"
#include "instruments/fixed_instruments.h"
#include "instruments/led_bar_component.h"
#include "instruments/led_components.h"
#include "pages/page.h"
#include "platform/archive.h"
#include "tests/instruments/instrument_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

using CRound = CLoggedInstrument<CLEDComponent, CiLedX>;
using CDiamond = CLoggedInstrument<CLEDDiamond, CiLedDiamondX>;
using CRectangleLed = CLoggedInstrument<CLEDRectangle, CiLedRectangleX>;
using CArrow = CLoggedInstrument<CLEDArrowComponent, CiLedArrowX>;
using CBar = CLoggedInstrument<CLEDBarComponent, CiLedBarX>;
using Log = std::vector<SCtrlLogEntry>;

// Runs one draw pass at the given scale. The picture is thrown away when the function returns, so
// tests using this helper judge a draw by what the control logged and not by pixels.
void DrawAt(CComponent& component, double scale) {
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    CkvDC dc(&image);
    dc.m_dZoom = scale;
    component.Draw(dc, false, false, nullptr);
}

// The dispids of the puts in the log from `from` on, in order.
std::vector<int32_t> Dispids(const Log& log, size_t from = 0) {
    // Paint requests share the log with the puts and are left out here. A test that notes the
    // log's size before a draw and passes it as `from` gets that draw's puts alone.
    std::vector<int32_t> dispids;
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].dispid != CIoCompCtrl::kDispPaintTo) dispids.push_back(log[i].dispid);
    return dispids;
}

// Adds nothing to ComponentTest; it only gives these tests a suite name of their own.
class LedTest : public ComponentTest {};

// The lit state each LED puts for the value of its expression, at its first and at a
// later draw.
TEST_F(LedTest, AnyNumberButZeroLightsEachLed) {
    // The lit cases rule out narrower readings of "not zero": 0.5 would be unlit if the value were
    // cut to an integer first, and -3 would be unlit if only positive numbers counted.
    const struct {
        const char* expression;
        bool lit;
    } values[] = {
        {"", false},   {"0", false},  {"\"0\"", false}, // a text reading 0
        {"0.5", true}, {"-3", true},  {"1e308", true},   // the empty value is a number
        {"NoSuchName", false},                            // a failed evaluation
    };
    // Each function builds a new component, so its log starts empty, then draws it twice at the
    // same scale and returns all the lit puts. Nothing carries over from one expression to the
    // next.
    const struct {
        const char* name;
        std::function<std::vector<bool>(const char*)> lit;
    } kinds[] = {
        {"round", [](const char* e) { CRound c; c.m_rect = {0, 0, 20, 20}; c.strExpression = e; DrawAt(c, 1); DrawAt(c, 1); return c.Log()->PutsOf<bool>(CiLedX::kLit); }},
        {"diamond", [](const char* e) { CDiamond c; c.m_rect = {0, 0, 20, 20}; c.strExpression = e; DrawAt(c, 1); DrawAt(c, 1); return c.Log()->PutsOf<bool>(CiLedDiamondX::kLit); }},
        {"rectangle", [](const char* e) { CRectangleLed c; c.m_rect = {0, 0, 20, 20}; c.strExpression = e; DrawAt(c, 1); DrawAt(c, 1); return c.Log()->PutsOf<bool>(CiLedRectangleX::kLit); }},
        {"arrow", [](const char* e) { CArrow c; c.m_rect = {0, 0, 40, 20}; c.strExpression = e; DrawAt(c, 1); DrawAt(c, 1); return c.Log()->PutsOf<bool>(CiLedArrowX::kLit); }},
    };
    for (const auto& kind : kinds)
        for (const auto& v : values)
            EXPECT_EQ(kind.lit(v.expression), std::vector<bool>(2, v.lit)) << kind.name << " \"" << v.expression << "\"";
    // Not-a-number is unordered: neither above nor below 0.
    EXPECT_FALSE(CLEDComponentBase::IsLit(std::numeric_limits<double>::quiet_NaN()));
}

// Draws once at scale 1 and once at scale 2, then checks the second draw in two ways: the order of
// its puts against a fixed batch, and the last value put for each property.
TEST_F(LedTest, ArrowScalesItsHeadAndBodyButNotItsColoursBevelOrStyle) {
    CArrow arrow;
    arrow.m_rect = {0, 0, 40, 20};
    arrow.ActiveColor = 0x123456;
    arrow.InactiveColor = 0x654321;
    arrow.Bevel = 1;
    arrow.Style = 5;
    DrawAt(arrow, 1);
    // Marks the end of the first draw, so that whatever is put when the control is first set up
    // stays out of the sequence compared below.
    const size_t from = arrow.Log()->log.size();
    DrawAt(arrow, 2);
    const Log& log = arrow.Log()->log;
    // One batch at the scale, between the update switch off and on.
    const std::vector<int32_t> batch{CiLedArrowX::kEnableUpdates, CiLedArrowX::kActiveColor, CiLedArrowX::kBodyLength,
                                     CiLedArrowX::kHeadSize,      CiLedArrowX::kFixedFalse,  CiLedArrowX::kBevel,
                                     CiLedArrowX::kInactiveColor, CiLedArrowX::kStyle,       CiLedArrowX::kEnableUpdates};
    const std::vector<int32_t> drawn = Dispids(log, from);
    // The lit state comes first, then the batch.
    ASSERT_GE(drawn.size(), batch.size() + 1);
    // Entry 0 is the lit put, so the comparison starts at entry 1 and covers just the nine dispids
    // of the batch. Puts that follow the batch are not checked, and the assertion above keeps the
    // iterators within the vector.
    EXPECT_EQ(std::vector<int32_t>(drawn.begin() + 1, drawn.begin() + 1 + static_cast<long>(batch.size())), batch);
    const auto* ctrl = arrow.Log();
    // The test sets neither BodyLength nor HeadSize, so 98 and 82 come from the constructed
    // lengths as the draw at scale 2 puts them. The colours, bevel and style checked next must
    // arrive exactly as they were set.
    EXPECT_EQ(ctrl->PutsOf<int32_t>(CiLedArrowX::kBodyLength).back(), 98);
    EXPECT_EQ(ctrl->PutsOf<int32_t>(CiLedArrowX::kHeadSize).back(), 82);
    EXPECT_EQ(ctrl->PutsOf<int32_t>(CiLedArrowX::kActiveColor).back(), 0x123456);
    EXPECT_EQ(ctrl->PutsOf<int32_t>(CiLedArrowX::kInactiveColor).back(), 0x654321);
    EXPECT_EQ(ctrl->PutsOf<int32_t>(CiLedArrowX::kBevel).back(), 1);
    EXPECT_EQ(ctrl->PutsOf<int32_t>(CiLedArrowX::kStyle).back(), 5);
    // The first put over the whole log must switch updates off and the value left at the end must
    // be on. A batch that ended with updates off would leave the control frozen.
    EXPECT_EQ(ctrl->PutsOf<bool>(CiLedArrowX::kEnableUpdates).front(), false);
    EXPECT_EQ(ctrl->GetBool(CiLedArrowX::kEnableUpdates, false), true);
    // The fallback passed in is the opposite of the expected value, so a put that never happened
    // fails the check instead of passing by chance.
    EXPECT_EQ(ctrl->GetBool(CiLedArrowX::kFixedFalse, true), false);
}

// The round LED puts its colours when its properties are applied; the diamond at each draw.
TEST_F(LedTest, RoundLedColoursArriveWhenPropertiesAreAppliedNotAtEachDraw) {
    CRound round;
    round.m_rect = {0, 0, 20, 20};
    round.InitProperties();
    DrawAt(round, 1);
    // Comparing the whole vector shows that the colour was put exactly once over InitProperties
    // and the first draw together.
    EXPECT_EQ(round.Log()->PutsOf<int32_t>(CiLedX::kActiveColor), std::vector<int32_t>{0x00FF00});
    // A direct write to the field tells nobody about the change. The draw that follows also
    // changes the scale, and still the log must hold only the first green.
    round.ActiveColor = 0x0000FF;
    DrawAt(round, 2);
    EXPECT_EQ(round.Log()->PutsOf<int32_t>(CiLedX::kActiveColor), std::vector<int32_t>{0x00FF00});
    round.ApplyProperties();
    EXPECT_EQ(round.Log()->PutsOf<int32_t>(CiLedX::kActiveColor).back(), 0x0000FF);
    // A script's write marks the LED for rebuild, which applies it at the next draw.
    ASSERT_TRUE(round.SetMemberText("ActiveColor", "255"));
    EXPECT_EQ(round.Log()->PutsOf<int32_t>(CiLedX::kActiveColor).back(), 0x0000FF);
    // This direct write marks nothing by itself. The script's write to InactiveColor marks the
    // LED, and applying the properties at the next draw carries over both fields, so the control
    // receives 0xFF0000 as well as 17.
    round.ActiveColor = 0xFF0000;
    ASSERT_TRUE(round.SetMemberText("InactiveColor", "17"));
    DrawAt(round, 1);
    EXPECT_EQ(round.Log()->PutsOf<int32_t>(CiLedX::kActiveColor).back(), 0xFF0000);
    EXPECT_EQ(round.Log()->PutsOf<int32_t>(CiLedX::kInactiveColor).back(), 17);

    // The diamond needs neither InitProperties nor ApplyProperties for this: the field changed
    // between two draws at the same scale is put by the second one.
    CDiamond diamond;
    diamond.m_rect = {0, 0, 20, 20};
    DrawAt(diamond, 1);
    diamond.ActiveColor = 0x0000FF;
    DrawAt(diamond, 1);
    EXPECT_EQ(diamond.Log()->PutsOf<int32_t>(CiLedDiamondX::kActiveColor).back(), 0x0000FF);
}

TEST_F(LedTest, FactoryMakesEachClassAtItsDefaultSize) {
    // Codes, class names and default sizes belong together row by row. The arrow is the only LED
    // here that is not square.
    const struct {
        int code;
        const char* className;
        int width, height;
    } cases[] = {
        {31, "CLEDComponent", 20, 20},           {32, "CLEDDiamond", 20, 20},
        {33, "CLEDArrowComponent", 40, 20},      {34, "CLEDRectangle", 20, 20},
        {13, "CLEDBarComponent", 175, 175},      {12, "CThermometerComponent", 175, 175},
        {14, "CTankComponent", 175, 175},        {15, "CSlidingScaleComponent", 175, 175},
        {35, "CSevenSegmentComponent", 175, 175}, {38, "CSlidingCompassComponent", 175, 175},
        {41, "COdometerComponent", 175, 175},
    };
    CPage page;
    for (const auto& c : cases) {
        // The corner asked for is kept, but the size comes from the class whatever the last two
        // arguments are. Code 31 gives {30, 40, 50, 60}, and code 13 gives {30, 40, 205, 215}.
        CComponent* component = page.CreateComponent(c.code, 30, 40, 90, 140);
        ASSERT_NE(component, nullptr) << c.className;
        EXPECT_STREQ(component->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_EQ(component->m_rect, (CRect{30, 40, 30 + c.width, 40 + c.height})) << c.className;
        EXPECT_TRUE(component->EditProperties()) << c.className; // no dialog installed: nothing opens
    }
    // The arrow's record names the LED base; the other LEDs name the instrument base.
    EXPECT_EQ(KV_RUNTIME_CLASS(CLEDArrowComponent)->m_pBaseClass, KV_RUNTIME_CLASS(CLEDComponentBase));
    for (const CRuntimeClass* rtc : {KV_RUNTIME_CLASS(CLEDComponent), KV_RUNTIME_CLASS(CLEDDiamond),
                                     KV_RUNTIME_CLASS(CLEDRectangle), KV_RUNTIME_CLASS(CLEDComponentBase)})
        EXPECT_EQ(rtc->m_pBaseClass, KV_RUNTIME_CLASS(CIoCompComponent)) << rtc->m_lpszClassName;
    // A new LED bar paints its own background in the instrument's grey; LEDs are transparent.
    CLEDBarComponent bar;
    EXPECT_EQ(bar.Transparent, 0);
    EXPECT_EQ(bar.BackColor, CIoCompComponent::kDefaultBackColor);
    EXPECT_EQ(CLEDComponent().Transparent, 1);
}

// --- LED bar -------------------------------------------------------------------------------------

TEST_F(LedTest, LedBarPutsTheSmallerBoundAsTheLowerOneAndScalesSizeAndMargin) {
    // The order of the two range puts depends on the direction of the range: upper first for 0 to
    // 10, lower first for 10 to 0. At scale 2 the segment size goes from 5 to 10 and the margin
    // from 2 to 4, while the spacing stays 2.
    const struct {
        const char* name;
        double rangeMin, rangeMax, scale;
        std::vector<int32_t> rangeOrder;
        int32_t size, spacing, margin;
    } cases[] = {
        {"0 to 10", 0, 10, 1, {CiLedBarX::kUpper, CiLedBarX::kLower}, 5, 2, 2},
        {"10 to 0", 10, 0, 1, {CiLedBarX::kLower, CiLedBarX::kUpper}, 5, 2, 2},
        {"scale 2", 0, 10, 2, {CiLedBarX::kUpper, CiLedBarX::kLower}, 10, 2, 4},
    };
    for (const auto& c : cases) {
        CBar bar;
        bar.m_rect = {0, 0, 40, 175};
        bar.RangeMin = c.rangeMin;
        bar.RangeMax = c.rangeMax;
        bar.strExpression = "7.5";
        DrawAt(bar, c.scale);
        // Only the second draw is compared, so puts made while the control is being set up do not
        // count.
        const size_t from = bar.Log()->log.size();
        DrawAt(bar, c.scale);
        // The position comes first and the look and range follow. Like the arrow's batch, this is
        // a required beginning: later puts of the same draw are not compared.
        const std::vector<int32_t> expected{
            CiLedBarX::kPosition,      CiLedBarX::kSectionColor1, CiLedBarX::kSectionColor2, CiLedBarX::kSectionColor3,
            CiLedBarX::kSectionCount,  CiLedBarX::kSectionEnd1,   CiLedBarX::kSectionEnd2,   CiLedBarX::kShowOffSegments,
            CiLedBarX::kSize,          CiLedBarX::kSpacing,       CiLedBarX::kMargin,        CiLedBarX::kOrientation,
            CiLedBarX::kStyle,         c.rangeOrder[0],           c.rangeOrder[1],           CiLedBarX::kFixedOne};
        const std::vector<int32_t> drawn = Dispids(bar.Log()->log, from);
        ASSERT_GE(drawn.size(), expected.size()) << c.name;
        EXPECT_EQ(std::vector<int32_t>(drawn.begin(), drawn.begin() + static_cast<long>(expected.size())), expected)
            << c.name;
        const auto* ctrl = bar.Log();
        // For the reversed case RangeMin is 10 and RangeMax is 0, yet the control must end with 0
        // as lower and 10 as upper. No expected value in these checks is -1, so the fallback
        // exposes a missing put.
        EXPECT_EQ(ctrl->GetDouble(CiLedBarX::kLower, -1), 0) << c.name;
        EXPECT_EQ(ctrl->GetDouble(CiLedBarX::kUpper, -1), 10) << c.name;
        EXPECT_EQ(ctrl->GetDouble(CiLedBarX::kPosition, -1), 7.5) << c.name;
        EXPECT_EQ(ctrl->GetInt(CiLedBarX::kSize, -1), c.size) << c.name;
        EXPECT_EQ(ctrl->GetInt(CiLedBarX::kSpacing, -1), c.spacing) << c.name;
        EXPECT_EQ(ctrl->GetInt(CiLedBarX::kMargin, -1), c.margin) << c.name;
        EXPECT_EQ(ctrl->GetInt(CiLedBarX::kFixedOne, -1), 1) << c.name;
    }
}

// A failed expression shows an empty bar; the lit segments follow the position.
TEST_F(LedTest, LedBarLightsTheSegmentsThePositionFills) {
    // Only whole segments count, so 7.5 lights 7. Positions outside the range stop at its ends: 12
    // lights all 10 and -1 lights none.
    const struct {
        const char* expression;
        int32_t lit; // of 10 segments
    } cases[] = {{"7.5", 7}, {"10", 10}, {"12", 10}, {"-1", 0}, {"NoSuchName", 0}, {"", 0}};
    for (const auto& c : cases) {
        CBar bar;
        // Ten segments take 10 * 5 + 9 * 2 = 68 of the 70 pixels, and an eleventh would need 75.
        // Changing this height changes the segment count that the expected lit numbers rest on.
        bar.m_rect = {0, 0, 20, 74}; // margins 2: 70 pixels hold 10 segments of 5 with gaps of 2
        bar.strExpression = c.expression;
        DrawAt(bar, 1);
        const auto* ctrl = bar.Log();
        // The lit numbers mean something only out of ten segments, so a different count ends the
        // test here.
        ASSERT_EQ(ctrl->SegmentCount(), 10) << c.expression;
        EXPECT_EQ(ctrl->LitCount(10), c.lit) << c.expression;
    }
}

// --- Records ---------------------------------------------------------------------------------------

Bytes InstrumentPart(uint32_t backColor, int32_t transparent) {
    // Builds the expected start of a record by storing a bare instrument, so the tests below spell
    // out only the bytes a derived class adds. The name and rectangle must stay the same as those
    // in Name, or every comparison using this prefix fails.
    CIoCompComponent base;
    base.SetName("I");
    base.m_rect = {10, 20, 185, 195};
    base.BackColor = backColor;
    base.Transparent = transparent;
    return StoreRecord(base);
}

// Gives a component the same name and rectangle that InstrumentPart stores; the two must be
// changed together.
template <class T> void Name(T& component) {
    component.SetName("I");
    component.m_rect = {10, 20, 185, 195};
}

TEST_F(LedTest, RecordsFollowTheInstrumentRecordByteByByte) {
    // The order on disk is active colour, bevel, body length, expression, head size, inactive
    // colour and style. All the numbers differ, so two swapped fields show up as a mismatch.
    const Bytes ledFields = CBytes().U32(0x0000FF).U32(1).U32(30).Text("V.A > 2").U32(25).U32(0x000080).U32(3);
    // Works through the LED base, since all these fields live there. The same values can then be
    // stored by each derived class.
    const auto storeLed = [](CLEDComponentBase& led) {
        Name(led);
        led.ActiveColor = 0x0000FF;
        led.Bevel = 1;
        led.BodyLength = 30;
        led.strExpression = "V.A > 2";
        led.HeadSize = 25;
        led.InactiveColor = 0x000080;
        led.Style = 3;
        return StoreRecord(led);
    };
    // storeLed leaves the background and transparency alone, so the prefix uses the values an LED
    // is constructed with: 0xB4B4B4 and transparent.
    const Bytes led = CBytes().Add(InstrumentPart(0xB4B4B4, 1)).Add(ledFields);
    CLEDComponentBase base;
    CLEDComponent round;
    CLEDDiamond diamond;
    CLEDRectangle rectangle;
    CLEDArrowComponent arrow;
    // One expected record serves all five classes: the derived LEDs, the arrow included, add no
    // bytes of their own.
    for (CLEDComponentBase* c : std::initializer_list<CLEDComponentBase*>{&base, &round, &diamond, &rectangle, &arrow})
        EXPECT_EQ(storeLed(*c), led) << c->GetRuntimeClass()->m_lpszClassName;

    CLEDBarComponent bar;
    Name(bar);
    bar.strExpression = "V.B";
    bar.Size = 6;
    bar.Orientation = 2;
    bar.RangeMax = 50;
    bar.SectionColor3 = 0x112233;
    bar.SectionEnd2 = 40;
    // Fields the test does not set appear with their constructed values. RangeMax is written
    // before RangeMin, hence 50 and then 0, and the section ends come last, as 5 and then the 40
    // set above.
    const Bytes barBytes = CBytes()
                               .Add(InstrumentPart(0xB4B4B4, 0))
                               .U32(1)
                               .Text("V.B")
                               .U32(1).U32(6).U32(2).U32(2).U32(2).U32(0)
                               .F64(50).F64(0)
                               .U32(0x00FF00).U32(0x00FFFF).U32(0x112233)
                               .U32(3)
                               .F64(5).F64(40);
    EXPECT_EQ(StoreRecord(bar), barBytes);

    // The fixed-look instruments store nothing at all.
    COdometerComponent odometer;
    CPipeComponent pipe;
    CSevenSegmentComponent sevenSegment;
    CSlidingCompassComponent slidingCompass;
    CSlidingScaleComponent slidingScale;
    CTankComponent tank;
    CThermometerComponent thermometer;
    for (CIoCompComponent* c : std::initializer_list<CIoCompComponent*>{&odometer, &pipe, &sevenSegment, &slidingCompass,
                                                                       &slidingScale, &tank, &thermometer}) {
        // Gives each instrument a name and rectangle worth storing, so the empty record shows that
        // even the common instrument part is left out.
        Name(*c);
        EXPECT_TRUE(StoreRecord(*c).empty()) << c->GetRuntimeClass()->m_lpszClassName;
    }
}

// Reading a record drops the compiled expression: the next draw compiles the text read.
TEST_F(LedTest, ReadRecordsAreCompiledAgainAtTheNextDraw) {
    CDiamond led;
    led.m_rect = {0, 0, 20, 20};
    led.strExpression = "1";
    DrawAt(led, 1);
    CLEDDiamond stored;
    // The new text evaluates to the opposite state. If the compiled "1" survived the load, the
    // second draw would put true again.
    stored.strExpression = "0";
    LoadRecord(led, StoreRecord(stored));
    DrawAt(led, 1);
    EXPECT_EQ(led.Log()->PutsOf<bool>(CiLedDiamondX::kLit), (std::vector<bool>{true, false}));

    CBar bar;
    bar.m_rect = {0, 0, 40, 175};
    bar.strExpression = "3";
    DrawAt(bar, 1);
    CLEDBarComponent storedBar;
    storedBar.strExpression = "4";
    storedBar.RangeMin = 10; // read back: the range goes in reversed
    storedBar.RangeMax = 0;
    LoadRecord(bar, StoreRecord(storedBar));
    // The record holds the larger bound as RangeMin, but it must still be the control's upper one.
    // This is read before the next draw.
    EXPECT_EQ(bar.Log()->GetDouble(CiLedBarX::kUpper, -1), 10);
    DrawAt(bar, 1);
    // Exactly one position per draw: loading the record puts none, and the second draw puts 4 from
    // the text just read.
    EXPECT_EQ(bar.Log()->PutsOf<double>(CiLedBarX::kPosition), (std::vector<double>{3, 4}));
}

// A thermometer written into an archive as an object comes back as a new one: its class
// and nothing else.
TEST_F(LedTest, ThermometerReadBackKeepsNothingButItsClass) {
    // The name, rectangle, background and transparency are all set away from what a new
    // thermometer has, so any of them surviving the round trip would show in the checks at the
    // end.
    CThermometerComponent thermometer;
    thermometer.SetName("Hot");
    thermometer.m_rect = {100, 100, 150, 300};
    thermometer.BackColor = 0x00FF00;
    thermometer.Transparent = 0;
    CArchive out;
    out.WriteObject(&thermometer);
    const Bytes bytes = out.TakeBytes();
    // The class entry is the whole output. Nothing follows it, because the thermometer's own
    // record is empty.
    EXPECT_EQ(bytes, CBytes().NewClass("CThermometerComponent").Get());
    CArchive in{Bytes(bytes)};
    // The caller owns the object read back, so the smart pointer deletes it, also when a later
    // assertion ends the test early.
    std::unique_ptr<CObject> read(in.ReadObject(nullptr));
    auto* back = dynamic_cast<CThermometerComponent*>(read.get());
    ASSERT_NE(back, nullptr);
    // Comparing with a new thermometer keeps the test free of the constructor's actual rectangle
    // and name.
    const CThermometerComponent fresh;
    EXPECT_EQ(back->m_rect, fresh.m_rect);
    EXPECT_EQ(back->GetName(), fresh.GetName());
    EXPECT_EQ(back->BackColor, CIoCompComponent::kDefaultBackColor);
    EXPECT_EQ(back->Transparent, 1);
}

TEST_F(LedTest, PipeMakesItsControlAndPaintsNothing) {
    CPipeComponent pipe;
    pipe.m_rect = {10, 10, 100, 100};
    const QImage image = Drawn(pipe);
    // The control must exist after the draw, so the empty picture checked next does not come from
    // a draw that never made one.
    EXPECT_TRUE(pipe.HasControl());
    // A right edge of -1 means that no ink was found anywhere in the picture.
    EXPECT_EQ(InkBox(image).right, -1);
}

// Transparent 0 and BackColor written by script give the control that background.
TEST_F(LedTest, SlidingScaleTakesItsBackColourFromScripts) {
    CSlidingScaleComponent scale;
    scale.m_rect = {10, 10, 185, 185};
    scale.InitProperties();
    const QImage before = Drawn(scale);
    // The point lies five pixels inside the instrument's top left corner, where its background
    // shows.
    EXPECT_EQ(PixelAt(before, 15, 15), kGrey); // transparent: the page shows through
    ASSERT_TRUE(scale.SetMemberText("Transparent", "0"));
    // 16777215 is 0xFFFFFF, white. Both writes are needed: the colour is painted only once the
    // instrument is no longer transparent.
    ASSERT_TRUE(scale.SetMemberText("BackColor", "16777215"));
    const QImage after = Drawn(scale);
    EXPECT_EQ(PixelAt(after, 15, 15), kWhite);
}

} // namespace
