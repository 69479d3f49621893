/*
 * Implements the outer side of a PID loop: its name, stored record, script members, tree node and
 * default graph. Name, settings and running state live in a shared CPIDCore, guarded by the core's
 * lock, and the calls that run or tune the loop are handed to it. Script access to plain members
 * happens under that lock, while function members are entered without it. Loading collects the
 * settings in a copy, installs them after the last read and then asks the core to recompile.
 */
#include "alarms/pid.h"

#include <utility>

#include "alarms/pid_list.h"
#include "core/number_format.h"
#include "core/scrambler.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CPID, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

// Help texts of the autotune functions.
constexpr int32_t kIdsStartAutoTuneHelp = 60904;
constexpr int32_t kIdsStopAutoTuneHelp = 60905;
// "AutoTune already running", the relay-height message, "AutoTune not running".
constexpr int kIdsAutoTuneRunning = 60739;
constexpr int kIdsNoRelayHeight = 60740;
constexpr int kIdsAutoTuneNotRunning = 60741;

// Colours of the default graph's traces (red in the low byte).
constexpr uint32_t kPVColor = 0x00C800; // green
constexpr uint32_t kSPColor = 0xC80000; // blue
constexpr uint32_t kOVColor = 0x0000C8; // red

} // namespace

CPID::CPID() : m_core(std::make_shared<CPIDCore>()), m_graph(std::make_unique<CGraphComponent>()) {
    // A plain pointer back to this object, while the core itself is held by shared_ptr and lives
    // on as long as anyone else holds it.
    m_core->Owner = this;
    // The members point into the shared state, so each loop registers its own.
    SPIDSettings& s = m_core->Settings;
    // The registered addresses lie inside the core's Settings object. That object must stay in
    // place for the life of the loop: new settings are assigned into it, never put in its stead.
    const std::pair<const char*, double*> gains[] = {
        {"P", &s.P},         {"I", &s.I},           {"D", &s.D},           {"SPMax", &s.SPMax},
        {"SPMin", &s.SPMin}, {"OutMax", &s.OutMax}, {"OutMin", &s.OutMin}, {"IntLimit", &s.IntLimit}};
    for (const auto& [name, target] : gains)
        AddVariable(name, kMemberDouble, target, 1, 1, 1, 1);
    AddVariable("PIDType", kMemberUnsigned, &s.PIDType, 1, 1, 1, 1);
    AddVariable("ReverseActing", kMemberFlag, &s.ReverseActing, 1, 1, 1, 1);
    AddVariable("LoopInterval", kMemberDouble, &s.LoopInterval, 1, 1, 1, 1);
    AddVariable("HistoryLength", kMemberUnsigned, &s.HistoryLength, 1, 1, 1, 1);
    AddVariable("Running", kMemberFlag, &m_core->Running, 1, 0, 1, 1);
    AddVariable("AutoTune_P", kMemberDouble, &m_core->AutoTune_P, 1, 0, 1, 1);
    AddVariable("AutoTune_D", kMemberDouble, &m_core->AutoTune_D, 1, 0, 1, 1);
    AddVariable("AutoTune_I", kMemberDouble, &m_core->AutoTune_I, 1, 0, 1, 1);
    AddFunction("StartAutoTune", kIdsStartAutoTuneHelp, &CPID::StartAutoTuneMember, this, 1, 0, 0, 1);
    AddFunction("StopAutoTune", kIdsStopAutoTuneHelp, &CPID::StopAutoTuneMember, this, 1, 0, 0, 1);
    // The three histories share one handler that needs a number: 0 for PV, 1 for SP, 2 for OV.
    // Each lambda adds its number and captures nothing; the loop arrives through owner, which is
    // the this pointer given at registration.
    AddFunction(
        "PVHistory", kNoMemberHelp,
        [](CChannelSpecifier& spec, CValue& value, std::string&, void* owner, int isAssignment) {
            return HistoryMember(0, spec, value, owner, isAssignment);
        },
        this, 1, 0, 1, 1);
    AddFunction(
        "SPHistory", kNoMemberHelp,
        [](CChannelSpecifier& spec, CValue& value, std::string&, void* owner, int isAssignment) {
            return HistoryMember(1, spec, value, owner, isAssignment);
        },
        this, 1, 0, 1, 1);
    AddFunction(
        "OVHistory", kNoMemberHelp,
        [](CChannelSpecifier& spec, CValue& value, std::string&, void* owner, int isAssignment) {
            return HistoryMember(2, spec, value, owner, isAssignment);
        },
        this, 1, 0, 1, 1);
}

CPID::~CPID() {
    // Comes before the members are destroyed, while the core still has this object's reference.
    // After it, the core goes away only if no other reference is left.
    m_core->ReleaseThread();
}

