// Colour tables: the single-colour rule.
#include <gtest/gtest.h>

#include "components/colors.h"

namespace {

TEST(MultiColors, SingleColor) {
    CMultiColors table;
    uint32_t color = 7;
    ASSERT_EQ(table.GetSingleColor(&color), 1);
    EXPECT_EQ(color, 0u) << "a new table holds one black entry";

    table.m_colors.push_back(new CColors(0xFF, 10));
    color = 7;
    EXPECT_EQ(table.GetSingleColor(&color), 0);
    EXPECT_EQ(color, 7u) << "several entries leave the colour alone";

    table.SetSingleColor(0xFF0000);
    ASSERT_EQ(table.m_colors.size(), 1u);
    EXPECT_EQ(table.m_colors[0]->m_dThreshold, 0);
    ASSERT_EQ(table.GetSingleColor(&color), 1);
    EXPECT_EQ(color, 0xFF0000u);

    DeleteAllObjects(table.m_colors);
    color = 7;
    ASSERT_EQ(table.GetSingleColor(&color), 1);
    EXPECT_EQ(color, 0u) << "an empty table reads black";
}

} // namespace
