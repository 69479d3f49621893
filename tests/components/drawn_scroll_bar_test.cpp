// The self-drawn scroll bar: where its parts lie, what the mouse does to its value, the
// repeat of a held arrow, and the program-wide focus of drawn controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "components/drawn_scroll_bar.h"
#include "pages/window_message.h"
#include "tests/components/component_fixture.h"

namespace {

double g_now = 1000.0;
double TestClock() {
    return g_now;
}

// Records every notification of a control.
struct SRecorder {
    std::vector<int32_t> codes;
    static int32_t Notify(int32_t code, void* owner, int32_t) {
        static_cast<SRecorder*>(owner)->codes.push_back(code);
        return 1;
    }
    int Count(int32_t code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
};

class DrawnScrollBarTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_now = 1000.0;
        m_bar.SetClock(&TestClock);
        m_bar.SetCallback(&SRecorder::Notify, &m_recorder);
        // Vertical, 20 wide: buttons of 18, a track of 200 from y 18 to 218.
        m_bar.m_bVertical = 1;
        m_bar.m_rect = {0, 0, 20, 236};
        m_bar.m_dValue = 50;
    }
    void TearDown() override {
        CDrawnControl::SetFocusControl(nullptr);
        ComponentTest::TearDown();
    }
    QImage Draw() {
        QImage image = Ground();
        CkvDC dc(&image);
        m_bar.Draw(dc, 1.0, 0);
        return image;
    }
    void Click(int32_t x, int32_t y) {
        m_bar.OnLButtonDown(kMouseFlagLeftButton, x, y);
        m_bar.OnLButtonUp(0, x, y);
    }

    CDrawnScrollBar m_bar;
    SRecorder m_recorder;
};

TEST(ScrollBarGeometry, ThumbLengthFollowsTheStepWithAMinimum) {
    struct SCase {
        double step;
        double value;
        CRect thumb;
    };
    // Track of 200 from 18 to 218; the thumb moves over the track minus its length.
    const SCase cases[] = {
        {1.0, 0.0, {0, 18, 20, 24}},     // 2 pixels raised to 6
        {50.0, 0.0, {0, 18, 20, 118}},   // half the range
        {50.0, 100.0, {0, 118, 20, 218}},
        {1.0, 100.0, {0, 212, 20, 218}},
        {1000.0, 50.0, {0, 21, 20, 215}}, // longer than the track less 6
    };
    for (const SCase& c : cases) {
        const auto g = SScrollBarGeometry::Compute({0, 0, 20, 236}, true, 0, 100, c.step, c.value);
        ASSERT_FALSE(g.empty);
        EXPECT_EQ(g.decrement, (CRect{0, 0, 20, 18}));
        EXPECT_EQ(g.increment, (CRect{0, 218, 20, 236}));
        EXPECT_EQ(g.track, (CRect{0, 18, 20, 218}));
        EXPECT_EQ(g.thumb, c.thumb) << "step " << c.step << " value " << c.value;
    }
    // Horizontal: the same along x with the height; an empty range has no parts.
    const auto h = SScrollBarGeometry::Compute({10, 0, 246, 20}, false, 0, 100, 50, 0);
    EXPECT_EQ(h.decrement, (CRect{10, 0, 28, 20}));
    EXPECT_EQ(h.increment, (CRect{228, 0, 246, 20}));
    EXPECT_EQ(h.thumb, (CRect{28, 0, 128, 20}));
    EXPECT_TRUE(SScrollBarGeometry::Compute({0, 0, 20, 236}, true, 5, 5, 1, 5).empty);
}

TEST_F(DrawnScrollBarTest, PaintsItsPartsAndNothingForAnEmptyRange) {
    QImage image = Draw();
    EXPECT_EQ(PixelAt(image, 10, 100), m_bar.m_trackColor);
    EXPECT_EQ(PixelAt(image, 10, 117), m_bar.m_thumbColor); // thumb 115..121 at value 50
    EXPECT_EQ(PixelAt(image, 10, 9), m_bar.m_arrowColor);  // inside the up arrow
    EXPECT_EQ(PixelAt(image, 3, 3), m_bar.m_buttonColor);

    m_bar.m_dMaximum = m_bar.m_dMinimum = 50;
    image = Draw();
    EXPECT_EQ(InkBox(image).right, -1);
}

TEST_F(DrawnScrollBarTest, TrackPressPagesByTenStepsClamped) {
    Draw();
    struct SCase {
        double value;
        int32_t y;
        double expected;
    };
    const SCase cases[] = {{50, 20, 40}, {5, 20, 0}, {50, 212, 60}, {95, 212, 100}};
    for (const SCase& c : cases) {
        m_bar.m_dValue = c.value;
        Draw();
        m_recorder.codes.clear();
        Click(10, c.y);
        EXPECT_EQ(m_bar.m_dValue, c.expected) << c.value << " at " << c.y;
        EXPECT_EQ(m_recorder.Count(CDrawnControl::kNotifyValueChanged), 1);
    }
    // A page press dragged off the track and released there does nothing.
    m_bar.m_dValue = 50;
    Draw();
    m_bar.OnLButtonDown(kMouseFlagLeftButton, 10, 20);
    m_bar.OnMouseMove(kMouseFlagLeftButton, 10, 5);
    EXPECT_FALSE(m_bar.OnLButtonUp(0, 10, 20));
    EXPECT_EQ(m_bar.m_dValue, 50);
}

