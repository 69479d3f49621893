/*
 * Keeps a connection's sequences as shared pointers in list order, with an index from names to
 * positions, and adds, copies, renames, deletes, loads, compiles, runs and calls them by name. One
 * lock guards the list and its index. Methods call one another while holding it, so it must let
 * the same thread in again. Work that may wait for a run or open a view instead takes a shared
 * pointer or a snapshot under the lock and goes on after letting it go. When the list feeds the
 * global names, changes to its names are passed on to CConnectionList. Starting, stopping and
 * resuming act directly on the local connection and travel as a command to others.
 */
#include "sequences/sequence_list.h"

#include <algorithm>

#include "channels/v_connection.h"
#include "core/alert.h"
#include "core/object_clone.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/command_sequence.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/l_connection.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "sequences/sequence.h"
#include "sequences/sequence_windows.h"

KV_IMPLEMENT_SERIAL(CSequenceList, CBroadcastable, VERSIONABLE_SCHEMA | 2)

namespace {

// "%s - Error compiling sequence %s, Line Number %d"
constexpr int kIdsErrorCompiling = 8134;
// "StopAllSequences()\n  Stops all running sequences.\nSequence.StopAllSequences()"
constexpr int kIdsStopAllHelp = 60906;

// Strips spaces, tabs and line ends from the end only, so "Main \r\n" becomes "Main" while leading
// blanks stay. A text of nothing but blanks comes back empty, which the adding methods use to
// refuse a blank name.
std::string TrimRight(std::string text) {
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// Moves the reference back by one segment, so that a name already taken with GetNextSegment can be
// read again: index 2 becomes 1, and 0 stays 0.
void StepBack(CChannelSpecifier& spec) {
    const int32_t index = spec.GetSegmentIndex();
    spec.SetSegmentIndex(index > 0 ? index - 1 : 0);
}

// Compiles a sequence's text and pairs its blocks: 1, or 0 with the message and its line.
int CompileAndMatch(CSequence& sequence, std::string& message, int& line) {
    // The sequence's lock spans both passes, so that the blocks are paired for the very steps just
    // compiled. Callers here already hold the list lock, which makes the order list first, then
    // sequence.
    CSingleLock lock(&sequence.GetLock(), true);
    message.clear();
    line = 0;
    if (!sequence.CompileText(message, line, 0)) return 0;
    return sequence.MatchBlocks(nullptr, message, line);
}

} // namespace

// The index must be below the number of sequences. The pointer is not owned by the caller: it
// lasts only as long as something holds the sequence.
CExposer* CSequenceList::CChildren::GetChildAt(size_t index) const {
    return m_list.m_Sequences[index].get();
}

CExposer* CSequenceList::CChildren::FindChildNamed(const std::string& name) const {
    CSingleLock lock(&m_list.m_lock, true);
    const int index = m_list.IndexOf(name);
    return index < 0 ? nullptr : m_list.m_Sequences[static_cast<size_t>(index)].get();
}

CSequenceList::CSequenceList() {
    m_lock.SetName("CSequenceList");
    SetName("Sequence");
    // The member table is a function-local static: the first list constructed builds it, and later
    // ones only adopt it. A member added here therefore appears in every list.
    static const CExposerMembers members =
        CExposerMembers::Build(*this, [](CExposerMembers& t, CSequenceList& l) {
            t.AddFunction("StopAllSequences", kIdsStopAllHelp, &CSequenceList::StopAllSequencesMember, &l, 1,
                          0, 0, 1);
            t.AddVariable("Sequence", kMemberChildArray, &l.m_children, 1, 1, 1, 1);
        });
    UseClassMembers(members);
}

CSequenceList::~CSequenceList() {
    // The global names belong to CConnectionList as a whole, so this empties them all rather than
    // taking out this list's names one by one.
    if (m_bGlobalNames) CConnectionList::ClearGlobalNames();
    std::vector<SequencePtr> sequences;
    {
        // The sequences are moved out under the lock and ended after it is released: a run that is
        // being ended may itself need the list lock, and waiting for it while holding that lock
        // could block both threads.
        CSingleLock lock(&m_lock, true);
        sequences.swap(m_Sequences);
    }
    for (const SequencePtr& sequence : sequences)
        Release(sequence);
}

void CSequenceList::Release(const SequencePtr& sequence) {
    if (sequence) sequence->EndThread();
}

// Decides by the connection's name, not by its type as IsLocalList does. A null connection is not
// local, so callers need no check of their own.
bool CSequenceList::IsLocal(CConnection* connection) const {
    return connection && IsSameName(connection->GetName(), "Local");
}

// Answers the position, or a negative number when no sequence bears the name. The callback lets
// the index read the name now at a position; an empty entry reads as an empty name. The caller
// must hold the list lock, since both the index and the vector are read.
int CSequenceList::IndexOf(const std::string& name) const {
    return m_index.Find(name, m_Sequences.size(),
                        [&](size_t i) { return m_Sequences[i] ? m_Sequences[i]->GetName() : std::string(); });
}

// The caller holds the list lock and has made sure that the name is not in the list yet. The
// returned reference stays good when the vector grows, because the vector moves the shared
// pointers and not the sequences.
CSequence& CSequenceList::Append(const std::string& name) {
    auto sequence = std::make_shared<CSequence>();
    sequence->SetName(name);
    sequence->SetTreeParent(this);
    m_Sequences.push_back(sequence);
    m_index.Added(name, m_Sequences.size() - 1);
    // The list's next tree update places the new sequence's node.
    QueueTreeUpdate();
    return *sequence;
}

// --- The archive form ---------------------------------------------------------------------

void CSequenceList::Serialize(CArchive& ar) {
    // Collects the sequences the archive no longer names, so that they outlive their removal from
    // the list and can be ended after the lock is released.
    std::vector<SequencePtr> dropped;
    {
        CSingleLock lock(&m_lock, true);
        if (ar.IsStoring()) {
            // The layout is a version number, the count, then for each sequence its name followed
            // by its own data. The name comes first because loading needs it to choose the object
            // that reads the data.
            ar << uint32_t{1} << static_cast<uint32_t>(m_Sequences.size());
            for (const SequencePtr& sequence : m_Sequences) {
                ar << sequence->GetName();
                sequence->Serialize(ar);
            }
            return;
        }
        uint32_t version = 0;
        uint32_t count = 0;
        ar >> version;
        // Loading merges by name: all present sequences are marked stale, those found in the
        // archive are unmarked, and the rest are dropped. With A, B and C in the list and B and D
        // in the archive, B is loaded in place, D is appended, and A and C go.
        for (const SequencePtr& sequence : m_Sequences)
            sequence->SetStale(1);
        ar >> count;
        // Entries are made only as their bytes arrive: a count larger than the archive
        // fails at the end of the data.
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = ar.ReadString();
            const int index = IndexOf(name);
            // A known sequence reads into its existing object, so whoever holds a pointer to it
            // keeps seeing the current one.
            CSequence& sequence = index >= 0 ? *m_Sequences[static_cast<size_t>(index)] : Append(name);
            sequence.Serialize(ar);
            sequence.SetStale(0);
        }
        if (m_bGlobalNames) CConnectionList::ClearGlobalNames();
        // Runs from the back so that an erase moves only entries already visited. The test comes
        // before the decrement takes effect in the body, so an empty list ends at once without the
        // unsigned index wrapping into use.
        for (size_t i = m_Sequences.size(); i-- > 0;) {
            if (m_Sequences[i]->GetStale()) {
                dropped.push_back(m_Sequences[i]);
                m_Sequences.erase(m_Sequences.begin() + static_cast<std::ptrdiff_t>(i));
                // Every position after the erased one has shifted, so what the index remembers no
                // longer holds.
                m_index.Invalidate();
            } else if (m_bGlobalNames) {
                CConnectionList::AddGlobalName(m_Sequences[i]->GetName());
            }
        }
    }
    // The threads of dropped sequences end outside the list lock.
    for (const SequencePtr& sequence : dropped)
        Release(sequence);
}