void CPID::SetName(const std::string& name) {
    bool changed = false;
    {
        // Serialize calls this with the lock already held, so the lock must let its own thread
        // enter again. The core's copy and the base class's copy of the name change under one hold
        // and stay equal.
        CSingleLock guard(&m_core->lock, true);
        changed = m_core->Name != name;
        m_core->Name = name;
        CBroadcastable::SetName(name);
    }
    // The list is told only of a real change; setting the same name again leaves it alone.
    if (changed)
        if (auto* list = dynamic_cast<CPIDList*>(GetTreeParent())) list->NoteRenamed();
}

std::string CPID::GetName() const {
    CSingleLock guard(&m_core->lock, true);
    return m_core->Name;
}

void CPID::UpdateTreeItem() {
    // Name and Running are read under one hold, so the node shows a pair that belongs together.
    CSingleLock guard(&m_core->lock, true);
    PlaceNode(m_core->Name, m_core->Running ? 13 : 14, GetTreeParent(), false);
}

// --- Archive ---------------------------------------------------------------------------------

void CPID::Serialize(CArchive& ar) {
    CPIDCore& core = *m_core;
    CSingleLock guard(&core.lock, true);
    if (ar.IsStoring()) {
        const SPIDSettings& s = core.Settings;
        // The order of these fields is the file format, and the loading branch must read them in
        // the same order. A new field needs a higher kArchiveVersion and a matching version test
        // there, or older records would be read out of step.
        ar << kArchiveVersion << core.Name;
        ar << s.P << s.I << s.D << s.SPMax << s.SPMin << s.OutMax << s.OutMin;
        ar << s.PVExpression << s.SPExpression;
        ar << std::string(); // the output name of the oldest versions
        ar << s.LoopInterval << s.ReverseActing << s.HistoryLength;
        ar.WriteString(s.OutputChannel);
        // The scrambled script may hold zero bytes; the text form keeps every byte.
        ar.WriteString(ScrambleText(s.EventScript, ScrambleKeys::kPidScript));
        ar << s.ResetOnStart << s.ResetOnSPChange;
        m_graph->Serialize(ar);
        ar << static_cast<uint32_t>(s.AutoStart);
        ar << s.IntLimit << s.PIDType;
        return;
    }

    // Settings a version does not carry keep their values; nothing changes until the
    // record has been read up to the graph.
    SPIDSettings s = core.Settings;
    uint32_t version = 0;
    std::string name;
    ar >> version >> name;
    ar >> s.P >> s.I >> s.D >> s.SPMax >> s.SPMin >> s.OutMax >> s.OutMin;
    ar >> s.PVExpression >> s.SPExpression;
    // Read for every version to keep the position in the archive, but used only below version 3.
    // Later records carry the output channel after the history length.
    std::string output = ar.ReadString();
    if (version < 3) s.OutputChannel = std::move(output);
    ar >> s.LoopInterval >> s.ReverseActing;
    // For example, a version 2 record takes its output channel from the string above and its
    // history length here, and ends there. Event script, reset flags, AutoStart, IntLimit and
    // PIDType keep their present values, and the default graph is built.
    if (version >= 2) ar >> s.HistoryLength;
    if (version >= 3) s.OutputChannel = ar.ReadString();
    if (version >= 4) {
        std::string script = ar.ReadString();
        // Versions 4 to 8 hold the script as plain text, later ones in scrambled form. The key
        // must be the one used for storing.
        s.EventScript = version >= 9 ? UnscrambleText(script, ScrambleKeys::kPidScript) : std::move(script);
    }
    if (version >= 5) ar >> s.ResetOnStart >> s.ResetOnSPChange;
    if (version >= 6) m_graph->Serialize(ar);
    if (version >= 7) {
        uint32_t autoStart = 0;
        ar >> autoStart;
        s.AutoStart = static_cast<int32_t>(autoStart);
    }
    if (version >= 8) ar >> s.IntLimit >> s.PIDType;

    // Goes through SetName so that the base class's copy and the list learn the loaded name too.
    SetName(name);
    // Assigned in place, so the member addresses registered in the constructor stay valid.
    core.Settings = std::move(s);
    // Older records have no graph. The default one must wait until name and settings are
    // installed, as its trace names and axis limits come from them.
    if (version < 6) BuildDefaultGraph();
    core.SetHistoryLength(core.Settings.HistoryLength);
    // The expressions and the event script may have changed with the record.
    OnMemberChanged();
}

// --- Script members --------------------------------------------------------------------------

void CPID::OnMemberChanged() {
    // Only raises a flag and compiles nothing, so it can be called with the loop's lock held, as
    // Serialize does.
    m_core->Recompile.store(true);
}

bool CPID::NamesHandler(CChannelSpecifier& spec) const {
    // Looks ahead at the next segment and restores the index, so that the base class parses from
    // the same place. "PVHistory" is a function and gives true; "P" is a variable and gives false,
    // as does an unknown name.
    const int32_t at = spec.GetSegmentIndex();
    std::string segment;
    spec.GetNextSegment(segment);
    spec.SetSegmentIndex(at);
    const SExposerMember* member = FindMember(segment);
    return member && (member->kind == kMemberFunction || member->kind == kMemberProperty);
}

