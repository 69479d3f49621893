#include "scripting/variable_list.h"

#include <cstring>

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

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void StepBack(CChannelSpecifier& spec) {
    const int32_t index = spec.GetSegmentIndex();
    spec.SetSegmentIndex(index > 0 ? index - 1 : 0);
}

} // namespace

size_t CVariableList::SNameHash::operator()(std::string_view name) const {
    // FNV-1a over the lower-cased bytes.
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(Lower(c));
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

bool CVariableList::SNameEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

CVariableList::CVariableList() : CVariableList(kInRegistry) {}

CVariableList::CVariableList(EOwnership ownership) : m_ownership(ownership) {}

CVariableList::~CVariableList() { ReleaseEntries(m_entries); }

void CVariableList::ReleaseEntries(std::vector<SEntry>& entries) {
    CObjectRegistry* registry = CObjectRegistry::Get();
    for (SEntry& entry : entries)
        if (entry.id != 0 && registry) registry->Release(entry.id);
    entries.clear();
}

bool CVariableList::Find(std::string_view name, uint64_t& id, std::shared_ptr<CVariable>& owned) const {
    std::lock_guard lock(m_lock);
    const auto it = m_index.find(name);
    if (it == m_index.end()) return false;
    id = m_entries[it->second].id;
    owned = m_entries[it->second].owned;
    return true;
}

bool CVariableList::EntryAt(size_t index, SEntry& entry) const {
    std::lock_guard lock(m_lock);
    if (index >= m_entries.size()) return false;
    entry = m_entries[index];
    return true;
}

bool CVariableList::Store(const std::string& name, std::unique_ptr<CVariable>& variable, bool replace) {
    CObjectRegistry* registry = m_ownership == kInRegistry ? CObjectRegistry::Get() : nullptr;
    std::vector<SEntry> replaced;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_index.find(name);
        if (it != m_index.end() && !replace) return false;
        SEntry entry;
        if (registry) {
            entry.id = registry->RegisterObject(variable.release());
            registry->AddRef(entry.id);
        } else {
            entry.owned.reset(variable.release());
        }
        if (it == m_index.end()) {
            entry.name = name;
            m_index.emplace(name, m_entries.size());
            m_entries.push_back(std::move(entry));
            m_nameGeneration.fetch_add(1, std::memory_order_acq_rel);
        } else {
            SEntry& old = m_entries[it->second];
            entry.name = old.name; // the letter case of the first declaration stays
            replaced.push_back(std::move(old));
            old = std::move(entry);
        }
    }
    ReleaseEntries(replaced);
    return true;
}

int CVariableList::DeclareVariable(const std::string& name, int32_t readOnly, int32_t text, int32_t persist) {
    uint64_t id = 0;
    std::shared_ptr<CVariable> owned;
    if (!Find(name, id, owned)) {
        auto variable = std::make_unique<CVariable>();
        variable->SetFlags(readOnly, text, persist);
        variable->SetDeclaredName(name);
        if (Store(name, variable, false)) return 1;
        // Another thread declared the name meanwhile: that variable is the one.
        if (!Find(name, id, owned)) return 0;
    }
    if (owned) {
        owned->SetFlags(readOnly, text, persist);
        owned->SetDeclaredName(name);
        return 1;
    }
    CObjectRef pinned(id);
    auto* variable = dynamic_cast<CVariable*>(pinned.Get());
    if (!variable) return 0;
    variable->SetFlags(readOnly, text, persist);
    variable->SetDeclaredName(name);
    return 1;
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
    Store(name, variable, false);
    return 1;
}

int CVariableList::SetVariableByName(const std::string& name, const CValue& value, std::string* error,
                                     int initialising) {
    uint64_t id = 0;
    std::shared_ptr<CVariable> owned;
    if (!Find(name, id, owned)) return 0;
    std::string scratch;
    std::string& text = error ? *error : scratch;
    CValue copy;
    copy.Copy(value);
    if (owned) return owned->Assign(copy, text, initialising != 0);
    CObjectRef pinned(id);
    if (auto* variable = dynamic_cast<CVariable*>(pinned.Get())) return variable->Assign(copy, text, initialising != 0);
    if (!pinned) return 0;
    // Another kind of object in the table takes it through its member protocol.
    CChannelSpecifier spec;
    spec.SetSimpleName(name);
    spec.SetSegmentIndex(1);
    return pinned->SetValue(spec, copy, text) ? 1 : 0;
}

