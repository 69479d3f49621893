#include "core/exposer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "core/number_format.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "scripting/script_function_changes.h"
#include "sequences/user_function.h"

KV_IMPLEMENT_DYNAMIC(CExposer, CkvObject)

uint32_t TruncateTo32(double number) {
    const double t = std::trunc(number);
    if (!(t > -2147483649.0 && t < 4294967296.0)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int64_t>(t));
}

namespace {

// Stores a number into a numeric field of the given kind; false for other kinds.
bool StoreNumber(int32_t kind, void* target, double number) {
    switch (kind) {
    case kMemberDouble: *static_cast<double*>(target) = number; return true;
    case kMemberInt:
    case kMemberInt32:
    case kMemberUnsignedRead:
    case kMemberUnsigned:
    case kMemberFlag:
    case kMemberColor: *static_cast<uint32_t*>(target) = TruncateTo32(number); return true;
    case kMemberFloat: *static_cast<float*>(target) = static_cast<float>(number); return true;
    case kMemberChar:
        *static_cast<int8_t*>(target) = static_cast<int8_t>(static_cast<uint8_t>(TruncateTo32(number) & 0xFF));
        return true;
    case kMemberByte: *static_cast<uint8_t*>(target) = static_cast<uint8_t>(TruncateTo32(number) & 0xFF); return true;
    default: return false;
    }
}

// Reads a numeric field of the given kind as its kind reads it; false for other kinds.
bool ReadNumber(int32_t kind, const void* target, double& number) {
    switch (kind) {
    case kMemberDouble: number = *static_cast<const double*>(target); return true;
    case kMemberInt:
    case kMemberInt32:
    case kMemberFlag: number = *static_cast<const int32_t*>(target); return true;
    case kMemberUnsignedRead:
    case kMemberUnsigned:
    case kMemberColor: number = *static_cast<const uint32_t*>(target); return true;
    case kMemberFloat: number = *static_cast<const float*>(target); return true;
    case kMemberChar: number = *static_cast<const int8_t*>(target); return true;
    case kMemberByte: number = *static_cast<const uint8_t*>(target); return true;
    default: return false;
    }
}

bool IsNumericKind(int32_t kind) {
    return (kind >= kMemberDouble && kind <= kMemberColor) || kind == kMemberByte;
}

// A level of the script road that fails gives its segment back, never below 0.
void StepBack(CChannelSpecifier& spec) {
    const int32_t index = spec.GetSegmentIndex();
    spec.SetSegmentIndex(index > 0 ? index - 1 : 0);
}

// Puts a variable of kinds 1 to 11 and 16 into a value; false for other kinds.
bool ReadIntoValue(int32_t kind, const void* target, CValue& value) {
    double number = 0;
    if (ReadNumber(kind, target, number)) {
        value.SetNumber(number);
        return true;
    }
    if (kind == kMemberText) {
        value.SetString(*static_cast<const std::string*>(target));
        return true;
    }
    if (kind == kMemberSpecifier) {
        value.SetString(static_cast<const CChannelSpecifier*>(target)->GetText());
        return true;
    }
    return false;
}

// The records of the registration calls, shared by class tables and single objects.
SExposerMember MemberRecord(const std::string& name, int32_t kind, void* target, const std::string& text1,
                            const std::string& text2, const std::string& text3, const std::string& text4,
                            const std::string& text5) {
    SExposerMember member;
    member.name = name;
    member.kind = kind;
    member.target = target;
    member.propertyTexts = {text1, text2, text3, text4, text5};
    return member;
}

SExposerMember VariableRecord(const std::string& name, int32_t helpId, int32_t kind, void* target,
                              int32_t readable, int32_t writable, int32_t listed, int32_t replaceable) {
    SExposerMember member;
    member.name = name;
    member.kind = kind;
    member.helpId = helpId;
    member.target = target;
    member.readable = readable;
    member.writable = writable;
    member.listed = listed;
    member.replaceable = replaceable;
    return member;
}

SExposerMember FunctionExRecord(const std::string& name, MemberHandler handler, void* owner,
                                const std::string& text1, const std::string& text2, const std::string& text3,
                                const std::string& text4, const std::string& text5) {
    SExposerMember member = MemberRecord(name, kMemberProperty, nullptr, text1, text2, text3, text4, text5);
    member.handler = handler;
    member.owner = owner;
    member.replaceable = 0;
    return member;
}

SExposerMember FunctionRecord(const std::string& name, int32_t helpId, MemberHandler handler, void* owner,
                              int32_t readable, int32_t writable, int32_t takesAssignments, int32_t listed) {
    SExposerMember member = VariableRecord(name, helpId, takesAssignments ? kMemberProperty : kMemberFunction,
                                           nullptr, readable, writable, listed, 0);
    member.handler = handler;
    member.owner = owner;
    return member;
}

} // namespace

