#include "core/object_queue.h"

#include <algorithm>

namespace {
// The slots a ring starts with (fewer when its capacity is smaller).
constexpr uint32_t kFirstSlots = 64;
} // namespace

CObjectQueue::CObjectQueue(uint32_t capacity, std::string name)
    : m_capacity(capacity), m_slots(std::min(capacity, kFirstSlots)), m_signal(std::move(name)) {}

CObjectQueue::~CObjectQueue() { Clear(); }

void CObjectQueue::SetQueueName(const std::string& name) {
    std::lock_guard lock(m_lock);
    m_signal.SetName(name);
}

void CObjectQueue::TakeAllLocked(std::vector<std::unique_ptr<CObject>>& taken) {
    for (auto& slot : m_slots)
        if (slot) taken.push_back(std::move(slot));
    m_nWrite = 0;
    m_nRead = 0;
}

void CObjectQueue::GrowLocked() {
    std::rotate(m_slots.begin(), m_slots.begin() + m_nRead, m_slots.end());
    m_nWrite = static_cast<uint32_t>(m_slots.size()) - 1;
    m_nRead = 0;
    m_slots.resize(std::min<size_t>(m_slots.size() * 2, m_capacity));
}

int CObjectQueue::Push(std::unique_ptr<CObject> object, int quiet) {
    // Objects lost to an overflow are deleted, and the alert posted, after the lock is
    // released: a destructor or the alert service must never run inside it.
    std::vector<std::unique_ptr<CObject>> lost;
    std::string alert;
    CQueueSignal::SWake wake;
    try {
        std::lock_guard lock(m_lock);
        if (m_capacity < 2) { // a ring of fewer than two slots can hold nothing
            lost.push_back(std::move(object));
        } else {
            if (m_slots.size() < m_capacity && (m_nWrite + 1) % m_slots.size() == m_nRead) GrowLocked();
            const auto capacity = static_cast<uint32_t>(m_slots.size());
            const uint32_t slot = m_nWrite;
            m_slots[slot] = std::move(object);
            m_nWrite = (m_nWrite + 1) % capacity;
            if (m_nWrite == m_nRead) {
                // Overflow: keep the new object, drop everything older, push again.
                std::unique_ptr<CObject> kept = std::move(m_slots[slot]);
                TakeAllLocked(lost);
                alert = m_signal.Overflowed(lost.size());
                m_slots[m_nWrite] = std::move(kept);
                m_nWrite = (m_nWrite + 1) % capacity;
            }
            if (!quiet) wake = m_signal.TakeWake();
        }
    } catch (...) {
        // A failure inside the lock answers 0 like any push.
    }
    wake.Give();
    lost.clear();
    CQueueSignal::PostOverflow(alert);
    return 0;
}

int CObjectQueue::Pop(std::unique_ptr<CObject>& object) {
    try {
        std::lock_guard lock(m_lock);
        if (m_nRead == m_nWrite) return 0;
        object = std::move(m_slots[m_nRead]);
        m_nRead = (m_nRead + 1) % static_cast<uint32_t>(m_slots.size());
        if (m_nRead == m_nWrite) m_signal.Emptied(); // the consumer has caught up
        return 1;
    } catch (...) {
        return 0;
    }
}

int CObjectQueue::Notify() {
    CQueueSignal::SWake wake;
    try {
        std::lock_guard lock(m_lock);
        wake = m_signal.TakeWake();
    } catch (...) {
        return 1;
    }
    return wake.Give();
}

void CObjectQueue::SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter) {
    std::lock_guard lock(m_lock);
    m_signal.SetSubscriber(routine, std::move(thread), parameter);
}

void CObjectQueue::Clear() {
    std::vector<std::unique_ptr<CObject>> taken;
    {
        std::lock_guard lock(m_lock);
        TakeAllLocked(taken);
        m_signal.Emptied();
    }
    // Deleted outside the lock: a destructor must not run inside the queue's lock.
}
