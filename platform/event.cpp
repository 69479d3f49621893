#include "platform/event.h"

#include <algorithm>
#include <ctime>

#include "platform/thread.h"

CEvent::CEvent(bool manualReset, bool initiallySet) : m_manualReset(manualReset), m_set(initiallySet) {}

CEvent::~CEvent() = default;

void CEvent::Set() {
    std::lock_guard lock(m_mutex);
    m_set = true;
    // Under the event's lock: a waiter leaves the list under it before its record can go.
    for (CThreadRecord* waiter : m_waiters)
        waiter->Wake();
}

void CEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool CEvent::Wait(uint32_t ms) {
    return WaitFor(ms, false) == kWaitObject0;
}

uint32_t CEvent::WaitAlertable(uint32_t ms) {
    return WaitFor(ms, true);
}

bool CEvent::TakeSignalLocked() {
    if (!m_set) return false;
    if (!m_manualReset) m_set = false;
    return true;
}

void CEvent::RemoveWaiterLocked(CThreadRecord* record) {
    auto it = std::find(m_waiters.begin(), m_waiters.end(), record);
    if (it != m_waiters.end()) m_waiters.erase(it);
}

uint32_t CEvent::WaitFor(uint32_t ms, bool alertable) {
    const bool forever = ms == kInfinite;
    const timespec deadline = forever ? timespec{} : CThreadRecord::MonotonicAfter(ms);
    CThreadRecord* const record = &CThreadRecord::Calling();

    // The sleep is armed before the event is looked at: a Set after the look wakes it.
    bool registered = false;
    for (;;) {
        const uint32_t armed = record->ArmSleep();
        {
            std::lock_guard lock(m_mutex);
            if (TakeSignalLocked()) {
                if (registered) RemoveWaiterLocked(record);
                record->DisarmSleep();
                return kWaitObject0;
            }
            if (!registered) m_waiters.push_back(record);
            registered = true;
        }
        bool apcPending = alertable && record->HasPendingApcs();
        bool timedOut = false;
        if (!apcPending) {
            timedOut = !record->SleepArmed(armed, forever ? nullptr : &deadline);
            apcPending = alertable && record->HasPendingApcs();
        }
        record->DisarmSleep();
        if (!apcPending && !timedOut) continue;
        {
            std::lock_guard lock(m_mutex);
            RemoveWaiterLocked(record);
            if (TakeSignalLocked()) return kWaitObject0;
        }
        if (apcPending) {
            record->RunPendingApcs();
            return kWaitIoCompletion;
        }
        return kWaitTimeout;
    }
}
