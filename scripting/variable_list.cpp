#include "scripting/variable_list.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

#include <json/json.h>

#include "core/object_clone.h"
#include "core/object_registry.h"
#include "core/parray.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/archive_exception.h"
#include "scripting/variable.h"

KV_IMPLEMENT_SERIAL(CVariableList, CExposer, VERSIONABLE_SCHEMA | 2)

namespace {

// The variables ResetTo puts aside for names declared again, at most.
constexpr size_t kMaxSpares = 16;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void StepBack(CChannelSpecifier& spec) {
    const int32_t index = spec.GetSegmentIndex();
    spec.SetSegmentIndex(index > 0 ? index - 1 : 0);
}

// The name segment of a lookup, needed only for the lookup itself, so one buffer per
// thread serves every level of a nested access without allocating. The library is
// linked into the program, never loaded later, so its thread storage is reached directly.
[[gnu::tls_model("initial-exec")]] thread_local std::string t_segment;

// The copy of a value that an assignment by name converts: each thread keeps one whose
// storage stays from one assignment to the next; a nested assignment (through a pointer)
// that finds it in use makes its own.
[[gnu::tls_model("initial-exec")]] thread_local CValue t_assigned;
[[gnu::tls_model("initial-exec")]] thread_local bool t_assignedInUse = false;

class CAssignedCopy {
public:
    explicit CAssignedCopy(const CValue& value) : m_shared(!t_assignedInUse) {
        if (m_shared)
            t_assignedInUse = true;
        else
            m_own.emplace();
        Get().Copy(value);
    }
    ~CAssignedCopy() {
        if (!m_shared) return;
        // It keeps no object alive.
        if (t_assigned.HasHandles()) t_assigned.Clear();
        t_assignedInUse = false;
    }
    CAssignedCopy(const CAssignedCopy&) = delete;
    CAssignedCopy& operator=(const CAssignedCopy&) = delete;
    CValue& Get() { return m_shared ? t_assigned : *m_own; }

private:
    bool m_shared;
    std::optional<CValue> m_own;
};

} // namespace

// One variable of the table. Only the table's lock changes which slots are published;
// a slot never changes once published, and is freed once no reader is counted after it
// was taken out of the index.
struct CVariableList::SSlot {
    std::string name; // the letter case of the first declaration
    size_t hash = 0;
    size_t order = 0; // its place in the name list
    // The registry id, of which the slot holds one reference, and the serial of the
    // registry that gave it (0 and 0: the slot owns the variable).
    uint64_t id = 0;
    uint64_t registrySerial = 0;
    std::unique_ptr<CVariable> owned;
    // The object the slot keeps alive, and the same as a variable (null for another kind
    // of object, or when the id was gone already).
    CkvObject* object = nullptr;
    CVariable* variable = nullptr;

    // The registry that holds the id, while it is the published one; null once it is gone.
    // Its serial decides, not its address: a later registry may sit where it was.
    CObjectRegistry* Registry() const {
        CObjectRegistry* registry = CObjectRegistry::Get();
        return registry && registry->Serial() == registrySerial ? registry : nullptr;
    }
    // The object, unless the registry that held it is gone.
    CkvObject* Live() const {
        if (id != 0 && !Registry()) return nullptr;
        return object;
    }
    CVariable* LiveVariable() const { return Live() ? variable : nullptr; }
};

// The index: open addressing with linear probing, at most half full.
struct CVariableList::SBuckets {
    explicit SBuckets(size_t capacity) : mask(capacity - 1), cells(new std::atomic<SSlot*>[capacity]) {
        for (size_t i = 0; i < capacity; ++i) cells[i].store(nullptr, std::memory_order_relaxed);
    }
    size_t mask;
    std::unique_ptr<std::atomic<SSlot*>[]> cells;
};

// Counts a lookup (or one step of a walk) for its scope: nothing taken out of the index
// meanwhile is freed before the count drops to 0.
class CVariableList::CReader {
public:
    explicit CReader(const CVariableList& list) : m_list(list) { m_list.m_readers.fetch_add(1); }
    ~CReader() {
        if (m_list.m_readers.fetch_sub(1) == 1 && m_list.m_retiredPending.load())
            const_cast<CVariableList&>(m_list).Reclaim(false);
    }
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

private:
    const CVariableList& m_list;
};

