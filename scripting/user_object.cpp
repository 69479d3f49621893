/*
 * Implements the objects that scripts work with: class objects, which hold source text, functions
 * and initial variables, and instances, which hold copied variables and a link to their class.
 * Reading a member tries the object itself first and then follows the link; the instance travels
 * along in t_forwarded, so that a function found in a base still runs for it. SetScriptAndCompile
 * parses a class, CopyClassTo makes another object its instance, and RunOnCreate and RunOnDestroy
 * run the event functions. Classes reach their bases by id through the registry, with commands
 * that arrive in SetOuterMember.
 */
#include "scripting/user_object.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <utility>

#include <json/json.h>

#include "core/object_registry.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_list.h"
#include "expr/tokeniser.h"
#include "expr/value.h"
#include "scripting/class_table.h"
#include "scripting/json_bridge.h"
#include "scripting/variable.h"
#include "sequences/logical_lines.h"

KV_IMPLEMENT_DYNAMIC(CUserObject, CExposer)

namespace {

// "C1131 Invalid Function Prototype"
constexpr int kIdsBadPrototype = 60957;
// "Kelvara does not support internal classes. ..."
constexpr int kIdsInternalClass = 61050;
// "The class declaration header was invalid."
constexpr int kIdsBadClassHeader = 61051;
// "The specified parent class was not found."
constexpr int kIdsParentNotFound = 61052;
// "endfunction was found without a corresponding function declaration"
constexpr int kIdsStrayEndFunction = 61053;
// "Invalid object reference"
constexpr int kIdsInvalidObjectReference = 61058;
// "C1019 Internal error"
constexpr int kIdsInternalError = 8109;
// The help texts of the three local-thread members.
constexpr int kIdsStartLocalThreadHelp = 61015;
constexpr int kIdsStopLocalThreadHelp = 61016;
constexpr int kIdsGetLocalThreadStatusHelp = 61017;

constexpr const char* kClassLoop = "A class cannot be derived from itself or from a class derived from it.";

// The internal commands, compared exactly.
constexpr const char* kSetScriptAndCompile = "setscriptandcompile";
constexpr const char* kCopyUserObjectTo = "copyuserobjectto";
constexpr const char* kDoTheOnCreateEvent = "dotheoncreateevent";
constexpr const char* kDoTheOnDestroyEvent = "dotheondestroyevent";

// Class chains longer than this are taken for loops.
constexpr int kMaxClassChain = 1000;

// A call that an instance forwards to its class object (and that goes on to the bases)
// carries the instance here, for the class object it is addressed to, so that the member
// function found runs with the instance as its owner. Read and cleared by that class
// object as it takes the call.
struct SForwardedCall {
    uint64_t classId = 0;
    CUserObject* instance = nullptr;
};
thread_local SForwardedCall t_forwarded;

// The objects whose JSON form this thread is writing.
thread_local std::vector<const CUserObject*> t_writingJson;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsSpace(char c) {
    return IsBlank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string TrimLeft(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && IsSpace(text[start]))
        ++start;
    return std::string(text.substr(start));
}

std::string Trim(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1]))
        --end;
    return TrimLeft(text.substr(0, end));
}

// The line begins with the word (letters of any case) followed by a blank.
bool BeginsWithWord(std::string_view line, std::string_view word) {
    // The length test is strict because the character after the word is read too. "function F()"
    // passes and "functional" does not.
    return line.size() > word.size() && IsSameName(line.substr(0, word.size()), word) &&
           IsBlank(line[word.size()]);
}

bool BeginsWith(std::string_view line, std::string_view word) {
    return line.size() >= word.size() && IsSameName(line.substr(0, word.size()), word);
}

// The name segment at the cursor, without the "." that marks a member in written form.
std::string MemberName(CChannelSpecifier& spec) {
    // Moves the cursor past the segment, so callers that go on to another lookup put it back.
    // ".Count" and "Count" both give "Count".
    std::string name;
    spec.GetNextSegment(name);
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    return name;
}

