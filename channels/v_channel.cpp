#include "channels/v_channel.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_set>

#include "channels/channel_list.h"
#include "core/object_clone.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/subset_range.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "core/dde_queue.h"

KV_IMPLEMENT_SERIAL(CVChannel, CChannel, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kSystemVariableNotFound = 8092;
constexpr int kSubsettingError = 8131;
constexpr int kClearHistoryHelp = 60915;
constexpr int kAddValueHelp = 60916;

// The specifier's subset bounds as values take them.
class CSpecifierRange : public CSubsetRange {
public:
    explicit CSpecifierRange(CChannelSpecifier& spec) : m_spec(spec) {}
    double GetSubsetBound(int dimension, int bound) override { return m_spec.GetIndexRange(dimension, bound); }

private:
    CChannelSpecifier& m_spec;
};

void StepBack(CChannelSpecifier& spec) { spec.SetSegmentIndex(std::max(0, spec.GetSegmentIndex() - 1)); }

// The calculated channels this thread is evaluating. A channel found here is being read
// further up this thread's stack (through a function argument or another channel's
// expression): reading it again would recurse without end, and its compiled list must
// not be evaluated twice at once.
thread_local std::unordered_set<const CVChannel*> t_evaluating;

class CEvaluationMark {
public:
    explicit CEvaluationMark(const CVChannel* channel) : m_channel(channel) { t_evaluating.insert(channel); }
    ~CEvaluationMark() { t_evaluating.erase(m_channel); }
    CEvaluationMark(const CEvaluationMark&) = delete;
    CEvaluationMark& operator=(const CEvaluationMark&) = delete;

private:
    const CVChannel* m_channel;
};

std::string CutAtBracket(const std::string& text) { return text.substr(0, text.find('[')); }

bool NamesChannel(const std::string& reference, const std::string& name) {
    const std::string second = ExtractField(reference, 1, ".");
    const std::string first = ExtractField(reference, 0, ".");
    return IsSameName(second, name) || IsSameName(CutAtBracket(second), name) || IsSameName(first, name) ||
           IsSameName(CutAtBracket(first), name);
}

bool ListNamesChannel(const CFormulaList& list, const std::string& name);

// A reference's own name, then every argument or subset list it carries.
bool SpecifierNamesChannel(const CChannelSpecifier& spec, const std::string& name) {
    for (int i = 0; i < CChannelSpecifier::kMaxArguments; ++i)
        for (int j = 0; j < 2; ++j)
            if (ListNamesChannel(spec.GetList(i, j), name)) return true;
    return ListNamesChannel(spec.GetTrailingItems(), name);
}

bool ListNamesChannel(const CFormulaList& list, const std::string& name) {
    // Read through the const item, which makes no reference or table for the asking.
    for (const CFormulaCode* item : list) {
        if (!item) continue;
        if (item->GetKind() == kItemReference && NamesChannel(item->GetReference().GetText(), name)) return true;
        if (SpecifierNamesChannel(item->GetReference(), name)) return true;
    }
    return false;
}

// Whether the first three letters of the name are "str" (in any case).
bool IsTextName(const std::string& name) { return name.size() >= 3 && IsSameName(name.substr(0, 3), "str"); }

// The settings a plain channel and a virtual one share, for copies between the two kinds
// (their archive forms differ, so bytes of one cannot be read as the other).
void CopyCommonSettings(CChannel& from, CChannel& to) {
    CSingleLock guard(&from.GetLock(), true);
    to.Rename(from.Name);
    to.strSpecifier = from.strSpecifier;
    to.strEvent = from.strEvent;
    to.strQuickNote2 = from.strQuickNote2;
    to.strNotes = from.strNotes;
    to.HistoryLength = from.HistoryLength;
}

} // namespace

CVChannel::CVChannel() {
    Broadcast = 0;
    Timing = -1;
    strConversion.clear();
    HasData = 0;
}

CVChannel::~CVChannel() {
    DeleteFormulaItems(ExpressionCode);
}

// --- Archive form -----------------------------------------------------------------------

