// The drag arithmetic of the knob and the slider, apart from any control: angles about the
// knob's centre, its steps, jumps and stops, the jog wheel, and the slider's track.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "instruments/knob_drag.h"
#include "instruments/slider_drag.h"
#include "pages/gdi_types.h"

namespace {

// The angle is 0 to the left of the centre and grows over the top (90) and the right (180) to the
// bottom (270). The centre itself has no direction; the table fixes its answer at 270.
TEST(KnobDragTest, AnglesGrowClockwiseFromTheLeft) {
    const CRect r{0, 0, 100, 100};
    struct Case {
        int x, y;
        double angle;
    };
    for (const Case& c : std::vector<Case>{{0, 50, 0}, {0, 0, 45}, {50, 0, 90}, {100, 50, 180}, {50, 100, 270},
                                           {0, 100, 315}, {50, 50, 270}})
        EXPECT_NEAR(KnobAngle(r, c.x, c.y), c.angle, 1e-9) << c.x << "," << c.y;
    // The centre of a rectangle at the ends of the integer range is found without overflow.
    EXPECT_DOUBLE_EQ(KnobAngle({INT_MAX - 100, INT_MAX - 100, INT_MAX, INT_MAX}, INT_MAX - 100, INT_MAX - 50), 0);
}

// Results lie in 0..360 with both ends allowed: 0 and -360 come to 0, while 360 and 720 come to
// 360. Other values shift by whole turns, so -1000 + 3 * 360 = 80, and INT_MIN, whose remainder is
// -128, gives 232.
TEST(KnobDragTest, StartAnglesComeIntoOneTurn) {
    const std::vector<std::pair<int32_t, int32_t>> cases{{-90, 270}, {0, 0}, {225, 225}, {360, 360}, {361, 1},
                                                         {720, 360}, {-360, 0}, {-1000, 80}, {INT_MIN, 232},
                                                         {INT_MAX, 127}};
    for (auto [in, out] : cases) EXPECT_EQ(WrapStartDegrees(in), out) << in;
}

// Steps of a drag on 0..100 over 270 degrees: each row is the angle stepped to and the
// value it leaves (NaN: no move).
struct SDragCase {
    const char* name;
    double startAngle, startValue;
    std::vector<std::pair<double, double>> steps;
};

TEST(KnobDragTest, StepsMoveJumpsReanchorAndTheEndsStop) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    // A degree is worth 100/270, so 9 degrees add 10/3. Going from 355 to 5 is a difference of
    // -350 and meets the same limit as a real jump. In the row that stops at 100 the second step
    // would reach 101.67; it is held at the end but still counts as a move.
    const std::vector<SDragCase> cases{
        {"27 degrees in 9-degree steps add 10", 100, 20, {{109, 20 + 10.0 / 3}, {118, 20 + 20.0 / 3}, {127, 30}}},
        {"counter-clockwise lowers", 100, 20, {{91, 20 - 10.0 / 3}}},
        {"a jump of 21 degrees only re-anchors", 100, 20, {{121, none}, {130, 20 + 10.0 / 3}}},
        {"crossing the left horizontal only re-anchors", 355, 20, {{5, none}, {14, 20 + 10.0 / 3}}},
        {"exactly 20 degrees still moves", 100, 20, {{120, 20 + 200.0 / 27}}},
        {"the end stops at 100", 100, 95, {{109, 95 + 10.0 / 3}, {118, 100}, {127, 100}}},
        {"the start stops at 0", 100, 2, {{91, 0}}},
    };
    for (const SDragCase& c : cases) {
        CKnobDrag drag;
        // One drag runs through the whole row, since a step is measured from the anchor the
        // previous one left: after the jump to 121, going to 130 adds 10/3 for 9 degrees.
        drag.Start(c.startAngle, c.startValue);
        for (auto [angle, value] : c.steps) {
            const auto move = drag.Step(angle, {0, 100, 270, 0});
            if (std::isnan(value)) {
                EXPECT_FALSE(move) << c.name;
                continue;
            }
            ASSERT_TRUE(move) << c.name;
            EXPECT_NEAR(move->value, value, 1e-9) << c.name;
            EXPECT_NEAR(move->pointer, value, 1e-9) << c.name;
        }
    }
}

