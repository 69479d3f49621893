// The point queue with real producer threads: every point arrives once and in its
// producer's order, counts are exact, and a full queue under contention drops whole
// queues (one alert per episode) while takes run alongside.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "expr/value.h"
#include "logging/logging_points.h"

namespace {

constexpr int kProducers = 4;

// A producer's i-th point: a number with its time, every seventh a row of two numbers, and
// with `large` every fifth a row of many numbers, whose copy takes long enough to be
// caught half-copied by a dropper or a take.
void MakePoint(int i, bool large, CValue& point, std::vector<double>& buffer) {
    const double time = 1.7e9 + i;
    if (large && i % 5 == 0) {
        buffer.assign(3000, i);
        point.SetFromBuffer(buffer.data(), 1, static_cast<uint32_t>(buffer.size()), 1, &time);
    } else if (i % 7 == 0) {
        buffer.assign(2, i);
        point.SetFromBuffer(buffer.data(), 1, 2, 1, &time);
    } else {
        point.SetNumber(i, time);
    }
}

int SequenceOf(const CLoggingPoints::SPoint& point) {
    return static_cast<int>(point.scalar ? point.Number() : point.value->Numbers().at(0));
}

struct SRun {
    std::vector<std::vector<int>> seen = std::vector<std::vector<int>>(kProducers); // per producer, in take order
    std::vector<size_t> returned; // what every push answered
    int64_t taken = 0;
};

// kProducers threads push `perProducer` points each ("P0".."P3"); with `consume`, a
// consumer takes all the while (from the moment `consumeAfter` points have been pushed),
// and once they are done everything left is taken. Takes file a single number of a name
// they have seen before by the quick road, every other point by the slower one.
SRun RunProducers(CLoggingPoints& queue, int perProducer, bool consume, bool large, int consumeAfter = 0) {
    SRun run;
    for (std::vector<int>& seen : run.seen)
        seen.reserve(static_cast<size_t>(perProducer)); // the quick road may not throw
    std::vector<int> producerOfName(CLoggingPoints::kMostNames, -1);
    const auto fileNumber = [&](uint32_t nameId, double number, double) noexcept {
        const int producer = producerOfName[nameId];
        if (producer < 0) return false;
        run.seen[static_cast<size_t>(producer)].push_back(static_cast<int>(number));
        ++run.taken;
        return true;
    };
    const auto take = [&] {
        queue.TakeWhile(fileNumber, [&](const CLoggingPoints::SPoint& point) {
            const int producer = point.Name().at(1) - '0';
            if (point.nameId != CLoggingPoints::kNoName) producerOfName[point.nameId] = producer;
            run.seen.at(static_cast<size_t>(producer)).push_back(SequenceOf(point));
            ++run.taken;
        }, [] { return true; });
    };
    std::atomic<int> running{kProducers};
    std::atomic<int> pushed{0};
    std::latch consumerMayStart(consumeAfter > 0 ? 1 : 0);
    std::vector<std::vector<size_t>> returned(kProducers);
    std::vector<std::thread> producers;
    for (int k = 0; k < kProducers; ++k)
        producers.emplace_back([&, k] {
            // The last producer's name is too long to be kept in a slot.
            const std::string name =
                "P" + std::to_string(k) + (k == kProducers - 1 ? " whose name does not fit in a ring slot" : "");
            CValue point;
            std::vector<double> buffer;
            for (int i = 0; i < perProducer; ++i) {
                MakePoint(i, large, point, buffer);
                returned[static_cast<size_t>(k)].push_back(queue.Push(name, point));
                if (pushed.fetch_add(1) + 1 == consumeAfter) consumerMayStart.count_down();
            }
            running.fetch_sub(1);
        });
    // The consumer works for as long as the producers do; past its start it waits for nothing.
    if (consume) consumerMayStart.wait();
    while (consume && running.load() > 0)
        take();
    for (std::thread& producer : producers)
        producer.join();
    take();
    for (const auto& answers : returned)
        run.returned.insert(run.returned.end(), answers.begin(), answers.end());
    return run;
}

void ExpectEachProducersOrder(const SRun& run) {
    for (size_t k = 0; k < run.seen.size(); ++k)
        for (size_t i = 1; i < run.seen[k].size(); ++i)
            ASSERT_LT(run.seen[k][i - 1], run.seen[k][i]) << "producer " << k << ", point " << i;
}

TEST(LoggingPoints, ConcurrentProducersDeliverEveryPointOnceInOrderWithExactCounts) {
    for (bool consume : {false, true}) {
        SCOPED_TRACE(consume ? "taken meanwhile" : "taken at the end");
        DrainAlertQueue();
        CLoggingPoints queue(16384);
        const int perProducer = 4000; // all of them fit
        const SRun run = RunProducers(queue, perProducer, consume, consume);
        EXPECT_TRUE(DrainAlertQueue().empty());
        ASSERT_EQ(run.taken, int64_t{kProducers} * perProducer);
        for (const std::vector<int>& seen : run.seen)
            ASSERT_EQ(seen.size(), static_cast<size_t>(perProducer));
        ExpectEachProducersOrder(run);
        if (!consume) {
            // Nothing was taken meanwhile: each count from 1 to the total was answered once,
            // so the push that makes the receiver's wake-up count is never missed nor doubled.
            std::vector<size_t> answers = run.returned;
            std::sort(answers.begin(), answers.end());
            for (size_t i = 0; i < answers.size(); ++i)
                ASSERT_EQ(answers[i], i + 1);
        }
    }
}

TEST(LoggingPoints, AFullQueueUnderContentionDropsAllThatWaitAndKeepsTheNewPoint) {
    constexpr uint32_t kCapacity = 64;
    constexpr int kPerProducer = 3000;
    for (bool consume : {false, true}) {
        SCOPED_TRACE(consume ? "taken meanwhile" : "taken at the end");
        DrainAlertQueue();
        CLoggingPoints queue(kCapacity);
        queue.SetQueueName("points");
        // The consumer starts once a whole queue's worth has been pushed, so the queue has
        // overflowed at least once however fast it takes.
        const SRun run = RunProducers(queue, kPerProducer, consume, true, kCapacity);
        const int64_t total = int64_t{kProducers} * kPerProducer;
        // Each overflow drops exactly capacity - 1 points, all that wait (points being
        // copied included), and keeps the new one: the rest were taken.
        EXPECT_EQ((total - run.taken) % (kCapacity - 1), 0) << run.taken;
        EXPECT_LT(run.taken, total);
        if (!consume) EXPECT_EQ(run.taken, (total - 1) % (kCapacity - 1) + 1);
        ExpectEachProducersOrder(run);
        const std::vector<SAlertEntry> alerts = DrainAlertQueue();
        ASSERT_FALSE(alerts.empty());
        if (!consume) EXPECT_EQ(alerts.size(), 1u) << "one alert until the queue is next taken";
        for (const SAlertEntry& alert : alerts)
            EXPECT_EQ(alert.text, "Queue \"points\" overflowed: 63 queued objects were deleted.");
    }
}

// One number with one time travels in its slot under its name's number; texts, rows and,
// once the table of names is full, numbers under new names take the slower road. Every
// point keeps its turn whichever road it took, and comes out under its own name.
TEST(LoggingPoints, PointsOfEveryFormKeepTheirTurnAndTheirNames) {
    struct SSent {
        std::string name;
        char kind; // 'n' a number, 's' a text, 'r' a row of two numbers
        double number;
    };
    std::vector<SSent> sent;
    const uint32_t names = CLoggingPoints::kMostNames + 50;
    for (uint32_t i = 0; i < names; ++i) {
        // A number under a new name, then the first name's number, text, number and row.
        sent.push_back({"Channel " + std::to_string(i), 'n', double(i)});
        if (i % 500 == 0)
            for (char kind : {'n', 's', 'n', 'r', 'n'})
                sent.push_back({"Channel 0", kind, double(i)});
    }
    CLoggingPoints queue(16384);
    queue.Reserve();
    CValue point;
    const double row[] = {0, 1};
    for (const SSent& s : sent) {
        const double time = s.number + 1;
        if (s.kind == 'n') point.SetNumber(s.number, time);
        if (s.kind == 's') point.SetString(std::to_string(s.number), time);
        if (s.kind == 'r') point.SetFromBuffer(row, 1, 2, 1, &time);
        queue.Push(s.name, point);
    }
    size_t next = 0;
    queue.TakeAll([&](const CLoggingPoints::SPoint& taken) {
        ASSERT_LT(next, sent.size());
        const SSent& s = sent[next++];
        SCOPED_TRACE(s.name + " " + s.kind + " " + std::to_string(next));
        EXPECT_EQ(taken.Name(), s.name);
        EXPECT_EQ(taken.scalar, s.kind == 'n');
        // Names are numbered in the order they first came, while the table has room.
        const bool numbered = s.kind == 'n' && s.name.size() > 8 &&
                              std::stoul(s.name.substr(8)) < CLoggingPoints::kMostNames;
        EXPECT_EQ(taken.nameId != CLoggingPoints::kNoName, numbered);
        if (s.kind == 'n') {
            EXPECT_EQ(taken.Number(), s.number);
            EXPECT_EQ(taken.Time(), s.number + 1);
        } else if (s.kind == 's') {
            EXPECT_EQ(taken.value->Texts().at(0), std::to_string(s.number));
        } else {
            EXPECT_EQ(taken.value->Numbers(), std::vector<double>(row, row + 2));
        }
    });
    EXPECT_EQ(next, sent.size());
}

// The owner guesses each name from the one it queued before: rounds in one order, then
// in others, with names that differ only inside or by length, and a second producer
// joining midway. Every point still comes out under its own name and its name's number.
TEST(LoggingPoints, NamesQueuedInChangingOrdersKeepTheirNumbers) {
    const std::vector<std::string> names = {"Tank1.Level", "Tank2.Level", "Tank1.Levels", "T", "Tank1"};
    const std::vector<std::vector<size_t>> rounds = {
        {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {1, 0, 2, 4, 3}, {0, 0, 1, 1}, {4, 3, 2, 1, 0}, {0, 2, 4}, {0, 1, 2, 3, 4}};
    CLoggingPoints queue(1024);
    queue.Reserve();
    std::vector<std::string> sent;
    CValue point;
    const auto push = [&](const std::string& name) {
        point.SetNumber(static_cast<double>(sent.size()), 1.0);
        sent.push_back(name);
        queue.Push(name, point);
    };
    for (size_t r = 0; r < rounds.size(); ++r) {
        if (r == 4) std::thread([&] { push(names[1]); }).join(); // the queue becomes shared
        for (size_t k : rounds[r])
            push(names[k]);
    }
    std::vector<uint32_t> idOf(names.size(), CLoggingPoints::kNoName);
    size_t next = 0;
    queue.TakeAll([&](const CLoggingPoints::SPoint& taken) {
        ASSERT_LT(next, sent.size());
        ASSERT_TRUE(taken.scalar);
        EXPECT_EQ(taken.Number(), static_cast<double>(next));
        EXPECT_EQ(taken.Name(), sent[next]);
        const size_t k = static_cast<size_t>(std::find(names.begin(), names.end(), sent[next]) - names.begin());
        if (idOf[k] == CLoggingPoints::kNoName) idOf[k] = taken.nameId;
        EXPECT_EQ(taken.nameId, idOf[k]) << sent[next];
        ++next;
    });
    EXPECT_EQ(next, sent.size());
    std::sort(idOf.begin(), idOf.end());
    EXPECT_EQ(std::unique(idOf.begin(), idOf.end()), idOf.end()) << "each name its own number";
}

} // namespace
