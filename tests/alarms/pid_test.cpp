// A PID loop: passes of the control algorithm driven at chosen clock times, the relay
// autotune, the script members and the loop's stored record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "components/colors.h"
#include "core/scrambler.h"
#include "expr/channel_specifier.h"
#include "graphs/graph_component.h"
#include "tests/alarms/pid_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

using PIDLoop = PIDDocument;

// A loop that writes its output without a thread, as a started loop does.
CPID& Running(CPID& loop) {
    // Sets the flag by hand under the loop's lock and returns the same loop, so a test can wrap
    // Add in this call.
    CSingleLock guard(&loop.Core().lock, true);
    loop.Core().Running = 1;
    return loop;
}

// Takes effect at the next RunPass, which evaluates the new text. Calling this between two passes
// is how the tests move the PV.
void SetPV(CPID& loop, const std::string& pv) {
    CSingleLock guard(&loop.Core().lock, true);
    loop.Core().Settings.PVExpression = pv;
}

// Reads or calls a member of the loop by the text after the loop's name.
int Member(CPID& loop, const std::string& text, CValue& value, std::string& error, bool call) {
    // The call flag separates a function call from a plain read. The result is GetMember's own: on
    // false, the reason is in error and value should not be used.
    CChannelSpecifier spec;
    spec.SetText(text);
    if (call) spec.SetCallFlag(1);
    return loop.GetMember(spec, value, error);
}

// With PV 40 and SP 50 the error is 10, so P 2 gives 20. Reverse acting turns that into -20, and
// an OutMax of 15 cuts it to 15.
TEST_F(PIDLoop, AProportionalPassWritesItsOutputReversedAndClamped) {
    struct SCase {
        int32_t reverse;
        double outMax;
        double want;
    } const cases[] = {{0, 100, 20}, {1, 100, -20}, {0, 15, 15}};
    int i = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(i);
        CPID& loop = Running(Add("L" + std::to_string(i++), "40", "50"));
        SPIDSettings& s = loop.Core().Settings;
        s.P = 2;
        s.ReverseActing = c.reverse;
        s.OutMax = c.outMax;
        // The 1000 returned is the wait until the next pass in milliseconds, from the default
        // interval of 1, and only happens to equal the clock time passed in.
        EXPECT_EQ(loop.RunPass(1000), 1000u);
        EXPECT_EQ(Eval("V.Out"), c.want);
        EXPECT_EQ(loop.Core().LastOutput, c.want);
    }
}

TEST_F(PIDLoop, TermsFollowTheFilteredPVOverPassesAMinuteApart) {
    // P 1, SP 60, PV 40 then 50: the PV is filtered 0.66 / 0.34.
    CPID& p = Running(Add("P", "40", "60"));
    // The first pass has no earlier value to filter with, so it takes 40 as it is. The second
    // gives 0.66 x 50 + 0.34 x 40 = 46.6, and the output is 60 - 46.6 = 13.4.
    p.RunPass(1000);
    SetPV(p, "50");
    p.RunPass(1060);
    EXPECT_NEAR(p.Core().LastCalcedPV, 46.6, 1e-12);
    EXPECT_NEAR(p.Core().LastOutput, 13.4, 1e-12);

    // I 1: the sum grows by the error weighted by 1 / (10 e^2 / span + 1).
    CPID& i = Running(Add("I", "40", "50"));
    i.Core().Settings.I = 1;
    i.RunPass(1000);
    EXPECT_EQ(i.Core().LastEffectI, 0) << "no integral term on the first pass";
    i.RunPass(1060);
    EXPECT_NEAR(i.Core().LastEffectI, 10.0 / 11, 1e-12);

    // D 1 acts on the filtered PV, against its rise.
    CPID& d = Running(Add("D", "0", "100"));
    // The filtered PV rises from 0 to 6.6 in one minute, so the D term is -6.6. The P term is 100
    // - 6.6 = 93.4, and together they give 86.8.
    d.Core().Settings.D = 1;
    d.RunPass(1000);
    SetPV(d, "10");
    d.RunPass(1060);
    EXPECT_NEAR(d.Core().LastEffectD, -6.6, 1e-12);
    EXPECT_NEAR(d.Core().LastOutput, 86.8, 1e-12);
}

