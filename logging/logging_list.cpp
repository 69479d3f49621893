/*
 * Owns a connection's logging sets and hands channel values to them. Operations that add, read in
 * or remove sets work on m_sets under the list lock, then bring the name index and the published
 * table of cores in step with it. LogConverted and LogUnconverted look only at that table, so a
 * set's core is offered values once it is published. A set must have its name before it is
 * appended, because the index files it under that name.
 */
#include "logging/logging_list.h"

#include "logging/import_list.h"
#include "logging/export_list.h"
#include <mutex>

#include "channels/v_connection.h"
#include "core/object_clone.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/remote_commands.h"
#include "logging/import_set.h"
#include "logging/logging.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CLoggingList, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

std::mutex g_observerMutex;
std::shared_ptr<CLoggingList::LogObserver> g_observer;
std::shared_ptr<CLoggingList::LogObserver> g_unconvertedObserver;
// Whether either observer is set: a value nobody watches costs no lock.
std::atomic<bool> g_anyObserver{false};

// Takes the global pointer by reference so that it is first read under the mutex; passing by value
// would copy it unguarded at the call. The local copy keeps the observer alive while it runs
// outside the mutex, so it may even replace itself.
void Observe(const std::shared_ptr<CLoggingList::LogObserver>& which, const std::string& name,
             const CValue& value) {
    if (!g_anyObserver.load(std::memory_order_acquire)) return;
    std::shared_ptr<CLoggingList::LogObserver> observer;
    {
        std::lock_guard guard(g_observerMutex);
        observer = which;
    }
    if (observer) (*observer)(name, value);
}

std::string TrimRight(const std::string& name) {
    // Cuts trailing blanks only, not tabs: "Pump  " becomes "Pump", and a name of blanks alone
    // becomes empty.
    const size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

} // namespace

CExposer* CLoggingList::CSetChildren::GetChildAt(size_t index) const {
    return m_list.m_sets[index];
}

CExposer* CLoggingList::CSetChildren::FindChildNamed(const std::string& name) const {
    CSingleLock lock(&m_list.m_lock, true);
    // The name as written (a member name is never trimmed).
    const int index = m_list.FirstIndexNamed(name);
    return index < 0 ? nullptr : m_list.m_sets[static_cast<size_t>(index)];
}

int CLoggingList::FirstIndexNamed(const std::string& name) const {
    return m_index.Find(name, m_sets.size(), [this](size_t i) { return m_sets[i]->GetName(); });
}

CLoggingList::CLoggingList() : CLoggingList("Logging") {}

CLoggingList::CLoggingList(const char* name) {
    SetName(name);
    AddVariable(name, kMemberChildArray, &m_children, 1, 1, 1, 1);
}

CLoggingList::~CLoggingList() {
    std::vector<CLogging*> doomed;
    {
        CSingleLock lock(&m_lock, true);
        doomed.swap(m_sets);
        // Publishes an empty table first, so that no new value reaches the doomed sets; a value
        // already on its way still holds the old table, whose shared pointers keep the cores
        // alive.
        PublishSets();
    }
    // Outside the list lock: a set leaving the workspace tree takes the document lock,
    // which comes before the list lock.
    DeleteAllObjects(doomed);
}

std::unique_ptr<CLogging> CLoggingList::MakeSet() {
    // Derived lists can override this, so that AddSet, AddOrUpdateSet and a merging read create
    // their own kind of set; DuplicateSet clones the source instead.
    return std::make_unique<CLogging>();
}

void CLoggingList::AppendSet(std::unique_ptr<CLogging> set) {
    set->SetTreeParent(this);
    m_sets.push_back(set.get());
    m_index.Added(set->GetName(), m_sets.size() - 1);
    set.release();
    PublishSets();
}

// Builds a new table aside and swaps it in; a published table is never changed, so readers can
// walk it without a lock. The count goes first: when the first set is added, a reader may see a
// count of 1 while m_cores is still null, which is why the readers test the table too.
void CLoggingList::PublishSets() {
    auto cores = std::make_shared<Cores>();
    cores->reserve(m_sets.size());
    for (CLogging* set : m_sets)
        cores->push_back(set->GetCore());
    m_coreCount.store(cores->size(), std::memory_order_release);
    m_cores.store(std::move(cores), std::memory_order_release);
}