// --- Class tables ---------------------------------------------------------------------------

CExposerMembers::CExposerMembers(const CExposer& prototype, const void* object, size_t size)
    : m_exposer(reinterpret_cast<const char*>(&prototype)),
      m_objectBegin(static_cast<const char*>(object)),
      m_objectEnd(static_cast<const char*>(object) + size) {
    if (prototype.m_pClassMembers) {
        m_records = prototype.m_pClassMembers->m_records;
        m_baseCount = m_records.size();
    }
}

void CExposerMembers::Append(SExposerMember record) {
    const auto place = [&](void*& address, bool& inObject, std::ptrdiff_t& offset) {
        if (!address) return;
        const char* at = static_cast<const char*>(address);
        if (at < m_objectBegin || at >= m_objectEnd)
            throw std::logic_error("member \"" + record.name + "\" points outside its object");
        inObject = true;
        offset = at - m_exposer;
        address = nullptr;
    };
    place(record.target, record.targetInObject, record.targetOffset);
    place(record.owner, record.ownerInObject, record.ownerOffset);
    m_records.push_back(std::move(record));
}

void CExposerMembers::AddMember(const std::string& name, int32_t kind, void* target, const std::string& text1,
                                const std::string& text2, const std::string& text3, const std::string& text4,
                                const std::string& text5) {
    Append(MemberRecord(name, kind, target, text1, text2, text3, text4, text5));
}

void CExposerMembers::AddVariable(const std::string& name, int32_t kind, void* target, int32_t readable,
                                  int32_t writable, int32_t listed, int32_t replaceable) {
    Append(VariableRecord(name, kNoMemberHelp, kind, target, readable, writable, listed, replaceable));
}

void CExposerMembers::AddVariableWithHelp(const std::string& name, int32_t helpId, int32_t kind, void* target,
                                          int32_t readable, int32_t writable, int32_t listed,
                                          int32_t replaceable) {
    Append(VariableRecord(name, helpId, kind, target, readable, writable, listed, replaceable));
}

void CExposerMembers::AddFunctionEx(const std::string& name, MemberHandler handler, void* owner,
                                    const std::string& text1, const std::string& text2, const std::string& text3,
                                    const std::string& text4, const std::string& text5) {
    Append(FunctionExRecord(name, handler, owner, text1, text2, text3, text4, text5));
}

void CExposerMembers::AddFunction(const std::string& name, int32_t helpId, MemberHandler handler, void* owner,
                                  int32_t readable, int32_t writable, int32_t takesAssignments, int32_t listed) {
    Append(FunctionRecord(name, helpId, handler, owner, readable, writable, takesAssignments, listed));
}

// --- The exposer ----------------------------------------------------------------------------

namespace {

// The program-wide list of changed objects. Never destroyed: an exposer that outlives
// the static objects still leaves it on destruction.
struct SChangedObjects {
    std::mutex lock;
    std::vector<CExposer*> objects;
};

SChangedObjects& ChangedObjects() {
    static auto* changed = new SChangedObjects;
    return *changed;
}

} // namespace

