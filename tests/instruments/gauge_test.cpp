// The four gauges over controls that log their puts: defaults, scaled and truncated puts,
// the range rules, the markers, the expressions at each draw, the records, and paints
// that survive any property value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "instruments/angular_gauges.h"
#include "instruments/controls/angular_gauge_ctrl.h"
#include "instruments/controls/linear_gauge_ctrl.h"
#include "instruments/linear_gauges.h"
#include "tests/instruments/instrument_fixture.h"
#include "tests/support/alert_texts.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

using CAngular = CLoggedInstrument<CGaugeComponent, CiAngularGaugeX>;
using CLogAngular = CLoggedInstrument<CLogGaugeComponent, CiAngularLogGaugeX>;
using CLinear = CLoggedInstrument<CLinearGaugeComponent, CiLinearGaugeX>;
using CLogLinear = CLoggedInstrument<CLinearLogGaugeComponent, CiLogGaugeX>;
using GaugeSetup = std::function<void(CGaugeComponentBase&)>;
using Log = std::vector<SCtrlLogEntry>;

// Judges the gauges by what they put into their controls. The logging controls record each put as
// dispid and value; a case sets fields, draws into an image at some zoom, then filters that log by
// dispid and type. The first draw creates the control, and repeated draws add to the same log, so
// back() is the latest application. Dispids belong to the control kind (TickMargin is 57 on one
// and 35 on another), which is why the tables pair a kind with a dispid. The record cases need no
// drawing and compare stored bytes.
const std::string kLogRangeAlert = "C1126 Invalid log range specified.  All values must be > 0";

// The picture is thrown away; only the puts made while drawing matter. The zoom has to be on the
// DC before Draw, as it is the factor by which gauges scale their pixel sizes.
void DrawAt(CComponent& component, double scale, int size = 400) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    CkvDC dc(&image);
    dc.m_dZoom = scale;
    component.Draw(dc, false, false, nullptr);
}

// The log of one gauge of class G after `draws` draws at the scale.
template <class G> Log DrawnLog(double scale, const GaugeSetup& setup, int draws = 1) {
    G gauge;
    gauge.m_rect = {0, 0, 100, 100};
    // Runs before the first draw, so the control is created and filled from the changed fields,
    // not from the defaults.
    setup(gauge);
    for (int i = 0; i < draws; ++i) DrawAt(gauge, scale);
    // Returns a copy, because the control that holds the log goes away with the local gauge.
    return gauge.Log()->log;
}

// The four kinds, for tables of cases.
struct SKind {
    const char* name;
    // A function pointer does not carry default arguments, so calls through this member have to
    // pass the number of draws, even when it is 1.
    Log (*drawn)(double, const GaugeSetup&, int);
};
const SKind kAngularKind{"angular", &DrawnLog<CAngular>};
const SKind kLogAngularKind{"log angular", &DrawnLog<CLogAngular>};
const SKind kLinearKind{"linear", &DrawnLog<CLinear>};
const SKind kLogLinearKind{"log linear", &DrawnLog<CLogLinear>};

// Matches the value's type exactly: a put of the right dispid that holds another type is skipped,
// not converted. Asking for int32_t where the gauge put a double gives an empty list.
template <class T> std::vector<T> PutsOf(const Log& log, int32_t dispid) {
    std::vector<T> values;
    for (const auto& entry : log)
        if (entry.dispid == dispid)
            if (const T* v = std::get_if<T>(&entry.value)) values.push_back(*v);
    return values;
}
// The dispids of the double puts among `dispids`, in log order, with their values.
std::vector<std::pair<int32_t, double>> Sequence(const Log& log, std::initializer_list<int32_t> dispids) {
    std::vector<std::pair<int32_t, double>> sequence;
    for (const auto& entry : log)
        for (int32_t d : dispids)
            if (entry.dispid == d)
                if (const double* v = std::get_if<double>(&entry.value)) sequence.emplace_back(d, *v);
    return sequence;
}

