#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alarms/pid.h"
#include "core/broadcastable.h"
#include "core/name_index.h"
#include "core/section_lock.h"

class CConnection;

// A connection's PID loops (script name "PID"): the Local connection's list holds this
// instance's own loops; a linked instance's connection holds a copy that is kept up to date
// and driven by commands. Names compare without letter case.
//
// Locks: the list's own lock guards the array; each operation takes it for the whole call
// unless said otherwise. Lock order: document, connection, this list, then a loop's lock.
class CPIDList : public CBroadcastable {
    KV_DECLARE_SERIAL(CPIDList)

public:
    // Places or refreshes its node in the workspace tree.
    void UpdateTreeItem() override;
    // The connection's loop summary, and the list's popup (only "Add" acts there); nothing
    // for the virtual-channel connection's list.
    void OpenView() override;
    void ShowContextMenu(void* window, int x, int y) override;
    CPIDList();
    ~CPIDList() override;

    // Version 1, the loop count, then per loop its name and its record. Reading merges: a
    // loop of a read name reads its record in place (its thread, run state and memory
    // stay), a new name appends a loop, and loops the archive no longer holds are deleted.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's and goes
    // on to every linked instance.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;
    // Script reads and writes of loops run under the list lock.
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;

    // --- Loops by name -------------------------------------------------------------------
    // The first loop of that name (the pointer stays valid while the caller holds the list
    // lock or the connection lock).
    int FindByName(const std::string& name, CPID*& loop);
    // A new loop of a free, non-empty name (trailing blanks removed), with its graph.
    int AddByName(const std::string& name);
    // Takes the loop out and deletes it; its thread ends.
    int RemoveByName(const std::string& name);
    // A copy of the source under a free new name, with its own graph; not running.
    int DuplicateByName(const std::string& source, const std::string& newName);
    // The loop takes the new name and a new default graph; a name in use is accepted.
    int RenameByName(const std::string& oldName, const std::string& newName);
    int OpenByName(const std::string& name);
    // The loop's settings into the target (a view's working copy).
    int CopyByName(const std::string& name, CPID& target);
    // The source's settings into the loop of that name (added when missing); a running loop
    // keeps running.
    int SetFromObject(const std::string& name, CPID& source);
    // Appends every loop's name (nothing for the virtual-channel connection); 0 when the
    // list belongs to no connection.
    int GetNameList(std::vector<std::string>& names);
    // State 0 stopped, 1 running, 2 autotuning; the last pass's PV, SP, output, terms and
    // integral sum.
    int GetStatusByName(const std::string& name, int32_t& state, double& pv, double& sp, double& output,
                        double& effectP, double& effectI, double& effectD, double& integral);
    // Locks the list only for the name search.
    int GetAutoTuneState(const std::string& name, int32_t& active, double& p, double& i, double& d);
    // A status record's running flag into the loop of that name.
    int SetRunningByName(const std::string& name, int32_t running);
    // Per loop its name and "Stopped", "RUNNING" or "RUNNING: SP = .., PV = .., Output = ..".
    void GetStatusTexts(std::vector<std::string>& names, std::vector<std::string>& texts);
    // Starts the loops marked for automatic start.
    void StartAllAuto();
    // Ends every loop's thread.
    void StopAllThreads();
    // Every loop sends its status to the linked instances.
    void SendAllStatus();

    // --- A connection's loops: here for "Local", else a command to the peer ---------------
    // Each answers 1 when the loop was found and a connection given.
    int StartByName(const std::string& name, CConnection* connection);
    int StopByName(const std::string& name, CConnection* connection);
    int ToggleByName(const std::string& name, CConnection* connection);
    int StartAutoTuneByName(const std::string& name, double relayHeight, CConnection* connection);
    int StopAutoTuneByName(const std::string& name, CConnection* connection);
    int AcceptAutoTuneByName(const std::string& name, CConnection* connection);

    size_t GetCount();
    // Changes whenever a loop is added, removed or renamed.
    uint64_t GetGeneration() const { return m_index.Generation(); }
    // A listed loop was renamed (CPID::SetName calls it; any thread).
    void NoteRenamed() { m_index.Invalidate(); }

private:
    // Index of the first loop of that name, or -1; under the lock.
    int IndexOf(const std::string& name) const;
    CPID& Append(const std::string& name);
    // The loop's command to the peer of a linked connection, or the local action.
    template <class Local, class Remote>
    int ActOnLoop(const std::string& name, CConnection* connection, bool wholeCall, Local local,
                  Remote remote);

    CSectionLock m_lock;
    std::vector<std::unique_ptr<CPID>> m_loops;
    CNameIndex m_index; // names of m_loops
    // The loops as the children of the member "PID", found by name through the index.
    class CChildren : public CExposerChildren {
    public:
        explicit CChildren(CPIDList& list) : m_list(list) {}
        size_t GetChildCount() const override { return m_list.m_loops.size(); }
        CExposer* GetChildAt(size_t index) const override;
        CExposer* FindChildNamed(const std::string& name) const override;

    private:
        CPIDList& m_list;
    };
    CChildren m_children{*this};
};

// A loop's running state for the linked instances.
class CPIDStatus : public CBroadcastable {
    KV_DECLARE_SERIAL(CPIDStatus)

public:
    CPIDStatus();
    ~CPIDStatus() override;

    // Version 1 (ignored when read), the loop name, the running flag.
    void Serialize(CArchive& ar) override;
    // The connection's copy of the loop takes the running flag.
    void ApplyReceived(CConnection* connection) override;

    std::string m_strPID;
    uint32_t m_bRunning = 0;
};
