// The switches, the valve and the plain instruments on a document: the state they show,
// what a press writes (and when it writes nothing), stepping and its repeats while held.
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "instruments/controls/plain_ctrls.h"
#include "instruments/controls/switch_ctrls.h"
#include "instruments/controls/valve_ctrl.h"
#include "instruments/plain_instruments.h"
#include "instruments/switch_components.h"
#include "instruments/switch_repeat.h"
#include "instruments/valve_component.h"
#include "pages/page.h"
#include "tests/instruments/operator_fixture.h"

namespace {

class SwitchTest : public OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        AddVirtual("T", 0);
        // Repeats wait for the test, not for real time.
        SetSwitchRepeatScheduler([this](int32_t ms, std::function<void()> callback) {
            m_pending.push_back({ms, std::move(callback)});
        });
    }
    void TearDown() override { SetSwitchRepeatScheduler({}); }

    // Runs the repeat scheduled first; its delay.
    int32_t RunRepeat() {
        if (m_pending.empty()) return -1;
        auto [ms, callback] = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        callback();
        return ms;
    }
    template <class T> static void Place(T& component, const std::string& target) {
        component.m_rect = {0, 0, 100, 100};
        component.SetChannel.SetText(target);
        Draw(component);
        Draw(component);
    }

    // A local variable of the component.
    static double Local(CComponent& component, const std::string& name) {
        CChannelSpecifier spec;
        spec.SetText(name);
        CValue value;
        std::string error;
        return component.m_localVariables.GetMember(spec, value, error) ? value.GetNumber() : std::nan("");
    }

    std::vector<std::pair<int32_t, std::function<void()>>> m_pending;
};

// A two-state switch shows on when the number truncated toward zero is not 0; numbers
// beyond the integer range count as on and NaN as off.
TEST_F(SwitchTest, TwoStateSwitchesAndTheValveShowTheTruncatedState) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<double, bool>> cases{{0.7, false}, {1.9, true}, {-2, true}, {-0.5, false},
                                                     {0.9, false}, {1e300, true}, {-1e300, true}, {nan, false}};
    CLeverSwitchComponent lever;
    CTwoWaySwitchComponent toggle;
    CRockerSwitchComponent rocker;
    CValveComponent valve;
    for (auto [number, on] : cases) {
        Assign("V.T", number);
        Place(lever, "V.T");
        Place(toggle, "V.T");
        Place(rocker, "V.T");
        Place(valve, "V.T");
        EXPECT_EQ(Put(lever, CTwoStateSwitchCtrl::kState), on ? 1 : 0) << number;
        EXPECT_EQ(Put(toggle, CTwoStateSwitchCtrl::kState), on ? 1 : 0) << number;
        EXPECT_EQ(Put(rocker, CTwoStateSwitchCtrl::kState), on ? 1 : 0) << number;
        EXPECT_EQ(Put(valve, CValveCtrl::kState), on ? 1 : 0) << number;
    }
}

TEST_F(SwitchTest, FlippingWritesOneOrZeroWhileEnabled) {
    CLeverSwitchComponent lever;
    CRockerSwitchComponent rocker;
    CTwoWaySwitchComponent toggle;
    CValveComponent valve;
    for (CIoCompComponent* component : std::vector<CIoCompComponent*>{&lever, &rocker, &toggle, &valve}) {
        Assign("V.T", 0);
        if (auto* two = dynamic_cast<CTwoStateSwitchComponent*>(component))
            Place(*two, "V.T");
        else
            Place(valve, "V.T");
        const uint32_t before = HistoryCount("T");
        Click(*component, 50, 50);
        EXPECT_EQ(Eval("V.T"), 1) << component->GetRuntimeClass()->m_lpszClassName;
        Click(*component, 50, 50);
        EXPECT_EQ(Eval("V.T"), 0);
        EXPECT_EQ(HistoryCount("T"), before + 2);
    }
}