CExposer::~CExposer() {
    // The script functions are registry objects this object owns.
    if (SScriptFunctions* scripts = m_pScripts.load(std::memory_order_acquire)) {
        scripts->children.RemoveAll();
        delete scripts;
    }
    if (GetChanged()) {
        SChangedObjects& changed = ChangedObjects();
        std::lock_guard guard(changed.lock);
        std::erase(changed.objects, this);
    }
}

void CExposer::MarkChanged() {
    SChangedObjects& changed = ChangedObjects();
    std::lock_guard guard(changed.lock);
    if (m_nChanged.exchange(1, std::memory_order_acq_rel) == 0) changed.objects.push_back(this);
}

std::vector<CExposer*> CExposer::GetChangedObjects() {
    SChangedObjects& changed = ChangedObjects();
    std::lock_guard guard(changed.lock);
    return changed.objects;
}

CExposer::SScriptFunctions& CExposer::Scripts() {
    SScriptFunctions* scripts = m_pScripts.load(std::memory_order_acquire);
    if (scripts) return *scripts;
    // Two threads may get here at once: one table wins, the other is dropped unused.
    auto made = std::make_unique<SScriptFunctions>();
    if (m_pScripts.compare_exchange_strong(scripts, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *scripts;
}

void CExposer::UseClassMembers(const CExposerMembers& members) {
    m_pClassMembers = &members;
    if (!m_pMembers) return;
    // This object already keeps a table of its own: the class's records join it.
    const std::vector<SExposerMember>& records = members.Records();
    for (size_t i = members.BaseCount(); i < records.size(); ++i)
        m_pMembers->push_back(Resolved(records[i]));
}

SExposerMember CExposer::Resolved(const SExposerMember& record) const {
    SExposerMember member = record;
    member.target = TargetOf(record);
    member.owner = OwnerOf(record);
    member.targetInObject = member.ownerInObject = false;
    return member;
}

std::vector<SExposerMember>& CExposer::OwnMembers() {
    if (m_pMembers) return *m_pMembers;
    m_pMembers = std::make_unique<std::vector<SExposerMember>>();
    if (m_pClassMembers)
        for (const SExposerMember& record : m_pClassMembers->Records())
            m_pMembers->push_back(Resolved(record));
    return *m_pMembers;
}

int CExposer::SetValue(CChannelSpecifier& spec, CValue& value, std::string& error) {
    return SetMember(spec, value, error);
}

int CExposer::GetValue(CChannelSpecifier& spec, CValue& value, std::string& error) {
    return GetMember(spec, value, error);
}

void CExposer::GetMemberNames(const std::string& prefix, int which, std::vector<std::string>& list) {
    if (which == 1)
        GetVariableNames(prefix, list);
    else
        GetFunctionNames(prefix, list);
}

void CExposer::AddMember(const std::string& name, int32_t kind, void* target, const std::string& text1,
                         const std::string& text2, const std::string& text3, const std::string& text4,
                         const std::string& text5) {
    OwnMembers().push_back(MemberRecord(name, kind, target, text1, text2, text3, text4, text5));
}

void CExposer::AddVariable(const std::string& name, int32_t kind, void* target, int32_t readable,
                           int32_t writable, int32_t listed, int32_t replaceable) {
    AddVariableWithHelp(name, kNoMemberHelp, kind, target, readable, writable, listed, replaceable);
}

void CExposer::AddVariableWithHelp(const std::string& name, int32_t helpId, int32_t kind, void* target,
                                   int32_t readable, int32_t writable, int32_t listed, int32_t replaceable) {
    OwnMembers().push_back(VariableRecord(name, helpId, kind, target, readable, writable, listed, replaceable));
}

void CExposer::AddFunctionEx(const std::string& name, MemberHandler handler, void* owner, const std::string& text1,
                             const std::string& text2, const std::string& text3, const std::string& text4,
                             const std::string& text5) {
    OwnMembers().push_back(FunctionExRecord(name, handler, owner, text1, text2, text3, text4, text5));
}

void CExposer::AddFunction(const std::string& name, int32_t helpId, MemberHandler handler, void* owner,
                           int32_t readable, int32_t writable, int32_t takesAssignments, int32_t listed) {
    OwnMembers().push_back(
        FunctionRecord(name, helpId, handler, owner, readable, writable, takesAssignments, listed));
}

void CExposer::RemoveMember(const std::string& name) {
    const std::vector<SExposerMember>* table = GetMemberTable();
    if (!table) return;
    const auto found = std::find_if(table->begin(), table->end(),
                                    [&](const SExposerMember& member) { return IsSameName(member.name, name); });
    if (found == table->end()) return;
    const auto index = found - table->begin();
    std::vector<SExposerMember>& own = OwnMembers();
    own.erase(own.begin() + index);
}

CExposer* CExposerChildren::FindChildNamed(const std::string& name) const {
    const size_t count = GetChildCount();
    for (size_t i = 0; i < count; ++i) {
        CExposer* child = GetChildAt(i);
        if (child && IsSameName(child->GetName(), name)) return child;
    }
    return nullptr;
}

CExposer* CExposer::FindChild(const SExposerMember& member, const std::string& name) const {
    const void* target = TargetOf(member);
    if (member.kind != kMemberChildArray || !target) return nullptr;
    return static_cast<const CExposerChildren*>(target)->FindChildNamed(name);
}

const SExposerMember* CExposer::FindMember(const std::string& name, CExposer** child) const {
    const std::vector<SExposerMember>* table = GetMemberTable();
    if (!table) return nullptr;
    for (const SExposerMember& member : *table) {
        if (member.kind == kMemberChildArray) {
            if (CExposer* found = FindChild(member, name)) {
                if (child) *child = found;
                return &member;
            }
        } else if (IsSameName(member.name, name)) {
            return &member;
        }
    }
    return nullptr;
}

int CExposer::SetMemberByName(const std::string& name, CValue& value) {
    CChannelSpecifier spec;
    spec.SetText(name);
    std::string scratch;
    return SetMember(spec, value, scratch);
}

int CExposer::GetMemberByName(const std::string& name, CValue& value) {
    CChannelSpecifier spec;
    spec.SetText(name);
    std::string scratch;
    return GetMember(spec, value, scratch);
}

int CExposer::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string segment;
    spec.GetNextSegment(segment);
    if (segment.empty()) {
        StepBack(spec);
        return 0;
    }
    CExposer* child = nullptr;
    const SExposerMember* member = FindMember(segment, &child);
    if (!member || !member->writable) {
        StepBack(spec);
        return 0;
    }

    int answer = 1;
    switch (member->kind) {
    case kMemberDouble: StoreNumber(member->kind, TargetOf(*member), value.GetNumber()); break;
    case kMemberInt:
    case kMemberInt32:
    case kMemberFloat:
    case kMemberUnsignedRead:
    case kMemberUnsigned:
    case kMemberChar:
    case kMemberFlag:
    case kMemberColor:
    case kMemberByte: StoreNumber(member->kind, TargetOf(*member), value.GetNumber()); break;
    case kMemberText: *static_cast<std::string*>(TargetOf(*member)) = value.GetString(); break;
    case kMemberSpecifier: {
        auto* target = static_cast<CChannelSpecifier*>(TargetOf(*member));
        target->Reset();
        target->SetText(value.GetString());
        break;
    }
    case kMemberFunction:
    case kMemberProperty:
        // An assignment to a handler: its answer is not used.
        member->handler(spec, value, error, OwnerOf(*member), 1);
        break;
    case kMemberChildArray:
    case kMemberChild: {
        CExposer* target = member->kind == kMemberChild ? static_cast<CExposer*>(TargetOf(*member))
                                                        : FindChild(*member, segment);
        if (!target) {
            OnMemberChanged();
            StepBack(spec);
            return 0;
        }
        answer = target->SetMember(spec, value, error) ? 1 : 0;
        break;
    }
    default:
        OnMemberChanged();
        StepBack(spec);
        return 0;
    }
    OnMemberChanged();
    // A child that failed has given back its own segment; this level gives back its
    // own too, so that a failed level leaves the index where it found it.
    if (!answer) StepBack(spec);
    return answer;
}

int CExposer::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string segment;
    spec.GetNextSegment(segment);
    if (segment.empty()) {
        StepBack(spec);
        return 0;
    }
    CExposer* child = nullptr;
    const SExposerMember* member = FindMember(segment, &child);
    if (!member || !member->readable) {
        StepBack(spec);
        return 0;
    }

    int answer = 0;
    switch (member->kind) {
    case kMemberFunction:
    case kMemberProperty:
        answer = member->handler(spec, value, error, OwnerOf(*member), 0);
        // A call may have changed the object; reading a property does not.
        if (answer && member->kind == kMemberFunction) OnMemberChanged();
        break;
    case kMemberChildArray:
    case kMemberChild: {
        CExposer* target = member->kind == kMemberChild ? static_cast<CExposer*>(TargetOf(*member))
                                                        : FindChild(*member, segment);
        answer = target && target->GetMember(spec, value, error) ? 1 : 0;
        break;
    }
    default:
        answer = ReadPlainMember(member->kind, TargetOf(*member), value) ? 1 : 0;
        break;
    }
    // Reading leaves the index where it was, so the caller may go on from there.
    StepBack(spec);
    return answer;
}

