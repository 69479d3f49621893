// The compass, dual compass, pie chart, percent bar and spectrum display: what they put
// into their controls (at scales 1, 1.5 and 2), their records byte by byte, the pie's
// script functions (also from a script thread while the page draws), its name replacement,
// and the spectrum's array and list modes and its click.
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "instruments/compass_components.h"
#include "instruments/controls/compass_ctrls.h"
#include "instruments/controls/pie_ctrls.h"
#include "instruments/controls/spectrum_ctrl.h"
#include "instruments/pie_components.h"
#include "instruments/spectrum_component.h"
#include "pages/window_message.h"
#include "sequences/sequence.h"
#include "tests/components/component_fixture.h"
#include "tests/instruments/instrument_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

using LoggedCompass = CLoggedInstrument<CCompassComponent, CCompassCtrl>;
using LoggedDualCompass = CLoggedInstrument<CDualCompassComponent, CDualCompassCtrl>;
using LoggedPie = CLoggedInstrument<CPieChartComponent, CPieChartCtrl>;
using LoggedBar = CLoggedInstrument<CPercentBarComponent, CPercentBarCtrl>;
using LoggedSpectrum = CLoggedInstrument<CSpectrumComponent, CSpectrumCtrl>;

// The last value of that kind put into the dispid.
template <class T, class K> T Last(K& component, int32_t dispid) {
    // PutsOf picks the puts by dispid and by type, so T must be the type the component really
    // puts: asking for an int32_t where a double went in finds an empty list and fails the check.
    const std::vector<T> puts = component.Log()->template PutsOf<T>(dispid);
    // An ASSERT macro can't be used in a function that returns a value, so a missing put is
    // reported here and the next line returns T{} instead of reading back() of an empty vector.
    EXPECT_FALSE(puts.empty()) << "nothing put into " << dispid;
    return puts.empty() ? T{} : puts.back();
}

// The shared steps of these tests: place a component, draw it at a scale, run script code in its
// scope, and read back what its control then holds. A test changes fields between Place and Draw,
// then checks the puts through Last.
class DisplayInstrumentTest : public ComponentTest {
protected:
    template <class K> void Place(K& component, int right = 175, int bottom = 175) {
        component.SetName("MyPie");
        component.m_rect = {0, 0, right, bottom};
        component.InitProperties();
    }
    // The image grows with the scale, 450 x 250 at 1 and 900 x 500 at 2, so even the largest
    // component placed here, 400 x 200, stays inside it.
    template <class K> void Draw(K& component, double zoom = 1.0) {
        QImage image = Ground(static_cast<int>(450 * zoom), static_cast<int>(250 * zoom));
        DrawOnce(component, image, zoom);
    }
    // Runs script code with the component as its scope; the error text when it failed.
    static std::string Run(CComponent& component, const std::string& code) {
        // A new sequence for each call, so no state of one script run reaches the next.
        CSequence sequence;
        sequence.SetNoStatus(1);
        std::string error;
        if (sequence.CallSynchronous(code, &error, nullptr, nullptr, &component, "test")) return "";
        // A failure without an error text still returns something, so callers can take an empty
        // result as success and compare with it in both directions.
        return error.empty() ? "failed" : error;
    }
    // The items the chart's control holds: label, colour and value.
    template <class K> static std::vector<SPieSectionRow> Items(K& chart, std::vector<double>* values = nullptr) {
        // The expression of a row stays blank because it is filled from the control, which is
        // asked just for label, colour and value. Values are appended to the caller's vector
        // without clearing it, so a second call with the same vector needs a clear() first.
        // Without a control the result is empty.
        std::vector<SPieSectionRow> items;
        auto* control = chart.Log();
        for (size_t i = 0; control && i < control->ItemCount(); ++i) {
            items.push_back({"", control->Item(i).label, control->Item(i).color});
            if (values) values->push_back(control->Item(i).value);
        }
        return items;
    }
};

// --- Compasses ----------------------------------------------------------------------------------