void CSequenceList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetSequenceList(*this); });
}

void CSequenceList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetSequenceList(*this); });
}

// --- The sequences ------------------------------------------------------------------------

int CSequenceList::FindSequence(const std::string& name, CSequence*& sequence, int* index) {
    CSingleLock lock(&m_lock, true);
    const int at = IndexOf(name);
    // The position is reported even when nothing is found (negative then), whereas `sequence` is
    // left as it was. The raw pointer holds nothing: to use a sequence beyond the list lock, take
    // the overload that answers a shared pointer.
    if (index) *index = at;
    if (at < 0) return 0;
    sequence = m_Sequences[static_cast<size_t>(at)].get();
    return 1;
}

CSequenceList::SequencePtr CSequenceList::FindSequence(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const int at = IndexOf(name);
    return at < 0 ? nullptr : m_Sequences[static_cast<size_t>(at)];
}

// Answers a snapshot: its shared pointers keep each sequence alive after the lock is released,
// even if it is deleted meanwhile, and sequences added later are not in it.
std::vector<CSequenceList::SequencePtr> CSequenceList::GetSequences() {
    CSingleLock lock(&m_lock, true);
    return m_Sequences;
}

// Sequence names are asked first, then the script functions of each sequence in list order, the
// same order in which CallMember resolves a name. The id found is not needed here.
bool CSequenceList::HasSequenceOrFunction(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    if (IndexOf(name) >= 0) return true;
    uint64_t id = 0;
    for (const SequencePtr& sequence : m_Sequences)
        if (sequence && sequence->FindScriptFunctionId(name, id)) return true;
    return false;
}

