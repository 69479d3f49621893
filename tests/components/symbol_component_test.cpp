// The symbol component: which state a value shows, the animation and the running angle,
// the sized, moved and rotated target, the red cross, "LoadJPEG", the editing operations
// and the archive form.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "components/colors.h"
#include "components/display_image_component.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "tests/components/component_fixture.h"
#include "tests/pages/wmf_writer.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// Tests the choice of state and the running angle first as plain objects, then the whole symbol
// through its drawn pixels. Solid-coloured states make the choice readable from a single pixel at
// the rectangle's centre. A draw is not neutral: it can move an animation or a blink on by one
// step, so the number and order of draws matter in those tests. Expressions are changed through
// Set, which tells the symbol about the change before the next draw. The archive tests compare
// whole records byte for byte and load them back.
constexpr COLORREF kGreen = KvRgb(0, 255, 0);

// A state showing one solid colour (a bitmap) at the threshold.
CImageStates* SolidState(COLORREF color, float threshold, int16_t step = 0) {
    auto* state = new CImageStates;
    QImage image(8, 8, QImage::Format_RGB32);
    // Takes the COLORREF apart from its low byte upwards, because red is stored lowest: KvRgb(0,
    // 0, 255) is 0xFF0000 and comes out as blue.
    image.fill(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    state->SetBitmap(image);
    state->m_fThreshold = threshold;
    state->m_nRotationStep = step;
    return state;
}

class SymbolTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_symbol.m_rect = {20, 20, 120, 120};
    }
    // The field has to belong to m_symbol, since that is the object notified. Assigning the text
    // alone would skip the notification.
    void Set(std::string& field, const std::string& text) {
        field = text;
        m_symbol.OnMemberChanged();
    }
    // One background-pass draw; the colour at the rectangle's centre.
    COLORREF CentreAfterDraw() {
        // Each call starts on fresh ground, so a draw that paints nothing reads as kGrey and not
        // as the colour of the draw before.
        QImage image = Ground();
        DrawOnce(m_symbol, image, 1.0, true);
        return PixelAt(image, 70, 70);
    }

    CDisplayImageComponent m_symbol;
};

TEST(ImageStateChoice, PicksTheFirstThresholdAtOrAboveTheValueElseTheLast) {
    const std::vector<float> thresholds = {0, 1};
    const struct {
        double value;
        size_t shown;
    } cases[] = {{0.5, 1}, {7, 1}, {-3, 0}, {0, 0}, {1, 1}};
    // For 0.5 the first threshold not below it is 1, at index 1; nothing reaches 7, so the last
    // state is taken; -3 is already met by index 0.
    for (const auto& c : cases) {
        // A choice remembers where it is within a group of equal thresholds, so each case gets a
        // new one.
        CImageStateChoice choice;
        EXPECT_EQ(choice.Choose(c.value, thresholds.size(), [&](size_t i) { return thresholds[i]; }), c.shown)
            << c.value;
    }
}

TEST(ImageStateChoice, StatesOfOneThresholdPlayInTurn) {
    const std::vector<float> thresholds = {1, 1, 1, 2};
    CImageStateChoice choice;
    std::vector<size_t> shown;
    // The value 1 selects the group at indices 0 to 2. Seven calls go round it twice and begin a
    // third time; index 3, with threshold 2, stays out.
    for (int i = 0; i < 7; ++i) shown.push_back(choice.Choose(1, 4, [&](size_t k) { return thresholds[k]; }));
    EXPECT_EQ(shown, (std::vector<size_t>{0, 1, 2, 0, 1, 2, 0}));
    // A single state of its threshold always shows.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(choice.Choose(1.5, 4, [&](size_t k) { return thresholds[k]; }), 3u);
}

TEST(RunningAngle, StepsWrapIntoPlusMinus180AndAZeroStepResets) {
    CRunningAngle angle;
    std::vector<double> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(angle.Step(100));
    // The second step reaches 200, which wraps to 200 - 360 = -160; from there the angle climbs on
    // through -60 to 40.
    EXPECT_EQ(seen, (std::vector<double>{100, -160, -60, 40}));
    EXPECT_EQ(angle.Step(0), 0);
}

TEST_F(SymbolTest, TheValueChoosesTheStateAndTheGroupAnimates) {
    m_symbol.m_imageStates = {SolidState(kRed, 0), SolidState(kBlue, 1)};
    const struct {
        const char* expression;
        COLORREF colour;
    } cases[] = {{"0.5", kBlue}, {"7", kBlue}, {"-3", kRed}};
    for (const auto& c : cases) {
        // Each threshold occurs once here, so one draw settles the colour and no animation
        // interferes.
        Set(m_symbol.strExpression, c.expression);
        EXPECT_EQ(CentreAfterDraw(), c.colour) << c.expression;
    }

}

