// CChannel: what scripts and expressions reach through the channel's name: its values
// (the whole history, points by index, ranges of indices or times, reaching into the
// persist file), their times, its settings and the functions "AddValue", "ClearHistory"
// and "GetHistoryCount".
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/clock.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "devices/data_acquire.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/subset_range.h"
#include "platform/archive_exception.h"

namespace {

constexpr int kSystemVariableNotFound = 8092;
constexpr int kSubsettingError = 8131;
constexpr int kImproperParameters = 8153;
constexpr int kClearHistoryHelp = 60915;
constexpr int kAddValueHelp = 60916;
constexpr int kGetHistoryCountHelp = 60946;
constexpr const char* kPersistReadError = "Error loading from persist files";

// A bound above this is a time in seconds rather than a row index.
constexpr double kTimeBound = 1e8;

// The specifier's subset bounds as values take them.
class CSpecifierRange : public CSubsetRange {
public:
    explicit CSpecifierRange(CChannelSpecifier& spec) : m_spec(spec) {}
    double GetSubsetBound(int dimension, int bound) override { return m_spec.GetIndexRange(dimension, bound); }

private:
    CChannelSpecifier& m_spec;
};

void StepBack(CChannelSpecifier& spec) { spec.SetSegmentIndex(std::max(0, spec.GetSegmentIndex() - 1)); }

// A row index from a bound, kept within what an index can hold.
int64_t ToIndex(double bound) {
    if (!(bound > 0)) return 0;
    return static_cast<int64_t>(std::min(bound, 1e15));
}

// The time of the oldest history row; 1e50 for an empty history.
double OldestTime(const CValue& history) {
    const uint32_t rows = history.GetRows();
    const std::vector<double>& times = history.Times();
    if (rows == 0 || times.empty()) return 1e50;
    if (times.size() < rows) return times.back();
    return times[(history.GetCurrentIndex() + rows - 1) % times.size()];
}

bool IsPlainNumericColumn(const CValue& value) {
    return value.GetNumCols() == 1 && value.GetDepth() == 1 && !value.IsString() && !value.HasHandles();
}

// The channel list a channel sits in: its tree parent, or the parent of its group folder.
CChannelList* OwningList(CTreeItem* parent) {
    if (!parent) return nullptr;
    if (auto* list = dynamic_cast<CChannelList*>(parent)) return list;
    return dynamic_cast<CChannelList*>(parent->GetTreeParent());
}

} // namespace

// --- Reading ---------------------------------------------------------------------------

int CChannel::EvaluateAddValueArgument(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string evalError;
    if (spec.EvaluateIndex(0, 0, value, nullptr, nullptr, &evalError)) return 1;
    if (spec.GetIndexRange(0, 0) == -1) return SetErrorTextFromResource(kImproperParameters, error);
    return SetErrorText(evalError, error);
}

int CChannel::RunClearHistory(CChannelSpecifier& spec, CValue& result, std::string& error) {
    result.Clear();
    CValue argument;
    std::string evalError;
    uint32_t keep = 0;
    if (spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &evalError)) {
        const double n = argument.GetNumber();
        keep = n > 0 ? static_cast<uint32_t>(std::min(n, double{std::numeric_limits<uint32_t>::max()})) : 0;
    } else if (spec.GetIndexRange(0, 0) != -1) {
        // An argument that fails to evaluate must not clear the whole history.
        return SetErrorText(evalError, error);
    }
    ClearHistory(keep);
    return 1;
}

