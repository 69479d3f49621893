// The program's registry of run-time classes by name: an archive creates "the program's
// own class of that name" through it. Plug-ins, which only write records, link their own
// registrar without a registry instead of this file.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/object.h"

namespace {

// Classes by name. Plug-ins loaded later register from their own static initialisers, so
// lookups and registrations take the lock. The registry is never destroyed, so registrars
// running their destructors at exit (in any order) still find it.
struct ClassRegistry {
    std::mutex lock;
    std::unordered_map<std::string_view, const CRuntimeClass*> byName;
    // Counts the classes taken out (a plug-in unloaded): what a thread found before may be gone.
    std::atomic<uint64_t> removals{0};
};

// The classes this thread looked up last, valid while no class has been taken out since.
// Reading an archive looks the same few classes up for every record (each reading through
// a plug-in device is read from its bytes), and these lookups need no lock. Each keeps a
// copy of its name, so that a lookup compares names in this thread's own memory and
// touches no class record but the one it finds: the records and their names lie spread
// over the program's data, and a timing thread that wakes after its sleep finds every
// page it touches cold.
struct SRecentClass {
    static constexpr size_t kMaxName = 31; // longer names are looked up under the lock
    const CRuntimeClass* cls = nullptr;
    uint8_t length = 0;
    char name[kMaxName];

    bool Is(std::string_view wanted) const {
        return cls && wanted.size() == length && std::memcmp(name, wanted.data(), length) == 0;
    }
};
struct SRecentClasses {
    uint64_t removals = 0;
    std::array<SRecentClass, 8> classes{};
    size_t next = 0;
    // The class found last: a record's entries name the class of the one before.
    size_t last = 0;
};

thread_local SRecentClasses t_recentClasses;

ClassRegistry& Registry() {
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

} // namespace

static const CRuntimeClassRegistrar kv_registrar_CObject(&CObject::classCObject);

CRuntimeClassRegistrar::CRuntimeClassRegistrar(const CRuntimeClass* cls) : m_class(cls) {
    ClassRegistry& reg = Registry();
    std::lock_guard guard(reg.lock);
    // The first class of a name wins; a second of the same name is never looked up.
    reg.byName.emplace(std::string_view(cls->m_lpszClassName), cls);
}

CRuntimeClassRegistrar::~CRuntimeClassRegistrar() {
    // A plug-in being unloaded takes its classes with it: no lookup may return them after.
    ClassRegistry& reg = Registry();
    std::lock_guard guard(reg.lock);
    auto it = reg.byName.find(std::string_view(m_class->m_lpszClassName));
    if (it != reg.byName.end() && it->second == m_class) {
        reg.byName.erase(it);
        reg.removals.fetch_add(1, std::memory_order_release);
    }
}

std::vector<const CRuntimeClass*> CRuntimeClass::AllClasses() {
    std::vector<const CRuntimeClass*> classes;
    {
        ClassRegistry& reg = Registry();
        std::lock_guard guard(reg.lock);
        for (const auto& entry : reg.byName)
            classes.push_back(entry.second);
    }
    std::sort(classes.begin(), classes.end(), [](const CRuntimeClass* a, const CRuntimeClass* b) {
        return std::string_view(a->m_lpszClassName) < std::string_view(b->m_lpszClassName);
    });
    return classes;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
    ClassRegistry& reg = Registry();
    SRecentClasses& recent = t_recentClasses;
    // Read before the map: a class found under the lock and taken out afterwards is then
    // seen as stale by the next lookup.
    const uint64_t removals = reg.removals.load(std::memory_order_acquire);
    if (recent.removals == removals) {
        if (recent.classes[recent.last].Is(name)) return recent.classes[recent.last].cls;
        for (size_t i = 0; i < recent.classes.size(); ++i)
            if (recent.classes[i].Is(name)) {
                recent.last = i;
                return recent.classes[i].cls;
            }
    } else {
        recent = SRecentClasses{};
        recent.removals = removals;
    }
    const CRuntimeClass* found = nullptr;
    {
        std::lock_guard guard(reg.lock);
        auto it = reg.byName.find(name);
        if (it != reg.byName.end()) found = it->second;
    }
    if (found && name.size() <= SRecentClass::kMaxName) {
        SRecentClass& kept = recent.classes[recent.next];
        kept.cls = found;
        kept.length = static_cast<uint8_t>(name.size());
        std::memcpy(kept.name, name.data(), name.size());
        recent.last = recent.next;
        recent.next = (recent.next + 1) % recent.classes.size();
    }
    return found;
}