TEST_F(DisplayInstrumentTest, CompassPutsItsSizesScaledAndTheRestAsTheyAre) {
    LoggedCompass compass;
    Place(compass);
    compass.strExpression = "370";
    compass.PointerType = 2;
    compass.DirectionPrecision = 3;
    Draw(compass, 2.0);
    Draw(compass, 2.0);
    using K = CCompassCtrl;
    // Lengths are doubled at scale 2: the pointer size 12 becomes 24, the tick length 6 becomes 12
    // and the inner label margin 10 becomes 20. Colours, the pointer type and the direction
    // precision must arrive unscaled, which is why the last two are set to 2 and 3 above.
    const struct {
        int32_t dispid;
        int32_t expected;
    } ints[] = {{K::kPointerSize, 24},       {K::kPointerMargin, 2},       {K::kTickLength, 12},
                {K::kTickMargin, 8},         {K::kTickWidth, 2},           {K::kLabelInnerMargin, 20},
                {K::kLabelOuterMargin, 16},  {K::kPointerColor, 0x00FFFF}, {K::kTickColor, 0xFFFF00},
                {K::kScaleBkColor, 0x960000}, {K::kLabelColor, 0xFFFFFF},  {K::kDirectionColor, 0},
                {K::kPointerType, 2},        {K::kDirectionPrecision, 3}};
    for (const auto& c : ints) EXPECT_EQ(Last<int32_t>(compass, c.dispid), c.expected) << c.dispid;
    EXPECT_TRUE(Last<bool>(compass, K::kShowDirection));
    // The heading goes in unchanged, before the control paints.
    EXPECT_EQ(Last<double>(compass, K::kValue), 370.0);
    auto* log = compass.Log();
    EXPECT_LT(log->IndexOf(K::kValue, 10), log->IndexOf(CIoCompCtrl::kDispPaintTo, 10));
}

TEST_F(DisplayInstrumentTest, CompassHeadingIsZeroWhenItsExpressionFailsAndFollowsAMemberWrite) {
    LoggedCompass compass;
    Place(compass);
    for (const char* text : {"", "NoSuchName + 1", "(("}) {
        compass.strExpression = text;
        // Assigning the field directly tells the component nothing, so the test reports the change
        // itself before the next draw. The script write further down needs no such call.
        compass.OnMemberChanged();
        Draw(compass);
        EXPECT_EQ(Last<double>(compass, CCompassCtrl::kValue), 0.0) << text;
    }
    // A script's write of the alias marks the compass for rebuild: the next draw compiles anew.
    EXPECT_EQ(Run(compass, "Expression = \"12.5\""), "");
    Draw(compass);
    EXPECT_EQ(Last<double>(compass, CCompassCtrl::kValue), 12.5);
}

TEST_F(DisplayInstrumentTest, DualCompassScalesItsWidthsAndPutsHalfTheScaleTwice) {
    LoggedDualCompass dual;
    Place(dual);
    dual.TopLabel = "@North";
    dual.Pointer1Expression = "45";
    dual.Pointer2Expression = "bad((";
    using K = CDualCompassCtrl;
    // One component goes through the three scales in turn, so this also shows that puts follow a
    // change of scale on a control that already exists.
    for (double zoom : {1.0, 1.5, 2.0}) {
        Draw(dual, zoom);
        Draw(dual, zoom);
        // Both of these dispids get half the scale: 0.5, 0.75 and 1.0. Exact comparison of doubles
        // works here because 0.5, 8.0 and 0.25 times 1, 1.5 or 2 have exact binary values.
        EXPECT_EQ(Last<double>(dual, K::kFixedTen), 0.5 * zoom);
        EXPECT_EQ(Last<double>(dual, K::kFixedSeven), 0.5 * zoom);
        EXPECT_EQ(Last<double>(dual, K::kDisplayWidth), 8.0 * zoom);
        EXPECT_EQ(Last<double>(dual, K::kScaleMargin), 0.25 * zoom);
        // The precision is a number of digits rather than a length, so it stays 1 at the three
        // scales.
        EXPECT_EQ(Last<int32_t>(dual, K::kDisplayPrecision), 1);
    }
    // 3.0 at 1.5 is 4.5, put truncated as the integer 4.
    Draw(dual, 1.5);
    // The loop ended at scale 2, where this width would be 6, hence the extra draw at 1.5. That
    // scale tells truncation from rounding up, which would give 5.
    EXPECT_EQ(Last<int32_t>(dual, K::kPointer1Width), 4);
    // Labels lose the translation marker when no language is chosen.
    EXPECT_EQ(Last<std::string>(dual, K::kTopLabel), "North");
    EXPECT_EQ(Last<std::string>(dual, K::kBottomLabel), "Label");
    EXPECT_EQ(Last<double>(dual, K::kPointer1), 45.0);
    // The second pointer's expression does not parse, and its failure gives 0 without disturbing
    // the first pointer's 45.
    EXPECT_EQ(Last<double>(dual, K::kPointer2), 0.0);
    // The dual compass starts with background 0 instead of the common default, which is why
    // DualFields builds its leading part with InstrumentPart(0).
    EXPECT_EQ(dual.BackColor, 0u);
}

