#include "scripting/class_table.h"

#include <vector>

#include "core/object_registry.h"
#include "core/parray.h"
#include "platform/critical_section.h"
#include "scripting/user_object.h"

namespace {

// Made on first use and kept until the program ends.
CPArray& ClassTable() {
    static CPArray table;
    return table;
}

} // namespace

CCriticalSection& GetClassTableLock() {
    static CCriticalSection lock;
    return lock;
}

void RegisterClass(const std::string& name, uint64_t id) {
    CObjectRegistry* registry = CObjectRegistry::Get();
    uint64_t previous = 0;
    bool replaced = false;
    {
        CSingleLock lock(&GetClassTableLock(), true);
        replaced = ClassTable().FindId(name, previous);
        if (replaced && previous == id) return;
        if (registry) registry->AddRef(id);
        ClassTable().Add(CPArray::ToKey(name), id);
    }
    // Outside the table's lock: a release may shut the class object down.
    if (replaced && registry) registry->Release(previous);
}

int FindClassId(const std::string& name, uint64_t& id) {
    CSingleLock lock(&GetClassTableLock(), true);
    return ClassTable().FindId(name, id);
}

uint64_t GetOrMakeClassObject(const std::string& name) {
    const std::string key = CPArray::ToKey(name);
    CSingleLock lock(&GetClassTableLock(), true);
    uint64_t id = 0;
    if (ClassTable().FindId(key, id)) return id;
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return 0;
    auto* object = new CUserObject;
    object->SetName(key);
    id = registry->RegisterObject(object);
    RegisterClass(key, id);
    return id;
}

void RemoveAllClasses() {
    std::vector<uint64_t> ids;
    {
        CSingleLock lock(&GetClassTableLock(), true);
        std::vector<std::string> names;
        ClassTable().GetNames(names);
        for (const std::string& name : names) {
            uint64_t id = 0;
            if (ClassTable().FindId(name, id)) ids.push_back(id);
        }
        for (const std::string& name : names)
            ClassTable().Remove(name);
    }
    // Outside the table's lock: a release may shut the class object down.
    if (CObjectRegistry* registry = CObjectRegistry::Get())
        for (uint64_t id : ids) registry->Release(id);
}
