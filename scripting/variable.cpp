#include "scripting/variable.h"

#include <cmath>
#include <limits>

#include "core/clock.h"
#include "core/doc_exposer.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/formula_code.h"
#include "expr/text_join.h"
#include "expr/handle_members.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CVariable, CExposer, VERSIONABLE_SCHEMA | 2)

namespace {

// "C1060 Improper number of parameters"
constexpr int kIdsImproperParameterCount = 8153;
// "C1133 Tried to write to a read only variable."
constexpr int kIdsReadOnlyVariable = 60961;
constexpr const char* kAddValueNeedsTime = "AddValue requires a value with Time if value has multiple rows";
constexpr const char* kClearHistoryParameter = "ClearHistory() parameter must be a positive integer";
constexpr const char* kHistoryLengthPositive = "History Length must be a positive integer";

// Pointers that lead back to themselves stop here instead of recursing without end.
constexpr int kMaxPointerDepth = 32;
constexpr const char* kPointerTooDeep = "Pointer nested too deeply (max is 32)";
thread_local int t_pointerDepth = 0;

class CPointerDepth {
public:
    CPointerDepth() { ++t_pointerDepth; }
    ~CPointerDepth() { --t_pointerDepth; }
    CPointerDepth(const CPointerDepth&) = delete;
    CPointerDepth& operator=(const CPointerDepth&) = delete;
    bool TooDeep() const { return t_pointerDepth > kMaxPointerDepth; }
};

void StepBack(CChannelSpecifier& spec) {
    const int32_t index = spec.GetSegmentIndex();
    spec.SetSegmentIndex(index > 0 ? index - 1 : 0);
}

// A number that becomes an integer (a row, a count): truncated toward zero and saturated
// at the ends of the range; not a number gives the fallback.
int64_t SaturatedInteger(double number, int64_t low, int64_t high, int64_t fallback) {
    if (std::isnan(number)) return fallback;
    const double t = std::trunc(number);
    if (t <= static_cast<double>(low)) return low;
    if (t >= static_cast<double>(high)) return high;
    return static_cast<int64_t>(t);
}

// A subset bound as SetValueAt takes it: -1 none, -2 a bound that failed.
int64_t OffsetOf(double bound) {
    if (std::isnan(bound)) return -2;
    return SaturatedInteger(bound, -4294967296LL, 4294967296LL, -2);
}

bool IsPointer(const CValue& value) { return value.GetKind() == 1; }
bool IsNullPointer(const CValue& value) { return IsPointer(value) && IsSameName(value.GetPointerName(), "null"); }

// Reads or assigns the name a pointer targets: in the scope object of the registry id
// when it still lives, else (and when the scope throws) in the document through a fresh
// scope. scopeFailed tells the caller to forget the scope.
int ResolveTarget(const std::string& target, uint64_t scopeId, CValue& value, std::string& error, bool assign,
                  bool& scopeFailed) {
    CChannelSpecifier spec;
    spec.SetText(target);
    if (scopeId != 0) {
        try {
            CObjectRef pinned(scopeId);
            if (auto* scope = dynamic_cast<CDocExposer*>(pinned.Get()))
                return assign ? scope->SetOuterMember(spec, value, error) : scope->GetOuterMember(spec, value, error);
        } catch (...) {
            if (!assign) value.Clear();
            error.clear();
        }
        scopeFailed = true;
        spec.SetSegmentIndex(0);
    }
    CDocExposer fresh;
    return assign ? fresh.SetOuterMember(spec, value, error) : fresh.GetOuterMember(spec, value, error);
}

// The subset (or the whole value) of source into result; mode 1 the times.
int SubsetOf(CValue& source, const double bounds[6], CValue& result, std::string& error, int mode) {
    if (mode == 1) {
        CValue times;
        if (!times.SetFromTimes(source, &error)) return 0;
        times.Subset(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5], &result);
        return 1;
    }
    bool whole = true;
    for (int i = 0; i < 6; ++i) whole = whole && bounds[i] == -1;
    if (whole)
        result.Copy(source);
    else
        source.Subset(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5], &result);
    return 1;
}

