// CChannelList as the script object "Channel": channel names first, then its functions.
#include "channels/channel_object.h"

#include <algorithm>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/clock.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "devices/data_acquire.h"
#include "document/command_generic.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"

namespace {

constexpr int kChannelOrFunctionNotFound = 8090;
constexpr int kDeviceNameNotFound = 60953;
constexpr int kIOTypeNotFound = 60954;

void StepBack(CChannelSpecifier& spec) { spec.SetSegmentIndex(std::max(0, spec.GetSegmentIndex() - 1)); }

// Argument i into value; false when absent or when it fails to evaluate.
bool Argument(CChannelSpecifier& spec, int i, CValue& value) { return spec.EvaluateIndex(i, 0, value); }

// The texts of the rows of a value (numbers give none).
std::vector<std::string> RowTexts(CValue& value) {
    std::vector<std::string> texts;
    if (!value.IsString()) return texts;
    value.Unroll();
    for (uint32_t r = 0; r < value.GetRows(); ++r) {
        std::string text;
        if (value.GetStringAt(text, r, 0, 0)) texts.push_back(text);
    }
    return texts;
}

// Ends a group read on the calling thread once its script statement completes.
void QueueEndOfGroupRead(CControlDoc& doc) {
    doc.GetConnectionList().QueueCommand(std::make_unique<CCommandGeneric>(
        CCommandGeneric::kEndGroupRead, 1, CConnectionList::CurrentThreadId()));
}

void RequestRead(CControlDoc& doc, const CChannel& channel) {
    doc.GetDataAcquire().AddRequest(channel.DeviceId, channel.DeviceNumber, channel.IOType, channel.Channel, 0, 1.0,
                                    0, channel.strSpecifier, channel.Name);
}

} // namespace

// --- The list's script members ---------------------------------------------------------

void CChannelList::RegisterFunctions() {
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CChannelList& l) {
        t.AddFunction("Add", kNoMemberHelp, &ChannelObject::Add, &l, 1, 0, 0, 1);
        t.AddFunction("AddValue", kNoMemberHelp, &ChannelObject::AddValue, &l, 1, 0, 0, 1);
        t.AddFunction("Delete", kNoMemberHelp, &ChannelObject::Delete, &l, 1, 0, 0, 1);
        t.AddFunction("Restart", kNoMemberHelp, &ChannelObject::Restart, &l, 1, 0, 0, 1);
        t.AddFunction("ClearAll", kNoMemberHelp, &ChannelObject::ClearAll, &l, 1, 0, 0, 1);
        t.AddFunction("ListAll", kNoMemberHelp, &ChannelObject::ListAll, &l, 1, 0, 0, 1);
        t.AddFunction("Read", kNoMemberHelp, &ChannelObject::Read, &l, 1, 0, 0, 1);
        t.AddFunction("ReadGroup", kNoMemberHelp, &ChannelObject::ReadGroup, &l, 1, 0, 0, 1);
    });
    UseClassMembers(members);
}

int CChannelList::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CSingleLock lock(&m_lock, true);
    std::string name;
    spec.GetNextSegment(name);
    // A channel hides a function of the same name.
    if (CChannel* channel = ChannelByName(name)) return channel->GetMember(spec, value, error);
    StepBack(spec);
    if (!FindMember(name)) return SetErrorTextFromResource(kChannelOrFunctionNotFound, error);
    return CBroadcastable::GetMember(spec, value, error);
}

int CChannelList::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    CSingleLock lock(&m_lock, true);
    std::string name;
    spec.GetNextSegment(name);
    if (CChannel* channel = ChannelByName(name)) return channel->GetMemberHelp(spec, text);
    StepBack(spec);
    return CBroadcastable::GetMemberHelp(spec, text);
}

void CChannelList::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    CSingleLock lock(&m_lock, true);
    std::string first;
    std::string rest;
    SplitFirstName(prefix, first, rest);
    if (CChannel* channel = ChannelByName(first)) return channel->GetVariableNames(rest, list);
    CBroadcastable::GetVariableNames(prefix, list);
}

void CChannelList::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    CSingleLock lock(&m_lock, true);
    std::string first;
    std::string rest;
    SplitFirstName(prefix, first, rest);
    if (CChannel* channel = ChannelByName(first)) return channel->GetFunctionNames(rest, list);
    CBroadcastable::GetFunctionNames(prefix, list);
}

// --- The functions ---------------------------------------------------------------------

