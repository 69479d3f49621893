#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/kv_object.h"
#include "core/parray.h"
#include "platform/critical_section.h"

class CExposer;

// Kind codes of exposed members: the native storage of a member's target.
enum EMemberKind : int32_t {
    kMemberDouble = 1,         // double
    kMemberInt = 2,            // int32_t
    kMemberInt32 = 3,          // int32_t
    kMemberFloat = 4,          // float
    kMemberUnsignedRead = 5,   // 32-bit integer, read back as unsigned
    kMemberUnsigned = 6,       // uint32_t
    kMemberChar = 7,           // int8_t
    kMemberFlag = 8,           // int32_t used as yes/no
    kMemberColor = 9,          // uint32_t colour
    kMemberText = 10,          // std::string
    kMemberSpecifier = 11,     // CChannelSpecifier
    kMemberFunction = 12,      // handler: a member function
    kMemberProperty = 13,      // handler that also takes assignments
    kMemberChildArray = 14,    // CExposerChildren: children reached by their own names
    kMemberChild = 15,         // CExposer: one child; the rest of the name goes on inside it
    kMemberByte = 16,          // uint8_t
    kMemberEventScript = 18,   // std::string holding an event's script
    kMemberScript = 19,        // std::string holding a script
};

// A number truncated toward zero into a 32-bit pattern, as numeric members store it.
// Negative numbers keep their two's-complement pattern (-1 becomes 0xFFFFFFFF) and
// positive ones up to 2^32 - 1 stay exact, so signed and unsigned fields share one
// conversion. Anything outside (or not a number) becomes 0x80000000, the processor's
// "integer indefinite", instead of an undefined conversion.
uint32_t TruncateTo32(double number);

// Help id of a member without help text (string 60822 is a single blank).
inline constexpr int32_t kNoMemberHelp = 60822;

// A member handler (kinds 12 and 13). The specifier is positioned after the member's
// own segment; isAssignment is 1 when the value holds what was assigned, 0 for a read
// or call (the handler puts its result into the value). On failure it writes a
// message into the error text and returns 0.
using MemberHandler = int (*)(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                              int isAssignment);

// The children of a kind-14 member, as the owner keeps them.
class CExposerChildren {
public:
    virtual ~CExposerChildren() = default;
    virtual size_t GetChildCount() const = 0;
    virtual CExposer* GetChildAt(size_t index) const = 0;
    // The first child whose name matches (IsSameName), or null. A list that indexes its
    // names answers through its index.
    virtual CExposer* FindChildNamed(const std::string& name) const;
};

// Adapts a container of child pointers (raw or smart) that the owner keeps.
template <class Container>
class CExposerChildrenOf : public CExposerChildren {
public:
    explicit CExposerChildrenOf(const Container& children) : m_children(children) {}
    size_t GetChildCount() const override { return m_children.size(); }
    CExposer* GetChildAt(size_t index) const override { return &*m_children[index]; }

private:
    const Container& m_children;
};

// One registered member.
struct SExposerMember {
    std::string name;
    int32_t helpId = kNoMemberHelp;
    int32_t kind = 0;
    // The field of a variable (see EMemberKind), the CExposerChildren of kind 14, the
    // CExposer of kind 15, the std::string of kinds 18 and 19.
    void* target = nullptr;
    MemberHandler handler = nullptr;    // kinds 12 and 13
    void* owner = nullptr;              // passed to the handler
    std::array<std::string, 5> propertyTexts;  // category, -, editor type, -, -
    int32_t readable = 1;
    int32_t writable = 1;
    int32_t listed = 1;
    int32_t replaceable = 1;
    // In a class table: the target and the owner lie inside the object, at these byte
    // offsets from its exposer base (CExposer::TargetOf and OwnerOf resolve them).
    bool targetInObject = false;
    bool ownerInObject = false;
    std::ptrdiff_t targetOffset = 0;
    std::ptrdiff_t ownerOffset = 0;
};

// The members a class registers, built once from the class's first instance and shared
// by every instance after it: targets and owners inside the object are kept as offsets
// from the exposer base, so the table holds nothing of one instance. It starts with the
// records of the table the base classes installed. Build it in the constructor with a
// function-local static and install it with CExposer::UseClassMembers:
//
//     static const CExposerMembers members = CExposerMembers::Build(*this, [](auto& t, CChannel& c) {
//         t.AddVariable("Timing", kMemberDouble, &c.Timing, 1, 1, 1, 1);
//     });
//     UseClassMembers(members);
//
// A target or owner must be null or a part of the object (building throws otherwise); a
// member that points anywhere else belongs to one instance: register it with the
// exposer's own Add calls instead.
class CExposerMembers {
public:
    template <class T, class Register> static CExposerMembers Build(T& prototype, Register&& registerMembers) {
        CExposerMembers table(prototype, &prototype, sizeof(T));
        registerMembers(table, prototype);
        table.m_objectBegin = table.m_objectEnd = nullptr;
        return table;
    }

