#include "core/object_registry.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>

#include "core/gui_work_wake.h"
#include "core/object_clone.h"
#include "core/parray.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/thread.h"

namespace {

std::atomic<CObjectRegistry*> g_registry{nullptr};
std::atomic<uint64_t> g_lastSerial{0};

// Pins the object of an id for one call and unpins it however the call ends.
class CPin {
public:
    CPin(CObjectRegistry& registry, uint64_t id) : m_object(registry.Lookup(id)) {}
    ~CPin() {
        if (m_object) CObjectRegistry::Unpin(*m_object);
    }
    CPin(const CPin&) = delete;
    CPin& operator=(const CPin&) = delete;
    CkvObject* Get() const { return m_object; }

private:
    CkvObject* m_object;
};

// Pins the id's object in the published registry and runs the call on it outside
// every registry lock; 0 when there is no registry or the id is not live.
template <class Call>
int Dispatch(uint64_t id, Call&& call) {
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry || id == 0) return 0;
    CPin pin(*registry, id);
    if (!pin.Get()) return 0;
    return call(*pin.Get()) ? 1 : 0;
}

} // namespace

CObjectRegistry::CObjectRegistry() : m_serial(g_lastSerial.fetch_add(1) + 1) {
    CObjectRegistry* expected = nullptr;
    g_registry.compare_exchange_strong(expected, this);
    m_housekeeping = std::thread([this] { HousekeepingLoop(); });
}

CObjectRegistry::~CObjectRegistry() {
    // Withdraw first: from now on the static operations find no registry, so the
    // destructors below cannot reach tables that are being emptied.
    CObjectRegistry* self = this;
    g_registry.compare_exchange_strong(self, nullptr);

    // The housekeeping thread is never killed: wake it and wait for its current pass,
    // so that nothing it can reach is freed under it.
    {
        std::lock_guard lock(m_wakeLock);
        m_running = false;
    }
    m_wake.notify_all();
    if (m_housekeeping.joinable()) m_housekeeping.join();

    // Delete every dead object, pinned or not, then every live one (no Shutdown). A
    // destructor that releases another object moves it to the dead table, so sweep
    // until every table is empty.
    for (;;) {
        std::vector<CkvObject*> doomed;
        {
            std::lock_guard lock(m_deadLock);
            for (auto& entry : m_dead) doomed.push_back(entry.second);
            m_dead.clear();
        }
        for (Table& table : m_live) {
            std::lock_guard lock(m_liveLock);
            for (auto& entry : table) doomed.push_back(entry.second);
            table.clear();
        }
        if (doomed.empty()) break;
        for (CkvObject* object : doomed) DeleteGuarded(object);
    }

    // Objects waiting for the GUI thread can be freed only when this is the GUI thread,
    // or when the program has none (a tool without windows).
    if (IsGuiThread() || !HasGuiThread()) {
        std::vector<CkvObject*> gui;
        {
            std::lock_guard lock(m_guiLock);
            gui.swap(m_gui);
        }
        for (CkvObject* object : gui) DeleteGuarded(object);
    }
}

CObjectRegistry* CObjectRegistry::Get() { return g_registry.load(std::memory_order_acquire); }

uint64_t CObjectRegistry::RegisterObject(CkvObject* object, int32_t references) {
    if (!object) return 0;
    std::lock_guard lock(m_liveLock);
    const uint64_t id = m_nextId++;
    object->m_nId = id;
    object->m_nReferenceCount += references;
    LiveTable(id).emplace(id, object);
    return id;
}

void CObjectRegistry::AddRef(uint64_t id) {
    std::lock_guard lock(m_liveLock);
    Table& table = LiveTable(id);
    const auto it = table.find(id);
    if (it != table.end()) ++it->second->m_nReferenceCount;
}

void CObjectRegistry::Release(uint64_t id) { ReleaseLocked(id, false, false); }

void CObjectRegistry::ReleaseEntry(uint64_t id) { ReleaseLocked(id, true, false); }

bool CObjectRegistry::TakeBack(uint64_t id) {
    CkvObject* object = ReleaseLocked(id, false, true);
    if (!object) return false;
    DeleteGuarded(object);
    return true;
}