int CExposer::GetMemberAsValue(const std::string& name, CValue& value) {
    if (name.empty()) return 0;
    const SExposerMember* member = FindMember(name);
    if (!member || !member->readable) return 0;
    if (member->kind == kMemberProperty) {
        CChannelSpecifier spec;
        spec.SetText(name);
        std::string scratch;
        return member->handler(spec, value, scratch, OwnerOf(*member), 0);
    }
    if ((member->kind >= kMemberDouble && member->kind <= kMemberSpecifier) || member->kind == kMemberByte)
        return ReadPlainMember(member->kind, TargetOf(*member), value) ? 1 : 0;
    return 0;
}

bool CExposer::ReadPlainMember(int32_t kind, const void* target, CValue& value) {
    return ReadIntoValue(kind, target, value);
}

std::string CExposer::GetTitle() { return {}; }

void CExposer::OnMemberChanged() {}
void CExposer::OnFunctionChanged() {}
void CExposer::OnFunctionListChanged() {}

int CExposer::SetMemberText(const std::string& name, const std::string& text) {
    if (!GetMemberTable()) return 0;
    if (IsSameName(name, "MyName")) {
        SetName(text);
        return 1;
    }
    const SExposerMember* member = FindMember(name);
    if (!member) return 0;
    void* target = TargetOf(*member);
    switch (member->kind) {
    case kMemberDouble: *static_cast<double*>(target) = TextToNumber(text); break;
    case kMemberInt:
    case kMemberInt32:
    case kMemberFlag:
    case kMemberUnsignedRead: *static_cast<int32_t*>(target) = TextToInt(text); break;
    case kMemberUnsigned:
    case kMemberColor: *static_cast<uint32_t*>(target) = TextToUnsigned(text); break;
    case kMemberFloat: *static_cast<float*>(target) = static_cast<float>(TextToNumber(text)); break;
    case kMemberChar:
        *static_cast<int8_t*>(target) = static_cast<int8_t>(static_cast<uint8_t>(TextToInt(text) & 0xFF));
        break;
    case kMemberByte: *static_cast<uint8_t*>(target) = static_cast<uint8_t>(TextToInt(text) & 0xFF); break;
    case kMemberText: *static_cast<std::string*>(target) = text; break;
    case kMemberSpecifier: {
        auto* spec = static_cast<CChannelSpecifier*>(target);
        spec->Reset();
        spec->SetText(text);
        break;
    }
    case kMemberProperty: {
        CChannelSpecifier spec;
        spec.SetText(name);
        CValue value;
        value.SetString(text);
        std::string scratch;
        member->handler(spec, value, scratch, OwnerOf(*member), 1);
        return 1;
    }
    default: return 0;
    }
    OnMemberChanged();
    return 1;
}

