/*
 * Takes an alarm through firing, resetting and acknowledgement, and passes each transition on to
 * linked instances. A check evaluates the condition in Holds, lets RunEvent execute the event
 * code, which can veto, and only then sets the flags and times and calls Announce. On the
 * receiving side CAlarmEvent hands its times to the connection's list, which has ApplyEvent take
 * over the state without running code. The transitions take no lock themselves, so their caller
 * must hold the list lock. Compiled conditions are kept until a load, a return to the defaults or
 * a member write drops them.
 */
#include "alarms/alarm.h"

#include <array>
#include <cmath>

#include "alarms/alarm_list.h"
#include "core/alarm_sound.h"
#include "core/alert.h"
#include "core/byte_string.h"
#include "core/clock.h"
#include "core/object_clone.h"
#include "core/registry_settings.h"
#include "core/scrambler.h"
#include "core/string_ops.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "platform/archive.h"
#include "sequences/sequence.h"

KV_IMPLEMENT_SERIAL(CAlarm, CTreeItem, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CAlarmEvent, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr uint32_t kAlarmVersion = 5;

// Rgb(255, 166, 0) gives 0x00A6FF. An argument above 255 would spill into the next channel.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

struct SPriority {
    const char* text;
    uint32_t color;
};
// Indexed by priority code minus 1, so the order must follow EAlarmPriority.
constexpr std::array<SPriority, 4> kPriorities = {{
    {"Log", Rgb(107, 148, 250)},
    {"Advisory", Rgb(255, 255, 0)},
    {"Warning", Rgb(255, 166, 0)},
    {"Critical", Rgb(255, 0, 0)},
}};

bool IsKnownPriority(int32_t priority) { return priority >= kAlarmLog && priority <= kAlarmCritical; }

// The looping sound's level: Warning asks for 1, everything above it for 2.
int32_t SoundLevel(int32_t priority) { return priority == kAlarmWarning ? 1 : 2; }

// Old documents stored the name of a sequence to start in place of event code.
std::string StartSequenceCode(const std::string& name) {
    // "Flush" becomes beginseq(Flush); an empty name stays empty, so no call is made up for it.
    return name.empty() ? name : "beginseq(" + name + ")";
}

std::string ReadByteText(CArchive& ar) {
    CByteString bytes;
    bytes.Serialize(ar);
    return bytes.GetSize() > 0 ? bytes.ToString() : std::string();
}

} // namespace

std::string PriorityToText(int32_t priority) {
    return IsKnownPriority(priority) ? kPriorities[static_cast<size_t>(priority - 1)].text : "";
}

int32_t PriorityFromText(const std::string& text) {
    for (int32_t code = kAlarmLog; code < kAlarmCritical; ++code)
        if (IsSameName(text, kPriorities[static_cast<size_t>(code - 1)].text)) return code;
    return kAlarmCritical;
}

uint32_t PriorityColor(int32_t priority) {
    return kPriorities[static_cast<size_t>(IsKnownPriority(priority) ? priority - 1 : kAlarmCritical - 1)].color;
}

// --- CAlarm ----------------------------------------------------------------------------------