// The first weight applies to the raw PV of this pass and the others to earlier filtered values,
// not to earlier raw ones. For PVs of 1, 2 and 4 the results are 1, then 0.66 x 2 + 0.34 x 1 =
// 1.66, then 0.6 x 4 + 0.3 x 1.66 + 0.1 x 1 = 2.998.
TEST_F(PIDLoop, ThePVFilterWeighsUpToFourSamples) {
    const double weights[4][4] = {
        {1, 0, 0, 0}, {0.66, 0.34, 0, 0}, {0.6, 0.3, 0.1, 0}, {0.5, 0.25, 0.175, 0.075}};
    CPID& loop = Running(Add("F", "1", "100"));
    std::vector<double> filtered; // newest last
    // Five passes are one more than the filter has weights for, so the last pass also shows that
    // the oldest value drops out of the window.
    for (int n = 0; n <= 4; ++n) {
        const double pv = std::pow(2.0, n);
        SetPV(loop, std::to_string(pv));
        loop.RunPass(1000 + 60 * n);
        const double* w = weights[std::min(n, 3)];
        double want = w[0] * pv;
        // Before this pass is added, the vector holds n values, so the test k <= n keeps the index
        // from running below zero on the early passes.
        for (int k = 1; k <= 3 && k <= n; ++k)
            want += w[k] * filtered[filtered.size() - static_cast<size_t>(k)];
        filtered.push_back(want);
        EXPECT_NEAR(loop.Core().LastCalcedPV, want, 1e-12) << "n = " << n;
    }
    // The count stops at the filter's length even though five passes ran.
    EXPECT_EQ(loop.Core().SampleCount, 4u);
}

TEST_F(PIDLoop, TheIntegralSumIsBoundedKeptWithoutIAndScaledByThePIDType) {
    // Passes a thousand minutes apart drive the sum to the limit, either way.
    for (const auto& [sp, pv, bound] : {std::tuple{"100", "0", 5.0}, std::tuple{"0", "100", -5.0}}) {
        // An error of 100 has the weight 1 / (10 x 10000 / 100 + 1) = 1/1001. Over 1000 minutes
        // the sum would reach about 99.9, far beyond the limit of 5, and with SP and PV exchanged
        // about -99.9.
        CPID& loop = Running(Add(std::string("Lim") + sp, pv, sp));
        loop.Core().Settings.I = 1;
        loop.Core().Settings.IntLimit = 5;
        loop.RunPass(1000);
        loop.RunPass(61000);
        EXPECT_EQ(loop.Core().IntegralSum, bound);
    }

    CPID& off = Running(Add("Off", "0", "100"));
    off.Core().Settings.IntLimit = 1;
    off.RunPass(1000);
    off.Core().IntegralSum = 3;
    off.RunPass(1060);
    EXPECT_EQ(off.Core().IntegralSum, 3) << "I 0 neither changes nor bounds the sum";
    EXPECT_EQ(off.Core().LastEffectI, 0);

    // P 2, I 4: type 0 scales the sum by P / I, any other type by 1 / I.
    for (uint32_t type : {0u, 1u}) {
        CPID& loop = Running(Add("Type" + std::to_string(type), "40", "50"));
        loop.Core().Settings.P = 2;
        loop.Core().Settings.I = 4;
        loop.Core().Settings.PIDType = type;
        loop.RunPass(1000);
        loop.RunPass(1060);
        // Comparing with the loop's own sum tests the scale alone: 2 / 4 = 0.5 for type 0 and 1 /
        // 4 = 0.25 for type 1.
        EXPECT_NEAR(loop.Core().LastEffectI, loop.Core().IntegralSum * (type == 0 ? 0.5 : 0.25), 1e-12);
    }
}

// A rate of change over zero seconds would divide by zero. The PV differs between the two passes
// so that a D term computed anyway would show up as a value that is not finite.
TEST_F(PIDLoop, APassWithoutElapsedTimeHasNoIOrDTerm) {
    CPID& loop = Running(Add("Same", "40", "50"));
    loop.Core().Settings.I = 1;
    loop.Core().Settings.D = 1;
    loop.RunPass(1000);
    SetPV(loop, "45");
    loop.RunPass(1000);
    EXPECT_EQ(loop.Core().LastEffectI, 0);
    EXPECT_EQ(loop.Core().LastEffectD, 0);
    EXPECT_EQ(loop.Core().IntegralSum, 0);
    EXPECT_TRUE(std::isfinite(loop.Core().LastOutput));
    EXPECT_NEAR(Eval("V.Out"), loop.Core().LastOutput, 1e-12);
}

