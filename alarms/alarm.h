#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/section_lock.h"
#include "core/tree_item.h"
#include "expr/formula_list.h"
#include "expr/value.h"

class CSequence;

// Priority codes of an alarm and what goes with them.
enum EAlarmPriority : int32_t { kAlarmLog = 1, kAlarmAdvisory = 2, kAlarmWarning = 3, kAlarmCritical = 4 };

// "Log", "Advisory", "Warning", "Critical"; empty for any other code.
std::string PriorityToText(int32_t priority);
// 1, 2 or 3 for "Log", "Advisory" and "Warning" (letters without case); 4 for every
// other text, the empty one included.
int32_t PriorityFromText(const std::string& text);
// The colour (red in the low byte) of codes 1 to 4. Any other code has the colour of
// Critical: the alarm is treated as the most urgent kind rather than shown in none.
uint32_t PriorityColor(int32_t priority);

// One alarm of a connection's alarm list: a condition that fires it, a reset condition,
// an acknowledgement, a priority with its sound, three pieces of event code and its
// state with the times of the last transitions.
//
// Locks: the list lock (held by the check passes, the acknowledgements and every script
// access through the list) guards the fields, the compiled conditions and the runners.
// The alarm's own lock guards only its archive form and copies. A script's member write
// only marks the compiled conditions stale (an atomic flag); the next check, under the
// list lock, drops and compiles them again, so a write never frees a list that another
// thread is evaluating.
class CAlarm : public CTreeItem {
    KV_DECLARE_SERIAL(CAlarm)

public:
    CAlarm();
    ~CAlarm() override;

    // Enabled 1, Priority 4, Fired 0, Acked 1, the times 0, the texts empty, Sound the
    // machine setting "DefaultCriticalSound". The name and the reserved texts stay.
    void ResetToDefaults();

    // The transitions; 1 when it happened now. Each runs its event code, which may veto
    // (by returning 0), asks for a tree refresh and broadcasts a CAlarmEvent.
    int CheckFire();
    int CheckReset();
    int Acknowledge();

    // A copy of everything the archive form holds (state and times included).
    void CopyFrom(CAlarm& other);
    // A changed name is noted by the list the alarm belongs to (its tree parent).
    void SetName(const std::string& name) override;

    // Places or refreshes its node under its list's: fired or not.
    void UpdateTreeItem() override;
    // The main frame shows the alarm's own view; the popup offers Add, Rename and Delete.
    void OpenView() override;
    void ShowContextMenu(void* window, int x, int y) override;

    // Version 5; every older version is read (see the .cpp).
    void Serialize(CArchive& ar) override;
    // A member write: the conditions are compiled again at the next check.
    void OnMemberChanged() override;

    // The looping alarm sound: level 1 for Warning, 2 for any other priority.
    void PlaySound();
    void StopSound();
    uint32_t GetPriorityColor() const { return PriorityColor(Priority); }

    // An event that arrived from a linked instance: the state and times it carries, with
    // the sound; no code runs and no condition is evaluated.
    void ApplyEvent(double timeFired, double timeReset, double timeAck);

    std::string Condition;
    std::string ResetCondition;
    std::string Description;
    std::string Help;
    std::string FireEventCode;
    std::string ResetEventCode;
    std::string AckEventCode;
    int32_t Enabled = 1;
    int32_t Priority = kAlarmCritical;
    std::string Sound;
    double TimeFired = 0;
    double TimeReset = 0;
    double TimeAck = 0;
    int32_t Fired = 0;
    int32_t Acked = 1;
    // Carried in the archive and copies only.
    std::vector<std::string> ReservedTexts;

private:
    bool TreeNames(std::string& connection, std::string& name);
    enum EEvent { kFireEvent, kResetEvent, kAckEvent };
    // Compiles when needed and evaluates: true when the expression gives a number other
    // than 0. A text that does not compile is silent (tried again at the next check).
    bool Holds(const std::string& text, CFormulaList& code);
    // Runs the event's code; false when it vetoed. A failing call posts its error.
    bool RunEvent(EEvent event, const std::string& code, const std::string& context);
    // The transition's record to the broadcast engine and the tree refresh.
    void Announce(double timeFired, double timeReset, double timeAck);
    void ClearCompiled();
    // Drops the compiled conditions when a member write made them stale.
    void DropStaleCode();

    CSectionLock m_lock;
    CFormulaList m_condition;      // owned items; empty until compiled
    CFormulaList m_resetCondition; // owned items
    std::atomic<bool> m_bStale{false};
    CValue m_result; // the last evaluation, kept so a warm check allocates nothing
    std::unique_ptr<CSequence> m_runners[3];
};

// A fire, reset or acknowledgement of an alarm, sent to the linked instances. Exactly one
// of the three times is set in an event made here.
class CAlarmEvent : public CBroadcastable {
    KV_DECLARE_SERIAL(CAlarmEvent)

public:
    CAlarmEvent();
    CAlarmEvent(const std::string& name, double timeFired, double timeReset, double timeAck);
    ~CAlarmEvent() override;

    // Version 1 (skipped unread), the name, the time fired, reset and acknowledged.
    void Serialize(CArchive& ar) override;
    void ShowContextMenu(void* window, int x, int y) override;
    // The alarm of that name in the sending connection's list takes the event.
    void ApplyReceived(CConnection* connection) override;

    std::string Name;
    double TimeFired = 0;
    double TimeReset = 0;
    double TimeAck = 0;
};