CAlarm::CAlarm() {
    for (auto& runner : m_runners) {
        runner = std::make_unique<CSequence>();
        runner->SetNoStatus(1);
    }
    // An archive of version 1 holds no sound, so a new alarm read from one keeps this setting.
    Sound = GetRegistryString("DefaultCriticalSound", "", "");
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CAlarm& a) {
        t.AddVariable("strCondition", kMemberText, &a.Condition, 1, 1, 1, 1);
        t.AddVariable("strResetCondition", kMemberText, &a.ResetCondition, 1, 1, 1, 1);
        t.AddVariable("strDescription", kMemberText, &a.Description, 1, 1, 1, 1);
        t.AddVariable("strHelp", kMemberText, &a.Help, 1, 1, 1, 1);
        t.AddVariable("Enabled", kMemberFlag, &a.Enabled, 1, 1, 1, 1);
        t.AddVariable("strSound", kMemberText, &a.Sound, 1, 1, 1, 1);
        t.AddVariable("TimeFired", kMemberDouble, &a.TimeFired, 1, 0, 1, 1);
        t.AddVariable("TimeReset", kMemberDouble, &a.TimeReset, 1, 0, 1, 1);
        t.AddVariable("TimeAck", kMemberDouble, &a.TimeAck, 1, 0, 1, 1);
        t.AddVariable("Fired", kMemberFlag, &a.Fired, 1, 0, 1, 1);
        t.AddVariable("Acked", kMemberFlag, &a.Acked, 1, 0, 1, 1);
        t.AddVariable("Condition", kMemberText, &a.Condition, 1, 1, 0, 0);
        t.AddVariable("ResetCondition", kMemberText, &a.ResetCondition, 1, 1, 0, 0);
        t.AddVariable("Description", kMemberText, &a.Description, 1, 1, 0, 0);
        t.AddVariable("Help", kMemberText, &a.Help, 1, 1, 0, 0);
        t.AddVariable("Sound", kMemberText, &a.Sound, 1, 1, 0, 0);
    });
    UseClassMembers(members);
}

CAlarm::~CAlarm() {
    ClearCompiled();
}

void CAlarm::ResetToDefaults() {
    Enabled = 1;
    Priority = kAlarmCritical;
    Fired = 0;
    Acked = 1;
    TimeFired = TimeReset = TimeAck = 0;
    Condition.clear();
    ResetCondition.clear();
    Description.clear();
    Help.clear();
    FireEventCode.clear();
    ResetEventCode.clear();
    AckEventCode.clear();
    Sound = GetRegistryString("DefaultCriticalSound", "", "");
    // Holds looks only at whether a list is empty, so code compiled from the old texts would go on
    // being evaluated.
    ClearCompiled();
}

void CAlarm::ClearCompiled() {
    DeleteFormulaItems(m_condition);
    DeleteFormulaItems(m_resetCondition);
    m_bStale.store(false, std::memory_order_relaxed);
}

void CAlarm::DropStaleCode() {
    // The plain load spares the usual check an atomic write. The flag is cleared before the lists
    // are freed, so a member write landing in between marks them stale again for the next check.
    if (m_bStale.load(std::memory_order_acquire) && m_bStale.exchange(false, std::memory_order_acq_rel)) {
        DeleteFormulaItems(m_condition);
        DeleteFormulaItems(m_resetCondition);
    }
}

void CAlarm::OnMemberChanged() {
    m_bStale.store(true, std::memory_order_release);
}

// A filled list is reused without a look at the text, which is why the checks call DropStaleCode
// first. A failed evaluation or a result without rows counts as not holding. Negative numbers and
// fractions hold: -1 and 0.5 both do.
bool CAlarm::Holds(const std::string& text, CFormulaList& code) {
    if (code.empty()) {
        std::string error;
        if (!CompileExpression(text, code, error)) return false;
    }
    if (!EvaluateFormulaInDocument(&code, nullptr, m_result, nullptr)) return false;
    if (m_result.GetRows() == 0) return false;
    return m_result.GetNumber() != 0;
}

// A failed call still lets the transition happen, so broken event code cannot hold an alarm back.
// A result without rows is no veto either.
bool CAlarm::RunEvent(EEvent event, const std::string& code, const std::string& context) {
    std::string error;
    CValue result;
    if (!m_runners[event]->CallSynchronous(code, &error, nullptr, &result, this, context)) {
        if (!error.empty()) PostAlert(error);
        return true;
    }
    if (result.GetRows() == 0) return true;
    // 0.5 and -0.9 truncate to 0 and veto, 1 does not; an infinite or NaN result lets the
    // transition go on.
    const double number = result.GetNumber();
    // A returned 0 (truncated toward zero) vetoes the transition.
    return !(std::isfinite(number) && std::trunc(number) == 0);
}