// The cast gives null for a null pointer as well as for an object of another class. The pointer is
// good only while the reference stays pinned.
CUserObject* PinnedUserObject(const CObjectRef& pinned) {
    return dynamic_cast<CUserObject*>(pinned.Get());
}

// The id a "copyuserobjectto" value carries: a single plain whole number, else 0.
uint64_t TargetId(CValue& value) {
    if (value.HasHandles() || value.IsString() || value.GetKind() != 0 || !value.IsSingleValue()) return 0;
    const double number = value.GetNumber();
    // The test is written in the negative so that NaN fails it too. The upper limit is 2 to the
    // power 53, from which a double no longer holds every whole number and an id could be rounded
    // to another. So 12 gives 12, while 0 and 12.5 give 0.
    if (!(number >= 1 && number < 9007199254740992.0) || std::floor(number) != number) return 0;
    return static_cast<uint64_t>(number);
}

} // namespace

CUserObject::CUserObject() = default;

CUserObject::~CUserObject() {
    // Its "OnDestroy" code may not start threads that would outlive the object.
    m_bDestroying.store(true);
    try {
        m_threads.RemoveAll();
        const uint64_t link = GetClassLink();
        // Only an instance, with a class link and no class text of its own, gets the event. It is
        // sent from the destructor's body, where the object still counts as a CUserObject; the
        // receiver finds it by dynamic_cast and could not once a base destructor runs.
        if (link != 0 && GetClassText().empty()) SendEvent(link, kDoTheOnDestroyEvent, *this);
    } catch (...) {
        // A failing "OnDestroy" must not stop the object from going.
    }
    ForgetClassObject(GetId());
}

void CUserObject::Serialize(CArchive&) {}

void CUserObject::Shutdown() {
    m_threads.WakeAllToStop();
    CDocExposer::Shutdown();
}

std::string CUserObject::GetClassText() const {
    // A copy taken under the lock, so the parse can work on it while another thread sets a new
    // text.
    std::lock_guard lock(m_textLock);
    return m_strClassText;
}

// --- The member protocol ------------------------------------------------------------------

int CUserObject::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // A call forwarded by an instance runs on behalf of that instance.
    CUserObject* forwardedFor = nullptr;
    // The record is taken only by the class object it names and is cleared in the same step, so
    // calls made while the function runs are not mistaken for forwarded ones.
    if (t_forwarded.instance && t_forwarded.classId == GetId() && GetId() != 0)
        forwardedFor = std::exchange(t_forwarded, SForwardedCall{}).instance;
    CUserObject& instance = forwardedFor ? *forwardedFor : *this;

    const int32_t start = spec.GetSegmentIndex();
    const std::string name = MemberName(spec);
    if (name.empty()) {
        spec.SetSegmentIndex(start);
        return 0;
    }
    // A forwarded call skips "this", the built-ins and the variables: those must come from the
    // instance, which has already tried its own, and not from the class object.
    if (!forwardedFor) {
        // "this" followed by a member names that member of this object.
        if (IsSameName(name, "this") &&
            static_cast<size_t>(spec.GetSegmentIndex()) < spec.GetSegmentCount()) {
            const int answer = GetMember(spec, value, error);
            spec.SetSegmentIndex(start);
            return answer;
        }
        const int builtIn = GetBuiltInMember(name, spec, value, error);
        if (builtIn >= 0) {
            spec.SetSegmentIndex(start);
            return builtIn;
        }
        // The member variables answer reads as they take assignments.
        spec.SetSegmentIndex(start);
        // The caller may hand over a text that is not empty, so growth is the sign of a failure. A
        // longer text ends the search; an unchanged one means there is no such variable and the
        // search goes on.
        const size_t before = error.size();
        if (m_members.GetMember(spec, value, error)) return 1;
        if (error.size() != before) return 0;
        spec.SetSegmentIndex(start + 1);
    }

    int answer = CallMemberFunction(name, spec, value, error, instance);
    // Below zero means this object has no such function; a function that ran and failed gave 0,
    // and no base is tried in its place.
    if (answer < 0) {
        spec.SetSegmentIndex(start);
        answer = 0;
        if (FindMember(name)) {
            answer = CExposer::GetMember(spec, value, error);
        } else if (const uint64_t link = GetClassLink()) {
            // The class object, and through its own link the base classes.
            t_forwarded = SForwardedCall{link, &instance};
            // Passes on the first instance, not this object. For an instance d of Puppy, derived
            // from Dog, the call reaches Puppy and then Dog, each time with d in the record, so
            // Dog's function runs with d as its owner.
            answer = CObjectRegistry::GetValue(link, spec, value, error);
            // Cleared here too, in case the object addressed never took the record; otherwise a
            // later, unrelated call to it would run for the wrong instance.
            t_forwarded = SForwardedCall{};
        }
    }
    spec.SetSegmentIndex(start);
    return answer;
}

