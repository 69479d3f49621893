/*
 * Holds the PID loops of one connection in an owned array and lets callers find, change, start and
 * stop them by name. Lookups go through IndexOf and a name index beside the array, so code that
 * adds or erases a loop must also tell the index. Start, stop and autotune requests meet in
 * ActOnLoop, which acts on the loop here or sends a command to the peer. The peer's running state
 * comes back as a status record, whose ApplyReceived ends in SetRunningByName. Whole lists travel
 * through Serialize, which merges into the loops already present.
 */
#include "alarms/pid_list.h"

#include "channels/v_connection.h"
#include "core/number_format.h"
#include "core/object_clone.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/remote_commands.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CPIDList, CBroadcastable, VERSIONABLE_SCHEMA | 2)
KV_IMPLEMENT_SERIAL(CPIDStatus, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

// "Stopped", "RUNNING", "RUNNING: SP = %s, PV = %s, Output = %s"
constexpr int kIdsStopped = 60654;
constexpr int kIdsRunning = 60655;
constexpr int kIdsRunningValues = 60742;

// Only spaces at the end go: "Flow 1  " becomes "Flow 1", a tab stays, and a name of nothing but
// spaces becomes empty, which AddByName refuses.
std::string WithoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The pattern with each "%s" replaced by the next text, in order.
std::string FillPattern(const std::string& pattern, const std::vector<std::string>& texts) {
    // With the texts "5" and "7", "SP = %s, PV = %s" becomes "SP = 5, PV = 7". Inserted text is
    // not scanned again, so a "%s" inside a value stays as it is.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Once the texts are used up, a further "%s" is copied literally. The length test keeps a
        // lone "%" at the end from reading past the pattern.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next < texts.size()) {
            out += texts[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

bool IsLocal(const CConnection& connection) {
    return IsSameName(connection.GetName(), "Local");
}

} // namespace

CPIDList::CPIDList() {
    SetName("PID");
    // The static table is built once, by the first list constructed; later lists only attach to it
    // in UseClassMembers.
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CPIDList& l) {
        t.AddVariable("PID", kMemberChildArray, &l.m_children, 1, 1, 1, 1);
    });
    UseClassMembers(members);
}

CPIDList::~CPIDList() = default;

// Neither locks nor checks the range: the index must be below GetChildCount, and the list lock
// must be held for as long as the loop is used.
CExposer* CPIDList::CChildren::GetChildAt(size_t index) const {
    return m_list.m_loops[index].get();
}

// The lock covers only the search. A caller that goes on using the loop needs its own hold on the
// list, as SetMember and GetMember have.
CExposer* CPIDList::CChildren::FindChildNamed(const std::string& name) const {
    CSingleLock lock(&m_list.m_lock, true);
    const int index = m_list.IndexOf(name);
    return index < 0 ? nullptr : m_list.m_loops[static_cast<size_t>(index)].get();
}

int CPIDList::IndexOf(const std::string& name) const {
    return m_index.Find(name, m_loops.size(), [this](size_t i) { return m_loops[i]->GetName(); });
}

// Takes the name as given, without trimming or a duplicate check; both callers look it up first.
// The returned reference outlives a growing array because the loops themselves are on the heap.
CPID& CPIDList::Append(const std::string& name) {
    auto loop = std::make_unique<CPID>();
    loop->SetName(name);
    loop->SetTreeParent(this);
    m_loops.push_back(std::move(loop));
    // The index is told the position just filled, so this follows the push: the third loop is
    // noted at 2.
    m_index.Added(name, m_loops.size() - 1);
    return *m_loops.back();
}

size_t CPIDList::GetCount() {
    CSingleLock lock(&m_lock, true);
    return m_loops.size();
}

// --- Archive and exchange between instances ---------------------------------------------------

void CPIDList::Serialize(CArchive& ar) {
    // Reading is mark and sweep. With loops A and B here and B and C in the archive, both are
    // marked stale, B is read in place, C is appended and A is erased. Surviving loops keep their
    // old order, whatever the order in the archive.
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << uint32_t{1} << static_cast<uint32_t>(m_loops.size());
        for (const auto& loop : m_loops) {
            ar << loop->GetName();
            loop->Serialize(ar);
        }
        return;
    }
    // The version is read to step past it; the reading below is the same for any value.
    uint32_t version = 0;
    uint32_t count = 0;
    ar >> version >> count;
    for (const auto& loop : m_loops)
        loop->SetStaleMark(1);
    // Loops are made only as their records arrive: a count larger than the archive fails
    // at the end of the data.
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = ar.ReadString();
        // A name that occurs twice in the archive finds the loop made by its first record, so the
        // second record is read over it and no duplicate appears.
        const int index = IndexOf(name);
        CPID& loop = index >= 0 ? *m_loops[static_cast<size_t>(index)] : Append(name);
        loop.Serialize(ar);
        // Clearing the mark is what saves the loop from the sweep below, so it must happen for
        // appended and existing loops alike.
        loop.SetStaleMark(0);
    }
    // Runs from the back so that an erase moves only loops already checked. Testing before the
    // decrement also ends the unsigned count properly at 0 and skips an empty list.
    for (size_t i = m_loops.size(); i-- > 0;)
        if (m_loops[i]->GetStaleMark()) {
            m_loops.erase(m_loops.begin() + static_cast<std::ptrdiff_t>(i));
            m_index.Invalidate();
        }
}