int CExposer::SetMemberNumber(const std::string& name, double number) {
    if (!GetMemberTable()) return 0;
    const SExposerMember* member = FindMember(name);
    if (!member) return 0;
    if (StoreNumber(member->kind, TargetOf(*member), number)) return 1;
    switch (member->kind) {
    case kMemberText:
    case kMemberSpecifier:
    case kMemberFunction:
    case kMemberProperty: return 1; // nothing is stored
    default: return 0;
    }
}

int CExposer::GetMemberText(const std::string& name, std::string& text) {
    if (!GetMemberTable()) return 0;
    if (IsSameName(name, "MyName")) {
        text = GetName();
        return 1;
    }
    const SExposerMember* member = FindMember(name);
    if (!member) return 0;
    if (IsNumericKind(member->kind)) return 1; // the text is left as it was
    if (member->kind == kMemberText) {
        text = *static_cast<const std::string*>(TargetOf(*member));
        return 1;
    }
    if (member->kind == kMemberSpecifier) {
        text = static_cast<const CChannelSpecifier*>(TargetOf(*member))->GetText();
        return 1;
    }
    return 0;
}

int CExposer::GetMemberNumber(const std::string& name, double& number) {
    if (!GetMemberTable()) return 0;
    const SExposerMember* member = FindMember(name);
    if (!member) return 0;
    if (ReadNumber(member->kind, TargetOf(*member), number)) return 1;
    if (member->kind == kMemberText || member->kind == kMemberSpecifier) return 1; // left as it was
    return 0;
}