int CUserObject::CallMemberFunction(const std::string& name, CChannelSpecifier& spec, CValue& value,
                                    std::string& error, CUserObject& instance) {
    uint64_t functionId = 0;
    if (!FindScriptFunctionId(name, functionId)) return -1; // names of any letter case
    // The function runs with the instance as its owner; its arguments are evaluated where
    // the call stands (the context object).
    CDocExposer* const previousOwner = spec.GetOwnerObject();
    spec.SetOwnerObject(&instance);
    const int answer = CObjectRegistry::GetValue(functionId, spec, value, error);
    spec.SetOwnerObject(previousOwner);
    return answer;
}

int CUserObject::GetBuiltInMember(const std::string& name, CChannelSpecifier& spec, CValue& value,
                                  std::string& error) {
    if (IsSameName(name, "this")) {
        value.SetObjectHandle(GetId());
        return 1;
    }
    if (IsSameName(name, "StartLocalThread")) {
        if (m_bDestroying.load()) return 0;
        if (!ScriptStartThread(m_threads, spec, this, error)) return 0;
        value.Clear();
        return 1;
    }
    if (IsSameName(name, "StopLocalThread")) {
        if (!ScriptStopThread(m_threads, spec, error)) return 0;
        value.Clear();
        return 1;
    }
    if (IsSameName(name, "GetLocalThreadStatus")) return ScriptGetThreadStatus(m_threads, spec, value, error);
    if (IsSameName(name, "ToJson")) {
        bool styled = false;
        CValue argument;
        std::string ignored;
        // Styled output needs a number other than 0. A missing, failing or text argument gives the
        // unstyled form, and its error is dropped.
        if (spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &ignored) && !argument.IsString())
            styled = argument.GetNumber() != 0;
        value.SetString(ToJsonText(styled));
        return 1;
    }
    if (IsSameName(name, "FromJson")) {
        CValue argument;
        if (!spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &error)) return 0;
        if (!FromJsonText(argument.GetString(), error)) return 0;
        value.Clear();
        return 1;
    }
    return -1;
}

int CUserObject::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    const int32_t start = spec.GetSegmentIndex();
    const size_t before = error.size();
    if (m_members.SetMember(spec, value, error)) return 1;
    if (error.size() != before) return 0;
    spec.SetSegmentIndex(start);
    return CExposer::SetMember(spec, value, error);
}

// Looks names up from near to far: the exposer's members, the variables, then GetMember with
// built-ins, functions and classes, and last the class object's outer lookup, or the base's when
// there is no class. The error text is cleared after the first step, because a text left by the
// variables or by GetMember ends the search.
int CUserObject::GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    const int32_t start = spec.GetSegmentIndex();
    if (CExposer::GetMember(spec, value, error)) return 1;
    spec.SetSegmentIndex(start);
    error.clear();
    if (m_members.GetMember(spec, value, error)) return 1;
    if (error.empty()) {
        spec.SetSegmentIndex(start);
        if (GetMember(spec, value, error)) return 1;
    }
    if (!error.empty()) return 0;
    spec.SetSegmentIndex(start);
    if (const uint64_t link = GetClassLink())
        return CObjectRegistry::CallOuterFunction(link, spec, value, error);
    return CDocExposer::GetOuterMember(spec, value, error);
}

