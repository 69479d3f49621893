/*
 * Keeps the document's connections in one owned list and routes work to them by name. A qualified
 * name is split into a connection and an object name, the connection is looked up through a name
 * index, and the call is forwarded while m_lock is held. Steps that may wait for other threads,
 * such as stopping, deleting, after-load work and running an event, happen after that lock is
 * released. Where a connection's own lock is also needed, it is taken after the list's. A separate
 * queue with its own mutex holds commands until their target thread fetches them, and a
 * process-wide set records the global names that events may call.
 */
#include "document/connection_list.h"

#include <algorithm>
#include <unordered_set>

#include "alarms/pid_list.h"
#include "channels/channel_list.h"
#include "channels/v_connection.h"
#include "core/broadcastable.h"
#include "core/gui_work_wake.h"
#include "core/object_clone.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/document_access.h"
#include "document/l_connection.h"
#include "logging/logging_list.h"
#include "platform/archive.h"
#include "platform/thread.h"
#include "sequences/sequence_list.h"

KV_IMPLEMENT_SERIAL(CConnectionList, CTreeItem, VERSIONABLE_SCHEMA | 1)

namespace {

// Guards the set returned by GlobalNames. Both are shared by the whole process and do not belong
// to one list.
std::mutex g_globalNamesMutex;
// The set is built on first use. It is handed out by reference, so a caller must hold
// g_globalNamesMutex for as long as it touches the set.
std::unordered_set<std::string>& GlobalNames() {
    static std::unordered_set<std::string> names;
    return names;
}

// Changes the letters A to Z alone and leaves other bytes as they are, so "Ramp1" becomes "ramp1"
// whatever the locale. Adding, removing and looking up global names must all use it, or their keys
// would not match.
std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Leading blanks stay: " Ramp \r\n" becomes " Ramp". A text of nothing but blanks becomes empty,
// which the loop tests before it calls back().
std::string TrimTrailingWhite(std::string text) {
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace

CConnectionList::CConnectionList() {
    m_lock.SetName("ConnectionList");
}

CConnectionList::~CConnectionList() {
    DeleteAll();
}

// The caller holds m_lock. A negative int cast to size_t becomes a huge index, so it gives null as
// well.
CConnection* CConnectionList::ConnectionAt(size_t index) const {
    return index < m_connections.size() ? m_connections[index] : nullptr;
}

// Calls fn with each connection and a flag telling whether it is the default one, stopping at the
// first null entry. The list lock is held throughout, so fn must not wait for a thread that needs
// it, nor add or remove connections, which would break the running loop.
template <class Fn> void CConnectionList::ForEachConnection(Fn fn) {
    CSingleLock lock(&m_lock, true);
    for (CConnection* connection : m_connections) {
        if (!connection) break;
        fn(*connection, IsSameName(connection->GetName(), m_strDefault));
    }
}

// The caller holds m_lock. The index gets the current size and a callback for reading names, so it
// can work on the list without storing a reference to it. An empty name is refused first, because
// a null entry reads as an empty string and could otherwise match.
int CConnectionList::IndexOfName(std::string_view name) const {
    if (name.empty()) return -1;
    return m_index.Find(name, m_connections.size(), [this](size_t i) {
        return m_connections[i] ? m_connections[i]->GetName() : std::string();
    });
}

// On failure index keeps the caller's value; only a return of 1 makes it meaningful.
int CConnectionList::FindConnectionIndex(const std::string& name, int& index) {
    CSingleLock lock(&m_lock, true);
    const int found = IndexOfName(name);
    if (found < 0) return 0;
    index = found;
    return 1;
}

// The lock ends with the call, so the pointer stays usable only as long as the connection is not
// deleted.
CConnection* CConnectionList::FindByName(std::string_view name) {
    CSingleLock lock(&m_lock, true);
    const int found = IndexOfName(name);
    return found < 0 ? nullptr : m_connections[static_cast<size_t>(found)];
}

// Takes ownership of the pointer; the caller holds m_lock. The index is told after the push, when
// the new position is size minus one: a third connection is recorded at position 2.
void CConnectionList::Append(CConnection* connection) {
    connection->SetTreeParent(this);
    m_connections.push_back(connection);
    m_index.Added(connection->GetName(), m_connections.size() - 1);
}

// On failure the optional index is -1, while connection keeps its earlier value. The search and
// the fetch lock separately, so the position found is sure to stay valid only if the caller
// already holds m_lock, as the callers here do. That nesting requires m_lock to be re-entrant.
int CConnectionList::FindConnection(const std::string& name, CConnection*& connection, int* index) {
    if (index) *index = -1;
    int found = -1;
    if (!FindConnectionIndex(name, found)) return 0;
    CSingleLock lock(&m_lock, true);
    CConnection* element = ConnectionAt(static_cast<size_t>(found));
    if (!element) return 0;
    connection = element;
    if (index) *index = found;
    return 1;
}

void CConnectionList::GetConnectionNames(std::vector<std::string>& names) {
    ForEachConnection([&](CConnection& connection, bool) { names.push_back(connection.GetName()); });
}

// Returns a copy made under the lock, so the caller can use it after another thread changes the
// default.
std::string CConnectionList::GetDefaultConnectionName() {
    CSingleLock lock(&m_lock, true);
    return m_strDefault;
}

// The name is not checked against the list, so a default without a connection is possible; lookups
// through it then find nothing. The inner block ends before the wake call, so the GUI is woken
// without m_lock held.
void CConnectionList::SetDefaultConnection(const std::string& name) {
    {
        CSingleLock lock(&m_lock, true);
        m_strDefault = name;
        // Names without a connection now lead elsewhere.
        m_index.Invalidate();
    }
    // The frame's commands for the default connection follow it.
    WakeGuiWork();
}

int CConnectionList::AddConnection(const std::string& name, const std::string& address, int32_t full,
                                   int32_t isVirtual, const std::string& password) {
    // Held from the duplicate check to the append, so two threads cannot both add the same name.
    CSingleLock lock(&m_lock, true);
    CConnection* existing = nullptr;
    if (FindConnection(name, existing)) return 0;
    std::unique_ptr<CConnection> made;
    // A virtual connection takes no password, so that argument is ignored for it.
    if (isVirtual)
        made = std::make_unique<CVConnection>(name, address, full);
    else
        made = std::make_unique<CConnection>(name, address, full, password);
    Append(made.release());
    QueueTreeUpdate();
    return 1;
}

// Takes the connection over even when it refuses it: for a name already in the list it returns 0
// and the object is destroyed with the parameter, after the lock has been released.
int CConnectionList::AddConnection(std::unique_ptr<CConnection> connection) {
    if (!connection) return 0;
    CSingleLock lock(&m_lock, true);
    CConnection* existing = nullptr;
    if (FindConnection(connection->GetName(), existing)) return 0;
    Append(connection.release());
    QueueTreeUpdate();
    return 1;
}

// Makes no duplicate check, unlike the AddConnection overloads, so it must be called only when the
// list has no "Local" yet.
int CConnectionList::AddLocalConnection() {
    auto local = std::make_unique<CLConnection>("Local", "Local", 1);
    CSingleLock lock(&m_lock, true);
    Append(local.release());
    QueueTreeUpdate();
    return 1;
}

int CConnectionList::DeleteConnection(const std::string& name) {
    // These are the two connections that AddReservedConnections creates; neither can be deleted by
    // name.
    if (IsSameName(name, "V") || IsSameName(name, "Local")) return 0;
    CSingleLock lock(&m_lock, true);
    int index = -1;
    CConnection* connection = nullptr;
    if (!FindConnection(name, connection, &index)) return 0;
    // Erasing shifts the later entries down: removing position 1 of four moves 2 and 3 to 1 and 2.
    // Positions remembered by the index would then lead to the wrong connection, so it is
    // invalidated before the lock is released.
    m_connections.erase(m_connections.begin() + index);
    m_index.Invalidate();
    // Its link thread may be waiting for the document lock: it ends once this is released.
    lock.Unlock();
    delete connection;
    return 1;
}

// Returns 0 for an unknown or local connection. A return of 1 says that Start was called, not that
// the link came up.
int CConnectionList::ResetConnection(const std::string& name) {
    CConnection* connection = nullptr;
    {
        CSingleLock lock(&m_lock, true);
        if (!FindConnection(name, connection) || connection->IsLocalConnection()) return 0;
    }
    // Not under the document lock: stopping waits for the link thread, which may need it.
    connection->Start();
    return 1;
}

// A null entry is skipped here and does not end the loop, unlike in ForEachConnection.
void CConnectionList::UpdateConnectionStates() {
    CSingleLock lock(&m_lock, true);
    for (CConnection* connection : m_connections)
        if (connection) connection->UpdateConnectionState();
}

// Works in stages: stop the connections, detach them from the list, delete them, then drop the
// queued commands. The destructor relies on it, and it leaves an empty list that can be filled
// again.
void CConnectionList::DeleteAll() {
    m_globals.RemoveAll();
    // Stopping waits for threads that may need the document lock: it is not held here.
    std::vector<CConnection*> snapshot;
    {
        CSingleLock lock(&m_lock, true);
        snapshot = m_connections;
    }
    // Connections stop in reverse order of adding, so the reserved ones at the front stop after
    // those added later.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (*it) (*it)->Stop();
    // Deleted outside the document lock, as DeleteConnection does: a link thread that
    // outlived its Stop may be waiting for that lock in the middle of an object.
    std::vector<CConnection*> doomed;
    {
        CSingleLock lock(&m_lock, true);
        // The swap empties the list in one step under the lock. Lookups by other threads then find
        // nothing, rather than a connection that is being destroyed.
        doomed.swap(m_connections);
        m_index.Invalidate();
    }
    DeleteAllObjects(doomed);
    // Commands still queued are destroyed without being executed. The count is reset under the
    // same mutex, so ExecutePendingCommands does not go looking for them.
    std::lock_guard guard(m_pendingMutex);
    while (!m_pending.empty())
        m_pending.pop_back();
    m_pendingCount.store(0, std::memory_order_release);
}

// Meant for an empty list: a second "V" would be refused, but AddLocalConnection would append
// another "Local". The default is set last, once its connection exists.
void CConnectionList::AddReservedConnections() {
    AddConnection("V", "", 1, 1, "");
    AddLocalConnection();
    SetDefaultConnection("Local");
}

// The stream holds the connection count, the connections, a version number and the default name.
// Both branches must keep this order, or older data would be read out of step.
void CConnectionList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    try {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<uint32_t>(m_connections.size()));
            for (const CConnection* connection : m_connections)
                ar.WriteObject(connection);
            ar << uint32_t{1} << m_strDefault;
        } else {
            const uint32_t count = ar.ReadCount();
            for (uint32_t i = 0; i < count; ++i) {
                // Append takes the ownership that release gives up, and enters the name in the
                // index as each connection arrives.
                Append(ReadNewObjectOf<CConnection>(ar, KV_RUNTIME_CLASS(CConnection)).release());
            }
            uint32_t version = 0;
            ar >> version >> m_strDefault;
            // A stored default that matches no connection falls back to the first one: with
            // "Local" and "Rig1" loaded and "Rig2" stored, the default becomes "Local".
            bool known = false;
            for (CConnection* connection : m_connections)
                known = known || IsSameName(connection->GetName(), m_strDefault);
            if (!known && !m_connections.empty()) m_strDefault = m_connections.front()->GetName();
        }
        // Tested after the default is read, so that for an empty stored list the reserved setup
        // has the last word and makes "Local" the default.
        if (m_connections.empty()) AddReservedConnections();
    } catch (...) {
        // A load that fails part way leaves no half-read list behind. The index has to go with the
        // objects, since its positions no longer exist, and the caller still gets the exception.
        DeleteAllObjects(m_connections);
        m_index.Invalidate();
        throw;
    }
}

