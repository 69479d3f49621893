/*
 * Keeps a connection's alarms and drives them. Two passes ask the alarms whether they fire or
 * reset, log what happened and update the latest-alarm slots; acknowledgements are handled here or
 * sent as a command to the connection that owns the list. Alarms, slots and log settings are
 * shared under m_lock, which comes after the document and connection locks. A pass also needs a
 * process-wide guard and the document lock, and gives up rather than wait for either. Look-ups by
 * name use an index that must be kept in step with the array on every edit.
 */
#include "alarms/alarm_list.h"

#include <memory>

#include "core/clock.h"
#include "core/object_clone.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "document/remote_commands.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CAlarmList, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

// "C1133 Tried to write to a read only variable."
constexpr int kIdsReadOnly = 60961;
// "AckAllAlarms()\n  Acknowledges all alarms.\nAlarm.AckAllAlarms()"
constexpr int kIdsAckAllHelp = 60898;
// "Ack(Alarm Name)\n  Acknowledges the specified alarm.\nAlarm.Ack(\"MyAlarm\")"
constexpr int kIdsAckHelp = 60899;

// One pass of each kind at a time in the whole process.
std::atomic<int> g_firing{0};
std::atomic<int> g_resetting{0};

// Holds a pass guard; clears it however the pass ends.
class CPassGuard {
public:
    // Only the caller that turns the flag from 0 to 1 holds the guard. For any other m_held stays
    // false, so its destructor leaves the flag alone and cannot end the holder's pass.
    explicit CPassGuard(std::atomic<int>& flag) : m_flag(flag) {
        int expected = 0;
        m_held = m_flag.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    }
    ~CPassGuard() {
        if (m_held) m_flag.store(0, std::memory_order_release);
    }
    CPassGuard(const CPassGuard&) = delete;
    CPassGuard& operator=(const CPassGuard&) = delete;
    bool Held() const { return m_held; }

private:
    std::atomic<int>& m_flag;
    bool m_held = false;
};

// Conditions and event code resolve names through the document, which takes the document
// lock. The store steps and scripts that run the passes hold it already, before the
// connection lock; a caller that holds only the connection lock while another thread holds
// the document lock (and may be waiting for this connection) must not wait for it, so the
// pass takes it only when that needs no wait.
class CDocumentLockTry {
public:
    CDocumentLockTry() {
        CControlDoc* doc = nullptr;
        if (!GetDocument(doc)) return;
        CSectionLock& lock = doc->GetConnectionList().GetLock();
        if (lock.TryLock())
            m_lock = &lock;
        else
            m_free = false;
    }
    ~CDocumentLockTry() {
        if (m_lock) m_lock->Unlock();
    }
    CDocumentLockTry(const CDocumentLockTry&) = delete;
    CDocumentLockTry& operator=(const CDocumentLockTry&) = delete;
    // True when the document lock is held here (or there is no document).
    bool Held() const { return m_free; }

private:
    // Null both when there is no document and when the try failed; m_free tells the two apart.
    CSectionLock* m_lock = nullptr;
    bool m_free = true;
};

// "Pump  " becomes "Pump", while leading blanks stay. A text of blanks alone becomes empty, which
// AddOrUpdateAlarm refuses.
std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// The cast is right only if the pointer registered with the function was a CAlarmList pointer; one
// to a base class could hold a different address.
CAlarmList& List(void* owner) { return *static_cast<CAlarmList*>(owner); }

int AckAllMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    value.SetNumber(List(owner).AckAllAlarms());
    return 1;
}

// Only a failing index expression is an error. An unknown alarm name succeeds with the number 0,
// and so does an acknowledgement that was sent on to the owning connection.
int AckMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    CValue name;
    if (!spec.EvaluateIndex(0, 0, name, nullptr, nullptr, &error)) return 0;
    value.SetNumber(List(owner).AckAlarm(name.GetString()));
    return 1;
}

// Force is 1, so a script can check a paused list. Fire runs before reset, so an alarm whose two
// conditions both hold can fire and reset within one call.
int CheckAlarmsMember(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    List(owner).CheckFireConditions(1);
    List(owner).CheckResetConditions(1);
    return 1;
}