int CUserObject::SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (CExposer::SetMember(spec, value, error)) return 1;
    error.clear();
    spec.SetSegmentIndex(0);
    if (m_members.SetMember(spec, value, error)) return 1;
    if (!error.empty()) return 0;

    spec.SetSegmentIndex(0);
    std::string command;
    std::string next;
    spec.GetNextSegment(command, &next);
    // The declaration commands that code running on the object sends: the member named by
    // the next segment is declared (text, persistent as the command says), then assigned.
    static constexpr struct {
        const char* name;
        int32_t text;
        int32_t persist;
    } kDeclarations[] = {{"declarelocal", 0, 0},
                         {"stringdeclarelocal", 1, 0},
                         {"declarepersist", 0, 1},
                         {"stringdeclarepersist", 1, 1}};
    for (const auto& declaration : kDeclarations) {
        if (!IsSameName(command, declaration.name)) continue;
        if (next.empty()) return 0;
        // For "declarepersist.Total" the cursor stands at "Total", which is declared as persistent
        // and not as text, and then assigned.
        const int32_t at = spec.GetSegmentIndex();
        m_members.DeclareVariable(next, 0, declaration.text, declaration.persist);
        spec.SetSegmentIndex(at);
        return m_members.SetMember(spec, value, error);
    }
    if (command == kSetScriptAndCompile) {
        {
            // Released before the parse starts, because the parse takes the same lock again in
            // GetClassText.
            std::lock_guard lock(m_textLock);
            m_strClassText = value.GetString();
        }
        SetScriptAndCompile(error);
        return 1;
    }
    if (command == kCopyUserObjectTo) return CopyClassTo(value, error);
    if (command == kDoTheOnCreateEvent || command == kDoTheOnDestroyEvent) {
        // The target is the object the sender names as owner; the events answer nothing.
        if (auto* target = dynamic_cast<CUserObject*>(spec.GetOwnerObject())) {
            if (command == kDoTheOnCreateEvent)
                RunOnCreate(*target);
            else
                RunOnDestroy(*target);
        }
        return 1;
    }
    if (IsSameName(command, "Local")) {
        if (next.empty()) return 0;
        return m_members.SetMember(spec, value, error);
    }
    spec.SetSegmentIndex(0);
    return CDocExposer::SetOuterMember(spec, value, error);
}

void CUserObject::DeclareAndSetMember(const std::string& name, CValue& value) {
    m_members.DeclareVariable(name, 0, value.IsString() ? 1 : 0, 1);
    CChannelSpecifier spec;
    spec.SetSimpleName(name);
    std::string ignored;
    m_members.SetMember(spec, value, ignored);
}

// --- Classes -----------------------------------------------------------------------------

namespace {

// What a class parse keeps between logical lines.
struct SClassParse {
    explicit SClassParse(const std::string& source) : text(source) {}

    const std::string& text;
    int lines = 0; // logical lines examined so far
    bool inFunction = false;
    std::string functionName;
    size_t functionStart = 0;
    int functionLine = 0;
};

} // namespace

