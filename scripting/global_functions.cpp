#include "scripting/global_functions.h"

#include <cctype>

#include "core/exposer.h"
#include "core/section_lock.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/held_pages.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/page.h"
#include "scripting/class_table.h"
#include "scripting/json_bridge.h"
#include "scripting/user_thread.h"
#include "sequences/sequence.h"

namespace {

// "Invalid Parameter Specified"
constexpr int kIdsInvalidParameter = 60930;
// "Class does not exist, can't instantiate."
constexpr int kIdsNoSuchClass = 61057;

bool Evaluate(CChannelSpecifier& spec, int argument, CValue& value, std::string& error) {
    return spec.EvaluateIndex(argument, 0, value, nullptr, nullptr, &error);
}

bool HasArgument(CChannelSpecifier& spec, int argument) {
    return !spec.GetList(argument, 0).empty();
}

// The element (row, 0, 0) of a value read as a number; texts and missing elements are 0.
double FlagAt(const CValue& value, uint32_t row) {
    double number = 0;
    return value.GetNumberAt(number, row, 0, 0) ? number : 0;
}

// using(prefix): the prefix, trimmed, ending in "." and in lower case, joins the
// document's prefixes unless it is there already.
int Using(CControlDoc& doc, CChannelSpecifier& spec, std::string& error) {
    CValue argument;
    if (!Evaluate(spec, 0, argument, error)) return 0;
    std::string prefix = TrimWhiteSpace(argument.GetString());
    if (prefix.empty() || prefix.back() != '.') prefix += '.';
    for (char& c : prefix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
    std::vector<std::string>& prefixes = doc.GetUsingPrefixes();
    for (const std::string& known : prefixes)
        if (IsSameName(known, prefix)) return 1;
    prefixes.push_back(prefix);
    return 1;
}

// new(ClassName): the class name is read as written (a plain name), not evaluated.
int New(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
    std::string className;
    if (!spec.GetSubsetText(0, 0, className, error)) return 0;
    if (!NewObjectHandleOfClass(className, value)) return SetErrorTextFromResource(kIdsNoSuchClass, error);
    return 1;
}

// FromJson(text): a new user object of the class the text names, filled from it.
int FromJson(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CValue text;
    if (!Evaluate(spec, 0, text, error)) return 0;
    return NewObjectFromJsonText(text.GetString(), value, error) ? 1 : 0;
}

// search(array, [start row]): the first row from the start whose flag is not 0, else -1.
int Search(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
    int32_t start = 0;
    if (HasArgument(spec, 1)) {
        CValue given;
        if (!Evaluate(spec, 1, given, error)) return 0;
        start = static_cast<int32_t>(TruncateTo32(given.GetNumber()));
    }
    CValue array;
    if (!Evaluate(spec, 0, array, error)) return 0;
    array.Unroll();
    double found = -1;
    // A negative start, taken as unsigned, lies past every row.
    for (uint32_t row = static_cast<uint32_t>(start); row < array.GetRows(); ++row)
        if (FlagAt(array, row) != 0) {
            found = row;
            break;
        }
    value.SetNumber(found);
    return 1;
}

// filter(array, condition): the rows of the array whose condition row is not 0, with their
// times; rows beyond the condition's length are dropped.
int Filter(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
    CValue array;
    CValue condition;
    if (!Evaluate(spec, 0, array, error) || !Evaluate(spec, 1, condition, error)) return 0;
    array.Unroll();
    condition.Unroll();
    value.Clear();
    CValue row;
    for (uint32_t k = 0; k < array.GetRows(); ++k) {
        if (FlagAt(condition, k) == 0) continue;
        array.Subset(k, k, -1, -1, -1, -1, &row);
        value.AppendAlong(row, 0);
    }
    return 1;
}

// The null value: a pointer value that names "null".
void SetNull(CValue& value) {
    value.Clear();
    value.SetKind(1);
    value.SetPointerScope(nullptr);
    value.SetPointerName("null");
}

// SendMessage(message, [p1], [p2]): every page, in list order, passes the message to its
// components.
int SendMessage(CControlDoc& doc, CChannelSpecifier& spec, std::string& error) {
    CValue message;
    CValue parameters[2];
    std::string ignored;
    if (!Evaluate(spec, 0, message, ignored)) return SetErrorTextFromResource(kIdsInvalidParameter, error);
    for (int i = 0; i < 2; ++i)
        if (HasArgument(spec, i + 1) && !Evaluate(spec, i + 1, parameters[i], ignored))
            return SetErrorTextFromResource(kIdsInvalidParameter, error);
    const std::string name = message.GetString();
    for (const std::shared_ptr<CPage>& page : HoldAllPages(doc))
        page->BroadcastMessage(name, parameters[0], parameters[1]);
    return 1;
}

// iif(condition, a, b): all three are evaluated before the choice.
int Iif(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CValue arguments[3];
    std::string ignored;
    for (int i = 0; i < 3; ++i)
        if (!Evaluate(spec, i, arguments[i], ignored)) return SetErrorTextFromResource(kIdsInvalidParameter, error);
    value.TakeContents(arguments[0].GetNumber() != 0 ? arguments[1] : arguments[2]);
    return 1;
}

} // namespace

int CallGlobalFunction(CControlDoc& doc, const std::string& name, CChannelSpecifier& spec, CValue& value,
                       std::string& error) {
    if (IsSameName(name, "using")) return Using(doc, spec, error);
    if (IsSameName(name, "new")) return New(doc, spec, value, error);
    if (IsSameName(name, "FromJson")) return FromJson(spec, value, error);
    if (IsSameName(name, "search")) return Search(doc, spec, value, error);
    if (IsSameName(name, "filter")) return Filter(doc, spec, value, error);
    if (IsSameName(name, "StartThread")) return ScriptStartThread(doc.GetUserThreads(), spec, nullptr, error);
    if (IsSameName(name, "StopThread")) return ScriptStopThread(doc.GetUserThreads(), spec, error);
    if (IsSameName(name, "GetThreadStatus")) return ScriptGetThreadStatus(doc.GetUserThreads(), spec, value, error);
    if (IsSameName(name, "null")) {
        SetNull(value);
        return 1;
    }
    if (IsSameName(name, "SendMessage")) return SendMessage(doc, spec, error);
    if (IsSameName(name, "iif")) return Iif(spec, value, error);
    return -1;
}

int ExecuteGlobalFunction(CChannelSpecifier& spec, std::string& error) {
    CValue text;
    if (!Evaluate(spec, 0, text, error)) return 0;
    auto* scope = dynamic_cast<CDocExposer*>(spec.GetContextObject());
    return ExecuteCodeString(text.GetString(), &error, scope);
}