int CChannel::GetMember(CChannelSpecifier& spec, CValue& result, std::string& error) {
    std::string member;
    std::string following;
    spec.GetNextSegment(member, &following);

    // "AddValue" hands the value to the road of new data, which takes other locks after
    // this channel's: it runs without holding the channel lock.
    if (IsSameName(member, "AddValue")) {
        CChannelList* list = OwningList(GetTreeParent());
        CConnection* connection = list ? list->GetConnection() : nullptr;
        if (!connection) return 0;
        CValue value;
        if (!EvaluateAddValueArgument(spec, value, error)) return 0;
        if (value.GetRows() > 0) {
            if (!value.HasTimes())
                value.StampTimes();
            else
                value.SortByTime();
        }
        NewData(value, connection);
        return 1;
    }

    CSingleLock guard(&m_shared->lock, true);
    const bool isTime = IsSameName(member, "Time");
    try {
        const bool persisted = PersistAmount > 0 && IsLocal == 1 && IsPlainNumericColumn(History) &&
                               (History.HasTimes() || History.GetRows() == 0) && (isTime || member.empty());
        if (persisted) {
            double s = spec.GetIndexRange(0, 0);
            double e = spec.GetIndexRange(0, 1);
            if (s == -2 || e == -2) {
                result.Clear();
                return HasData;
            }
            if (e < s && e != -1) std::swap(s, e);
            // A negative lower bound stands for the whole history, as in a value's subsets.
            if (s < 0) {
                s = 0;
                e = static_cast<double>(HistoryLength) - 1;
            } else if (e == -1) {
                e = s;
            }
            if (e < s) e = s;

            result.Clear();
            try {
                if (s > kTimeBound) {
                    int read = 0;
                    if (s < OldestTime(History)) read = ReadPersistByTime(s, e, result);
                    if (!read) History.Subset(s, e, 0, 0, 0, 0, &result);
                } else if (e < History.GetRows()) {
                    History.Subset(s, e, 0, 0, 0, 0, &result);
                } else if (!ReadPersistByIndex(ToIndex(s), ToIndex(e), result)) {
                    History.Subset(s, e, 0, 0, 0, 0, &result);
                }
            } catch (const CFileException&) {
                return SetErrorText(kPersistReadError, error);
            }
            if (result.GetRows() == 0) return 0;
            if (isTime) {
                CValue points;
                points.Copy(result);
                if (!result.SetFromTimes(points, &error)) return 0;
            }
            return 1;
        }

        if (isTime) {
            CSpecifierRange range(spec);
            CValue subset;
            History.ApplySubset(&range, subset);
            return result.SetFromTimes(subset, &error) ? HasData : 0;
        }
        if (member.empty()) {
            CSpecifierRange range(spec);
            History.ApplySubset(&range, result);
            return HasData;
        }
    } catch (const std::exception&) {
        return SetErrorTextFromResource(kSubsettingError, error);
    }

    if (IsSameName(member, "ClearHistory")) return RunClearHistory(spec, result, error);

    if (IsSameName(member, "GetHistoryCount")) {
        int64_t count = History.GetRows();
        if (PersistAmount > 0) {
            try {
                count = std::max<int64_t>(count, GetPersistCount());
            } catch (const CFileException&) {
                return SetErrorText(kPersistReadError, error);
            }
        }
        result.SetNumber(static_cast<double>(count));
        return 1;
    }

    // The registered settings and the "strDevice" and "strIOType" handlers.
    StepBack(spec);
    if (!FindMember(member)) return SetErrorTextFromResource(kSystemVariableNotFound, error);
    return CTreeItem::GetMember(spec, result, error);
}

// --- Assignment ------------------------------------------------------------------------

namespace {

// Holds a channel's lock only to read: its release need not publish the newest row again,
// so the section is held directly.
class CReadHold {
public:
    explicit CReadHold(CSectionLock& lock) : m_section(lock) { m_section.CSectionLock::Lock(); }
    ~CReadHold() { m_section.CSectionLock::Unlock(); }
    CReadHold(const CReadHold&) = delete;
    CReadHold& operator=(const CReadHold&) = delete;

private:
    CSectionLock& m_section;
};

} // namespace

// Inline into its two callers: the read of a kept lock runs on every warm evaluation.
__attribute__((always_inline)) inline int CChannel::ReadHeldRows(CValueReader& reader,
                                                                const CFixedSubsetRange* fixedBounds,
                                                                CValue* subset) {
    if (!fixedBounds) return ReadHeldHistory(reader, nullptr, subset);
    // Whole rows of a column in memory, read where they lie when the reader can (the
    // rows' own check covers the history's shape).
    uint64_t first = fixedBounds->firstRow;
    uint64_t last = fixedBounds->lastRow;
    const bool rows = fixedBounds->rowsDecided
                          ? fixedBounds->rowsInPlace
                          : fixedBounds->BoundsRowsOnly() &&
                                CValue::RowBoundsOfSubset(fixedBounds->bounds[0][0], fixedBounds->bounds[0][1], first,
                                                          last);
    if (rows && !(PersistAmount > 0 && IsLocal == 1) && History.HeldRowsOfBounds(first, last) &&
        (!HasData || reader.ReadRows(History, first, last)))
        return HasData;
    CFixedSubsetRange range = *fixedBounds;
    return ReadHeldHistory(reader, &range, subset);
}