// Clears each connection's loading flag before its after-load step, so that the step runs with the
// flag already off.
void CConnectionList::AfterLoad() {
    CSingleLock lock(&m_lock, true);
    // Counts by position because the lock is dropped inside the loop: an iterator could be left
    // dangling if the list changed meanwhile, whereas the size is read afresh each round.
    for (size_t i = 0; i < m_connections.size(); ++i) {
        CConnection* connection = m_connections[i];
        if (!connection) break;
        connection->SetLoadingFlag(0);
        // A connection's after-load step may wait for threads that take the document lock.
        lock.Unlock();
        connection->AfterLoad();
        // Taken again before the loop reads the list's size for the next round.
        lock.Lock();
    }
}

void CConnectionList::AutoStartLocal() {
    CSingleLock lock(&m_lock, true);
    CConnection* local = nullptr;
    if (FindConnection("Local", local)) local->AutoStart();
}

void CConnectionList::RunEvent(const std::string& name, CVariableList* variables, CValue* result) {
    // An event whose name was not registered with AddGlobalName ends here, before the document
    // lock is taken.
    if (!IsGlobalName(name)) return;
    try {
        CSequenceFunction* frame = nullptr;
        int prepared = 0;
        {
            // Looking up and preparing the call happen under the lock, and the result is a frame
            // that can be run later. Without a "Local" connection, prepared stays 0 and nothing
            // runs.
            CSingleLock lock(&m_lock, true);
            CConnection* local = nullptr;
            if (FindConnection("Local", local))
                prepared = local->CallSequence(name, variables, frame, result);
        }
        // The frame runs without the document lock: it may wait for other threads.
        if (prepared && frame) RunPreparedFunction(*frame);
    } catch (...) {
        // An event never stops its caller.
    }
}