namespace ChannelObject {

int Add(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
    auto* list = static_cast<CChannelList*>(owner);
    CControlDoc* doc = nullptr;
    CValue argument;
    if (!GetDocument(doc) || !Argument(spec, 0, argument)) return 0;

    CChannel channel;
    channel.Name = argument.GetString();
    channel.CkvObject::SetName(channel.Name);
    channel.Timing = 0;
    {
        CSingleLock docLock(&doc->GetConnectionList().GetLock(), true);
        CDeviceList& devices = doc->GetDataAcquire().GetDeviceList();
        if (Argument(spec, 1, argument)) {
            if (argument.IsString()) {
                CDevice* device = nullptr;
                if (!devices.FindDevice(argument.GetString(), device))
                    return SetErrorTextFromResource(kDeviceNameNotFound, error);
                channel.DeviceId = device->GetId();
            } else {
                channel.DeviceId = static_cast<int32_t>(argument.GetNumber());
            }
        }
        if (Argument(spec, 2, argument)) channel.DeviceNumber = static_cast<uint32_t>(argument.GetNumber());
        if (Argument(spec, 3, argument)) {
            if (argument.IsString()) {
                CDevice* device = nullptr;
                if (!devices.FindDeviceById(channel.DeviceId, device))
                    return SetErrorTextFromResource(kIOTypeNotFound, error);
                channel.IOType = device->GetIOTypeCode(argument.GetString());
            } else {
                channel.IOType = static_cast<int32_t>(argument.GetNumber());
            }
        }
    }
    if (Argument(spec, 4, argument)) channel.Channel = static_cast<uint32_t>(argument.GetNumber());
    if (Argument(spec, 5, argument)) channel.Timing = argument.GetNumber();
    if (Argument(spec, 6, argument)) channel.Offset = argument.GetNumber();
    if (Argument(spec, 7, argument)) channel.strSpecifier = argument.GetString();
    if (Argument(spec, 8, argument)) channel.strGroup = argument.GetString();
    list->AddOrUpdateChannel(channel, "Local");
    return 1;
}

int AddValue(CChannelSpecifier& spec, CValue&, std::string&, void* owner, int) {
    auto* list = static_cast<CChannelList*>(owner);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return 1;
    CValue arguments[5];
    for (int i = 0; i < 5; ++i)
        if (!Argument(spec, i, arguments[i])) return 0;

    int32_t deviceId = 0;
    int32_t ioType = 0;
    {
        CSingleLock docLock(&doc->GetConnectionList().GetLock(), true);
        CDevice* device = nullptr;
        if (!doc->GetDataAcquire().GetDeviceList().FindDevice(arguments[0].GetString(), device)) return 0;
        deviceId = device->GetId();
        ioType = device->GetIOTypeCode(arguments[2].GetString());
    }
    const auto deviceNumber = static_cast<uint32_t>(arguments[1].GetNumber());
    const auto number = static_cast<uint32_t>(arguments[3].GetNumber());

    CSingleLock lock(&list->GetLock(), true);
    int index = -1;
    CChannel* channel = nullptr;
    if (!list->FindChannelByAddressFrom(deviceId, deviceNumber, ioType, number, 0, index) ||
        !list->GetChannelAt(index, channel))
        return 1;
    CConnection* connection = list->GetConnection();
    if (!connection) return 0;
    CValue& value = arguments[4];
    if (value.GetRows() > 0) {
        if (!value.HasTimes())
            value.StampTimes();
        else
            value.SortByTime();
    }
    channel->NewData(value, connection);
    return 1;
}

int Delete(CChannelSpecifier& spec, CValue&, std::string&, void* owner, int) {
    CValue name;
    if (!Argument(spec, 0, name)) return 0;
    static_cast<CChannelList*>(owner)->RemoveChannel(name.GetString());
    return 1;
}

int Restart(CChannelSpecifier&, CValue&, std::string&, void*, int) {
    CControlDoc* doc = nullptr;
    if (GetDocument(doc)) doc->GetTimingManager().RebuildTimingGroups();
    return 1;
}

int ClearAll(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    static_cast<CChannelList*>(owner)->ClearAll();
    return 1;
}

int ListAll(CChannelSpecifier& spec, CValue& result, std::string&, void* owner, int) {
    auto* list = static_cast<CChannelList*>(owner);
    CValue argument;
    std::string group;
    const bool filtered = Argument(spec, 0, argument) && !(group = argument.GetString()).empty();
    std::vector<std::string> names;
    CSingleLock lock(&list->GetLock(), true);
    CChannel* channel = nullptr;
    for (int i = 0; list->GetChannelAt(i, channel); ++i)
        if (!filtered || channel->strGroup == group) names.push_back(channel->Name);
    result.Clear();
    result.SetFromStringArray(names, static_cast<uint32_t>(names.size()), 1, 1);
    return 1;
}

int Read(CChannelSpecifier& spec, CValue&, std::string&, void* owner, int) {
    auto* list = static_cast<CChannelList*>(owner);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return 1;
    CValue argument;
    if (!Argument(spec, 0, argument)) return 0;
    {
        CSingleLock lock(&list->GetLock(), true);
        for (const std::string& name : RowTexts(argument)) {
            CChannel* channel = nullptr;
            if (list->FindChannel(name, channel)) RequestRead(*doc, *channel);
        }
    }
    QueueEndOfGroupRead(*doc);
    return 1;
}

int ReadGroup(CChannelSpecifier& spec, CValue&, std::string&, void* owner, int) {
    auto* list = static_cast<CChannelList*>(owner);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return 1;
    CValue argument;
    if (!Argument(spec, 0, argument)) return 0;
    const std::string group = argument.GetString();
    if (!group.empty()) {
        CSingleLock lock(&list->GetLock(), true);
        CChannel* channel = nullptr;
        for (int i = 0; list->GetChannelAt(i, channel); ++i)
            if (IsSameName(channel->strGroup, group)) RequestRead(*doc, *channel);
    }
    QueueEndOfGroupRead(*doc);
    return 1;
}

} // namespace ChannelObject
