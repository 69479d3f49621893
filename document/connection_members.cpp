// CConnection: what scripts and expressions reach after a connection's name. The segment
// that follows names one of the connection's lists ("Alarm", "Sequence", "PID",
// "Logging", "Export", "Channel") or directly a sequence, a sequence's script function
// or a channel; sequences and their functions come before channels of the same name. A
// linked connection also answers "GetHistory", which asks its peer for a piece of a
// channel's history.
#include <algorithm>
#include <array>
#include <memory>

#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "core/string_ops.h"
#include "document/command_get_history.h"
#include "document/connection.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "logging/export_list.h"
#include "logging/logging_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"

namespace {

// The next consumer sees the same segment again.
void StepBack(CChannelSpecifier& spec) { spec.SetSegmentIndex(std::max(0, spec.GetSegmentIndex() - 1)); }

// The lists a segment name selects, in the order they are compared. The conversion and
// import-set lists have no segment name.
enum class EList { kNone, kAlarm, kSequence, kPID, kLogging, kExport, kChannel };

EList ListNamed(const std::string& segment) {
    static constexpr struct {
        const char* name;
        EList list;
    } kLists[] = {
        {"Alarm", EList::kAlarm},     {"Sequence", EList::kSequence}, {"PID", EList::kPID},
        {"Logging", EList::kLogging}, {"Export", EList::kExport},     {"Channel", EList::kChannel},
    };
    for (const auto& entry : kLists)
        if (IsSameName(segment, entry.name)) return entry.list;
    return EList::kNone;
}

CExposer* ListOf(CConnection& connection, EList list) {
    switch (list) {
    case EList::kAlarm: return &connection.GetAlarmList();
    case EList::kSequence: return &connection.GetSequenceList();
    case EList::kPID: return &connection.GetPIDList();
    case EList::kLogging: return &connection.GetLoggingList();
    case EList::kExport: return &connection.GetExportList();
    case EList::kChannel: return &connection.GetChannelList();
    case EList::kNone: break;
    }
    return nullptr;
}

// The lists asked for the names that complete a prefix, in the order the names are listed.
std::array<CExposer*, 7> ListsInNameOrder(CConnection& connection) {
    return {&connection.GetAlarmList(),   &connection.GetSequenceList(), &connection.GetPIDList(),
            &connection.GetConversionList(), &connection.GetLoggingList(), &connection.GetExportList(),
            &connection.GetChannelList()};
}

// Whether a sequence of the list defines a script function of that name.
bool DefinesFunction(CSequenceList& sequences, const std::string& name) {
    uint64_t id = 0;
    for (const CSequenceList::SequencePtr& sequence : sequences.GetSequences())
        if (sequence->FindScriptFunctionId(name, id)) return true;
    return false;
}

// "GetHistory(channel, start, end)": the peer is asked for the channel's history between
// the two times; it arrives later as a history record. 0 when an argument fails.
int RequestHistory(CConnection& connection, CChannelSpecifier& spec, std::string& error) {
    CValue channel;
    CValue start;
    CValue end;
    if (!spec.EvaluateIndex(0, 0, channel, nullptr, nullptr, &error)) return 0;
    if (!spec.EvaluateIndex(1, 0, start, nullptr, nullptr, &error)) return 0;
    if (!spec.EvaluateIndex(2, 0, end, nullptr, nullptr, &error)) return 0;
    connection.SendCommand(
        std::make_unique<CCommandGetHistory>(channel.GetString(), start.GetNumber(), end.GetNumber()), 0);
    return 1;
}

} // namespace

void CConnection::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    for (CExposer* names : ListsInNameOrder(*this)) names->GetVariableNames(prefix, list);
}

void CConnection::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    for (CExposer* names : ListsInNameOrder(*this)) names->GetFunctionNames(prefix, list);
}

int CConnection::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    CSingleLock lock(&m_lock, true);
    std::string segment;
    spec.GetNextSegment(segment);
    if (CExposer* list = ListOf(*this, ListNamed(segment))) return list->GetMemberHelp(spec, text);
    StepBack(spec);
    const int32_t at = spec.GetSegmentIndex();
    if (GetSequenceList().GetMemberHelp(spec, text)) return 1;
    // A name the sequences do not know may have moved the cursor past it.
    spec.SetSegmentIndex(at);
    // A sequence's script function has no help text, but it is found (as a call of it
    // would be) before a channel of that name.
    if (!segment.empty() && DefinesFunction(GetSequenceList(), segment)) return 1;
    return GetChannelList().GetMemberHelp(spec, text);
}

int CConnection::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&m_lock, true);
    if (!IsConnected()) return 0;
    std::string segment;
    spec.GetNextSegment(segment);
    const EList named = ListNamed(segment);
    if (named != EList::kNone && named != EList::kChannel)
        return ListOf(*this, named)->SetMember(spec, value, error);
    if (named != EList::kChannel) StepBack(spec);
    return GetChannelList().SetChannelBySpecifier(spec, value, this, error);
}

int CConnection::RunFunction(CChannelSpecifier& spec, CValue& value, std::string* error,
                             CSequenceFunction*& frame) {
    frame = nullptr;
    std::string local;
    std::string& errorText = error ? *error : local;
    std::string segment;
    spec.GetNextSegment(segment);
    CSingleLock lock(&m_lock, true);

    CControlDoc* doc = nullptr;
    if (!IsLocalConnection() && IsSameName(segment, "GetHistory") && GetDocument(doc))
        return RequestHistory(*this, spec, errorText);

    const EList named = ListNamed(segment);
    if (named == EList::kSequence) return GetSequenceList().CallMember(spec, value, errorText, frame);
    if (named != EList::kNone) return ListOf(*this, named)->GetMember(spec, value, errorText);

    // A name directly after the connection: a sequence or a sequence's function first.
    StepBack(spec);
    const int32_t at = spec.GetSegmentIndex();
    std::string sequenceError;
    if (GetSequenceList().CallMember(spec, value, sequenceError, frame)) return 1;
    frame = nullptr;
    if (!sequenceError.empty()) {
        errorText = sequenceError;
        return 0;
    }
    spec.SetSegmentIndex(at);
    return GetChannelList().GetMember(spec, value, errorText);
}