CkvObject* CObjectRegistry::ReleaseLocked(uint64_t id, bool force, bool takeBack) {
    std::lock_guard lock(m_liveLock);
    auto it = LiveTable(id).find(id);
    if (it == LiveTable(id).end()) return nullptr;
    CkvObject* object = it->second;
    if (!force && --object->m_nReferenceCount > 0) return nullptr;
    // A Shutdown that releases this object again (directly or through another object)
    // must not shut it down twice.
    if (std::find(m_releasing.begin(), m_releasing.end(), id) != m_releasing.end()) return nullptr;
    m_releasing.push_back(id);
    try {
        object->Shutdown();
    } catch (...) {
        // The object dies anyway; a failing Shutdown must not keep it live forever.
    }
    std::erase(m_releasing, id);
    // Shutdown may have changed the tables: look the id up again.
    it = LiveTable(id).find(id);
    if (it == LiveTable(id).end()) return nullptr;
    LiveTable(id).erase(it);
    // Taken back: deleted by the caller at once, unless a thread pins it or it must die on
    // the GUI thread.
    if (takeBack && object->m_nUseCount <= 0 && !(object->m_bDestroyOnGuiThread && HasGuiThread())) return object;
    {
        std::lock_guard deadLock(m_deadLock);
        m_dead.emplace(id, object);
    }
    WakeHousekeeping();
    return nullptr;
}

void CObjectRegistry::WakeHousekeeping() {
    if (m_deadWaiting.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(m_wakeLock);
        if (m_deadWaiting.exchange(true)) return;
    }
    m_wake.notify_all();
}

CkvObject* CObjectRegistry::Lookup(uint64_t id) {
    std::lock_guard lock(m_liveLock);
    Table& table = LiveTable(id);
    const auto it = table.find(id);
    if (it == table.end()) return nullptr;
    ++it->second->m_nUseCount;
    return it->second;
}

int CObjectRegistry::Unpin(uint64_t id) {
    std::lock_guard lock(m_liveLock);
    Table& table = LiveTable(id);
    if (const auto it = table.find(id); it != table.end()) {
        --it->second->m_nUseCount;
        return 1;
    }
    std::lock_guard deadLock(m_deadLock);
    if (const auto it = m_dead.find(id); it != m_dead.end()) {
        --it->second->m_nUseCount;
        return 1;
    }
    return 0;
}

void CObjectRegistry::DeleteGuiObjects() {
    if (!IsGuiThread()) return;
    std::vector<CkvObject*> gui;
    {
        std::lock_guard lock(m_guiLock);
        gui.swap(m_gui);
    }
    for (CkvObject* object : gui) DeleteGuarded(object);
}

void CObjectRegistry::RunDeletionPass() {
    DeletionPass();
}

bool CObjectRegistry::DeletionPass() {
    // Passes run one at a time: a caller's pass that finds the dead table emptied by the
    // housekeeping pass must not return before that pass has deleted what it took, or
    // objects held by those it deletes would outlive the caller's pass.
    static std::mutex passLock;
    std::lock_guard pass(passLock);
    std::vector<CkvObject*> doomed;
    bool remaining = false;
    bool forGui = false;
    {
        std::lock_guard lock(m_deadLock);
        for (auto it = m_dead.begin(); it != m_dead.end();) {
            CkvObject* object = it->second;
            if (object->m_nUseCount > 0) {
                ++it; // still pinned: a later pass takes it
                continue;
            }
            if (object->m_bDestroyOnGuiThread && HasGuiThread()) {
                std::lock_guard guiLock(m_guiLock);
                m_gui.push_back(object);
                forGui = true;
            } else {
                doomed.push_back(object);
            }
            it = m_dead.erase(it);
        }
        remaining = !m_dead.empty();
    }
    // The GUI thread deletes its share at its next timer tick.
    if (forGui) WakeGuiWork();
    for (CkvObject* object : doomed) DeleteGuarded(object);
    return remaining;
}

void CObjectRegistry::DeleteGuarded(CkvObject* object) {
    try {
        delete object;
    } catch (...) {
        // One failing destructor must not stop the others.
    }
}