class GaugeTest : public ComponentTest {};

TEST_F(GaugeTest, NewGaugesStartWithTheirOwnDefaults) {
    CGaugeComponent angular;
    EXPECT_EQ(angular.Transparent, 0);
    EXPECT_EQ(angular.RangeMin, 0.0);
    EXPECT_EQ(angular.RangeMax, 10.0);
    EXPECT_EQ(angular.RangeDegrees, 270.0);
    EXPECT_EQ(angular.StartDegrees, 225.0);
    EXPECT_EQ(angular.SectionCount, 3);
    EXPECT_EQ((std::array{angular.SectionEnd1, angular.SectionEnd2, angular.SectionEnd3}), (std::array{5.0, 8.0, 10.0}));
    EXPECT_EQ((std::array{angular.SectionColor1, angular.SectionColor2, angular.SectionColor3}),
              (std::array{0x00FF00u, 0x00FFFFu, 0x0000FFu}));
    CLogGaugeComponent log;
    // The logarithmic kinds start at 1 rather than 0, as their range has to lie above zero.
    EXPECT_EQ(log.RangeMin, 1.0);
    EXPECT_EQ(log.RangeMax, 1000.0);
    EXPECT_EQ((std::array{log.SectionEnd1, log.SectionEnd2, log.SectionEnd3, log.SectionEnd4}),
              (std::array{10.0, 100.0, 1000.0, 1.0}));
    CLinearGaugeComponent linear;
    EXPECT_EQ(linear.SectionCount, 0);
    EXPECT_EQ(linear.PointerColor, 0x0000FFu);
    EXPECT_EQ(linear.Transparent, 0);
    CLinearLogGaugeComponent linearLog;
    EXPECT_EQ(linearLog.RangeMax, 100.0);
    EXPECT_EQ(linearLog.SectionCount, 0);
}

TEST_F(GaugeTest, PixelSizesAreScaledOnlyWhereEachGaugeScalesThem) {
    const struct {
        // One field may be scaled on one kind and not on another: at scale 2 a TickMargin of 2 is
        // put as 2 on the angular gauge and as 4 on the log angular one.
        const SKind& kind;
        int32_t dispid;
        int32_t atScaleTwo;
    } cases[] = {
        {kAngularKind, 16, 20},    // HubSize 10
        {kAngularKind, 57, 2},     // TickMargin 2, not scaled
        {kAngularKind, 52, 20},    // MajorTickLength 10
        {kLogAngularKind, 16, 20}, // HubSize 10
        {kLogAngularKind, 35, 4},  // TickMargin 2
        {kLogAngularKind, 31, 10}, // MajorTickLength 10, not scaled
        {kLinearKind, 40, 5},      // LabelMargin 5, not scaled
        {kLogLinearKind, 18, 10},  // LabelMargin 5
        {kLinearKind, 6, 10},      // PointerSize 5
    };
    for (const auto& c : cases) {
        const Log log = c.kind.drawn(2.0, [](CGaugeComponentBase&) {}, 1);
        const auto puts = PutsOf<int32_t>(log, c.dispid);
        // Guards the back() below, which must not be called on an empty list.
        ASSERT_FALSE(puts.empty()) << c.kind.name << " " << c.dispid;
        EXPECT_EQ(puts.back(), c.atScaleTwo) << c.kind.name << " " << c.dispid;
    }
    // A scale of 1.5 truncates: HubSize 5 becomes 7.
    const Log log = DrawnLog<CAngular>(1.5, [](CGaugeComponentBase& g) { g.HubSize = 5; });
    EXPECT_EQ(PutsOf<int32_t>(log, 16).back(), 7);
}

TEST_F(GaugeTest, AnglesArePutAsTruncatedIntegers) {
    const Log log = DrawnLog<CAngular>(1.0, [](CGaugeComponentBase& g) {
        g.RangeDegrees = 270.9;
        g.StartDegrees = -45.7;
    });
    EXPECT_EQ(PutsOf<int32_t>(log, 2).back(), 270);
    // Truncation goes toward zero, so -45.7 becomes -45; rounding down would give -46.
    EXPECT_EQ(PutsOf<int32_t>(log, 3).back(), -45);
}