namespace {

size_t HashName(std::string_view name) {
    // FNV-1a over the lower-cased bytes.
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(Lower(c));
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

// The serial of the published registry, or 0 when none is.
uint64_t CurrentRegistrySerial() {
    const CObjectRegistry* registry = CObjectRegistry::Get();
    return registry ? registry->Serial() : 0;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

} // namespace

CVariableList::CVariableList() : CVariableList(kInRegistry) {}

CVariableList::CVariableList(EOwnership ownership) : m_ownership(ownership) {}

CVariableList::~CVariableList() {
    // No lookup can be under way once the owner destroys the table.
    std::vector<SSlot*> slots;
    slots.swap(m_order);
    slots.insert(slots.end(), m_retiredSlots.begin(), m_retiredSlots.end());
    slots.insert(slots.end(), m_spareSlots.begin(), m_spareSlots.end());
    std::vector<SBuckets*> buckets;
    buckets.swap(m_retiredBuckets);
    buckets.push_back(m_buckets.exchange(nullptr));
    FreeSlots(slots);
    FreeBuckets(buckets);
}

void CVariableList::FreeSlots(std::vector<SSlot*>& slots) {
    for (SSlot* slot : slots) {
        // The slot's reference is taken back: a variable nobody else holds dies at once.
        if (CObjectRegistry* registry = slot->id != 0 ? slot->Registry() : nullptr)
            registry->TakeBack(slot->id);
        delete slot;
    }
    slots.clear();
}

void CVariableList::FreeBuckets(std::vector<SBuckets*>& buckets) {
    for (SBuckets* b : buckets) delete b;
    buckets.clear();
}

void CVariableList::TakeRetired(std::vector<SSlot*>& slots, std::vector<SBuckets*>& buckets) {
    // What was unpublished before this point is out of reach of every lookup that starts
    // from now on; when none is counted, none holds it either.
    if (m_readers.load() != 0) return;
    slots.swap(m_retiredSlots);
    buckets.swap(m_retiredBuckets);
    m_retiredPending.store(false);
}

void CVariableList::Reclaim(bool wait) {
    std::vector<SSlot*> slots;
    std::vector<SBuckets*> buckets;
    {
        std::unique_lock lock(m_lock, std::defer_lock);
        if (wait)
            lock.lock();
        else if (!lock.try_lock())
            return; // the holder reclaims when it is done
        TakeRetired(slots, buckets);
    }
    FreeSlots(slots);
    FreeBuckets(buckets);
}

const CVariableList::SSlot* CVariableList::FindSlot(std::string_view name) const {
    const SBuckets* buckets = m_buckets.load();
    if (!buckets) return nullptr;
    const size_t hash = HashName(name);
    for (size_t i = hash & buckets->mask;; i = (i + 1) & buckets->mask) {
        const SSlot* slot = buckets->cells[i].load();
        if (!slot) return nullptr;
        if (slot->hash == hash && SameName(slot->name, name)) return slot;
    }
}

template <class Fn> bool CVariableList::VisitAt(size_t index, Fn fn) const {
    const CReader reader(*this);
    const SSlot* slot = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (index >= m_order.size()) return false;
        slot = m_order[index];
    }
    fn(*slot);
    return true;
}

CVariableList::SSlot* CVariableList::TakeSpare(std::string_view name) {
    for (auto it = m_spareSlots.begin(); it != m_spareSlots.end(); ++it) {
        SSlot* slot = *it;
        if (slot->name != name) continue;
        m_spareSlots.erase(it);
        return slot;
    }
    return nullptr;
}

CVariableList::SSlot* CVariableList::MakeSlot(const std::string& name, std::unique_ptr<CVariable> variable) const {
    auto slot = std::make_unique<SSlot>();
    slot->name = name;
    slot->hash = HashName(name);
    slot->variable = variable.get();
    slot->object = variable.get();
    CObjectRegistry* registry = m_ownership == kInRegistry ? CObjectRegistry::Get() : nullptr;
    if (registry) {
        slot->id = registry->RegisterObject(variable.release(), 1);
        slot->registrySerial = registry->Serial();
    } else {
        slot->owned = std::move(variable);
    }
    return slot.release();
}

bool CVariableList::Publish(SSlot* slot, bool replace) {
    {
        std::lock_guard lock(m_lock);
        SBuckets* buckets = m_buckets.load();
        // Grown (into a new index, the old one retired) to stay at most half full.
        if (!buckets || (m_order.size() + 1) * 2 > buckets->mask + 1) {
            auto grown = new SBuckets(buckets ? (buckets->mask + 1) * 2 : 8);
            for (SSlot* s : m_order) {
                size_t i = s->hash & grown->mask;
                while (grown->cells[i].load(std::memory_order_relaxed)) i = (i + 1) & grown->mask;
                grown->cells[i].store(s, std::memory_order_relaxed);
            }
            m_buckets.store(grown);
            if (buckets) {
                m_retiredBuckets.push_back(buckets);
                m_retiredPending.store(true);
            }
            buckets = grown;
        }
        size_t i = slot->hash & buckets->mask;
        for (;; i = (i + 1) & buckets->mask) {
            SSlot* present = buckets->cells[i].load();
            if (!present) break;
            if (present->hash != slot->hash || !SameName(present->name, slot->name)) continue;
            if (!replace) return false;
            slot->name = present->name; // the letter case of the first declaration stays
            slot->order = present->order;
            m_order[slot->order] = slot;
            buckets->cells[i].store(slot);
            m_retiredSlots.push_back(present);
            m_retiredPending.store(true);
            break;
        }
        if (!buckets->cells[i].load()) {
            slot->order = m_order.size();
            m_order.push_back(slot);
            buckets->cells[i].store(slot);
            m_nameGeneration.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    Reclaim(true);
    return true;
}

int CVariableList::DeclareVariable(const std::string& name, int32_t readOnly, int32_t text, int32_t persist) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            const CReader reader(*this);
            if (const SSlot* slot = FindSlot(name)) {
                CVariable* variable = slot->LiveVariable();
                if (!variable) return 0;
                variable->SetFlags(readOnly, text, persist);
                variable->SetDeclaredName(name);
                return 1;
            }
        }
        SSlot* slot = nullptr;
        {
            std::lock_guard lock(m_lock);
            slot = TakeSpare(name);
        }
        if (slot) {
            slot->variable->SetFlags(readOnly, text, persist);
            slot->variable->SetDeclaredName(name);
        } else {
            auto variable = std::make_unique<CVariable>();
            variable->SetFlags(readOnly, text, persist);
            variable->SetDeclaredName(name);
            slot = MakeSlot(name, std::move(variable));
        }
        if (Publish(slot, false)) return 1;
        // Another thread declared the name meanwhile: that variable is the one.
        std::vector<SSlot*> unused{slot};
        FreeSlots(unused);
    }
    return 0;
}