// The argument of a call; 0 with "C1060 Improper number of parameters" when it is missing,
// or with the evaluation's message when it fails.
int Argument(CChannelSpecifier& spec, int index, CValue& value, std::string& error) {
    if (spec.GetList(index, 0).empty()) return SetErrorTextFromResource(kIdsImproperParameterCount, error);
    if (spec.EvaluateIndex(index, 0, value, nullptr, nullptr, &error)) return 1;
    if (error.empty()) SetErrorTextFromResource(kIdsImproperParameterCount, error);
    return 0;
}

} // namespace

CVariable::CVariable() = default;
CVariable::~CVariable() = default;

void CVariable::ReinitialiseOtherNumber(double number, double time, uint32_t addCount) {
    if (AssignNumber(number, time, addCount)) return;
    // A value of another kind: the number as Reinitialise's value would give it.
    CValue value;
    value.SetSingleNumber(number, &time);
    value.SetAddCount(addCount);
    Reinitialise(0, value);
}

void CVariable::ForgetPropertyTexts() {
    m_bProperty.store(0, std::memory_order_relaxed);
    m_strGroup.clear();
    m_strDescription.clear();
    m_strEditType.clear();
    m_strOptions.clear();
    m_strFifth.clear();
}

int CVariable::Reinitialise(int32_t text, CValue& value) {
    ResetState(text);
    // A plain number replaces a value of plain numbers in place, as assigning it to an
    // emptied value would; one with its time (an argument, as a rule) goes there at once.
    if (value.IsPlainNumber() && value.HasTimes()) {
        if (AssignNumber(value.Numbers()[0], value.Times()[0], value.GetAddCount())) return 1;
    } else if (AssignPlainNumber(value)) {
        return 1;
    }
    m_value.Clear();
    m_value.SetPointerScope(nullptr);
    m_value.SetAddCount(0);
    StoreLocked(value, -1, -1, -1, PrepareWholeValue(value));
    return 1;
}

void CVariable::Reset() {
    ResetState(0);
    m_value.Clear();
    m_value.SetPointerScope(nullptr);
    m_value.SetAddCount(0);
}

void CVariable::SetFlags(int32_t readOnly, int32_t text, int32_t persist) {
    m_bReadOnly = readOnly ? 1 : 0;
    m_bText = text ? 1 : 0;
    m_bPersist = persist ? 1 : 0;
}

void CVariable::SetDeclaredName(const std::string& name) {
    // Both names change under the lock that a copy (Serialize) reads them under: a class
    // compiled again declares its variables again while other threads copy them.
    std::lock_guard lock(m_lock);
    m_strDeclaredName = name;
    SetName(name);
}

std::string CVariable::GetDeclaredName() const {
    std::lock_guard lock(m_lock);
    return m_strDeclaredName;
}

void CVariable::SetPropertyTexts(const std::string& group, const std::string& description,
                                 const std::string& editType, const std::string& options, const std::string& fifth) {
    std::lock_guard lock(m_lock);
    m_bProperty = 1;
    m_strGroup = group;
    m_strDescription = description;
    m_strEditType = editType;
    m_strOptions = options;
    m_strFifth = fifth;
}

void CVariable::GetPropertyTexts(std::string texts[5]) const {
    std::lock_guard lock(m_lock);
    texts[0] = m_strGroup;
    texts[1] = m_strDescription;
    texts[2] = m_strEditType;
    texts[3] = m_strOptions;
    texts[4] = m_strFifth;
}

void CVariable::CopyValueTo(CValue& out) const {
    std::lock_guard lock(m_lock);
    out.Copy(m_value);
}

void CVariable::StoreValue(const CValue& value) {
    std::lock_guard lock(m_lock);
    m_value.Copy(value);
}

void CVariable::ToJson(Json::Value& object) const {
    if (!m_bPersist.load()) return;
    CValue value;
    std::string name;
    {
        std::lock_guard lock(m_lock);
        value.Copy(m_value);
        name = m_strDeclaredName;
    }
    // Outside the variable's lock: the objects of handles write themselves.
    value.ToJson(name, object);
}