// With "Local" as default, "Ramp " gives "Local" and "Ramp". Text with a dot is split by
// SplitFirstName; if that fails, the whole trimmed text counts as a name in the default
// connection.
void CConnectionList::SplitQualifiedName(const std::string& text, std::string& connection,
                                         std::string& name) {
    const std::string trimmed = TrimTrailingWhite(text);
    std::string first;
    std::string rest;
    if (trimmed.find('.') != std::string::npos && SplitFirstName(trimmed, first, rest)) {
        connection = first;
        name = rest;
        return;
    }
    connection = GetDefaultConnectionName();
    name = trimmed;
}

void CConnectionList::ClearChannelHistory(const std::string& qualifiedName) {
    std::string connectionName;
    std::string name;
    // An unknown connection is passed over silently; the caller gets no sign that nothing was
    // cleared.
    SplitQualifiedName(qualifiedName, connectionName, name);
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    if (FindConnection(connectionName, connection)) connection->ClearChannelHistory(name);
}

// The two times are handed on as given; their order is not checked here.
void CConnectionList::RemoveChannelPoints(const std::string& qualifiedName, double t1, double t2) {
    std::string connectionName;
    std::string name;
    SplitQualifiedName(qualifiedName, connectionName, name);
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    if (FindConnection(connectionName, connection)) connection->RemoveChannelPoints(name, t1, t2);
}