// --- Member lists ------------------------------------------------------------------------

namespace {

void AskForNames(CExposer& object, const std::string& prefix, bool functions, std::vector<std::string>& list) {
    if (functions)
        object.GetFunctionNames(prefix, list);
    else
        object.GetVariableNames(prefix, list);
}

// The children of a kind-14 member of the object.
std::vector<CExposer*> ChildrenOf(const CExposer& object, const SExposerMember& member) {
    std::vector<CExposer*> children;
    const void* target = object.TargetOf(member);
    if (member.kind != kMemberChildArray || !target) return children;
    const auto* table = static_cast<const CExposerChildren*>(target);
    for (size_t i = 0; i < table->GetChildCount(); ++i)
        if (CExposer* child = table->GetChildAt(i)) children.push_back(child);
    return children;
}

// Shared body of GetVariableNames and GetFunctionNames.
void AppendNames(CExposer& object, const std::string& prefix, bool functions, std::vector<std::string>& list) {
    const std::vector<SExposerMember>* members = object.GetMemberTable();
    if (!members) return;
    if (prefix.empty()) {
        const std::string name = object.GetName();
        if (!functions && !name.empty() && std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
        return;
    }
    std::string first, rest;
    SplitFirstName(prefix, first, rest);
    if (!IsSameName(first, object.GetName())) return;

    if (rest.empty()) {
        for (const SExposerMember& member : *members) {
            if (!member.listed) continue;
            if (member.kind == kMemberChildArray) {
                if (!functions)
                    for (CExposer* child : ChildrenOf(object, member)) child->GetVariableNames({}, list);
                continue;
            }
            if (member.kind == kMemberEventScript) continue;
            if (functions == (member.kind == kMemberFunction)) list.push_back(member.name);
        }
        return;
    }

    std::string second, remainder;
    SplitFirstName(rest, second, remainder);
    const SExposerMember* member = object.FindMember(second);
    if (!member) return;
    if (member->kind == kMemberChildArray) {
        for (CExposer* child : ChildrenOf(object, *member))
            if (IsSameName(child->GetName(), second)) AskForNames(*child, rest, functions, list);
    } else if (member->kind == kMemberChild && object.TargetOf(*member)) {
        AskForNames(*static_cast<CExposer*>(object.TargetOf(*member)), remainder, functions, list);
    }
}

} // namespace

void CExposer::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    AppendNames(*this, prefix, false, list);
}