int CVariableList::DeclareProperty(const std::string& name, int32_t text, const CValue& initial,
                                   const std::string& group, const std::string& description,
                                   const std::string& editType, const std::string& options, const std::string& fifth) {
    if (HasVariable(name)) return 1;
    auto variable = std::make_unique<CVariable>();
    variable->SetFlags(0, text, 0);
    variable->SetDeclaredName(name);
    variable->SetPropertyTexts(group, description, editType, options, fifth);
    CValue value;
    value.Copy(initial);
    std::string ignored;
    variable->WriteValue(-1, -1, -1, value, ignored, 0);
    SSlot* slot = MakeSlot(name, std::move(variable));
    if (!Publish(slot, false)) {
        std::vector<SSlot*> unused{slot};
        FreeSlots(unused);
    }
    return 1;
}

int CVariableList::SetVariableByName(const std::string& name, const CValue& value, std::string* error,
                                     int initialising) {
    std::string scratch;
    std::string& text = error ? *error : scratch;
    CAssignedCopy assigned(value);
    CValue& copy = assigned.Get();
    const CReader reader(*this);
    const SSlot* slot = FindSlot(name);
    if (!slot) return 0;
    if (CVariable* variable = slot->LiveVariable()) return variable->Assign(copy, text, initialising != 0);
    CkvObject* object = slot->Live();
    if (!object) return 0;
    // Another kind of object in the table takes it through its member protocol.
    CChannelSpecifier spec;
    spec.SetSimpleName(name);
    spec.SetSegmentIndex(1);
    return object->SetValue(spec, copy, text) ? 1 : 0;
}

