#include "logging/logging_list.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/object_clone.h"
#include "document/connection.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CLoggingList, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

std::mutex g_observerMutex;
std::shared_ptr<CLoggingList::LogObserver> g_observer;
std::shared_ptr<CLoggingList::LogObserver> g_unconvertedObserver;
// Whether either observer is set: a value nobody watches costs no lock.
std::atomic<bool> g_anyObserver{false};

} // namespace

CLoggingList::CLoggingList() {
    SetName("Logging");
}

CLoggingList::~CLoggingList() {
    CSingleLock lock(&m_lock, true);
    DeleteAllObjects(m_sets);
}

void CLoggingList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << uint32_t{3} << static_cast<uint32_t>(m_sets.size());
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version <= 2) {
        SerializeObjectArray(ar, m_sets);
        uint32_t reserved = 0;
        ar >> reserved;
        return;
    }
    uint32_t count = 0;
    ar >> count;
    if (count != 0)
        throw CArchiveException(CArchiveException::badClass, "logging sets cannot be read by this version");
    DeleteAllObjects(m_sets);
}

void CLoggingList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetLoggingList(*this); });
}

void CLoggingList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetLoggingList(*this); });
}

void CLoggingList::LogConverted(const std::string& name, const CValue& value) {
    if (!g_anyObserver.load(std::memory_order_acquire)) return;
    std::shared_ptr<LogObserver> observer;
    {
        std::lock_guard guard(g_observerMutex);
        observer = g_observer;
    }
    if (observer) (*observer)(name, value);
}

void CLoggingList::LogUnconverted(const std::string& name, const CValue& value) {
    if (!g_anyObserver.load(std::memory_order_acquire)) return;
    std::shared_ptr<LogObserver> observer;
    {
        std::lock_guard guard(g_observerMutex);
        observer = g_unconvertedObserver;
    }
    if (observer) (*observer)(name, value);
}

void CLoggingList::GetSetNames(std::vector<std::string>&) {}

void CLoggingList::AutoStartSets() {}

void CLoggingList::StopAll() {}

void CLoggingList::SetUnconvertedLogObserver(LogObserver observer) {
    std::lock_guard guard(g_observerMutex);
    g_unconvertedObserver = observer ? std::make_shared<LogObserver>(std::move(observer)) : nullptr;
    g_anyObserver.store(g_observer || g_unconvertedObserver, std::memory_order_release);
}

void CLoggingList::SetLogObserver(LogObserver observer) {
    std::lock_guard guard(g_observerMutex);
    g_observer = observer ? std::make_shared<LogObserver>(std::move(observer)) : nullptr;
    g_anyObserver.store(g_observer || g_unconvertedObserver, std::memory_order_release);
}