bool CVariable::FromJson(const Json::Value& json) {
    CValue value;
    CopyValueTo(value);
    // Outside the variable's lock: reading may create objects, whose "OnCreate" code runs.
    if (!value.FromJson(json)) return false;
    StoreValue(value);
    return true;
}

void CVariable::ConvertToKind(CValue& value) const {
    if (value.HasHandles()) return;
    if (m_bText.load())
        value.NumbersToStrings();
    else
        value.StringsToNumbers();
}

void CVariable::ForgetPointerScope(uint64_t scopeId) {
    std::lock_guard lock(m_lock);
    if (m_nPointerScope == scopeId) m_nPointerScope = 0;
}

// --- Reading and writing ---------------------------------------------------------------

int CVariable::ReadValue(double rowFrom, double rowTo, double columnFrom, double columnTo, double depthFrom,
                         double depthTo, CValue& result, std::string& error, int mode) {
    const double bounds[6] = {rowFrom, rowTo, columnFrom, columnTo, depthFrom, depthTo};
    std::string target;
    uint64_t scopeId = 0;
    {
        std::lock_guard lock(m_lock);
        if (IsNullPointer(m_value)) {
            result.Clear();
            return 1;
        }
        if (!IsPointer(m_value)) return SubsetOf(m_value, bounds, result, error, mode);
        target = m_value.GetPointerName();
        scopeId = m_nPointerScope;
    }
    const CPointerDepth depth;
    if (depth.TooDeep()) return SetErrorText(kPointerTooDeep, error);
    CValue followed;
    bool scopeFailed = false;
    const int read = ResolveTarget(target, scopeId, followed, error, false, scopeFailed);
    if (scopeFailed) ForgetPointerScope(scopeId);
    if (!read) return 0;
    return SubsetOf(followed, bounds, result, error, mode);
}

uint64_t CVariable::PrepareWholeValue(CValue& value) const {
    // The value is converted, and a single undated one stamped, before the lock is taken.
    if (!value.HasHandles()) {
        ConvertToKind(value);
        if (value.IsSingleValue() && !value.HasTimes()) {
            if (value.IsString())
                value.SetString(value.GetString(), GetClockTime());
            else
                value.SetNumber(value.GetNumber(), GetClockTime());
        }
    }
    // The scope a pointer is resolved in is kept as a registry id, never as an address.
    return IsPointer(value) && value.GetPointerScope() ? value.GetPointerScope()->GetId() : 0;
}

void CVariable::StoreLocked(CValue& value, int64_t row, int64_t column, int64_t depth, uint64_t pointerScope) {
    if (value.GetRows() == 0) m_value.Clear();
    m_value.SetValueAt(value, row, column, depth);
    if (IsPointer(m_value)) {
        m_value.SetPointerScope(nullptr);
        m_nPointerScope = pointerScope;
    }
}

int CVariable::WriteValue(int64_t row, int64_t column, int64_t depth, CValue& value, std::string& error,
                          int timesFlag) {
    const uint64_t pointerScope = timesFlag ? 0 : PrepareWholeValue(value);
    // A pointer assigned to a variable that holds a pointer replaces it.
    const bool assignsPointer = IsPointer(value) && !timesFlag;
    std::string target;
    uint64_t scopeId = 0;
    {
        std::lock_guard lock(m_lock);
        if (assignsPointer || !IsPointer(m_value) || IsNullPointer(m_value)) {
            if (timesFlag) {
                m_value.SetTimesAt(value, row < 0 ? 0 : row);
                return 1;
            }
            StoreLocked(value, row, column, depth, pointerScope);
            return 1;
        }
        target = m_value.GetPointerName();
        scopeId = m_nPointerScope;
    }

    // Through the pointer, outside the lock. An element (a row, or a place in it) is
    // assigned to the target's own element, so that the target changes there alone (a
    // channel does not take its whole history again); a whole value or times are read
    // from the target, written at the offset and assigned back whole.
    const CPointerDepth nesting;
    if (nesting.TooDeep()) return SetErrorText(kPointerTooDeep, error);
    if (!timesFlag && row >= 0 && (column >= 0 || depth < 0) && value.GetRows() > 0 && !IsPointer(value)) {
        std::string element = target;
        for (const int64_t offset : {row, column, depth}) {
            if (offset < 0) break;
            element += '[';
            element += std::to_string(offset);
            element += ']';
        }
        bool scopeFailed = false;
        const int written = ResolveTarget(element, scopeId, value, error, true, scopeFailed) || error.empty();
        if (scopeFailed) ForgetPointerScope(scopeId);
        return written;
    }
    CValue temporary;
    std::string ignored;
    bool scopeFailed = false;
    if (!ResolveTarget(target, scopeId, temporary, ignored, false, scopeFailed)) temporary.Clear();
    if (timesFlag) {
        temporary.SetTimesAt(value, row < 0 ? 0 : row);
    } else {
        if (value.GetRows() == 0) temporary.Clear();
        temporary.SetValueAt(value, row, column, depth);
    }
    // A target that refuses the value with a message (a define, a pointer chain too deep)
    // fails the write with that message.
    int written = 1;
    if (!IsPointer(value))
        written = ResolveTarget(target, scopeFailed ? 0 : scopeId, temporary, error, true, scopeFailed) || error.empty();
    if (scopeFailed) ForgetPointerScope(scopeId);
    return written;
}