// A count of unacknowledged alarms; counts take no assignment.
template <bool Fired, int32_t Priority>
int CountMember(CChannelSpecifier&, CValue& value, std::string& error, void* owner, int isAssignment) {
    if (isAssignment) return SetErrorTextFromResource(kIdsReadOnly, error);
    value.SetNumber(List(owner).CountUnacknowledged(Fired, Priority));
    return 1;
}

} // namespace

CAlarmList::CAlarmList() {
    m_lock.SetName("CAlarmList");
    SetName("Alarm");
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CAlarmList& l) {
        t.AddVariable("Alarm", kMemberChildArray, &l.m_children, 1, 1, 1, 1);
        // Slot 0 holds the latest alarm of any priority but Log; slots 1 to 4 belong to the
        // priority codes.
        t.AddVariable("strLatestAlarm", kMemberText, &l.m_latest[0], 1, 0, 1, 1);
        t.AddVariable("LatestAlarmColor", kMemberColor, &l.m_latestColor[0], 1, 0, 1, 1);
        t.AddVariable("LatestAlarmAcked", kMemberFlag, &l.m_latestAcked[0], 1, 0, 1, 1);
        t.AddVariable("strLatestLogAlarm", kMemberText, &l.m_latest[1], 1, 0, 1, 1);
        t.AddVariable("LatestLogAlarmAcked", kMemberFlag, &l.m_latestAcked[1], 1, 0, 1, 1);
        t.AddVariable("strLatestAdvisoryAlarm", kMemberText, &l.m_latest[2], 1, 0, 1, 1);
        t.AddVariable("LatestAdvisoryAlarmAcked", kMemberFlag, &l.m_latestAcked[2], 1, 0, 1, 1);
        t.AddVariable("strLatestWarningAlarm", kMemberText, &l.m_latest[3], 1, 0, 1, 1);
        t.AddVariable("LatestWarningAlarmAcked", kMemberFlag, &l.m_latestAcked[3], 1, 0, 1, 1);
        t.AddVariable("strLatestCriticalAlarm", kMemberText, &l.m_latest[4], 1, 0, 1, 1);
        t.AddVariable("LatestCriticalAlarmAcked", kMemberFlag, &l.m_latestAcked[4], 1, 0, 1, 1);
        t.AddFunction("AckAllAlarms", kIdsAckAllHelp, &AckAllMember, &l, 1, 0, 0, 1);
        t.AddFunction("Ack", kIdsAckHelp, &AckMember, &l, 1, 0, 0, 1);
        t.AddVariable("Paused", kMemberFlag, &l.m_bPaused, 1, 1, 1, 1);
        t.AddFunction("CheckAlarms", kNoMemberHelp, &CheckAlarmsMember, &l, 1, 0, 0, 1);
        t.AddFunction("FiredCountTotal", kNoMemberHelp, &CountMember<true, 0>, &l, 1, 1, 1, 1);
        t.AddFunction("ResetCountTotal", kNoMemberHelp, &CountMember<false, 0>, &l, 1, 1, 1, 1);
        t.AddFunction("FiredCountCritical", kNoMemberHelp, &CountMember<true, 4>, &l, 1, 1, 1, 1);
        t.AddFunction("ResetCountCritical", kNoMemberHelp, &CountMember<false, 4>, &l, 1, 1, 1, 1);
        t.AddFunction("FiredCountWarning", kNoMemberHelp, &CountMember<true, 3>, &l, 1, 1, 1, 1);
        t.AddFunction("ResetCountWarning", kNoMemberHelp, &CountMember<false, 3>, &l, 1, 1, 1, 1);
        t.AddFunction("FiredCountAdvisory", kNoMemberHelp, &CountMember<true, 2>, &l, 1, 1, 1, 1);
        t.AddFunction("ResetCountAdvisory", kNoMemberHelp, &CountMember<false, 2>, &l, 1, 1, 1, 1);
        t.AddFunction("FiredCountLog", kNoMemberHelp, &CountMember<true, 1>, &l, 1, 1, 1, 1);
        t.AddFunction("ResetCountLog", kNoMemberHelp, &CountMember<false, 1>, &l, 1, 1, 1, 1);
        t.AddVariable("LatestAlarm", kMemberText, &l.m_latest[0], 1, 0, 0, 1);
        t.AddVariable("LatestLogAlarm", kMemberText, &l.m_latest[1], 1, 0, 0, 1);
        t.AddVariable("LatestAdvisoryAlarm", kMemberText, &l.m_latest[2], 1, 0, 0, 1);
        t.AddVariable("LatestWarningAlarm", kMemberText, &l.m_latest[3], 1, 0, 0, 1);
        t.AddVariable("LatestCriticalAlarm", kMemberText, &l.m_latest[4], 1, 0, 0, 1);
    });
    UseClassMembers(members);
}

