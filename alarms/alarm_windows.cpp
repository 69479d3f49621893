/*
 * Connects the tree slots of alarms, PID loops and their lists to the installed CAlarmWindows. A
 * slot fetches that implementation, turns its object into the names of the connection and the
 * item, and passes the names on, not pointers to the model. Without an implementation or a holding
 * connection it does nothing. The locks taken to read names and state are released before the
 * windows are called. Editing the log settings also writes the result back to the list and sends a
 * copy of the list through the connection.
 */
#include "alarms/alarm_windows.h"

#include <atomic>
#include <memory>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "alarms/pid.h"
#include "alarms/pid_list.h"
#include "channels/v_connection.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/critical_section.h"

namespace {

// Not owned: installing another implementation, or null, deletes nothing. The release store pairs
// with the acquire load, so a thread that sees the pointer also sees the object as it was when
// installed.
std::atomic<CAlarmWindows*> g_windows{nullptr};

// The name of the connection that holds the list (read under the document lock); empty
// without a document or a connection.
std::string ListConnectionName(const CAlarmList* list) {
    auto* connection = list ? dynamic_cast<CConnection*>(list->GetTreeParent()) : nullptr;
    CControlDoc* document = nullptr;
    if (!connection || !GetDocument(document) || !document) return {};
    // The returned copy of the name is made before the lock is released, so the caller needs no
    // lock to use it.
    CSingleLock lock(&document->GetConnectionList().GetLock(), true);
    return connection->GetName();
}

// The connection that holds the PID list and its name (read under the document lock);
// null without a document or when the list is not a connection's.
CConnection* PIDListConnection(const CPIDList* list, std::string& name) {
    auto* connection = list ? dynamic_cast<CConnection*>(list->GetTreeParent()) : nullptr;
    CControlDoc* document = nullptr;
    if (!connection || !GetDocument(document) || !document) return nullptr;
    CSingleLock lock(&document->GetConnectionList().GetLock(), true);
    // Written only when the result is not null; on the early return the caller's string keeps its
    // value.
    name = connection->GetName();
    return connection;
}

} // namespace

void SetAlarmWindows(CAlarmWindows* windows) { g_windows.store(windows, std::memory_order_release); }

CAlarmWindows* GetAlarmWindows() { return g_windows.load(std::memory_order_acquire); }

// The names of the alarm's connection and of the alarm (under its list's lock, which
// guards renames); false when the alarm is not in a connection's list.
bool CAlarm::TreeNames(std::string& connection, std::string& name) {
    auto* list = dynamic_cast<CAlarmList*>(GetTreeParent());
    connection = ListConnectionName(list);
    // A null list also gives an empty name, so past this test list can be used. The document lock
    // is already released here, so it is not held together with the list's lock.
    if (connection.empty()) return false;
    CSingleLock lock(&list->m_lock, true);
    name = GetName();
    return true;
}

void CAlarm::OpenView() {
    CAlarmWindows* windows = GetAlarmWindows();
    std::string connection, name;
    // The implementation is tested first, so a program without windows takes no lock here.
    if (windows && TreeNames(connection, name)) windows->ShowView(CAlarmWindows::kAlarmView, connection, name);
}

void CAlarm::ShowContextMenu(void* window, int x, int y) {
    CAlarmWindows* windows = GetAlarmWindows();
    std::string connection, name;
    if (windows && TreeNames(connection, name)) windows->ShowMenu(window, x, y, connection, name);
}

void CAlarmList::OpenView() {
    CAlarmWindows* windows = GetAlarmWindows();
    const std::string connection = ListConnectionName(this);
    if (!windows || connection.empty()) return;
    windows->ShowView(CAlarmWindows::kAlarmSummary, connection, std::string());
}

void CAlarmList::ShowContextMenu(void* window, int x, int y) {
    CAlarmWindows* windows = GetAlarmWindows();
    const std::string connection = ListConnectionName(this);
    if (!windows || connection.empty()) return;
    // The empty alarm name selects the popup of the list instead of that of one alarm.
    windows->ShowMenu(window, x, y, connection, std::string());
}

void CAlarmList::EditLogSettings() {
    CAlarmWindows* windows = GetAlarmWindows();
    if (!windows) return;
    CAlarmWindows::SLogSettings settings;
    {
        CSingleLock lock(&m_lock, true);
        settings.target = m_strLogTarget;
        settings.toDatabase = m_bLogToDatabase != 0;
    }
    // No lock while the dialog is open.
    if (!windows->EditLogSettings(settings)) return;
    {
        CSingleLock lock(&m_lock, true);
        // Target, flag and reopen request change under one hold of the lock, so a record written
        // under it cannot combine the new target with the old flag.
        m_strLogTarget = settings.target;
        m_bLogToDatabase = settings.toDatabase ? 1 : 0;
        // Without this a file that is already open would stay in use: CAlarmLog looks at the
        // target's name only when it opens it, so records would still go to the old file.
        m_bReopenLog = 1;
    }
    // The instance that owns the alarms takes the new settings from a copy of the list.
    auto* connection = dynamic_cast<CConnection*>(GetTreeParent());
    CControlDoc* document = nullptr;
    if (!connection || !GetDocument(document) || !document) return;
    // Taken only after the list's lock is released, because the document's lock comes first in the
    // lock order. It is held for both the copy and the sending.
    CSingleLock lock(&document->GetConnectionList().GetLock(), true);
    auto copy = std::make_unique<CAlarmList>();
    // The command takes over the copy. If copying fails, the copy is deleted and nothing is sent,
    // while the settings stored above stay in force for this list.
    if (connection->CopyAlarmList(*copy)) connection->SendCommand(std::move(copy), 0);
}

// --- PID loops -----------------------------------------------------------------------------

void CPID::OpenView() {
    CAlarmWindows* windows = GetAlarmWindows();
    std::string connection;
    if (!windows || !PIDListConnection(dynamic_cast<CPIDList*>(GetTreeParent()), connection)) return;
    windows->ShowView(CAlarmWindows::kPIDView, connection, GetName());
}

void CPID::ShowContextMenu(void* window, int x, int y) {
    CAlarmWindows* windows = GetAlarmWindows();
    std::string connectionName;
    CConnection* connection = PIDListConnection(dynamic_cast<CPIDList*>(GetTreeParent()), connectionName);
    if (!windows || !connection) return;
    CAlarmWindows::SPIDMenuState state;
    state.virtualConnection = dynamic_cast<CVConnection*>(connection) != nullptr;
    {
        // Running is read under the loop's lock, which is released before the popup opens. The
        // state is therefore a snapshot: the loop may start or stop while the menu is showing.
        CSingleLock lock(&Core().lock, true);
        state.running = Core().Running != 0;
    }
    windows->ShowPIDMenu(window, x, y, connectionName, GetName(), state);
}

void CPIDList::OpenView() {
    CAlarmWindows* windows = GetAlarmWindows();
    std::string connection;
    if (!windows || !PIDListConnection(this, connection) || connection.empty()) return;
    windows->ShowView(CAlarmWindows::kPIDSummary, connection, "PID");
}

void CPIDList::ShowContextMenu(void* window, int x, int y) {
    CAlarmWindows* windows = GetAlarmWindows();
    std::string connectionName;
    CConnection* connection = PIDListConnection(this, connectionName);
    // In the list's popup only Add acts, and a virtual connection has no Add, so its list gets no
    // popup at all.
    if (!windows || !connection || dynamic_cast<CVConnection*>(connection)) return;
    CAlarmWindows::SPIDMenuState state;
    state.forList = true;
    windows->ShowPIDMenu(window, x, y, connectionName, std::string(), state);
}
