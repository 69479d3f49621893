// CConnectionList as the root of the script name space: a name that no nearer object
// took comes here. The global variables answer first; then the root names ("ClearGlobals",
// "Var", "Registry", "IsEmpty", "include" and, for assignments, the four declarations);
// any other first name is a connection, or else the whole name goes to the default
// connection. "Local.Temp" names Local's channel; "Temp" alone reaches the same channel
// while "Local" is the default connection.
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/registry_settings.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/definitions_file.h"
#include "expr/global_constants.h"
#include "expr/value.h"
#include "scripting/variable_list.h"

namespace {

// "C1004 Unknown error setting value"
constexpr int kUnknownError = 8094;
// "C1060 Improper number of parameters"
constexpr int kIdsImproperParameterCount = 8153;
// The help of "IsEmpty".
constexpr int kIdsIsEmptyHelp = 60914;

// The settings sub-key of the registry variables.
constexpr const char* kRegistryKey = "Variables";
// What a text read passes as its default: no stored value holds it, so getting it back
// means that the value does not exist.
constexpr const char* kAbsentText = "~|absent|";

void StepBack(CChannelSpecifier& spec) { spec.SetSegmentIndex(std::max(0, spec.GetSegmentIndex() - 1)); }

// Registry variables whose names begin with "str" hold texts; the others integers.
bool IsTextName(const std::string& name) { return name.size() >= 3 && IsSameName(name.substr(0, 3), "str"); }

// A number stored as a registry integer: truncated toward zero, saturated at the ends.
int32_t RegistryInteger(double number) {
    if (std::isnan(number)) return 0;
    const double t = std::trunc(number);
    if (t <= -2147483648.0) return INT32_MIN;
    if (t >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(t);
}

// The connection the specifier's current segment names (the cursor moves past it), or,
// with the cursor where it was, the default connection. Null when neither exists. The
// caller holds the document lock.
CConnection* ResolveConnection(CConnectionList& list, CChannelSpecifier& spec) {
    std::string first;
    spec.GetNextSegment(first);
    CConnection* connection = nullptr;
    if (list.FindConnection(first, connection)) return connection;
    StepBack(spec);
    connection = nullptr;
    if (list.FindConnection(list.GetDefaultConnectionName(), connection)) return connection;
    return nullptr;
}

int ReadRegistryVariable(CChannelSpecifier& spec, CValue& value) {
    std::string name;
    spec.GetNextSegment(name);
    if (IsTextName(name)) {
        const std::string text = GetRegistryString(name, kAbsentText, kRegistryKey);
        if (text == kAbsentText)
            value.Clear();
        else
            value.SetString(text);
    } else {
        value.SetNumber(GetRegistryNumber(name, 0, kRegistryKey));
    }
    return 1;
}

void WriteRegistryVariable(CChannelSpecifier& spec, CValue& value) {
    std::string name;
    spec.GetNextSegment(name);
    if (IsTextName(name))
        SetRegistryString(value.GetString(), name, kRegistryKey);
    else
        SetRegistryNumber(RegistryInteger(value.GetNumber()), name, kRegistryKey);
}

// 1 when the argument is missing, fails, or has no rows; the error is never kept.
int IsEmptyArgument(CChannelSpecifier& spec, CValue& value) {
    int empty = 1;
    if (!spec.GetList(0, 0).empty()) {
        CValue argument;
        std::string ignored;
        if (spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &ignored)) empty = argument.GetRows() == 0 ? 1 : 0;
    }
    value.SetNumber(empty);
    return 1;
}

} // namespace

void CConnectionList::ClearGlobals() {
    m_globals.RemoveAll();
    GetGlobalConstants().RemoveAll();
    DefineTruthConstants();
}

int CConnectionList::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    try {
        std::string globalsError;
        if (m_globals.GetMember(spec, value, globalsError)) {
            spec.SetSegmentIndex(0);
            return 1;
        }
        if (!globalsError.empty()) return SetErrorText(globalsError, error);

        std::string root;
        spec.GetNextSegment(root);
        if (IsSameName(root, "ClearGlobals")) {
            ClearGlobals();
            return 1;
        }
        if (IsSameName(root, "Var")) {
            const int answer = m_globals.GetMember(spec, value, error);
            spec.SetSegmentIndex(0);
            return answer;
        }
        if (IsSameName(root, "Registry")) {
            ReadRegistryVariable(spec, value);
            spec.SetSegmentIndex(0);
            return 1;
        }
        if (IsSameName(root, "IsEmpty")) {
            IsEmptyArgument(spec, value);
            error.clear();
            return 1;
        }
        if (IsSameName(root, "include")) {
            CValue path;
            if (!spec.GetIndexValue(0, 0, path)) return SetErrorTextFromResource(kIdsImproperParameterCount, error);
            return ReadDefinitionsFile(path.GetString(), error);
        }
        StepBack(spec);

        CSequenceFunction* frame = nullptr;
        int answer = 0;
        {
            CSingleLock lock(&m_lock, true);
            CConnection* connection = ResolveConnection(*this, spec);
            // Not found anywhere: the caller reports the name.
            if (!connection) return 0;
            answer = connection->RunFunction(spec, value, &error, frame);
        }
        if (!answer) {
            spec.SetSegmentIndex(0);
            return 0;
        }
        // Output commands this thread raised while the name was resolved are carried out
        // before the script goes on.
        ExecutePendingCommands();
        if (frame) {
            const std::string frameError = RunPreparedFunction(*frame);
            if (!frameError.empty()) return SetErrorText(frameError, error);
        }
        spec.SetSegmentIndex(0);
        return 1;
    } catch (const std::exception&) {
        return SetErrorTextFromResource(kUnknownError, error);
    }
}

