/*
 * Puts a scriptable rectangle on a page: it loads and stores itself, answers scripts by member
 * name and turns mouse input into event scripts. A name is tried on the component's own variables,
 * its functions and the members registered in the constructor, in an order that depends on whether
 * the lookup starts inside or outside the component. Scripts change the rectangle under
 * CDrawLockScope, which copes with ShareDrawLock replacing the lock while a thread waits for it.
 * The mouse handlers share a pressed mark, the answer of OnClick to the press and the variable
 * "Loc", which has to be stored just before each mouse script runs through RunEventCode.
 */
#include "pages/component.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "core/alert.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "core/scrambler.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/archive_forms.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"
#include "platform/critical_section.h"

KV_IMPLEMENT_SERIAL(CComponent, CExposer, VERSIONABLE_SCHEMA | 1)

namespace {

// Written at the head of each record. A new field in Serialize needs the next number here and a
// holds() test with that number, or records stored earlier would be read out of step.
constexpr uint32_t kComponentVersion = 10;
// The farthest a stored rectangle's edge may lie from the page's origin, either way.
constexpr int32_t kMaxPageCoordinate = 1 << 20;

// "Invalid Parameter Specified"
constexpr int kIdsInvalidParameter = 60930;
// "MoveBy(Offset X, Offset Y) ..." and "MoveTo(X, Y) ..."
constexpr int kIdsMoveByHelp = 60959;
constexpr int kIdsMoveToHelp = 60960;
// "Uncaught error in component event", "Unable to perform component event"
constexpr int kIdsUncaughtEventError = 8061;
constexpr int kIdsEventNotRun = 8062;

// The six functions the component answers itself, with their help texts.
constexpr struct {
    // The table serves IsOwnFunction and GetMemberHelp only. CallComponentFunction does the work
    // and GetFunctionNames lists the names, each with its own copy of them, so a name added here
    // alone gets a help text but does nothing.
    const char* name;
    int helpId;
} kComponentFunctions[] = {
    {"StartLocalThread", 61015}, {"StopLocalThread", 61016},      {"GetLocalThreadStatus", 61017},
    {"CreateProperty", 61018},   {"CreateStringProperty", 61019}, {"AddListener", 61020},
};

// How far around its rectangle the editor picks a component, and the height of its
// title strip.
constexpr int32_t kPickMargin = 7;
constexpr int32_t kTitleStripHeight = 20;

// Each event text is stored scrambled with the key of its field.
constexpr std::array<std::string_view, CComponent::kEventCount> kEventKeys = {
    ScrambleKeys::kComponentLButtonUp, ScrambleKeys::kComponentPaint, ScrambleKeys::kComponentMessage,
    ScrambleKeys::kComponentEvent,     ScrambleKeys::kComponentEvent, ScrambleKeys::kComponentEvent,
    ScrambleKeys::kComponentEvent,     ScrambleKeys::kComponentEvent,
};

// Handles the events from `first` to `last`, both included. The numeric order of EEvent is
// therefore part of the archive format: renumbering an event would change its place in the record
// and the key it is read with.
void ExchangeEvents(CArchive& ar, std::array<std::string, CComponent::kEventCount>& events, int first, int last) {
    for (int i = first; i <= last; ++i) {
        if (ar.IsStoring())
            ar.WriteString(ScrambleText(events[i], kEventKeys[i]));
        else
            events[i] = UnscrambleText(ar.ReadString(), kEventKeys[i]);
    }
}

std::string ToLower(std::string text) {
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // plain char can give for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The name segment at the cursor, without the "." that marks a member in written form.
std::string MemberName(CChannelSpecifier& spec) {
    // Reading the segment moves the cursor, so callers save the segment index first and set it
    // back. A segment ".Visible" gives "Visible"; an empty one stays empty.
    std::string name;
    spec.GetNextSegment(name);
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    return name;
}

// The call's first two arguments as whole numbers; false with the evaluator's error text.
bool TwoNumbers(CChannelSpecifier& spec, int32_t& first, int32_t& second, std::string& error) {
    // Stops at the first argument that fails. `first` may already be changed when the second one
    // fails, so callers use neither after false.
    for (int index = 0; index < 2; ++index) {
        CValue value;
        if (!spec.EvaluateIndex(index, 0, value, nullptr, nullptr, &error)) return false;
        (index == 0 ? first : second) = static_cast<int32_t>(TruncateTo32(value.GetNumber()));
    }
    return true;
}

// Argument `index` of the call as a text; false when it is missing or does not evaluate.
bool TextArgument(CChannelSpecifier& spec, int index, std::string& text) {
    CValue value;
    // The evaluator's message is dropped, because the callers have their own text for a bad
    // argument. On failure `text` keeps its old value, which CreateProperty relies on for its
    // defaults.
    std::string ignored;
    if (!spec.EvaluateIndex(index, 0, value, nullptr, nullptr, &ignored)) return false;
    text = value.GetString();
    return true;
}

// --- Registered members -------------------------------------------------------------------

CComponent& Owner(void* owner) {
    // The cast holds only because the constructor registers `&c`, a CComponent pointer; another
    // pointer type passed as owner would not survive the way through void*.
    return *static_cast<CComponent*>(owner);
}

int PositionMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    CRect& rect = Owner(owner).m_rect;
    if (!isAssignment) {
        // Held while all four edges are copied, so a script cannot see a rectangle that another
        // thread has half changed.
        const CComponent::CDrawLockScope reading(Owner(owner));
        const double edges[4] = {static_cast<double>(rect.left), static_cast<double>(rect.top),
                                 static_cast<double>(rect.right), static_cast<double>(rect.bottom)};
        value.SetFromBuffer(edges, 2, 2, 1);
        return 1;
    }
    double edges[4] = {};
    // All four numbers are fetched before the rectangle is touched: if one cannot be had, the
    // assignment fails and the old position stays whole.
    for (int i = 0; i < 4; ++i)
        if (!value.GetFlatNumber(static_cast<uint64_t>(i), edges[i])) return 0;
    const CComponent::CDrawLockScope writing(Owner(owner));
    rect.left = static_cast<int32_t>(TruncateTo32(edges[0]));
    rect.top = static_cast<int32_t>(TruncateTo32(edges[1]));
    rect.right = static_cast<int32_t>(TruncateTo32(edges[2]));
    rect.bottom = static_cast<int32_t>(TruncateTo32(edges[3]));
    return 1;
}

int MoveByMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    int32_t dx = 0;
    int32_t dy = 0;
    // The arguments are evaluated before the lock is taken, so the draw lock is held only for the
    // shift itself and not while expressions run.
    if (!TwoNumbers(spec, dx, dy, error)) return 0;
    {
        const CComponent::CDrawLockScope writing(Owner(owner));
        Owner(owner).m_rect.OffsetRect(dx, dy);
    }
    value.Clear();
    return 1;
}

int MoveToMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    int32_t x = 0;
    int32_t y = 0;
    if (!TwoNumbers(spec, x, y, error)) return 0;
    {
        const CComponent::CDrawLockScope writing(Owner(owner));
        CRect& rect = Owner(owner).m_rect;
        // Shifting by the difference keeps the width and height. A rectangle (10, 20, 110, 70)
        // moved to 30, 25 is shifted by 20 and 5 and becomes (30, 25, 130, 75).
        rect.OffsetRect(x - rect.left, y - rect.top);
    }
    value.Clear();
    return 1;
}

int RedoLoadEventMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    // The script gets 1 whatever the load event does, since RunEventCode posts errors as alerts
    // and returns nothing.
    Owner(owner).RunLoadEvent();
    value.SetNumber(1);
    return 1;
}

int SetFocusMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    Owner(owner).SetFocus();
    value.SetNumber(1);
    return 1;
}

int GetFocusMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    value.SetNumber(Owner(owner).HasFocus() ? 1 : 0);
    return 1;
}

} // namespace

CComponent::CComponent() {
    // A component starts with a lock of its own. The last entry of m_drawLocks is the lock in
    // force, and m_drawLock repeats its address so that CDrawLockScope can read it without the
    // guard.
    m_drawLocks.push_back(std::make_shared<CSectionLock>());
    m_drawLock.store(m_drawLocks.back().get());
    // Built once, by the first component constructed, and then handed to UseClassMembers by each
    // one. The lambda does not run again, so entries must name fields of `c` itself and not depend
    // on the state of one instance.
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CComponent& c) {
        t.AddMember("PositionLeft", kMemberInt, &c.m_rect.left, "Position", "", "integer");
        t.AddMember("PositionTop", kMemberInt, &c.m_rect.top, "Position", "", "integer");
        t.AddMember("PositionRight", kMemberInt, &c.m_rect.right, "Position", "", "integer");
        t.AddMember("PositionBottom", kMemberInt, &c.m_rect.bottom, "Position", "", "integer");
        t.AddMember("Visible", kMemberFlag, &c.Visible, "Visibility", "", "bool");
        // "SpeedKey" and "strSpeedKey" are two names for the same field, so a value set through
        // one is read through the other.
        t.AddVariable("SpeedKey", kMemberText, &c.m_strSpeedKey, 1, 1, 0, 0);
        t.AddMember("strSpeedKey", kMemberText, &c.m_strSpeedKey, "Position", "", "string");
        t.AddMember("MoveLocked", kMemberFlag, &c.MoveLocked, "Position", "", "bool");
        t.AddFunction("Position", kNoMemberHelp, &PositionMember, &c, 1, 1, 1, 1);
        t.AddFunction("MoveBy", kIdsMoveByHelp, &MoveByMember, &c, 1, 0, 0, 1);
        t.AddFunction("MoveTo", kIdsMoveToHelp, &MoveToMember, &c, 1, 0, 0, 1);
        t.AddFunction("RedoLoadEvent", kNoMemberHelp, &RedoLoadEventMember, &c, 1, 0, 0, 1);
        t.AddFunction("SetFocus", kNoMemberHelp, &SetFocusMember, &c, 1, 0, 0, 1);
        t.AddFunction("GetFocus", kNoMemberHelp, &GetFocusMember, &c, 1, 0, 0, 1);
        static constexpr struct {
            const char* name;
            EEvent event;
        } kEventMembers[] = {
            {"OnLButtonUp", kOnLButtonUp},     {"OnPaint", kOnPaint},
            {"OnMessage", kOnMessage},         {"OnLoad", kOnLoad},
            {"OnLButtonDown", kOnLButtonDown}, {"OnMouseMove", kOnMouseMove},
            {"OnContextMenu", kOnContextMenu}, {"OnLButtonDblClk", kOnLButtonDblClk},
        };
        for (const auto& member : kEventMembers)
            t.AddVariable(member.name, kMemberEventScript, &c.m_events[member.event], 1, 1, 1, 1);
    });
    UseClassMembers(members);
    // Declared once here because SetMouseLocation only stores into it. The mouse events and the
    // context menu event share this list.
    m_eventVariables.DeclareVariable("Loc", 0, 0, 0);
    // The events that run most often, and RunEvent, publish no running status.
    for (EEvent event : {kOnLButtonUp, kOnPaint, kOnMessage, kOnLoad}) m_eventSequences[event].SetNoStatus(1);
    m_functionSequence.SetNoStatus(1);
}