    // The registration calls of CExposer, with the same records.
    void AddMember(const std::string& name, int32_t kind, void* target, const std::string& text1 = {},
                   const std::string& text2 = {}, const std::string& text3 = {}, const std::string& text4 = {},
                   const std::string& text5 = {});
    void AddVariable(const std::string& name, int32_t kind, void* target, int32_t readable, int32_t writable,
                     int32_t listed, int32_t replaceable);
    void AddVariableWithHelp(const std::string& name, int32_t helpId, int32_t kind, void* target,
                             int32_t readable, int32_t writable, int32_t listed, int32_t replaceable);
    void AddFunctionEx(const std::string& name, MemberHandler handler, void* owner, const std::string& text1 = {},
                       const std::string& text2 = {}, const std::string& text3 = {},
                       const std::string& text4 = {}, const std::string& text5 = {});
    void AddFunction(const std::string& name, int32_t helpId, MemberHandler handler, void* owner,
                     int32_t readable, int32_t writable, int32_t takesAssignments, int32_t listed);

    const std::vector<SExposerMember>& Records() const { return m_records; }
    // How many leading records came from the base classes' table.
    size_t BaseCount() const { return m_baseCount; }

private:
    CExposerMembers(const CExposer& prototype, const void* object, size_t size);
    // Turns the record's addresses into offsets and appends it; throws std::logic_error
    // for an address that is neither inside the object nor null.
    void Append(SExposerMember record);

    std::vector<SExposerMember> m_records;
    size_t m_baseCount = 0;
    // While building: the prototype's exposer base and the object's bytes.
    const char* m_exposer = nullptr;
    const char* m_objectBegin = nullptr;
    const char* m_objectEnd = nullptr;
};

// The base of every object that scripts and expressions reach by name. A subclass
// registers its members in its constructor, as a table built once for the class
// (CExposerMembers) or record by record for this object alone; they are then read,
// written and called by name along the script road (dotted names, access flags,
// handlers), the native road (no checks, text and number conversions) and the value read.
// An exposer that registers nothing and defines no script function holds no table and
// no lock: three pointers.
//
// No road takes a lock: callers hold the document, connection, list and object locks.
// Only handlers write error texts; the exposer itself writes none.
class CExposer : public CkvObject {
    KV_DECLARE_DYNAMIC(CExposer)

public:
    CExposer() = default;
    ~CExposer() override;

    // Script road.
    int SetValue(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetValue(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    void GetMemberNames(const std::string& prefix, int which, std::vector<std::string>& list) override;

    // Native road.
    int SetMemberText(const std::string& name, const std::string& text) override;
    int SetMemberNumber(const std::string& name, double number) override;
    int GetMemberText(const std::string& name, std::string& text) override;
    int GetMemberNumber(const std::string& name, double& number) override;

    virtual int SetMemberByName(const std::string& name, CValue& value);
    virtual int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error);
    virtual int GetMemberByName(const std::string& name, CValue& value);
    virtual int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error);

    // Registration for this object alone: records are appended (after the class's); a
    // later record with a matching name is never found, since lookups take the first match.
    virtual void AddMember(const std::string& name, int32_t kind, void* target, const std::string& text1 = {},
                           const std::string& text2 = {}, const std::string& text3 = {},
                           const std::string& text4 = {}, const std::string& text5 = {});
    virtual void AddVariable(const std::string& name, int32_t kind, void* target, int32_t readable,
                             int32_t writable, int32_t listed, int32_t replaceable);
    virtual void AddVariableWithHelp(const std::string& name, int32_t helpId, int32_t kind, void* target,
                                     int32_t readable, int32_t writable, int32_t listed, int32_t replaceable);
    virtual void AddFunctionEx(const std::string& name, MemberHandler handler, void* owner,
                               const std::string& text1 = {}, const std::string& text2 = {},
                               const std::string& text3 = {}, const std::string& text4 = {},
                               const std::string& text5 = {});
    virtual void AddFunction(const std::string& name, int32_t helpId, MemberHandler handler, void* owner,
                             int32_t readable, int32_t writable, int32_t takesAssignments, int32_t listed);
    virtual void RemoveMember(const std::string& name);

    // Reads a plain member name into a value (the property lists' road).
    virtual int GetMemberAsValue(const std::string& name, CValue& value);

    // --- Member lists, help, property lists, find-and-replace, script functions ------

