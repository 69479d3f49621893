// The display component base: the colour thresholds, the archive record with its old
// single action, the click behaviour and the list walks over the actions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/color_thresholds.h"
#include "components/colors.h"
#include "core/object_registry.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/display_component_base.h"
#include "pages/strings_entry.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

void AddColor(CObArray& list, double threshold, uint32_t color) {
    list.push_back(new CColors(color, threshold));
}

// --- The colour thresholds -------------------------------------------------------------

struct SColorCase {
    const char* what;
    std::vector<std::pair<double, uint32_t>> thresholds;
    double value;
    uint32_t expected;
};

TEST(ColorThresholds, PickOrInterpolateByTheFirstThresholdAtOrAboveTheValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<SColorCase> cases = {
        {"halfway black to white truncates 127.5", {{0, kBlack}, {100, kWhite}}, 50, 0x7F7F7F},
        {"below the first threshold", {{0, kBlack}, {100, kWhite}}, -5, kBlack},
        {"on the last threshold", {{0, kBlack}, {100, kWhite}}, 100, kWhite},
        {"above the last threshold", {{0, kBlack}, {100, kWhite}}, 150, kWhite},
        {"on the first threshold", {{0, kRed}, {100, kWhite}}, 0, kRed},
        {"halfway black to red", {{0, kBlack}, {10, kRed}}, 5, 0x00007F},
        {"each byte on its own", {{0, 0x102030}, {4, 0x30F010}}, 1, 0x185428},
        {"falling bytes truncate toward zero", {{0, kWhite}, {3, kBlack}}, 1, 0xAAAAAA},
        {"on a middle threshold", {{0, kBlack}, {10, kGreen}, {20, kBlue}}, 10, kGreen},
        {"between the later pair", {{0, kBlack}, {10, kGreen}, {20, kBlue}}, 15, 0x7F7F00},
        {"not a number stops at the first", {{0, kRed}, {100, kWhite}}, nan, kRed},
        {"one entry below", {{50, kGreen}}, 10, kGreen},
        {"one entry above", {{50, kGreen}}, 90, kGreen},
        {"infinite threshold, infinite value", {{0, kBlack}, {inf, kWhite}}, inf, kBlack},
    };
    for (const SColorCase& c : cases) {
        CObArray list;
        for (const auto& [threshold, color] : c.thresholds) AddColor(list, threshold, color);
        EXPECT_EQ(ColorForValue(list, c.value, 0x123456), c.expected) << c.what;
        DeleteAllObjects(list);
    }
}

TEST(ColorThresholds, DamagedListGivesTheDefaultWhereTheWalkMeetsTheDamage) {
    CObArray list;
    EXPECT_EQ(ColorForValue(list, 1, 0x123456), 0x123456u) << "empty";
    list.push_back(new CStrings("not a colour", 0));
    AddColor(list, 10, kRed);
    EXPECT_EQ(ColorForValue(list, -1, 0x123456), 0x123456u) << "first entry of another class";
    DeleteAllObjects(list);

    AddColor(list, 0, kRed);
    list.push_back(new CStrings("not a colour", 10));
    AddColor(list, 20, kBlue);
    EXPECT_EQ(ColorForValue(list, -1, 0x123456), kRed) << "stops before the damage";
    EXPECT_EQ(ColorForValue(list, 5, 0x123456), 0x123456u) << "walks onto the damage";
    DeleteAllObjects(list);
}

// --- The component's lookup and colour members -----------------------------------------

class DisplayComponentTest : public testing::Test {
protected:
    CObjectRegistry m_registry;
};

TEST_F(DisplayComponentTest, EmptyListsGiveTheirDefaults) {
    CDisplayComponentBase component;
    EXPECT_EQ(component.GetColorForValue(1, false, false), kWhite) << "background";
    EXPECT_EQ(component.GetColorForValue(1, false, true), kWhite) << "background, white asked";
    EXPECT_EQ(component.GetColorForValue(1, true, false), kBlack) << "foreground";
    EXPECT_EQ(component.GetColorForValue(1, true, true), kWhite) << "foreground, white asked";

    AddColor(component.m_foreColors, 0, kRed);
    AddColor(component.m_backColors, 0, kBlue);
    EXPECT_EQ(component.GetColorForValue(1, true, false), kRed);
    EXPECT_EQ(component.GetColorForValue(1, false, false), kBlue);
}

TEST_F(DisplayComponentTest, ColorMembersWriteOneEntryAndReadTheFirst) {
    CDisplayComponentBase component;
    CChannelSpecifier spec;
    std::string error;
    CValue value;
    EXPECT_EQ(CDisplayComponentBase::BackColorMember(spec, value, error, &component, 0), 1);
    EXPECT_EQ(value.GetNumber(), 0) << "empty list reads 0";

    AddColor(component.m_backColors, 5, kRed);
    AddColor(component.m_backColors, 9, kGreen);
    value.SetNumber(4294967295.0);
    EXPECT_EQ(CDisplayComponentBase::BackColorMember(spec, value, error, &component, 1), 1);
    ASSERT_EQ(component.m_backColors.size(), 1u);
    const auto* only = dynamic_cast<const CColors*>(component.m_backColors[0]);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->m_nColor, 0xFFFFFFFFu);
    EXPECT_EQ(only->m_dThreshold, 0.0);
    EXPECT_TRUE(component.m_foreColors.empty());

    CValue read;
    CDisplayComponentBase::BackColorMember(spec, read, error, &component, 0);
    EXPECT_EQ(read.GetNumber(), 4294967295.0) << "read back unsigned";

    value.SetNumber(255.9);
    CDisplayComponentBase::ForeColorMember(spec, value, error, &component, 1);
    EXPECT_EQ(component.GetColorForValue(100, true, false), kRed) << "truncated";
}

} // namespace
