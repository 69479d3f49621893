#include "platform/object.h"

#include <cstring>
#include <string>

#include "platform/archive.h"

namespace {
// Stored class names this long or longer are refused, as the record's readers always have.
constexpr size_t kMaxClassNameLength = 64;
} // namespace

const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFFu, nullptr, nullptr};
CObject* CRuntimeClass::CreateObject() const {
    if (m_pfnCreateObject == nullptr) return nullptr;
    return m_pfnCreateObject();
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* cls = this; cls != nullptr; cls = cls->m_pBaseClass)
        if (cls == base) return true;
    return false;
}

void CRuntimeClass::Store(CArchive& ar) const {
    const size_t length = std::strlen(m_lpszClassName);
    ar << static_cast<uint16_t>(m_wSchema) << static_cast<uint16_t>(length);
    ar.Write(m_lpszClassName, length);
}

const CRuntimeClass* CRuntimeClass::Load(CArchive& ar, uint32_t* schema) {
    uint16_t storedSchema = 0;
    uint16_t length = 0;
    ar >> storedSchema >> length;
    if (length >= kMaxClassNameLength) return nullptr;
    char name[kMaxClassNameLength];
    ar.Read(name, length);
    if (schema != nullptr) *schema = storedSchema;
    const CRuntimeClass* cls = FromName(std::string_view(name, length));
    if (cls != nullptr && ar.m_pfnAllowClass != nullptr && !ar.m_pfnAllowClass(cls)) return nullptr;
    return cls;
}

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}