void CExposer::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    AppendNames(*this, prefix, true, list);
}

// --- Help ----------------------------------------------------------------------------------

int CExposer::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    std::string segment;
    spec.GetNextSegment(segment);
    if (segment.empty()) return 0;
    CExposer* child = nullptr;
    const SExposerMember* member = FindMember(segment, &child);
    if (!member) return 0;
    switch (member->kind) {
    case kMemberChildArray:
    case kMemberChild: {
        CExposer* target = member->kind == kMemberChild ? static_cast<CExposer*>(TargetOf(*member)) : child;
        const int answer = target && target->GetMemberHelp(spec, text) ? 1 : 0;
        StepBack(spec);
        return answer;
    }
    case kMemberEventScript:
    case kMemberScript: StepBack(spec); return 0;
    default:
        if (member->kind < kMemberDouble || member->kind > kMemberByte) {
            StepBack(spec);
            return 0;
        }
        // A member without help keeps the caller's text (and its place in the name).
        if (member->helpId == kNoMemberHelp) return 1;
        text = LoadStringResource(member->helpId);
        StepBack(spec);
        return 1;
    }
}

// --- Property lists --------------------------------------------------------------------------

int CExposer::GetAllMembers(std::vector<std::string>& names, std::vector<std::unique_ptr<CValue>>& values,
                            std::array<std::vector<std::string>, 5>& propertyTexts) {
    const std::vector<SExposerMember>* table = GetMemberTable();
    if (!table) return 0;
    for (const SExposerMember& member : *table) {
        const bool editableKind = (member.kind >= kMemberDouble && member.kind <= kMemberSpecifier) ||
                                  member.kind == kMemberProperty || member.kind == kMemberByte;
        if (!editableKind || !member.readable || !member.writable || !member.listed ||
            member.propertyTexts[0].empty())
            continue;
        names.push_back(member.name);
        auto value = std::make_unique<CValue>();
        GetMemberAsValue(member.name, *value);
        values.push_back(std::move(value));
        for (size_t i = 0; i < propertyTexts.size(); ++i) propertyTexts[i].push_back(member.propertyTexts[i]);
    }
    return 0;
}

// --- Find and replace ----------------------------------------------------------------------

void CExposer::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    const std::vector<SExposerMember>* table = GetMemberTable();
    if (!table) return;
    const auto replaceIn = [&](std::string& text) {
        if (matchCase)
            ReplaceText(text, find, replacement, true);
        else
            ReplaceTextNoCase(text, find, replacement, true);
    };
    for (const SExposerMember& member : *table) {
        void* target = TargetOf(member);
        if (!member.replaceable || !target) continue;
        switch (member.kind) {
        case kMemberText: replaceIn(*static_cast<std::string*>(target)); break;
        case kMemberSpecifier: {
            auto* spec = static_cast<CChannelSpecifier*>(target);
            std::string text = spec->GetText();
            replaceIn(text);
            // Parsed again even when nothing changed.
            spec->Reset();
            spec->SetText(text);
            break;
        }
        case kMemberChildArray:
            for (CExposer* child : ChildrenOf(*this, member)) child->ReplaceName(find, replacement, matchCase);
            break;
        case kMemberChild: static_cast<CExposer*>(target)->ReplaceName(find, replacement, matchCase); break;
        default: break;
        }
    }
    OnMemberChanged();
}

// --- Script functions ----------------------------------------------------------------------