void CPIDList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetPIDList(*this); });
}

void CPIDList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetPIDList(*this); });
}

int CPIDList::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // Held around the whole base call, so that no other thread can remove or add a loop between
    // finding it and reading or writing its member.
    CSingleLock lock(&m_lock, true);
    return CBroadcastable::SetMember(spec, value, error);
}

int CPIDList::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&m_lock, true);
    return CBroadcastable::GetMember(spec, value, error);
}

// --- Loops by name ------------------------------------------------------------------------------

int CPIDList::FindByName(const std::string& name, CPID*& loop) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name);
    // On a miss the caller's pointer is left untouched, so the return value must be checked before
    // using it.
    if (index < 0) return 0;
    loop = m_loops[static_cast<size_t>(index)].get();
    return 1;
}

int CPIDList::AddByName(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    // The duplicate test uses the trimmed name: with "Tank" in the list, adding "tank  " answers
    // 0.
    const std::string trimmed = WithoutTrailingBlanks(name);
    if (trimmed.empty() || IndexOf(trimmed) >= 0) return 0;
    Append(trimmed).BuildDefaultGraph();
    return 1;
}

int CPIDList::RemoveByName(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name);
    if (index < 0) return 0;
    m_loops.erase(m_loops.begin() + index);
    // The erase moves every later loop down one place, so the positions in the index no longer
    // hold.
    m_index.Invalidate();
    return 1;
}

int CPIDList::DuplicateByName(const std::string& source, const std::string& newName) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(source);
    if (index < 0 || IndexOf(newName) >= 0) return 0;
    CPID* made = nullptr;
    if (!CloneObject(m_loops[static_cast<size_t>(index)].get(), made)) return 0;
    // The clone arrives as a raw pointer. Owning it at once means it is freed if a later step
    // throws before it joins the array.
    std::unique_ptr<CPID> copy(made);
    copy->SetName(newName);
    copy->SetTreeParent(this);
    // Follows SetName, as in AddByName and RenameByName, so the graph is built for a loop that
    // already has its final name.
    copy->BuildDefaultGraph();
    m_loops.push_back(std::move(copy));
    m_index.Added(newName, m_loops.size() - 1);
    return 1;
}

int CPIDList::RenameByName(const std::string& oldName, const std::string& newName) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(WithoutTrailingBlanks(oldName));
    if (index < 0) return 0;
    CPID& loop = *m_loops[static_cast<size_t>(index)];
    // No index call is needed here, because SetName reports the change through NoteRenamed. If the
    // new name is already in use, lookups give the first loop in the array.
    loop.SetName(WithoutTrailingBlanks(newName));
    loop.BuildDefaultGraph();
    return 1;
}

int CPIDList::OpenByName(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name);
    if (index < 0) return 0;
    CPID& loop = *m_loops[static_cast<size_t>(index)];
    loop.SetTreeParent(this);
    loop.OpenView();
    return 1;
}

int CPIDList::CopyByName(const std::string& name, CPID& target) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name);
    if (index < 0) return 0;
    // The copy's own result is passed on, so 0 can mean a failed copy as well as an unknown name.
    return CopyObjectData(m_loops[static_cast<size_t>(index)].get(), &target);
}

int CPIDList::SetFromObject(const std::string& name, CPID& source) {
    CSingleLock lock(&m_lock, true);
    int index = IndexOf(name);
    if (index >= 0) return CopyObjectData(&source, m_loops[static_cast<size_t>(index)].get());
    // AddByName takes the list lock again while this method holds it, so the lock has to be
    // re-entrant for one thread.
    if (!AddByName(name)) return 0;
    // AddByName stored the name without its trailing blanks, so the second search must use the
    // same trimmed form: "Flow " is listed as "Flow".
    index = IndexOf(WithoutTrailingBlanks(name));
    CPID& loop = *m_loops[static_cast<size_t>(index)];
    if (!CopyObjectData(&source, &loop)) return 0;
    // Set again after the copy, so that the new loop keeps the requested name whatever name the
    // source carried.
    loop.SetName(WithoutTrailingBlanks(name));
    return 1;
}