size_t CSequenceList::GetCount() {
    CSingleLock lock(&m_lock, true);
    return m_Sequences.size();
}

int CSequenceList::AddSequence(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    // The trimmed text serves only to refuse a blank name; the name is stored as it was given.
    if (IndexOf(name) >= 0 || TrimRight(name).empty()) return 0;
    Append(name);
    if (m_bGlobalNames) CConnectionList::AddGlobalName(name);
    return 1;
}

// Makes the sequence when the name is new, then copies the source's data into the listed object,
// so that pointers to it remain valid. AddSequence takes the list lock a second time on this
// thread.
int CSequenceList::SetSequence(const std::string& name, CSequence& source) {
    CSingleLock lock(&m_lock, true);
    int index = IndexOf(name);
    if (index < 0) {
        if (!AddSequence(name)) return 0;
        index = IndexOf(name);
    }
    CSequence& target = *m_Sequences[static_cast<size_t>(index)];
    if (!CopyObjectData(&source, &target)) return 0;
    // Set again after the copy, so that the sequence bears the name it is listed under whatever
    // name the source carried.
    target.SetName(name);
    if (m_bGlobalNames) CConnectionList::AddGlobalName(name);
    return 1;
}

int CSequenceList::CopySequenceTo(const std::string& name, CSequence& target) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name);
    if (index < 0) return 0;
    return CopyObjectData(m_Sequences[static_cast<size_t>(index)].get(), &target);
}

int CSequenceList::DuplicateSequence(const std::string& name, const std::string& newName) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(name);
    // Nothing is cloned unless the original exists and the new name is both free and not blank.
    if (index < 0 || IndexOf(newName) >= 0 || TrimRight(newName).empty()) return 0;
    CSequence* copy = nullptr;
    if (!CloneObject(m_Sequences[static_cast<size_t>(index)].get(), copy)) return 0;
    // The clone arrives as a raw pointer and is owned from here on. It gets its name and parent
    // before it enters the list, so nobody can find it half set up.
    SequencePtr owned(copy);
    owned->SetName(newName);
    owned->SetTreeParent(this);
    m_Sequences.push_back(owned);
    m_index.Added(newName, m_Sequences.size() - 1);
    if (m_bGlobalNames) CConnectionList::AddGlobalName(newName);
    return 1;
}

int CSequenceList::RenameSequence(const std::string& oldName, const std::string& newName) {
    const std::string from = TrimRight(oldName);
    const std::string to = TrimRight(newName);
    CSingleLock lock(&m_lock, true);
    const int index = IndexOf(from);
    if (index < 0) return 0;
    m_Sequences[static_cast<size_t>(index)]->SetName(to);
    if (m_bGlobalNames) {
        CConnectionList::AddGlobalName(to);
        // When both names count as the same, removing the old one would take out the name just
        // added.
        if (!IsSameName(from, to)) CConnectionList::RemoveGlobalName(from);
    }
    return 1;
}

