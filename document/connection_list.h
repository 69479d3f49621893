#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/name_index.h"
#include "core/section_lock.h"
#include "core/tree_item.h"
#include "scripting/variable_list.h"

class CBroadcastable;
class CChannelSpecifier;
class CConnection;
class CValue;

// The root of the document's model: one connection per instance the program knows
// ("Local" is this instance, "V" the virtual channels, the others linked instances), in
// order of addition. Its lock is the document lock, re-entrant, taken before any
// connection, list or object lock; a connection found here stays valid only while the
// caller holds it. Lookups of missing connections or objects do nothing and answer a
// neutral value; nothing here posts a message.
//
// It also keeps the default connection (whose objects are named without the connection
// and "."), the script's global variables, the queue of commands that threads run for
// themselves, and the program-wide map of sequence names that events consult.
class CConnectionList : public CTreeItem {
    KV_DECLARE_SERIAL(CConnectionList)

public:
    // Places or refreshes its node in the workspace tree and those of its connections.
    void UpdateTreeItem() override;
    // The list node's popup menu: only "&Add Connection..." (GUI thread).
    void ShowContextMenu(void* window, int x, int y) override;
    CConnectionList();
    // Stops and deletes everything (DeleteAll).
    ~CConnectionList() override;
    CConnectionList(const CConnectionList&) = delete;
    CConnectionList& operator=(const CConnectionList&) = delete;

    CSectionLock& GetLock() { return m_lock; }

    // --- Lookup and membership ----------------------------------------------------------
    // The first connection of that name (IsSameName); the out pointer is left untouched
    // when there is none. The index, when asked for, is -1 unless found.
    int FindConnection(const std::string& name, CConnection*& connection, int* index = nullptr);
    // The search itself; an empty name is never found.
    int FindConnectionIndex(const std::string& name, int& index);
    // The first connection of that name through the list's name index; null when none.
    // The pointer stays valid while GetGeneration answers the same.
    CConnection* FindByName(std::string_view name);
    // Changes whenever a connection is added, removed or renamed, and when the default
    // connection is set.
    uint64_t GetGeneration() const { return m_index.Generation(); }
    // A listed connection was renamed (CConnection::SetName calls it; any thread).
    void NoteRenamed() { m_index.Invalidate(); }
    // Appends every connection's name, in list order.
    void GetConnectionNames(std::vector<std::string>& names);
    std::string GetDefaultConnectionName();
    // No check that such a connection exists.
    void SetDefaultConnection(const std::string& name);
    // A new linked (or, with the virtual flag, virtual-channel) connection; 0 when a
    // connection of that name exists.
    int AddConnection(const std::string& name, const std::string& address, int32_t full, int32_t isVirtual,
                      const std::string& password);
    // Adds a connection made elsewhere; 0 (and it is deleted) when its name is taken.
    int AddConnection(std::unique_ptr<CConnection> connection);
    // Appends "Local"; called only on a list without one.
    int AddLocalConnection();
    // Refuses "V" and "Local"; 1 when the connection was deleted.
    int DeleteConnection(const std::string& name);
    // Restarts the named connection's link (a fresh link thread); 0 when there is none.
    int ResetConnection(const std::string& name);
    // Stops every connection, then deletes every connection and every pending command.
    void DeleteAll();
    // Re-reads every connection's link state under the document lock (the main frame's
    // timer calls it).
    void UpdateConnectionStates();

    // --- Life cycle ---------------------------------------------------------------------
    // The connections array, version 1 and the default connection name. An empty list
    // afterwards (loaded or stored) gets "V" and "Local", and "Local" becomes the
    // default. A failure deletes every connection and is passed on.
    void Serialize(CArchive& ar) override;
    // After the whole document is read: clears each connection's loading flag and runs its
    // AfterLoad, without the document lock.
    void AfterLoad();
    // The Local connection starts what is marked for automatic start.
    void AutoStartLocal();
    // Runs the Local sequence or function of that name as an event; nothing when no
    // sequence of that name exists. Never throws.
    void RunEvent(const std::string& name, CVariableList* variables, CValue* result);

