#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/exposer.h"
#include "core/name_index.h"
#include "core/section_lock.h"

class CConnection;
class CLogging;
class CLoggingCore;
class CValue;

// A connection's logging sets, in the order of their creation, under the list lock. The
// list passes each channel point of its connection to every set; that road takes no list
// lock: it reads the sets' shared cores from a table the list replaces whenever its sets
// change. Scripts reach a set as Logging.<set name>.<member>.
//
// Names are compared without case after trailing blanks are removed from the name looked
// up, through an index of the sets' names by hash that a renamed set keeps true by telling
// the list (its tree parent). Every operation holds the list lock for its whole run,
// except that a set taken out of the list is stopped and deleted after the lock is
// released, and that a command for a linked instance is sent after it. Lock order:
// document, connection, list, set.
class CLoggingList : public CBroadcastable {
    KV_DECLARE_SERIAL(CLoggingList)

public:
    // Places or refreshes its node in the workspace tree.
    void UpdateTreeItem() override;
    // The summary view of the connection's sets (logging 19, export 18); nothing for an
    // import-set list.
    void OpenView() override;
    // The family's popup menu with every command greyed but Add: logging and export lists
    // on the Local connection only, import-set lists on any connection.
    void ShowContextMenu(void* window, int x, int y) override;
    CLoggingList();
    ~CLoggingList() override;

    // Version 3: the count, then each set's name and record. Reading version 3 merges by
    // name: a set of a stored name reads its record in place (keeping its threads, its
    // running state and its outputs), a new name appends a set, and the sets not stored
    // are deleted. Reading version 2 or older replaces the sets (an object array) and
    // skips one word.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;

    // Member roads under the list lock, so that a set reached by name stays while it runs.
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;

    // Appends a new set of that name (taken as given); false, and nothing added, when one
    // exists.
    virtual bool AddSet(const std::string& name);
    // The set of that name, appended new when absent, takes a copy of the given set
    // (whose name is trimmed first); the document is marked modified. False for an empty
    // name.
    virtual bool AddOrUpdateSet(CLogging& set);
    // The set of that name (trailing blanks ignored, letters without case), or null.
    CLogging* FindSet(const std::string& name);
    // The index of the first set of that name from the start index; -1 when none (and
    // for an empty name).
    int FindSetIndex(const std::string& name, int start = 0);
    size_t GetSetCount();
    // Copies the named set into the given object; false when there is none.
    bool CopySetTo(const std::string& name, CLogging& target);
    // Deletes the named set, whose threads stop; false when there is none.
    bool RemoveSet(const std::string& name);
    // Gives the set of the old name the new one (both trimmed); the caller checks that
    // the new name is free. False when there is none.
    virtual bool RenameSet(const std::string& oldName, const std::string& newName);
    // Appends a full copy of the source named newName, unless newName is taken or the
    // source is missing.
    bool DuplicateSet(const std::string& source, const std::string& newName);
    // Opens the named set's view.
    void OpenSetView(const std::string& name);
    // A listed set was renamed, or the sets were replaced or reordered (any thread, any
    // lock held): the name index rebuilds at its next lookup.
    void NoteNamesChanged() { m_index.Invalidate(); }

    // Starts, stops or toggles the named set: on the Local connection at once; on any
    // other connection a logging command goes to the instance it stands for, and nothing
    // changes here. Nothing without a connection or a set of that name.
    virtual void StartSet(const std::string& name, CConnection* connection);
    virtual void StopSet(const std::string& name, CConnection* connection);
    virtual void ToggleSet(const std::string& name, CConnection* connection);

    // Passes a channel's converted value to the running sets that log converted values.
    void LogConverted(const std::string& name, const CValue& value);
    // Passes a channel's raw value to the running sets whose unconverted option is set.
    void LogUnconverted(const std::string& name, const CValue& value);

    // Appends every set's name (none for the virtual-channel connection's list).
    void GetSetNames(std::vector<std::string>& names);
    // Appends each set's name and "RUNNING" or "Stopped".
    void GetSetStates(std::vector<std::string>& names, std::vector<std::string>& states);
    // Starts the sets marked for automatic start.
    virtual void AutoStartSets();
    // Stops every set and ends its threads.
    void StopAll();

    // Test seams: see every value handed to LogConverted or LogUnconverted, before the
    // sets take it (an observer that throws fails the hand-off). Kept as seams because
    // what the channel tests check, the order of this hand-off among a reading's other
    // steps and a failing hand-off, never shows in a file the writer thread fills later.
    using LogObserver = std::function<void(const std::string& name, const CValue& value)>;
    static void SetLogObserver(LogObserver observer);
    static void SetUnconvertedLogObserver(LogObserver observer);

protected:
    // A list whose script member has another name (the export-set list's "Export").
    explicit CLoggingList(const char* name);
    // A new set of the list's kind.
    virtual std::unique_ptr<CLogging> MakeSet();
    // Appends the set, which the list owns from now on; list lock held.
    void AppendSet(std::unique_ptr<CLogging> set);
    // Publishes the sets' cores to the data road; list lock held.
    void PublishSets();
    // The connection whose list this is, or null.
    CConnection* GetOwnerConnection() const;
    // Whether actions on the named set run here (true) or go to the connection's peer.
    static bool IsLocal(CConnection& connection);

    CSectionLock m_lock;
    std::vector<CLogging*> m_sets; // owned
    // The sets' names, by hash (under the list lock).
    CNameIndex m_index;

private:
    using Cores = std::vector<std::shared_ptr<CLoggingCore>>;
    // The set of that name and what a start or stop does with it, found under the list
    // lock; a remote command is sent after the lock is released.
    void ActOnSet(const std::string& name, CConnection* connection, int startFlag);

    // The first set whose name matches the name as given, through the index; -1 when none.
    // Under the list lock.
    int FirstIndexNamed(const std::string& name) const;

    // The sets as the script member's children.
    class CSetChildren : public CExposerChildren {
    public:
        explicit CSetChildren(CLoggingList& list) : m_list(list) {}
        size_t GetChildCount() const override { return m_list.m_sets.size(); }
        CExposer* GetChildAt(size_t index) const override;
        CExposer* FindChildNamed(const std::string& name) const override;

    private:
        CLoggingList& m_list;
    };
    CSetChildren m_children{*this};
    std::atomic<std::shared_ptr<const Cores>> m_cores;
    std::atomic<size_t> m_coreCount{0};
};