int CVariable::AddValue(CValue& value, std::string& error) {
    ConvertToKind(value);
    if (!value.HasTimes()) {
        if (value.GetRows() != 1) return SetErrorText(kAddValueNeedsTime, error);
        value.StampTimes();
    }
    const uint32_t length = static_cast<uint32_t>(m_nHistoryLength.load());
    std::lock_guard lock(m_lock);
    m_value.AddToHistory(value, length, 1, nullptr);
    return 1;
}

int CVariable::InsertValueAt(int64_t row, CValue& value) {
    ConvertToKind(value);
    std::lock_guard lock(m_lock);
    m_value.InsertRowsAt(row, value);
    return 1;
}

const CValue* CVariable::GetBindableValue() const {
    std::lock_guard lock(m_lock);
    return IsPointer(m_value) ? nullptr : &m_value;
}

bool CVariable::AssignPlainNumber(CValue& value) {
    if (m_bReadOnly.load(std::memory_order_relaxed) || m_bText.load(std::memory_order_relaxed)) return false;
    if (!value.IsSingleValue() || value.IsString() || value.HasHandles() || value.GetKind() != 0 ||
        value.GetCurrentIndex() != 0)
        return false;
    if (!value.HasTimes()) value.SetNumber(value.GetNumber(), GetClockTime());
    if (value.IsPlainNumber()) return AssignNumber(value.Numbers()[0], value.Times()[0], value.GetAddCount());
    // No lock: only the frame's own thread reaches a bound Private variable (its reads go
    // to the value in place as well).
    if (m_value.GetKind() != 0 || m_value.HasHandles() || m_value.IsString()) return false;
    m_value.Copy(value);
    return true;
}

bool CVariable::JoinText(const CValue& first, const CValue& second) {
    if (m_bReadOnly.load(std::memory_order_relaxed) || !m_bText.load(std::memory_order_relaxed)) return false;
    // No lock: only the frame's own thread reaches a bound Private variable.
    return JoinTextsInto(m_value, first, second, &GetClockTime);
}

int CVariable::Assign(CValue& value, std::string& error, bool initialising) {
    if (m_bReadOnly.load() && !initialising) return SetErrorTextFromResource(kIdsReadOnlyVariable, error);
    return WriteValue(-1, -1, -1, value, error, 0);
}

// --- Script members -------------------------------------------------------------------