// The common route for calls on a qualified name. It runs fn under m_lock, so fn must not wait for
// a thread that needs that lock. If the connection is unknown, fn is not called and any result
// variable it would set keeps its starting value.
template <class Fn> void CConnectionList::OnQualified(const std::string& qualifiedName, Fn fn) {
    std::string connectionName;
    std::string name;
    SplitQualifiedName(qualifiedName, connectionName, name);
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    if (FindConnection(connectionName, connection)) fn(*connection, name);
}

void CConnectionList::ToggleSequence(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.ToggleSequence(name); });
}
void CConnectionList::StartSequence(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.StartSequence(name); });
}
void CConnectionList::StopSequence(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.StopSequence(name); });
}
void CConnectionList::TogglePID(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.TogglePID(name); });
}
void CConnectionList::StartPID(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.StartPID(name); });
}
void CConnectionList::StopPID(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.StopPID(name); });
}
void CConnectionList::ToggleLogging(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.ToggleLogging(name); });
}
// Takes a bare connection name, so nothing is split off at a dot. An empty name finds nothing and
// does not stand for the default connection.
void CConnectionList::ShowAlarms(const std::string& connectionName) {
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    if (FindConnection(connectionName, connection)) connection->ShowAlarms();
}
void CConnectionList::StartLogging(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.StartLogging(name); });
}
void CConnectionList::StopLogging(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.StopLogging(name); });
}
void CConnectionList::StartExport(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.StartExport(name); });
}
void CConnectionList::StopExport(const std::string& qualifiedName) {
    OnQualified(qualifiedName, [](CConnection& c, const std::string& name) { c.StopExport(name); });
}

