#include "scripting/class_table.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "comm/comm_device.h"
#include "comm/comm_eserver.h"
#include "comm/comm_ethernet.h"
#include "comm/comm_serial.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "core/parray.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/column_report.h"
#include "platform/critical_section.h"
#include "scripting/json_bridge.h"
#include "scripting/user_object.h"

namespace {

// Made on first use and kept until the program ends.
CPArray& ClassTable() {
    static CPArray table;
    return table;
}

CObjectIdMap& ObjectClassMap() {
    static CObjectIdMap map;
    return map;
}

// The internal command that copies a class into a new object.
constexpr const char* kCopyUserObjectTo = "copyuserobjectto";

// Declares number members of a built-in prototype, each a single value stamped with the
// time of construction.
void DeclareNumbers(CUserObject& prototype, std::initializer_list<std::pair<const char*, double>> members,
                    double time) {
    for (const auto& [name, number] : members) {
        CValue value;
        value.SetNumber(number, time);
        prototype.DeclareAndSetMember(name, value);
    }
}

// The prototypes of the built-in classes: user objects named after their class whose
// members are declared by their constructor.
class CRectClass : public CUserObject {
public:
    CRectClass() {
        SetName("CRect");
        DeclareNumbers(*this, {{"top", 0}, {"left", 0}, {"bottom", 0}, {"right", 0}}, GetClockTime());
    }
};

class CPointClass : public CUserObject {
public:
    CPointClass() {
        SetName("CPoint");
        DeclareNumbers(*this, {{"x", 0}, {"y", 0}}, GetClockTime());
    }
};

class CFontClass : public CUserObject {
public:
    CFontClass() {
        SetName("CFont");
        const double now = GetClockTime();
        CValue name;
        name.SetString("Arial", now);
        DeclareAndSetMember("Name", name);
        DeclareNumbers(*this, {{"Height", 16}, {"Italic", 0}, {"Underline", 0}, {"Bold", 0}}, now);
    }
};

// Registers the prototype and enters it in the class table under its name.
void RegisterPrototype(std::unique_ptr<CUserObject> prototype) {
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return;
    const std::string name = prototype->GetName();
    const uint64_t id = registry->RegisterObject(prototype.release());
    RegisterClass(name, id);
}

// A prototype of a class that is made by name (devices, ports), named after construction.
template <class T> void RegisterNamedPrototype(const char* name) {
    auto prototype = std::make_unique<T>();
    prototype->SetName(name);
    RegisterPrototype(std::move(prototype));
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

void RegisterSystemClasses() {
    InstallUserObjectJsonBridge();
    RegisterPrototype(std::make_unique<CRectClass>());
    RegisterPrototype(std::make_unique<CPointClass>());
    RegisterPrototype(std::make_unique<CFontClass>());
    // The report classes; the report's prototype holds no fonts or margins of its own.
    auto report = std::make_unique<CColumnReport>(CColumnReport::SPrototype{});
    report->SetName("CColumnReport");
    RegisterPrototype(std::move(report));
    RegisterNamedPrototype<CColumnReportCol>("CColumnReportCol");
    // The comm classes are named after construction.
    RegisterNamedPrototype<CCommDevice>("CCommDevice");
    RegisterNamedPrototype<CCommEServer>("CCommEServer");
    RegisterNamedPrototype<CCommEthernet>("CCommEthernet");
    RegisterNamedPrototype<CCommEthernetUDP>("CCommEthernetUDP");
    RegisterNamedPrototype<CCommSerial>("CCommSerial");
}

int NewObjectOfClass(const std::string& className, uint64_t& id) {
    id = 0;
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return 0;
    uint64_t classId = 0;
    if (!FindClassId(className, classId)) return 0;

    // An object of the class object's own kind when that kind is made by name (devices,
    // ports); script classes and the built-in prototypes give a plain user object.
    CkvObject* made = nullptr;
    std::unique_ptr<CkvObject> owned;
    if (CObjectRegistry::NewObjectOfSameClass(classId, made)) owned.reset(made);
    if (!dynamic_cast<CUserObject*>(owned.get())) owned = std::make_unique<CUserObject>();

    const uint64_t newId = registry->RegisterObject(owned.release());
    // Held for the caller from the start, so that "OnCreate" code that takes a handle of
    // the new object and drops it again cannot make it die half made.
    registry->AddRef(newId);
    {
        CSingleLock lock(&GetClassTableLock(), true);
        ObjectClassMap().SetAt(newId, classId);
    }

    // The class object links the new object, copies its members and runs "OnCreate". The
    // target travels as its registry id, which the class object pins for the copy.
    CChannelSpecifier command;
    command.SetSimpleName(kCopyUserObjectTo);
    CValue target;
    target.SetNumber(static_cast<double>(newId));
    std::string error;
    CObjectRegistry::AccessOuterVariable(classId, command, target, error);
    id = newId;
    return 1;
}

bool NewObjectHandleOfClass(const std::string& className, CValue& value) {
    uint64_t id = 0;
    if (!NewObjectOfClass(className, id)) return false;
    value.SetObjectHandle(id);
    if (CObjectRegistry* registry = CObjectRegistry::Get()) registry->Release(id);
    return true;
}

uint64_t FindObjectClass(uint64_t objectId) {
    CSingleLock lock(&GetClassTableLock(), true);
    uint64_t classId = 0;
    return ObjectClassMap().Lookup(objectId, classId) ? classId : 0;
}

void EnterObjectOfNoClass(uint64_t objectId) {
    CSingleLock lock(&GetClassTableLock(), true);
    ObjectClassMap().SetAt(objectId, 0);
}

bool IsUserObjectId(uint64_t objectId) {
    CSingleLock lock(&GetClassTableLock(), true);
    uint64_t classId = 0;
    return ObjectClassMap().Lookup(objectId, classId) != 0;
}

void ForgetClassObject(uint64_t id) {
    if (id == 0) return;
    CSingleLock lock(&GetClassTableLock(), true);
    ObjectClassMap().RemoveKey(id);
    std::vector<std::string> names;
    ClassTable().GetNames(names);
    for (const std::string& name : names) {
        uint64_t entry = 0;
        // The dying object's reference needs no release.
        if (ClassTable().FindId(name, entry) && entry == id) ClassTable().Remove(name);
    }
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
        for (uint64_t id : ids)
            registry->Release(id);
    ObjectClassMap().RemoveAll();
}