void CVChannel::Serialize(CArchive& ar) {
    CSingleLock guard(&GetLock(), true);
    ContentFlag = 1;
    if (ar.IsStoring()) {
        ar << kArchiveVersion << ContentFlag << DataFlag;
        ar << Name << Expression << strSpecifier << strEvent << strQuickNote2 << strNotes;
        History.Serialize(ar);
        ar << LatestOnly << ReservedWord << HistoryLength;
        return;
    }

    int32_t version = 0;
    ar >> version;
    int32_t content = 0;
    int32_t data = 0;
    ar >> content >> data;
    // An in-process copy always carries the content, whatever the flags say.
    const bool hasContent = data == 0 || content != 0 || (ar.m_nUserFlags & kArchiveInProcessClone) != 0;
    if (!hasContent) {
        ContentFlag = content;
        DataFlag = data;
        return;
    }

    // Everything is read before anything is applied, so a short archive changes nothing.
    std::string name, expression, specifier, event, quickNote, notes;
    ar >> name >> expression >> specifier >> event >> quickNote >> notes;
    CValue history;
    history.Serialize(ar);
    int32_t latestOnly = LatestOnly;
    int32_t reserved = ReservedWord;
    uint32_t historyLength = HistoryLength;
    if (version > 1) ar >> latestOnly >> reserved;
    if (version == 3 || version == 4) DropEmbeddedGraph(ar);
    if (version > 3) ar >> historyLength;

    ContentFlag = content;
    DataFlag = data;
    Rename(std::move(name));
    Expression = std::move(expression);
    strSpecifier = std::move(specifier);
    strEvent = std::move(event);
    strQuickNote2 = std::move(quickNote);
    strNotes = std::move(notes);
    History.Copy(history);
    LatestOnly = latestOnly;
    ReservedWord = reserved;
    HistoryLength = historyLength;
    HasData = 1;
    DeleteFormulaItems(ExpressionCode);
}

void CVChannel::SerializeWithHistory(CArchive& ar) {
    Serialize(ar);
}

// --- Reading ----------------------------------------------------------------------------

int CVChannel::ReadValue(CChannelSpecifier& spec, bool isTime, CValue& result, std::string& error) {
    CSpecifierRange range(spec);
    CValue selected;
    int answer = 1;
    if (Expression.empty() || DataFlag) {
        History.ApplySubset(&range, selected);
    } else {
        if (ExpressionCode.empty() && !CompileExpression(Expression, ExpressionCode, error)) return 0;
        // A channel being evaluated further up this thread's stack answers the same way
        // as one that names itself: 0, without a message.
        if (!CheckNoSelfReference() || t_evaluating.count(this)) return 0;
        CValue calculated;
        {
            CEvaluationMark mark(this);
            answer = EvaluateFormulaInDocument(&ExpressionCode, nullptr, calculated, &error);
        }
        // A calculation of constants carries no time: it is stamped with the time it was
        // read, as assigned values are, so that its ".Time" answers.
        if (calculated.GetRows() > 0 && !calculated.HasTimes()) calculated.StampTimes();
        calculated.ApplySubset(&range, selected);
    }
    if (!isTime) {
        // The selection is this call's own: its rows move over instead of being copied.
        result.TakeContents(selected);
        return answer;
    }
    return result.SetFromTimes(selected, &error) ? answer : 0;
}