TEST_F(GaugeTest, BoundsArePutUpperFirstUnlessTheRangeIsReversed) {
    const struct {
        const SKind& kind;
        double rangeMin, rangeMax;
        // The log angular rows carry -1, so for them only the order and values of the bounds are
        // checked.
        int32_t reversedDispid; // -1: none
        bool reversed;
        // The control gets the smaller number as its lower bound whichever way the range runs. For
        // an angular gauge from 10 to 0, dispid 67 gets 0 first, then 66 gets 10, and the flag on
        // 74 carries the direction.
        std::vector<std::pair<int32_t, double>> bounds;
    } cases[] = {
        {kAngularKind, 0, 10, 74, false, {{66, 10}, {67, 0}}},
        {kAngularKind, 10, 0, 74, true, {{67, 0}, {66, 10}}},
        {kLogAngularKind, 1, 1000, -1, false, {{62, 1000}, {63, 1}}},
        {kLogAngularKind, 1000, 1, -1, false, {{63, 1}, {62, 1000}}},
        {kLinearKind, 10, 0, 60, true, {{49, 0}, {48, 10}}},
        {kLogLinearKind, 1, 100, 50, false, {{44, 100}, {45, 1}}},
        {kLogLinearKind, 100, 1, 50, true, {{45, 1}, {44, 100}}},
    };
    for (const auto& c : cases) {
        const Log log = c.kind.drawn(1.0, [&](CGaugeComponentBase& g) {
            g.RangeMin = c.rangeMin;
            g.RangeMax = c.rangeMax;
        }, 1);
        // The last application: the puts after the last reversed flag (or all of them).
        auto bounds = Sequence(log, {c.bounds[0].first, c.bounds[1].first});
        ASSERT_GE(bounds.size(), 2u) << c.kind.name;
        // Keeps the last two puts only, one complete application; earlier pairs may come from the
        // control's creation.
        bounds.erase(bounds.begin(), bounds.end() - 2);
        EXPECT_EQ(bounds, c.bounds) << c.kind.name << " " << c.rangeMin << ".." << c.rangeMax;
        if (c.reversedDispid >= 0) EXPECT_EQ(PutsOf<bool>(log, c.reversedDispid).back(), c.reversed) << c.kind.name;
    }
}

TEST_F(GaugeTest, LogRangeNotAboveZeroAlertsAtEveryApplicationAndKeepsTheRange) {
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<CGaugeComponentBase> gauge;
        if (kind == 0) gauge = std::make_unique<CLogAngular>();
        else gauge = std::make_unique<CLogLinear>();
        // The dispid of the lower bound on each kind, the same as in the table of the bounds test.
        const int32_t lower = kind == 0 ? 63 : 45;
        gauge->m_rect = {0, 0, 100, 100};
        // Puts the valid default range into the control first, so there is a lower bound of 1 for
        // the later draws to keep.
        DrawAt(*gauge, 1.0);
        DrainAlertQueue();
        // Set directly, with no call to mark a rebuild: the range is checked again at each draw,
        // hence one alert per draw below.
        gauge->RangeMin = 0;
        for (int draw = 0; draw < 2; ++draw) {
            DrawAt(*gauge, 1.0);
            EXPECT_EQ(DrainedAlertsJoined(), kLogRangeAlert) << kind << " draw " << draw;
            // The gauge's own field keeps the refused 0; only the control stays at the last valid
            // bound.
            EXPECT_EQ(gauge->RangeMin, 0.0);
            // The fallback of -1 differs from both the kept 1 and the refused 0, so a value the
            // control does not hold cannot pass for either.
            const double kept = gauge->WithControl([&](CIoCompCtrl* c) { return c->GetDouble(lower, -1); });
            EXPECT_EQ(kept, 1.0) << kind;
        }
    }
}