// --- Records ------------------------------------------------------------------------------------

Bytes InstrumentPart(uint32_t backColor = CIoCompComponent::kDefaultBackColor, int32_t transparent = 1) {
    // The expected leading bytes come from storing a plain base component, so the tests below
    // spell out just what the derived classes add. Name and rectangle must equal those that Named
    // sets, or the comparison fails in this part.
    CIoCompComponent base;
    base.SetName("I");
    base.m_rect = {10, 20, 185, 195};
    base.BackColor = backColor;
    base.Transparent = transparent;
    return StoreRecord(base);
}

// Gives a component the same name and rectangle as InstrumentPart uses, and returns it so that a
// field can be set in the same statement.
template <class T> T& Named(T& component) {
    component.SetName("I");
    component.m_rect = {10, 20, 185, 195};
    return component;
}

Bytes DualFields(uint32_t version) {
    // The whole expected record of a dual compass, with just the version left open: 1 is what
    // storing writes, another number is used to test reading. The values that differ from the
    // defaults, such as BorderType 2 and "V.Wind", must match what the storing test sets.
    return CBytes()
        .Add(InstrumentPart(0))
        .U32(version)
        .U32(2)            // BorderType
        .Text("Bottom")    // BottomLabel
        .U32(0xFFFFFF)     // BottomLabelColor
        .U32(0xFFFFFF)     // DisplayBkColor
        .U32(0)            // DisplayColor
        .Text("V.Speed")   // DisplayExpression
        .F64(1.5)          // DisplayHeight
        .U32(1)            // DisplayPrecision
        .F64(8.0)          // DisplayWidth
        .U32(0)            // InnerColor
        .U32(0x123456)     // Pointer1Color
        .Text("V.Wind")    // Pointer1Expression
        .F64(3.0)          // Pointer1Width
        .Text("")          // Pointer2Expression
        .F64(0.5)          // Pointer2Height
        .F64(0.5)          // Pointer2Width
        .U32(0xC8C800)     // ScaleBkColor
        .U32(0)            // ScaleFontColor
        .F64(0.25)         // ScaleMargin
        .Text("Label")     // TopLabel
        .U32(0xFFFFFF)     // TopLabelColor
        .Get();
}