CConnection* CLoggingList::GetOwnerConnection() const {
    return dynamic_cast<CConnection*>(GetTreeParent());
}

bool CLoggingList::IsLocal(CConnection& connection) {
    return IsSameName(connection.GetName(), "Local");
}

void CLoggingList::Serialize(CArchive& ar) {
    // Sets dropped by a merge stop their threads after the list lock is released.
    std::vector<std::unique_ptr<CLogging>> dropped;
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << uint32_t{3} << static_cast<uint32_t>(m_sets.size());
        for (CLogging* set : m_sets) {
            ar << set->GetName();
            set->Serialize(ar);
        }
        return;
    }
    // Its destructor runs on each way out of the reading branch, an early return or a throwing
    // archive included, so parents, index and table match whatever m_sets then holds. It is
    // declared after the lock, so it is destroyed first and publishes while the lock is still
    // held.
    struct SPublish {
        CLoggingList& list;
        ~SPublish() {
            for (CLogging* set : list.m_sets)
                set->SetTreeParent(&list);
            list.NoteNamesChanged();
            list.PublishSets();
        }
    } publish{*this};

    uint32_t version = 0;
    ar >> version;
    if (version <= 2) {
        SerializeObjectArray(ar, m_sets);
        uint32_t reserved = 0;
        ar >> reserved;
        return;
    }
    uint32_t count = 0;
    ar >> count;
    // Runs parallel to m_sets, one flag per set. With A, B, C listed and C, D in the archive, it
    // starts as three false, C sets flag 2, D is appended with a true flag 3, and the loop below
    // drops B and A, leaving C, D.
    std::vector<bool> kept(m_sets.size(), false);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        ar >> name;
        const int index = FindSetIndex(name);
        if (index >= 0) {
            m_sets[static_cast<size_t>(index)]->Serialize(ar);
            kept[static_cast<size_t>(index)] = true;
            continue;
        }
        std::unique_ptr<CLogging> set = MakeSet();
        set->Serialize(ar);
        m_sets.push_back(set.get());
        m_index.Added(set->GetName(), m_sets.size() - 1);
        set.release();
        kept.push_back(true);
    }
    // Goes from the back, so that an erase shifts only sets already judged and i still fits both
    // vectors.
    for (size_t i = m_sets.size(); i-- > 0;) {
        if (kept[i]) continue;
        dropped.emplace_back(m_sets[i]);
        m_sets.erase(m_sets.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CLoggingList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetLoggingList(*this); });
}

void CLoggingList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetLoggingList(*this); });
    if (connection) connection->GetLoggingList().QueueTreeUpdate();
}

int CLoggingList::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&m_lock, true);
    return CBroadcastable::SetMember(spec, value, error);
}

int CLoggingList::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&m_lock, true);
    return CBroadcastable::GetMember(spec, value, error);
}

int CLoggingList::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    CSingleLock lock(&m_lock, true);
    return CBroadcastable::GetMemberHelp(spec, text);
}

bool CLoggingList::AddSet(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    // FindSetIndex takes the list lock again while it is held here, so m_lock has to let its
    // owning thread re-enter.
    if (FindSetIndex(name) >= 0) return false;
    std::unique_ptr<CLogging> set = MakeSet();
    set->SetName(name);
    AppendSet(std::move(set));
    return true;
}

bool CLoggingList::AddOrUpdateSet(CLogging& given) {
    CSingleLock lock(&m_lock, true);
    const std::string name = TrimRight(given.GetName());
    // The trimmed name is written back into the caller's object, even when it turns out empty and
    // the call then fails.
    given.SetName(name);
    if (name.empty()) return false;
    CLogging* target = FindSet(name);
    if (!target) {
        std::unique_ptr<CLogging> set = MakeSet();
        set->SetName(name);
        target = set.get();
        AppendSet(std::move(set));
    }
    target->CopyFrom(given);
    target->SetTreeParent(this);
    CControlDoc* doc = nullptr;
    if (GetDocument(doc)) doc->SetModifiedFlag();
    return true;
}

