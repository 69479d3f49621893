#include "document/command_sequence.h"

#include "document/connection.h"
#include "document/remote_commands.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CCommandSequence, CBroadcastable, VERSIONABLE_SCHEMA | 1)

CCommandSequence::CCommandSequence() = default;

CCommandSequence::CCommandSequence(const std::string& name, int32_t start, int32_t resume)
    : m_strSequenceName(name), m_bStart(start), m_bContinue(resume) {}

CCommandSequence::~CCommandSequence() = default;

void CCommandSequence::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_strSequenceName << m_bStart << m_nReserved << m_bContinue;
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_strSequenceName >> m_bStart >> m_nReserved >> m_bContinue;
}

void CCommandSequence::Execute() {
    ActOnLocal([this](CConnection& local) {
        if (m_bContinue)
            local.ResumeSequence(m_strSequenceName);
        else if (m_bStart)
            local.StartSequence(m_strSequenceName);
        else
            local.StopSequence(m_strSequenceName);
    });
}