TEST_F(DisplayInstrumentTest, RecordsOfEveryClassByteByByte) {
    CCompassComponent compass;
    Named(compass).strExpression = "V.Heading";
    compass.TickWidth = 3;
    // The order of these fields is the file format. It does not follow the grouping one would
    // expect: ScaleBkColor stands between the label colour and the outer label margin. Moving a
    // field in the component's storing code makes this comparison fail.
    EXPECT_EQ(StoreRecord(compass), CBytes()
                                        .Add(InstrumentPart())
                                        .U32(1)
                                        .Text("V.Heading")
                                        .U32(0)        // DirectionColor
                                        .U32(1)        // DirectionPrecision
                                        .U32(1)        // ShowDirection
                                        .U32(10)       // LabelInnerMargin
                                        .U32(0xFFFFFF) // LabelColor
                                        .U32(0x960000) // ScaleBkColor
                                        .U32(8)        // LabelOuterMargin
                                        .U32(0x00FFFF) // PointerColor
                                        .U32(1)        // PointerMargin
                                        .U32(12)       // PointerSize
                                        .U32(0)        // PointerType
                                        .U32(0xFFFF00) // TickColor
                                        .U32(6)        // TickLength
                                        .U32(4)        // TickMargin
                                        .U32(3)        // TickWidth
                                        .Get());

    CDualCompassComponent dual;
    Named(dual).BorderType = 2;
    dual.BottomLabel = "Bottom";
    dual.DisplayExpression = "V.Speed";
    dual.Pointer1Color = 0x123456;
    dual.Pointer1Expression = "V.Wind";
    EXPECT_EQ(StoreRecord(dual), DualFields(1));

    // The sections: a count, then each with its class record once and the class index after.
    const auto section = [](CBytes& b, uint32_t color, const char* expression, const char* label) {
        // The record puts the colour before expression and label, while SPieSectionRow lists
        // expression, label, colour. The arguments follow the record.
        b.U32(1).U32(color).Text(expression).Text(label);
    };
    // Pie and percent bar share these fields, including one slot that is the start angle for the
    // pie and the bar width for the bar. The section count and contents are fixed, so both charts
    // must be given the same two sections.
    const auto chartFields = [&](CBytes& b, int32_t startOrWidth) {
        b.U32(1).U32(static_cast<uint32_t>(startOrWidth)).U32(0).Text("Arial").U32(10).U32(10).U32(10).U32(1);
        b.U32(0).U32(1).Text("Pie Chart").U32(10).U32(1).Count(2).NewClass("CPieChartSection");
        section(b, 0x0000FF, "30", "Item 1");
        // The second section refers back to the class already named: the tag bit 0x8000 plus index
        // 1, as CPieChartSection is the first class stored in this archive.
        b.U16(0x8001);
        section(b, 255, "V.A", "A");
    };
    CPieChartComponent pie;
    Named(pie).ShowValue = 1;
    pie.SetSections({{"30", "Item 1", 0x0000FF}, {"V.A", "A", 255}});
    CBytes pieBytes;
    pieBytes.Add(InstrumentPart());
    // 90 is the pie's default StartDegrees, which this test leaves alone; the bar below is given
    // 40 so that a different value passes through the same slot.
    chartFields(pieBytes, 90);
    EXPECT_EQ(StoreRecord(pie), pieBytes.Get());

    CPercentBarComponent bar;
    Named(bar).ShowValue = 1;
    bar.StartDegrees = 40;
    bar.SetSections({{"30", "Item 1", 0x0000FF}, {"V.A", "A", 255}});
    CBytes barBytes;
    barBytes.Add(InstrumentPart());
    chartFields(barBytes, 40);
    // The bar stores the complete chart record first and its own version after it, so this number
    // stands at the very end.
    barBytes.U32(1); // the percent bar's own version
    const Bytes barStored = StoreRecord(bar);
    EXPECT_EQ(barStored, barBytes.Get());
    CPercentBarComponent barRead;
    // Reading must consume the fields in the order they were stored. The second section is the
    // telling one, since it is reached through the class index and not through a class name.
    LoadRecord(barRead, barStored);
    EXPECT_EQ(barRead.Sections().size(), 2u);
    EXPECT_EQ(barRead.Sections()[1].expression, "V.A");
    EXPECT_EQ(barRead.StartDegrees, 40);

    CSpectrumComponent spectrum;
    Named(spectrum).Mode = CSpectrumComponent::kListMode;
    spectrum.BarExpressions = {"V.A", "V.B"};
    spectrum.Max = 50;
    // The leading part has background 0 and Transparent 0, the spectrum's own defaults. Both
    // sources are stored whatever the mode: in list mode the array expression still goes into the
    // record, ahead of the two bar expressions.
    EXPECT_EQ(StoreRecord(spectrum), CBytes()
                                         .Add(InstrumentPart(0, 0))
                                         .U32(1)
                                         .U32(0)        // mode
                                         .U32(0x0000FF) // BarColor
                                         .U32(15)       // bar count
                                         .U32(1)        // spacing
                                         .U32(10)       // bar width
                                         .Text("RandUniform(0,100,15)")
                                         .U32(0xFF0000) // PeakColor
                                         .U32(1)        // ShowPeak
                                         .F64(50)
                                         .F64(0)
                                         .Count(2)
                                         .Text("V.A")
                                         .Text("V.B")
                                         .Get());
}

