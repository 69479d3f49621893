#include "document/command_get_history.h"

#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CCommandGetHistory, CBroadcastable, VERSIONABLE_SCHEMA | 1)

CCommandGetHistory::CCommandGetHistory() = default;

CCommandGetHistory::CCommandGetHistory(const std::string& channel, double start, double end)
    : m_dStart(start), m_dEnd(end), m_strChannel(channel) {}

CCommandGetHistory::~CCommandGetHistory() = default;

void CCommandGetHistory::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_dStart << m_dEnd << m_strChannel;
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_dStart >> m_dEnd >> m_strChannel;
}