// The callers pass one non-zero time and two zeros, which tells ApplyEvent at the other end which
// transition took place. Without a document only the tree refresh is asked for.
void CAlarm::Announce(double timeFired, double timeReset, double timeAck) {
    QueueTreeUpdate();
    CControlDoc* doc = nullptr;
    if (GetDocument(doc))
        doc->GetBroadcaster().Send(std::make_unique<CAlarmEvent>(GetName(), timeFired, timeReset, timeAck), 0);
}

// Fired stays 1 until a reset, so a condition that keeps holding fires once. Nothing is changed
// before the veto is known: a vetoed alarm is still unfired, and the next check evaluates its
// condition and runs the event code again.
int CAlarm::CheckFire() {
    if (!Enabled || Fired) return 0;
    DropStaleCode();
    if (!Holds(Condition, m_condition)) return 0;
    if (!RunEvent(kFireEvent, FireEventCode, GetName())) return 0;
    Fired = 1;
    Acked = Priority == kAlarmLog ? 1 : 0;
    TimeFired = GetClockTime();
    TimeAck = 0;
    TimeReset = 0;
    if (Priority > kAlarmAdvisory) PlaySound();
    Announce(TimeFired, 0, 0);
    return 1;
}

// Acked is left alone, so an alarm can reset while still unacknowledged. The sound is not stopped
// here but in Acknowledge.
int CAlarm::CheckReset() {
    if (!Enabled || !Fired) return 0;
    DropStaleCode();
    if (!Holds(ResetCondition, m_resetCondition)) return 0;
    if (!RunEvent(kResetEvent, ResetEventCode, "")) return 0;
    Fired = 0;
    TimeReset = GetClockTime();
    Announce(0, TimeReset, 0);
    return 1;
}

// Fired is not asked for, so an alarm that has already reset can still be acknowledged; a disabled
// one cannot.
int CAlarm::Acknowledge() {
    if (!Enabled || Acked) return 0;
    if (!RunEvent(kAckEvent, AckEventCode, "")) return 0;
    Acked = 1;
    TimeAck = GetClockTime();
    StopSound();
    Announce(0, 0, TimeAck);
    return 1;
}

// A time of 0 means the event does not carry that transition: (0, 45000.5, 0) changes TimeReset
// and Fired alone. The fire block must come first because it clears the other two times. Nothing
// is announced here, so a received event is not broadcast again.
void CAlarm::ApplyEvent(double timeFired, double timeReset, double timeAck) {
    if (timeFired != 0) {
        TimeFired = timeFired;
        TimeAck = 0;
        TimeReset = 0;
        Acked = Priority == kAlarmLog ? 1 : 0;
        Fired = 1;
        if (Priority > kAlarmAdvisory) PlaySound();
    }
    if (timeReset != 0) {
        TimeReset = timeReset;
        Fired = 0;
    }
    if (timeAck != 0) {
        TimeAck = timeAck;
        Acked = 1;
        StopSound();
    }
}

void CAlarm::PlaySound() {
    if (!Sound.empty()) SetAlarmSound(Sound, SoundLevel(Priority));
}

void CAlarm::StopSound() {
    ClearAlarmSound();
}

void CAlarm::UpdateTreeItem() {
    // The state changes in the check passes, which hold the list lock.
    auto* list = dynamic_cast<CAlarmList*>(GetTreeParent());
    if (!list) return;
    CSingleLock listLock(&list->m_lock, true);
    CSingleLock lock(&m_lock, true);
    PlaceNode(GetName(), Fired == 1 ? 15 : 12, list, false);
}

void CAlarm::SetName(const std::string& name) {
    const bool changed = GetName() != name;
    CTreeItem::SetName(name);
    if (!changed) return;
    if (auto* list = dynamic_cast<CAlarmList*>(GetTreeParent())) list->NoteRenamed();
}