TEST_F(DrawnScrollBarTest, ArrowStepsOnceOnReleaseAndRepeatsOnDrawOnceHeld) {
    Draw();
    Click(10, 5);
    EXPECT_EQ(m_bar.m_dValue, 49);
    Click(10, 230);
    EXPECT_EQ(m_bar.m_dValue, 50);

    // Released off the button: no step.
    m_bar.OnLButtonDown(kMouseFlagLeftButton, 10, 230);
    EXPECT_FALSE(m_bar.OnLButtonUp(0, 10, 100));
    EXPECT_EQ(m_bar.m_dValue, 50);

    // Held: no step at the press nor before 0.25 s; then one on every draw.
    m_bar.OnLButtonDown(kMouseFlagLeftButton, 10, 230);
    EXPECT_EQ(m_bar.m_dValue, 50);
    g_now += 0.2;
    Draw();
    EXPECT_EQ(m_bar.m_dValue, 50);
    g_now += 0.1;
    m_recorder.codes.clear();
    Draw();
    EXPECT_EQ(m_bar.m_dValue, 51);
    EXPECT_EQ(m_recorder.codes, (std::vector<int32_t>{2000, 1000, 1000}));
    Draw();
    Draw();
    EXPECT_EQ(m_bar.m_dValue, 53);
    m_bar.OnLButtonUp(0, 10, 230);
    EXPECT_EQ(m_bar.m_dValue, 54);
    Draw();
    EXPECT_EQ(m_bar.m_dValue, 54);
}

TEST_F(DrawnScrollBarTest, DraggingTheThumbFollowsThePointWithinTheRange) {
    Draw();
    ASSERT_TRUE(m_bar.OnLButtonDown(kMouseFlagLeftButton, 10, 117));
    struct SCase {
        int32_t y;
        double expected;
    };
    // Track 18 .. 218: the value is the share of the track above the point.
    for (const SCase& c : {SCase{68, 25}, SCase{168, 75}, SCase{0, 0}, SCase{300, 100}}) {
        m_recorder.codes.clear();
        EXPECT_TRUE(m_bar.OnMouseMove(kMouseFlagLeftButton, 10, c.y));
        EXPECT_DOUBLE_EQ(m_bar.m_dValue, c.expected) << c.y;
        EXPECT_EQ(m_recorder.codes, (std::vector<int32_t>{2000, 1000}));
    }
    // A move without the button held ends the drag first.
    m_bar.OnMouseMove(0, 10, 68);
    EXPECT_EQ(m_bar.m_dValue, 100);
    EXPECT_EQ(m_bar.m_bThumbDragging, 0);
}

TEST_F(DrawnScrollBarTest, DragOnATrackWithoutLengthChangesNothing) {
    // 20 wide and 36 high: the buttons meet and the track has no length.
    m_bar.m_rect = {0, 0, 20, 36};
    Draw();
    ASSERT_EQ(m_bar.m_trackRect.top, m_bar.m_trackRect.bottom);
    m_bar.m_bThumbDragging = 1;
    m_recorder.codes.clear();
    m_bar.OnMouseMove(kMouseFlagLeftButton, 10, 17);
    EXPECT_EQ(m_bar.m_dValue, 50);
    EXPECT_EQ(m_recorder.Count(CDrawnControl::kNotifyValueChanged), 0);
}

TEST_F(DrawnScrollBarTest, FocusMovesBetweenControlsAndDisablingDropsItSilently) {
    SRecorder other;
    CDrawnControl plain;
    plain.SetCallback(&SRecorder::Notify, &other);
    Draw();
    Click(10, 100);
    EXPECT_TRUE(m_bar.HasFocus());
    EXPECT_EQ(m_recorder.Count(CDrawnControl::kNotifyFocusGained), 1);

    EXPECT_FALSE(plain.OnLButtonDown(kMouseFlagLeftButton, 0, 0));
    EXPECT_EQ(CDrawnControl::GetFocusControl(), &plain);
    EXPECT_EQ(m_recorder.Count(CDrawnControl::kNotifyFocusLost), 1);
    EXPECT_EQ(other.codes, (std::vector<int32_t>{1001}));

    plain.SetEnabled(false);
    EXPECT_EQ(CDrawnControl::GetFocusControl(), nullptr);
    EXPECT_EQ(other.codes, (std::vector<int32_t>{1001}));
    EXPECT_FALSE(plain.ReleaseFocus());

    // A disabled bar neither draws nor takes the mouse; a destroyed one leaves no focus.
    m_bar.SetEnabled(false);
    EXPECT_EQ(InkBox(Draw()).right, -1);
    EXPECT_FALSE(m_bar.OnLButtonDown(kMouseFlagLeftButton, 10, 100));
    {
        CDrawnScrollBar gone;
        CDrawnControl::SetFocusControl(&gone);
    }
    EXPECT_EQ(CDrawnControl::GetFocusControl(), nullptr);
}

} // namespace