    // --- Objects named by "connection.object" -------------------------------------------
    // Splits at the first "."; without one the connection is the default connection.
    void SplitQualifiedName(const std::string& text, std::string& connection, std::string& name);
    void ClearChannelHistory(const std::string& qualifiedName);
    void RemoveChannelPoints(const std::string& qualifiedName, double t1, double t2);
    // Begin, end and toggle the sequence, PID loop, logging or export set of the named
    // connection (the connection does the work).
    void ToggleSequence(const std::string& qualifiedName);
    void StartSequence(const std::string& qualifiedName);
    void StopSequence(const std::string& qualifiedName);
    void TogglePID(const std::string& qualifiedName);
    void StartPID(const std::string& qualifiedName);
    void StopPID(const std::string& qualifiedName);
    void StartLogging(const std::string& qualifiedName);
    void StopLogging(const std::string& qualifiedName);
    void ToggleLogging(const std::string& qualifiedName);
    void StartExport(const std::string& qualifiedName);
    void StopExport(const std::string& qualifiedName);
    // The connection of that (plain) name shows its alarm view; nothing when unknown.
    void ShowAlarms(const std::string& connectionName);
    // The named connection compiles its sequence: 1 when compiled (also when the
    // connection or the sequence does not exist), else 0 with the message and the line.
    int CompileSequence(const std::string& qualifiedName, std::string& error, int& errorLine);
    // The sequence's compiled flag; 0 when the connection does not exist.
    int IsSequenceCompiled(const std::string& qualifiedName);
    void UpdateSequenceTreeItem(const std::string& qualifiedName);
    // The Local connection's sequence of that (plain) name sends its status.
    void BroadcastSequenceStatus(const std::string& name);
    // The function and line the Local connection's sequence of that (plain) name executes;
    // 0 when there is none.
    int GetSequencePosition(const std::string& name, std::string& function, int& line);
    // The default connection compiles its sequences that are not compiled (each failure
    // posted), or tells whether all are (0 when there is no default connection).
    void CompileAllSequences();
    int AllSequencesCompiled();

    // --- Name listings ------------------------------------------------------------------
    // Every channel's name and specifier (names not qualified).
    void ListChannels(std::vector<std::string>& names, std::vector<std::string>& specifiers);
    // Channels whose I/O flags match. Mode 1: the default connection's channels plain and
    // then qualified; mode 2: plain only; other modes: qualified only. Channels of other
    // connections are always qualified.
    void GetChannelNames(std::vector<std::string>& names, int mode, uint32_t flags);
    // The plain names of one connection's channels (empty name: the default connection).
    void GetConnectionChannelNames(std::vector<std::string>& names, const std::string& connection);
    // Sequences, PID loops and logging sets: plain and qualified for the default
    // connection, qualified for the others.
    void GetSequenceNames(std::vector<std::string>& names);
    void GetPIDNames(std::vector<std::string>& names);
    void GetLoggingNames(std::vector<std::string>& names);
    // The plain names of one connection's sequences or PID loops (empty name: the default
    // connection).
    void GetConnectionSequenceNames(std::vector<std::string>& names, const std::string& connection);
    void GetConnectionPIDNames(std::vector<std::string>& names, const std::string& connection);

    // --- Commands that threads run for themselves ---------------------------------------
    // Appends a command for the thread whose id it carries.
    void QueueCommand(std::unique_ptr<CBroadcastable> command);
    // Runs, in queue order, every pending command of the calling thread (including those
    // queued for it meanwhile) and deletes it; other threads' commands stay as they are.
    void ExecutePendingCommands();
    // The pending commands (owned by the queue; valid until they run).
    std::vector<const CBroadcastable*> GetPendingCommands();
    // The id a command carries for the calling thread.
    static uint32_t CurrentThreadId();

    CVariableList& GetGlobalVariables() { return m_globals; }

    // --- The root of the script name space (connection_list_members.cpp) ---------------
    // A name that nothing nearer took: the global variables, else the connection of the
    // first segment's name, else the whole name on the default connection. The document
    // lock is held only while the connection resolves the name; the commands the calling
    // thread raised run afterwards, then a prepared script function.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // Assignment to a name of a connection (or of the default connection).
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // Completion lists: the root names and global variables, then the connection's names.
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& names) override;
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& names) override;
    // "ClearGlobals": empties the global variables and the constants, then defines
    // "false" and "true" again.
    void ClearGlobals();

    // --- The program-wide map of sequence names (lower-cased) ---------------------------
    static void ClearGlobalNames();
    static void AddGlobalName(const std::string& name);
    static void RemoveGlobalName(const std::string& name);
    static int IsGlobalName(const std::string& name);

private:
    CConnection* ConnectionAt(size_t index) const;
    // Index of the first connection of that name; -1 when none. Caller holds the lock.
    int IndexOfName(std::string_view name) const;
    // Appends a connection the list now owns, as its tree parent and in the name index.
    void Append(CConnection* connection);
    void AddReservedConnections();
    // Calls fn(connection, object name) on the connection a qualified name names, under
    // the document lock; nothing when there is no such connection.
    template <class Fn> void OnQualified(const std::string& qualifiedName, Fn fn);
    // Calls fn(connection, isDefault) for every connection, under the document lock.
    template <class Fn> void ForEachConnection(Fn fn);

    std::vector<CConnection*> m_connections; // owned
    CNameIndex m_index;                      // names of m_connections
    std::string m_strDefault = "Local";
    CVariableList m_globals;
    std::vector<std::unique_ptr<CBroadcastable>> m_pending;
    std::mutex m_pendingMutex; // guards m_pending only; never held while a command runs
    std::atomic<size_t> m_pendingCount{0}; // m_pending's size, written under m_pendingMutex
    CSectionLock m_lock;
};