// Goes through the text line by line: a header links the parent, each function is cut out and
// defined at its endfunction, and each "local" declares a variable and assigns its initial value.
// What was defined before an error stays defined.
void CUserObject::SetScriptAndCompile(std::string& error) {
    error.clear();
    // The parse runs on its own copy, which the offsets in the state refer to. The added line end
    // closes a last line that has none.
    const std::string text = GetClassText() + "\n";
    SClassParse state(text);

    // Examines one logical line that starts at `start` (on physical line `lineNumber`);
    // false with the error text set ends the parse.
    auto examine = [&](const std::string& collected, size_t start, int lineNumber) -> bool {
        // The blank added at the end lets BeginsWithWord match a word that stands last on its
        // line.
        const std::string line = TrimLeft(collected) + " ";
        const bool first = state.lines++ == 0;
        if (line.size() > 5 && IsSameName(std::string_view(line).substr(0, 5), "class") && IsBlank(line[5])) {
            if (!first) return SetErrorTextFromResource(kIdsInternalClass, error), false;
            std::vector<std::string> tokens;
            std::vector<uint32_t> kinds;
            TokenizeExpression(line, tokens, &kinds);
            int seen = 0;
            for (size_t t = 0; t < tokens.size(); ++t) {
                if (kinds[t] == kTokenComment || kinds[t] == kTokenLineEnd) continue;
                // The parent is the fourth token that counts, after the word class, the class's
                // own name and one token between. A shorter header has no parent and leaves the
                // link as it was.
                if (++seen != 4) continue;
                if (kinds[t] != kTokenName || tokens[t].empty() ||
                    !std::isalpha(static_cast<unsigned char>(tokens[t][0])))
                    return SetErrorTextFromResource(kIdsBadClassHeader, error), false;
                uint64_t base = 0;
                if (!FindClassId(tokens[t], base))
                    return SetErrorTextFromResource(kIdsParentNotFound, error), false;
                // Tested before the link is stored, since the member searches follow links without
                // a limit and would not come back from a loop.
                if (WouldLinkBack(GetId(), base)) return error = kClassLoop, false;
                m_nClassLink.store(base, std::memory_order_release);
                break;
            }
            return true;
        }
        if (BeginsWithWord(line, "function")) {
            const std::string header = TrimLeft(std::string_view(line).substr(8));
            const size_t paren = header.find('(');
            if (paren == std::string::npos) return SetErrorTextFromResource(kIdsBadPrototype, error), false;
            state.inFunction = true;
            state.functionName = Trim(std::string_view(header).substr(0, paren));
            state.functionStart = start;
            state.functionLine = lineNumber;
            return true;
        }
        if (BeginsWith(line, "endfunction")) {
            if (!state.inFunction || state.functionName.empty())
                return SetErrorTextFromResource(kIdsStrayEndFunction, error), false;
            // The text handed over starts with the header line and stops before the endfunction
            // line: offsets 20 and 75 give 55 characters from 20.
            DefineFunction(state.functionName, text.substr(state.functionStart, start - state.functionStart),
                           state.functionLine);
            state.inFunction = false;
            state.functionName.clear();
            return true;
        }
        if (!BeginsWithWord(line, "local")) return true;

        std::string rest = TrimLeft(std::string_view(line).substr(5));
        int32_t isText = 0;
        int32_t persist = 1;
        // The modifiers are read in this order only: "local string transient Title" gives a text
        // that is not persistent. Without them the variable is not a text and is persistent.
        if (BeginsWithWord(rest, "string")) {
            isText = 1;
            rest = TrimLeft(std::string_view(rest).substr(6));
        }
        if (BeginsWithWord(rest, "transient")) {
            persist = 0;
            rest = TrimLeft(std::string_view(rest).substr(9));
        }
        size_t length = 0;
        while (length < rest.size() && IsWordChar(rest[length]))
            ++length;
        if (length == 0) return true;
        const std::string name = rest.substr(0, length);
        m_members.DeclareVariable(name, 0, isText, persist);
        const size_t equals = rest.find('=', length);
        if (equals == std::string::npos) return true;
        // Up to a comment; the reader dropped comments already, and two slashes inside
        // quotes are part of a text.
        std::string initial = rest.substr(equals + 1);
        bool inQuotes = false;
        // The test on i + 1 keeps the look at the next character inside the text and, with an
        // empty text, ends the loop at once; size() - 1 would wrap round there.
        for (size_t i = 0; i + 1 < initial.size(); ++i) {
            if (initial[i] == '"') inQuotes = !inQuotes;
            if (!inQuotes && initial[i] == '/' && initial[i + 1] == '/') {
                initial.resize(i);
                break;
            }
        }
        initial = Trim(initial);
        CFormulaList code;
        std::string expressionError;
        CValue value;
        const bool evaluated = CompileExpression(initial, code, expressionError) &&
                               EvaluateFormula(&code, nullptr, value, nullptr, &expressionError);
        // Runs whether or not the expression compiled, since a failed compile may leave items in
        // the list.
        DeleteFormulaItems(code);
        if (!evaluated) {
            error = expressionError.empty() ? LoadStringResource(kIdsInternalError) : expressionError;
            return false;
        }
        m_members.SetVariableByName(name, value, nullptr, 1);
        return true;
    };

    ForEachLogicalLine(text, [&](const std::string& collected, size_t start, size_t, int lineNumber) {
        return examine(collected, start, lineNumber);
    });
    // A function still open at the end is dropped.
}

