/*
 * Keeps a locked table from lower-cased names to registry ids, and a similar map from id to id,
 * and hands the ids to the registry when their objects are to die. Each name-based call folds its
 * argument with ToKey before taking the lock, so lookups ignore ASCII case. The calls that release
 * first take the ids out under the lock, then let it go before they call the registry. Loading
 * replaces the contents and registers each object read under a new id.
 */
#include "core/parray.h"
#include <algorithm>

#include "core/object_registry.h"
#include "core/string_ops.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CPArray, CkvObject, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CDeadObject, CkvObject, VERSIONABLE_SCHEMA | 1)

namespace {
// Releases the objects of ids a table owned. Called outside the table's lock, since a
// release runs the object's Shutdown under the registry's live lock.
void ReleaseAll(CObjectRegistry& registry, const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) registry.ReleaseEntry(id);
}
} // namespace

CPArray::CPArray() = default;

// Frees the map and the names without releasing any id; RemoveAll is what lets the objects go.
CPArray::~CPArray() = default;

std::string CPArray::ToKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Replacing an id does not release the old one. After Add("Pump", 7) and Add("PUMP", 9), the key
// "pump" holds 9, the names list still holds "Pump" alone, and 7 is left to the caller.
void CPArray::Add(const std::string& name, uint64_t id) {
    const std::string key = ToKey(name);
    std::lock_guard lock(m_lock);
    if (m_map.find(key) == m_map.end()) m_names.push_back(name);
    m_map[key] = id;
}

int CPArray::FindId(const std::string& name, uint64_t& id) const {
    const std::string key = ToKey(name);
    std::lock_guard lock(m_lock);
    const auto it = m_map.find(key);
    if (it == m_map.end()) return 0;
    id = it->second;
    return 1;
}

void CPArray::GetNames(std::vector<std::string>& list) const {
    std::lock_guard lock(m_lock);
    list.insert(list.end(), m_names.begin(), m_names.end());
}

// The ids are a snapshot and pin nothing, so an object may be released before the caller uses its
// id.
void CPArray::GetIds(std::vector<uint64_t>& list) const {
    std::lock_guard lock(m_lock);
    for (const auto& entry : m_map) list.push_back(entry.second);
}

size_t CPArray::GetCount() const {
    std::lock_guard lock(m_lock);
    return m_map.size();
}

// The caller must hold m_lock, as this edits the names list without taking it.
void CPArray::RemoveMatchingNames(const std::string& name) {
    std::erase_if(m_names, [&](const std::string& entry) { return IsSameName(entry, name); });
}

int CPArray::Remove(const std::string& name) {
    const std::string key = ToKey(name);
    std::lock_guard lock(m_lock);
    const int existed = m_map.erase(key) ? 1 : 0;
    RemoveMatchingNames(name);
    return existed;
}

int CPArray::RemoveAndRelease(const std::string& name) {
    const std::string key = ToKey(name);
    uint64_t id = 0;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_map.find(key);
        if (it == m_map.end()) return 0;
        id = it->second;
        m_map.erase(it);
        RemoveMatchingNames(name);
    }
    // The entry is already gone, so a Shutdown that looks the name up here finds nothing.
    if (CObjectRegistry* registry = CObjectRegistry::Get()) registry->ReleaseEntry(id);
    return 1;
}

void CPArray::RemoveAll() {
    CObjectRegistry* registry = CObjectRegistry::Get();
    // Without a registry nothing could be released, so the entries stay as they are.
    if (!registry) return;
    std::vector<uint64_t> ids;
    {
        std::lock_guard lock(m_lock);
        for (const auto& entry : m_map) ids.push_back(entry.second);
        m_map.clear();
        m_names.clear();
    }
    ReleaseAll(*registry, ids);
}

void CPArray::Serialize(CArchive& ar) {
    if (CObjectRegistry* registry = CObjectRegistry::Get()) registry->SerializeObjects(*this, ar);
}

void CPArray::LoadObjectArray(CArchive& ar) {
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return;
    std::vector<uint64_t> released;
    try {
        // The guard lives inside the try block, so an exception unlocks the table before the
        // handler releases anything.
        std::lock_guard lock(m_lock);
        for (const auto& entry : m_map) released.push_back(entry.second);
        m_map.clear();
        m_names.clear();

        const uint32_t count = ar.ReadCount();
        for (uint32_t i = 0; i < count; ++i) {
            // The table owns what it reads: a reference to an object loaded before is
            // refused, since registering it would free it twice.
            std::unique_ptr<CObject> read = ar.ReadNewObject(nullptr);
            if (!read) continue;
            auto* object = dynamic_cast<CkvObject*>(read.get());
            // The unique_ptr still owns the object here, so the throw frees it; ownership passes
            // on only after the type check.
            if (!object) ThrowInvalidFile("object table holds a foreign object");
            read.release();
            const std::string name = object->GetName();
            const uint64_t id = registry->RegisterObject(object);
            const std::string key = ToKey(name);
            // The later of two equal keys wins. If ids 5 and 6 both fold to "a", the key ends at 6
            // and 5 joins the ids to release.
            if (const auto it = m_map.find(key); it != m_map.end()) released.push_back(it->second);
            m_map[key] = id;
            m_names.push_back(name);
        }
    } catch (...) {
        // The previous objects go even when reading fails; those registered before the failure
        // stay in the table.
        ReleaseAll(*registry, released);
        throw;
    }
    ReleaseAll(*registry, released);
}

void CDeadObject::Serialize(CArchive&) {}

CObjectIdMap::CObjectIdMap() = default;

CObjectIdMap::~CObjectIdMap() = default;

// A replaced value is not released; a caller that needs its object gone must release it.
void CObjectIdMap::SetAt(uint64_t key, uint64_t value) {
    std::lock_guard lock(m_lock);
    m_map[key] = value;
}

int CObjectIdMap::Lookup(uint64_t key, uint64_t& value) {
    std::lock_guard lock(m_lock);
    const auto it = m_map.find(key);
    if (it == m_map.end()) return 0;
    value = it->second;
    return 1;
}

int CObjectIdMap::RemoveKey(uint64_t key) {
    std::lock_guard lock(m_lock);
    return m_map.erase(key) ? 1 : 0;
}

void CObjectIdMap::RemoveAll() {
    std::map<uint64_t, uint64_t> taken;
    {
        std::lock_guard lock(m_lock);
        // Swapping empties the map in one step, so two threads clearing at once cannot release the
        // same entry twice.
        taken.swap(m_map);
    }
    // Released outside the map's lock: a Shutdown may come back to this map.
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return;
    for (const auto& entry : taken)
        if (entry.second != 0) registry->ReleaseEntry(entry.second);
}