    // Append the names that complete a dotted prefix: the object's own name for an empty
    // prefix (variables only, once); its listed members for the prefix of its name; the
    // names of a child for a prefix that goes on into it.
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    // The help text of the member named by the specifier's next segment; 0 when there is
    // none. A member without help text answers 1 and leaves the text as it was.
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // The editable properties (readable, writable, listed, with a first property text):
    // their names, new values holding them and their five property texts. Answers 0.
    virtual int GetAllMembers(std::vector<std::string>& names, std::vector<std::unique_ptr<CValue>>& values,
                              std::array<std::vector<std::string>, 5>& propertyTexts);
    // Replaces every occurrence of the find text in the replaceable text and reference
    // members, here and in the children (ASCII case ignored when matchCase is 0).
    virtual void ReplaceName(const std::string& find, const std::string& replacement, int matchCase);
    // The object's script functions: its event and script members, then its user
    // functions (lower-case names; the children table's order).
    virtual void GetFunctionScripts(std::vector<std::string>& names, std::vector<std::string>& scripts);
    // Defines or replaces a script function: the event member of that name when there is
    // one, else a user function kept in the children table.
    virtual void DefineFunction(const std::string& name, const std::string& script, int32_t firstLine);
    // Removes a user function; 1 when one was defined under that name.
    virtual int RemoveFunction(const std::string& name);
    // The archive forms of the user functions: the children table (through the registry,
    // which must exist) and the names as first written (a text array). Loading replaces
    // what the object held.
    void SerializeScriptFunctions(CArchive& ar);
    void SerializeScriptFunctionNames(CArchive& ar);
    // The names of the user functions as first written.
    std::vector<std::string> GetScriptFunctionNames() const;
    // The registry id of the user function of that name; false when there is none.
    bool FindScriptFunctionId(const std::string& name, uint64_t& id) const;

    virtual std::string GetTitle();

    // Called after every successful store through the script road and after native
    // text stores of variables.
    virtual void OnMemberChanged();
    // Called after a script function of the object changed.
    virtual void OnFunctionChanged();
    // Called after a user function was added or removed, or the user functions loaded.
    virtual void OnFunctionListChanged();

    // Marks the object changed: its changed flag (0 from construction) becomes 1 and the
    // object joins the program-wide list of changed objects, once. The list forgets an
    // object when it is destroyed, so it never holds a freed one. The list's lock is a
    // leaf: any thread may take it under any other lock, and nothing is called under it.
    virtual void MarkChanged();
    int32_t GetChanged() const { return m_nChanged.load(std::memory_order_acquire); }
    // The objects marked changed and not yet destroyed, in the order they were marked.
    static std::vector<CExposer*> GetChangedObjects();

    // The registered members in registration order (the class table, or this object's
    // own table once it has one); null before the first registration.
    const std::vector<SExposerMember>* GetMemberTable() const {
        if (m_pMembers) return m_pMembers.get();
        return m_pClassMembers ? &m_pClassMembers->Records() : nullptr;
    }
    // Where a record's target and owner lie in this object.
    void* TargetOf(const SExposerMember& member) const {
        return member.targetInObject ? ExposerBytes() + member.targetOffset : member.target;
    }
    void* OwnerOf(const SExposerMember& member) const {
        return member.ownerInObject ? ExposerBytes() + member.ownerOffset : member.owner;
    }

    // The first record whose name matches (kind 14: whose child matches); *child gets
    // that child for a kind-14 match.
    const SExposerMember* FindMember(const std::string& name, CExposer** child = nullptr) const;
    // The child of a kind-14 record of this object whose name matches (child's name
    // first), or null.
    CExposer* FindChild(const SExposerMember& member, const std::string& name) const;

protected:
    // Installs the class's member table (see CExposerMembers); a constructor calls it
    // after its base classes' constructors installed theirs. Records this object added
    // on its own so far stay first.
    void UseClassMembers(const CExposerMembers& members);
    // Copies a plain field (a number, text or specifier member, no function or child) into
    // the value for the reads by name; false for other kinds. An object whose fields other
    // threads write under a lock takes that lock here: the copy calls nothing else.
    virtual bool ReadPlainMember(int32_t kind, const void* target, CValue& value);

private:
    friend class CExposerMembers;

    // The script functions defined on this object, made on first use.
    struct SScriptFunctions {
        // The user functions, keyed by lower-case name.
        CPArray children;
        // Their names as written.
        std::vector<std::string> names;
        // Guards the script functions of this object only.
        CCriticalSection lock;
    };

    char* ExposerBytes() const { return reinterpret_cast<char*>(const_cast<CExposer*>(this)); }
    // A copy of a class record with its addresses in this object.
    SExposerMember Resolved(const SExposerMember& record) const;
    // Gives this object a table of its own: the class's records with their addresses
    // resolved, then whatever it adds or removes.
    std::vector<SExposerMember>& OwnMembers();
    SScriptFunctions& Scripts();

    // Shared by every instance of the class; null when the class registers none.
    const CExposerMembers* m_pClassMembers = nullptr;
    // This object's own table, made by the first registration or removal that is not
    // the class's; it then holds every record.
    std::unique_ptr<std::vector<SExposerMember>> m_pMembers;
    std::atomic<SScriptFunctions*> m_pScripts{nullptr};
};
