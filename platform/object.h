#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

class CArchive;
class CObject;

// Set in a class's schema when it reads every stored schema number itself (through
// CArchive::GetObjectSchema) instead of refusing a differing one.
inline constexpr uint32_t VERSIONABLE_SCHEMA = 0x80000000u;

// The run-time description of a class: what an archive stores to name it and what it
// needs to create it again. One constant record per class, registered by name.
struct CRuntimeClass {
    const char* m_lpszClassName;
    uint32_t m_wSchema;              // 0xFFFF: not serialisable; VERSIONABLE_SCHEMA bit allowed
    CObject* (*m_pfnCreateObject)(); // nullptr for abstract / not creatable
    const CRuntimeClass* m_pBaseClass;

    CObject* CreateObject() const; // nullptr when not creatable
    bool IsDerivedFrom(const CRuntimeClass* base) const;

    // The program's own class of that name (exact, case-sensitive), or nullptr.
    static const CRuntimeClass* FromName(std::string_view name);
    // Every registered class, sorted by name (for tools that walk them all).
    static std::vector<const CRuntimeClass*> AllClasses();

    // The bare class record: 16-bit schema (low bits), 16-bit name length, the name.
    // Unlike CArchive::WriteClass it writes no tag and keeps no back reference.
    void Store(CArchive& ar) const;
    // Reads a bare class record; returns the registered class of that name, or nullptr
    // when the name is unknown, 64 characters or longer, or refused by the archive's
    // m_pfnAllowClass. The stored schema goes to *schema when given; it is not compared
    // here.
    static const CRuntimeClass* Load(CArchive& ar, uint32_t* schema);
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar); // default: nothing
    bool IsKindOf(const CRuntimeClass* cls) const;
    static const CRuntimeClass classCObject;
};

// Adds a class to the name registry for as long as its module is loaded.
class CRuntimeClassRegistrar {
public:
    explicit CRuntimeClassRegistrar(const CRuntimeClass* cls);
    ~CRuntimeClassRegistrar();
    CRuntimeClassRegistrar(const CRuntimeClassRegistrar&) = delete;
    CRuntimeClassRegistrar& operator=(const CRuntimeClassRegistrar&) = delete;

private:
    const CRuntimeClass* m_class;
};

#define KV_RUNTIME_CLASS(cls) (&cls::class##cls)

#define KV_DECLARE_DYNAMIC(cls)                                                                              \
public:                                                                                                      \
    static const CRuntimeClass class##cls;                                                                   \
    const CRuntimeClass* GetRuntimeClass() const override;

#define KV_DECLARE_DYNCREATE(cls)                                                                            \
    KV_DECLARE_DYNAMIC(cls)                                                                                  \
    static CObject* CreateObject();

#define KV_DECLARE_SERIAL(cls) KV_DECLARE_DYNCREATE(cls)

#define KV_IMPLEMENT_RUNTIMECLASS_(cls, base, schema, creator)                                               \
    const CRuntimeClass cls::class##cls = {#cls, (schema), (creator), KV_RUNTIME_CLASS(base)};               \
    const CRuntimeClass* cls::GetRuntimeClass() const {                                                      \
        return KV_RUNTIME_CLASS(cls);                                                                        \
    }                                                                                                        \
    static const CRuntimeClassRegistrar kv_registrar_##cls(KV_RUNTIME_CLASS(cls));

// Known by name, not creatable, not serialisable.
#define KV_IMPLEMENT_DYNAMIC(cls, base) KV_IMPLEMENT_RUNTIMECLASS_(cls, base, 0xFFFFu, nullptr)

// Creatable by name, not serialisable through WriteObject.
#define KV_IMPLEMENT_DYNCREATE(cls, base)                                                                    \
    CObject* cls::CreateObject() {                                                                           \
        return new cls;                                                                                      \
    }                                                                                                        \
    KV_IMPLEMENT_RUNTIMECLASS_(cls, base, 0xFFFFu, &cls::CreateObject)

#define KV_IMPLEMENT_SERIAL(cls, base, schema)                                                               \
    CObject* cls::CreateObject() {                                                                           \
        return new cls;                                                                                      \
    }                                                                                                        \
    KV_IMPLEMENT_RUNTIMECLASS_(cls, base, (schema), &cls::CreateObject)
