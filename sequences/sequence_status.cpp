#include "sequences/sequence_status.h"

#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CSequenceStatus, CBroadcastable, VERSIONABLE_SCHEMA | 1)

CSequenceStatus::CSequenceStatus() = default;
CSequenceStatus::~CSequenceStatus() = default;

void CSequenceStatus::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{1} << m_strSequenceName << m_bSequenceRunning << m_nReserved << m_strReserved1
           << m_strReserved2 << m_nSequenceDebugState;
        return;
    }
    int32_t version = 0;
    ar >> version >> m_strSequenceName >> m_bSequenceRunning >> m_nReserved >> m_strReserved1 >> m_strReserved2 >>
        m_nSequenceDebugState;
}
