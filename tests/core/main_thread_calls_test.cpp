// The GUI thread's call queue and the values its timer applies.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/main_thread_calls.h"

namespace {

TEST(MainThreadCalls, RunInOrderOnTheGuiThreadOnly) {
    std::vector<int> order;
    // Queued from another thread, as script threads do; nothing runs there.
    std::thread producer([&] {
        for (int i = 0; i < 3; ++i)
            QueueMainThreadCall([&order, i] { order.push_back(i); });
        EXPECT_EQ(RunMainThreadCalls(), 0u) << "only the GUI thread drains";
    });
    producer.join();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(GetMainThreadCallCount(), 3u);

    // The plain-function form, with its two arguments.
    int a = 4, b = 5;
    QueueMainThreadCall(
        [](void* first, void* second) {
            *static_cast<int*>(first) += *static_cast<int*>(second);
        },
        &a, &b);
    EXPECT_EQ(RunMainThreadCalls(), 4u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(a, 9);
    EXPECT_EQ(GetMainThreadCallCount(), 0u);
}

TEST(MainThreadCalls, AThrowingCallDropsTheRestOfItsBatchOnly) {
    auto held = std::make_shared<int>(0);
    std::vector<std::string> ran;
    QueueMainThreadCall([&] { ran.push_back("first"); });
    QueueMainThreadCall([] { throw std::runtime_error("fails"); });
    QueueMainThreadCall([&ran, held] { ran.push_back("dropped"); });
    EXPECT_EQ(held.use_count(), 2);
    EXPECT_EQ(RunMainThreadCalls(), 1u);
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    EXPECT_EQ(held.use_count(), 1) << "a dropped call frees what it holds";

    // A drain reached from inside a running call does nothing; the next tick runs it.
    QueueMainThreadCall([&] {
        QueueMainThreadCall([&] { ran.push_back("later"); });
        EXPECT_EQ(RunMainThreadCalls(), 0u);
    });
    EXPECT_EQ(RunMainThreadCalls(), 1u);
    EXPECT_EQ(RunMainThreadCalls(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "later"}));
}

TEST(MainThreadCalls, SoundRequestAndFlags) {
    PlaySoundOnce("bell.wav");
    EXPECT_EQ(GetSoundRequest(), "bell.wav");
    PlaySoundOnce("");
    EXPECT_EQ(TakeSoundRequest(), "STOP");
    EXPECT_EQ(GetSoundRequest(), "");

    SetSystemMenuHidden(true);
    EXPECT_TRUE(IsSystemMenuHidden());
    SetSystemMenuHidden(false);
    SetOnScreenKeyboard(3);
    EXPECT_EQ(GetOnScreenKeyboard(), 3u);
    SetOnScreenKeyboard(0);
}

} // namespace