// A disabled lever, rocker or valve is disabled on its control and writes nothing; the
// toggle's control is not told, so it still flips, but nothing is written either.
TEST_F(SwitchTest, ADisabledSwitchWritesNothing) {
    CLeverSwitchComponent lever;
    CRockerSwitchComponent rocker;
    CTwoWaySwitchComponent toggle;
    CValveComponent valve;
    lever.Enabled = rocker.Enabled = toggle.Enabled = valve.Enabled = 0;
    Place(lever, "V.T");
    Place(rocker, "V.T");
    Place(toggle, "V.T");
    Place(valve, "V.T");
    EXPECT_EQ(Put(lever, CLeverSwitchCtrl::kEnabled), 0);
    EXPECT_EQ(Put(rocker, CRockerSwitchCtrl::kEnabled), 0);
    EXPECT_EQ(Put(valve, CValveCtrl::kEnabled), 0);
    const uint32_t before = HistoryCount("T");
    for (CIoCompComponent* component : std::vector<CIoCompComponent*>{&lever, &rocker, &toggle, &valve}) {
        Click(*component, 50, 50);
        component->OnControlChanged(); // a change the control reports all the same
    }
    EXPECT_EQ(Put(lever, CTwoStateSwitchCtrl::kState), 0);
    EXPECT_EQ(Put(toggle, CTwoStateSwitchCtrl::kState), 1);
    EXPECT_EQ(HistoryCount("T"), before);
    EXPECT_EQ(Eval("V.T"), 0);
}

// The rocker's LED colour and the toggle's scaled height reach their controls.
TEST_F(SwitchTest, SwitchSettingsReachTheirControls) {
    CRockerSwitchComponent rocker;
    rocker.LEDColor = 0x123456;
    Place(rocker, "V.T");
    EXPECT_EQ(Put(rocker, CRockerSwitchCtrl::kLEDColor), 0x123456);
    CTwoWaySwitchComponent toggle;
    toggle.SwitchHeight = 25;
    toggle.Horizontal = 1;
    Place(toggle, "V.T");
    Draw(toggle, 1.5);
    EXPECT_EQ(Put(toggle, CToggleSwitchCtrl::kSwitchHeight), 37);
    EXPECT_EQ(Put(toggle, CToggleSwitchCtrl::kHorizontal), 1);
    EXPECT_EQ(Put(toggle, CToggleSwitchCtrl::kSetting), 1);
}

// A three-way switch on a channel holding 10 with the interval 0.5: a push up writes 10.5,
// a push down then 10; the switch is centred again after each; a held push steps again at
// each repeat (first after the delay, then at the rate) until it is released.
TEST_F(SwitchTest, TheThreeWaySwitchStepsAndRepeatsWhileHeld) {
    Assign("V.T", 10);
    CThreeWaySwitchComponent threeWay;
    threeWay.Interval = 0.5;
    threeWay.RepeatDelay = 400;
    threeWay.RepeatRate = 40;
    Place(threeWay, "V.T");
    Click(threeWay, 50, 10);
    EXPECT_EQ(Eval("V.T"), 10.5);
    EXPECT_EQ(Put(threeWay, CThreeWayRockerCtrl::kPosition), 0);
    Click(threeWay, 50, 90);
    EXPECT_EQ(Eval("V.T"), 10);
    m_pending.clear(); // the repeats of released presses end by themselves

    Offer(threeWay, kMsgLButtonDown, 50, 10, kMouseFlagLeftButton);
    EXPECT_EQ(Eval("V.T"), 10.5);
    EXPECT_EQ(RunRepeat(), 400);
    EXPECT_EQ(Eval("V.T"), 11);
    EXPECT_EQ(RunRepeat(), 40);
    EXPECT_EQ(Eval("V.T"), 11.5);
    Offer(threeWay, kMsgLButtonUp, 50, 10);
    EXPECT_EQ(RunRepeat(), 40);
    EXPECT_EQ(Eval("V.T"), 11.5);
    EXPECT_TRUE(m_pending.empty());

    // A delay and rate of 0 still leave the event loop time between steps.
    CThreeWaySwitchComponent quick;
    quick.Interval = 0.5;
    quick.RepeatDelay = 0;
    quick.RepeatRate = 0;
    Place(quick, "V.T");
    Offer(quick, kMsgLButtonDown, 50, 10, kMouseFlagLeftButton);
    EXPECT_EQ(RunRepeat(), 10);
    EXPECT_EQ(RunRepeat(), 10);
    EXPECT_EQ(Eval("V.T"), 13);
    Offer(quick, kMsgLButtonUp, 50, 10);
    m_pending.clear();
}

