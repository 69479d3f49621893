// The object queue: ownership, the ring's capacity, overflow, and waking the consumer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/object_queue.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "core/alert_queue.h"

namespace {

std::atomic<int> g_alive{0};

class CItem : public CObject {
public:
    explicit CItem(int n) : number(n) { ++g_alive; }
    ~CItem() override { --g_alive; }
    int number;
};

int PopNumber(CObjectQueue& queue) {
    std::unique_ptr<CObject> object;
    if (!queue.Pop(object)) return -1;
    return static_cast<CItem*>(object.get())->number;
}

void CountApc(uintptr_t parameter) { ++*reinterpret_cast<int*>(parameter); }

// Only wakes the consumer; its loop does the work.
void WakeApc(uintptr_t) {}

std::vector<std::string> DrainAlertTexts() {
    std::vector<std::string> texts;
    for (const SAlertEntry& entry : DrainAlertQueue()) texts.push_back(entry.text);
    return texts;
}

} // namespace

TEST(ObjectQueue, KeepsOrderAcrossTheWrap) {
    CObjectQueue queue(4);
    std::unique_ptr<CObject> untouched;
    EXPECT_EQ(queue.Pop(untouched), 0);
    EXPECT_EQ(untouched, nullptr);
    int next = 0;
    for (int round = 0; round < 3; ++round) {
        queue.Push(std::make_unique<CItem>(next++));
        queue.Push(std::make_unique<CItem>(next++));
        EXPECT_EQ(PopNumber(queue), next - 2);
        EXPECT_EQ(PopNumber(queue), next - 1);
    }
    EXPECT_EQ(PopNumber(queue), -1);
    EXPECT_EQ(g_alive, 0);
}

TEST(ObjectQueue, OverflowKeepsOnlyTheNewObjectAndAlertsOncePerEpisode) {
    DrainAlertTexts();
    {
        CObjectQueue queue(4, "Data store");
        for (int i = 1; i <= 3; ++i) queue.Push(std::make_unique<CItem>(i));
        EXPECT_EQ(g_alive, 3) << "capacity 4 holds 3";
        EXPECT_TRUE(DrainAlertTexts().empty());

        queue.Push(std::make_unique<CItem>(4));
        EXPECT_EQ(g_alive, 1) << "the three queued objects are deleted";
        EXPECT_EQ(DrainAlertTexts(),
                  std::vector<std::string>{"Queue \"Data store\" overflowed: 3 queued objects were deleted."});

        // Still the same episode: the consumer has not emptied the queue.
        for (int i = 5; i <= 7; ++i) queue.Push(std::make_unique<CItem>(i));
        EXPECT_EQ(PopNumber(queue), 7);
        EXPECT_TRUE(DrainAlertTexts().empty());
        EXPECT_EQ(PopNumber(queue), -1);

        // Emptied by the consumer: the next overflow is a new episode.
        for (int i = 1; i <= 4; ++i) queue.Push(std::make_unique<CItem>(i));
        EXPECT_EQ(DrainAlertTexts().size(), 1u);
        queue.Push(std::make_unique<CItem>(5));
        EXPECT_EQ(g_alive, 2);
    }
    EXPECT_EQ(g_alive, 0) << "destroying the queue deletes what it holds";
}

TEST(ObjectQueue, ALargeRingHoldsItsWholeCapacityInOrderFromAnyStart) {
    // The ring's slots grow as it fills: wherever the oldest object sits when they do, the
    // order and the overflow point are those of the capacity asked for.
    DrainAlertTexts();
    for (const int start : {0, 1, 50, 63}) {
        CObjectQueue queue(1000);
        for (int i = 0; i < start; ++i) queue.Push(std::make_unique<CItem>(-1));
        for (int i = 0; i < start; ++i) PopNumber(queue);
        for (int i = 0; i < 999; ++i) queue.Push(std::make_unique<CItem>(i));
        EXPECT_EQ(g_alive, 999) << start;
        bool inOrder = true;
        for (int i = 0; i < 999; ++i) inOrder = inOrder && PopNumber(queue) == i;
        EXPECT_TRUE(inOrder) << start;
        EXPECT_EQ(PopNumber(queue), -1) << start;
        for (int i = 0; i < 1000; ++i) queue.Push(std::make_unique<CItem>(i));
        EXPECT_EQ(g_alive, 1) << start;
        EXPECT_EQ(PopNumber(queue), 999) << start;
        EXPECT_EQ(DrainAlertTexts().size(), 1u) << start;
    }
}

TEST(ObjectQueue, ClearDeletesEverything) {
    CObjectQueue queue(8);
    for (int i = 0; i < 5; ++i) queue.Push(std::make_unique<CItem>(i));
    queue.Clear();
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(PopNumber(queue), -1);
    queue.Push(std::make_unique<CItem>(9));
    EXPECT_EQ(PopNumber(queue), 9);
}

TEST(ObjectQueue, QuietPushesQueueNoApcAndNotifyDoes) {
    int count = 0;
    CObjectQueue queue(16);
    EXPECT_EQ(queue.Notify(), 1) << "no subscriber";

    // A subscriber needs both a thread and a parameter.
    queue.SetSubscriber(&CountApc, CurrentThreadRecord(), 0);
    queue.Push(std::make_unique<CItem>(1));
    EXPECT_EQ(SleepAlertable(0), 0u);
    EXPECT_EQ(count, 0);

    queue.SetSubscriber(&CountApc, CurrentThreadRecord(), reinterpret_cast<uintptr_t>(&count));
    queue.Push(std::make_unique<CItem>(2), 1);
    queue.Push(std::make_unique<CItem>(3), 1);
    SleepAlertable(0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(queue.Notify(), 1);
    SleepAlertable(0);
    EXPECT_EQ(count, 1);
    queue.Push(std::make_unique<CItem>(4));
    SleepAlertable(0);
    EXPECT_EQ(count, 2);
}

TEST(ObjectQueue, PushWakesAnAlertablySleepingConsumer) {
    constexpr int kCount = 200;
    CObjectQueue queue(1024);
    CEvent done(true, false);
    std::atomic<int> received{0};
    CEvent started(true, false);
    auto consumer = CWorkerThread::Create([&]() -> uint32_t {
        started.Set();
        while (received < kCount) {
            std::unique_ptr<CObject> object;
            while (queue.Pop(object)) ++received;
            if (received < kCount) SleepAlertable(kInfinite); // only a push wakes it
        }
        done.Set();
        return 0;
    });
    ASSERT_TRUE(started.Wait(5000));
    queue.SetSubscriber(&WakeApc, consumer->Record(), 1);
    for (int i = 0; i < kCount; ++i) queue.Push(std::make_unique<CItem>(i));
    EXPECT_TRUE(done.Wait(10000));
    EXPECT_TRUE(consumer->Wait(5000));
    EXPECT_EQ(received, kCount);
}