// With ResetOnSPChange set, a new SP discards the filter's history and the integral and derivative
// terms, as on a first pass. The outputs are 2 x (50 - 40) = 20, 2 x (60 - 45) = 30 and 2 x (70 -
// 30) = 80. Had the filter gone on, the second PV would read 43.3 instead of 45.
TEST_F(PIDLoop, AnSPThatChangesEveryPassLeavesAProportionalControllerOfTheRawPV) {
    CPID& loop = Running(Add("Moving", "40", "50"));
    SPIDSettings& s = loop.Core().Settings;
    s.P = 2;
    s.I = 1;
    s.D = 1;
    // The test relies on this being the default, so it stops here if the default changes.
    ASSERT_EQ(s.ResetOnSPChange, 1);
    const std::tuple<double, const char*, const char*> passes[] = {
        {1000, "40", "50"}, {1060, "45", "60"}, {1120, "30", "70"}};
    for (const auto& [time, pv, sp] : passes) {
        {
            CSingleLock guard(&loop.Core().lock, true);
            s.PVExpression = pv;
            s.SPExpression = sp;
        }
        loop.RunPass(time);
        EXPECT_EQ(loop.Core().LastCalcedPV, std::stod(pv)) << time;
        EXPECT_EQ(loop.Core().LastEffectI, 0) << time;
        EXPECT_EQ(loop.Core().LastEffectD, 0) << time;
        EXPECT_EQ(loop.Core().LastOutput, 2 * (std::stod(sp) - std::stod(pv))) << time;
    }
}

TEST_F(PIDLoop, InputsThatAreNotNumbersOrInfiniteNeverGiveANaNOutput) {
    // The integral sum (3) is kept when a step is not a number, and its term still counts.
    struct SCase {
        const char* pv;
        const char* sp;
        // Infinity minus infinity is not a number, so the first PV leaves just the integral term
        // of 3. An infinite SP gives an infinite error, which the output limits turn into 100 or
        // -100.
        double want;
    } const cases[] = {{"1e308*10 - 1e308*10", "50", 3}, {"40", "1e308*10", 100}, {"40", "-1e308*10", -100}};
    int i = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(i);
        CPID& loop = Running(Add("N" + std::to_string(i++), "40", "50"));
        SPIDSettings& s = loop.Core().Settings;
        s.I = 1;
        s.D = 1;
        // The second and third cases change the SP. With the reset left on, that would drop the
        // integral term that this test follows.
        s.ResetOnSPChange = 0;
        loop.RunPass(1000);
        loop.Core().IntegralSum = 3;
        {
            CSingleLock guard(&loop.Core().lock, true);
            s.PVExpression = c.pv;
            s.SPExpression = c.sp;
        }
        loop.RunPass(1060);
        EXPECT_EQ(loop.Core().IntegralSum, 3);
        EXPECT_EQ(loop.Core().LastOutput, c.want);
        EXPECT_EQ(Eval("V.Out"), c.want);
        // Index 0 is the newest point, and the history holds floats, hence the cast.
        EXPECT_EQ(loop.Core().OVHistoryValues[0], static_cast<float>(c.want));
    }
}

TEST_F(PIDLoop, AZeroSPRangeStopsTheOutputAndAShortIntervalIsRaised) {
    CPID& flat = Running(Add("Flat", "40", "50"));
    // The integral weight divides by the SP span, so a span of 0 cannot be used. The pass switches
    // the loop off and still returns its usual wait, but records no point, writes no output and
    // leaves the pass time alone.
    flat.Core().Settings.SPMax = flat.Core().Settings.SPMin = 50;
    EXPECT_EQ(flat.RunPass(1000), 1000u);
    EXPECT_EQ(flat.Core().Running, 0);
    EXPECT_TRUE(WaitForStatus("Flat off"));
    EXPECT_EQ(flat.Core().HistoryCount, 0u);
    EXPECT_EQ(flat.Core().LastPassTime, 0) << "the pass time stays";
    EXPECT_EQ(OutCount(), 0u);

    CPID& fast = Add("Fast", "1", "2");
    // The raised interval is written back to the settings as 0.1, and the wait returned is the
    // matching 100 milliseconds.
    fast.Core().Settings.LoopInterval = 0.005;
    EXPECT_EQ(fast.RunPass(1000), 100u);
    EXPECT_EQ(fast.Core().Settings.LoopInterval, 0.1);
    EXPECT_EQ(OutCount(), 0u) << "a stopped loop records but writes nothing";
    EXPECT_EQ(fast.Core().HistoryCount, 1u);
}

