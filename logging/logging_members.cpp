// CLogging as a script object: its settings by name and its functions.
#include <cmath>

#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "logging/logging.h"
#include "logging/logging_functions.h"

namespace {

// Binds names used in scripts to a logging set. RegisterMembers ties setting names straight to the
// fields of the core's Settings and ties action names to free functions, which get the CLogging
// back as their owner pointer. Reads and writes by name then pass through the CLogging overrides
// at the end, which hold the core's lock around CTreeItem's work, except where a specifier names a
// function or property. Those run without the lock held for them, and the ones that change the
// channel list take it themselves once their arguments are evaluated.
constexpr int kInvalidParameter = 60930;

// Undoes the conversion to void* of the `this` that RegisterMembers passes as owner. The pointer
// must start out as a CLogging*: one converted from a base class could hold another address, which
// this cast would not adjust.
CLogging& Set(void* owner) {
    return *static_cast<CLogging*>(owner);
}

} // namespace

namespace logging_functions {

// False means the argument could not be had; the callers then either give up through Missing or
// fall back to a default.
bool Argument(CChannelSpecifier& spec, int i, CValue& value) {
    return spec.EvaluateIndex(i, 0, value);
}

// Fills in the error text and hands back the code a handler returns in place of its usual 1.
int Missing(std::string& error) {
    return SetErrorTextFromResource(kInvalidParameter, error);
}

int32_t FiguresArgument(CChannelSpecifier& spec, int i) {
    CValue argument;
    if (!Argument(spec, i, argument)) return 6;
    const double number = argument.GetNumber();
    return std::isfinite(number) && std::fabs(number) < 2e9 ? static_cast<int32_t>(number) : 6;
}

// Takes ownership of the entry. One with the same name is replaced, not updated, and the new one
// goes to the end: adding A to A, B, C leaves B, C, A.
void ReplaceEntry(CLoggingCore& core, std::unique_ptr<CLoggingChannel> entry) {
    // Held from the search to the push, as the index found is good only while no other thread
    // changes the list.
    CSingleLock lock(&core.Lock, true);
    const int existing = core.FindChannel(entry->Name);
    if (existing >= 0) core.Channels.erase(core.Channels.begin() + existing);
    core.Channels.push_back(std::move(entry));
    core.NoteChannelsChanged();
}

int Start(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    Set(owner).Start();
    return 1;
}

int StartStop(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    CLogging& set = Set(owner);
    if (set.IsRunning())
        set.Stop();
    else
        set.Start();
    return 1;
}

int Stop(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    Set(owner).Stop();
    return 1;
}

// Stops the set and closes its outputs before taking the lock to empty the list.
int ClearEntries(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    CLogging& set = Set(owner);
    // The list goes with what its entries hold: nothing is written for this stop.
    set.Stop(false);
    set.CloseOutputs();
    CLoggingCore& core = *set.GetCore();
    CSingleLock lock(&core.Lock, true);
    core.Channels.clear();
    core.NoteChannelsChanged();
    return 1;
}

// A name that is not in the list is no error: nothing is erased, the change is still noted and the
// answer is 1.
int RemoveEntry(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
    CValue name;
    if (!Argument(spec, 0, name)) return Missing(error);
    CLoggingCore& core = *Set(owner).GetCore();
    // Taken only after the name is evaluated, since the evaluation may need other locks.
    CSingleLock lock(&core.Lock, true);
    const int existing = core.FindChannel(name.GetString());
    if (existing >= 0) core.Channels.erase(core.Channels.begin() + existing);
    core.NoteChannelsChanged();
    return 1;
}

} // namespace logging_functions

namespace {

using namespace logging_functions;

int AddValue(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
    CValue name;
    CValue value;
    // Both arguments are required; if either is absent, nothing is queued.
    if (!Argument(spec, 0, name) || !Argument(spec, 1, value)) return Missing(error);
    // As a point of the kind the set logs. A name without an entry is dropped by the
    // receiver; a stopped set queues nothing.
    CLoggingCore& core = *Set(owner).GetCore();
    // The flag is read as an atomic because the set lock, which guards the settings themselves, is
    // not held here.
    core.QueuePoint(name.GetString(), value, core.LogUnconvertedFlag.load(std::memory_order_relaxed));
    return 1;
}

int AddChannel(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
    CValue name;
    if (!Argument(spec, 0, name)) return Missing(error);
    // The name and figures are evaluated and the entry is built before ReplaceEntry is entered, so
    // none of that happens under the set lock.
    ReplaceEntry(*Set(owner).GetCore(),
                 std::make_unique<CLoggingChannel>(name.GetString(), FiguresArgument(spec, 1)));
    return 1;
}

// Running can be read, never assigned.
int Running(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    value.SetNumber(Set(owner).IsRunning());
    return 1;
}

} // namespace