TEST_F(DisplayInstrumentTest, RecordsReadBackAndAnyVersionReadsAlike) {
    CDualCompassComponent seven;
    // A version the component does not itself write is read with the same layout. Storing again
    // gives version 1, so the number read is not kept.
    LoadRecord(seven, DualFields(7));
    EXPECT_EQ(seven.BorderType, 2u);
    EXPECT_EQ(seven.BottomLabel, "Bottom");
    EXPECT_EQ(seven.Pointer1Expression, "V.Wind");
    EXPECT_EQ(seven.Pointer1Color, 0x123456u);
    EXPECT_EQ(seven.DisplayExpression, "V.Speed");
    EXPECT_EQ(StoreRecord(seven), DualFields(1));

    CCompassComponent compass;
    compass.strExpression = "V.H";
    compass.LabelColor = 7;
    CCompassComponent compassRead;
    LoadRecord(compassRead, StoreRecord(compass));
    EXPECT_EQ(compassRead.strExpression, "V.H");
    // 7 differs from the default 0xFFFFFF, so the check can't pass on a field that was skipped in
    // reading.
    EXPECT_EQ(compassRead.LabelColor, 7u);

    CSpectrumComponent spectrum;
    spectrum.BarExpressions = {"1", "2", "3"};
    spectrum.ArrayExpression = "SeqAdd(0,1,4)";
    CSpectrumComponent spectrumRead;
    LoadRecord(spectrumRead, StoreRecord(spectrum));
    EXPECT_EQ(spectrumRead.BarExpressions, spectrum.BarExpressions);
    EXPECT_EQ(spectrumRead.ArrayExpression, "SeqAdd(0,1,4)");
}

// --- Pie chart and percent bar ------------------------------------------------------------------

TEST_F(DisplayInstrumentTest, NewPieIsFourHundredWideWithThreeEqualSlices) {
    LoggedPie pie;
    pie.m_rect = {5, 6, 50, 60};
    pie.SetDefaultSize();
    // The right edge moves to 5 + 400 = 405 while the bottom stays at 60: the default size sets
    // the width alone. The percent bar below keeps its rectangle as it was.
    EXPECT_EQ(pie.m_rect, CRect(5, 6, 405, 60));
    LoggedBar bar;
    bar.m_rect = {5, 6, 50, 60};
    bar.SetDefaultSize();
    EXPECT_EQ(bar.m_rect, CRect(5, 6, 50, 60));

    Place(pie, 400, 200);
    Draw(pie);
    std::vector<double> values;
    const std::vector<SPieSectionRow> items = Items(pie, &values);
    // ASSERT rather than EXPECT, because the loop below indexes three items and would read past
    // the end of a shorter list.
    ASSERT_EQ(items.size(), 3u);
    const std::pair<const char*, uint32_t> expected[] = {{"Item 1", 0x0000FF}, {"Item 2", 0x00FF00}, {"Item 3", 0xFF0000}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].label, expected[i].first);
        EXPECT_EQ(items[i].color, expected[i].second);
        // Equal values of 30 make each slice 30 of 90, a third of the pie.
        EXPECT_EQ(values[i], 30.0);
    }
    // The next draw replaces the items rather than adding to them.
    Draw(pie);
    EXPECT_EQ(Items(pie).size(), 3u);
    EXPECT_EQ(pie.Caption, "Pie Chart");
}

TEST_F(DisplayInstrumentTest, ChartsScaleTheirMarginsAndTheBarItsWidthButNotThePiesAngle) {
    LoggedPie pie;
    Place(pie, 400, 200);
    LoggedBar bar;
    Place(bar, 200, 200);
    using K = CChartItemsCtrl;
    for (double zoom : {1.0, 2.0}) {
        Draw(pie, zoom);
        Draw(bar, zoom);
        EXPECT_EQ(Last<int32_t>(pie, K::kLegendMargin), 10 * zoom);
        EXPECT_EQ(Last<int32_t>(pie, K::kOuterMargin), 10 * zoom);
        EXPECT_EQ(Last<int32_t>(pie, K::kTitleMargin), 10 * zoom);
        // The same dispid is an angle for the pie and a length for the bar. At scale 2 the angle
        // must stay 90 while the bar's width becomes 180.
        EXPECT_EQ(Last<int32_t>(pie, K::kStartOrBarWidth), 90);
        EXPECT_EQ(Last<int32_t>(bar, K::kStartOrBarWidth), 90 * zoom);
        EXPECT_EQ(Last<std::string>(pie, K::kCaption), "Pie Chart");
    }
    // Last fails when nothing was put, so these checks show that the dispids were really written
    // and not merely that they read as zero. Pie and bar use different numbers for them.
    EXPECT_EQ(Last<int32_t>(pie, 44), 0);
    EXPECT_EQ(Last<int32_t>(pie, 13), 0);
    EXPECT_EQ(Last<int32_t>(bar, 43), 0);
    EXPECT_EQ(Last<int32_t>(bar, 12), 0);
}

