#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "alarms/alarm.h"
#include "alarms/alarm_log.h"
#include "core/broadcastable.h"
#include "core/name_index.h"
#include "core/section_lock.h"

class CConnection;

// A connection's alarm engine: its alarms in a fixed order, the fire and reset passes that
// run over them when data arrives or a script asks, the log of every transition, the
// latest-alarm texts, colours and flags, acknowledgements (locally, or through the linked
// instance that owns the alarms), edits by name and the log settings.
//
// Locks, in order: document, connection, this list's lock, an alarm's own lock. The list
// lock guards the array, the alarms' fields, the passes, the latest values and the log;
// script reads and writes of the list's and its alarms' members take it too. The pass
// guards are process-wide: while a fire pass runs anywhere, every other fire pass (on any
// thread, over any list, from event code included) returns at once, and likewise for
// reset passes.
class CAlarmList : public CBroadcastable {
    KV_DECLARE_SERIAL(CAlarmList)

public:
    // Places or refreshes its node in the workspace tree.
    void UpdateTreeItem() override;
    // The main frame shows the connection's alarm summary; the popup offers Add alone.
    void OpenView() override;
    void ShowContextMenu(void* window, int x, int y) override;
    // Index 0 of the latest values is the overall latest alarm, 1 to 4 that of each priority.
    static constexpr size_t kLatestSlots = 5;

    CAlarmList();
    ~CAlarmList() override;

    // Version 2: the log target and the log-to-database flag, then the alarms as an object
    // array. Reading a version 1 record has no log settings. A failure deletes the alarms
    // and reaches the caller. Paused, the latest values and the log state are not stored.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;
    // Script access to the list's and its alarms' members, their names and help, under the
    // list lock.
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;

    // The passes: each alarm in order is fired (or reset) when its condition holds; each
    // transition is logged and updates the latest values. Not forced, a paused list is
    // skipped.
    void CheckFireConditions(int force);
    void CheckResetConditions(int force);

    // Acknowledge every alarm, or the named one, on the instance that owns them: a list
    // of a linked instance's connection sends that instance a command instead. 1 when an
    // alarm was acknowledged here now.
    int AckAllAlarms();
    int AckAlarm(const std::string& name);
    // For the connection's acknowledgements: "Local" acknowledges here, any other
    // connection is sent the command. A null connection does nothing.
    int AckAllViaConnection(CConnection* connection);
    int AckViaConnection(CConnection* connection, const std::string& name);

    // Edits. AddOrUpdateAlarm trims trailing blanks from the alarm's own name (0 for an
    // empty one), copies it into the alarm of that name or a new one at the end and marks
    // the document modified. RenameAlarm checks neither the new name's form nor whether
    // another alarm already has it.
    int AddOrUpdateAlarm(CAlarm& alarm);
    int RemoveAlarm(const std::string& name);
    int RenameAlarm(const std::string& oldName, const std::string& newName);

    // Look-ups. The alarm FindAlarm returns is used outside the list lock by the caller.
    CAlarm* FindAlarm(const std::string& name);
    // The index of the first alarm of that name at or after start, or -1.
    int FindAlarmIndex(const std::string& name, int start);
    int CopyAlarmByName(const std::string& name, CAlarm& target);
    int CopyAlarmAt(int index, CAlarm& target);
    size_t GetAlarmCount();
    // Changes whenever an alarm is added, removed or renamed.
    uint64_t GetGeneration() const { return m_index.Generation(); }
    // A listed alarm was renamed (CAlarm::SetName calls it; any thread).
    void NoteRenamed() { m_index.Invalidate(); }

    // An event from a linked instance for the alarm of that name (see CAlarm::ApplyEvent).
    void ApplyAlarmEvent(const std::string& name, double timeFired, double timeReset, double timeAck);

    // One record of the log (the caller holds the list lock, or gets it here).
    void LogAlarmEvent(double time, const std::string& name, const std::string& description, int32_t priority,
                       const char* status);

    int32_t GetPaused();
    void SetPaused(int32_t paused);
    // Runs the log settings dialog on this list's settings (no lock held meanwhile); after
    // OK they take effect at the next record and a copy of the list goes to the connection,
    // so that the instance that owns the alarms takes them too.
    void EditLogSettings();
    std::string GetLogTarget();
    void SetLogTarget(const std::string& target);
    int32_t GetLogToDatabase();
    void SetLogToDatabase(int32_t on);
    int32_t GetReopenLog();
    void SetReopenLog(int32_t reopen);

    std::string GetLatestText(size_t slot);
    uint32_t GetLatestColor(size_t slot);
    int32_t GetLatestAcked(size_t slot);
    // Alarms fired (or reset) and not acknowledged, of one priority or (0) of all.
    int CountUnacknowledged(bool fired, int32_t priority);

private:
    class CChildren : public CExposerChildren {
    public:
        explicit CChildren(CAlarmList& list) : m_list(list) {}
        size_t GetChildCount() const override { return m_list.m_alarms.size(); }
        CExposer* GetChildAt(size_t index) const override { return m_list.m_alarms[index]; }
        CExposer* FindChildNamed(const std::string& name) const override;

    private:
        CAlarmList& m_list;
    };

    int IndexOf(const std::string& name, size_t start) const;
    bool IsOwnedRemotely(CConnection*& owner) const;
    // The acknowledgement of one alarm here, with its record and the latest values.
    int AcknowledgeHere(CAlarm& alarm);
    // The latest texts that read name + ":" + description become empty (and, for an
    // acknowledgement, their flags 1).
    void ClearLatest(const CAlarm& alarm, bool setAcked);
    void Record(const CAlarm& alarm, const char* status);
    friend class CAlarm; // its tree node reads its state under the list lock
    // Publishes the size of m_alarms (lock held) after every change of the array.
    void CountAlarms() { m_count.store(m_alarms.size(), std::memory_order_release); }

    CSectionLock m_lock;
    std::vector<CAlarm*> m_alarms; // owned
    // The size of m_alarms as last published: a pass over a list without alarms (most
    // connections' lists, at every reading) returns before it takes any lock.
    std::atomic<size_t> m_count{0};
    CNameIndex m_index;            // names of m_alarms
    CChildren m_children{*this};
    std::array<std::string, kLatestSlots> m_latest;
    std::array<uint32_t, kLatestSlots> m_latestColor{};
    std::array<int32_t, kLatestSlots> m_latestAcked{1, 1, 1, 1, 1};
    std::string m_strLogTarget = "Alarms.dat";
    int32_t m_bLogToDatabase = 0;
    int32_t m_bReopenLog = 1;
    int32_t m_bPaused = 0;
    CAlarmLog m_log;
};