CComponent::~CComponent() {
    // Runs before the members are destroyed, while the variables and sequences that a thread's
    // script may use still exist.
    DeleteLocalThreads();
}

void CComponent::DeleteLocalThreads() {
    m_localThreads.RemoveAll();
}

// --- The draw lock -----------------------------------------------------------------------------

std::shared_ptr<CSectionLock> CComponent::GetDrawLock() const {
    std::lock_guard guard(m_drawLocksGuard);
    // Returned as a shared pointer, so a caller can keep the lock alive beyond the component or
    // pass it to ShareDrawLock of another one.
    return m_drawLocks.back();
}

void CComponent::ShareDrawLock(const std::shared_ptr<CSectionLock>& lock) {
    // No lock, or the one already in force, changes nothing.
    if (!lock || m_drawLock.load() == lock.get()) return;
    // A write under the lock in force ends before the new one counts; one that comes after
    // finds the new one. The draw lock comes before the guard, as for every writer.
    const CDrawLockScope before(*this);
    std::lock_guard guard(m_drawLocksGuard);
    // A lock used before moves to the end instead of standing twice: [A, B] given A becomes [B,
    // A]. Replaced locks stay in the list, because another thread may have read their address from
    // m_drawLock and not locked them yet.
    std::erase(m_drawLocks, lock);
    m_drawLocks.push_back(lock);
    m_drawLock.store(lock.get());
}

CComponent::CDrawLockScope::CDrawLockScope(const CComponent& component) {
    for (;;) {
        // m_lock keeps the lock really taken, which is the one to release even if m_drawLock
        // changes meanwhile, as it does inside ShareDrawLock. Scopes can nest on one thread, for
        // instance when SetMember holds one and an assignment reaches PositionMember, so the lock
        // must be one its holder can take again.
        m_lock = component.m_drawLock.load();
        m_lock->Lock();
        if (component.m_drawLock.load() == m_lock) return;
        m_lock->Unlock(); // the component joined a page meanwhile: its lock counts now
    }
}

// --- Archive ---------------------------------------------------------------------------------

