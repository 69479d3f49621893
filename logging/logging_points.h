#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/queue_signal.h"
#include "expr/value.h"
#include "platform/thread.h"

// The point queue of a logging set: each channel point of the data road (its name and a
// copy of its value) waits here until the set's receiver, or a write cycle, files it.
// It holds at most capacity - 1 points. Overflow and waking follow CQueueSignal: a point
// that finds the queue full drops every waiting point and is kept, the alert's episode
// ends when the consumer next takes the queue, and Notify wakes a subscribed receiver.
//
// Producers (acquisition and script threads) take no lock: a point claims the next
// ticket with one compare-and-swap on the tail, is copied into the ring slot of that
// ticket and published by a plain store of the slot's sequence word. Takes (one consumer
// at a time, under m_takeLock) move the published points out in ticket order and stop at
// the first one still being copied. A producer that finds the queue full takes
// m_takeLock and drops the waiting points itself; a point still being copied is waited
// for on a condition variable. Its producer looks for a waiting dropper after publishing;
// the dropper, before it looks at the word, makes every other thread pass a full memory
// barrier (membarrier), so that one of the two always sees the other and the producer
// pays no barrier of its own.
//
// Points are copied into slots that keep their buffers: a take swaps the ring's slot
// objects with the consumer's spare ones, so once both have grown to the traffic a point
// costs no allocation. Slots holding a large value give it up when taken back.
class CLoggingPoints {
public:
    // A point: a plain number with one time is kept as those two (scalar), any other
    // value as a copy.
    struct SPoint {
        std::string name;
        bool scalar = false;
        double number = 0;
        double time = 0;
        CValue value; // when not scalar
    };

    explicit CLoggingPoints(uint32_t capacity);
    ~CLoggingPoints();
    CLoggingPoints(const CLoggingPoints&) = delete;
    CLoggingPoints& operator=(const CLoggingPoints&) = delete;

    // Returns how many points wait once this one is queued (as this producer saw them).
    size_t Push(const std::string& name, const CValue& value);
    // Takes every waiting point: they become the first `count` slots of `taken`, whose
    // former slots the queue keeps for later points.
    void TakeAll(std::vector<std::unique_ptr<SPoint>>& taken, size_t& count);
    // A taken slot is done with: its value is emptied when it is large or holds object
    // handles, so that a spare slot keeps neither memory nor objects.
    static void Recycle(SPoint& point);

    int Notify();
    void SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter);
    // The name used in the overflow alert.
    void SetQueueName(const std::string& name);

private:
    // A ring slot. Its word says whose turn it is: (ticket << 2) | state, where ticket is
    // the ticket the slot serves now and state kFree (waiting for that ticket's point),
    // kPublished (holding it) or kLost (its copy failed: passed over, not counted).
    struct SSlot {
        std::atomic<uint64_t> word{0};
        SPoint* point = nullptr; // owned; the ticket's producer's, then the taker's
    };
    static constexpr uint64_t kFree = 0;
    static constexpr uint64_t kPublished = 1;
    static constexpr uint64_t kLost = 3;
    static uint64_t Word(uint64_t ticket, uint64_t state) { return (ticket << 2) | state; }
    SSlot& SlotOf(uint64_t ticket) const { return m_ring[ticket & (m_ringSize - 1)]; }

    static void CopyPoint(SPoint& slot, const std::string& name, const CValue& value);
    // The ticket's word once its producer has published it (m_takeLock held).
    uint64_t WaitPublished(uint64_t ticket);
    // Frees the slot of a taken or dropped ticket for the ticket one lap later.
    void Release(SSlot& slot, uint64_t ticket) {
        slot.word.store(Word(ticket + m_ringSize, kFree), std::memory_order_release);
    }
    // The queue was full: drops every waiting point (m_takeLock held); the alert's text.
    std::string DropWaiting();

    const uint32_t m_capacity;
    const uint64_t m_ringSize; // a power of two, at least the capacity
    const std::unique_ptr<SSlot[]> m_ring;

    // Producers' cursor and the consumer's, each on its own cache line. The waiting
    // points are the tickets head..tail-1, never more than capacity - 1.
    alignas(64) std::atomic<uint64_t> m_tail{0};
    alignas(64) std::atomic<uint64_t> m_head{0}; // written under m_takeLock

    alignas(64) std::mutex m_takeLock; // takes, drops and the signal
    CQueueSignal m_signal;             // m_takeLock held
    // A dropper waiting for a point that its producer still copies: the flag is read by
    // every producer after it publishes, written only by the dropper.
    std::atomic<bool> m_dropperWaits{false};
    bool m_lightBarrierOnly = false; // the producers' side needs no fence of its own
    std::mutex m_publishLock;
    std::condition_variable m_published;
};
