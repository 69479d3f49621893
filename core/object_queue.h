#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/queue_signal.h"
#include "platform/object.h"
#include "platform/thread.h"

// Hands objects from producer threads to one consumer thread: a ring of fixed capacity
// under its own lock, with an optional subscriber whose APC is queued on each push so
// that a consumer sleeping alertably wakes at once. The queue owns what it holds: a
// push gives the object away, a pop takes it over, and whatever is still queued when
// the queue is cleared or destroyed is deleted with it.
//
// The ring is empty when both indices are equal, so it holds at most capacity - 1
// objects. Its slots start few and double as the queue fills, up to the capacity: a
// queue whose consumer keeps up never takes the memory of its whole capacity. Overflow and waking follow CQueueSignal: a push into a full ring deletes every
// queued object and keeps the new one, and the alert's episode ends when the consumer
// empties the queue.
class CObjectQueue : public CObject {
public:
    explicit CObjectQueue(uint32_t capacity, std::string name = {});
    ~CObjectQueue() override;
    CObjectQueue(const CObjectQueue&) = delete;
    CObjectQueue& operator=(const CObjectQueue&) = delete;

    // Stores the object and, unless quiet, queues the subscriber's APC. Answers 0.
    int Push(std::unique_ptr<CObject> object, int quiet = 0);
    // 1 and the oldest object; 0 (out left alone) when the queue is empty.
    int Pop(std::unique_ptr<CObject>& object);
    // Queues the subscriber's APC: the answer of queuing it, or 1 with no subscriber.
    int Notify();
    // Stores the subscriber only when both the thread and the parameter are given.
    void SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter);
    // Deletes every queued object; both indices become 0.
    void Clear();

    uint32_t GetCapacity() const { return m_capacity; }
    // The name used in the overflow alert.
    void SetQueueName(const std::string& name);

private:
    // Empties the ring into `taken` (deleted by the caller outside the lock).
    void TakeAllLocked(std::vector<std::unique_ptr<CObject>>& taken);
    // Doubles the slots (at most to the capacity) of a ring that holds all it can, the
    // oldest object moving to the first slot.
    void GrowLocked();

    uint32_t m_capacity;
    std::vector<std::unique_ptr<CObject>> m_slots;
    uint32_t m_nWrite = 0;
    uint32_t m_nRead = 0;
    std::recursive_mutex m_lock;
    CQueueSignal m_signal; // the name, the overflow episode and the subscriber (m_lock held)
};