void CComponent::Serialize(CArchive& ar) {
    uint32_t version = kComponentVersion;
    // When loading, this replaces the current number with the stored one, which the holds() tests
    // below then use. The order of the statements in this function is the record's layout.
    ExchangeField(ar, version);
    for (int32_t* edge : {&m_rect.left, &m_rect.top, &m_rect.right, &m_rect.bottom}) {
        ExchangeField(ar, *edge);
        // No page reaches this far: an edge beyond it is a damaged record, refused before
        // a width, a height or a zoomed edge overflows the drawing's integers.
        if (ar.IsLoading() && (*edge < -kMaxPageCoordinate || *edge > kMaxPageCoordinate))
            throw CArchiveException(CArchiveException::genericException, "component rectangle out of range");
    }
    ExchangeField(ar, m_strSpeedKey);
    ExchangeField(ar, m_strNameCopy);
    // A stored version reads what it holds; writing always writes every field.
    const auto holds = [&](uint32_t from) { return ar.IsStoring() || version >= from; };
    // A version 6 record, for example, gives the two flags, the first group of events and the
    // macro arrays at the end; the category, script functions and local variables keep the values
    // they had.
    if (holds(4)) ExchangeField(ar, Visible);
    if (holds(5)) ExchangeField(ar, MoveLocked);
    if (holds(6)) ExchangeEvents(ar, m_events, kOnLButtonUp, kOnLoad);
    if (holds(7)) ExchangeField(ar, m_strCategory);
    if (holds(8)) SerializeScriptFunctions(ar);
    if (holds(9)) {
        ExchangeEvents(ar, m_events, kOnLButtonDblClk, kOnMouseMove);
        m_localVariables.Serialize(ar);
    }
    if (holds(10)) SerializeScriptFunctionNames(ar);
    // An override of InitProperties finds the fields above loaded, but the macro arrays are still
    // to be read and the base class has not yet been given the name.
    if (ar.IsLoading()) InitProperties();
    // These arrays need only version 2 and yet stand last. A threshold tells whether a field is
    // present, not where it stands, so these statements must not be sorted by number.
    if (holds(2)) {
        SerializeStringArray(ar, m_macroTexts);
        SerializeStringArray(ar, m_macroNames);
    }
    // The name is exchanged through m_strNameCopy, so after loading it has to be handed on to the
    // base class.
    CDocumentObject::SetName(m_strNameCopy);
}

// --- Names -----------------------------------------------------------------------------------

void CComponent::SetName(const std::string& name) {
    CDocumentObject::SetName(name);
    // Serialize writes this copy and not the base class's name, so a rename that went only to the
    // base class would be lost on storing.
    m_strNameCopy = name;
}

int CComponent::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    const int32_t start = spec.GetSegmentIndex();
    // The caller's `error` may already hold text, so its growth is what counts. No growth means
    // the name is not a local variable and the search goes on; growth means it was found but
    // failed, and the search ends.
    const size_t before = error.size();
    if (m_localVariables.GetMember(spec, value, error)) return 1;
    if (error.size() != before) return 0;
    spec.SetSegmentIndex(start);
    const std::string name = MemberName(spec);
    if (name.empty()) {
        spec.SetSegmentIndex(start);
        return 0;
    }
    // A negative answer means the name is none of the component's functions. 0 means one of them
    // was called and failed, which must not lead to another member of the same name.
    int answer = CallComponentFunction(name, spec, value, error);
    if (answer < 0) {
        uint64_t functionId = 0;
        // The name is looked up in lower case, so a call may spell the function with capitals or
        // without.
        if (FindScriptFunctionId(ToLower(name), functionId)) {
            // The function runs with the component as its owner; its arguments are
            // evaluated where the call stands.
            CDocExposer* const previousOwner = spec.GetOwnerObject();
            spec.SetOwnerObject(this);
            answer = CObjectRegistry::GetValue(functionId, spec, value, error);
            spec.SetOwnerObject(previousOwner);
        } else {
            spec.SetSegmentIndex(start);
            answer = CExposer::GetMember(spec, value, error);
        }
    }
    // The cursor goes back to the start after success as well as after failure. Only when a local
    // variable answers at the top does it stay where that lookup left it.
    spec.SetSegmentIndex(start);
    return answer;
}

int CComponent::CallComponentFunction(const std::string& name, CChannelSpecifier& spec, CValue& value,
                                      std::string& error) {
    // Gives -1 for a name that is not handled here; GetMember then tries script functions and
    // registered members.
    if (IsSameName(name, "CreateProperty")) return CreateProperty(spec, false, error);
    if (IsSameName(name, "CreateStringProperty")) return CreateProperty(spec, true, error);
    if (IsSameName(name, "AddListener")) {
        std::string message;
        if (!TextArgument(spec, 0, message)) return SetErrorTextFromResource(kIdsInvalidParameter, error);
        // Taken only after the argument is evaluated, so no expression runs while ListensTo waits
        // for this lock.
        std::lock_guard lock(m_listenerLock);
        // Kept in lower case because OnMessage lowers the message's name before it asks ListensTo;
        // a name stored with capitals would never match.
        m_listeners.insert(ToLower(message));
        return 1;
    }
    if (IsSameName(name, "StartLocalThread"))
        return ScriptStartThread(m_localThreads, spec, this, error, weak_from_this());
    if (IsSameName(name, "StopLocalThread")) return ScriptStopThread(m_localThreads, spec, error);
    if (IsSameName(name, "GetLocalThreadStatus")) return ScriptGetThreadStatus(m_localThreads, spec, value, error);
    return -1;
}

