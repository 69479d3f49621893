#include "alarms/alarm_list.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/object_clone.h"
#include "document/connection.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CAlarmList, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

std::mutex g_observerMutex;
std::shared_ptr<CAlarmList::PassObserver> g_observer;
// Whether the observer is set: a pass nobody watches costs no lock.
std::atomic<bool> g_hasObserver{false};

} // namespace

CAlarmList::CAlarmList() = default;

CAlarmList::~CAlarmList() {
    CSingleLock lock(&m_lock, true);
    DeleteAllObjects(m_alarms);
}

void CAlarmList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    try {
        if (ar.IsStoring()) {
            ar << uint32_t{2} << m_strLogTarget << m_bLogToDatabase;
        } else {
            uint32_t version = 0;
            ar >> version;
            if (version >= 2) ar >> m_strLogTarget >> m_bLogToDatabase;
        }
        SerializeObjectArray(ar, m_alarms);
    } catch (...) {
        DeleteAllObjects(m_alarms);
        throw;
    }
}

void CAlarmList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetAlarmList(*this); });
}

void CAlarmList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetAlarmList(*this); });
}

void CAlarmList::CheckFireConditions(int force) {
    RunPass(kFirePass, m_bFiring, force);
}

void CAlarmList::CheckResetConditions(int force) {
    RunPass(kResetPass, m_bResetting, force);
}

void CAlarmList::RunPass(EPass pass, std::atomic<int>& running, int force) {
    if (m_bPaused.load() && !force) return;
    // No alarm is evaluated yet: only the observer sees a pass.
    if (!g_hasObserver.load(std::memory_order_acquire)) return;
    int expected = 0;
    if (!running.compare_exchange_strong(expected, 1)) return;
    std::shared_ptr<PassObserver> observer;
    {
        std::lock_guard guard(g_observerMutex);
        observer = g_observer;
    }
    if (observer) (*observer)(*this, pass, force);
    running.store(0);
}

void CAlarmList::SetPassObserver(PassObserver observer) {
    std::lock_guard guard(g_observerMutex);
    g_observer = observer ? std::make_shared<PassObserver>(std::move(observer)) : nullptr;
    g_hasObserver.store(g_observer != nullptr, std::memory_order_release);
}

int CAlarmList::AckAllAlarms(CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}

int CAlarmList::AckAlarm(const std::string&, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}