int CConnectionList::CompileSequence(const std::string& qualifiedName, std::string& error, int& errorLine) {
    // This value is returned when no connection matches, with error and errorLine left as the
    // caller set them. A 1 is therefore no proof that something was compiled.
    int compiled = 1;
    OnQualified(qualifiedName, [&](CConnection& c, const std::string& name) {
        compiled = c.CompileSequence(name, error, errorLine);
    });
    return compiled;
}

int CConnectionList::IsSequenceCompiled(const std::string& qualifiedName) {
    // Starts at 0, so a sequence of an unknown connection is reported as not compiled.
    int compiled = 0;
    OnQualified(qualifiedName,
                [&](CConnection& c, const std::string& name) { compiled = c.IsSequenceCompiled(name); });
    return compiled;
}

void CConnectionList::UpdateSequenceTreeItem(const std::string& qualifiedName) {
    OnQualified(qualifiedName,
                [](CConnection& c, const std::string& name) { c.UpdateSequenceTreeItem(name); });
}

// The name is not split: it goes whole to "Local", whichever connection is the default.
void CConnectionList::BroadcastSequenceStatus(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    CConnection* local = nullptr;
    if (FindConnection("Local", local)) local->BroadcastSequenceStatus(name);
}

int CConnectionList::GetSequencePosition(const std::string& name, std::string& function, int& line) {
    CSingleLock lock(&m_lock, true);
    CConnection* local = nullptr;
    // Without "Local" the result is 0, and function and line are not touched.
    return FindConnection("Local", local) ? local->GetSequencePosition(name, function, line) : 0;
}

void CConnectionList::CompileAllSequences() {
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    // Only the default connection's sequences are compiled. Its name can be read directly because
    // m_lock is already held.
    if (FindConnection(m_strDefault, connection)) connection->CompileAllSequences();
}

int CConnectionList::AllSequencesCompiled() {
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    // A default name that leads to no connection gives 0, the same answer as sequences that are
    // not compiled.
    return FindConnection(m_strDefault, connection) ? connection->AllSequencesCompiled() : 0;
}

// The two vectors run in parallel: a channel that cannot be read adds to neither, so the new
// entries still pair up. The names carry no connection prefix, so two connections can contribute
// the same one.
void CConnectionList::ListChannels(std::vector<std::string>& names, std::vector<std::string>& specifiers) {
    ForEachConnection([&](CConnection& connection, bool) {
        // The list's lock is already held here. Keep this order, list first and connection second,
        // because taking them the other way round elsewhere could deadlock.
        CSingleLock connectionLock(&connection.GetLock(), true);
        CChannelList& channels = connection.GetChannelList();
        const int count = static_cast<int>(channels.GetCount());
        for (int i = 0; i < count; ++i) {
            std::string name;
            std::string specifier;
            if (!channels.GetChannelNameAndSpecifier(i, name, specifier)) continue;
            names.push_back(name);
            specifiers.push_back(specifier);
        }
    });
}