int CChannel::ReadHistoryInPlace(CChannelSpecifier& spec, CValueReader& reader, CValue* subset,
                                 const CFixedSubsetRange* fixedBounds) {
    // The specifier is left where it was whenever the copied road is to follow.
    const int32_t segment = spec.GetSegmentIndex();
    std::string member;
    spec.GetNextSegment(member, nullptr);
    const bool hasSubsets = spec.HasSubsets();
    int answer = -1;
    if (member.empty() && (!hasSubsets || subset)) {
        if (!hasSubsets || fixedBounds) {
            answer = ReadHistoryRows(reader, hasSubsets ? fixedBounds : nullptr, subset);
        } else {
            CSpecifierRange range(spec);
            CReadHold hold(m_shared->lock);
            answer = ReadHeldHistory(reader, &range, subset);
        }
    }
    if (answer < 0) spec.SetSegmentIndex(segment);
    return answer;
}

int CChannel::ReadHistoryRows(CValueReader& reader, const CFixedSubsetRange* fixedBounds, CValue* subset) {
    if (fixedBounds && !subset) return -1;
    CReadHold hold(m_shared->lock);
    return ReadHeldRows(reader, fixedBounds, subset);
}

int CChannel::ReadKeptHistoryRows(CChannelLock& kept, CValueReader& reader,
                                  const CFixedSubsetRange* fixedBounds, CValue* subset) {
    if (fixedBounds && !subset) return -1;
    CReadHold hold(kept);
    return kept.m_channel ? kept.m_channel->ReadHeldRows(reader, fixedBounds, subset) : -2;
}

int CChannel::ReadHeldHistory(CValueReader& reader, CSubsetRange* range, CValue* subset) {
    if (PersistAmount > 0 && IsLocal == 1) return -1;
    if (History.IsString() || History.HasHandles() || History.GetNumCols() > 1 || History.GetDepth() > 1)
        return -1;
    if (range) {
        // The subset step of GetMember, into the caller's value; a failure gives that
        // road its own message.
        try {
            History.ApplySubset(range, *subset);
        } catch (const std::exception&) {
            return -1;
        }
    }
    if (HasData) reader.Read(range ? *subset : History);
    return HasData;
}

int CChannel::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock guard(&m_shared->lock, true);
    std::string member;
    std::string following;
    spec.GetNextSegment(member, &following);
    if (!member.empty()) {
        StepBack(spec);
        return CTreeItem::SetMember(spec, value, error);
    }
    SetHistory(value);
    return 1;
}

int CChannel::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    CSingleLock guard(&m_shared->lock, true);
    std::string member;
    spec.GetNextSegment(member);
    if (IsSameName(member, "GetHistoryCount")) return (text = LoadStringResource(kGetHistoryCountHelp), 1);
    if (IsSameName(member, "ClearHistory")) return (text = LoadStringResource(kClearHistoryHelp), 1);
    if (IsSameName(member, "AddValue")) return (text = LoadStringResource(kAddValueHelp), 1);
    StepBack(spec);
    return CTreeItem::GetMemberHelp(spec, text);
}

void CChannel::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    if (prefix.empty()) list.push_back("Time");
    CkvObject::SetName(Name);
    CTreeItem::GetVariableNames(Name + "." + prefix, list);
}

void CChannel::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    if (prefix.empty()) {
        list.push_back("ClearHistory");
        list.push_back("GetHistoryCount");
        list.push_back("AddValue");
    }
    CkvObject::SetName(Name);
    CTreeItem::GetFunctionNames(Name + "." + prefix, list);
}

// --- "strDevice" and "strIOType" -------------------------------------------------------

int CChannel::SetDeviceByName(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    auto* channel = static_cast<CChannel*>(owner);
    CControlDoc* doc = nullptr;
    if (!channel || !GetDocument(doc)) return 0;
    CDeviceList& devices = doc->GetDataAcquire().GetDeviceList();
    CDevice* device = nullptr;
    if (isAssignment) {
        if (!devices.FindDevice(value.GetString(), device)) return 0;
        channel->DeviceId = device->GetId();
        return 1;
    }
    if (!devices.FindDeviceById(channel->DeviceId, device)) return 0;
    value.SetString(device->GetName());
    return 1;
}

int CChannel::SetIOTypeByName(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    auto* channel = static_cast<CChannel*>(owner);
    CControlDoc* doc = nullptr;
    if (!channel || !GetDocument(doc)) return 0;
    CDevice* device = nullptr;
    if (!doc->GetDataAcquire().GetDeviceList().FindDeviceById(channel->DeviceId, device)) return 0;
    if (isAssignment) {
        channel->IOType = device->GetIOTypeCode(value.GetString());
        return 1;
    }
    const std::string name = device->GetIOTypeName(channel->IOType);
    if (name.empty()) return 0;
    value.SetString(name);
    return 1;
}