int CLoggingList::FindSetIndex(const std::string& name, int start) {
    CSingleLock lock(&m_lock, true);
    const std::string wanted = TrimRight(name);
    if (wanted.empty()) return -1;
    const int first = FirstIndexNamed(wanted);
    // The index gives the lowest position of that name, which answers the call unless it lies
    // before start. With sets A, B, A and start 1 it gives 0, and the scan from 1 finds 2.
    if (first < 0 || first >= start) return first;
    // A later set of the same name: the index gives only the first.
    for (size_t i = static_cast<size_t>(start); i < m_sets.size(); ++i)
        if (IsSameName(m_sets[i]->GetName(), wanted)) return static_cast<int>(i);
    return -1;
}

// The pointer returned is sure to stay valid only while the caller holds the list lock itself,
// since RemoveSet can delete the set as soon as the lock taken here is released.
CLogging* CLoggingList::FindSet(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const int index = FindSetIndex(name);
    return index < 0 ? nullptr : m_sets[static_cast<size_t>(index)];
}

size_t CLoggingList::GetSetCount() {
    CSingleLock lock(&m_lock, true);
    return m_sets.size();
}

bool CLoggingList::CopySetTo(const std::string& name, CLogging& target) {
    CSingleLock lock(&m_lock, true);
    CLogging* set = FindSet(name);
    return set && CopyObjectData(set, &target);
}

bool CLoggingList::RemoveSet(const std::string& name) {
    std::unique_ptr<CLogging> removed;
    {
        CSingleLock lock(&m_lock, true);
        const int index = FindSetIndex(name);
        if (index < 0) return false;
        removed.reset(m_sets[static_cast<size_t>(index)]);
        m_sets.erase(m_sets.begin() + index);
        NoteNamesChanged();
        PublishSets();
    }
    // Its threads stop here, while the data road and the other operations go on.
    removed.reset();
    return true;
}

bool CLoggingList::RenameSet(const std::string& oldName, const std::string& newName) {
    CSingleLock lock(&m_lock, true);
    CLogging* set = FindSet(oldName);
    if (!set) return false;
    set->SetName(TrimRight(newName));
    return true;
}

bool CLoggingList::DuplicateSet(const std::string& source, const std::string& newName) {
    CSingleLock lock(&m_lock, true);
    CLogging* original = FindSet(source);
    if (!original || FindSetIndex(newName) >= 0) return false;
    CLogging* copy = nullptr;
    if (!CloneObject(original, copy)) return false;
    std::unique_ptr<CLogging> owned(copy);
    // Named before AppendSet, which enters the set into the index under the name it has then.
    owned->SetName(newName);
    AppendSet(std::move(owned));
    return true;
}

void CLoggingList::OpenSetView(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    if (CLogging* set = FindSet(name)) {
        set->SetTreeParent(this);
        set->OpenView();
    }
}

void CLoggingList::ActOnSet(const std::string& name, CConnection* connection, int startFlag) {
    if (!connection) return;
    std::unique_ptr<CBroadcastable> command;
    {
        CSingleLock lock(&m_lock, true);
        CLogging* set = FindSet(name);
        if (!set) return;
        // A negative flag toggles. The choice is made here from this list's copy of the set, also
        // for a linked instance, which then receives a plain start (1) or stop (0) rather than a
        // toggle.
        const bool start = startFlag < 0 ? !set->IsRunning() : startFlag != 0;
        if (!IsLocal(*connection)) {
            command = std::make_unique<CCommandLogging>(set->GetName(), start ? 1 : 0);
        } else if (start) {
            set->Start();
        } else {
            set->Stop();
        }
    }
    if (command) connection->SendCommand(std::move(command), 0);
}

void CLoggingList::StartSet(const std::string& name, CConnection* connection) {
    ActOnSet(name, connection, 1);
}