int CVariableList::StoreVariableValue(const std::string& name, const CValue& value) {
    const CReader reader(*this);
    const SSlot* slot = FindSlot(name);
    CVariable* variable = slot ? slot->LiveVariable() : nullptr;
    if (!variable) return 0;
    variable->StoreValue(value);
    return 1;
}

int CVariableList::FindVariable(const std::string& name, uint64_t& id) const {
    const CReader reader(*this);
    const SSlot* slot = FindSlot(name);
    if (!slot) return 0;
    id = slot->id;
    return 1;
}

int CVariableList::HasVariable(const std::string& name) const {
    uint64_t id = 0;
    return FindVariable(name, id);
}

void CVariableList::RemoveAll() {
    {
        std::lock_guard lock(m_lock);
        if (SBuckets* old = m_buckets.exchange(nullptr)) m_retiredBuckets.push_back(old);
        m_retiredSlots.insert(m_retiredSlots.end(), m_order.begin(), m_order.end());
        m_retiredSlots.insert(m_retiredSlots.end(), m_spareSlots.begin(), m_spareSlots.end());
        m_order.clear();
        m_spareSlots.clear();
        m_retiredPending.store(true);
        m_nameGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    Reclaim(true);
}

void CVariableList::ResetTo(const SInitial* entries, size_t count, bool namesInPlace) {
    // The calling thread is the only one that changes the table, so it reads the name
    // list without the lock; the lock is taken for a change. A variable that someone else
    // holds as well (a handle in a value, a pin) goes, and so does every one after it.
    const uint64_t serial = CurrentRegistrySerial();
    const size_t firstSpare = m_spareSlots.size();
    const size_t limit = std::min(count, m_order.size());
    // Names that repeat leave the table shorter than the entries: those are compared.
    const bool sameNames = namesInPlace && m_order.size() == count;
    size_t kept = 0;
    while (kept < limit) {
        const SSlot* slot = m_order[kept];
        if (!slot->variable || (!sameNames && slot->name != entries[kept].name)) break;
        if (slot->id != 0 &&
            (slot->registrySerial != serial || !CObjectRegistry::IsSolelyHeld(*slot->variable)))
            break;
        ++kept;
    }
    if (kept < m_order.size()) {
        std::lock_guard lock(m_lock);
        // The index is refilled in place: no lookup is under way.
        if (SBuckets* buckets = m_buckets.load()) {
            for (size_t i = 0; i <= buckets->mask; ++i) buckets->cells[i].store(nullptr, std::memory_order_relaxed);
            for (size_t k = 0; k < kept; ++k) {
                SSlot* slot = m_order[k];
                size_t i = slot->hash & buckets->mask;
                while (buckets->cells[i].load(std::memory_order_relaxed)) i = (i + 1) & buckets->mask;
                buckets->cells[i].store(slot, std::memory_order_relaxed);
            }
        }
        for (size_t k = kept; k < m_order.size(); ++k) {
            SSlot* slot = m_order[k];
            const bool sole =
                slot->variable && (slot->id == 0 || (slot->registrySerial == serial &&
                                                     CObjectRegistry::IsSolelyHeld(*slot->variable)));
            if (sole && m_spareSlots.size() < kMaxSpares)
                m_spareSlots.push_back(slot);
            else
                m_retiredSlots.push_back(slot);
        }
        m_order.resize(kept);
        m_retiredPending.store(true);
        m_nameGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    if (m_retiredPending.load()) Reclaim(true);
    // Outside the lock: emptying a value releases the handles it held.
    for (size_t k = firstSpare; k < m_spareSlots.size(); ++k) m_spareSlots[k]->variable->Reset();
    for (size_t k = 0; k < kept; ++k) m_order[k]->variable->Reinitialise(entries[k].text, *entries[k].value);
    for (size_t k = kept; k < count; ++k) {
        const std::string name(entries[k].name);
        DeclareVariable(name, 0, entries[k].text ? 1 : 0, 0);
        SetVariableByName(name, *entries[k].value, nullptr, 1);
    }
}

bool CVariableList::ResetToNumbers(const SNumberInitial* entries, size_t count) {
    if (m_order.size() != count || m_retiredPending.load(std::memory_order_relaxed)) return false;
    const uint64_t serial = CurrentRegistrySerial();
    // The checks of ResetTo's kept variables, each made before the variable starts again:
    // one that fails leaves the rest to ResetTo, which starts those before it again too.
    for (size_t k = 0; k < count; ++k) {
        const SSlot& slot = *m_order[k];
        if (!slot.variable || (slot.id != 0 && (slot.registrySerial != serial ||
                                                !CObjectRegistry::IsSolelyHeld(*slot.variable))))
            return false;
        const SNumberInitial& entry = entries[k];
        slot.variable->ReinitialiseNumber(entry.number, entry.time, entry.addCount);
    }
    return true;
}

void CVariableList::RefreshFrom(const CVariableList& other) {
    if (&other == this) return;
    // The names, values and entries of this thread's last refresh: their storage stays,
    // so a warm refresh allocates nothing. Nothing below runs a script, so no nested
    // refresh on this thread can reach them meanwhile.
    thread_local std::vector<std::string> names;
    thread_local std::deque<CValue> values; // values do not move
    thread_local std::vector<SInitial> entries;
    size_t count = 0;
    bool plain = true;
    for (size_t i = 0; plain; ++i) {
        const bool more = other.VisitAt(i, [&](const SSlot& slot) {
            const CVariable* variable = slot.LiveVariable();
            if (!variable) return; // gone
            if (variable->IsReadOnly() || variable->IsPersist() || variable->IsProperty() ||
                variable->GetHistoryLength() != CVariable::kDefaultHistoryLength) {
                plain = false;
                return;
            }
            if (values.size() <= count) {
                values.emplace_back();
                names.emplace_back();
                entries.emplace_back();
            }
            variable->CopyValueTo(values[count]);
            if (values[count].HasHandles()) plain = false;
            names[count] = slot.name;
            entries[count].text = variable->IsText() != 0;
            ++count;
        });
        if (!more) break;
    }
    if (plain) {
        for (size_t k = 0; k < count; ++k) {
            entries[k].name = names[k];
            entries[k].value = &values[k];
        }
        ResetTo(entries.data(), count);
    } else {
        CopyFrom(other);
    }
    // The copies keep no object alive.
    for (size_t k = 0; k < count; ++k)
        if (values[k].HasHandles()) values[k].Clear();
}

void CVariableList::GetNameList(std::vector<std::string>& names) const {
    std::lock_guard lock(m_lock);
    for (const SSlot* slot : m_order) names.push_back(slot->name);
}

size_t CVariableList::GetCount() const {
    std::lock_guard lock(m_lock);
    return m_order.size();
}

void CVariableList::CopyVariablesFrom(const CVariableList& other) {
    for (size_t i = 0;; ++i) {
        CVariable* copy = nullptr;
        std::string name;
        const bool more = other.VisitAt(i, [&](const SSlot& slot) {
            name = slot.name;
            if (CVariable* variable = slot.LiveVariable()) CloneObject<CVariable>(variable, copy);
        });
        if (!more) break;
        if (!copy) continue; // gone, or not a variable
        Publish(MakeSlot(name, std::unique_ptr<CVariable>(copy)), true);
    }
}

void CVariableList::CopyFrom(const CVariableList& other) {
    if (&other == this) return;
    RemoveAll();
    CopyVariablesFrom(other);
}

// --- JSON ------------------------------------------------------------------------------

void CVariableList::ToJson(Json::Value& object) const {
    for (size_t i = 0; VisitAt(i, [&](const SSlot& slot) {
             if (const CVariable* variable = slot.LiveVariable()) variable->ToJson(object);
         });
         ++i) {
    }
}

void CVariableList::FromJson(const Json::Value& object) {
    if (!object.isObject()) return;
    for (const std::string& name : object.getMemberNames()) {
        const Json::Value& member = object[name];
        if (!DeclareVariable(name, 0, member.isString() ? 1 : 0, 1)) continue;
        const CReader reader(*this);
        const SSlot* slot = FindSlot(name);
        if (CVariable* variable = slot ? slot->LiveVariable() : nullptr) variable->FromJson(member);
    }
}

// --- Script road -----------------------------------------------------------------------

int CVariableList::Dispatch(CChannelSpecifier& spec, CValue& value, std::string& error, bool assign) {
    std::string& segment = t_segment;
    segment.clear();
    spec.GetNextSegment(segment);
    std::string_view name(segment);
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    int answer = 0;
    if (!name.empty()) {
        const CReader reader(*this);
        const SSlot* slot = FindSlot(name);
        if (CkvObject* object = slot ? slot->Live() : nullptr)
            answer = assign ? object->SetValue(spec, value, error) : object->GetValue(spec, value, error);
    }
    StepBack(spec);
    return answer ? 1 : 0;
}

int CVariableList::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    return Dispatch(spec, value, error, false);
}

int CVariableList::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    return Dispatch(spec, value, error, true);
}