CAlarmList::~CAlarmList() {
    std::vector<CAlarm*> doomed;
    {
        CSingleLock lock(&m_lock, true);
        doomed.swap(m_alarms);
        m_log.Close();
    }
    // Outside the list lock: an alarm leaving the workspace tree takes the document lock,
    // which comes before the list lock.
    DeleteAllObjects(doomed);
}

// --- The archive form and the lists between instances -------------------------------------

void CAlarmList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    try {
        if (ar.IsStoring()) {
            ar << uint32_t{2} << m_strLogTarget << m_bLogToDatabase;
        } else {
            uint32_t version = 0;
            ar >> version;
            if (version >= 2) {
                std::string target = ar.ReadString();
                int32_t toDatabase = 0;
                ar >> toDatabase;
                // New settings take effect at the next record.
                if (target != m_strLogTarget || toDatabase != m_bLogToDatabase) m_bReopenLog = 1;
                m_strLogTarget = std::move(target);
                m_bLogToDatabase = toDatabase;
            }
            if (IsDocumentLoading()) m_bReopenLog = 1;
        }
        SerializeObjectArray(ar, m_alarms);
        if (!ar.IsStoring()) {
            // Through this link a renamed alarm reports to its list and a tree update finds the
            // parent node.
            for (CAlarm* alarm : m_alarms)
                alarm->SetTreeParent(this);
            m_index.Invalidate();
            CountAlarms();
        }
    } catch (...) {
        DeleteAllObjects(m_alarms);
        m_index.Invalidate();
        CountAlarms();
        throw;
    }
}

void CAlarmList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetAlarmList(*this); });
}

void CAlarmList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetAlarmList(*this); });
}

// The lock spans the whole base call, so a script's write to an alarm cannot fall into the middle
// of a pass, which holds the same lock.
int CAlarmList::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&m_lock, true);
    return CBroadcastable::SetMember(spec, value, error);
}

int CAlarmList::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&m_lock, true);
    return CBroadcastable::GetMember(spec, value, error);
}

void CAlarmList::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    CSingleLock lock(&m_lock, true);
    CBroadcastable::GetVariableNames(prefix, list);
}

void CAlarmList::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    CSingleLock lock(&m_lock, true);
    CBroadcastable::GetFunctionNames(prefix, list);
}

int CAlarmList::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    CSingleLock lock(&m_lock, true);
    return CBroadcastable::GetMemberHelp(spec, text);
}

// --- The passes ----------------------------------------------------------------------------

void CAlarmList::CheckFireConditions(int force) {
    // Tested before any lock, so an empty list or a running fire pass costs no wait. The guard
    // below decides again, as another pass may start in between.
    if (m_count.load(std::memory_order_acquire) == 0 || g_firing.load(std::memory_order_acquire)) return;
    CSingleLock lock(&m_lock, true);
    if (m_bPaused && !force) return;
    // A fire pass under way in any list of the process makes this one give up, and its conditions
    // wait for the next call. It also keeps event code from starting a second fire pass inside
    // this one.
    CPassGuard guard(g_firing);
    if (!guard.Held()) return;
    // Kept to the end of the pass. If the try fails, no condition is evaluated and no alarm
    // changes.
    CDocumentLockTry document;
    if (!document.Held()) return;
    for (size_t i = 0; i < m_alarms.size(); ++i) {
        CAlarm& alarm = *m_alarms[i];
        if (!alarm.CheckFire()) continue;
        Record(alarm, "F");
        const int32_t priority = alarm.Priority;
        const uint32_t color = alarm.GetPriorityColor();
        // An alarm "Tank" described as "High level" shows here as "Tank:High level". When several
        // fire in one pass, the last in list order stays.
        if (priority != kAlarmLog) {
            m_latest[0] = alarm.GetName() + ":" + alarm.Description;
            m_latestColor[0] = color;
            m_latestAcked[0] = alarm.Acked;
        }
        // A priority outside 1 to 4 has no slot of its own.
        if (priority >= kAlarmLog && priority <= kAlarmCritical) {
            const auto slot = static_cast<size_t>(priority);
            m_latest[slot] = alarm.Description;
            m_latestColor[slot] = color;
            m_latestAcked[slot] = alarm.Acked;
        }
    }
}