TEST_F(GaugeTest, MarkersShowOnlyWhileTheirTextsEvaluate) {
    const Log hidden = DrawnLog<CAngular>(1.0, [](CGaugeComponentBase&) {});
    // Comparing with the whole list also proves that the flag was put exactly once, not shown for
    // a moment and then hidden.
    EXPECT_EQ(PutsOf<bool>(hidden, 41), std::vector<bool>{false});
    EXPECT_EQ(PutsOf<bool>(hidden, 42), std::vector<bool>{false});
    // A marker whose text is empty gets no value at all, while the main pointer, checked next, is
    // still put at 0.
    EXPECT_TRUE(PutsOf<double>(hidden, 62).empty());
    EXPECT_EQ(PutsOf<double>(hidden, 65), std::vector<double>{0.0});
    EXPECT_EQ(PutsOf<bool>(hidden, 72), std::vector<bool>{true});

    // The draw evaluates after the control exists from the first draw on.
    const Log shown = DrawnLog<CLinear>(1.0, [](CGaugeComponentBase& g) {
        g.strExpression = "2 * 3";
        g.strMax = "9";
        g.strMin = "1 + 1";
    }, 2);
    EXPECT_EQ(PutsOf<double>(shown, 47).back(), 6.0);
    EXPECT_EQ(PutsOf<bool>(shown, 23).back(), true);
    EXPECT_EQ(PutsOf<double>(shown, 44).back(), 9.0);
    EXPECT_EQ(PutsOf<bool>(shown, 24).back(), true);
    EXPECT_EQ(PutsOf<double>(shown, 45).back(), 2.0);
}

TEST_F(GaugeTest, FailingMainExpressionPutsZeroAndIsCompiledAgainAtTheNextDraw) {
    // One gauge is kept through all the draws, because the case is about what a compiled text
    // carries over from one draw to the next.
    CAngular gauge;
    gauge.m_rect = {0, 0, 100, 100};
    gauge.strExpression = "aa + f(  y[1][2][3][4])"; // too many dimensions: does not compile
    DrawAt(gauge, 1.0);
    // The control comes from the first draw; this second one evaluates with the control in place.
    DrawAt(gauge, 1.0);
    EXPECT_EQ(PutsOf<double>(gauge.Log()->log, 65).back(), 0.0);
    // Written without marking a rebuild: the failed text left nothing compiled.
    gauge.strExpression = "7";
    DrawAt(gauge, 1.0);
    EXPECT_EQ(PutsOf<double>(gauge.Log()->log, 65).back(), 7.0);
    // A compiled text stays until the next rebuild.
    gauge.strExpression = "8";
    DrawAt(gauge, 1.0);
    EXPECT_EQ(PutsOf<double>(gauge.Log()->log, 65).back(), 7.0);
    // Assigning the field does not tell the gauge that anything changed. This call does, and the
    // next draw compiles "8" in place of the kept "7".
    gauge.OnMemberChanged();
    DrawAt(gauge, 1.0);
    EXPECT_EQ(PutsOf<double>(gauge.Log()->log, 65).back(), 8.0);
}