void CLogging::RegisterMembers() {
    SLoggingSettings& s = m_core->Settings;
    // The target is passed as void*, so the compiler cannot check it: the kind given must match
    // the field's real type.
    const auto variable = [this](const char* name, int32_t kind, void* target) {
        AddVariable(name, kind, target, 1, 1, 1, 1);
    };
    const auto unlisted = [this](const char* name, void* target) { AddVariable(name, kMemberText, target, 1, 1, 0, 1); };
    variable("AlignMismatchEmpty", kMemberFlag, &s.AlignMismatchEmpty);
    variable("AlignThreshold", kMemberDouble, &s.AlignThreshold);
    variable("AutoSplit", kMemberFlag, &s.AutoSplit);
    variable("DataFileSize", kMemberUnsigned, &s.DataFileSize);
    variable("strFileName", kMemberText, &s.FileName);
    variable("strTableName", kMemberText, &s.TableName);
    variable("ExcelTime", kMemberFlag, &s.ExcelTime);
    variable("IncludeAllTime", kMemberFlag, &s.IncludeAllTime);
    variable("IncludeHeaders", kMemberFlag, &s.IncludeHeaders);
    variable("strDelimiter", kMemberText, &s.Delimiter);
    variable("strLoggingMethod", kMemberText, &s.LoggingMethod);
    variable("LoggingAllValues", kMemberFlag, &s.LoggingAllValues);
    variable("OverwriteExisting", kMemberFlag, &s.OverwriteExisting);
    variable("RefreshRate", kMemberDouble, &s.RefreshRate);
    variable("Snapshot", kMemberFlag, &s.Snapshot);
    variable("TimeSigFigs", kMemberInt32, &s.TimeSigFigs);
    variable("CreateHeaderFile", kMemberFlag, &s.CreateHeaderFile);
    variable("LogUnconverted", kMemberFlag, &s.LogUnconverted);
    variable("AutoStart", kMemberFlag, &s.AutoStart);
    // A handler, not a variable, because the state is asked of the set at each read. The leading
    // :: picks the function at file level.
    AddFunction("Running", kNoMemberHelp, &::Running, this, 1, 0, 1, 1);
    variable("RestartOnError", kMemberFlag, &s.RestartOnError);
    variable("TimeOffset", kMemberDouble, &s.TimeOffset);
    variable("strSQLCreateString", kMemberText, &s.SQLCreateString);
    variable("strSQLInsertString", kMemberText, &s.SQLInsertString);
    variable("strSQLDateString", kMemberText, &s.SQLDateString);
    variable("strSQLDoubleString", kMemberText, &s.SQLDoubleString);
    variable("strSQLTextString", kMemberText, &s.SQLTextString);
    // Second names for fields registered above with a str prefix. Both lead to the same string, so
    // a write through one is seen through the other.
    unlisted("FileName", &s.FileName);
    unlisted("TableName", &s.TableName);
    unlisted("Delimiter", &s.Delimiter);
    unlisted("LoggingMethod", &s.LoggingMethod);

    // Qualified because, inside a member function, plain Start or Stop would find CLogging's own
    // methods first.
    AddFunction("Start", 60875, &logging_functions::Start, this, 1, 0, 0, 1);
    AddFunction("StartStop", 60876, &logging_functions::StartStop, this, 1, 0, 0, 1);
    AddFunction("Stop", 60877, &logging_functions::Stop, this, 1, 0, 0, 1);
    AddFunction("AddValue", 60878, &AddValue, this, 1, 0, 0, 1);
    AddFunction("ClearChannelList", 60879, &logging_functions::ClearEntries, this, 1, 0, 0, 1);
    AddFunction("AddChannel", 60880, &AddChannel, this, 1, 0, 0, 1);
    AddFunction("RemoveChannel", 60881, &logging_functions::RemoveEntry, this, 1, 0, 0, 1);
}

// Functions evaluate their arguments (which may read channels under the document's and
// connections' locks) and take the set lock themselves; settings are read and written
// under it.
const SExposerMember* CLogging::FindOwnMember(CChannelSpecifier& spec) {
    // The position is saved and put back around this look ahead, so that CTreeItem's own lookup
    // starts at the same segment.
    const int32_t index = spec.GetSegmentIndex();
    std::string segment;
    spec.GetNextSegment(segment);
    spec.SetSegmentIndex(index);
    return FindMember(segment);
}

namespace {
// Null, for a name that is not found, counts as no handler, so such a request takes the locked
// road.
bool IsHandler(const SExposerMember* member) {
    return member && (member->kind == kMemberFunction || member->kind == kMemberProperty);
}
} // namespace

int CLogging::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // Called without the lock, as a handler may evaluate arguments that need other locks.
    if (IsHandler(FindOwnMember(spec))) return CTreeItem::SetMember(spec, value, error);
    CSingleLock lock(&m_core->Lock, true);
    const int answer = CTreeItem::SetMember(spec, value, error);
    // Runs whatever the answer was, and before the lock is released, so no other holder of the
    // lock comes between the write and the sync.
    SyncFlags();
    return answer;
}

int CLogging::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (IsHandler(FindOwnMember(spec))) return CTreeItem::GetMember(spec, value, error);
    CSingleLock lock(&m_core->Lock, true);
    return CTreeItem::GetMember(spec, value, error);
}

// Goes by plain name with no specifier to evaluate, so the lock is held throughout without first
// looking for a handler.
int CLogging::SetMemberText(const std::string& name, const std::string& text) {
    CSingleLock lock(&m_core->Lock, true);
    const int answer = CTreeItem::SetMemberText(name, text);
    SyncFlags();
    return answer;
}

int CLogging::SetMemberNumber(const std::string& name, double number) {
    CSingleLock lock(&m_core->Lock, true);
    const int answer = CTreeItem::SetMemberNumber(name, number);
    SyncFlags();
    return answer;
}

int CLogging::GetMemberText(const std::string& name, std::string& text) {
    CSingleLock lock(&m_core->Lock, true);
    return CTreeItem::GetMemberText(name, text);
}

int CLogging::GetMemberNumber(const std::string& name, double& number) {
    CSingleLock lock(&m_core->Lock, true);
    return CTreeItem::GetMemberNumber(name, number);
}