int CComponent::CreateProperty(CChannelSpecifier& spec, bool text, std::string& error) {
    std::string name;
    CValue initial;
    std::string ignored;
    if (!TextArgument(spec, 0, name) || !spec.EvaluateIndex(1, 0, initial, nullptr, nullptr, &ignored))
        return SetErrorTextFromResource(kIdsInvalidParameter, error);
    // Category, description, property type, options and option values: each optional.
    std::string texts[5] = {"Misc", "", text ? "string" : "number", "", ""};
    // Arguments 2 to 6 fill texts 0 to 4. With a third argument "Layout" and no more, the category
    // is "Layout" and a number property keeps the type "number". An argument that does not
    // evaluate leaves its default too.
    for (int i = 0; i < 5; ++i)
        if (!spec.GetList(i + 2, 0).empty()) TextArgument(spec, i + 2, texts[i]);
    texts[2] = ToLower(texts[2]);
    m_localVariables.DeclareProperty(TrimWhiteSpace(name), text ? 1 : 0, initial, texts[0], texts[1], texts[2],
                                     texts[3], texts[4]);
    return 1;
}

int CComponent::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    const int32_t start = spec.GetSegmentIndex();
    const size_t before = error.size();
    if (m_localVariables.SetMember(spec, value, error)) return 1;
    if (error.size() != before) return 0;
    spec.SetSegmentIndex(start);
    // Taken only once the local variables have declined, so assignments to them do not hold up
    // drawing.
    const CDrawLockScope writing(*this);
    return CExposer::SetMember(spec, value, error);
}

int CComponent::SetMemberText(const std::string& name, const std::string& text) {
    // A local variable takes the text even when a registered member has the same name, the same
    // precedence as in SetMember.
    if (m_localVariables.HasVariable(name)) {
        CValue value;
        value.SetString(text);
        return m_localVariables.SetVariableByName(name, value, nullptr, 0);
    }
    const CDrawLockScope writing(*this);
    return CExposer::SetMemberText(name, text);
}

int CComponent::GetMemberText(const std::string& name, std::string& text) {
    const CDrawLockScope reading(*this);
    return CExposer::GetMemberText(name, text);
}

int CComponent::SetMemberNumber(const std::string& name, double number) {
    const CDrawLockScope writing(*this);
    return CExposer::SetMemberNumber(name, number);
}

int CComponent::GetMemberNumber(const std::string& name, double& number) {
    const CDrawLockScope reading(*this);
    return CExposer::GetMemberNumber(name, number);
}

bool CComponent::ReadPlainMember(int32_t kind, const void* target, CValue& value) {
    // The lock covers the reading of one value only, whereas SetMember holds it across the whole
    // call to the base class.
    const CDrawLockScope reading(*this);
    return CExposer::ReadPlainMember(kind, target, value);
}

// Searches from the inside out: registered members, local variables, GetMember for the component's
// functions, then CDocExposer. The cursor is set back before each new attempt. An error from the
// first attempt is dropped, since the name may belong further out; an error from a later one ends
// the search.
int CComponent::GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    const int32_t start = spec.GetSegmentIndex();
    if (CExposer::GetMember(spec, value, error)) return 1;
    spec.SetSegmentIndex(start);
    error.clear();
    if (m_localVariables.GetMember(spec, value, error)) return 1;
    if (error.empty()) {
        spec.SetSegmentIndex(start);
        if (GetMember(spec, value, error)) return 1;
    }
    if (!error.empty()) return 0;
    spec.SetSegmentIndex(start);
    return CDocExposer::GetOuterMember(spec, value, error);
}

int CComponent::SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    {
        // The scope ends before the wider lookups, so the draw lock is not held while the
        // assignment goes on to the local variables or the document.
        const CDrawLockScope writing(*this);
        if (CExposer::SetMember(spec, value, error)) return 1;
    }
    error.clear();
    spec.SetSegmentIndex(0);
    if (m_localVariables.SetMember(spec, value, error)) return 1;
    if (!error.empty()) return 0;

    spec.SetSegmentIndex(0);
    std::string command;
    std::string next;
    spec.GetNextSegment(command, &next);
    const bool numberDeclaration = IsSameName(command, "declarelocal");
    if (numberDeclaration || IsSameName(command, "stringdeclarelocal")) {
        if (next.empty()) return 0;
        // A variable that exists is not declared again, so repeating a declaration only assigns
        // the new value. The third argument is the text flag: 0 for "declarelocal", 1 for
        // "stringdeclarelocal".
        if (!m_localVariables.HasVariable(next)) m_localVariables.DeclareVariable(next, 0, numberDeclaration ? 0 : 1, 0);
        return m_localVariables.SetMember(spec, value, error);
    }
    if (IsSameName(command, "Local")) {
        if (next.empty()) return 0;
        return m_localVariables.SetMember(spec, value, error);
    }
    CControlDoc* doc = nullptr;
    // Only the success counts and the pointer is not used: without a document the assignment fails
    // here.
    if (!GetDocument(doc)) return 0;
    spec.SetSegmentIndex(0);
    return CDocExposer::SetOuterMember(spec, value, error);
}

