#include "document/document_access.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/name_index.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "document/alert_history.h"
#include "document/note_history.h"
#include "document/control_doc.h"
#include "devices/data_acquire.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "scripting/extern_function.h"
#include "scripting/global_functions.h"
#include "scripting/http_namespace.h"
#include "scripting/quendrix_namespace.h"
#include "scripting/page_namespace.h"
#include "scripting/system_namespace.h"
#include "scripting/tapi_namespace.h"
#include "sequences/sequence_function.h"

bool GetDocument(CControlDoc*& doc) {
    doc = CControlDoc::Published();
    return doc != nullptr;
}

namespace {

// "C1004 Unknown error setting value"
constexpr int kIdsUnknownSetError = 8094;
// "Function / Object not available when in safe mode."
constexpr int kIdsSafeMode = 61095;

bool IsNotFound(const std::string& error) {
    return error.compare(0, 5, "C1000") == 0;
}

void UnwindNameLevel(CChannelSpecifier& spec) {
    spec.SetSegmentIndex(std::max(0, spec.GetSegmentIndex() - 1));
}

// Last comes the connection list, from the name the cursor stepped past. When it does not
// know the name ("not found"), the resolution runs again with each "using" prefix in front
// of the name, in list order: the first success ends it; an error other than "not found"
// ends the retries with that error; otherwise the error of the last try stays. A prefixed
// reference never starts a second round, so the retries are one level deep.
int AskConnectionList(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error, bool assign) {
    UnwindNameLevel(spec);
    CConnectionList& list = doc.GetConnectionList();
    if (assign ? list.SetMember(spec, value, error) : list.GetMember(spec, value, error)) return 1;
    if (!IsNotFound(error) || spec.GetSplitFlag()) return 0;

    std::vector<std::string> prefixes;
    {
        CSingleLock lock(&list.GetLock(), true);
        prefixes = doc.GetUsingPrefixes();
    }
    for (const std::string& prefix : prefixes) {
        CChannelSpecifier prefixed;
        prefixed.Copy(spec);
        prefixed.SplitSegments(prefix);
        error.clear();
        const int answer = assign ? DocumentSetGlobalMember(doc, prefixed, value, error)
                                  : DocumentGetGlobalMember(doc, prefixed, value, error);
        if (answer) return 1;
        if (!error.empty() && !IsNotFound(error)) return 0;
    }
    return 0;
}

int ResolveGlobalRead(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    spec.SetSegmentIndex(0);
    // The functions that scripts declare with "extern" come first.
    const int declared = CallExternFunction(doc, spec, value, error);
    if (declared >= 0) return declared;

    std::string name;
    std::string member;
    spec.GetNextSegment(name, &member);
    const int global = CallGlobalFunction(doc, name, spec, value, error);
    if (global >= 0) return global;

    if (IsSameName(name, "Draw")) return doc.GetDrawObject().GetMember(spec, value, error);
    if (IsSameName(name, "extern")) return DeclareExternFunction(doc, spec, error);
    if (IsSameName(name, "Note") || IsSameName(name, "strNote")) return GetNoteValue(spec, value, error);
    if (IsSameName(name, "Alert") || IsSameName(name, "strAlert")) return GetAlertValue(spec, value, error);
    if (IsSameName(name, "Execute")) return ExecuteGlobalFunction(spec, error);
    if (IsSameName(name, "HTTP") && IsSameName(member, "Get")) return HttpGet(spec, value, error);
    if (IsSameName(name, "Quendrix")) return GetQuendrixMember(member, spec, value, error);
    if (IsSameName(name, "Page")) return GetPageMember(doc, spec, value, error);
    if (IsSameName(name, "Component")) return GetComponentMember(doc, spec, value, error);
    if (IsSameName(name, "Device")) {
        if (IsSafeMode()) return SetErrorTextFromResource(kIdsSafeMode, error);
        return doc.GetDataAcquire().GetMember(spec, value, error);
    }
    if (IsSameName(name, "TAPI")) {
        // A name that is no TAPI member goes on with "TAPI" as the name.
        const int served = GetTapiMember(member, spec, value, error);
        if (served >= 0) return served;
    }
    if (IsSameName(name, "System")) {
        // A name that is no System member goes on as that member's name.
        spec.GetNextSegment(name);
        const int served = GetSystemMember(doc, name, spec, value, error);
        if (served >= 0) return served;
    }
    // The service objects: "To", "From", "Email", "File", "Nubrava", "FTP", "POP3", "DB";
    // "File" and "DB" are refused in safe mode.
    const bool hasMember = spec.GetSegmentCount() > static_cast<size_t>(spec.GetSegmentIndex());
    if (IsSameName(name, "To") && hasMember) return doc.GetToObject().GetMember(spec, value, error);
    if (IsSameName(name, "From") && hasMember) return doc.GetFromObject().GetMember(spec, value, error);
    if (IsSameName(name, "Email") && hasMember) return doc.GetEmailObject().GetMember(spec, value, error);
    if (IsSameName(name, "File") && hasMember) {
        if (IsSafeMode()) return SetErrorTextFromResource(kIdsSafeMode, error);
        return doc.GetFileObject().GetMember(spec, value, error);
    }
    if (IsSameName(name, "Nubrava") && hasMember) return doc.GetNubravaObject().GetMember(spec, value, error);
    if (IsSameName(name, "FTP") && hasMember) return doc.GetFTPObject().GetMember(spec, value, error);
    if (IsSameName(name, "POP3") && hasMember) return doc.GetPOP3Object().GetMember(spec, value, error);
    if ((IsSameName(name, "File") || IsSameName(name, "DB")) && IsSafeMode())
        return SetErrorTextFromResource(kIdsSafeMode, error);
    if (IsSameName(name, "DB") && hasMember) return doc.GetDBObject().GetMember(spec, value, error);

    return AskConnectionList(doc, spec, value, error, false);
}

int ResolveGlobalWrite(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    spec.SetSegmentIndex(0);
    std::string name;
    std::string member;
    spec.GetNextSegment(name, &member);
    // The service objects, in the order "To", "From", "Email", "Nubrava", "File", "FTP",
    // "POP3", "DB" ("Nubrava" before "File" here); those without an assignment road keep
    // their places here.
    const bool hasMember = spec.GetSegmentCount() > static_cast<size_t>(spec.GetSegmentIndex());
    if (IsSameName(name, "Email") && hasMember) return doc.GetEmailObject().SetMember(spec, value, error);
    if (IsSameName(name, "FTP") && hasMember) return doc.GetFTPObject().SetMember(spec, value, error);
    if (IsSameName(name, "POP3") && hasMember) return doc.GetPOP3Object().SetMember(spec, value, error);
    if (IsSameName(name, "Page")) return SetPageMember(doc, spec, value, error);
    if (IsSameName(name, "Component")) return SetComponentMember(doc, spec, value, error);
    if (IsSameName(name, "TAPI")) {
        const int served = SetTapiMember(member, value);
        if (served >= 0) return served;
    }
    if (IsSameName(name, "System")) {
        spec.GetNextSegment(name);
        const int served = SetSystemMember(doc, name, spec, value, error);
        if (served >= 0) return served;
    }
    // Assignments are never refused for safe mode.
    if (IsSameName(name, "Device")) return doc.GetDataAcquire().SetMember(spec, value, error);
    if (IsSameName(name, "DB") && spec.GetSegmentCount() > static_cast<size_t>(spec.GetSegmentIndex()))
        return doc.GetDBObject().SetMember(spec, value, error);

    return AskConnectionList(doc, spec, value, error, true);
}

} // namespace