TEST_F(PIDLoop, TheEventScriptSeesThePassAndMayReplaceTheOutput) {
    CPID& loop = Running(Add("Ev", "7", "50"));
    // The script runs after the terms are computed and before the output is written. It sees a PV
    // of 7 and a P effect of 50 - 7 = 43, so it returns 50.
    loop.Core().Settings.EventScript = "return calcedPV + effectP";
    loop.RunPass(1000);
    EXPECT_EQ(loop.Core().LastOutput, 50);
    loop.Core().Settings.EventScript = "return 12";
    loop.RunPass(1060);
    EXPECT_EQ(Eval("V.Out"), 12);
    // An assignment returns no value, so the pass keeps its computed output of 43 rather than the
    // 12 of the pass before.
    loop.Core().Settings.EventScript = "x = 1";
    loop.RunPass(1120);
    EXPECT_NE(loop.Core().LastOutput, 12) << "a script that returns nothing leaves the output";
    // The error a script throws does not leave RunPass; its text arrives among the alerts.
    loop.Core().Settings.EventScript = "throw(\"bad\")";
    loop.RunPass(1180);
    EXPECT_NE(Alerts().find("bad"), std::string::npos);
}

TEST_F(PIDLoop, HistoryFunctionsGiveTheNewestPointsWithTheirTimes) {
    // The loop is not running here: passes record their points in the history all the same.
    CPID& loop = Add("H", "40", "50");
    std::string error;
    CValue value;
    ASSERT_TRUE(Member(loop, "PVHistory", value, error, false));
    EXPECT_EQ(value.GetRows(), 0u) << "nothing recorded yet";
    loop.RunPass(1000);
    SetPV(loop, "50");
    loop.RunPass(1060);
    ASSERT_TRUE(Member(loop, "PVHistory[0]", value, error, false));
    ASSERT_EQ(value.GetRows(), 1u);
    // The history keeps the raw PV: 50 is the reading itself, while the filtered value of this
    // pass is 46.6.
    EXPECT_EQ(value.GetNumber(), 50);
    EXPECT_EQ(value.GetTime(), 1060);
    ASSERT_TRUE(Member(loop, "SPHistory", value, error, false));
    EXPECT_EQ(value.GetRows(), 2u);
    // Index 1 is the pass before the newest, whose output was 50 - 40 = 10.
    EXPECT_EQ(Eval("PID.H.OVHistory[1]"), 10) << "through the script road";
    EXPECT_EQ(Eval("PID.H.P + PID.H.HistoryLength"), 3601);
}

// Each refused call leaves its reason in the error text. The order of the calls matters: stopping
// comes before any start, and the second start comes while the first test is still active.
TEST_F(PIDLoop, TheRelayTestTimesThePeaksAndComputesTheGains) {
    CPID& loop = Add("Tune", "9", "10");
    loop.RunPass(1000); // the SP is known from here on
    std::string error;
    CValue value;
    EXPECT_FALSE(Member(loop, "StopAutoTune()", value, error, true));
    EXPECT_EQ(error, "AutoTune not running");
    EXPECT_FALSE(Member(loop, "StartAutoTune(0)", value, error, true));
    EXPECT_EQ(error, "Function error, you must specify a non-zero relay height for AutoTune");
    ASSERT_TRUE(Member(loop, "StartAutoTune(2)", value, error, true)) << error;
    EXPECT_FALSE(Member(loop, "StartAutoTune(1)", value, error, true));
    EXPECT_EQ(error, "AutoTune already running");

    // Below SP, a peak of 10.5, below, a peak 60 s later, below again.
    for (const auto& [time, pv] : {std::pair{1100, "9"}, {1110, "10.5"}, {1120, "9.5"}, {1170, "10.5"}}) {
        // A peak counts once the PV has fallen back below SP, so the second one, at 1170, gives no
        // result until the pass at 1180.
        SetPV(loop, pv);
        loop.RunPass(time);
        EXPECT_EQ(loop.Core().AutoTune_P, 0) << "no result before two peaks";
    }
    SetPV(loop, "9.5");
    loop.RunPass(1180);
    EXPECT_NEAR(loop.Core().AutoTune_P, 2.995857752403658, 1e-12);
    EXPECT_NEAR(loop.Core().AutoTune_I, 0.5, 1e-12);
    EXPECT_NEAR(loop.Core().AutoTune_D, 0.125, 1e-12);
    EXPECT_EQ(loop.Core().PeakPV, 10.25);
    ASSERT_TRUE(Member(loop, "StopAutoTune()", value, error, true)) << error;
    // The results outlive the stop, and the P setting takes the computed gain from this call.
    loop.AcceptAutoTune();
    EXPECT_NEAR(loop.Core().Settings.P, 2.995857752403658, 1e-12);

    // With P 0 the relay always pushes up from the last normal output.
    CPID& flat = Add("Flat", "20", "10");
    flat.Core().Settings.P = 0;
    flat.RunPass(1000);
    flat.StartAutoTune(3);
    // A PV of 20 lies above the SP of 10 and a PV of 0 below it, so both sides of the relay are
    // tried.
    for (const char* pv : {"20", "0"}) {
        SetPV(flat, pv);
        flat.RunPass(1060);
        EXPECT_EQ(flat.Core().LastOutput, flat.Core().RelayBase + 3);
    }
    // An SP change ends it.
    flat.Core().Settings.SPExpression = "11";
    flat.RunPass(1120);
    EXPECT_EQ(flat.Core().AutoTuneActive, 0);
}