void CComponent::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    // The component's own variables are listed only for a prefix equal to its name, capitals
    // included. An empty prefix would otherwise match a component that has no name.
    if (!prefix.empty() && prefix == GetName()) m_localVariables.GetNameList(list);
    CExposer::GetVariableNames(prefix, list);
}

void CComponent::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    if (!prefix.empty() && prefix == GetName()) {
        for (const char* name : {"StartLocalThread", "StopLocalThread", "GetLocalThreadStatus", "CreateProperty",
                                 "CreateStringProperty", "AddListener"})
            list.push_back(name);
        const std::vector<std::string> names = GetScriptFunctionNames();
        list.insert(list.end(), names.begin(), names.end());
    }
    CExposer::GetFunctionNames(prefix, list);
}

bool CComponent::IsOwnFunction(const std::string& name) {
    for (const auto& function : kComponentFunctions)
        if (IsSameName(name, function.name)) return true;
    return false;
}

int CComponent::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    const int32_t start = spec.GetSegmentIndex();
    const std::string name = MemberName(spec);
    spec.SetSegmentIndex(start);
    for (const auto& function : kComponentFunctions)
        if (IsSameName(name, function.name)) {
            text = LoadStringResource(function.helpId);
            return 1;
        }
    return 0;
}

int CComponent::GetAllMembers(std::vector<std::string>& names, std::vector<std::unique_ptr<CValue>>& values,
                              std::array<std::vector<std::string>, 5>& propertyTexts) {
    m_localVariables.GetAllMembers(names, values, propertyTexts);
    return CExposer::GetAllMembers(names, values, propertyTexts);
}

void CComponent::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    const CDrawLockScope writing(*this);
    std::string name = GetName();
    if (matchCase)
        ReplaceText(name, find, replacement, true);
    else
        ReplaceTextNoCase(name, find, replacement, true);
    // Goes through SetName so that the stored copy of the name changes with it.
    SetName(name);
    CExposer::ReplaceName(find, replacement, matchCase);
}

void CComponent::DefineFunction(const std::string& name, const std::string& script, int32_t firstLine) {
    {
        // The title is the name of the function defined last. The lock covers only the string and
        // is released before the base class takes the script.
        CSingleLock lock(&m_componentLock, true);
        m_strTitle = name;
    }
    CExposer::DefineFunction(name, script, firstLine);
}

std::string CComponent::GetTitle() {
    CSingleLock lock(&m_componentLock, true);
    return m_strTitle;
}

void CComponent::OnMemberChanged() {
    // Released after the member's new value: a draw that sees the mark sees the value.
    m_bNeedsRebuild.store(1, std::memory_order_release);
}

// --- Events ----------------------------------------------------------------------------------

void CComponent::RunEventCode(CSequence& sequence, const std::string& text, CVariableList* variables) {
    // An event without code returns before its sequence is touched, so handlers may call this
    // without testing the text.
    if (text.empty()) return;
    std::string error;
    // A run that fails without a message is passed over silently; only a failure with text becomes
    // an alert.
    if (!sequence.CallSynchronous(text, &error, variables, nullptr, this, GetName()) && !error.empty())
        PostAlert(error);
}

void CComponent::FireOnPaint(CDC&) {
    RunEventCode(m_eventSequences[kOnPaint], m_events[kOnPaint], nullptr);
}

void CComponent::RunLoadEvent() {
    RunEventCode(m_eventSequences[kOnLoad], m_events[kOnLoad], nullptr);
}

bool CComponent::HasEventCode() {
    for (const std::string& event : m_events)
        if (!event.empty()) return true;
    return !GetScriptFunctionNames().empty();
}

bool CComponent::ListensTo(const std::string& lowerName) {
    std::lock_guard lock(m_listenerLock);
    return m_listeners.count(lowerName) != 0;
}