// Every first name that ResolveGlobalRead, CallGlobalFunction, CConnectionList::GetMember
// and CConnection::RunFunction take before a channel: kept in step with them.
bool IsDocumentRoutedName(const std::string& name) {
    static constexpr const char* kNames[] = {
        "using", "new", "FromJson", "search", "filter", "StartThread", "StopThread", "GetThreadStatus", "null",
        "SendMessage", "iif", "extern", "Execute", "HTTP", "Quendrix", "Page", "Component", "Device", "TAPI",
        "System", "Draw", "To", "From", "Email", "File", "Nubrava", "FTP", "POP3", "DB", "ClearGlobals", "Var", "Registry",
        "IsEmpty", "include", "Alarm", "Sequence", "PID", "Logging", "Export", "Channel", "GetHistory"};
    // Hashed once: most names are no such name and cost one hash and one search.
    static const std::unordered_set<uint64_t> kHashes = [] {
        std::unordered_set<uint64_t> hashes;
        for (const char* routed : kNames)
            hashes.insert(CNameIndex::HashName(routed));
        return hashes;
    }();
    if (!kHashes.count(CNameIndex::HashName(name))) return false;
    for (const char* routed : kNames)
        if (IsSameName(name, routed)) return true;
    return false;
}

int DocumentGetGlobalMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    try {
        return ResolveGlobalRead(doc, spec, value, error);
    } catch (...) {
        // The error text keeps what was set before.
        return 0;
    }
}

int DocumentSetGlobalMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    try {
        return ResolveGlobalWrite(doc, spec, value, error);
    } catch (...) {
        PostAlertFromResource(kIdsUnknownSetError);
        return 0;
    }
}

int DocumentRunInConnection(CControlDoc& doc, const std::string& connection, CChannelSpecifier& spec,
                            CValue& value, std::string& error, CSequenceFunction*& frame) {
    frame = nullptr;
    CConnectionList& list = doc.GetConnectionList();
    CSingleLock lock(&list.GetLock(), true);
    CConnection* found = nullptr;
    if (!list.FindConnection(connection, found)) return -1;
    return found->RunFunction(spec, value, &error, frame);
}

std::string RunPreparedFunction(CSequenceFunction& frame) {
    std::string error;
    frame.Execute(&error);
    return error;
}