int CSequenceList::DeleteSequence(const std::string& name) {
    SequencePtr doomed;
    {
        CSingleLock lock(&m_lock, true);
        const int index = IndexOf(name);
        if (index < 0) return 0;
        // This reference keeps the sequence alive past the erase: its name is still read below,
        // and its thread is ended only after the list lock is released, for the same reason as in
        // the destructor.
        doomed = m_Sequences[static_cast<size_t>(index)];
        m_Sequences.erase(m_Sequences.begin() + index);
        m_index.Invalidate();
        if (m_bGlobalNames) CConnectionList::RemoveGlobalName(doomed->GetName());
    }
    Release(doomed);
    return 1;
}

// --- Running by name ----------------------------------------------------------------------
//
// The sequence is found under the list lock and acted on outside it, held: starting takes
// the sequence's lock and stopping waits for the run to end, which must not hold up the
// list (nor invert the order of the locks its callers hold).

template <class LocalAction>
int CSequenceList::ActOn(const std::string& name, CConnection* connection, LocalAction local, int32_t start,
                         int32_t resume) {
    // The name must be known to this list even when the action is meant for another connection. An
    // answer of 1 says only that it is: with a null connection nothing is done, and a command that
    // was sent has not necessarily taken effect. The command carries start 1 and resume 0 to
    // start, 0 and 0 to stop, 0 and 1 to resume.
    const SequencePtr sequence = FindSequence(name);
    if (!sequence) return 0;
    if (IsLocal(connection))
        local(*sequence);
    else if (connection)
        connection->SendCommand(std::make_unique<CCommandSequence>(name, start, resume), 0);
    return 1;
}

int CSequenceList::StartSequence(const std::string& name, CConnection* connection) {
    const std::string trimmed = TrimRight(name);
    return ActOn(
        trimmed, connection, [](CSequence& sequence) { sequence.Start(); }, 1, 0);
}

int CSequenceList::StopSequence(const std::string& name, CConnection* connection) {
    const std::string trimmed = TrimRight(name);
    return ActOn(
        trimmed, connection, [](CSequence& sequence) { sequence.StopRun(); }, 0, 0);
}

int CSequenceList::ToggleSequence(const std::string& name, CConnection* connection) {
    const SequencePtr sequence = FindSequence(name);
    // Read once, so that the local action and the flag sent to another connection follow the same
    // decision: a running sequence gives start 0, a stopped one start 1.
    const bool running = sequence && sequence->IsRunning() != 0;
    ActOn(
        name, connection,
        [running](CSequence& local) {
            if (running)
                local.StopRun();
            else
                local.Start();
        },
        running ? 0 : 1, 0);
    // The answer is 0 whatever happened, so callers cannot tell from it whether the name was
    // found.
    return 0;
}

int CSequenceList::ResumeSequence(const std::string& name, CConnection* connection) {
    return ActOn(
        name, connection, [](CSequence& sequence) { sequence.Resume(); }, 0, 1);
}

int CSequenceList::SetDebugState(const std::string& name, CConnection* connection, int32_t state) {
    const SequencePtr sequence = FindSequence(name);
    if (!sequence) return 0;
    // Only a local sequence takes the state. For another connection nothing is sent, yet the
    // answer is still 1 because the name is known.
    if (IsLocal(connection)) sequence->SetDebugState(state);
    return 1;
}

// --- Compiling ----------------------------------------------------------------------------

int CSequenceList::CompileSequence(const std::string& name, std::string& error, int& errorLine,
                                   CConnection* connection) {
    CSingleLock lock(&m_lock, true);
    const SequencePtr sequence = FindSequence(name);
    // An unknown name or another connection counts as success, since there is no compile error to
    // report; `error` and `errorLine` are then left untouched. IsCompiled answers 0 in the same
    // cases.
    if (!sequence || !IsLocal(connection)) return 1;
    std::string message;
    int line = 0;
    const int compiled = CompileAndMatch(*sequence, message, line);
    sequence->UpdateTreeItem();
    if (compiled) return 1;
    errorLine = line;
    error = FormatStringResource(kIdsErrorCompiling, {message, sequence->GetName(), line + 1});
    return 0;
}

int CSequenceList::IsCompiled(const std::string& name, CConnection* connection) {
    CSingleLock lock(&m_lock, true);
    const SequencePtr sequence = FindSequence(name);
    if (!sequence || !IsLocal(connection)) return 0;
    return sequence->GetCompiled() ? 1 : 0;
}