TEST_F(SymbolTest, StatesOfOneThresholdPlayOnePerDraw) {
    m_symbol.m_imageStates = {SolidState(kRed, 1), SolidState(kGreen, 1), SolidState(kBlue, 1),
                              SolidState(kBlack, 2)};
    Set(m_symbol.strExpression, "1");
    std::vector<COLORREF> shown;
    // One draw per entry: the fourth comes back to red, and black stays away because its threshold
    // of 2 lies beyond the group.
    for (int i = 0; i < 4; ++i) shown.push_back(CentreAfterDraw());
    EXPECT_EQ(shown, (std::vector<COLORREF>{kRed, kGreen, kBlue, kRed}));
}

TEST_F(SymbolTest, DrawsOnlyInTheBackgroundPassesAndNotWhenHidden) {
    m_symbol.m_imageStates = {SolidState(kRed, 0)};
    EXPECT_EQ(PixelAt(Drawn(m_symbol, 1.0, false), 70, 70), kGrey) << "the foreground pass draws nothing";
    EXPECT_EQ(CentreAfterDraw(), kRed);

    Set(m_symbol.strVisible, "0");
    EXPECT_EQ(CentreAfterDraw(), kGrey);
    EXPECT_EQ(m_symbol.m_bShown.load(), 0);

    // An empty visibility expression counts as visible, which undoes the "0" above before blinking
    // is tried.
    Set(m_symbol.strVisible, "");
    Set(m_symbol.strBlink, "1");
    std::vector<COLORREF> shown;
    for (int i = 0; i < 4; ++i) shown.push_back(CentreAfterDraw());
    // Every other draw, whichever phase the draws before left.
    const COLORREF first = shown[0], second = first == kRed ? kGrey : kRed;
    EXPECT_EQ(shown, (std::vector<COLORREF>{first, second, first, second}));
    // Needed beside the pattern check: with any other first colour, second would be kRed and an
    // alternation of the two would still match.
    EXPECT_TRUE(first == kRed || first == kGrey);
    EXPECT_EQ(m_symbol.m_bShown.load(), 1) << "a blinking symbol still takes clicks";
}

TEST_F(SymbolTest, SizesAndLocationsAreScaledThenClampedToTheirRanges) {
    m_symbol.m_imageStates = {SolidState(kRed, 0)};
    // In the zoomed case the corner moves from 20 to 40, the width is 30 * 2 = 60 and the height
    // 100 * 2 = 200, so the ink ends at 100 and 240.
    const struct {
        const char* xSize;
        float min, max;
        double zoom;
        CRect ink;
    } cases[] = {
        {"100", 10, 50, 1.0, {20, 20, 70, 120}}, // clamped to 50 wide
        {"30", 0, 100, 1.0, {20, 20, 50, 120}},  // the default range
        {"", 0, 100, 1.0, {20, 20, 120, 120}},   // no size: the whole rectangle
        {"30", 0, 100, 2.0, {40, 40, 100, 240}}, // the size is scaled, the limit is not
    };
    for (const auto& c : cases) {
        Set(m_symbol.strXSize, c.xSize);
        // Writing the range before the draw is enough; the first case is held to 50 although its
        // limit is set after the notification.
        m_symbol.XSizeMin = c.min;
        m_symbol.XSizeMax = c.max;
        // At zoom 2 the symbol reaches down to row 240, so the ground is made large enough to hold
        // it.
        QImage image = Ground(320, 260);
        DrawOnce(m_symbol, image, c.zoom, true);
        EXPECT_EQ(InkBox(image), c.ink) << c.xSize << " at " << c.zoom;
    }

    Set(m_symbol.strXSize, "");
    Set(m_symbol.strYSize, "40"); // the default y range 0 ... 0 leaves it without effect
    Set(m_symbol.strXLoc, "15");
    m_symbol.XLocMax = 10;
    QImage image = Ground();
    DrawOnce(m_symbol, image, 1.0, true);
    // The offset of 15 is held to 10, which moves the left edge from 20 to 30. The full size of
    // 100 by 100 remains.
    EXPECT_EQ(InkBox(image), CRect(30, 20, 130, 120));
}