void CAlarmList::CheckResetConditions(int force) {
    if (m_count.load(std::memory_order_acquire) == 0 || g_resetting.load(std::memory_order_acquire)) return;
    CSingleLock lock(&m_lock, true);
    if (m_bPaused && !force) return;
    // A guard of its own, so the flag of a fire pass does not shut out a reset pass.
    CPassGuard guard(g_resetting);
    if (!guard.Held()) return;
    CDocumentLockTry document;
    if (!document.Held()) return;
    for (size_t i = 0; i < m_alarms.size(); ++i) {
        CAlarm& alarm = *m_alarms[i];
        if (!alarm.CheckReset()) continue;
        Record(alarm, "R");
        // An unacknowledged alarm stays on show in slot 0 after its reset, and AcknowledgeHere
        // clears it later. Either order of reset and acknowledgement thus ends with the text gone.
        // Acked is already 1 here, hence the false.
        if (alarm.Acked) ClearLatest(alarm, false);
    }
}

void CAlarmList::Record(const CAlarm& alarm, const char* status) {
    // Stamped with the time of writing, not the alarm's own transition time. LogAlarmEvent locks
    // m_lock again, so a thread must be able to take that lock twice.
    LogAlarmEvent(GetClockTime(), alarm.GetName(), alarm.Description, alarm.Priority, status);
}

void CAlarmList::ClearLatest(const CAlarm& alarm, bool setAcked) {
    const std::string text = alarm.GetName() + ":" + alarm.Description;
    const int32_t priority = alarm.Priority;
    if (priority >= kAlarmLog && priority <= kAlarmCritical) {
        const auto slot = static_cast<size_t>(priority);
        if (m_latest[slot] == text) {
            m_latest[slot].clear();
            if (setAcked) m_latestAcked[slot] = 1;
        }
    }
    // Cleared only while it still shows this alarm: if "Pump:Dry" has since replaced "Tank:High
    // level", a reset of Tank leaves it alone.
    if (m_latest[0] == text) {
        m_latest[0].clear();
        if (setAcked) m_latestAcked[0] = 1;
    }
}

// --- Acknowledgements ----------------------------------------------------------------------

bool CAlarmList::IsOwnedRemotely(CConnection*& owner) const {
    owner = dynamic_cast<CConnection*>(GetTreeParent());
    // A list without a connection above it counts as local. The owner is null then, so callers may
    // use it only after true.
    return owner && !IsSameName(owner->GetName(), "Local");
}

int CAlarmList::AcknowledgeHere(CAlarm& alarm) {
    if (!alarm.Acknowledge()) return 0;
    Record(alarm, "A");
    if (!alarm.Fired) ClearLatest(alarm, true);
    return 1;
}

int CAlarmList::AckAllAlarms() {
    CConnection* owner = nullptr;
    // The command goes out before the list lock is taken. The 0 then means that nothing was
    // acknowledged here; the owner's outcome is not known at this point.
    if (IsOwnedRemotely(owner)) {
        owner->SendCommand(std::make_unique<CCommandAlarm>(1, 0, std::string()), 0);
        return 0;
    }
    CSingleLock lock(&m_lock, true);
    int acknowledged = 0;
    // Gives 1 when at least one alarm was acknowledged, not a count. The |= runs its right side
    // for each alarm, where a || would stop after the first success.
    for (size_t i = 0; i < m_alarms.size(); ++i)
        acknowledged |= AcknowledgeHere(*m_alarms[i]);
    return acknowledged;
}

int CAlarmList::AckAlarm(const std::string& name) {
    CConnection* owner = nullptr;
    if (IsOwnedRemotely(owner)) {
        owner->SendCommand(std::make_unique<CCommandAlarm>(0, 1, name), 0);
        return 0;
    }
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name, 0);
    return index < 0 ? 0 : AcknowledgeHere(*m_alarms[static_cast<size_t>(index)]);
}

int CAlarmList::AckAllViaConnection(CConnection* connection) {
    if (!connection) return 0;
    if (IsSameName(connection->GetName(), "Local")) return AckAllAlarms();
    connection->SendCommand(std::make_unique<CCommandAlarm>(1, 0, std::string()), 0);
    return 0;
}