void CAlarm::CopyFrom(CAlarm& other) {
    if (&other == this) return;
    // Each alarm's lock alone, in turn (their Serialize take them): two alarms' locks are
    // never held together, so copies in both directions cannot deadlock.
    CopyObjectData(&other, this);
}

void CAlarm::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << kAlarmVersion << GetName() << Condition << Description << Help << Priority << ResetCondition
           << Enabled;
        ar << static_cast<uint32_t>(ReservedTexts.size());
        for (const std::string& text : ReservedTexts)
            ar << text;
        ar << Sound << TimeAck << TimeFired << TimeReset << Fired << Acked;
        ar.WriteString(ScrambleText(FireEventCode, ScrambleKeys::kAlarmEvent));
        ar.WriteString(ScrambleText(ResetEventCode, ScrambleKeys::kAlarmEvent));
        ar.WriteString(ScrambleText(AckEventCode, ScrambleKeys::kAlarmEvent));
        return;
    }

    // Version 1 ends after the reserved texts; 2 adds the sound, times and flags, 3 the fire and
    // reset code, 4 the acknowledge code, and 5 scrambles all three codes.
    uint32_t version = 0;
    ar >> version;
    std::string name = ar.ReadString();
    ar >> Condition >> Description >> Help >> Priority >> ResetCondition >> Enabled;
    uint32_t count = 0;
    ar >> count;
    std::vector<std::string> reserved;
    // Texts are taken as their bytes arrive: a count larger than the archive fails at its end.
    for (uint32_t i = 0; i < count; ++i)
        reserved.push_back(ar.ReadString());
    // Swapped in only once all texts are read, so a failure midway leaves the old ones in place.
    ReservedTexts.swap(reserved);
    SetName(name);
    if (version >= 2) ar >> Sound >> TimeAck >> TimeFired >> TimeReset >> Fired >> Acked;
    if (version >= 3 && version <= 5) {
        FireEventCode = ReadByteText(ar);
        ResetEventCode = ReadByteText(ar);
        if (version >= 4) AckEventCode = ReadByteText(ar);
    } else if (version >= 6) {
        ar >> FireEventCode >> ResetEventCode >> AckEventCode;
    }
    if (version <= 3) {
        FireEventCode = StartSequenceCode(FireEventCode);
        ResetEventCode = StartSequenceCode(ResetEventCode);
    }
    // The texts were replaced without OnMemberChanged, so the conditions compiled from the old
    // ones must go here.
    ClearCompiled();
    if (version >= 5) {
        FireEventCode = UnscrambleText(FireEventCode, ScrambleKeys::kAlarmEvent);
        ResetEventCode = UnscrambleText(ResetEventCode, ScrambleKeys::kAlarmEvent);
        AckEventCode = UnscrambleText(AckEventCode, ScrambleKeys::kAlarmEvent);
    }
}

// --- CAlarmEvent -------------------------------------------------------------------------------

CAlarmEvent::CAlarmEvent() = default;

CAlarmEvent::CAlarmEvent(const std::string& name, double timeFired, double timeReset, double timeAck)
    : Name(name), TimeFired(timeFired), TimeReset(timeReset), TimeAck(timeAck) {}

CAlarmEvent::~CAlarmEvent() = default;

void CAlarmEvent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{1} << Name << TimeFired << TimeReset << TimeAck;
        return;
    }
    uint32_t version = 0;
    ar >> version >> Name >> TimeFired >> TimeReset >> TimeAck;
}

void CAlarmEvent::ShowContextMenu(void*, int, int) {}

void CAlarmEvent::ApplyReceived(CConnection* connection) {
    CControlDoc* doc = nullptr;
    if (!connection || !GetDocument(doc)) return;
    // Document lock, then connection lock, then the list lock inside ApplyAlarmEvent. Another
    // order could deadlock with threads that follow this one.
    CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
    CSingleLock connectionLock(&connection->GetLock(), true);
    connection->GetAlarmList().ApplyAlarmEvent(Name, TimeFired, TimeReset, TimeAck);
}
