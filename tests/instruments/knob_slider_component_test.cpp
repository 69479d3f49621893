// The knob and the slider on a document: they follow their set target, the operator's
// drags write it (within the update interval), and what they put into their controls.
#include <climits>
#include <cmath>
#include <vector>

#include "instruments/controls/knob_ctrl.h"
#include "instruments/controls/slider_ctrl.h"
#include "instruments/knob_component.h"
#include "instruments/slider_component.h"
#include "tests/instruments/operator_fixture.h"

namespace {

using CKnob = CSteppedClock<CKnobComponent>;
using CSlider = CSteppedClock<CSliderComponent>;

class KnobTest : public OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        AddVirtual("Level", 20);
        m_knob.m_rect = {0, 0, 2000, 2000};
        m_knob.InitProperties();
        m_knob.SetChannel.SetText("V.Level");
    }
    // Two draws: the first makes the control, the second takes the channel's value.
    void Show() {
        Draw(m_knob);
        Draw(m_knob);
    }
    // The page point at the mouse angle (0 left, clockwise), 900 pixels from the centre.
    static std::pair<int32_t, int32_t> At(double angle) {
        const double m = (180 - angle) * M_PI / 180;
        return {static_cast<int32_t>(std::lround(1000 + 900 * std::cos(m))),
                static_cast<int32_t>(std::lround(1000 - 900 * std::sin(m)))};
    }
    void Press(double angle, uint32_t flags = kMouseFlagLeftButton) {
        auto [x, y] = At(angle);
        m_knob.OnLButtonDown(flags, x, y);
    }
    void Move(double angle) {
        auto [x, y] = At(angle);
        m_knob.OnMouseMove(kMouseFlagLeftButton, x, y);
    }
    void Release(double angle) {
        auto [x, y] = At(angle);
        m_knob.OnLButtonUp(0, x, y, "");
    }
    double Position() { return Put(m_knob, CKnobCtrl::kPosition); }

    CKnob m_knob;
};

TEST_F(KnobTest, ItFollowsTheChannelAndDragsWriteIt) {
    Show();
    EXPECT_EQ(Position(), 20);
    // 27 degrees clockwise in 9-degree steps add 10 on 0..100 over 270 degrees.
    Press(100);
    for (double a : {109.0, 118.0, 127.0}) Move(a);
    Release(127);
    EXPECT_NEAR(Eval("V.Level"), 30, 0.05);
    EXPECT_NEAR(Position(), 30, 0.05);
    // A step of more than 20 degrees only takes a new anchor; the next step moves from it.
    Press(127);
    Move(150);
    EXPECT_NEAR(Eval("V.Level"), 30, 0.05);
    Move(159);
    EXPECT_NEAR(Eval("V.Level"), 33.33, 0.05);
    // Past the end it stops at 100.
    Assign("V.Level", 95);
    Draw(m_knob);
    Draw(m_knob);
    Press(100);
    for (double a : {109.0, 118.0, 127.0}) Move(a);
    EXPECT_EQ(Eval("V.Level"), 100);
    // A move without the button ends the drag.
    m_knob.OnMouseMove(0, At(127).first, At(127).second);
    Move(120);
    EXPECT_EQ(Eval("V.Level"), 100);
}

TEST_F(KnobTest, ShiftOrControlClickTakesTheFocusOnly) {
    Show();
    for (uint32_t key : {kMouseFlagShift, kMouseFlagControl}) {
        m_knob.KillFocus();
        Press(100, kMouseFlagLeftButton | key);
        EXPECT_TRUE(m_knob.HasFocus());
        Move(109);
        EXPECT_EQ(Eval("V.Level"), 20);
    }
    // A press outside gives the focus up; losing it ends a drag.
    EXPECT_FALSE(m_knob.OnLButtonDown(kMouseFlagLeftButton, 2500, 10));
    EXPECT_FALSE(m_knob.HasFocus());
    Press(100);
    m_knob.KillFocus();
    Move(109);
    EXPECT_EQ(Eval("V.Level"), 20);
}

// With an update interval of 0.5 s a change made between writes waits for a later draw,
// and meanwhile the knob no longer follows the channel.
// The knob's indicator and the slider's pointer take the active colour while the
// operator's focus is on them, their own colour otherwise.
TEST_F(KnobTest, IndicatorAndPointerTakeTheActiveColourWhileFocused) {
    const auto pixels = [](const QImage& image, QRgb rgb) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == rgb;
        return count;
    };
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    CKnob knob;
    knob.m_rect = {0, 0, 200, 200};
    knob.InitProperties();
    knob.IndicatorSize = 16;
    knob.IndicatorColor = 0x0000FF; // red
    knob.ActiveColor = 0x00FF00;    // green
    CSlider slider;
    slider.m_rect = {0, 0, 60, 300};
    slider.InitProperties();
    slider.PointerStyle = 2; // a filled bar
    slider.InactiveColor = 0x0000FF;
    slider.ActiveColor = 0x00FF00;
    for (CComponent* component : std::vector<CComponent*>{&knob, &slider}) {
        Draw(*component);
        QImage image = Draw(*component);
        EXPECT_GT(pixels(image, red), 20);
        EXPECT_EQ(pixels(image, green), 0);
        component->SetFocus();
        image = Draw(*component);
        EXPECT_GT(pixels(image, green), 20);
        EXPECT_EQ(pixels(image, red), 0);
        component->KillFocus();
    }
}