int CAlarmList::AckViaConnection(CConnection* connection, const std::string& name) {
    if (!connection) return 0;
    // The given connection decides, not the one this list belongs to. For "Local" the call lands
    // on this list, and AckAlarm then still checks the list's own parent.
    if (IsSameName(connection->GetName(), "Local")) return AckAlarm(name);
    connection->SendCommand(std::make_unique<CCommandAlarm>(0, 1, name), 0);
    return 0;
}

// --- Edits and look-ups ----------------------------------------------------------------------

CExposer* CAlarmList::CChildren::FindChildNamed(const std::string& name) const {
    CSingleLock lock(&m_list.m_lock, true);
    const int index = m_list.IndexOf(name, 0);
    return index < 0 ? nullptr : m_list.m_alarms[static_cast<size_t>(index)];
}

// The caller must hold m_lock, since array and index are read together. With the names A, B, A,
// start 0 gives 0 from the index; start 1 finds that 0 too low and scans on to 2. A start past the
// end gives -1.
int CAlarmList::IndexOf(const std::string& name, size_t start) const {
    const int first =
        m_index.Find(name, m_alarms.size(), [this](size_t i) { return m_alarms[i]->GetName(); });
    if (first < 0 || static_cast<size_t>(first) >= start) return first;
    // Later alarms of one name (a list may hold several) are looked for in order.
    for (size_t i = start; i < m_alarms.size(); ++i)
        if (IsSameName(m_alarms[i]->GetName(), name)) return static_cast<int>(i);
    return -1;
}

int CAlarmList::AddOrUpdateAlarm(CAlarm& alarm) {
    CSingleLock lock(&m_lock, true);
    const std::string name = TrimRight(alarm.GetName());
    // The caller's own alarm is trimmed too, so that CopyFrom below brings over the same name the
    // index was given.
    alarm.SetName(name);
    if (name.empty()) return 0;
    const int index = IndexOf(name, 0);
    CAlarm* target = nullptr;
    if (index >= 0) {
        target = m_alarms[static_cast<size_t>(index)];
    } else {
        auto made = std::make_unique<CAlarm>();
        // Named before it has a parent, so SetName finds no list to notify. The index learns the
        // name through Added, once the alarm stands at its position in the array.
        made->SetName(name);
        made->SetTreeParent(this);
        m_alarms.push_back(made.get());
        CountAlarms();
        m_index.Added(name, m_alarms.size() - 1);
        target = made.release();
    }
    // An existing alarm takes over everything, its fired and acknowledged state and times
    // included, not just the edited texts.
    target->CopyFrom(alarm);
    CControlDoc* doc = nullptr;
    if (GetDocument(doc)) doc->SetModifiedFlag(1);
    return 1;
}

int CAlarmList::RemoveAlarm(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(TrimRight(name), 0);
    if (index < 0) return 0;
    // Later alarms move down one place: removing B from A, B, C puts C at 1 where an index built
    // before would say 2, hence the Invalidate.
    DeleteObjectAt(m_alarms, index);
    CountAlarms();
    m_index.Invalidate();
    return 1;
}

int CAlarmList::RenameAlarm(const std::string& oldName, const std::string& newName) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(TrimRight(oldName), 0);
    if (index < 0) return 0;
    // SetName tells the list through the tree parent, so no index call is needed here. A name
    // already in use is accepted, since a list may hold several alarms of one name.
    m_alarms[static_cast<size_t>(index)]->SetName(TrimRight(newName));
    return 1;
}

CAlarm* CAlarmList::FindAlarm(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name, 0);
    // The list keeps ownership, so the pointer is good only until the alarm is removed or a load
    // replaces the array.
    return index < 0 ? nullptr : m_alarms[static_cast<size_t>(index)];
}

int CAlarmList::FindAlarmIndex(const std::string& name, int start) {
    CSingleLock lock(&m_lock, true);
    // To visit all alarms of one name, call again with the last index plus 1 until -1 comes back.
    return IndexOf(name, start < 0 ? 0 : static_cast<size_t>(start));
}

int CAlarmList::CopyAlarmByName(const std::string& name, CAlarm& target) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name, 0);
    if (index < 0) return 0;
    target.CopyFrom(*m_alarms[static_cast<size_t>(index)]);
    return 1;
}