int CPID::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // Handlers run without the loop's lock because they may evaluate script expressions that need
    // the document's lock. They take the loop's lock themselves where they need it.
    if (NamesHandler(spec)) return CBroadcastable::SetMember(spec, value, error);
    CSingleLock guard(&m_core->lock, true);
    return CBroadcastable::SetMember(spec, value, error);
}

int CPID::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (NamesHandler(spec)) return CBroadcastable::GetMember(spec, value, error);
    // Held over the whole read, so a plain member cannot change under the lock while its value is
    // fetched.
    CSingleLock guard(&m_core->lock, true);
    return CBroadcastable::GetMember(spec, value, error);
}

int CPID::HistoryMember(int which, CChannelSpecifier& spec, CValue& value, void* owner, int isAssignment) {
    // An assignment is accepted and changes nothing.
    if (isAssignment) return 1;
    // The core fills a local value, and the script's index is applied to that, so the stored
    // history is not touched by the selection.
    CValue history;
    static_cast<CPID*>(owner)->m_core->GetHistory(which, history);
    // An empty history reads as a cleared value and counts as success; the index is not applied to
    // it.
    if (history.GetRows() == 0) {
        value.Clear();
        return 1;
    }
    history.ApplySubset(&spec, value);
    return 1;
}

int CPID::StartAutoTuneMember(CChannelSpecifier& spec, CValue&, std::string& error, void* owner,
                              int isAssignment) {
    if (isAssignment) return 0;
    CPIDCore& core = *static_cast<CPID*>(owner)->m_core;
    {
        CSingleLock guard(&core.lock, true);
        // Tested before the height is evaluated, so a call during a running tune gets its message
        // without running the script's expression.
        if (core.AutoTuneActive) return SetErrorTextFromResource(kIdsAutoTuneRunning, error);
    }
    // The height is evaluated without the loop's lock: it may need the document's.
    CValue height;
    if (!spec.EvaluateIndex(0, 0, height, nullptr, nullptr, &error)) return 0;
    const double relayHeight = height.GetNumber();
    // Only a height of exactly 0 is refused here; a negative one is passed on to the core.
    if (relayHeight == 0) return SetErrorTextFromResource(kIdsNoRelayHeight, error);
    core.StartAutoTune(relayHeight);
    return 1;
}

int CPID::StopAutoTuneMember(CChannelSpecifier&, CValue&, std::string& error, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    CPIDCore& core = *static_cast<CPID*>(owner)->m_core;
    // Test and clearing share one hold of the lock, so the tuning cannot end between them and a
    // call that finds none running gets the message.
    CSingleLock guard(&core.lock, true);
    if (!core.AutoTuneActive) return SetErrorTextFromResource(kIdsAutoTuneNotRunning, error);
    core.AutoTuneActive = 0;
    return 1;
}

// --- Running -----------------------------------------------------------------------------------

void CPID::Start() {
    // This and the following calls up to RunPass take no lock here and keep nothing in this
    // object; they pass arguments and results through unchanged.
    m_core->Start();
}

int CPID::Stop() {
    return m_core->Stop();
}

void CPID::StopThread() {
    m_core->StopThread();
}

void CPID::SendStatus() {
    m_core->SendStatus();
}

void CPID::SetHistoryLength(uint32_t n) {
    m_core->SetHistoryLength(n);
}

void CPID::StartAutoTune(double height) {
    m_core->StartAutoTune(height);
}

void CPID::StopAutoTune() {
    m_core->StopAutoTune();
}

void CPID::AcceptAutoTune() {
    m_core->AcceptAutoTune();
}

uint32_t CPID::RunPass(double now) {
    return m_core->RunPass(now);
}

void CPID::BuildDefaultGraph() {
    std::string prefix;
    std::string spMin, spMax, outMin, outMax;
    {
        // Name and limits are copied under the lock, and this hold ends before the graph is
        // changed.
        CSingleLock guard(&m_core->lock, true);
        const SPIDSettings& s = m_core->Settings;
        prefix = "PID." + m_core->Name + ".";
        spMin = FormatNumber(s.SPMin);
        spMax = FormatNumber(s.SPMax);
        outMin = FormatNumber(s.OutMin);
        outMax = FormatNumber(s.OutMax);
    }
    // Clearing first lets the method run again without doubling the traces.
    m_graph->RemoveAllTraces();
    // The trace names must match the members registered in the constructor: a loop named Heater
    // gives "PID.Heater.PVHistory". PV and SP share the left axis and the setpoint limits, so they
    // can be compared directly; the output has its own axis and limits on the right.
    m_graph->CreateTrace(prefix + "PVHistory", "Time", kPVColor, "LeftAxis1", spMin, spMax, 0);
    m_graph->CreateTrace(prefix + "SPHistory", "Time", kSPColor, "LeftAxis1", spMin, spMax, 0);
    m_graph->CreateTrace(prefix + "OVHistory", "Time", kOVColor, "RightAxis1", outMin, outMax, 0);
}
