/*
 * Archives commands for named alarms, PID loops and logging sets, and carries them out on arrival.
 * Each command writes its fields behind a version word and reads them back in the same order;
 * Execute then hands ActOnLocal a lambda that makes the calls on the connection it is given.
 * History data has no Execute here: its ApplyReceived stores the rows into the connection passed
 * in.
 */
#include "document/remote_commands.h"

#include <functional>

#include "core/alert_queue.h"
#include "core/section_lock.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CCommandAlarm, CBroadcastable, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CCommandPID, CBroadcastable, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CCommandLogging, CBroadcastable, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CHistoryData, CValueData, VERSIONABLE_SCHEMA | 1)

CCommandAlarm::CCommandAlarm() = default;
CCommandAlarm::CCommandAlarm(int32_t ackAll, int32_t ackOne, const std::string& name)
    : m_bAckAll(ackAll), m_bAckOne(ackOne), m_strAlarm(name) {}
CCommandAlarm::~CCommandAlarm() = default;

void CCommandAlarm::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_bAckAll << m_bAckOne << m_strAlarm;
        return;
    }
    // The version word must be taken off the archive to reach the fields behind it; its value
    // selects nothing.
    uint32_t version = 0;
    ar >> version >> m_bAckAll >> m_bAckOne >> m_strAlarm;
}

void CCommandAlarm::Execute() {
    ActOnLocal([this](CConnection& local) {
        if (m_bAckAll) local.AckAllAlarms();
        if (m_bAckOne) local.AckAlarm(m_strAlarm);
    });
}

CCommandPID::CCommandPID() = default;
CCommandPID::~CCommandPID() = default;

void CCommandPID::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // This order is the archive format and differs from the order in which Execute tests the
        // words: stop comes after autotune stop here. The reading branch must list the fields in
        // the same sequence.
        ar << uint32_t{1} << m_strPID << m_bStart << m_bAutotuneStart << m_dRelayHeight << m_bAutotuneStop << m_bStop
           << m_bAccept;
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_strPID >> m_bStart >> m_bAutotuneStart >> m_dRelayHeight >> m_bAutotuneStop >> m_bStop >>
        m_bAccept;
}

void CCommandPID::Execute() {
    ActOnLocal([this](CConnection& local) {
        // One command makes at most one call. With both m_bStop and m_bAutotuneStart set, only
        // StopPID runs, and m_dRelayHeight is used by the autotune start alone.
        if (m_bStart)
            local.StartPID(m_strPID);
        else if (m_bStop)
            local.StopPID(m_strPID);
        else if (m_bAutotuneStart)
            local.StartAutotune(m_strPID, m_dRelayHeight);
        else if (m_bAutotuneStop)
            local.StopAutotune(m_strPID);
        else if (m_bAccept)
            local.AcceptAutotune(m_strPID);
    });
}

CCommandLogging::CCommandLogging() = default;
CCommandLogging::CCommandLogging(const std::string& name, int32_t start) : m_strSet(name), m_bStart(start) {}
CCommandLogging::~CCommandLogging() = default;

void CCommandLogging::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_strSet << m_bStart << m_nCommand;
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_strSet >> m_bStart >> m_nCommand;
}

void CCommandLogging::Execute() {
    // Both constructors leave m_nCommand at 1, so a command acts unless the word was changed or
    // arrived different.
    if (m_nCommand != 1) return;
    ActOnLocal([this](CConnection& local) {
        if (m_bStart)
            local.StartLogging(m_strSet);
        else
            local.StopLogging(m_strSet);
    });
}

CHistoryData::CHistoryData() = default;
CHistoryData::~CHistoryData() = default;

void CHistoryData::ApplyReceived(CConnection* connection) {
    CControlDoc* doc = nullptr;
    // Without a connection or a document the rows are dropped, and no alert is posted.
    if (!connection || !GetDocument(doc)) return;
    const std::string name = GetName();
    PostAlertText("Received history for: " + name + ", " + std::to_string(GetValue().GetTimeCount()) +
                      " rows",
                  32768.0, 0);
    // Taken after the alert is posted, so the document lock covers only the change to the
    // channel's history.
    CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
    connection->SetChannelHistory(name, GetValue());
}