int CVChannel::GetMember(CChannelSpecifier& spec, CValue& result, std::string& error) {
    std::string member;
    std::string following;
    spec.GetNextSegment(member, &following);

    // "AddValue" hands the value to the road of new data, which takes other locks after
    // this channel's: it runs without holding the channel lock.
    if (IsSameName(member, "AddValue")) {
        CTreeItem* parent = GetTreeParent();
        auto* list = dynamic_cast<CChannelList*>(parent);
        CConnection* connection = list ? dynamic_cast<CConnection*>(list->GetTreeParent()) : nullptr;
        if (!connection) return 0;
        CValue value;
        if (!EvaluateAddValueArgument(spec, value, error)) return 0;
        if (value.GetRows() > 0 && !value.HasTimes()) value.StampTimes();
        AddToHistory(value, 0, connection);
        return 1;
    }

    CSingleLock guard(&GetLock(), true);
    const bool isTime = IsSameName(member, "Time");
    if (member.empty() || isTime) {
        try {
            return ReadValue(spec, isTime, result, error);
        } catch (const std::exception&) {
            return SetErrorTextFromResource(kSubsettingError, error);
        }
    }

    if (IsSameName(member, "ClearHistory")) return RunClearHistory(spec, result, error);

    // "GetHistoryCount", the registered settings and their handlers: the plain channel's
    // road, which reports an unknown name as "System variable not found".
    StepBack(spec);
    if (IsSameName(member, "GetHistoryCount") || FindMember(member)) return CChannel::GetMember(spec, result, error);
    return SetErrorTextFromResource(kSystemVariableNotFound, error);
}

int CVChannel::CheckNoSelfReference() {
    CSingleLock guard(&GetLock(), true);
    return ListNamesChannel(ExpressionCode, Name) ? 0 : 1;
}

// --- Assignment -------------------------------------------------------------------------

int CVChannel::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock guard(&GetLock(), true);
    std::string member;
    std::string following;
    spec.GetNextSegment(member, &following);
    if (!member.empty()) {
        // A setting of the channel (V.T.HistoryLength = 10).
        StepBack(spec);
        return CChannel::SetMember(spec, value, error);
    }

    if (LatestOnly) HistoryLength = 1;
    CValue converted;
    converted.Copy(value);
    if (IsTextName(Name))
        converted.NumbersToStrings();
    else
        converted.StringsToNumbers();
    if (converted.GetRows() > 0 && !converted.HasTimes()) converted.StampTimes();

    if (spec.HasSubsets()) {
        CSpecifierRange range(spec);
        History.SetValueAtSubset(converted, &range);
    } else {
        History.AddToHistory(converted, HistoryLength, 1, nullptr);
    }

    if (Broadcast && History.GetRows() > 0) {
        CValue newest;
        History.Subset(0, 0, -2, -2, -2, -2, &newest);
        if (newest.IsString())
            QueueDdeString(Name, newest.GetString(), newest.GetTime());
        else
            QueueDdeValue(Name, newest.GetNumber(), newest.GetTime());
    }
    HasData = 1;
    return 1;
}

int CVChannel::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    CSingleLock guard(&GetLock(), true);
    std::string member;
    spec.GetNextSegment(member);
    if (IsSameName(member, "ClearHistory")) return (text = LoadStringResource(kClearHistoryHelp), 1);
    if (IsSameName(member, "AddValue")) return (text = LoadStringResource(kAddValueHelp), 1);
    StepBack(spec);
    return CChannel::GetMemberHelp(spec, text);
}

// --- Copies -----------------------------------------------------------------------------

namespace {

// Both channels' locks, always taken in the same order (by address) whichever way a copy
// runs, so that two copies between the same channels in opposite directions cannot
// deadlock.
class CPairLock {
public:
    CPairLock(CChannel& a, CChannel& b)
        : m_first(std::less<CChannel*>()(&a, &b) ? &a.GetLock() : &b.GetLock(), true),
          m_second(std::less<CChannel*>()(&a, &b) ? &b.GetLock() : &a.GetLock(), true) {}

private:
    CSingleLock m_first;
    CSingleLock m_second;
};

} // namespace

void CVChannel::CopyFrom(CChannel& source) {
    if (&source == this) return;
    if (!dynamic_cast<CVChannel*>(&source)) {
        CPairLock guard(*this, source);
        CopyCommonSettings(source, *this);
        DeleteFormulaItems(ExpressionCode);
        return;
    }
    CPairLock guard(*this, source);
    // A memory copy: the whole content travels. Out of memory, this channel stays as it was.
    CopyObjectData(&source, this);
}

void CVChannel::CopyTo(CChannel& target) {
    if (&target == this) return;
    CPairLock guard(*this, target);
    if (!dynamic_cast<CVChannel*>(&target)) {
        CopyCommonSettings(*this, target);
        return;
    }
    CopyObjectData(this, &target);
}