TEST_F(DisplayInstrumentTest, AddSectionAndClearSectionsFromScripts) {
    LoggedPie pie;
    Place(pie, 400, 200);
    // A new pie already has three sections, so they are cleared first.
    EXPECT_EQ(Run(pie, "ClearSections()"), "");
    Draw(pie);
    EXPECT_TRUE(Items(pie).empty());

    // The colour is truncated, then held between the lowest int32 and the highest uint32: 65280.7
    // gives 65280, 1e300 gives 0xFFFFFFFF and -1e300 gives 0x80000000. A negative number within
    // the range keeps its bits, so -1 gives 0xFFFFFFFF too. A missing colour is 255, and a number
    // as label becomes its text.
    const struct {
        const char* call;
        SPieSectionRow expected;
    } cases[] = {
        {"AddSection(\"30\")", {"30", "", 255}},
        {"AddSection(\"MyData[0]\", 65280.7, \"My Data\")", {"MyData[0]", "My Data", 65280}},
        {"AddSection(\"1\", 1e300, 7)", {"1", "7", 0xFFFFFFFF}},
        {"AddSection(\"2\", -1e300)", {"2", "", 0x80000000}},
        // A text that is no number reads as the empty value, far above the range.
        {"AddSection(\"3\", \"text\")", {"3", "", 0xFFFFFFFF}},
        {"AddSection(\"5\", \"12\")", {"5", "", 12}},
        {"AddSection(\"4\", -1)", {"4", "", 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        // Sections pile up from case to case, so the count is taken anew each time and the added
        // section is looked for at the end.
        const size_t before = pie.Sections().size();
        EXPECT_EQ(Run(pie, c.call), "") << c.call;
        const std::vector<SPieSectionRow> sections = pie.Sections();
        ASSERT_EQ(sections.size(), before + 1) << c.call;
        EXPECT_EQ(sections.back().expression, c.expected.expression) << c.call;
        EXPECT_EQ(sections.back().label, c.expected.label) << c.call;
        EXPECT_EQ(sections.back().color, c.expected.color) << c.call;
    }
    // Without a usable first argument the call fails and adds nothing; so does an assignment.
    const size_t count = pie.Sections().size();
    for (const char* call : {"AddSection()", "AddSection(NoSuchChannel)", "AddSection = 3", "ClearSections = 1"})
        EXPECT_NE(Run(pie, call), "") << call;
    EXPECT_EQ(pie.Sections().size(), count);
    Draw(pie);
    // One item per section, even where a section's expression gives no value; leaving such an item
    // out would shift the items against the sections.
    EXPECT_EQ(Items(pie).size(), count);
}

TEST_F(DisplayInstrumentTest, RenamingANameChangesTheSectionsAndTheyCompileAnew) {
    LoggedPie pie;
    Place(pie, 400, 200);
    pie.Caption = "Tank1 shares";
    // The name is in lower case in the expression and capitalised in the label, so the two case
    // modes below change different texts.
    pie.SetSections({{"tank1 + 5", "Tank1 level", 1}, {"7", "other", 2}});
    Draw(pie);
    std::vector<double> values;
    Items(pie, &values);
    // The unknown name makes the whole expression fail: the value is 0, not the 5 that would
    // remain if just the name counted as zero.
    EXPECT_EQ(values, (std::vector<double>{0, 7}));
    EXPECT_TRUE(pie.HasCompiledSections());

    pie.ReplaceName("Tank1", "30", 1); // case-sensitive: the expression keeps "tank1"
    EXPECT_EQ(pie.Sections()[0].expression, "tank1 + 5");
    EXPECT_EQ(pie.Sections()[0].label, "30 level");
    pie.ReplaceName("TANK1", "30", 0);
    EXPECT_EQ(pie.Sections()[0].expression, "30 + 5");
    // The compiled form was built from the old text, so the rename must drop it; otherwise the
    // next draw would still show 0 instead of 35.
    EXPECT_FALSE(pie.HasCompiledSections());
    // Renaming reaches the sections but not the caption, although that contains the name too.
    EXPECT_EQ(pie.Caption, "Tank1 shares");
    EXPECT_EQ(pie.GetName(), "MyPie");
    values.clear();
    Draw(pie);
    Items(pie, &values);
    EXPECT_EQ(values, (std::vector<double>{35, 7}));
}

// A script thread adds and clears sections while the page draws the chart: under the
// sanitizers any access outside the component lock shows.
TEST_F(DisplayInstrumentTest, AScriptThreadChangesSectionsWhileThePageDraws) {
    LoggedPie pie;
    Place(pie, 400, 200);
    std::atomic<bool> stop{false};
    // A plain int is enough: the script thread alone writes it, and the test reads it after
    // join().
    int ran = 0;
    std::thread script([&] {
        CSequence sequence;
        sequence.SetNoStatus(1);
        std::string error;
        for (int i = 0; i < 200; ++i) {
            // Each run that succeeds adds 1 to the count and two sections to the chart, so 200 at
            // the end means that no run failed.
            ran += sequence.CallSynchronous("AddSection(\"{1,2}[0] + 1\", 255, \"A\")\nAddSection(\"2\")", &error,
                                            nullptr, nullptr, &pie, "writer");
            // Clearing on every third round, from 0 to 198, keeps the list short and makes it
            // shrink as well as grow under the drawing. The last round, 199, adds without
            // clearing, so sections are left for the final comparison.
            if (i % 3 == 0) sequence.CallSynchronous("ClearSections()", &error, nullptr, nullptr, &pie, "writer");
        }
        stop = true;
    });
    QImage image = Ground(450, 250);
    int draws = 0;
    // At least 50 draws take place even if the script thread ends early, and drawing goes on for
    // as long as that thread runs.
    while (!stop || draws < 50) {
        DrawOnce(pie, image);
        // This name occurs in no section, so the texts stay the same, but the page thread also
        // walks the sections while the script thread changes them.
        pie.ReplaceName("zzz", "yyy", 0);
        ++draws;
    }
    script.join();
    EXPECT_EQ(ran, 200);
    // The last draw in the loop may have come before the last sections were added. Drawing once
    // more after join() brings the control level with the component.
    DrawOnce(pie, image);
    EXPECT_EQ(Items(pie).size(), pie.Sections().size());
}

// --- Spectrum -----------------------------------------------------------------------------------

TEST_F(DisplayInstrumentTest, SpectrumArrayModeShowsAtMost999BarsAndOneAtZeroOnFailure) {
    LoggedSpectrum spectrum;
    Place(spectrum);
    // The long sequence runs from 0 to 1199 and is cut after 999 bars, so the last bar shown holds
    // 998. A single number counts as an array of one, and a failing expression leaves one bar at
    // 0.
    const struct {
        const char* expression;
        int32_t bars;
        double last; // the value of the last bar
    } cases[] = {{"SeqAdd(0,1,1200)", 999, 998}, {"SeqAdd(5,1,3)", 3, 7}, {"NoSuchName[", 1, 0},
                 {"NoSuchChannel", 1, 0}, {"42", 1, 42}};
    for (const auto& c : cases) {
        spectrum.ArrayExpression = c.expression;
        spectrum.OnMemberChanged();
        Draw(spectrum);
        EXPECT_EQ(Last<int32_t>(spectrum, CSpectrumCtrl::kBarCount), c.bars) << c.expression;
        const CSpectrumCtrl* control = spectrum.Log();
        // The first check looks at the number put into the control, this one at the bars the
        // control then really has.
        EXPECT_EQ(control->BarCount(), c.bars) << c.expression;
        EXPECT_EQ(control->Bar(c.bars - 1), c.last) << c.expression;
    }
    EXPECT_EQ(spectrum.BackColor, 0u);
    EXPECT_EQ(spectrum.Transparent, 0);
}

TEST_F(DisplayInstrumentTest, SpectrumListModeGivesEachExpressionItsBar) {
    LoggedSpectrum spectrum;
    Place(spectrum);
    spectrum.Mode = CSpectrumComponent::kListMode;
    // Failing expressions stand between good ones on purpose: they must keep their place with a
    // value of 0, or 25 would slide from the fifth bar to an earlier one.
    spectrum.BarExpressions = {"10", "((", "NoSuchChannel", "", "20 + 5"};
    Draw(spectrum, 2.0);
    Draw(spectrum, 2.0);
    const CSpectrumCtrl* control = spectrum.Log();
    ASSERT_EQ(control->BarCount(), 5);
    const double expected[] = {10, 0, 0, 0, 25};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(control->Bar(i), expected[i]) << i;
    // The list of compiled bars keeps an entry for failing expressions too, so its indexes match
    // those of BarExpressions.
    EXPECT_EQ(spectrum.m_compiledBars.size(), 5u);
    // Printing at scale 2 doubles the bar width and the spacing.
    EXPECT_EQ(Last<int32_t>(spectrum, CSpectrumCtrl::kBarWidth), 20);
    EXPECT_EQ(Last<int32_t>(spectrum, CSpectrumCtrl::kSpacing), 2);
    // The maximum is a value on the axis and not a length, so it is not scaled.
    EXPECT_EQ(Last<double>(spectrum, CSpectrumCtrl::kMax), 100.0);

    // A renamed name reaches the bar expressions and they compile anew at the next draw.
    spectrum.ReplaceName("NoSuchChannel", "3", 1);
    EXPECT_EQ(spectrum.BarExpressions[2], "3");
    Draw(spectrum);
    EXPECT_EQ(spectrum.Log()->Bar(2), 3.0);
}

// A control whose method calls the test sees, in order with its mouse.
class CClickLogSpectrum : public CLoggingCtrl<CSpectrumCtrl> {
protected:
    bool Invoke(int32_t dispid) override {
        // The call is noted before it is passed on, in the same list that takes the mouse events,
        // so the list shows their true order. Passing it on is needed for the method to have its
        // effect on the peaks.
        mouse.push_back("method " + std::to_string(dispid));
        return CLoggingCtrl<CSpectrumCtrl>::Invoke(dispid);
    }
};
class CClickSpectrum : public CSpectrumComponent {
public:
    // Puts the logging control in the place of the usual one; Log() then finds it again with a
    // dynamic_cast, which gives null for a control of another type.
    void CreateControl() override { MakeControl<CClickLogSpectrum>(false); }
    CClickLogSpectrum* Log() {
        return WithControl([](CIoCompCtrl* c) { return dynamic_cast<CClickLogSpectrum*>(c); });
    }
};

TEST_F(DisplayInstrumentTest, SpectrumClickClearsThePeaksThenReachesTheControl) {
    CClickSpectrum spectrum;
    Place(spectrum);
    spectrum.ArrayExpression = "SeqAdd(50,1,3)";
    Draw(spectrum);
    spectrum.ArrayExpression = "SeqAdd(10,1,3)";
    spectrum.OnMemberChanged();
    Draw(spectrum);
    // The first draw gave bar 0 the value 50 and the second 10, yet the peak stays at the higher
    // one. Without this difference the test could not tell a cleared peak from a kept one.
    EXPECT_EQ(spectrum.Log()->Peak(0), 50.0);
    SWindowMessage press{};
    press.message = kMsgLButtonDown;
    press.x = 20;
    press.y = 30;
    EXPECT_TRUE(spectrum.FilterMessage(press));
    // Method 21 must come before the mouse press: the component clears the peaks first and then
    // hands the click to the control.
    EXPECT_EQ(spectrum.Log()->mouse, (std::vector<std::string>{"method 21", "down 20,30"}));
    // A cleared peak is NaN, which compares unequal even to itself, so it needs isnan instead of
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(spectrum.Log()->Peak(0)));
    Draw(spectrum);
    // With the old peak gone, the next draw starts again from the present value, 10.
    EXPECT_EQ(spectrum.Log()->Peak(0), 10.0);
    // The press runs no click actions of the display base: OnClick with the pressed flag does nothing.
    EXPECT_FALSE(spectrum.OnClick("", true));
}

} // namespace