int CVariableList::GetAllMembers(std::vector<std::string>& names, std::vector<std::unique_ptr<CValue>>& values,
                                 std::array<std::vector<std::string>, 5>& propertyTexts) {
    for (size_t i = 0; VisitAt(i, [&](const SSlot& slot) {
             CVariable* found = slot.LiveVariable();
             if (!found || !found->IsProperty()) return;
             auto value = std::make_unique<CValue>();
             found->CopyValueTo(*value);
             if (value->GetRows() != 0 && !value->IsSingleValue()) return;
             std::string texts[5];
             found->GetPropertyTexts(texts);
             names.push_back(slot.name);
             values.push_back(std::move(value));
             for (size_t t = 0; t < 5; ++t) propertyTexts[t].push_back(texts[t]);
         });
         ++i) {
    }
    return 1;
}

// --- Archive form ----------------------------------------------------------------------

void CVariableList::Serialize(CArchive& ar) {
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (ar.IsStoring()) {
        ar << uint32_t{2};
        // The children-table form, through a table that only lends the ids.
        CPArray table;
        for (size_t i = 0; VisitAt(i, [&](const SSlot& slot) {
                 if (slot.id != 0 && slot.Live()) table.Add(slot.name, slot.id);
             });
             ++i) {
        }
        if (!registry) throw CArchiveException(CArchiveException::generic, "variables are stored through the registry");
        registry->SerializeObjects(table, ar);
        return;
    }

    RemoveAll();
    uint32_t version = 0;
    ar >> version;
    if (version == 1) {
        uint32_t count = 0;
        ar >> count;
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = ar.ReadString();
            CVariable* loaded = nullptr;
            SerializeDynamicObject(ar, loaded, KV_RUNTIME_CLASS(CVariable));
            if (loaded) Publish(MakeSlot(name, std::unique_ptr<CVariable>(loaded)), true);
        }
        return;
    }
    if (!registry) throw CArchiveException(CArchiveException::generic, "variables are loaded through the registry");
    CPArray table;
    try {
        registry->SerializeObjects(table, ar);
    } catch (...) {
        table.RemoveAll();
        throw;
    }
    std::vector<std::string> names;
    table.GetNames(names);
    for (const std::string& name : names) {
        uint64_t id = 0;
        if (!table.FindId(name, id) || table.Remove(name) == 0) continue;
        registry->AddRef(id);
        auto slot = std::make_unique<SSlot>();
        slot->name = name;
        slot->hash = HashName(name);
        slot->id = id;
        slot->registrySerial = registry->Serial();
        {
            CObjectRef pinned(id);
            slot->object = pinned.Get();
            slot->variable = dynamic_cast<CVariable*>(slot->object);
        }
        Publish(slot.release(), true);
    }
    // Objects the names list did not name (a damaged table) are not kept.
    table.RemoveAll();
}