// Follows the class links from the second id and looks for the first. If Puppy links to Dog and
// Dog to Animal, linking Animal to Puppy meets Animal at the third id and answers true; equal ids
// answer true at once. An id that names no live user object ends the chain with false. Reaching
// kMaxClassChain counts as a loop, so the walk always ends.
bool CUserObject::WouldLinkBack(uint64_t from, uint64_t to) {
    uint64_t id = to;
    for (int step = 0; id != 0; ++step) {
        if (id == from || step >= kMaxClassChain) return true;
        CObjectRef pinned(id);
        const CUserObject* object = PinnedUserObject(pinned);
        id = object ? object->GetClassLink() : 0;
    }
    return false;
}

int CUserObject::CopyClassTo(CValue& value, std::string& error) {
    // Only a live user object other than this one, and one that cannot lead back here.
    const uint64_t targetId = TargetId(value);
    CObjectRef pinned(targetId);
    CUserObject* target = PinnedUserObject(pinned);
    if (!target || target == this || WouldLinkBack(targetId, GetId()))
        return SetErrorTextFromResource(kIdsInvalidObjectReference, error);
    CopyClassInto(*target);
    return 1;
}

// Links the target, copies the variables of this class and then has the bases do the same. With
// Puppy from Dog from Animal, only Puppy finds the target unlinked; Dog and Animal add their
// variables, and the create events then run in the order Animal, Dog, Puppy, so a derived OnCreate
// runs after those of its bases.
void CUserObject::CopyClassInto(CUserObject& target) {
    uint64_t unlinked = 0;
    // Compare and exchange sets the link only when it is still 0, in one step, so a base that
    // copies later, or another thread, cannot replace the class.
    const bool linked =
        target.m_nClassLink.compare_exchange_strong(unlinked, GetId(), std::memory_order_acq_rel);
    target.m_members.CopyVariablesFrom(m_members);
    if (const uint64_t base = GetClassLink()) {
        CChannelSpecifier command;
        command.SetSimpleName(kCopyUserObjectTo);
        CValue id;
        id.SetNumber(static_cast<double>(target.GetId()));
        std::string ignored;
        CObjectRegistry::AccessOuterVariable(base, command, id, ignored);
        SendEvent(base, kDoTheOnCreateEvent, target);
    }
    // A base reached through the command above did not set the link and stays quiet here; its
    // event comes from the class derived from it.
    if (linked) RunOnCreate(target);
}

void CUserObject::SendEvent(uint64_t id, const char* command, CUserObject& instance) {
    CChannelSpecifier spec;
    spec.SetSimpleName(command);
    // The owner of the specifier carries the instance; the receiver in SetOuterMember runs the
    // event function for that object and not for itself.
    spec.SetOwnerObject(&instance);
    CValue value;
    std::string ignored;
    CObjectRegistry::AccessOuterVariable(id, spec, value, ignored);
}

void CUserObject::RunEventFunction(const char* key, CUserObject& instance) {
    uint64_t functionId = 0;
    if (!FindScriptFunctionId(key, functionId)) return;
    CChannelSpecifier call; // names nothing: the function itself is called
    call.SetOwnerObject(&instance);
    call.SetCallFlag(1);
    CValue result;
    std::string ignored;
    CObjectRegistry::GetValue(functionId, call, result, ignored);
}