int CPIDList::GetNameList(std::vector<std::string>& names) {
    CSingleLock lock(&m_lock, true);
    CTreeItem* parent = GetTreeParent();
    if (!dynamic_cast<CConnection*>(parent)) return 0;
    if (dynamic_cast<CVConnection*>(parent)) return 1;
    for (const auto& loop : m_loops)
        names.push_back(loop->GetName());
    return 1;
}

int CPIDList::GetStatusByName(const std::string& name, int32_t& state, double& pv, double& sp, double& output,
                              double& effectP, double& effectI, double& effectD, double& integral) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name);
    if (index < 0) return 0;
    CPIDCore& core = m_loops[static_cast<size_t>(index)]->Core();
    // Taken after the list lock, as the lock order demands, and held through all the reads, so the
    // values belong together.
    CSingleLock loopLock(&core.lock, true);
    // Autotuning is tested first: a loop that is both tuning and running reports 2, not 1.
    state = core.AutoTuneActive ? 2 : core.Running ? 1 : 0;
    pv = core.LastCalcedPV;
    sp = core.LastCalcedSP;
    output = core.LastOutput;
    effectP = core.LastEffectP;
    effectI = core.LastEffectI;
    effectD = core.LastEffectD;
    integral = core.IntegralSum;
    return 1;
}

int CPIDList::GetAutoTuneState(const std::string& name, int32_t& active, double& p, double& i, double& d) {
    CPID* loop = nullptr;
    // FindByName has released the list lock when it returns, so the values below are read under
    // the loop's lock alone. The caller must keep the loop from being removed meanwhile.
    if (!FindByName(name, loop)) return 0;
    CPIDCore& core = loop->Core();
    CSingleLock loopLock(&core.lock, true);
    active = core.AutoTuneActive;
    p = core.AutoTune_P;
    i = core.AutoTune_I;
    d = core.AutoTune_D;
    return 1;
}

// Only stores the flag; it calls neither Start nor Stop. That suits the copy of a loop that runs
// in another instance. Use StartByName or StopByName to make a loop work.
int CPIDList::SetRunningByName(const std::string& name, int32_t running) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name);
    if (index < 0) return 0;
    CPIDCore& core = m_loops[static_cast<size_t>(index)]->Core();
    bool changed = false;
    {
        // The inner scope frees the loop's lock before the tree update is queued. A record that
        // repeats the known state queues nothing.
        CSingleLock loopLock(&core.lock, true);
        changed = core.Running != running;
        core.Running = running;
    }
    if (changed) QueueTreeUpdate();
    return 1;
}

void CPIDList::GetStatusTexts(std::vector<std::string>& names, std::vector<std::string>& texts) {
    CSingleLock lock(&m_lock, true);
    for (const auto& loop : m_loops) {
        // Each pass adds one name and exactly one text, so the two lists stay in step if they were
        // equally long before.
        names.push_back(loop->GetName());
        CPIDCore& core = loop->Core();
        CSingleLock loopLock(&core.lock, true);
        // The running text reads element 0 of three histories, so a loop with any of them still
        // empty gets the plain running text instead.
        if (!core.Running) {
            texts.push_back(LoadStringResource(kIdsStopped));
        } else if (core.SPHistoryValues.empty() || core.OVHistoryValues.empty() ||
                   core.PVHistoryValues.empty()) {
            texts.push_back(LoadStringResource(kIdsRunning));
        } else {
            texts.push_back(
                FillPattern(LoadStringResource(kIdsRunningValues),
                            {FormatNumber(core.SPHistoryValues[0]), FormatNumber(core.PVHistoryValues[0]),
                             FormatNumber(core.OVHistoryValues[0])}));
        }
    }
}

void CPIDList::StartAllAuto() {
    CSingleLock lock(&m_lock, true);
    for (const auto& loop : m_loops) {
        int32_t autoStart = 0;
        {
            // The loop's lock is held only to read the setting and is free again when Start is
            // called.
            CSingleLock loopLock(&loop->Core().lock, true);
            autoStart = loop->Core().Settings.AutoStart;
        }
        if (autoStart) loop->Start();
    }
}

void CPIDList::StopAllThreads() {
    CSingleLock lock(&m_lock, true);
    for (const auto& loop : m_loops)
        loop->StopThread();
}

void CPIDList::SendAllStatus() {
    CSingleLock lock(&m_lock, true);
    for (const auto& loop : m_loops)
        loop->SendStatus();
}

// --- A connection's loops ---------------------------------------------------------------------

