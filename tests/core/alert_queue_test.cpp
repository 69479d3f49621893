#include "core/alert_queue.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "tests/support/alert_texts.h"

namespace {

TEST(AlertQueue, AWaitingFlaggedTextIsNotPostedTwice) {
    DrainAlertQueue();
    PostAlertText("Lost", 10, 1);
    PostAlertText("Lost", 11, 1); // equal to a waiting flagged entry: dropped
    PostAlertText("Lost", 12, 0); // dropped whatever its own flag
    PostAlertText("lost", 13, 1); // bytes differ
    PostAlertText("Note", 14, 0);
    PostAlertText("Note", 15, 0); // the waiting one has no flag: appended
    PostAlertText("Note", 16, 2); // likewise
    PostAlertText("Note", 17, 0); // now a flagged one waits: dropped
    const auto entries = DrainAlertQueue();
    EXPECT_EQ(AlertTexts(entries), (std::vector<std::string>{"Lost", "lost", "Note", "Note", "Note"}));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].time, 10);
    EXPECT_EQ(entries[0].flag, 1);
    EXPECT_EQ(entries[4].time, 16);
    EXPECT_EQ(entries[4].flag, 2);

    // Once drained, the text may be posted again.
    PostAlertText("Lost", 20, 1);
    EXPECT_EQ(AlertTexts(DrainAlertQueue()), (std::vector<std::string>{"Lost"}));
    EXPECT_TRUE(DrainAlertQueue().empty());
}

TEST(AlertQueue, TimeZeroMeansNow) {
    DrainAlertQueue();
    const double before = GetClockTime();
    PostAlertText("Now", 0, 0);
    const double after = GetClockTime();
    const auto entries = DrainAlertQueue();
    ASSERT_EQ(entries.size(), 1u);
    // The program clock's reading at the post, not some other clock or a stale time.
    EXPECT_GE(entries[0].time, before);
    EXPECT_LE(entries[0].time, after);
}

TEST(AlertQueue, ABatchIsAppendedWithoutTheDuplicateTest) {
    DrainAlertQueue();
    PostAlertText("Same", 1, 1);
    QueueAlertBatch({"Same", "Same", "Other"}, {2, 3, 4}, {1, 1, 0});
    const auto entries = DrainAlertQueue();
    EXPECT_EQ(AlertTexts(entries), (std::vector<std::string>{"Same", "Same", "Same", "Other"}));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].time, 4);
    EXPECT_EQ(entries[3].flag, 0);
}

} // namespace