void CUserObject::RunOnCreate(CUserObject& instance) {
    RunEventFunction("oncreate", instance);
}

void CUserObject::RunOnDestroy(CUserObject& instance) {
    RunEventFunction("ondestroy", instance);
    // The derived class goes first and its bases after it, the reverse of creation. RunOnCreate
    // has no such step, because CopyClassInto sends the create events to the bases itself.
    if (const uint64_t base = GetClassLink()) SendEvent(base, kDoTheOnDestroyEvent, instance);
}

// --- JSON ----------------------------------------------------------------------------------

void CUserObject::ToJsonObject(Json::Value& json) {
    const uint64_t link = GetClassLink();
    // An object without a class leaves the value as it came, which in ToJsonText is a null value.
    if (link == 0) return;
    // An object met again inside its own form (a member holding "this") stays null.
    if (std::find(t_writingJson.begin(), t_writingJson.end(), this) != t_writingJson.end()) return;
    std::string className;
    {
        CObjectRef pinned(link);
        if (!pinned) return;
        className = pinned->GetName();
    }
    json = Json::Value(Json::objectValue);
    json["_ClassName"] = className;
    t_writingJson.push_back(this);
    try {
        m_members.ToJson(json);
    } catch (...) {
        // Taken off the list on a failure too; left there, the object would come out as null in
        // later texts of this thread.
        t_writingJson.pop_back();
        throw;
    }
    t_writingJson.pop_back();
}

void CUserObject::FromJsonObject(const Json::Value& json) {
    m_members.FromJson(json);
}

std::string CUserObject::ToJsonText(bool styled) {
    Json::Value json;
    ToJsonObject(json);
    return WriteJsonText(json, styled);
}

bool CUserObject::FromJsonText(const std::string& text, std::string& error) {
    Json::Value json;
    // Parsed as a whole before a member is touched, so a text that does not parse changes nothing.
    if (!ParseJsonText(Trim(text), json)) {
        error = "Failed to parse JSON String";
        return false;
    }
    FromJsonObject(json);
    return true;
}

// --- Editor support --------------------------------------------------------------------------

void CUserObject::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    // The object lists its own members only when asked by its exact name; the base is asked with
    // any prefix.
    if (!prefix.empty() && prefix == GetName()) {
        for (const char* name :
             {"StartLocalThread", "StopLocalThread", "GetLocalThreadStatus", "ToJson", "FromJson"})
            list.push_back(name);
        m_members.GetNameList(list);
    }
    CExposer::GetVariableNames(prefix, list);
}

void CUserObject::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    if (!prefix.empty() && prefix == GetName()) {
        const std::vector<std::string> names = GetScriptFunctionNames();
        list.insert(list.end(), names.begin(), names.end());
        // The class object lists its functions (and its bases') under its own name.
        if (const uint64_t link = GetClassLink())
            CObjectRegistry::GetFunctionNames(link, CObjectRegistry::GetObjectName(link), list);
    }
    CExposer::GetFunctionNames(prefix, list);
}

int CUserObject::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    const int32_t start = spec.GetSegmentIndex();
    const std::string name = MemberName(spec);
    spec.SetSegmentIndex(start);
    static constexpr std::pair<const char*, int> kThreadHelp[] = {
        {"StartLocalThread", kIdsStartLocalThreadHelp},
        {"StopLocalThread", kIdsStopLocalThreadHelp},
        {"GetLocalThreadStatus", kIdsGetLocalThreadStatusHelp}};
    for (const auto& [member, id] : kThreadHelp)
        if (IsSameName(name, member)) {
            text = LoadStringResource(id);
            return 1;
        }
    if (CExposer::GetMemberHelp(spec, text)) return 1;
    // The lookup before may have moved the cursor, and the class object has to see the same
    // member.
    spec.SetSegmentIndex(start);
    if (const uint64_t link = GetClassLink()) return CObjectRegistry::GetMemberHelp(link, spec, text);
    return 0;
}