void CComponent::OnMessage(const std::string& message, CValue& parameter1, CValue& parameter2) {
    const std::string name = ToLower(message);
    // Both conditions are needed: code in OnMessage, and a name registered through AddListener.
    if (m_events[kOnMessage].empty() || !ListensTo(name)) return;
    // A fresh list for each message, so values that the script leaves in these variables do not
    // reach the next message.
    CVariableList variables;
    CValue text;
    text.SetString(name);
    variables.DeclareVariable("strMessage", 0, 1, 0);
    variables.StoreVariableValue("strMessage", text);
    // The text flag follows the value passed: a string declares the variable as text, anything
    // else as a number.
    variables.DeclareVariable("Param1", 0, parameter1.IsString() ? 1 : 0, 0);
    variables.StoreVariableValue("Param1", parameter1);
    variables.DeclareVariable("Param2", 0, parameter2.IsString() ? 1 : 0, 0);
    variables.StoreVariableValue("Param2", parameter2);
    RunEventCode(m_eventSequences[kOnMessage], m_events[kOnMessage], &variables);
}

// Preparing the call and running it are separate steps, so a function that could not be started
// and one that failed while running give different alerts. `frame` may be used only after
// PrepareFrame has succeeded.
void CComponent::RunEvent(CChannelSpecifier* arguments, const std::string& name) {
    CSequenceFunction* frame = nullptr;
    std::string error;
    if (!m_functionSequence.PrepareFrame(arguments, GetClockTime(), nullptr, nullptr, nullptr, name, frame,
                                         &error)) {
        PostAlert(error + " - " + LoadStringResource(kIdsEventNotRun));
        return;
    }
    std::string runError;
    frame->Execute(&runError);
    if (!runError.empty()) PostAlert(runError + " - " + LoadStringResource(kIdsUncaughtEventError));
}

void CComponent::SetMouseLocation(int32_t x, int32_t y) {
    // "Loc" is relative to the component's corner: with left 100 and top 50, a click at 130, 65
    // stores 30 and 15.
    const double location[2] = {static_cast<double>(x - m_rect.left), static_cast<double>(y - m_rect.top)};
    CValue value;
    value.SetFromBuffer(location, 1, 2, 1);
    m_eventVariables.StoreVariableValue("Loc", value);
}

// --- The page view -----------------------------------------------------------------------------