// The three-way switch reads global names only: a local variable of the component does not
// read, so the step starts from 0; the four-way switch reads through the component and
// steps from what the variable holds.
TEST_F(SwitchTest, AnUnreadableTargetStepsFromZero) {
    CThreeWaySwitchComponent threeWay;
    CFourWaySwitchComponent fourWay;
    for (CComponent* c : std::vector<CComponent*>{&threeWay, &fourWay}) {
        c->m_localVariables.DeclareVariable("Speed", 0, 0, 0);
        CValue ten;
        ten.SetNumber(10);
        c->m_localVariables.SetVariableByName("Speed", ten, nullptr, 0);
    }
    threeWay.Interval = 0.5;
    Place(threeWay, "Speed");
    Click(threeWay, 50, 10);
    EXPECT_EQ(Local(threeWay, "Speed"), 0.5);

    fourWay.m_rect = {0, 0, 100, 100};
    fourWay.SetChannelY.SetText("Speed");
    Draw(fourWay);
    Click(fourWay, 50, 5);
    EXPECT_EQ(Local(fourWay, "Speed"), 11);
}

// One event of the four-way switch with both positions set steps X first, then Y; then
// both are centred.
TEST_F(SwitchTest, TheFourWaySwitchStepsXBeforeY) {
    Assign("V.T", 0);
    CFourWaySwitchComponent fourWay;
    fourWay.m_rect = {0, 0, 100, 100};
    fourWay.SetChannelX.SetText("V.T");
    fourWay.SetChannelY.SetText("V.T");
    fourWay.IntervalX = 1;
    fourWay.IntervalY = 10;
    Draw(fourWay);
    fourWay.WithControl([](CIoCompCtrl* control) {
        control->PutDouble(CQuadSwitchCtrl::kPositionX, 1);
        control->PutDouble(CQuadSwitchCtrl::kPositionY, 1);
    });
    fourWay.OnControlChanged();
    EXPECT_EQ(Eval("V.T"), 11);
    EXPECT_EQ(Eval("V.T[1]"), 1) << "X was written first";
    EXPECT_EQ(Put(fourWay, CQuadSwitchCtrl::kPositionX), 0);
    EXPECT_EQ(Put(fourWay, CQuadSwitchCtrl::kPositionY), 0);
    // Presses right and down step one axis each.
    Click(fourWay, 95, 50);
    EXPECT_EQ(Eval("V.T"), 12);
    Click(fourWay, 50, 95);
    EXPECT_EQ(Eval("V.T"), 2);
}

// The plain instruments: a multi-position switch from the page factory is 175 x 175 and
// moves under the mouse, writing nothing; a panel switch draws nothing; "Properties" on
// any of them opens nothing.
TEST_F(SwitchTest, PlainInstrumentsShowTheirControlsOnly) {
    CPage page;
    auto* multi = dynamic_cast<CMultiPosSwitchComponent*>(page.CreateComponent(24, 30, 40, 0, 0));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->m_rect, (CRect{30, 40, 205, 215}));
    Draw(*multi);
    const uint32_t before = HistoryCount("T");
    Click(*multi, 100, 200);
    EXPECT_EQ(Put(*multi, CSliderSwitchCtrl::kPosition), 2);
    EXPECT_EQ(HistoryCount("T"), before);
    EXPECT_TRUE(multi->EditProperties());

    CPanelSwitchComponent panel;
    panel.m_rect = {0, 0, 100, 100};
    panel.Transparent = 0;
    panel.BackColor = 0x0000FF;
    const QImage image = Draw(panel);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_FALSE(panel.HasControl());
    EXPECT_TRUE(panel.EditProperties());

    EXPECT_NE(dynamic_cast<CLEDSpiralComponent*>(page.CreateComponent(39, 0, 0, 0, 0)), nullptr);
}

} // namespace
