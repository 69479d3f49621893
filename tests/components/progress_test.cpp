// The progress bar as a page draws it: its position from the expression, its range,
// blocks or smooth, either orientation; clicks; the archive form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/progress_component.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/component_factory.h"
#include "tests/components/component_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// Measures the bar by counting pixels of its own colour in rendered images. The fixture supplies a
// bar 200 by 30 pixels whose one-pixel border leaves 198 by 28 for the filling, and the expected
// lengths are worked out from those numbers. Tests that need an exact length switch to smooth
// filling, since blocks leave gaps in the count. Changes written straight to the fields are
// followed by Rebuild, while a change through SetMember asks for the rebuild itself.
constexpr COLORREF kBar = KvRgb(0, 0, 200);
constexpr COLORREF kFace = KvRgb(212, 208, 200);

class ProgressTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_bar.m_rect = {10, 10, 210, 40};
        m_bar.InitProperties();
    }
    // How many bar-coloured pixels the row (or column) through the middle holds.
    int FilledAlong(const QImage& image) const {
        // The strip is one pixel thick: row 25 for the level bar, column 110 once it is vertical.
        const CRect& r = m_bar.m_rect;
        return m_bar.Vertical ? Count(image, kBar, {(r.left + r.right) / 2, r.top, (r.left + r.right) / 2 + 1, r.bottom})
                              : Count(image, kBar, {r.left, (r.top + r.bottom) / 2, r.right, (r.top + r.bottom) / 2 + 1});
    }

    CProgressComponent m_bar;
};

TEST_F(ProgressTest, AFreshBarIsHalfFullInBlueBlocksOnGrey) {
    const QImage image = Drawn(m_bar);
    // Half of the inside (198 pixels) in blocks of 18 with gaps of 2: the left half
    // holds bar and gaps, the right half only the background.
    EXPECT_EQ(PixelAt(image, 11, 25), kBar);
    // The first block covers columns 11 to 28, so 29 is the first column of the gap.
    EXPECT_EQ(PixelAt(image, 11 + 18, 25), kFace) << "a gap";
    EXPECT_EQ(PixelAt(image, 10, 25), kFace) << "the border";
    EXPECT_EQ(Count(image, kBar, {111, 11, 209, 39}), 0);
    EXPECT_GT(Count(image, kFace, {111, 11, 209, 39}), 0);
    EXPECT_EQ(InkBox(image), m_bar.m_rect);
    const int filled = FilledAlong(image);
    // Half of 198 is 99 pixels, which hold five blocks of 18, the last ending at column 108. That
    // makes 90 coloured pixels.
    EXPECT_GT(filled, 80);
    EXPECT_LE(filled, 100);
}

TEST_F(ProgressTest, ThePositionIsTruncatedAndHeldInTheRange) {
    m_bar.RangeMin = 0;
    m_bar.RangeMax = 10;
    const struct {
        double value;
        int32_t position;
    } cases[] = {{12.7, 10}, {7.9, 7}, {-3, 0}, {0.99, 0}, {10, 10}};
    // Truncation and clamping show separately: 7.9 becomes 7, not 8, while 12.7 would truncate to
    // 12 and is held at 10.
    for (const auto& c : cases) EXPECT_EQ(m_bar.PositionFor(c.value), c.position) << c.value;

    m_bar.Smooth = 1;
    m_bar.strExpression = "12.7";
    m_bar.Rebuild();
    EXPECT_EQ(FilledAlong(Drawn(m_bar)), 198) << "full";
    m_bar.strExpression = "7.9";
    m_bar.Rebuild();
    // The length follows the truncated position: 198 * 7 / 10 is 138 in whole numbers, whereas 7.9
    // itself would give 156.
    EXPECT_EQ(FilledAlong(Drawn(m_bar)), 198 * 7 / 10);
}

TEST_F(ProgressTest, AFailingExpressionShowsAnEmptyBar) {
    m_bar.strExpression = "NoSuchName[0]";
    m_bar.Rebuild();
    EXPECT_EQ(FilledAlong(Drawn(m_bar)), 0);
}

TEST_F(ProgressTest, AScriptMakesTheBarVertical) {
    CValue one;
    one.SetNumber(1);
    CChannelSpecifier name;
    name.SetText("Vertical");
    std::string error;
    ASSERT_TRUE(m_bar.SetMember(name, one, error));
    EXPECT_TRUE(m_bar.NeedsRebuild());
    m_bar.Smooth = 1;
    const QImage image = Drawn(m_bar);
    // From the bottom up: the lower half blue, the upper half grey.
    EXPECT_EQ(PixelAt(image, 100, 38), kBar);
    EXPECT_EQ(PixelAt(image, 100, 12), kFace);
    // The inside is 28 pixels high, and a position of 50 in 0 to 100 fills 14 of them.
    EXPECT_EQ(FilledAlong(image), 14);
}

TEST_F(ProgressTest, AClickDoesNothing) {
    EXPECT_FALSE(m_bar.OnClick("Page_1", false));
    // The point lies inside the bar's rectangle, so the refusal is not due to a miss.
    EXPECT_FALSE(m_bar.OnLButtonUp(kMouseFlagLeftButton, 50, 20, "Page_1"));
}

TEST_F(ProgressTest, TheFactoryMakesItAndItsArchiveFormIsVersionOne) {
    const std::unique_ptr<CComponent> made = MakeComponentOfCode(50);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, "CProgressComponent");

    m_bar.BackColor = 0x123456;
    m_bar.Smooth = 1;
    m_bar.RangeMin = -5;
    m_bar.RangeMax = 25;
    m_bar.strExpression = "Tank[0]";
    m_bar.BarColor = 0x00FF00;
    // A plain component with the same rectangle yields the bytes that the bar's record begins
    // with.
    CComponent plain;
    plain.m_rect = m_bar.m_rect;
    // After the base come version, background, smooth, vertical, minimum, maximum, expression and
    // bar colour. 0xFFFFFFFB is -5 as a 32-bit two's complement number.
    const Bytes expected =
        CBytes().Add(StoreRecord(plain)).U32(1).U32(0x123456).U32(1).U32(0).U32(0xFFFFFFFB).U32(25).Text("Tank[0]").U32(0x00FF00);
    const Bytes stored = StoreRecord(m_bar);
    EXPECT_EQ(stored, expected);
    CProgressComponent loaded;
    LoadRecord(loaded, stored);
    EXPECT_EQ(loaded.strExpression, "Tank[0]");
    EXPECT_EQ(loaded.RangeMin, -5);
    EXPECT_EQ(loaded.BarColor, 0x00FF00u);
}

} // namespace