bool CComponent::Invalidate() {
    return RequestPageView(EPageViewRequest::Invalidate, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
}

int CComponent::RedrawOnNotify(int32_t code, CComponent* component, void*) {
    if (code != 1000) return 0;
    component->Invalidate();
    return 1;
}

void CComponent::RequestRedraw() {
    RequestPageView(EPageViewRequest::Redraw);
}

void CComponent::RequestFullRedraw() {
    RequestPageView(EPageViewRequest::FullRedraw);
}

void CComponent::Rebuild() {
    // Only clears the mark. Code that builds something from the members should clear it first and
    // read them afterwards; a change in between then sets it again and is not lost.
    m_bNeedsRebuild.store(0, std::memory_order_release);
}

bool CComponent::NeedsRebuild() {
    // Every draw asks: a plain atomic read, never the component's lock, which a script
    // may hold meanwhile.
    return m_bNeedsRebuild.load(std::memory_order_acquire) != 0;
}

// --- Editing -----------------------------------------------------------------------------------

void CComponent::InitProperties() {}

bool CComponent::EditPropertiesAt(int32_t, int32_t) {
    return EditProperties();
}

bool CComponent::EditProperties() {
    return false;
}

bool CComponent::HitTest(const CRect& r, bool titleStrip) {
    CRect tested = m_rect;
    // The strip has a fixed height: with top 10 it ends at 30, even for a component whose own
    // bottom is 25.
    if (titleStrip) tested.bottom = tested.top + kTitleStripHeight;
    CRect common;
    return common.IntersectRect(tested, r);
}

bool CComponent::IntersectsRect(const CRect& r) {
    CRect grown = m_rect;
    // The margin lets a very thin component be picked: one of zero height is tested as 14 high.
    // The copy grows, not the component.
    grown.InflateRect(kPickMargin, kPickMargin);
    CRect common;
    return common.IntersectRect(grown, r);
}

void CComponent::MoveBy(int32_t amount, bool horizontal, bool controlHeld) {
    const CDrawLockScope writing(*this);
    // Without the control key both edges move; with it only the right or bottom edge does. An
    // amount of 5 to the right thus moves the component by 5 or widens it by 5, the latter only if
    // CanResize allows it.
    if (!controlHeld) {
        m_rect.OffsetRect(horizontal ? amount : 0, horizontal ? 0 : amount);
        return;
    }
    if (!CanResize()) return;
    if (horizontal)
        m_rect.right += amount;
    else
        m_rect.bottom += amount;
}

void CComponent::Draw(CDC&, bool, bool, int32_t*) {}

void CComponent::DrawClickFrame(CDC& dc) {
    if (!m_bPressed || m_events[kOnLButtonUp].empty() || !Visible) return;
    CRect frame = m_rect;
    frame.InflateRect(2, 2);
    dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
}

void CComponent::SaveRect() {
    m_savedRect = m_rect;
    m_bRectSaved = 1;
}

void CComponent::SwapSavedRect() {
    if (!m_bRectSaved) return;
    const CDrawLockScope writing(*this);
    // A second call swaps the rectangles back, so the same function undoes a move and repeats it.
    // Before the first SaveRect there is nothing to swap.
    std::swap(m_rect, m_savedRect);
}

// --- Mouse, keys, focus ------------------------------------------------------------------------

bool CComponent::OnClick(const std::string&, bool) {
    // The base class does nothing on a click. The flag is true for a press, and false for a
    // release or when the pointer leaves while pressed.
    return false;
}

bool CComponent::OnLButtonDown(uint32_t, int32_t x, int32_t y) {
    if (!m_rect.PtInRect({x, y})) return false;
    m_bPressed = 1;
    Invalidate();
    // Remembered so that OnMouseMove can send the matching release if the pointer leaves the
    // rectangle before the button comes up.
    m_nPressResult = OnClick(std::string(), true) ? 1 : 0;
    if (!m_events[kOnLButtonDown].empty()) {
        SetMouseLocation(x, y);
        RunEventCode(m_eventSequences[kOnLButtonDown], m_events[kOnLButtonDown], &m_eventVariables);
    }
    return m_nPressResult != 0;
}

bool CComponent::OnLButtonUp(uint32_t, int32_t x, int32_t y, const std::string& pageName) {
    // Comes before the test of the position, so a release outside the rectangle still clears the
    // pressed look.
    if (m_bPressed) {
        m_bPressed = 0;
        Invalidate();
    }
    if (!m_rect.PtInRect({x, y})) return false;
    // Reset before OnClick is told of the release, so a later move out of the rectangle does not
    // send another for the same press.
    m_nPressResult = 0;
    const bool result = OnClick(pageName, false);
    if (!m_events[kOnLButtonUp].empty()) {
        SetMouseLocation(x, y);
        RunEventCode(m_eventSequences[kOnLButtonUp], m_events[kOnLButtonUp], &m_eventVariables);
    }
    return result;
}

bool CComponent::OnMouseMove(uint32_t, int32_t x, int32_t y) {
    // OnSetCursor gets no coordinates and tests this last position instead.
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    const bool inside = m_rect.PtInRect({x, y});
    if (m_bPressed && !inside) {
        m_bPressed = 0;
        Invalidate();
        if (m_nPressResult) {
            // Cleared before the call, so leaving the rectangle sends one release for the press. A
            // press that OnClick declined gets none.
            m_nPressResult = 0;
            OnClick(std::string(), false);
        }
    }
    if (inside && !m_events[kOnMouseMove].empty()) {
        SetMouseLocation(x, y);
        RunEventCode(m_eventSequences[kOnMouseMove], m_events[kOnMouseMove], &m_eventVariables);
    }
    return false;
}

bool CComponent::OnLButtonDblClk(uint32_t, int32_t x, int32_t y) {
    if (m_rect.PtInRect({x, y}) && !m_events[kOnLButtonDblClk].empty()) {
        SetMouseLocation(x, y);
        RunEventCode(m_eventSequences[kOnLButtonDblClk], m_events[kOnLButtonDblClk], &m_eventVariables);
    }
    return false;
}

bool CComponent::OnContextMenu(int32_t x, int32_t y) {
    // The shifted value is used for both the test and "Loc": a call with y 170 is tested at 100.
    y -= 70;
    if (!m_rect.PtInRect({x, y}) || m_events[kOnContextMenu].empty()) return false;
    SetMouseLocation(x, y);
    RunEventCode(m_eventSequences[kOnContextMenu], m_events[kOnContextMenu], &m_eventVariables);
    return true;
}

bool CComponent::OnSetCursor(int32_t& cursor, uint32_t, uint32_t) {
    // The hand appears only where a click has a script, that is, where OnLButtonUp has code.
    if (!m_rect.PtInRect({m_nLastMouseX, m_nLastMouseY}) || m_events[kOnLButtonUp].empty()) return false;
    cursor = kHandCursor;
    return true;
}

bool CComponent::OnKeyUp(uint32_t key, uint32_t, uint32_t) {
    // A key's release is passed on as a key press, so code in OnKeyDown has to expect a call for
    // each.
    return OnKeyDown(key);
}

bool CComponent::SetFocus() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    // Has to come before the mark is set: clearing the document's focus afterwards could take away
    // the focus just given. Without a document the function has already returned and nothing
    // changes.
    doc->ClearFocus();
    m_bFocus.store(1);
    return Invalidate();
}