void CLoggingList::StopSet(const std::string& name, CConnection* connection) {
    ActOnSet(name, connection, 0);
}

void CLoggingList::ToggleSet(const std::string& name, CConnection* connection) {
    ActOnSet(name, connection, -1);
}

void CLoggingList::LogConverted(const std::string& name, const CValue& value) {
    Observe(g_observer, name, value);
    // Leaves early on a plain counter, so that a connection without sets does not pay for loading
    // the atomic shared pointer. The copy taken below keeps its table and cores alive through the
    // loop even if the list publishes another meanwhile.
    if (m_coreCount.load(std::memory_order_acquire) == 0) return;
    const std::shared_ptr<const Cores> cores = m_cores.load(std::memory_order_acquire);
    if (!cores) return;
    for (const auto& core : *cores)
        core->QueuePoint(name, value, 0);
}

void CLoggingList::LogUnconverted(const std::string& name, const CValue& value) {
    Observe(g_unconvertedObserver, name, value);
    if (m_coreCount.load(std::memory_order_acquire) == 0) return;
    const std::shared_ptr<const Cores> cores = m_cores.load(std::memory_order_acquire);
    if (!cores) return;
    for (const auto& core : *cores)
        core->QueuePoint(name, value, 1);
}

void CLoggingList::GetSetNames(std::vector<std::string>& names) {
    CSingleLock lock(&m_lock, true);
    if (dynamic_cast<CVConnection*>(GetOwnerConnection())) return;
    for (CLogging* set : m_sets)
        names.push_back(set->GetName());
}

void CLoggingList::GetSetStates(std::vector<std::string>& names, std::vector<std::string>& states) {
    CSingleLock lock(&m_lock, true);
    for (CLogging* set : m_sets) {
        names.push_back(set->GetName());
        states.push_back(set->IsRunning() ? "RUNNING" : "Stopped");
    }
}

void CLoggingList::AutoStartSets() {
    CSingleLock lock(&m_lock, true);
    for (CLogging* set : m_sets)
        if (set->GetSettings().AutoStart) set->Start();
}

void CLoggingList::StopAll() {
    CSingleLock lock(&m_lock, true);
    // The sets stay listed and their cores stay published, so channel values still reach
    // QueuePoint after this.
    for (CLogging* set : m_sets) {
        set->Stop();
        set->StopThreads();
    }
}

void CLoggingList::SetUnconvertedLogObserver(LogObserver observer) {
    std::lock_guard guard(g_observerMutex);
    // An empty function becomes a null pointer, which switches this observer off. The flag is then
    // worked out from both pointers, so clearing one leaves the other working. A call that has
    // already copied the old observer can still run after this returns.
    g_unconvertedObserver = observer ? std::make_shared<LogObserver>(std::move(observer)) : nullptr;
    g_anyObserver.store(g_observer || g_unconvertedObserver, std::memory_order_release);
}

void CLoggingList::SetLogObserver(LogObserver observer) {
    std::lock_guard guard(g_observerMutex);
    g_observer = observer ? std::make_shared<LogObserver>(std::move(observer)) : nullptr;
    g_anyObserver.store(g_observer || g_unconvertedObserver, std::memory_order_release);
}

void CLoggingList::UpdateTreeItem() {
    if (!ShowsListNode(GetTreeParent())) return;
    const bool imports = dynamic_cast<CImportList*>(this) != nullptr;
    CSingleLock lock(&m_lock, true);
    // One method serves the three kinds of list; the derived kinds are told apart by a cast, so
    // the plain logging branch has to come last.
    if (dynamic_cast<CExportList*>(this))
        PlaceNode("EXPORT:", 24, GetTreeParent(), true);
    else if (imports)
        PlaceNode("IMPORT:", 22, GetTreeParent(), true);
    else
        PlaceNode("LOGGING:", 20, GetTreeParent(), true);
    for (CLogging* set : m_sets) {
        // An import list shows only its import sets; others are passed over without touching their
        // parent.
        if (imports && !dynamic_cast<CImport*>(set)) continue;
        set->SetTreeParent(this);
        set->UpdateTreeItem();
    }
}
