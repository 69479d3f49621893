#include "logging/logging_points.h"

namespace {
// The largest value a spare slot keeps its buffers for.
constexpr size_t kMaxSpareElements = 256;
} // namespace

CLoggingPoints::CLoggingPoints(uint32_t capacity) : m_capacity(capacity) {}

size_t CLoggingPoints::Push(const std::string& name, const CValue& value) {
    std::string alert;
    size_t waiting = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_capacity < 2) return 0; // a queue of fewer than two slots holds nothing
        if (m_count + 1 >= m_capacity) {
            // Full: the waiting points go and the new one is kept.
            alert = m_signal.Overflowed(m_count);
            for (size_t i = 0; i < m_count; ++i)
                Recycle(*m_slots[i]);
            m_count = 0;
        }
        if (m_count == m_slots.size()) m_slots.push_back(std::make_unique<SPoint>());
        SPoint& slot = *m_slots[m_count];
        slot.name.assign(name);
        slot.scalar = value.GetKind() == 0 && !value.HasHandles() && !value.IsString() && value.IsSingleValue() &&
                      value.Numbers().size() == 1 && value.Times().size() == 1;
        if (slot.scalar) {
            slot.number = value.Numbers()[0];
            slot.time = value.Times()[0];
        } else {
            slot.value.Copy(value);
        }
        waiting = ++m_count;
    }
    CQueueSignal::PostOverflow(alert);
    return waiting;
}

void CLoggingPoints::TakeAll(std::vector<std::unique_ptr<SPoint>>& taken, size_t& count) {
    std::lock_guard guard(m_lock);
    m_slots.swap(taken);
    count = m_count;
    m_count = 0;
    m_signal.Emptied();
}

void CLoggingPoints::Recycle(SPoint& point) {
    if (point.scalar) return; // its value was not used
    CValue& value = point.value;
    if (value.HasHandles() || value.Numbers().capacity() > kMaxSpareElements ||
        value.Texts().capacity() > kMaxSpareElements || value.Times().capacity() > kMaxSpareElements) {
        value.Clear();
        CValue empty;
        value.TakeContents(empty); // the large buffers leave with `empty`
    }
}

int CLoggingPoints::Notify() {
    std::lock_guard guard(m_lock);
    return m_signal.Wake();
}

void CLoggingPoints::SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter) {
    std::lock_guard guard(m_lock);
    m_signal.SetSubscriber(routine, std::move(thread), parameter);
}

void CLoggingPoints::SetQueueName(const std::string& name) {
    std::lock_guard guard(m_lock);
    m_signal.SetName(name);
}
