/*
 * Saves, loads and hands over a connection's export sets, and starts or stops one by name. Loading
 * replaces the sets as a whole, while Execute and ApplyReceived pass this list to a connection's
 * SetExportList. Serialize, StartSet and StopSet hold the list's lock for their whole work.
 */
#include "logging/export_list.h"

#include "core/object_clone.h"
#include "document/connection.h"
#include "logging/export_set.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CExportList, CBroadcastable, VERSIONABLE_SCHEMA | 1)

CExportList::CExportList() : CLoggingList("Export") {}

CExportList::~CExportList() = default;

std::unique_ptr<CLogging> CExportList::MakeSet() {
    return std::make_unique<CExport>();
}

void CExportList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << uint32_t{2};
        SerializeObjectArray(ar, m_sets);
        ar << uint32_t{0};
        return;
    }
    // The sets are read into a separate vector, so the old ones stay until the read has succeeded
    // or failed as a whole.
    std::vector<CExport*> loaded;
    try {
        uint32_t version = 0;
        ar >> version;
        SerializeObjectArray(ar, loaded);
        uint32_t reserved = 0;
        // Version 1 data ends with the array; reading the word there would consume bytes that
        // belong to whatever follows.
        if (version > 1) ar >> reserved;
    } catch (...) {
        DeleteAllObjects(loaded);
        DeleteAllObjects(m_sets);
        NoteNamesChanged();
        PublishSets();
        throw;
    }
    DeleteAllObjects(m_sets);
    for (CExport* set : loaded) {
        set->SetTreeParent(this);
        m_sets.push_back(set);
    }
    NoteNamesChanged();
    PublishSets();
}

void CExportList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetExportList(*this); });
}

void CExportList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetExportList(*this); });
    // The update is queued on the connection's own list, not on this received one.
    if (connection) connection->GetExportList().QueueTreeUpdate();
}

void CExportList::StartSet(const std::string& name, CConnection* connection) {
    if (!connection || !IsLocal(*connection)) return;
    CSingleLock lock(&m_lock, true);
    if (CLogging* set = FindSet(name)) set->Start();
}

void CExportList::StopSet(const std::string& name, CConnection* connection) {
    if (!connection || !IsLocal(*connection)) return;
    CSingleLock lock(&m_lock, true);
    if (CLogging* set = FindSet(name)) set->Stop();
}