int CVariable::GetMember(CChannelSpecifier& spec, CValue& result, std::string& error) {
    std::string member;
    spec.GetNextSegment(member);
    const bool times = !member.empty() && IsSameName(member, "Time");
    if (member.empty() || times) {
        // The first bound parses the specifier when it is not yet; a plain name has no others.
        double bounds[6] = {spec.GetIndexRange(0, 0), -1, -1, -1, -1, -1};
        if (spec.HasSubsets())
            for (int i = 1; i < 6; ++i) bounds[i] = spec.GetIndexRange(i / 2, i % 2);
        return ReadValue(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5], result, error,
                         times ? 1 : 0);
    }
    if (IsSameName(member, "AddValue")) {
        CValue argument;
        if (!Argument(spec, 0, argument, error)) return 0;
        return AddValue(argument, error);
    }
    if (IsSameName(member, "ClearHistory")) return RunClearHistory(spec, error);
    if (IsSameName(member, "Append")) return RunAppend(spec, error, false);
    if (IsSameName(member, "Push")) return RunAppend(spec, error, true);
    if (IsSameName(member, "Pop")) return RunPop(result);
    if (IsSameName(member, "InsertAt")) return RunInsertAt(spec, error);
    if (IsSameName(member, "RemoveAt")) return RunRemoveAt(spec, error);

    // Any other name is a member of the object(s) whose handles the value holds.
    CValue handles;
    if (!ReadValue(-1, -1, -1, -1, -1, -1, handles, error, 0) || !handles.HasHandles()) return 0;
    StepBack(spec);
    return GetMembersThroughHandles(handles, spec, result, error);
}

int CVariable::RunClearHistory(CChannelSpecifier& spec, std::string& error) {
    if (spec.GetList(0, 0).empty()) {
        std::lock_guard lock(m_lock);
        m_value.Clear();
        return 1;
    }
    std::string evaluation;
    const double n = spec.GetIndexRange(0, 0, nullptr, nullptr, &evaluation);
    if (!evaluation.empty()) return SetErrorText(evaluation, error);
    if (!(n >= -2147483648.0 && n < 2147483648.0)) return SetErrorText(kClearHistoryParameter, error);
    const int64_t keep = std::max<int64_t>(0, static_cast<int64_t>(std::trunc(n)));
    std::lock_guard lock(m_lock);
    m_value.TruncateRows(static_cast<uint32_t>(keep));
    return 1;
}

int CVariable::RunAppend(CChannelSpecifier& spec, std::string& error, bool push) {
    CValue argument;
    if (!Argument(spec, 0, argument, error)) return 0;
    ConvertToKind(argument);
    std::lock_guard lock(m_lock);
    if (push)
        m_value.InsertRowsAt(0, argument);
    else if (m_value.GetRows() == 0)
        m_value.Copy(argument);
    else
        m_value.SetValueAt(argument, m_value.GetRows(), 0, 0);
    return 1;
}

int CVariable::RunPop(CValue& result) {
    std::lock_guard lock(m_lock);
    if (m_value.GetRows() == 0) {
        result.Clear();
        return 1;
    }
    if (m_value.IsString())
        result.SetString(m_value.GetString());
    else
        result.SetNumber(m_value.GetNumber());
    m_value.RemoveRows(0, 1);
    return 1;
}

int CVariable::RunInsertAt(CChannelSpecifier& spec, std::string& error) {
    if (spec.GetList(1, 0).empty()) return SetErrorTextFromResource(kIdsImproperParameterCount, error);
    CValue index;
    CValue argument;
    if (!Argument(spec, 0, index, error) || !Argument(spec, 1, argument, error)) return 0;
    const int64_t row = SaturatedInteger(index.GetNumber(), INT64_MIN / 2, INT64_MAX / 2, 0);
    return InsertValueAt(row, argument);
}

int CVariable::RunRemoveAt(CChannelSpecifier& spec, std::string& error) {
    CValue index;
    if (!Argument(spec, 0, index, error)) return 0;
    int64_t count = 1;
    if (!spec.GetList(1, 0).empty()) {
        CValue n;
        if (!Argument(spec, 1, n, error)) return 0;
        count = SaturatedInteger(n.GetNumber(), INT64_MIN / 2, INT64_MAX / 2, 0);
    }
    const int64_t row = SaturatedInteger(index.GetNumber(), INT64_MIN / 2, INT64_MAX / 2, -1);
    std::lock_guard lock(m_lock);
    m_value.RemoveRows(row, count);
    return 1;
}

