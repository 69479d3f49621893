#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/exposer.h"
#include "core/name_index.h"
#include "core/section_lock.h"

class CChannelSpecifier;
class CConnection;
class CSequence;
class CSequenceFunction;
class CVariableList;
class CValue;

// A connection's sequences, in order of creation. For the Local connection they are this
// instance's own and run here; for a linked connection the list mirrors the other
// instance's sequences and their states, and start, stop, toggle and continue go there as
// commands. It is the script object "Sequence" (its sequences are its children; it has the
// function "StopAllSequences"), part of the document and an object that travels between
// instances.
//
// The list holds its sequences through shared_ptr: a sequence's thread holds its sequence
// while a run goes on, so a sequence removed from the list is freed when the last holder
// lets it go.
//
// Locks: every operation by name and every whole-list operation holds the list lock
// (callers in the connection hold the connection lock first), except StopAll and the
// "StopAllSequences" handler, which take a snapshot under the lock and stop the sequences
// outside it, and OpenSequence, which opens the window outside it (opening takes the
// document's and the connection's locks). Names compare without letter case (IsSameName). Operations by name that find
// no sequence do nothing and answer 0.
class CSequenceList : public CBroadcastable {
    KV_DECLARE_SERIAL(CSequenceList)

public:
    // Places or refreshes its node in the workspace tree and those of its sequences.
    void UpdateTreeItem() override;
    // The main frame's summary view of the owning connection's sequences.
    void OpenView() override;
    // The Local connection's list only: the sequence popup with only "Add" offered.
    void ShowContextMenu(void* window, int x, int y) override;
    // The owning connection's name, read under the document lock; false without a
    // document, an owning connection or a name.
    bool GetConnectionName(std::string& name) const;
    // Whether the list belongs to the Local connection.
    bool IsLocalList() const;
    using SequencePtr = std::shared_ptr<CSequence>;

    CSequenceList();
    // With global names, empties the program's map of sequence names; ends the sequences'
    // threads.
    ~CSequenceList() override;

    // Version 1, the count, then each sequence's name and its own record. Loading is in
    // place: a sequence whose name the archive holds is loaded into (keeping its thread),
    // a new name is appended, a sequence the archive lacks is deleted. With global names
    // the map holds exactly the names afterwards.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's, and a
    // copy goes to the linked instances.
    void Execute() override;
    // A list received from the instance the connection stands for: it becomes that
    // connection's.
    void ApplyReceived(CConnection* connection) override;

    // The Local connection's list enters its sequences' names in the global name map.
    int32_t GetGlobalNames() const { return m_bGlobalNames; }
    void SetGlobalNames(int32_t on) { m_bGlobalNames = on; }

    // --- The sequences ------------------------------------------------------------------
    // The sequence of that name; `index` (when given) gets its position, -1 when absent.
    int FindSequence(const std::string& name, CSequence*& sequence, int* index = nullptr);
    // The same, holding the sequence: it stays valid after the list lock is let go.
    SequencePtr FindSequence(const std::string& name);
    // Every sequence, held (a snapshot taken under the list lock).
    std::vector<SequencePtr> GetSequences();
    size_t GetCount();
    // Whether a sequence, or a script function of one, has that name: a call of the name
    // reaches it before a channel of the same name.
    bool HasSequenceOrFunction(const std::string& name);
    // Changes whenever a sequence is added, removed or renamed, or a sequence's user
    // functions come or go.
    uint64_t GetNameGeneration() const { return m_index.Generation(); }
    // A listed sequence was renamed or its user functions changed (any thread).
    void NoteNamesChanged() { m_index.Invalidate(); }
    // A new sequence of that name (not when the name is taken or blank); 1 when added.
    int AddSequence(const std::string& name);
    // Copies the source into the sequence of that name, adding it first when there is none.
    int SetSequence(const std::string& name, CSequence& source);
    // Copies the named sequence into the target.
    int CopySequenceTo(const std::string& name, CSequence& target);
    // Appends a copy of the named sequence under the new name (not when that name is taken).
    int DuplicateSequence(const std::string& name, const std::string& newName);
    int RenameSequence(const std::string& oldName, const std::string& newName);
    // Removes the sequence and ends its thread.
    int DeleteSequence(const std::string& name);

