#pragma once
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
// Points are copied into slots that keep their buffers: the producers' slots and the
// consumer's change places at each take, so once both have grown to the traffic a point
// costs one lock and no allocation. Slots holding a large value give it up when taken
// back.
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

    // Returns how many points wait once this one is queued.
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
    const uint32_t m_capacity;
    std::mutex m_lock;
    std::vector<std::unique_ptr<SPoint>> m_slots; // the first m_count wait, oldest first
    size_t m_count = 0;
    CQueueSignal m_signal; // m_lock held
};