TEST_F(SymbolTest, RotationIsClampedToItsRangeAndSplitsFillByFraction) {
    auto* state = new CImageStates;
    // The quarters differ in colour, so a turn is visible; a solid square turned by 90 degrees
    // would look the same.
    state->SetMetafileBits(QuartersPicture());
    m_symbol.m_imageStates = {state};
    auto drawnAt = [&](const char* rotation) {
        Set(m_symbol.strRotation, rotation);
        QImage image = Ground();
        DrawOnce(m_symbol, image, 1.0, true);
        return image;
    };
    // The angle is held at 360, not wrapped: wrapping would turn 400 into 40 and give a different
    // picture.
    EXPECT_TRUE(drawnAt("400") == drawnAt("360"));
    EXPECT_TRUE(drawnAt("-50") == drawnAt("0")) << "below the minimum of 0";
    EXPECT_FALSE(drawnAt("90") == drawnAt("0"));

    Set(m_symbol.strRotation, "");
    Set(m_symbol.strSplitExpression, "25");
    m_symbol.SplitColorActive = kGreen;
    m_symbol.SplitColorInactive = kBlue;
    QImage image = Ground();
    DrawOnce(m_symbol, image, 1.0, true);
    // A vertical split of a quarter: the two colours meet a quarter of the way up or down.
    const int green = Count(image, kGreen, m_symbol.m_rect), blue = Count(image, kBlue, m_symbol.m_rect);
    EXPECT_GT(green, 0);
    EXPECT_GT(blue, 0);
    // Taking the smaller count makes the check independent of which colour fills which end. The
    // tolerance allows for whole rows and edge pixels.
    EXPECT_NEAR(static_cast<double>(std::min(green, blue)) / (green + blue), 0.25, 0.03);
}

TEST_F(SymbolTest, TheRedCrossMarksAFailedValueOfSeveralStatesOrNothingToShow) {
    // Two states are needed here, because the failed value matters when there is a choice to make.
    m_symbol.m_imageStates = {SolidState(kBlue, 0), SolidState(kGreen, 1)};
    QImage image = Ground();
    DrawOnce(m_symbol, image, 1.0, true); // empty main expression
    // In row 60 the diagonals of the rectangle pass through columns 60 and 80, so column 70 shows
    // the state itself between the arms of the cross.
    EXPECT_EQ(PixelAt(image, 70, 60), kBlue) << "the first state";
    EXPECT_EQ(PixelAt(image, 20, 20), kRed);
    EXPECT_EQ(PixelAt(image, 70, 70), kRed) << "the cross runs through the centre";

    CDisplayImageComponent empty;
    empty.m_rect = {20, 20, 120, 120};
    const QImage none = Drawn(empty, 1.0, true);
    EXPECT_EQ(PixelAt(none, 70, 70), kRed);
    empty.m_backColors = {new CColors(kGreen, 0)};
    EXPECT_EQ(PixelAt(Drawn(empty, 1.0, true), 70, 70), kGreen) << "a colour to show: no cross";
}

TEST_F(SymbolTest, RotateAndFlipChangeEveryState) {
    m_symbol.m_imageStates = {SolidState(kRed, 0), SolidState(kBlue, 1)};
    m_symbol.RotateCCW();
    m_symbol.RotateCCW();
    m_symbol.RotateCW();
    m_symbol.FlipHorizontal();
    m_symbol.FlipVertical();
    m_symbol.FlipVertical();
    for (const CImageStates* state : m_symbol.m_imageStates) {
        // Two turns one way and one back leave a single step of 45 degrees. The flips toggle: one
        // horizontal flip stays, two vertical ones cancel out.
        EXPECT_EQ(state->m_fBaseAngle, 45);
        EXPECT_EQ(state->m_bFlipHorizontal, 1);
        EXPECT_EQ(state->m_bFlipVertical, 0);
    }
}

TEST_F(SymbolTest, LoadJpegReplacesTheStatesAndSizesTheComponent) {
    m_symbol.InitProperties();
    m_symbol.m_imageStates = {SolidState(kRed, 0), SolidState(kBlue, 1)};
    CValue value;
    std::string error;
    CChannelSpecifier assign;
    // Without parentheses the name is addressed like a property. SetMember refuses it with 0,
    // while the working form below is a call made through GetMember.
    assign.SetText("LoadJPEG");
    value.SetString("picture.png");
    EXPECT_EQ(m_symbol.SetMember(assign, value, error), 0) << "an assignment fails";

    CChannelSpecifier missing;
    missing.SetText("LoadJPEG(\"" + m_dir.Path() + "/none.jpg\")");
    EXPECT_EQ(m_symbol.GetMember(missing, value, error), 0);
    EXPECT_NE(error.find("none.jpg"), std::string::npos) << error;
    EXPECT_EQ(m_symbol.m_imageStates.size(), 2u) << "an unreadable file keeps the states";

    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const std::string path = m_dir.Path() + "/picture.jpg";
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG"));
    CChannelSpecifier call;
    call.SetText("LoadJPEG(\"" + path + "\")");
    // Clears the text of the failed call, so that a message printed below belongs to this one.
    error.clear();
    EXPECT_EQ(m_symbol.GetMember(call, value, error), 1) << error;
    ASSERT_EQ(m_symbol.m_imageStates.size(), 1u);
    // The top left corner stays at (20, 20) and the size becomes the picture's 120 by 80 pixels.
    EXPECT_EQ(m_symbol.m_rect, CRect(20, 20, 140, 100));
    EXPECT_EQ(m_symbol.m_imageStates[0]->m_fThreshold, 0);
}

