#include "alarms/pid_list.h"

#include "document/connection.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CPIDList, CBroadcastable, VERSIONABLE_SCHEMA | 2)

CPIDList::CPIDList() {
    SetName("PID");
}

CPIDList::~CPIDList() = default;

void CPIDList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << uint32_t{1} << uint32_t{0};
        return;
    }
    uint32_t version = 0;
    uint32_t count = 0;
    ar >> version >> count;
    if (count != 0)
        throw CArchiveException(CArchiveException::badClass, "PID loops cannot be read by this version");
}

void CPIDList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetPIDList(*this); });
}

void CPIDList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetPIDList(*this); });
}

int CPIDList::GetNameList(std::vector<std::string>&) {
    return dynamic_cast<CConnection*>(GetTreeParent()) ? 1 : 0;
}

void CPIDList::StartAllAuto() {}

void CPIDList::StopAllThreads() {}

int CPIDList::StartPID(const std::string&, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}

int CPIDList::StopPID(const std::string&, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}

int CPIDList::StartAutotune(const std::string&, double, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}

int CPIDList::StopAutotune(const std::string&, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}

int CPIDList::AcceptAutotune(const std::string&, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}

void CPIDList::SendAllStatus() {
    CSingleLock lock(&m_lock, true);
}

int CPIDList::TogglePID(const std::string&, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}