TEST_F(KnobTest, TheUpdateIntervalHoldsAChangeUntilALaterDraw) {
    m_knob.UpdateRate = 0.5;
    Show();
    Press(100);
    Move(109);
    EXPECT_NEAR(Eval("V.Level"), 23.33, 0.05);
    m_knob.m_dNow += 0.2;
    Move(118);
    EXPECT_NEAR(Eval("V.Level"), 23.33, 0.05);
    EXPECT_NEAR(Position(), 26.67, 0.05);
    Assign("V.Level", 50);
    m_knob.m_dNow += 0.1;
    Draw(m_knob);
    EXPECT_EQ(Eval("V.Level"), 50);
    EXPECT_NEAR(Position(), 26.67, 0.05);
    m_knob.m_dNow += 0.3;
    Draw(m_knob);
    EXPECT_NEAR(Eval("V.Level"), 26.67, 0.05);
}

// After following a new channel value the knob writes it back once, which makes it the
// last known position.
TEST_F(KnobTest, AFollowedValueIsWrittenBackOnce) {
    Show();
    Assign("V.Level", 40);
    Draw(m_knob);
    EXPECT_EQ(Position(), 40);
    const uint32_t before = HistoryCount("Level");
    Draw(m_knob);
    EXPECT_EQ(HistoryCount("Level"), before + 1);
    EXPECT_EQ(m_knob.LastKnownPosition(), 40);
    Draw(m_knob);
    EXPECT_EQ(HistoryCount("Level"), before + 1);
}

TEST_F(KnobTest, TheStartAngleAndTheRangeComeInOrder) {
    m_knob.StartDegrees = -90;
    m_knob.RangeMin = 50;
    m_knob.RangeMax = 10;
    Show();
    EXPECT_EQ(m_knob.StartDegrees, 270);
    EXPECT_EQ(Put(m_knob, CKnobCtrl::kStartDegrees), 270);
    EXPECT_EQ(Put(m_knob, CKnobCtrl::kRangeMin), 10);
    EXPECT_EQ(Put(m_knob, CKnobCtrl::kRangeMax), 50);
}

// The jog wheel writes the accumulated value while the pointer goes round; crossing the
// start line only takes a new anchor. Counter-clockwise mode counts down for the same drag.
TEST_F(KnobTest, TheJogWheelWritesTheAccumulatedValue) {
    struct Case {
        int32_t mode;
        double afterTurn, pointerAfterTurn, afterCrossing, pointerAfterCrossing;
    };
    for (const Case& c : {Case{1, 95, 95, 105, 5}, Case{2, -95, 5, -105, 95}}) {
        Assign("V.Level", 0);
        CKnob knob;
        knob.m_rect = {0, 0, 2000, 2000};
        knob.SetChannel.SetText("V.Level");
        knob.m_nJogMode = c.mode;
        Draw(knob);
        Draw(knob);
        EXPECT_EQ(knob.ArcLength, c.mode == 1 ? 360 : -360);
        EXPECT_EQ(knob.ShowPosition, 0);
        auto [x, y] = At(10);
        knob.OnLButtonDown(kMouseFlagLeftButton, x, y);
        for (int k = 1; k <= 19; ++k) {
            std::tie(x, y) = At(10 + 18 * k);
            knob.OnMouseMove(kMouseFlagLeftButton, x, y);
        }
        EXPECT_NEAR(Eval("V.Level"), c.afterTurn, 0.05) << c.mode;
        EXPECT_NEAR(Put(knob, CKnobCtrl::kPosition), c.pointerAfterTurn, 0.05) << c.mode;
        for (double a : {10.0, 28.0, 46.0}) {
            std::tie(x, y) = At(a);
            knob.OnMouseMove(kMouseFlagLeftButton, x, y);
        }
        EXPECT_NEAR(Eval("V.Level"), c.afterCrossing, 0.05) << c.mode;
        EXPECT_NEAR(Put(knob, CKnobCtrl::kPosition), c.pointerAfterCrossing, 0.05) << c.mode;
    }
}

TEST_F(KnobTest, AnArcOfNoDegreesWritesNothing) {
    m_knob.ArcLength = 0;
    Show();
    Press(100);
    Move(109);
    Release(109);
    EXPECT_EQ(Eval("V.Level"), 20);
    EXPECT_EQ(Position(), 20);
}