TEST_F(GaugeTest, SecondNamesWriteTheSameTextsAndStayOutOfTheLists) {
    CGaugeComponent gauge;
    gauge.InitProperties();
    for (const auto& [plain, listed] : {std::pair{"Expression", "strExpression"}, {"Max", "strMax"}, {"Min", "strMin"}}) {
        // The plain name writes "aExpression", then the listed name writes "bExpression" into the
        // same text. The final "b" shows the second write landed there, and the later write of "3"
        // proves the plain name reaches it too.
        ASSERT_TRUE(gauge.SetMemberText(plain, std::string("a") + plain));
        ASSERT_TRUE(gauge.SetMemberText(listed, std::string("b") + plain));
    }
    EXPECT_EQ(gauge.strExpression, "bExpression");
    EXPECT_EQ(gauge.strMax, "bMax");
    EXPECT_EQ(gauge.strMin, "bMin");
    gauge.SetMemberText("Expression", "3");
    EXPECT_EQ(gauge.strExpression, "3");
    gauge.SetName("G1");
    std::vector<std::string> names;
    gauge.GetVariableNames("G1", names);
    EXPECT_NE(std::find(names.begin(), names.end(), "strExpression"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Expression"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "MajorTickCount"), names.end());
    CLogGaugeComponent log;
    log.InitProperties();
    log.SetName("G2");
    // Names left over from the first gauge include MajorTickCount, which the second list must not
    // contain.
    names.clear();
    log.GetVariableNames("G2", names);
    EXPECT_EQ(std::find(names.begin(), names.end(), "MajorTickCount"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "LabelStyle"), names.end());
}

TEST_F(GaugeTest, WidenedLinearGaugeTurnsHorizontalAtTheNextDraw) {
    CLinear gauge;
    // 40 wide and 100 high, so the gauge starts upright and dispid 2 gets 0.
    gauge.m_rect = {0, 0, 40, 100};
    DrawAt(gauge, 1.0);
    DrawAt(gauge, 1.0);
    EXPECT_EQ(PutsOf<int32_t>(gauge.Log()->log, 2).back(), 0);
    // Now 150 wide and 100 high. Only the rectangle changes and no rebuild is marked, yet the next
    // draw must put 1.
    gauge.m_rect.right = 150;
    DrawAt(gauge, 1.0);
    EXPECT_EQ(PutsOf<int32_t>(gauge.Log()->log, 2).back(), 1);
}

// The component record and the instrument base's record of a new gauge.
Bytes BaseRecord() {
    CComponent plain;
    return CBytes().Add(StoreRecord(plain)).U32(1).U32(0xB4B4B4).U32(0).Get();
}

TEST_F(GaugeTest, AngularRecordHoldsTheFieldsInTheirStoredOrder) {
    CGaugeComponent gauge;
    // Three different letters, so that two texts stored in swapped places would show.
    gauge.strExpression = "A";
    gauge.strMax = "M";
    gauge.strMin = "N";
    CBytes expected;
    expected.Add(BaseRecord()).U32(1).Text("A");
    // The comparison is byte for byte, so the width of each value counts as much as its place: a
    // U8 written as U32 would shift all that follows.
    expected.U32(0).U32(10).U32(5).U32(0).U32(0).U32(11).U32(10).U32(0xC80000).Text("M").U32(0x00C800).Text("N");
    expected.U8(0).U32(4).U32(5).U32(5).U32(5).U8(0).U32(0).U32(2).U32(5).U8(3);
    // Sweep, then the upper bound, then the lower one: 270, 10, 0.
    expected.F64(270).F64(10).F64(0);
    expected.U32(0x00FF00).U32(0x00FFFF).U32(0x0000FF).U32(0x00FFFF).U32(0x00FFFF).U32(3);
    // All four ends are stored although the count just before them is 3.
    expected.F64(5).F64(8).F64(10).F64(0);
    expected.U32(1).U32(1).U32(1).U32(1).U32(1).U32(1).F64(225).U32(2).U32(0).U32(0);
    EXPECT_EQ(StoreRecord(gauge), expected.Get());
}

TEST_F(GaugeTest, LogLinearRecordHoldsReservedBytesOrientationAndStyle) {
    CLinearLogGaugeComponent gauge;
    // The reserved bytes get values unlike any neighbour's, so they can be found in the record and
    // must be written back as they are, not as zero.
    gauge.Reserved1 = 0xA1;
    gauge.Reserved2 = 0xA2;
    gauge.Orientation = 1;
    gauge.LabelStyle = 1;
    CBytes expected;
    expected.Add(BaseRecord()).U32(1).Text("");
    expected.U32(5).U32(0).U32(0).U32(11).U32(10).U32(0xC80000).Text("").U32(0x00C800).Text("");
    expected.U8(0).U32(4).U32(5).U32(5).U32(5).U8(0xA1).U32(0x0000FF).U32(2).U32(5).U8(3);
    // The upper bound of 100 comes before the lower bound of 1, and no sweep angle stands before
    // them as in the angular record.
    expected.F64(100).F64(1);
    // The section count at the end is 0, yet the five colours before it and the four ends after it
    // are stored all the same.
    expected.U32(0x00FF00).U32(0x00FFFF).U32(0x0000FF).U32(0x00FFFF).U32(0x00FFFF).U32(0);
    expected.F64(5).F64(8).F64(10).F64(0);
    expected.U32(1).U32(1).U32(1).U32(2).U32(0).U32(0).U8(0xA2).U8(1).U32(1);
    EXPECT_EQ(StoreRecord(gauge), expected.Get());
}

template <class G> void ExpectRoundTrip(const char* name) {
    G gauge;
    gauge.strExpression = "X";
    gauge.strMin = "Y";
    gauge.RangeMax = 77.5;
    gauge.MMType = 2;
    gauge.MinorTickColor = 0x112233;
    gauge.BackColor = 0x445566;
    const Bytes stored = StoreRecord(gauge);
    G loaded;
    LoadRecord(loaded, stored);
    // Equal bytes alone would not notice a field that neither storing nor loading handles, so the
    // lines below also compare single fields with the values set above.
    EXPECT_EQ(StoreRecord(loaded), stored) << name;
    EXPECT_EQ(loaded.RangeMax, 77.5) << name;
    EXPECT_EQ(loaded.strMin, "Y") << name;
    EXPECT_EQ(loaded.MinorTickColor, 0x112233u) << name;
}

TEST_F(GaugeTest, EachRecordReadsBackWhatItWrote) {
    ExpectRoundTrip<CGaugeComponent>("angular");
    ExpectRoundTrip<CLogGaugeComponent>("log angular");
    ExpectRoundTrip<CLinearGaugeComponent>("linear");
    ExpectRoundTrip<CLinearLogGaugeComponent>("log linear");
}

TEST_F(GaugeTest, NoPropertyValueMakesAPaintFail) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const GaugeSetup wild[] = {
        [&](CGaugeComponentBase& g) {
            g.RangeMin = nan;
            g.RangeMax = inf;
            // Overflows a double, so the pointer's value is infinite as well as the range.
            g.strExpression = "1e308 * 10";
        },
        [&](CGaugeComponentBase& g) {
            g.MajorTickCount = 2000000000;
            g.MinorTickCount = 2000000000;
            g.SectionCount = 2000000000;
            g.LabelPrecision = 2000000000;
            // Both bounds are above zero, so the logarithmic kinds accept this range and have to
            // cope with about 600 decades.
            g.RangeMin = 1e-300;
            g.RangeMax = 1e300;
        },
        [&](CGaugeComponentBase& g) {
            g.PointerSize = -50;
            // At scale 3 this is -6000000000, outside the range of int32_t, so the scaling itself
            // is put to the test as well as the painting.
            g.HubSize = -2000000000;
            g.MajorTickLength = 2000000000;
            g.TickMargin = -7;
            g.MMSize = 2000000000;
            g.RangeDegrees = -1e300;
            g.StartDegrees = nan;
            g.SectionEnd1 = -inf;
            g.strMax = "0 / 0";
            g.PointerType = 200;
        },
    };
    // Three setups, four kinds and two scales make 24 runs. Each draws twice, so the second draw
    // evaluates the texts with the control in place. Reaching the end is the real check; the log
    // only has to hold something.
    for (const GaugeSetup& setup : wild)
        for (const SKind* kind : {&kAngularKind, &kLogAngularKind, &kLinearKind, &kLogLinearKind})
            for (double scale : {1.0, 3.0}) EXPECT_FALSE(kind->drawn(scale, setup, 2).empty()) << kind->name;
    // Bad ranges raise alerts here by design, so they are cleared without being compared.
    DrainAlertQueue();
}

} // namespace