void CConnectionList::GetChannelNames(std::vector<std::string>& names, int mode, uint32_t flags) {
    ForEachConnection([&](CConnection& connection, bool isDefault) {
        CSingleLock connectionLock(&connection.GetLock(), true);
        const std::string prefix = connection.GetName() + ".";
        CChannelList& channels = connection.GetChannelList();
        const int count = static_cast<int>(channels.GetCount());
        for (int i = 0; i < count; ++i) {
            std::string name;
            if (!channels.GetChannelNameByIOFlags(i, flags, name) || name.empty()) continue;
            if (isDefault && (mode == 1 || mode == 2)) names.push_back(name);
            if (!isDefault || mode != 2) names.push_back(prefix + name);
        }
    });
}

void CConnectionList::GetConnectionChannelNames(std::vector<std::string>& names,
                                                const std::string& connectionName) {
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    // An empty connection name stands for the default one. An unknown name leaves the caller's
    // vector unchanged.
    if (!FindConnection(connectionName.empty() ? m_strDefault : connectionName, connection)) return;
    CSingleLock connectionLock(&connection->GetLock(), true);
    CChannelList& channels = connection->GetChannelList();
    const int count = static_cast<int>(channels.GetCount());
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (channels.GetChannelNameByIOFlags(i, 255, name) && !name.empty()) names.push_back(name);
    }
}

namespace {

// The default connection's names plain and qualified, the others' qualified.
void AppendNames(std::vector<std::string>& out, const std::vector<std::string>& names,
                 const std::string& connection, bool isDefault) {
    // For A and B in the default "Local" the output is A, Local.A, B, Local.B. Entries are
    // appended, so results of several connections gather in one vector.
    for (const std::string& name : names) {
        if (isDefault) out.push_back(name);
        out.push_back(connection + "." + name);
    }
}

} // namespace

void CConnectionList::GetSequenceNames(std::vector<std::string>& names) {
    ForEachConnection([&](CConnection& connection, bool isDefault) {
        CSingleLock connectionLock(&connection.GetLock(), true);
        // Collected separately, because the plain names must be known before AppendNames can add
        // the prefix to them.
        std::vector<std::string> own;
        connection.GetSequenceList().GetNameList(own);
        AppendNames(names, own, connection.GetName(), isDefault);
    });
}

void CConnectionList::GetConnectionSequenceNames(std::vector<std::string>& names,
                                                 const std::string& connectionName) {
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    if (!FindConnection(connectionName.empty() ? m_strDefault : connectionName, connection)) return;
    CSingleLock connectionLock(&connection->GetLock(), true);
    // The names go straight to the caller without a prefix, since the caller has already chosen
    // the connection.
    connection->GetSequenceList().GetNameList(names);
}

void CConnectionList::GetPIDNames(std::vector<std::string>& names) {
    ForEachConnection([&](CConnection& connection, bool isDefault) {
        CSingleLock connectionLock(&connection.GetLock(), true);
        std::vector<std::string> own;
        connection.GetPIDList().GetNameList(own);
        AppendNames(names, own, connection.GetName(), isDefault);
    });
}

void CConnectionList::GetConnectionPIDNames(std::vector<std::string>& names, const std::string& connectionName) {
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    if (!FindConnection(connectionName.empty() ? m_strDefault : connectionName, connection)) return;
    CSingleLock connectionLock(&connection->GetLock(), true);
    // Plain names again, unlike GetPIDNames, which qualifies them.
    connection->GetPIDList().GetNameList(names);
}