int CSequenceList::AllCompiled() {
    CSingleLock lock(&m_lock, true);
    // An empty list counts as compiled, because all_of is true when there is nothing to test.
    return std::all_of(m_Sequences.begin(), m_Sequences.end(),
                       [](const SequencePtr& sequence) { return sequence->GetCompiled() != 0; })
               ? 1
               : 0;
}

void CSequenceList::CompileAll() {
    CSingleLock lock(&m_lock, true);
    for (const SequencePtr& sequence : m_Sequences) {
        // Sequences already compiled are skipped, and a failure raises an alert without ending the
        // loop, so one bad sequence does not keep the others from being compiled.
        if (sequence->GetCompiled()) continue;
        std::string message;
        int line = 0;
        if (!CompileAndMatch(*sequence, message, line)) PostAlert(message);
    }
    UpdateTreeItem();
}

// --- State and names ----------------------------------------------------------------------

int CSequenceList::GetPosition(const std::string& name, std::string& function, int& line) {
    CSingleLock lock(&m_lock, true);
    const SequencePtr sequence = FindSequence(name);
    if (!sequence) return 0;
    function = sequence->GetCurrentFunction();
    line = sequence->GetCurrentLine();
    return 1;
}

void CSequenceList::GetNameList(std::vector<std::string>& names) {
    auto* owner = dynamic_cast<CConnection*>(GetTreeParent());
    // Adds nothing when the list does not hang under a connection, or when that connection is a
    // CVConnection. Otherwise the names are appended to what the caller already has.
    if (!owner || dynamic_cast<CVConnection*>(owner)) return;
    CSingleLock lock(&m_lock, true);
    for (const SequencePtr& sequence : m_Sequences)
        names.push_back(sequence->GetName());
}

void CSequenceList::GetStatusList(std::vector<std::string>& names, std::vector<std::string>& statuses) {
    CSingleLock lock(&m_lock, true);
    for (const SequencePtr& sequence : m_Sequences) {
        // Each sequence appends one entry to both vectors, so entries pair up by position provided
        // that the caller passes vectors of equal length.
        names.push_back(sequence->GetName());
        if (sequence->IsRunning())
            statuses.push_back(FormatMessage("RUNNING: Current sequence function: %s, line #: %d",
                                             sequence->GetCurrentFunction().c_str(),
                                             sequence->GetCurrentLine()));
        else
            statuses.push_back("Stopped");
    }
}

int CSequenceList::SetSequenceState(const std::string& name, int32_t running, int32_t debugState) {
    CSingleLock lock(&m_lock, true);
    const SequencePtr sequence = FindSequence(name);
    if (!sequence) return 0;
    // The tree update is queued only when SetMirrorState reports true, and queued rather than done
    // here, where the list lock is held.
    if (sequence->SetMirrorState(running, debugState)) QueueTreeUpdate();
    return 1;
}

int CSequenceList::SendSequenceStatus(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const SequencePtr sequence = FindSequence(TrimRight(name));
    if (!sequence) return 0;
    sequence->SendStatus();
    return 1;
}

void CSequenceList::SendAllStatus() {
    CSingleLock lock(&m_lock, true);
    for (const SequencePtr& sequence : m_Sequences)
        sequence->SendStatus(true);
}

// --- Running as a whole -------------------------------------------------------------------

void CSequenceList::AutoStart() {
    CSingleLock lock(&m_lock, true);
    for (const SequencePtr& sequence : m_Sequences)
        if (sequence->GetAutoStart()) sequence->Start();
}

void CSequenceList::StopAll() {
    // The snapshot keeps each sequence alive while it is stopped without the list lock.
    for (const SequencePtr& sequence : GetSequences())
        sequence->Stop();
}

int CSequenceList::StopAllSequencesMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                          int isAssignment) {
    // `owner` is the list that was registered with the member in the constructor. The stops are
    // made before the value is set, and an assignment leaves the value alone.
    static_cast<CSequenceList*>(owner)->StopAll();
    if (!isAssignment) value.SetNumber(1);
    return 1;
}

