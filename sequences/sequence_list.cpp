#include "sequences/sequence_list.h"

#include "document/connection.h"
#include "document/connection_list.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CSequenceList, CBroadcastable, VERSIONABLE_SCHEMA | 2)

CSequenceList::CSequenceList() {
    m_lock.SetName("CSequenceList");
    SetName("Sequence");
}

CSequenceList::~CSequenceList() {
    if (m_bGlobalNames) CConnectionList::ClearGlobalNames();
}

void CSequenceList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << uint32_t{1} << uint32_t{0};
        return;
    }
    uint32_t version = 0;
    uint32_t count = 0;
    ar >> version >> count;
    if (count != 0)
        throw CArchiveException(CArchiveException::badClass, "sequences cannot be read by this version");
    if (m_bGlobalNames) CConnectionList::ClearGlobalNames();
}

void CSequenceList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetSequenceList(*this); });
}

void CSequenceList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetSequenceList(*this); });
}

void CSequenceList::GetNameList(std::vector<std::string>&) {}

void CSequenceList::AutoStart() {}

void CSequenceList::StopAll() {}

int CSequenceList::PrepareEventFrame(const std::string&, CVariableList*, CSequenceFunction*& frame, CValue*) {
    frame = nullptr;
    return 0;
}

// The list holds no sequences yet, so no name is found.
int CSequenceList::StartSequence(const std::string&, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}

int CSequenceList::StopSequence(const std::string&, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}

int CSequenceList::ToggleSequence(const std::string&, CConnection*) {
    CSingleLock lock(&m_lock, true);
    return 0;
}

int CSequenceList::SendSequenceStatus(const std::string&) {
    CSingleLock lock(&m_lock, true);
    return 0;
}
