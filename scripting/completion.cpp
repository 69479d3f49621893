/*
 * Builds the editor's completion lists and call tips for script code from a dotted prefix or a
 * parsed reference. Completions go through AddFunctionCompletions or AddVariableCompletions, which
 * append fixed names and ask the document's service objects, pages, components and devices for
 * theirs. They run once for the text as typed and once more per "using" prefix, and all results
 * add up in the caller's list. Call tips try the same sequence, the reference as written and then
 * under each prefix, but stop at the first text found. Extern functions and "using" prefixes are
 * read under the connection list's lock.
 */
#include "scripting/completion.h"

#include <initializer_list>

#include "core/kv_object.h"
#include "core/section_lock.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/held_pages.h"
#include "expr/channel_specifier.h"
#include "pages/component.h"
#include "pages/page.h"
#include "scripting/extern_function.h"

namespace {

using Names = std::initializer_list<const char*>;

void Append(std::vector<std::string>& list, Names names) {
    for (const char* name : names) list.emplace_back(name);
}

// The document's service objects in the order the lists ask them.
std::vector<CkvObject*> ListedServiceObjects(CControlDoc& doc) {
    // The pointers are borrowed from the document, so they are good only while it lives. The order
    // here is the order in which names reach the completion list.
    return {&doc.GetToObject(),   &doc.GetFromObject(), &doc.GetEmailObject(), &doc.GetFileObject(),
            &doc.GetFTPObject(),  &doc.GetPOP3Object(), &doc.GetDBObject(),   &doc.GetDrawObject(),
            &doc.GetNubravaObject()};
}

// The order the call tips ask them ("File" after "FTP" here).
std::vector<CkvObject*> HelpServiceObjects(CControlDoc& doc) {
    // The draw object is absent because LookUpHelp asks it in a branch of its own before it gets
    // to this list.
    return {&doc.GetToObject(), &doc.GetFromObject(), &doc.GetEmailObject(), &doc.GetFTPObject(),
            &doc.GetFileObject(), &doc.GetPOP3Object(), &doc.GetDBObject()};
}

// Returns a copy, made while the lock is held, so that callers can loop over the prefixes with the
// lock released. The loop bodies call into pages, components and devices, and take this same lock
// themselves where they walk the extern functions.
std::vector<std::string> CopyUsingPrefixes(CControlDoc& doc) {
    CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
    return doc.GetUsingPrefixes();
}

// A "using" prefix (ending in ".") in front of the typed prefix.
std::string JoinPrefix(const std::string& prefix, const std::string& typed) {
    // With "System." in force, typing "Sound" gives "System.Sound". With nothing typed the dot is
    // dropped, giving "System", so that the branches comparing the first name match and find the
    // rest empty.
    if (!typed.empty()) return prefix + typed;
    return !prefix.empty() && prefix.back() == '.' ? prefix.substr(0, prefix.size() - 1) : prefix;
}

// The page that a dotted name starts with, held; null when none.
std::shared_ptr<CPage> PageOf(CControlDoc& doc, const std::string& dotted) {
    // Only the first name picks the page; the rest is discarded here. Callers pass their own full
    // string on to the page, which therefore still begins with the page's name.
    std::string name, rest;
    SplitFirstName(dotted, name, rest);
    return doc.HoldPage(name);
}

// An empty prefix asks for the names usable at the start of an expression; otherwise the first
// name picks a branch and the remainder selects the level below it. It only appends, so entries
// already in the list stay, and repeats are not filtered out here.
void AddFunctionCompletions(CControlDoc& doc, const std::string& prefix, std::vector<std::string>& list) {
    if (prefix.empty()) {
        // The functions declared with "extern" come first.
        {
            // The inner block ends the lock before the service objects, pages and components below
            // are asked.
            CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
            for (const auto& function : doc.GetExternFunctions().Functions()) function->GetFunctionNames(prefix, list);
        }
        Append(list, {"using", "extern", "StartThread", "StopThread", "GetThreadStatus", "SendMessage", "iif",
                      "Search", "Filter"});
    }
    // Runs for an empty prefix too, and passes the prefix whole: what to add for it is left to
    // each object.
    for (CkvObject* object : ListedServiceObjects(doc)) object->GetFunctionNames(prefix, list);

    std::string first, rest;
    SplitFirstName(prefix, first, rest);
    if (IsSameName(first, "Quendrix")) {
        if (rest.empty()) Append(list, {"Open", "Get", "Post", "Close", "GetDLLVersion", "ErrorToString"});
    } else if (IsSameName(first, "Page")) {
        if (rest.empty())
            Append(list, {"Capture", "PrintPage", "PrintPageDirect", "PrintPreview", "PrintSetup", "UpdateEdits"});
        else if (const std::shared_ptr<CPage> page = PageOf(doc, rest))
            page->GetFunctionNames(rest, list);
    } else if (IsSameName(first, "Component")) {
        // No component is looked up by name here. Each component of each page gets the remainder
        // and decides what to add. The held pages stay alive for the whole loop, even if the
        // document drops one meanwhile.
        for (const std::shared_ptr<CPage>& page : HoldAllPages(doc))
            for (const CPage::ComponentPtr& component : page->GetComponents())
                component->GetFunctionNames(rest, list);
    } else if (IsSameName(first, "Device")) {
        doc.GetDataAcquire().GetFunctionNames(rest, list);
    } else if (IsSameName(first, "System")) {
        if (rest.empty())
            Append(list, {"ColorSelectDialog", "MessageBox", "EntryDialog", "NoteDialog", "DeviceConfigDialog",
                          "ResumeUpdate", "DelayUpdate", "HelpWindow", "ShellExecute", "ErrorMessage",
                          "HideSystemMenu", "ShowSystemMenu", "SaveDocument", "GetLanguageList", "GetFlags", "IsDST",
                          "IsRuntime", "DisplayCursor", "Quit", "Reboot", "Shutdown", "Minimize", "Maximize"});
        else if (IsSameName(rest, "Sound"))
            Append(list, {"Play", "Stop"});
        else if (IsSameName(rest, "Connection"))
            Append(list, {"Delete", "Add", "Default", "Reset"});
    } else if (IsSameName(first, "TAPI")) {
        if (rest.empty())
            Append(list, {"SetVoiceCommands", "PlayFile", "Init", "GetDeviceList", "GetTTSEngineModes",
                          "SetTTSEngine", "Dial", "Speak", "Drop"});
    }
}

// Counterpart of AddFunctionCompletions for variables and for the names that can be followed by a
// dot, such as "Page" or "System".
void AddVariableCompletions(CControlDoc& doc, const std::string& prefix, std::vector<std::string>& list) {
    for (CkvObject* object : ListedServiceObjects(doc)) object->GetVariableNames(prefix, list);
    if (prefix.empty()) {
        Append(list, {"Page", "Component", "System", "Device", "strNote", "strAlert", "NULL", "TAPI", "Channel",
                      "Export", "Logging", "Alarm", "PID", "Sequence", "Quendrix"});
        // Nothing is left to split, so the branches below can count on a prefix that is not empty.
        return;
    }
    std::string first, rest;
    SplitFirstName(prefix, first, rest);
    if (IsSameName(first, "Device")) {
        doc.GetDataAcquire().GetVariableNames(rest, list);
    } else if (IsSameName(first, "Page")) {
        if (rest.empty()) {
            // For "Page" alone the list gets this variable and then the names of the document's
            // pages; once a page is named, that page supplies the names.
            list.emplace_back("strCurrentPage");
            doc.GetPageNames(list);
        } else if (const std::shared_ptr<CPage> page = PageOf(doc, rest)) {
            page->GetVariableNames(rest, list);
        }
    } else if (IsSameName(first, "Component")) {
        for (const std::shared_ptr<CPage>& page : HoldAllPages(doc))
            for (const CPage::ComponentPtr& component : page->GetComponents())
                component->GetVariableNames(rest, list);
    } else if (IsSameName(first, "System")) {
        if (rest.empty())
            Append(list, {"Sound", "Connection", "OnScreenKeyboard", "SafeMode", "SequencePrint", "Language",
                          "AppVersion", "AppDate"});
    } else if (IsSameName(first, "TAPI")) {
        if (rest.empty()) Append(list, {"LastDTMF", "LastCallerID", "LastSpeechRec", "AnswerOnRing"});
    }
}

// --- Call tips ------------------------------------------------------------------------------

struct SHelpEntry {
    const char* name;
    // String resource id of the tip, loaded by FindHelp only when the name matches.
    int id;
};

constexpr SHelpEntry kGlobalHelp[] = {
    {"using", 60998},       {"Search", 61043},      {"Filter", 61067},          {"StartThread", 61010},
    {"StopThread", 61011},  {"GetThreadStatus", 61012}, {"SendMessage", 61021}, {"iif", 61044},
    {"extern", 60797},
};
constexpr SHelpEntry kQuendrixHelp[] = {
    {"Open", 61005}, {"Close", 61092}, {"Post", 61040}, {"Get", 61027}, {"GetDLLVersion", 61093}, {"ErrorToString", 61094},
};
constexpr SHelpEntry kPageHelp[] = {
    {"Capture", 60973}, {"PrintPage", 60798}, {"PrintPageDirect", 60799}, {"PrintPreview", 60800}, {"PrintSetup", 60801},
};
constexpr SHelpEntry kSystemHelp[] = {
    {"ShellExecute", 60802},      {"ErrorMessage", 60951},       {"GetFlags", 61063},   {"OnScreenKeyboard", 60803},
    {"DelayUpdate", 60804},       {"ResumeUpdate", 60805},       {"SafeMode", 60806},   {"Quit", 60807},
    {"Reboot", 60808},            {"Shutdown", 60809},           {"DeviceConfigDialog", 60810},
    {"ColorSelectDialog", 60817}, {"EntryDialog", 60818},        {"NoteDialog", 60819}, {"HelpWindow", 60820},
    {"MessageBox", 60821},        {"GetLanguageList", 61042},
};
// Functions one level deeper, as in "System.Connection.Add"; SystemHelp picks this table or the
// next by the second name.
constexpr SHelpEntry kConnectionHelp[] = {{"Delete", 60811}, {"Add", 60812}, {"Default", 60813}, {"Reset", 60814}};
constexpr SHelpEntry kSoundHelp[] = {{"Play", 60815}, {"Stop", 60816}};

// This text and the next are literals instead of string resources, so SystemHelp compares their
// names itself before it turns to the table.
const char kIsDstHelp[] = "IsDST(): returns 1 if the system is currently in DST, otherwise returns 0.  Note that "
                          "Kelvara does not correct for DST";
const char kIsRuntimeHelp[] =
    "IsRuntime(): returns 1 if the system is currently in runtime mode, 0 if development mode";

// Linear search in which the first match wins; the array size is deduced from the table, so
// entries can be added without a count to keep in step. The text is left untouched when no name
// matches.
template <size_t N> bool FindHelp(const SHelpEntry (&table)[N], const std::string& name, std::string& text) {
    for (const SHelpEntry& entry : table)
        if (IsSameName(name, entry.name)) {
            text = LoadStringResource(entry.id);
            return true;
        }
    return false;
}

// An object's own help: it answers and gives a text.
bool AskHelp(CkvObject& object, CChannelSpecifier& spec, std::string& text) {
    // A local string takes the answer, so a refusal or an empty text leaves the caller's text as
    // it was and the search can go on elsewhere.
    std::string found;
    if (!object.GetMemberHelp(spec, found) || found.empty()) return false;
    text = found;
    return true;
}

bool SystemHelp(CChannelSpecifier& spec, const std::string& member, std::string& text) {
    if (IsSameName(member, "IsDST")) {
        text = kIsDstHelp;
        return true;
    }
    if (IsSameName(member, "IsRuntime")) {
        text = kIsRuntimeHelp;
        return true;
    }
    if (IsSameName(member, "Connection") || IsSameName(member, "Sound")) {
        std::string function;
        // Segments count from 0: in "System.Sound.Play" index 2 is "Play", the name to look up in
        // the sub-table.
        spec.SetSegmentIndex(2);
        spec.GetNextSegment(function);
        return IsSameName(member, "Sound") ? FindHelp(kSoundHelp, function, text)
                                           : FindHelp(kConnectionHelp, function, text);
    }
    return FindHelp(kSystemHelp, member, text);
}

// The help of one reference, as written.
bool LookUpHelp(CControlDoc& doc, CChannelSpecifier& spec, std::string& text) {
    spec.SetSegmentIndex(0);
    // The functions declared with "extern" answer first.
    {
        CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
        for (const auto& function : doc.GetExternFunctions().Functions())
            if (AskHelp(*function, spec, text)) return true;
    }
    // The extern functions were given the same reference and may have moved its read position, so
    // it goes back to the start before the first names are read.
    spec.SetSegmentIndex(0);
    std::string first, second;
    spec.GetNextSegment(first, &second);
    // The order of these tests sets precedence: a global function name is answered before any
    // object is considered.
    if (FindHelp(kGlobalHelp, first, text)) return true;
    if (IsSameName(first, doc.GetDrawObject().GetName())) return AskHelp(doc.GetDrawObject(), spec, text);
    if (IsSameName(first, "Quendrix")) return FindHelp(kQuendrixHelp, second, text);
    if (IsSameName(first, "Page")) {
        // The built-in page functions come before the lookup of a page, so a page named "Capture"
        // would show the function's tip.
        if (FindHelp(kPageHelp, second, text)) return true;
        const std::shared_ptr<CPage> page = doc.HoldPage(second);
        if (!page) return false;
        spec.SetSegmentIndex(2);
        return AskHelp(*page, spec, text);
    }
    if (IsSameName(first, "Component")) {
        // The first page holding a component of that name settles the matter: its answer is
        // returned even when it has no help, and later pages are not tried.
        for (const std::shared_ptr<CPage>& page : HoldAllPages(doc))
            if (const CPage::ComponentPtr component = page->FindComponentHeld(second)) {
                spec.SetSegmentIndex(2);
                return AskHelp(*component, spec, text);
            }
        return false;
    }
    if (IsSameName(first, "Device")) return AskHelp(doc.GetDataAcquire(), spec, text);
    if (IsSameName(first, "System")) return SystemHelp(spec, second, text);
    for (CkvObject* object : HelpServiceObjects(doc))
        if (IsSameName(first, object->GetName())) return AskHelp(*object, spec, text);
    // No known first name matched, so the connection list gets the whole reference, again from its
    // first segment.
    spec.SetSegmentIndex(0);
    return AskHelp(doc.GetConnectionList(), spec, text);
}

// Any exception during the lookup counts as "no help", which lets GetGlobalHelp carry on with the
// next prefix.
bool TryHelp(CControlDoc& doc, CChannelSpecifier& spec, std::string& text) {
    try {
        return LookUpHelp(doc, spec, text);
    } catch (...) {
        return false;
    }
}

} // namespace