void CObjectRegistry::HousekeepingLoop() {
    // Idle priority where the system allows it; best effort.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    std::unique_lock lock(m_wakeLock);
    while (m_running) {
        // Nothing dead: nothing to look at until a release puts an object there.
        m_wake.wait(lock, [this] { return !m_running || m_deadWaiting.load(); });
        // The pass comes one period (a second) after the wake-up, so that the releases of
        // a burst are deleted together.
        if (m_wake.wait_for(lock, std::chrono::milliseconds(1000), [this] { return !m_running; })) break;
        // Cleared before the pass: an object released during it wakes the next one.
        m_deadWaiting.store(false);
        m_housekeepingPasses.fetch_add(1);
        lock.unlock();
        bool remaining = true;
        try {
            remaining = DeletionPass();
        } catch (...) {
            // The loop goes on; the next pass retries.
        }
        lock.lock();
        // Pinned objects are looked at again every second until they die.
        if (remaining) m_deadWaiting.store(true);
    }
}

void CObjectRegistry::SerializeObjects(CPArray& table, CArchive& ar) {
    std::vector<uint64_t> toRelease;
    try {
        std::lock_guard lock(table.m_lock);
        if (ar.IsStoring()) {
            ar << uint32_t{2};
            ar << static_cast<uint32_t>(table.m_map.size());
            for (const auto& entry : table.m_map) {
                CPin pin(*this, entry.second);
                if (CkvObject* object = pin.Get()) {
                    object->GetRuntimeClass()->Store(ar);
                    object->Serialize(ar);
                } else {
                    KV_RUNTIME_CLASS(CDeadObject)->Store(ar);
                }
            }
            ar.WriteCount(static_cast<uint32_t>(table.m_names.size()));
            for (const std::string& name : table.m_names) ar.WriteString(name);
            return;
        }

        // The current objects are released after the pass, outside the table's lock,
        // since their Shutdown runs under the live lock.
        for (const auto& entry : table.m_map) toRelease.push_back(entry.second);
        table.m_map.clear();
        table.m_names.clear();

        uint32_t version = 0;
        uint32_t count = 0;
        ar >> version >> count;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t schema = 0;
            const CRuntimeClass* cls = CRuntimeClass::Load(ar, &schema);
            if (!cls || !cls->IsDerivedFrom(KV_RUNTIME_CLASS(CkvObject)))
                ThrowInvalidFile("unknown class in object table");
            std::unique_ptr<CObject> created(cls->CreateObject());
            auto* object = dynamic_cast<CkvObject*>(created.get());
            if (!object) ThrowInvalidFile(std::string("class not creatable: ") + cls->m_lpszClassName);
            if (cls->m_wSchema & VERSIONABLE_SCHEMA)
                ar.SetObjectSchema(schema);
            else if (schema != (cls->m_wSchema & 0xFFFFu))
                throw CArchiveException(CArchiveException::badSchema, cls->m_lpszClassName);
            object->Serialize(ar);
            if (cls == KV_RUNTIME_CLASS(CDeadObject)) continue; // placeholder of an object that was gone
            created.release();
            const std::string key = CPArray::ToKey(object->GetName());
            const uint64_t id = RegisterObject(object);
            // Two objects of one name: the table owned the first, so it is released.
            if (const auto it = table.m_map.find(key); it != table.m_map.end()) toRelease.push_back(it->second);
            table.m_map[key] = id;
        }
        if (version >= 2) {
            const uint32_t names = ar.ReadCount();
            for (uint32_t i = 0; i < names; ++i) table.m_names.push_back(ar.ReadString());
        } else {
            for (const auto& entry : table.m_map) table.m_names.push_back(entry.first);
        }
    } catch (...) {
        for (uint64_t id : toRelease) ReleaseEntry(id);
        throw;
    }
    for (uint64_t id : toRelease) ReleaseEntry(id);
}

int CObjectRegistry::SetMemberText(uint64_t id, const std::string& name, const std::string& text) {
    return Dispatch(id, [&](CkvObject& o) { return o.SetMemberText(name, text); });
}

int CObjectRegistry::SetMemberNumber(uint64_t id, const std::string& name, double number) {
    return Dispatch(id, [&](CkvObject& o) { return o.SetMemberNumber(name, number); });
}

int CObjectRegistry::GetMemberText(uint64_t id, const std::string& name, std::string& text) {
    return Dispatch(id, [&](CkvObject& o) { return o.GetMemberText(name, text); });
}

