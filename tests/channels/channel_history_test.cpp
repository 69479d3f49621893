// The channel's history grows with its readings instead of taking HistoryLength rows at
// the first one, and says so when memory runs out.
#include <gtest/gtest.h>

#include <algorithm>

#include "channels/channel.h"
#include "core/alert_queue.h"
#include "expr/value.h"

namespace {

void AddReading(CChannel& channel, double value) {
    CValue reading;
    reading.SetNumber(value, value);
    channel.StoreInHistory(reading, 0, nullptr);
}

std::vector<double> NewestFirst(CValue& history) {
    CValue copy;
    copy.Copy(history);
    copy.Unroll();
    return {copy.Numbers().begin(), copy.Numbers().begin() + copy.GetRows()};
}

TEST(ChannelHistory, GrowsWithItsReadingsUpToTheLength) {
    CChannel channel;
    channel.Name = "Grow";
    channel.HistoryLength = 0x7fffffff;
    for (int i = 1; i <= 100; ++i)
        AddReading(channel, i);
    EXPECT_EQ(channel.History.GetRows(), 100u);
    // Doubling from 16 slots: 128 slots hold 100 rows, nowhere near the length.
    EXPECT_EQ(channel.History.Times().size(), 128u);
    const auto rows = NewestFirst(channel.History);
    EXPECT_EQ(rows.front(), 100);
    EXPECT_EQ(rows.back(), 1);

    // A full ring of a short length keeps its newest rows, as before.
    CChannel small;
    small.HistoryLength = 40;
    for (int i = 1; i <= 50; ++i)
        AddReading(small, i);
    EXPECT_EQ(small.History.GetRows(), 40u);
    EXPECT_EQ(small.History.Times().size(), 40u);
    EXPECT_EQ(NewestFirst(small.History).front(), 50);
    EXPECT_EQ(NewestFirst(small.History).back(), 11);
}

TEST(ChannelHistory, AFailedGrowthPostsOneAlertAndKeepsTheNewestRows) {
    DrainAlertQueue();
    CChannel channel;
    channel.Name = "Short";
    channel.HistoryLength = 1000;
    for (int i = 1; i <= 16; ++i)
        AddReading(channel, i);
    ASSERT_EQ(channel.History.Times().size(), 16u);

    CValue::FailHistoryGrowthForTest(true);
    for (int i = 17; i <= 20; ++i)
        AddReading(channel, i);
    // A channel that never held a row cannot take one.
    CChannel empty;
    empty.Name = "Empty";
    AddReading(empty, 1);
    CValue::FailHistoryGrowthForTest(false);

    EXPECT_EQ(channel.History.GetRows(), 16u);
    EXPECT_EQ(NewestFirst(channel.History).front(), 20);
    EXPECT_EQ(NewestFirst(channel.History).back(), 5);
    EXPECT_EQ(empty.History.GetRows(), 0u);
    const auto alerts = DrainAlertQueue();
    const auto posted = [&](const std::string& name) {
        return std::count_if(alerts.begin(), alerts.end(), [&](const SAlertEntry& e) {
            return e.text.find("Out of memory") != std::string::npos && e.text.find(name) != std::string::npos;
        });
    };
    EXPECT_EQ(posted("Short"), 1);
    EXPECT_EQ(posted("Empty"), 1);

    // Once memory is back the history grows again.
    AddReading(channel, 21);
    EXPECT_EQ(channel.History.GetRows(), 17u);
    EXPECT_EQ(channel.History.Times().size(), 32u);
}

} // namespace