template <class Local, class Remote>
int CPIDList::ActOnLoop(const std::string& name, CConnection* connection, bool wholeCall, Local local,
                        Remote remote) {
    // wholeCall decides two things: whether trailing blanks are removed from the name, and whether
    // the list lock stays held while the action runs. Start, stop and toggle pass true; the
    // autotune calls pass false.
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(wholeCall ? WithoutTrailingBlanks(name) : name);
    if (index < 0 || !connection) return 0;
    CPID& loop = *m_loops[static_cast<size_t>(index)];
    // From here the loop is used without the list lock, so it stays valid only if the caller
    // prevents its removal, for example by holding the connection lock.
    if (!wholeCall) lock.Unlock();
    if (IsLocal(*connection)) {
        local(loop);
        return 1;
    }
    auto command = std::make_unique<CCommandPID>();
    // The command carries the listed loop's own name, not the caller's spelling, which may differ
    // in letter case or trailing blanks.
    command->m_strPID = loop.GetName();
    remote(loop, *command);
    // Ownership of the command passes to the connection. The answer 1 says the command was handed
    // over, not that the peer carried it out.
    connection->SendCommand(std::move(command), 0);
    return 1;
}

int CPIDList::StartByName(const std::string& name, CConnection* connection) {
    return ActOnLoop(
        name, connection, true, [](CPID& loop) { loop.Start(); },
        [](CPID&, CCommandPID& command) { command.m_bStart = 1; });
}

int CPIDList::StopByName(const std::string& name, CConnection* connection) {
    return ActOnLoop(
        name, connection, true, [](CPID& loop) { loop.Stop(); },
        [](CPID&, CCommandPID& command) { command.m_bStop = 1; });
}

int CPIDList::ToggleByName(const std::string& name, CConnection* connection) {
    // Locks only for the read, so the loop's lock is free again before Start or Stop is called.
    const auto running = [](CPID& loop) {
        CSingleLock loopLock(&loop.Core().lock, true);
        return loop.Core().Running != 0;
    };
    return ActOnLoop(
        name, connection, true,
        [&](CPID& loop) {
            if (running(loop))
                loop.Stop();
            else
                loop.Start();
        },
        [&](CPID& loop, CCommandPID& command) {
            // Decided from this instance's copy of the flag and sent as an explicit order: a copy
            // marked running gives m_bStart 0 and m_bStop 1. The peer is therefore never asked to
            // toggle, and a stale copy repeats a state instead of reversing it.
            const bool on = running(loop);
            command.m_bStart = on ? 0 : 1;
            command.m_bStop = on ? 1 : 0;
        });
}

// Capturing relayHeight by reference is enough, since ActOnLoop runs the chosen lambda before it
// returns. The name is searched as given, without trimming.
int CPIDList::StartAutoTuneByName(const std::string& name, double relayHeight, CConnection* connection) {
    return ActOnLoop(
        name, connection, false, [&](CPID& loop) { loop.StartAutoTune(relayHeight); },
        [&](CPID&, CCommandPID& command) {
            command.m_bAutotuneStart = 1;
            command.m_dRelayHeight = relayHeight;
        });
}

int CPIDList::StopAutoTuneByName(const std::string& name, CConnection* connection) {
    return ActOnLoop(
        name, connection, false, [](CPID& loop) { loop.StopAutoTune(); },
        [](CPID&, CCommandPID& command) { command.m_bAutotuneStop = 1; });
}

int CPIDList::AcceptAutoTuneByName(const std::string& name, CConnection* connection) {
    return ActOnLoop(
        name, connection, false, [](CPID& loop) { loop.AcceptAutoTune(); },
        [](CPID&, CCommandPID& command) { command.m_bAccept = 1; });
}

// --- Status records -------------------------------------------------------------------------------

CPIDStatus::CPIDStatus() = default;
CPIDStatus::~CPIDStatus() = default;

void CPIDStatus::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Reading below must take the fields in this same order, as nothing in the record marks
        // them.
        ar << uint32_t{1} << m_strPID << m_bRunning;
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_strPID >> m_bRunning;
}

void CPIDStatus::ApplyReceived(CConnection* connection) {
    CControlDoc* doc = nullptr;
    // Without a connection or an open document the record is dropped without any answer.
    if (!connection || !GetDocument(doc)) return;
    // Document first, then connection; SetRunningByName then takes the list's and the loop's lock,
    // which completes the order the list's locking rule sets.
    CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
    CSingleLock connectionLock(&connection->GetLock(), true);
    connection->GetPIDList().SetRunningByName(m_strPID, static_cast<int32_t>(m_bRunning));
}

void CPIDList::UpdateTreeItem() {
    if (!ShowsListNode(GetTreeParent())) return;
    CSingleLock lock(&m_lock, true);
    // The list's own node is placed before the loops refresh theirs, and each loop is given this
    // list as parent before its update.
    PlaceNode("PID:", 13, GetTreeParent(), true);
    for (const std::unique_ptr<CPID>& loop : m_loops) {
        loop->SetTreeParent(this);
        loop->UpdateTreeItem();
    }
}
