// The list of contexts scripts may paint on: ids instead of addresses, and nothing found
// once a draw has ended.
#include "pages/draw_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "pages/kv_dc.h"

namespace {

TEST(DrawTargets, AnIdFindsItsContextOnlyWhileItIsRegistered) {
    CDC dc;
    EXPECT_FALSE(IsActiveDrawTarget(1)); // an empty list finds nothing
    uint32_t id = 0;
    {
        CActiveDrawTarget target(dc);
        id = target.Id();
        EXPECT_NE(id, 0u);
        EXPECT_EQ(FindActiveDrawTarget(id), &dc);
        EXPECT_EQ(FindActiveDrawTarget(id + 0.75), &dc); // truncated
        EXPECT_FALSE(IsActiveDrawTarget(static_cast<double>(reinterpret_cast<uintptr_t>(&dc))));
    }
    EXPECT_FALSE(IsActiveDrawTarget(id));
    // The same context drawn again has a new id: the number a script kept stays refused.
    CActiveDrawTarget again(dc);
    EXPECT_NE(again.Id(), id);
    EXPECT_FALSE(IsActiveDrawTarget(id));
    EXPECT_TRUE(IsActiveDrawTarget(again.Id()));
}

TEST(DrawTargets, ADrawWithinADrawSharesTheIdUntilTheOuterOneEnds) {
    CDC dc, other;
    const uint32_t outer = AddActiveDrawTarget(dc);
    const uint32_t inner = AddActiveDrawTarget(dc);
    const uint32_t second = AddActiveDrawTarget(other);
    EXPECT_EQ(inner, outer);
    EXPECT_NE(second, outer);
    RemoveActiveDrawTarget(dc);
    EXPECT_EQ(FindActiveDrawTarget(outer), &dc);
    RemoveActiveDrawTarget(dc);
    EXPECT_FALSE(IsActiveDrawTarget(outer));
    EXPECT_EQ(FindActiveDrawTarget(second), &other);
    RemoveActiveDrawTarget(other);
    RemoveActiveDrawTarget(other); // no entry left: nothing happens
    EXPECT_FALSE(IsActiveDrawTarget(second));
}

TEST(DrawTargets, NumbersThatCanBeNoIdFindNothing) {
    CDC dc;
    CActiveDrawTarget target(dc);
    for (double number : {0.0, 0.5, -1.0, -static_cast<double>(target.Id()), 4294967296.0 + target.Id(), 1e300,
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(IsActiveDrawTarget(number)) << number;
}

TEST(DrawTargets, ThreadsRegisterAndLookUpAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&failures, t] {
            CDC dc;
            for (int i = 0; i < 2000; ++i) {
                CActiveDrawTarget target(dc);
                if (FindActiveDrawTarget(target.Id()) != &dc) ++failures[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