int CVariable::SetHistoryLength(CValue& value, std::string& error) {
    const int64_t length = SaturatedInteger(value.GetNumber(), INT32_MIN, INT32_MAX, 0);
    if (length <= 0) return SetErrorText(kHistoryLengthPositive, error);
    m_nHistoryLength = static_cast<int32_t>(length);
    return 1;
}

int CVariable::AssignThroughHandle(CChannelSpecifier& spec, int64_t row, int64_t column, int64_t depth,
                                   CValue& value, std::string& error) {
    CValue element;
    std::string ignored;
    const double r = static_cast<double>(std::max<int64_t>(row, 0));
    const double c = static_cast<double>(std::max<int64_t>(column, 0));
    const double d = static_cast<double>(std::max<int64_t>(depth, 0));
    if (!ReadValue(r, r, c, c, d, d, element, ignored, 0)) return 0;
    if (!element.HasHandles() || !element.IsSingleValue()) return 0;
    return CObjectRegistry::SetValue(element.GetFirstHandle(), spec, value, error);
}

int CVariable::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string member;
    spec.GetNextSegment(member);
    const int64_t row = OffsetOf(spec.GetIndexRange(0, 0)); // parses the specifier when it is not yet
    const bool subset = spec.HasSubsets();
    const int64_t column = subset ? OffsetOf(spec.GetIndexRange(1, 0)) : -1;
    const int64_t depth = subset ? OffsetOf(spec.GetIndexRange(2, 0)) : -1;
    if (m_bReadOnly.load()) return SetErrorTextFromResource(kIdsReadOnlyVariable, error);

    if (!member.empty()) {
        if (IsSameName(member, "Time")) return WriteValue(row, column, depth, value, error, 1);
        if (IsSameName(member, "HistoryLength")) return SetHistoryLength(value, error);
        // A member of the object whose handle the first element holds.
        StepBack(spec);
        return AssignThroughHandle(spec, 0, 0, 0, value, error);
    }
    // A member of an element (row 2's member): the continuation after the subset names it.
    const CFormulaList& trailing = spec.GetTrailingItems();
    if (!trailing.empty() && trailing.front()->GetKind() == kItemReference) {
        CChannelSpecifier continuation;
        continuation.Copy(trailing.front()->GetReference());
        continuation.SetSegmentIndex(0);
        std::string first;
        continuation.GetNextSegment(first);
        continuation.SetSegmentIndex(0);
        if (!first.empty() && first[0] == '.') continuation.SetSegmentAt(0, first.substr(1));
        return AssignThroughHandle(continuation, row, column, depth, value, error);
    }
    return WriteValue(row, column, depth, value, error, 0);
}

// --- Archive form ----------------------------------------------------------------------

void CVariable::Serialize(CArchive& ar) {
    std::lock_guard lock(m_lock);
    if (ar.IsStoring()) {
        ar << uint32_t{2};
        ar << m_strDescription << m_strGroup;
        ar << static_cast<int32_t>(m_nHistoryLength.load());
        ar << m_strDeclaredName << GetName();
        ar << static_cast<int32_t>(m_bProperty.load()) << static_cast<int32_t>(m_bReadOnly.load())
           << static_cast<int32_t>(m_bText.load());
        ar << m_strOptions << m_strFifth << m_strEditType;
        m_value.Serialize(ar);
        ar << static_cast<int32_t>(m_bPersist.load());
        return;
    }
    uint32_t version = 0;
    ar >> version;
    ar >> m_strDescription >> m_strGroup;
    int32_t length = 0;
    ar >> length;
    // A stored length that is not above 0 would make every AddValue drop its row.
    m_nHistoryLength = length > 0 ? length : kDefaultHistoryLength;
    std::string objectName;
    ar >> m_strDeclaredName >> objectName;
    SetName(objectName);
    int32_t property = 0, readOnly = 0, text = 0;
    ar >> property >> readOnly >> text;
    m_bProperty = property ? 1 : 0;
    m_bReadOnly = readOnly ? 1 : 0;
    m_bText = text ? 1 : 0;
    ar >> m_strOptions >> m_strFifth >> m_strEditType;
    m_value.Serialize(ar);
    int32_t persist = 0;
    if (version >= 2) ar >> persist;
    m_bPersist = persist ? 1 : 0;
}