TEST_F(PIDLoop, MembersComeInTheirOrderAndSettingsTakeScriptWrites) {
    CPID& loop = Add("M", "1", "2");
    std::vector<std::string> names;
    // Each entry is joined as name, kind and writable flag, so one comparison covers the order and
    // all three properties.
    for (const SExposerMember& member : *loop.GetMemberTable())
        names.push_back(member.name + ":" + std::to_string(member.kind) + ":" +
                        std::to_string(member.writable));
    EXPECT_EQ(names, (std::vector<std::string>{"P:1:1",
                                               "I:1:1",
                                               "D:1:1",
                                               "SPMax:1:1",
                                               "SPMin:1:1",
                                               "OutMax:1:1",
                                               "OutMin:1:1",
                                               "IntLimit:1:1",
                                               "PIDType:6:1",
                                               "ReverseActing:8:1",
                                               "LoopInterval:1:1",
                                               "HistoryLength:6:1",
                                               "Running:8:0",
                                               "AutoTune_P:1:0",
                                               "AutoTune_D:1:0",
                                               "AutoTune_I:1:0",
                                               "StartAutoTune:12:0",
                                               "StopAutoTune:12:0",
                                               "PVHistory:13:0",
                                               "SPHistory:13:0",
                                               "OVHistory:13:0"}));
    CChannelSpecifier spec;
    spec.SetText("P");
    CValue three;
    three.SetNumber(3);
    std::string error;
    ASSERT_TRUE(loop.SetMember(spec, three, error));
    EXPECT_EQ(loop.Core().Settings.P, 3);
    // A write from a script changes the setting at once and also raises the Recompile flag.
    EXPECT_TRUE(loop.Core().Recompile.load());
}

// --- The stored record ---------------------------------------------------------------------------

CBytes LoopFields(const std::string& name, const std::string& script, uint32_t history = 3600) {
    // Holds the fields in front of the graph, in stored order, with a new loop's defaults. It
    // returns the builder rather than finished bytes, so the caller can append the graph and the
    // fields after it. The last number is ResetOnSPChange.
    return CBytes()
        .U32(9)
        .Text(name)
        .F64(1)
        .F64(0)
        .F64(0)
        .F64(100)
        .F64(0)
        .F64(100)
        .F64(-100)
        .Text("")
        .Text("")
        .Text("")
        .F64(1)
        .U32(0)
        .U32(history)
        .Text("V.Out")
        .Text(ScrambleText(script, ScrambleKeys::kPidScript))
        .U32(1)
        .U32(1);
}

// A record of version 5: no graph, auto-start, integral limit or PID type.
Bytes Version5(const std::string& name, uint32_t history) {
    // The values differ from a new loop's defaults where the test looks at them, such as P 2 and
    // ResetOnSPChange 0, so a loaded value can be told from one left alone. The script is stored
    // as plain text.
    return CBytes()
        .U32(5)
        .Text(name)
        .F64(2)
        .F64(0)
        .F64(0)
        .F64(100)
        .F64(0)
        .F64(100)
        .F64(-100)
        .Text("1")
        .Text("2")
        .Text("")
        .F64(0.5)
        .U32(0)
        .U32(history)
        .Text("V.Out")
        .Text("return 1")
        .U32(1)
        .U32(0)
        .Get();
}