    // --- Running, by name: the Local connection acts here, others get a command ----------
    int StartSequence(const std::string& name, CConnection* connection);
    // Local: the run stops, the thread stays.
    int StopSequence(const std::string& name, CConnection* connection);
    // Stops a running sequence, starts a stopped one (others: by the mirror's state);
    // answers 0.
    int ToggleSequence(const std::string& name, CConnection* connection);
    // Leaves the debugger (others: a command with the continue flag).
    int ResumeSequence(const std::string& name, CConnection* connection);
    // Changes the debugger state of a paused sequence; the Local connection only.
    int SetDebugState(const std::string& name, CConnection* connection, int32_t state);

    // --- Compiling ------------------------------------------------------------------------
    // Local: compiles and block-matches the sequence; on failure 0 with "%s - Error
    // compiling sequence %s, Line Number %d" (the line counted from 1). 1 otherwise, also
    // when there is no such sequence.
    int CompileSequence(const std::string& name, std::string& error, int& errorLine, CConnection* connection);
    // Local: the sequence's compiled flag; otherwise 0.
    int IsCompiled(const std::string& name, CConnection* connection);
    int AllCompiled();
    // Compiles every sequence that is not compiled; each failure is posted as an alert.
    void CompileAll();

    // --- State and names -------------------------------------------------------------------
    // The function and line the named sequence executes.
    int GetPosition(const std::string& name, std::string& function, int& line);
    // Appends every sequence's name (nothing for the virtual-channel connection).
    void GetNameList(std::vector<std::string>& names);
    // Appends each name and its state ("RUNNING: ..." or "Stopped").
    void GetStatusList(std::vector<std::string>& names, std::vector<std::string>& statuses);
    // A mirror's running flag and debugger state from a status record.
    int SetSequenceState(const std::string& name, int32_t running, int32_t debugState);
    // The named sequence, or every sequence, sends its status record.
    int SendSequenceStatus(const std::string& name);
    void SendAllStatus();

    // --- Running as a whole -----------------------------------------------------------------
    // Starts the sequences marked for automatic start.
    void AutoStart();
    // Stops every sequence and ends its thread (without the list lock).
    void StopAll();
    // The open editor windows of its sequences apply their texts (before a save).
    void ApplyOpenEditors();
    // The named sequence's editor window or view (outside the list lock).
    void OpenSequence(const std::string& name);
    int UpdateSequenceTreeItem(const std::string& name);

    // --- Calls ------------------------------------------------------------------------------
    // Prepares a run of the named sequence as an event; 0 when there is none.
    int PrepareEventFrame(const std::string& name, CVariableList* variables, CSequenceFunction*& frame,
                          CValue* result);
    // A reference positioned at a name after "Sequence" or after the connection: a
    // sequence of that name (CSequence::CallMember: a member, a call prepared into
    // `frame` for the caller to run after releasing its locks, or its value), else the
    // first sequence's script function of that name (run here), else the list's own
    // members. 1 on success.
    int CallMember(CChannelSpecifier& reference, CValue& value, std::string& error,
                   CSequenceFunction*& frame);

    CSectionLock& GetLock() { return m_lock; }

private:
    // The list's own script members.
    static int StopAllSequencesMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                      int isAssignment);
    int IndexOf(const std::string& name) const; // list lock held
    // Appends a new sequence of that name (list lock held).
    CSequence& Append(const std::string& name);
    // Ends the thread of a sequence the list lets go (list lock not needed).
    static void Release(const SequencePtr& sequence);
    bool IsLocal(CConnection* connection) const;
    // Finds the sequence (0 when there is none) and acts on it outside the list lock: on
    // the Local connection `local(sequence)`, on another a command with the two flags.
    template <class LocalAction>
    int ActOn(const std::string& name, CConnection* connection, LocalAction local, int32_t start,
              int32_t resume);

    // The sequences as the children of the member "Sequence".
    class CChildren : public CExposerChildren {
    public:
        explicit CChildren(CSequenceList& list) : m_list(list) {}
        size_t GetChildCount() const override { return m_list.m_Sequences.size(); }
        CExposer* GetChildAt(size_t index) const override;
        CExposer* FindChildNamed(const std::string& name) const override;

    private:
        CSequenceList& m_list;
    };

    CSectionLock m_lock;
    std::vector<SequencePtr> m_Sequences;
    // The sequences' names, by hash (under the list lock).
    CNameIndex m_index;
    CChildren m_children{*this};
    int32_t m_bGlobalNames = 0;
};