// Outside the list lock: an editor applies through the connection, which takes it.
void CSequenceList::ApplyOpenEditors() {
    for (const SequencePtr& sequence : GetSequences())
        sequence->ApplyOpenEditor();
}

// The view opens outside the list lock: opening it takes the document's and the
// connection's locks, which come before the list's.
void CSequenceList::OpenSequence(const std::string& name) {
    SequencePtr sequence;
    {
        CSingleLock lock(&m_lock, true);
        sequence = FindSequence(name);
        if (sequence) sequence->SetTreeParent(this);
    }
    if (sequence) sequence->OpenView();
}

int CSequenceList::UpdateSequenceTreeItem(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const SequencePtr sequence = FindSequence(name);
    if (!sequence) return 0;
    sequence->UpdateTreeItem();
    return 1;
}

// --- Calls --------------------------------------------------------------------------------

int CSequenceList::PrepareEventFrame(const std::string& name, CVariableList* variables,
                                     CSequenceFunction*& frame, CValue* result) {
    // The sequence is held by its shared pointer while the frame is prepared, without the list
    // lock. For an unknown name, `frame` is not touched.
    const SequencePtr sequence = FindSequence(name);
    if (!sequence) return 0;
    return sequence->PrepareEventFrame(variables, frame, result);
}

int CSequenceList::CallMember(CChannelSpecifier& reference, CValue& value, std::string& error,
                              CSequenceFunction*& frame) {
    std::string name;
    // Taking the name moves the reference past it, so a sequence found below goes on with the
    // segment after its own name.
    reference.GetNextSegment(name);
    // The sequence (or the function's holder) is held, not the list lock: what the call
    // runs may take a while and may reach this list again from other threads.
    if (!name.empty()) {
        if (const SequencePtr sequence = FindSequence(name))
            return sequence->CallMember(reference, value, error, frame);
        // A name that is no sequence's is tried as a script function, and the first sequence in
        // list order that has it wins. The call goes through the object registry by id and leaves
        // `frame` as it was.
        for (const SequencePtr& sequence : GetSequences()) {
            uint64_t id = 0;
            if (sequence->FindScriptFunctionId(name, id))
                return CObjectRegistry::GetValue(id, reference, value, error);
        }
    }
    // The name was neither a sequence nor a function, so it may be a member of the list itself,
    // such as StopAllSequences. The base lookup reads the name again and needs the reference back
    // in front of it.
    StepBack(reference);
    return CExposer::GetMember(reference, value, error);
}

void CSequenceList::UpdateTreeItem() {
    if (!ShowsListNode(GetTreeParent())) return;
    // The list's own node is placed before the sequences update theirs, and each sequence gets
    // this list as its parent first, since its node belongs beneath it.
    PlaceNode("SEQUENCES:", 8, GetTreeParent(), true);
    for (const SequencePtr& sequence : GetSequences()) {
        sequence->SetTreeParent(this);
        sequence->UpdateTreeItem();
    }
}

bool CSequenceList::GetConnectionName(std::string& name) const {
    auto* connection = dynamic_cast<CConnection*>(GetTreeParent());
    CControlDoc* doc = nullptr;
    if (!connection || !GetDocument(doc) || !doc) return false;
    // The name is read under the connection list's lock, so it cannot be changed halfway through
    // the copy by a thread that holds that lock. An empty name counts as none, which keeps
    // OpenView and ShowContextMenu from opening anything.
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    name = connection->GetName();
    return !name.empty();
}

bool CSequenceList::IsLocalList() const {
    // A list without a parent is not local: the cast of a null pointer gives null.
    return dynamic_cast<const CLConnection*>(GetTreeParent()) != nullptr;
}

void CSequenceList::OpenView() {
    CSequenceWindows* windows = GetSequenceWindows();
    std::string connection;
    // Without registered windows, or without a named connection to show, the request is quietly
    // dropped.
    if (windows && GetConnectionName(connection)) windows->ShowSummaryView(connection);
}

void CSequenceList::ShowContextMenu(void* window, int x, int y) {
    CSequenceWindows* windows = GetSequenceWindows();
    std::string connection;
    // The menu is offered only for the local connection's list; the type test comes before the
    // name lookup, which needs the document and a lock.
    if (windows && IsLocalList() && GetConnectionName(connection))
        windows->ShowMenu(window, x, y, connection, std::string(), false);
}