void CExposer::GetFunctionScripts(std::vector<std::string>& names, std::vector<std::string>& scripts) {
    SScriptFunctions& functions = Scripts();
    {
        CSingleLock lock(&functions.lock, true);
        if (const std::vector<SExposerMember>* table = GetMemberTable())
            for (const SExposerMember& member : *table) {
                if (member.kind != kMemberEventScript && member.kind != kMemberScript) continue;
                const void* target = TargetOf(member);
                names.push_back(member.name);
                scripts.push_back(target ? *static_cast<const std::string*>(target) : std::string());
            }
    }
    // The children table locks itself for each step.
    std::vector<std::string> functionNames;
    functions.children.GetNames(functionNames);
    for (const std::string& name : functionNames) {
        uint64_t id = 0;
        if (!functions.children.FindId(name, id)) continue;
        std::string script;
        CObjectRegistry::GetMemberText(id, "Script", script);
        names.push_back(CPArray::ToKey(name));
        scripts.push_back(script);
    }
}

void CExposer::DefineFunction(const std::string& name, const std::string& script, int32_t firstLine) {
    SScriptFunctions& functions = Scripts();
    {
        CSingleLock lock(&functions.lock, true);
        if (const std::vector<SExposerMember>* table = GetMemberTable())
            for (const SExposerMember& member : *table) {
                void* target = TargetOf(member);
                if (member.kind != kMemberEventScript || !target || !IsSameName(member.name, name)) continue;
                *static_cast<std::string*>(target) = script;
                lock.Unlock();
                OnFunctionChanged();
                return;
            }
    }
    const std::string key = CPArray::ToKey(name);
    uint64_t id = 0;
    if (functions.children.FindId(key, id)) {
        CObjectRegistry::SetMemberText(id, "MyName", name);
        CObjectRegistry::SetMemberText(id, "Script", script);
        CObjectRegistry::SetMemberNumber(id, "StartLineNum", firstLine);
        return;
    }
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return; // without a registry no object can be kept
    auto function = std::make_unique<CUserFunction>(name, script, firstLine);
    id = registry->RegisterObject(function.release());
    functions.children.Add(key, id);
    functions.names.push_back(name);
    CountScriptFunctionListChange();
    OnFunctionListChanged();
}

int CExposer::RemoveFunction(const std::string& name) {
    SScriptFunctions* functions = m_pScripts.load(std::memory_order_acquire);
    if (!functions) return 0; // none was ever defined
    std::erase_if(functions->names, [&](const std::string& entry) { return IsSameName(name, entry); });
    const int removed = functions->children.RemoveAndRelease(CPArray::ToKey(name));
    if (removed) {
        CountScriptFunctionListChange();
        OnFunctionListChanged();
    }
    return removed;
}

bool CExposer::FindScriptFunctionId(const std::string& name, uint64_t& id) const {
    SScriptFunctions* functions = m_pScripts.load(std::memory_order_acquire);
    return functions && functions->children.FindId(name, id);
}

void CExposer::SerializeScriptFunctions(CArchive& ar) {
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry)
        throw CArchiveException(CArchiveException::generic, "script functions are archived through the registry");
    registry->SerializeObjects(Scripts().children, ar);
    if (ar.IsStoring()) return;
    CountScriptFunctionListChange();
    OnFunctionListChanged();
}

void CExposer::SerializeScriptFunctionNames(CArchive& ar) {
    SScriptFunctions& functions = Scripts();
    CSingleLock lock(&functions.lock, true);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(functions.names.size()));
        for (const std::string& name : functions.names) ar.WriteString(name);
        return;
    }
    functions.names.clear();
    // Every text takes at least one byte, so the list grows only as bytes arrive.
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) functions.names.push_back(ar.ReadString());
}

std::vector<std::string> CExposer::GetScriptFunctionNames() const {
    const SScriptFunctions* functions = m_pScripts.load(std::memory_order_acquire);
    return functions ? functions->names : std::vector<std::string>();
}
