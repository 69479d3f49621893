#include "document/command_generic.h"

#include "core/alert.h"
#include "alarms/alarm_list.h"
#include "core/fatal_message.h"
#include "devices/command_log.h"
#include "devices/data_acquire.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/link_stream.h"
#include "platform/archive.h"
#include "platform/power.h"

KV_IMPLEMENT_SERIAL(CCommandGeneric, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

// What the logs hold goes to disk: the command log is closed (the next line starts a new
// file), the alert store is read again and the Local alarm list's log is opened afresh at
// its next record. Nothing in this program keeps stream data files open, so there are
// none to close; logging sets write each cycle straight to their files and keep them
// (closing a set that overwrites would empty its file at the next cycle).
void FlushLogs() {
    ReopenCommandLog();
    ResetAlertLog();
    ActOnLocal([](CConnection& local) { local.GetAlarmList().SetReopenLog(1); });
}

void RestartMachine(int reboot) {
    if (!RequestSystemRestart(reboot)) {
        PostAlert(reboot ? "The system refused to reboot this computer." : "The system refused to shut down this computer.");
        return;
    }
    FatalMessageAndClose(reboot ? "User Reboot" : "User Shutdown");
}

} // namespace

CCommandGeneric::CCommandGeneric() = default;

CCommandGeneric::CCommandGeneric(int32_t operation) : m_nOperation(operation) {}

CCommandGeneric::CCommandGeneric(int32_t operation, int32_t flag, uint32_t threadId)
    : m_nOperation(operation), m_nFlag(flag) {
    SetTargetThread(threadId, 1);
}

CCommandGeneric::~CCommandGeneric() = default;

void CCommandGeneric::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_nOperation;
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_nOperation;
}

void CCommandGeneric::Execute() {
    switch (m_nOperation) {
    case kSaveData:
        FlushLogs();
        break;
    case kReboot:
    case kShutdown: {
        CControlDoc* doc = nullptr;
        if (!GetDocument(doc) || doc->m_bDisableReboot) return;
        FlushLogs();
        if (m_nOperation == kReboot)
            RebootComputer();
        else
            ShutdownComputer();
        break;
    }
    case kSaveDocument:
        PostMainFrameSave();
        break;
    default:
        break;
    }
}

void CCommandGeneric::ExecutePending() {
    LinkDebugOutput("EndGroupRead\n");
    if (m_nOperation != kEndGroupRead) return;
    CControlDoc* doc = nullptr;
    if (GetDocument(doc)) doc->GetDataAcquire().EndGroupRead();
}

void RebootComputer() {
    RestartMachine(1);
}

void ShutdownComputer() {
    RestartMachine(0);
}