TEST_F(PIDLoop, ANewLoopStoresVersionNineWithItsDefaultGraph) {
    CPID& loop = Add("Loop", "", "", "V.Out");
    loop.Core().Settings.EventScript = "return 12";
    // Built by hand with the same three traces, in the same order, that a new loop creates for
    // itself. Its record must match the loop's byte for byte, so order, colors, axes and scales
    // all count.
    CGraphComponent graph;
    graph.CreateTrace("PID.Loop.PVHistory", "Time", 0x00C800, "LeftAxis1", "0", "100", 0);
    graph.CreateTrace("PID.Loop.SPHistory", "Time", 0xC80000, "LeftAxis1", "0", "100", 0);
    graph.CreateTrace("PID.Loop.OVHistory", "Time", 0x0000C8, "RightAxis1", "-100", "100", 0);
    const Bytes stored = StoreRecord(loop);
    // After the graph come auto-start, the integral limit and the PID type, all zero in a new
    // loop.
    EXPECT_EQ(stored, LoopFields("Loop", "return 12").Add(StoreRecord(graph)).U32(0).F64(0).U32(0).Get());

    CPID copy;
    LoadRecord(copy, stored);
    EXPECT_EQ(copy.GetName(), "Loop");
    EXPECT_EQ(copy.Core().Settings.EventScript, "return 12");
    EXPECT_EQ(copy.Core().Settings.OutputChannel, "V.Out");
    std::vector<std::string> traces;
    for (CTrace* trace : copy.GetGraph().Traces)
        traces.push_back(trace->YExpression.m_strText + " " + trace->XExpression.m_strText + " " +
                         trace->YAxis);
    EXPECT_EQ(traces, (std::vector<std::string>{"PID.Loop.PVHistory Time Left Axis 1",
                                                "PID.Loop.SPHistory Time Left Axis 1",
                                                "PID.Loop.OVHistory Time Right Axis 1"}));
    CAxis* right = nullptr;
    // The axis created as "RightAxis1" is found under its spaced title.
    ASSERT_TRUE(copy.GetGraph().FindAxisByTitle("Right Axis 1", right));
    EXPECT_EQ(right->ScaleFrom.m_strText + " " + right->ScaleTo.m_strText, "-100 100");

    // Another key gives another text of the same length.
    const std::string scrambled = ScrambleText("return 12", ScrambleKeys::kPidScript);
    const std::string other = UnscrambleText(scrambled, ScrambleKeys::kAlarmEvent);
    EXPECT_EQ(other.size(), 9u);
    EXPECT_NE(other, "return 12");
}

TEST_F(PIDLoop, OlderRecordsGetTheDefaultGraphOrKeepWhatTheyDoNotCarry) {
    // A loop that was never added or named: the default graph must take its trace names from the
    // name in the record, so it can only be built after that name is read.
    CPID fresh;
    LoadRecord(fresh, Version5("Old", 100000));
    EXPECT_EQ(fresh.GetGraph().Traces.size(), 3u);
    EXPECT_EQ(fresh.GetGraph().Traces[0]->YExpression.m_strText, "PID.Old.PVHistory");
    EXPECT_EQ(fresh.Core().Settings.AutoStart, 0);
    EXPECT_EQ(fresh.Core().Settings.ResetOnSPChange, 0);
    EXPECT_EQ(fresh.Core().Settings.EventScript, "return 1") << "plain before version 9";
    EXPECT_EQ(fresh.Core().Settings.HistoryLength, 0u) << "100000 points leave the history off";
    fresh.RunPass(1000);
    EXPECT_EQ(fresh.Core().HistoryCount, 0u);

    CPID& kept = Add("Kept", "", "");
    // These three settings are missing from a version 5 record. They are given values other than
    // the defaults, so a load that reset them would be noticed.
    kept.Core().Settings.AutoStart = 1;
    kept.Core().Settings.IntLimit = 7;
    kept.Core().Settings.PIDType = 1;
    LoadRecord(kept, Version5("Kept", 10));
    EXPECT_EQ(kept.Core().Settings.AutoStart, 1);
    EXPECT_EQ(kept.Core().Settings.IntLimit, 7);
    EXPECT_EQ(kept.Core().Settings.PIDType, 1u);
    EXPECT_EQ(kept.Core().Settings.P, 2);
    // Loading also sizes the history buffers to the stored length of 10.
    EXPECT_EQ(kept.Core().PVHistoryValues.size(), 10u);
}

} // namespace