void GetFunctionCompletions(CControlDoc& doc, const std::string& prefix, std::vector<std::string>& list) {
    AddFunctionCompletions(doc, prefix, list);
    // The copied prefixes live until the loop ends. If "System." is in use and nothing is typed,
    // this pass adds the members of "System" after the global names.
    for (const std::string& using_ : CopyUsingPrefixes(doc)) AddFunctionCompletions(doc, JoinPrefix(using_, prefix), list);
}

void GetVariableCompletions(CControlDoc& doc, const std::string& prefix, std::vector<std::string>& list) {
    AddVariableCompletions(doc, prefix, list);
    for (const std::string& using_ : CopyUsingPrefixes(doc)) AddVariableCompletions(doc, JoinPrefix(using_, prefix), list);
}

// Returns true with the text of the first lookup that succeeds, the reference as written taking
// precedence over every "using" prefix. The lookup moves the read position of the caller's
// reference.
bool GetGlobalHelp(CControlDoc& doc, CChannelSpecifier& spec, std::string& text) {
    if (TryHelp(doc, spec, text)) return true;
    for (const std::string& prefix : CopyUsingPrefixes(doc)) {
        CChannelSpecifier prefixed;
        // Each prefix is applied to a fresh copy, so prefixes do not pile up and the caller's
        // reference keeps its segments.
        prefixed.Copy(spec);
        prefixed.SplitSegments(prefix);
        if (TryHelp(doc, prefixed, text)) return true;
    }
    return false;
}
