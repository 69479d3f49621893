#include "core/object_clone.h"

#include <new>
#include <string>

namespace {
constexpr uint32_t kNotSerializable = 0xFFFFu;

bool IsSerializable(const CRuntimeClass* cls) {
    return (cls->m_wSchema & ~VERSIONABLE_SCHEMA) != kNotSerializable;
}
} // namespace

int CloneObject(const CObject* source, CObject*& copy) {
    if (!source) return 0;
    try {
        CArchive store;
        store.m_nUserFlags |= kArchiveInProcessClone;
        store.WriteObject(source);
        CArchive load(store.TakeBytes());
        load.m_nUserFlags |= kArchiveInProcessClone;
        std::unique_ptr<CObject> made = load.ReadNewObject(nullptr);
        if (!made) return 0;
        copy = made.release();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CopyObjectData(CObject* source, CObject* destination) {
    if (!source || !destination) return 0;
    try {
        CArchive store;
        store.m_nUserFlags |= kArchiveInProcessClone;
        source->Serialize(store);
        CArchive load(store.TakeBytes());
        load.m_nUserFlags |= kArchiveInProcessClone;
        destination->Serialize(load);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

namespace object_clone_detail {

void RethrowAsInvalidFile() {
    try {
        throw;
    } catch (const CFileException& e) {
        if (e.m_cause == CFileException::invalidFile && e.m_lOsError == -1) throw;
        ThrowInvalidFile(e.what());
    } catch (const std::exception& e) {
        ThrowInvalidFile(e.what());
    } catch (...) {
        ThrowInvalidFile("unknown failure");
    }
}

void ThrowNotOfKind() {
    throw CArchiveException(CArchiveException::badClass, "copy is not of the expected class");
}

void StoreDynamicObject(CArchive& ar, const CObject* object) {
    try {
        if (!object) ThrowInvalidFile("a null object cannot be stored");
        const CRuntimeClass* cls = object->GetRuntimeClass();
        if (!IsSerializable(cls))
            ThrowInvalidFile(std::string(cls->m_lpszClassName) + " is not serialisable");
        cls->Store(ar);
        const_cast<CObject*>(object)->Serialize(ar);
    } catch (...) {
        RethrowAsInvalidFile();
    }
}

CObject* LoadDynamicObject(CArchive& ar, const CRuntimeClass* base, KindTest test) {
    std::unique_ptr<CObject> object;
    try {
        uint32_t schema = 0;
        const CRuntimeClass* cls = CRuntimeClass::Load(ar, &schema);
        if (!cls) ThrowInvalidFile("unknown class");
        // The kind is checked before the object exists, so a forged packet cannot make
        // the program build (and run the constructor of) an unrelated class.
        if (base && !cls->IsDerivedFrom(base))
            ThrowInvalidFile(std::string(cls->m_lpszClassName) + " is not a " + base->m_lpszClassName);
        if (!IsSerializable(cls))
            ThrowInvalidFile(std::string(cls->m_lpszClassName) + " is not serialisable");
        object.reset(cls->CreateObject());
        if (!object) ThrowInvalidFile(std::string(cls->m_lpszClassName) + " is not creatable");
        if (test && !test(object.get()))
            ThrowInvalidFile(std::string(cls->m_lpszClassName) + " is not of the expected kind");
        // A versionable class reads the stored schema itself.
        ar.SetObjectSchema(schema);
        object->Serialize(ar);
        ar.SetObjectSchema(0xFFFFFFFFu);
    } catch (...) {
        ar.SetObjectSchema(0xFFFFFFFFu);
        RethrowAsInvalidFile();
    }
    return object.release();
}

} // namespace object_clone_detail