// The display base's record of a symbol as it is made (its x-size minimum is 0).
Bytes BaseRecord() {
    CDisplayComponentBase base;
    base.XSizeMin = 0;
    return StoreRecord(base);
}

TEST_F(SymbolTest, ArchiveVersionTwoStoresRangesMaximumFirstThenTheSplit) {
    // BaseRecord sets no rectangle, so the symbol is given the one a plain base has; otherwise the
    // records would differ before the symbol's own part.
    m_symbol.m_rect = {0, 0, 100, 100};
    m_symbol.strRotation = "r";
    m_symbol.RotationMin = 1;
    m_symbol.RotationMax = 2;
    m_symbol.strXLoc = "x";
    m_symbol.XLocMax = 3;
    m_symbol.strYLoc = "y";
    m_symbol.YLocMin = -4;
    m_symbol.strYSize = "h";
    m_symbol.YSizeMax = 5;
    m_symbol.strSplitExpression = "s";
    m_symbol.SplitHoriz = 1;
    m_symbol.SplitReverse = 1;
    m_symbol.SplitMinScale = -1;
    m_symbol.SplitMaxScale = 10;
    // The 0 is the number of states and the 2 the version. Then come rotation, x location, y
    // location and y size, each as text, maximum, minimum; the x size minimum belongs to the base
    // record. The split's scale is stored as 64-bit numbers, also maximum first. The differing
    // values make swapped fields show up.
    const Bytes expected = CBytes()
                               .Add(BaseRecord())
                               .Count(0)
                               .U32(2)
                               .Text("r").F32(2).F32(1)
                               .Text("x").F32(3).F32(0)
                               .Text("y").F32(0).F32(-4)
                               .Text("h").F32(5).F32(0)
                               .U32(0xFF).U32(0xFF0000).Text("s").U32(1).F64(10).F64(-1).U32(1);
    EXPECT_EQ(StoreRecord(m_symbol), expected);

    CDisplayImageComponent loaded;
    LoadRecord(loaded, expected);
    EXPECT_EQ(loaded.strYSize, "h");
    EXPECT_EQ(loaded.YLocMin, -4);
    EXPECT_EQ(loaded.SplitMaxScale, 10);
    // Storing the loaded symbol again compares every stored field at once, including those not
    // checked one by one above.
    EXPECT_EQ(StoreRecord(loaded), expected);
}

TEST_F(SymbolTest, ArchiveVersionOneLeavesTheSplitAtItsDefaultsAndStatesComeBack) {
    m_symbol.m_rect = {0, 0, 100, 100};
    // A version one record ends after the four ranges, with no bytes for the split.
    const Bytes versionOne = CBytes()
                                 .Add(BaseRecord())
                                 .Count(0)
                                 .U32(1)
                                 .Text("").F32(360).F32(0)
                                 .Text("").F32(0).F32(0)
                                 .Text("").F32(0).F32(0)
                                 .Text("").F32(0).F32(0);
    CDisplayImageComponent loaded;
    // Set away from its usual value beforehand, so that a load which reset the field would be
    // noticed.
    loaded.SplitHoriz = 1;
    LoadRecord(loaded, versionOne);
    EXPECT_EQ(loaded.strSplitExpression, "");
    EXPECT_EQ(loaded.SplitHoriz, 1) << "left as it was";
    EXPECT_EQ(loaded.SplitMaxScale, 100);
    EXPECT_EQ(loaded.SplitColorActive, 0xFFu);

    m_symbol.m_imageStates = {SolidState(kRed, 0), SolidState(kBlue, 1.5f)};
    CDisplayImageComponent copy;
    LoadRecord(copy, StoreRecord(m_symbol));
    ASSERT_EQ(copy.m_imageStates.size(), 2u);
    EXPECT_EQ(copy.m_imageStates[1]->m_fThreshold, 1.5f);
    EXPECT_TRUE(copy.m_imageStates[1]->Bitmap() != nullptr);
}

} // namespace