void CConnectionList::GetLoggingNames(std::vector<std::string>& names) {
    ForEachConnection([&](CConnection& connection, bool isDefault) {
        CSingleLock connectionLock(&connection.GetLock(), true);
        std::vector<std::string> own;
        connection.GetLoggingList().GetSetNames(own);
        AppendNames(names, own, connection.GetName(), isDefault);
    });
}

// Takes ownership and ignores null. The command waits until the thread it is meant for calls
// ExecutePendingCommands.
void CConnectionList::QueueCommand(std::unique_ptr<CBroadcastable> command) {
    if (!command) return;
    std::lock_guard guard(m_pendingMutex);
    m_pending.push_back(std::move(command));
    // Stored while the mutex is held, so the count follows the queue. It lets readers see without
    // locking whether there is anything to look for.
    m_pendingCount.store(m_pending.size(), std::memory_order_release);
}

void CConnectionList::ExecutePendingCommands() {
    // Most lookups find the queue empty: they pass without taking its lock.
    if (m_pendingCount.load(std::memory_order_acquire) == 0) return;
    const uint32_t self = CurrentThreadId();
    // With commands for threads 7, 3 and 7 queued, thread 7 runs the first and third in that order
    // and leaves the second. A command that queues another for the same thread has it run in this
    // same call.
    for (;;) {
        std::unique_ptr<CBroadcastable> command;
        {
            // Each round looks from the front: another thread may have taken commands in
            // front of a remembered position, which would make it skip one of ours.
            std::lock_guard guard(m_pendingMutex);
            auto mine = std::find_if(m_pending.begin(), m_pending.end(),
                                     [self](const auto& pending) { return pending->GetTargetThread() == self; });
            if (mine == m_pending.end()) return;
            // The command is moved out before its slot is erased, so it survives the erase and can
            // run after the mutex is released.
            command = std::move(*mine);
            m_pending.erase(mine);
            m_pendingCount.store(m_pending.size(), std::memory_order_release);
        }
        // Outside the queue's lock: a command may queue further commands.
        command->ExecutePending();
    }
}

// The queue still owns these commands. A pointer is good only until its command is executed or
// dropped, so the list must not be kept.
std::vector<const CBroadcastable*> CConnectionList::GetPendingCommands() {
    std::lock_guard guard(m_pendingMutex);
    std::vector<const CBroadcastable*> list;
    for (const auto& command : m_pending)
        list.push_back(command.get());
    return list;
}

// Uses the serial of the thread record as the id. ExecutePendingCommands compares it with
// GetTargetThread, so a command's target must be given in the same numbering.
uint32_t CConnectionList::CurrentThreadId() {
    return static_cast<uint32_t>(CurrentThreadRecord()->Serial());
}

void CConnectionList::ClearGlobalNames() {
    std::lock_guard guard(g_globalNamesMutex);
    GlobalNames().clear();
}

// The set holds a name once, however often and in whatever case it is added, so a single
// RemoveGlobalName takes it out again.
void CConnectionList::AddGlobalName(const std::string& name) {
    std::lock_guard guard(g_globalNamesMutex);
    GlobalNames().insert(Lowered(name));
}

void CConnectionList::RemoveGlobalName(const std::string& name) {
    std::lock_guard guard(g_globalNamesMutex);
    GlobalNames().erase(Lowered(name));
}

int CConnectionList::IsGlobalName(const std::string& name) {
    std::lock_guard guard(g_globalNamesMutex);
    return GlobalNames().count(Lowered(name)) ? 1 : 0;
}

void CConnectionList::UpdateTreeItem() {
    // The list places its own node before the connections update theirs, because Append made it
    // their tree parent.
    PlaceNode("CONNECTIONS:", 1, nullptr, true);
    CSingleLock lock(&m_lock, true);
    for (CConnection* connection : m_connections)
        connection->UpdateTreeItem();
}