int CAlarmList::CopyAlarmAt(int index, CAlarm& target) {
    CSingleLock lock(&m_lock, true);
    if (index < 0 || static_cast<size_t>(index) >= m_alarms.size()) return 0;
    target.CopyFrom(*m_alarms[static_cast<size_t>(index)]);
    return 1;
}

size_t CAlarmList::GetAlarmCount() {
    CSingleLock lock(&m_lock, true);
    return m_alarms.size();
}

void CAlarmList::ApplyAlarmEvent(const std::string& name, double timeFired, double timeReset, double timeAck) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name, 0);
    // An event for a name this list does not have is dropped. For a known one only the alarm
    // itself changes: no log record is written and the latest slots stay.
    if (index < 0) return;
    QueueTreeUpdate();
    m_alarms[static_cast<size_t>(index)]->ApplyEvent(timeFired, timeReset, timeAck);
}

// --- The log and the settings ------------------------------------------------------------------

void CAlarmList::LogAlarmEvent(double time, const std::string& name, const std::string& description,
                               int32_t priority, const char* status) {
    CSingleLock lock(&m_lock, true);
    SAlarmRecord record{time, name, description, priority, status};
    m_log.Write(record, m_strLogTarget, m_bLogToDatabase, m_bReopenLog);
}

int32_t CAlarmList::GetPaused() {
    CSingleLock lock(&m_lock, true);
    return m_bPaused;
}

void CAlarmList::SetPaused(int32_t paused) {
    CSingleLock lock(&m_lock, true);
    m_bPaused = paused;
}

std::string CAlarmList::GetLogTarget() {
    CSingleLock lock(&m_lock, true);
    return m_strLogTarget;
}

void CAlarmList::SetLogTarget(const std::string& target) {
    CSingleLock lock(&m_lock, true);
    // Stores the target alone. The reopen flag has its own setter, whereas Serialize raises it
    // when the settings it reads differ.
    m_strLogTarget = target;
}

int32_t CAlarmList::GetLogToDatabase() {
    CSingleLock lock(&m_lock, true);
    return m_bLogToDatabase;
}

void CAlarmList::SetLogToDatabase(int32_t on) {
    CSingleLock lock(&m_lock, true);
    m_bLogToDatabase = on;
}

int32_t CAlarmList::GetReopenLog() {
    CSingleLock lock(&m_lock, true);
    return m_bReopenLog;
}

void CAlarmList::SetReopenLog(int32_t reopen) {
    CSingleLock lock(&m_lock, true);
    m_bReopenLog = reopen;
}

std::string CAlarmList::GetLatestText(size_t slot) {
    CSingleLock lock(&m_lock, true);
    return slot < kLatestSlots ? m_latest[slot] : std::string();
}

uint32_t CAlarmList::GetLatestColor(size_t slot) {
    CSingleLock lock(&m_lock, true);
    return slot < kLatestSlots ? m_latestColor[slot] : 0;
}

int32_t CAlarmList::GetLatestAcked(size_t slot) {
    CSingleLock lock(&m_lock, true);
    return slot < kLatestSlots ? m_latestAcked[slot] : 0;
}

int CAlarmList::CountUnacknowledged(bool fired, int32_t priority) {
    CSingleLock lock(&m_lock, true);
    int count = 0;
    // Fired alarms and those reset but still waiting for acknowledgement are counted apart; one
    // that never fired starts with Acked 1 and is in neither group. Priority 0 takes all: with
    // fired, unacknowledged alarms of priorities 4, 4 and 2, asking for 4 gives 2 and asking for 0
    // gives 3.
    for (const CAlarm* alarm : m_alarms)
        if (alarm->Fired == (fired ? 1 : 0) && alarm->Acked == 0 && (priority == 0 || alarm->Priority == priority))
            ++count;
    return count;
}

void CAlarmList::UpdateTreeItem() {
    if (!dynamic_cast<CConnection*>(GetTreeParent())) return;
    CSingleLock lock(&m_lock, true);
    PlaceNode("ALARMS:", 15, GetTreeParent(), true);
    for (CAlarm* alarm : m_alarms) {
        // Set before the next call, because the alarm finds its list through the parent and places
        // no node without it.
        alarm->SetTreeParent(this);
        alarm->UpdateTreeItem();
    }
}
