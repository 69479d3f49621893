/*
 * Carries a sequence's run state between instances as a flat archive record, which the receiver
 * passes to the connection by sequence name.
 */
#include "sequences/sequence_status.h"

#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CSequenceStatus, CBroadcastable, VERSIONABLE_SCHEMA | 1)

CSequenceStatus::CSequenceStatus() = default;
CSequenceStatus::~CSequenceStatus() = default;

void CSequenceStatus::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The load branch reads in exactly this order; dropping a reserved field on one side would
        // misplace the debugger state that follows.
        ar << int32_t{1} << m_strSequenceName << m_bSequenceRunning << m_nReserved << m_strReserved1
           << m_strReserved2 << m_nSequenceDebugState;
        return;
    }
    int32_t version = 0;
    ar >> version >> m_strSequenceName >> m_bSequenceRunning >> m_nReserved >> m_strReserved1 >> m_strReserved2 >>
        m_nSequenceDebugState;
}

void CSequenceStatus::ApplyReceived(CConnection* connection) {
    CControlDoc* doc = nullptr;
    // Without a connection or a document the record is dropped silently.
    if (!connection || !GetDocument(doc)) return;
    // Held until return, so it covers the whole update.
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    connection->SetSequenceState(m_strSequenceName, m_bSequenceRunning, m_nSequenceDebugState);
}
