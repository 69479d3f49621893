// The watch pane's plain rules: how its two columns share the width, and the archive form
// of its list of expressions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive.h"
#include "sequences/watch_list.h"

namespace {

TEST(WatchList, ColumnWidthsFollowThePaneWidth) {
    struct SCase {
        int width, watch, value;
    };
    const SCase cases[] = {
        {340, 180, 120}, // c = 300: 0.6 c and 0.4 c
        {291, 150, 100}, // c = 251: fractions cut off (150.6 and 100.4)
        {290, 125, 125}, // c = 250: halves
        {101, 30, 30},   // c = 61: halves, cut off
        {40, 0, 0},
        {10, 0, 0},      // narrower than the margin: nothing below 0
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.width);
        const SWatchColumnWidths widths = WatchColumnWidths(c.width);
        EXPECT_EQ(widths.watch, c.watch);
        EXPECT_EQ(widths.value, c.value);
    }
}

TEST(WatchList, ArchiveBytesOfAShortList) {
    CArchive out;
    WriteWatchList(out, {"Wave", "", "x*2"});
    const std::vector<uint8_t> expected = {1, 0, 0, 0,                 // version
                                           3, 0,                       // count
                                           4, 'W', 'a', 'v', 'e', 0,   // "Wave", ""
                                           3, 'x', '*', '2'};
    EXPECT_EQ(out.TakeBytes(), expected);
}

TEST(WatchList, ReadingFillsTheRowsInOrderAndEmptiesTheRest) {
    std::vector<std::string> rows(kWatchRows, "old");
    CArchive three(std::vector<uint8_t>{7, 0, 0, 0, 3, 0, 1, 'a', 0, 1, 'c'});
    ReadWatchList(three, rows);
    EXPECT_EQ(three.BytesLeft(), 0u);
    ASSERT_EQ(rows.size(), size_t{kWatchRows}) << "the version is not checked";
    EXPECT_EQ(rows[0], "a");
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], "c");
    for (int row = 3; row < kWatchRows; ++row)
        EXPECT_EQ(rows[static_cast<size_t>(row)], "") << row;

    // More texts than rows: all are read, the rows keep the first hundred.
    std::vector<std::string> many;
    for (int i = 0; i < kWatchRows + 5; ++i) many.push_back("w" + std::to_string(i));
    CArchive out;
    WriteWatchList(out, many);
    CArchive in(out.TakeBytes());
    ReadWatchList(in, rows);
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(rows.size(), size_t{kWatchRows});
    EXPECT_EQ(rows.back(), "w99");

    // A form cut short throws and leaves the rows as they were.
    CArchive cut(std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 1, 'a'});
    EXPECT_ANY_THROW(ReadWatchList(cut, rows));
    EXPECT_EQ(rows[0], "w0");
}

} // namespace