// Sizes that a script makes too large for the scaled integer saturate, and a huge tick
// count still paints.
TEST_F(KnobTest, HugeSizesSaturateAtTheScale) {
    m_knob.m_rect = {0, 0, 200, 200};
    m_knob.IndicatorSize = 2000000000;
    m_knob.MajorTickLength = -2000000000;
    m_knob.MajorTickCount = INT_MAX;
    m_knob.MinorTickCount = INT_MAX;
    Draw(m_knob, 1.5);
    Draw(m_knob, 1.5);
    EXPECT_EQ(Put(m_knob, CKnobCtrl::kIndicatorSize), INT_MAX);
    EXPECT_EQ(Put(m_knob, CKnobCtrl::kMajorTickLength), INT_MIN);
}

TEST_F(KnobTest, TheKnobTakesNoWindowMessages) {
    Show();
    EXPECT_FALSE(Offer(m_knob, kMsgLButtonDown, 1000, 1000, kMouseFlagLeftButton));
}

class SliderTest : public OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        AddVirtual("Level", 20);
    }
    void Show(CSlider& slider) {
        slider.SetChannel.SetText("V.Level");
        Draw(slider);
        Draw(slider);
    }
};

// A vertical slider 200 pixels high with a 10-pixel pointer and 1-pixel end margins
// turns 188 pixels into the range.
TEST_F(SliderTest, DragsWriteTheSetTarget) {
    struct Case {
        const char* name;
        int32_t horizontal, reverse;
        CRect r;
        int32_t fromX, fromY, toX, toY;
        double expected;
    };
    const std::vector<Case> cases{
        {"47 pixels up from 20", 0, 0, {0, 0, 50, 200}, 25, 150, 25, 103, 45},
        {"reversed, the same drag lowers", 0, 1, {0, 0, 50, 200}, 25, 150, 25, 103, 0},
        {"horizontal, 47 pixels right", 1, 0, {0, 0, 200, 50}, 50, 25, 97, 25, 45},
        {"past the end", 0, 0, {0, 0, 50, 200}, 25, 199, 25, 0, 100},
        {"a track no longer than the pointer and margins", 0, 0, {0, 0, 50, 12}, 25, 10, 25, 2, 20},
    };
    for (const Case& c : cases) {
        Assign("V.Level", 20);
        CSlider slider;
        slider.m_rect = c.r;
        slider.Horizontal = c.horizontal;
        slider.ReverseScale = c.reverse;
        Show(slider);
        ASSERT_EQ(Put(slider, CSliderCtrl::kPosition), 20) << c.name;
        slider.OnLButtonDown(kMouseFlagLeftButton, c.fromX, c.fromY);
        slider.OnMouseMove(kMouseFlagLeftButton, c.toX, c.toY);
        slider.OnLButtonUp(0, c.toX, c.toY, "");
        EXPECT_NEAR(Eval("V.Level"), c.expected, 1e-6) << c.name;
    }
}

TEST_F(SliderTest, ShiftClickFocusesAndTheUpdateIntervalHoldsChanges) {
    CSlider slider;
    slider.m_rect = {0, 0, 50, 200};
    slider.UpdateRate = 0.5;
    Show(slider);
    slider.OnLButtonDown(kMouseFlagLeftButton | kMouseFlagShift, 25, 150);
    EXPECT_TRUE(slider.HasFocus());
    slider.OnMouseMove(kMouseFlagLeftButton, 25, 103);
    EXPECT_EQ(Eval("V.Level"), 20);

    slider.OnLButtonDown(kMouseFlagLeftButton, 25, 150);
    slider.OnMouseMove(kMouseFlagLeftButton, 25, 103);
    EXPECT_NEAR(Eval("V.Level"), 45, 1e-6);
    slider.m_dNow += 0.25;
    slider.OnMouseMove(kMouseFlagLeftButton, 25, 56);
    EXPECT_NEAR(Eval("V.Level"), 45, 1e-6);
    Draw(slider);
    EXPECT_NEAR(Eval("V.Level"), 45, 1e-6);
    slider.m_dNow += 0.25;
    Draw(slider);
    EXPECT_NEAR(Eval("V.Level"), 70, 1e-6);
}

TEST_F(SliderTest, ItPutsItsPropertiesScaledAndEnablesTheControl) {
    CSlider slider;
    slider.m_rect = {0, 0, 50, 200};
    slider.PointerSize = 11;
    slider.EndsMargin = 3;
    Show(slider);
    Draw(slider, 1.5);
    EXPECT_EQ(Put(slider, CSliderCtrl::kPointerSize), 16);
    EXPECT_EQ(Put(slider, CSliderCtrl::kEndsMargin), 4);
    EXPECT_EQ(Put(slider, CSliderCtrl::kTrackEnabled), 1);
    EXPECT_EQ(Put(slider, CSliderCtrl::kEnabled), 1);
    EXPECT_FALSE(Offer(slider, kMsgLButtonDown, 25, 100, kMouseFlagLeftButton));
}

} // namespace
