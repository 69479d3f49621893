// Colour tables: the single-colour rule, a table's colour for a value and the free
// lookup with and without interpolation.
#include <gtest/gtest.h>

#include "components/color_thresholds.h"
#include "components/colors.h"
#include "pages/strings_entry.h"

namespace {

TEST(MultiColors, SingleColor) {
    CMultiColors table;
    // The 7 is a marker: if it is still there after a call, the function did not write the colour.
    uint32_t color = 7;
    ASSERT_EQ(table.GetSingleColor(&color), 1);
    EXPECT_EQ(color, 0u) << "a new table holds one black entry";

    table.m_colors.push_back(new CColors(0xFF, 10));
    color = 7;
    EXPECT_EQ(table.GetSingleColor(&color), 0);
    EXPECT_EQ(color, 7u) << "several entries leave the colour alone";

    // Replaces both entries with one at threshold 0, so the table has a single colour again.
    table.SetSingleColor(0xFF0000);
    ASSERT_EQ(table.m_colors.size(), 1u);
    EXPECT_EQ(table.m_colors[0]->m_dThreshold, 0);
    ASSERT_EQ(table.GetSingleColor(&color), 1);
    EXPECT_EQ(color, 0xFF0000u);

    // Emptying the list still counts as having a single colour, unlike a list of several entries.
    DeleteAllObjects(table.m_colors);
    color = 7;
    ASSERT_EQ(table.GetSingleColor(&color), 1);
    EXPECT_EQ(color, 0u) << "an empty table reads black";
}

constexpr uint32_t kBlack = 0;
constexpr uint32_t kWhite = 0xFFFFFF;
// Differs from both table colours and any grey between them, so a result equal to it can only be
// the fallback.
constexpr uint32_t kDefault = 0x123456;

// 0 -> black, 100 -> white.
void FillBlackToWhite(CTypedObArray<CColors>& list) {
    // A new table already holds a black entry, which would otherwise stay in front of these two.
    DeleteAllObjects(list);
    list.push_back(new CColors(kBlack, 0));
    list.push_back(new CColors(kWhite, 100));
}

TEST(MultiColors, ColorForValueInterpolatesAndKnowsTheMissingValue) {
    CMultiColors table;
    FillBlackToWhite(table.m_colors);
    // 50 is halfway, 127.5 per channel, and the fraction is cut off to give 0x7F. Values beyond
    // either end take the end colour, but 1e101 and 1e308 count as missing and give the default;
    // -1e308 does not.
    const struct {
        double value;
        uint32_t expected;
    } cases[] = {{50, 0x7F7F7F}, {-5, kBlack}, {0, kBlack}, {100, kWhite}, {150, kWhite},
                 {1e308, kDefault}, {1e101, kDefault}, {-1e308, kBlack}};
    for (const auto& c : cases) EXPECT_EQ(table.GetColorForValue(c.value, kDefault), c.expected) << c.value;

    DeleteAllObjects(table.m_colors);
    EXPECT_EQ(table.GetColorForValue(0, kDefault), kDefault) << "empty table";
}

TEST(LookupColorForValue, StepsOrInterpolatesWithWhiteForNothing) {
    CTypedObArray<CColors> list;
    FillBlackToWhite(list);
    // Without interpolation an entry applies only above its threshold: 100 is still black and
    // 100.5 is white. There is no default colour here, so 1e308 gives white.
    const struct {
        double value;
        int interpolate;
        uint32_t expected;
    } cases[] = {{50, 0, kBlack},   {100, 0, kBlack}, {100.5, 0, kWhite}, {-5, 0, kBlack},
                 {1e308, 0, kWhite}, {50, 1, 0x7F7F7F}, {1e308, 1, kWhite}};
    for (const auto& c : cases)
        EXPECT_EQ(LookupColorForValue(c.value, list, c.interpolate), c.expected)
            << c.value << " interpolate " << c.interpolate;

    // Three steps: a value takes the colour of the entry below it.
    list.push_back(new CColors(0xFF, 200));
    // 150 and 200 both lie above 100 but not above 200, so they take the second entry; 201 passes
    // the third.
    EXPECT_EQ(LookupColorForValue(150, list, 0), kWhite);
    EXPECT_EQ(LookupColorForValue(200, list, 0), kWhite);
    EXPECT_EQ(LookupColorForValue(201, list, 0), 0xFFu);
    DeleteAllObjects(list);

    CObArray objects;
    EXPECT_EQ(LookupColorForValue(1, objects, 0), kWhite) << "empty list";
    objects.push_back(new CColors(kBlack, 0));
    // An object of another class ends the search with white, but only if the value gets that far:
    // -1 is settled by the first entry, while 5 passes threshold 0 and reaches the stranger.
    objects.push_back(new CStrings("not a colour", 10));
    EXPECT_EQ(LookupColorForValue(-1, objects, 0), kBlack) << "stops before the stranger";
    EXPECT_EQ(LookupColorForValue(5, objects, 0), kWhite) << "meets the stranger";
    // The lists hold plain pointers, so the test frees the entries itself.
    DeleteAllObjects(objects);
}

} // namespace