int CConnectionList::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    try {
        // A global variable that refuses the write (a define) fails the assignment here:
        // the name is not passed on to be written elsewhere.
        std::string globalsError;
        if (m_globals.SetMember(spec, value, globalsError)) {
            StepBack(spec);
            return 1;
        }
        if (!globalsError.empty()) return SetErrorText(globalsError, error);

        const int32_t start = spec.GetSegmentIndex();
        std::string root;
        std::string declared;
        spec.GetNextSegment(root, &declared);
        const bool global = IsSameName(root, "declareglobal") || IsSameName(root, "stringdeclareglobal");
        const bool define = IsSameName(root, "declaredefine") || IsSameName(root, "stringdeclaredefine");
        if (global || define) {
            if (declared.empty()) return 0;
            const int32_t text = root.size() > 6 && IsSameName(root.substr(0, 6), "string") ? 1 : 0;
            if (!m_globals.DeclareVariable(declared, define ? 1 : 0, text, 0)) return 1;
            // A define takes its initial value (even an empty one) past its read-only flag.
            if (define)
                m_globals.SetVariableByName(declared, value, &error, 1);
            else if (value.GetRows() > 0)
                m_globals.SetVariableByName(declared, value, &error, 0);
            return 1;
        }
        if (IsSameName(root, "Var")) {
            const int32_t at = spec.GetSegmentIndex();
            if (m_globals.SetMember(spec, value, error)) return 1;
            if (!error.empty() || declared.empty()) return 0;
            // Assigning to Var.X makes the global X on first use.
            if (!m_globals.DeclareVariable(declared, 0, IsTextName(declared) ? 1 : 0, 0)) return 0;
            spec.SetSegmentIndex(at);
            return m_globals.SetMember(spec, value, error);
        }
        if (IsSameName(root, "Registry")) {
            WriteRegistryVariable(spec, value);
            return 1;
        }
        spec.SetSegmentIndex(start);

        int answer = 0;
        {
            CSingleLock lock(&m_lock, true);
            CConnection* connection = ResolveConnection(*this, spec);
            if (!connection) return 0;
            answer = connection->SetMember(spec, value, error);
        }
        // An output channel's command was queued for this thread: it runs now, without
        // the document lock.
        ExecutePendingCommands();
        return answer;
    } catch (const std::exception&) {
        PostAlertFromResource(kUnknownError);
        return 0;
    }
}

int CConnectionList::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    const int32_t start = spec.GetSegmentIndex();
    std::string root;
    spec.GetNextSegment(root);
    if (IsSameName(root, "IsEmpty")) {
        text = LoadStringResource(kIdsIsEmptyHelp);
        return 1;
    }
    spec.SetSegmentIndex(start);
    CSingleLock lock(&m_lock, true);
    CConnection* connection = ResolveConnection(*this, spec);
    return connection ? connection->GetMemberHelp(spec, text) : 0;
}

void CConnectionList::GetFunctionNames(const std::string& prefix, std::vector<std::string>& names) {
    if (prefix.empty()) names.insert(names.end(), {"IsEmpty", "include", "ClearGlobals"});
    std::string first;
    std::string rest;
    SplitFirstName(prefix, first, rest);
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    if (FindConnection(first, connection))
        connection->GetFunctionNames(rest, names);
    else if (FindConnection(GetDefaultConnectionName(), connection))
        connection->GetFunctionNames(prefix, names);
}

void CConnectionList::GetVariableNames(const std::string& prefix, std::vector<std::string>& names) {
    if (prefix.empty()) {
        names.emplace_back("Registry");
        m_globals.GetNameList(names);
        GetGlobalConstants().GetNameList(names);
        return;
    }
    std::string first;
    std::string rest;
    SplitFirstName(prefix, first, rest);
    if (first == "Var") {
        if (rest.empty())
            m_globals.GetNameList(names);
        else
            names.emplace_back("Time");
        return;
    }
    CSingleLock lock(&m_lock, true);
    CConnection* connection = nullptr;
    if (FindConnection(first, connection))
        connection->GetVariableNames(rest, names);
    else if (FindConnection(GetDefaultConnectionName(), connection))
        connection->GetVariableNames(prefix, names);
}
