// The program's registry of run-time classes by name: an archive creates "the program's
// own class of that name" through it. Plug-ins, which only write records, link their own
// registrar without a registry instead of this file.
#include <algorithm>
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
};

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
    if (it != reg.byName.end() && it->second == m_class) reg.byName.erase(it);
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
    std::lock_guard guard(reg.lock);
    auto it = reg.byName.find(name);
    return it == reg.byName.end() ? nullptr : it->second;
}