int CObjectRegistry::SetValue(uint64_t id, CChannelSpecifier& spec, CValue& value, std::string& error) {
    return Dispatch(id, [&](CkvObject& o) { return o.SetValue(spec, value, error); });
}

int CObjectRegistry::GetValue(uint64_t id, CChannelSpecifier& spec, CValue& value, std::string& error) {
    return Dispatch(id, [&](CkvObject& o) { return o.GetValue(spec, value, error); });
}

int CObjectRegistry::SetValueByName(uint64_t id, const std::string& name, CValue& value) {
    return Dispatch(id, [&](CkvObject& o) {
        CChannelSpecifier spec;
        spec.SetText(name);
        std::string scratch;
        return o.SetValue(spec, value, scratch);
    });
}

int CObjectRegistry::GetValueByName(uint64_t id, const std::string& name, CValue& value) {
    return Dispatch(id, [&](CkvObject& o) {
        CChannelSpecifier spec;
        spec.SetText(name);
        std::string scratch;
        return o.GetValue(spec, value, scratch);
    });
}

void CObjectRegistry::GetVariableNames(uint64_t id, const std::string& prefix, std::vector<std::string>& list) {
    Dispatch(id, [&](CkvObject& o) {
        o.GetVariableNames(prefix, list);
        return 1;
    });
}

void CObjectRegistry::GetFunctionNames(uint64_t id, const std::string& prefix, std::vector<std::string>& list) {
    Dispatch(id, [&](CkvObject& o) {
        o.GetFunctionNames(prefix, list);
        return 1;
    });
}

int CObjectRegistry::GetMemberHelp(uint64_t id, CChannelSpecifier& spec, std::string& text) {
    return Dispatch(id, [&](CkvObject& o) { return o.GetMemberHelp(spec, text); });
}

int CObjectRegistry::CallOuterFunction(uint64_t id, CChannelSpecifier& spec, CValue& value, std::string& error) {
    return Dispatch(id, [&](CkvObject& o) { return o.CallOuterFunction(spec, value, error); });
}

int CObjectRegistry::AccessOuterVariable(uint64_t id, CChannelSpecifier& spec, CValue& value, std::string& error) {
    return Dispatch(id, [&](CkvObject& o) { return o.AccessOuterVariable(spec, value, error); });
}

int CObjectRegistry::Notify(uint64_t id, int code, SNotifyArgs& args) {
    return Dispatch(id, [&](CkvObject& o) { return o.Notify(code, args); });
}

int CObjectRegistry::Notify(uint64_t id, int code) {
    SNotifyArgs args;
    return Notify(id, code, args);
}

std::string CObjectRegistry::GetObjectName(uint64_t id) {
    std::string name;
    Dispatch(id, [&](CkvObject& o) {
        name = o.GetName();
        return 1;
    });
    return name;
}

int CObjectRegistry::NewObjectOfSameClass(uint64_t id, CkvObject*& object) {
    return Dispatch(id, [&](CkvObject& o) {
        std::unique_ptr<CObject> created(o.GetRuntimeClass()->CreateObject());
        auto* typed = dynamic_cast<CkvObject*>(created.get());
        if (!typed) return 0;
        created.release();
        object = typed;
        return 1;
    });
}

int CObjectRegistry::CloneById(uint64_t id, uint64_t& newId) {
    std::unique_ptr<CkvObject> copy;
    const int copied = Dispatch(id, [&](CkvObject& o) {
        try {
            CObject* made = nullptr;
            if (!CloneObject(&o, made)) return 0;
            std::unique_ptr<CObject> owned(made);
            auto* typed = dynamic_cast<CkvObject*>(made);
            if (!typed) return 0;
            owned.release();
            copy.reset(typed);
            return 1;
        } catch (const std::exception&) {
            return 0; // a class that cannot be archived cannot be copied
        }
    });
    CObjectRegistry* registry = Get();
    if (!copied || !registry) return 0;
    newId = registry->RegisterObject(copy.release());
    return 1;
}

CObjectRef::CObjectRef(uint64_t id) {
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (registry && id != 0) m_object = registry->Lookup(id);
}

CObjectRef::~CObjectRef() {
    if (m_object) CObjectRegistry::Unpin(*m_object);
}