int CVariableList::StoreVariableValue(const std::string& name, const CValue& value) {
    uint64_t id = 0;
    std::shared_ptr<CVariable> owned;
    if (!Find(name, id, owned)) return 0;
    if (owned) {
        owned->StoreValue(value);
        return 1;
    }
    CObjectRef pinned(id);
    auto* variable = dynamic_cast<CVariable*>(pinned.Get());
    if (!variable) return 0;
    variable->StoreValue(value);
    return 1;
}

int CVariableList::FindVariable(const std::string& name, uint64_t& id) const {
    std::shared_ptr<CVariable> owned;
    return Find(name, id, owned) ? 1 : 0;
}

int CVariableList::HasVariable(const std::string& name) const {
    uint64_t id = 0;
    return FindVariable(name, id);
}

void CVariableList::RemoveAll() {
    std::vector<SEntry> removed;
    {
        std::lock_guard lock(m_lock);
        removed.swap(m_entries);
        m_index.clear();
        m_nameGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    ReleaseEntries(removed);
}

void CVariableList::GetNameList(std::vector<std::string>& names) const {
    std::lock_guard lock(m_lock);
    for (const SEntry& entry : m_entries) names.push_back(entry.name);
}

size_t CVariableList::GetCount() const {
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

void CVariableList::CopyVariablesFrom(const CVariableList& other) {
    SEntry entry;
    for (size_t i = 0; other.EntryAt(i, entry); ++i) {
        CVariable* copy = nullptr;
        if (entry.owned) {
            CloneObject<CVariable>(entry.owned.get(), copy);
        } else {
            CObjectRef pinned(entry.id);
            if (auto* variable = dynamic_cast<CVariable*>(pinned.Get())) CloneObject<CVariable>(variable, copy);
        }
        if (!copy) continue; // gone, or not a variable
        std::unique_ptr<CVariable> owned(copy);
        Store(entry.name, owned, true);
    }
}

void CVariableList::CopyFrom(const CVariableList& other) {
    if (&other == this) return;
    RemoveAll();
    CopyVariablesFrom(other);
}

// --- Script road -----------------------------------------------------------------------

int CVariableList::Dispatch(CChannelSpecifier& spec, CValue& value, std::string& error, bool assign) {
    // The segment is needed only for the lookup, so one buffer per thread serves every
    // level of a nested access without allocating.
    thread_local std::string segment;
    segment.clear();
    spec.GetNextSegment(segment);
    std::string_view name(segment);
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    uint64_t id = 0;
    std::shared_ptr<CVariable> owned;
    int answer = 0;
    if (!name.empty() && Find(name, id, owned)) {
        if (owned)
            answer = assign ? owned->SetValue(spec, value, error) : owned->GetValue(spec, value, error);
        else
            answer = assign ? CObjectRegistry::SetValue(id, spec, value, error)
                            : CObjectRegistry::GetValue(id, spec, value, error);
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
    SEntry entry;
    for (size_t i = 0; EntryAt(i, entry); ++i) {
        std::shared_ptr<CVariable> variable = entry.owned;
        CObjectRef pinned(entry.owned ? 0 : entry.id);
        CVariable* found = variable ? variable.get() : dynamic_cast<CVariable*>(pinned.Get());
        if (!found || !found->IsProperty()) continue;
        auto value = std::make_unique<CValue>();
        found->CopyValueTo(*value);
        if (value->GetRows() != 0 && !value->IsSingleValue()) continue;
        std::string texts[5];
        found->GetPropertyTexts(texts);
        names.push_back(entry.name);
        values.push_back(std::move(value));
        for (size_t t = 0; t < 5; ++t) propertyTexts[t].push_back(texts[t]);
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
        SEntry entry;
        for (size_t i = 0; EntryAt(i, entry); ++i)
            if (entry.id != 0) table.Add(entry.name, entry.id);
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
            std::unique_ptr<CVariable> variable(loaded);
            Store(name, variable, true);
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
        std::lock_guard lock(m_lock);
        if (const auto it = m_index.find(name); it != m_index.end()) {
            std::vector<SEntry> replaced{std::move(m_entries[it->second])};
            m_entries[it->second] = SEntry{name, id, nullptr};
            registry->Release(replaced.front().id);
            continue;
        }
        m_index.emplace(name, m_entries.size());
        m_entries.push_back(SEntry{name, id, nullptr});
        m_nameGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    // Objects the names list did not name (a damaged table) are not kept.
    table.RemoveAll();
}