TEST(KnobDragTest, AnArcOfNoDegreesMovesNothing) {
    CKnobDrag drag;
    drag.Start(100, 20);
    EXPECT_FALSE(drag.Step(109, {0, 100, 0, 0}));
}

// The jog wheel turns without stops: three clockwise turns (in 18-degree steps, the
// angle counted on past 360) accumulate 300 while the pointer stands at 0.
TEST(KnobDragTest, TheJogWheelAccumulatesWhileThePointerGoesRound) {
    struct Case {
        int32_t arc, mode;
        double total, pointer;
    };
    for (const Case& c : {Case{360, 1, 300, 0}, Case{-360, 2, -300, 0}}) {
        CKnobDrag drag;
        drag.Start(0, 0);
        std::optional<CKnobDrag::SMove> move;
        for (int k = 1; k <= 60; ++k) {
            // 18 degrees stay under the 20-degree limit, and 18 * k never falls back to 0, so no
            // step is taken for a jump. A step is worth 100 * 18 / 360 = 5, negative on the arc of
            // -360.
            move = drag.Step(18.0 * k, {0, 100, c.arc, c.mode});
            ASSERT_TRUE(move);
            // After five steps the total is 25 or -25, and -25 comes round to 75 on the pointer.
            if (k == 5) {
                EXPECT_NEAR(move->pointer, c.mode == 1 ? 25 : 75, 1e-9) << c.mode;
            }
        }
        EXPECT_NEAR(move->value, c.total, 1e-9);
        EXPECT_NEAR(move->pointer, c.pointer, 1e-9);
    }
    EXPECT_DOUBLE_EQ(JogPointer(-30, 100), 70);
    EXPECT_DOUBLE_EQ(JogPointer(250, 100), 50);
}

TEST(SliderDragTest, TheTrackTurnsPixelsIntoValues) {
    struct Case {
        const char* name;
        CRect r;
        CSliderDrag::STrack track;
        int fromX, fromY, toX, toY;
        double from;
        double to; // NaN: no step
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const CRect tall{0, 0, 50, 200};
    const CRect wide{0, 0, 200, 50};
    // On the 200-pixel track 188 pixels make the full range, so 47 are worth 25. Reversed from 20
    // that would be -5, held at 0. In the last row the distance between the points does not fit a
    // 32-bit int.
    const std::vector<Case> cases{
        {"47 pixels up from 20", tall, {}, 25, 150, 25, 103, 20, 45},
        {"down lowers", tall, {}, 25, 103, 25, 150, 45, 20},
        {"reversed, the same drag lowers", tall, {false, true}, 25, 150, 25, 103, 45, 20},
        {"reversed below the start stops at 0", tall, {false, true}, 25, 150, 25, 103, 20, 0},
        {"horizontal uses x and the width", wide, {true}, 50, 25, 97, 40, 20, 45},
        {"past the end gives 100", tall, {}, 25, 199, 25, 0, 20, 100},
        {"a track only as long as the pointer and margins", {0, 0, 50, 12}, {}, 25, 10, 25, 5, 20, none},
        {"a track shorter than them", {0, 0, 50, 5}, {}, 25, 4, 25, 1, 20, none},
        {"far-apart points do not overflow", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {}, 0, INT_MAX, 0, INT_MIN, 0,
         100},
    };
    for (const Case& c : cases) {
        CSliderDrag drag;
        drag.Start(c.fromX, c.fromY, c.from);
        const auto value = drag.Step(c.toX, c.toY, c.r, c.track);
        if (std::isnan(c.to)) {
            EXPECT_FALSE(value) << c.name;
            continue;
        }
        ASSERT_TRUE(value) << c.name;
        EXPECT_NEAR(*value, c.to, 1e-9) << c.name;
    }
}

// Anchor and value must move on together: another 47 pixels on top of 45 give 70. The old anchor
// with the new value would give 95, the new anchor with the old value 45.
TEST(SliderDragTest, EachStepStartsFromTheLastOne) {
    CSliderDrag drag;
    drag.Start(25, 150, 20);
    EXPECT_NEAR(*drag.Step(25, 103, {0, 0, 50, 200}, {}), 45, 1e-9);
    EXPECT_NEAR(*drag.Step(25, 56, {0, 0, 50, 200}, {}), 70, 1e-9);
}

} // namespace
