/*
 * Treats channels of one device as tags: their specifier text is split and compared to find or
 * list them, and a new tag's channel gets text in the same three-field form. The lookups walk the
 * list by index, under its lock, until GetChannelAt returns false. Separately, CValueMap formats
 * raw readings as they arrive and holds them under its own lock until Drain hands them out.
 */
#include "devices/opc_tags.h"

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/raw_data.h"
#include "core/number_format.h"
#include "core/section_lock.h"
#include "core/string_ops.h"

namespace opc_tags {

bool IsTagOf(int32_t deviceId, int32_t ioType, bool output) {
    if (deviceId != kDeviceId) return false;
    return output ? ioType == kOutputType : ioType == 0 || ioType == kInputType;
}

void SplitSpecifier(const std::string& specifier, std::string& host, std::string& server, std::string& item) {
    host = ExtractField(specifier, 0, ";");
    // For a host of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0, so the
    // whole text is erased.
    host.erase(host.find_last_not_of(' ') + 1);
    server = ExtractField(specifier, 1, ";");
    item = ExtractField(specifier, 2, ";");
}

CChannel* FindTagChannel(CChannelList& list, bool output, const std::string& host, const std::string& server,
                         const std::string& tag) {
    CSingleLock lock(&list.GetLock(), true);
    CChannel* channel = nullptr;
    std::string h, s, item;
    for (int i = 0; list.GetChannelAt(i, channel); ++i) {
        if (!IsTagOf(channel->DeviceId, channel->IOType, output)) continue;
        SplitSpecifier(channel->strSpecifier, h, s, item);
        if (h == host && s == server && item == tag) return channel;
    }
    return nullptr;
}

SFill Fill(CChannelList& list, bool output, const std::string& host, const std::string& server) {
    SFill fill;
    CSingleLock lock(&list.GetLock(), true);
    CChannel* channel = nullptr;
    std::string h, s, item;
    for (int i = 0; list.GetChannelAt(i, channel); ++i) {
        if (!IsTagOf(channel->DeviceId, channel->IOType, output)) continue;
        // Taken before the server test: with channel 3 on this server and 7 on another, highest is
        // 7 but only channel 3 gets a row.
        if (channel->Channel > fill.highest) fill.highest = channel->Channel;
        SplitSpecifier(channel->strSpecifier, h, s, item);
        if (h == host && s == server) fill.rows.emplace_back(item, channel->Name);
    }
    return fill;
}

void MakeTagChannel(CChannel& channel, const std::string& name, bool output, uint32_t number,
                    const std::string& host, const std::string& server, const std::string& tag) {
    channel.Name = name;
    channel.DeviceId = kDeviceId;
    channel.DeviceNumber = 0;
    channel.IOType = output ? kOutputType : kInputType;
    channel.Channel = number;
    channel.Timing = output ? 0.0 : 1.0;
    channel.strSpecifier = host + ";" + server + ";" + tag;
}

void CValueMap::OnRawData(CBroadcastable* object, CChannelList& list) {
    const auto* raw = dynamic_cast<const CRawData*>(object);
    if (!raw || raw->GetDeviceId() != kDeviceId) return;
    uint32_t number = 0, channel = 0, isText = 0;
    int32_t ioType = 0;
    std::string name, text;
    double value = 0;
    for (int i = 0; raw->GetValue(i, number, ioType, channel, name, value, text, isText); ++i) {
        std::string key = name;
        if (key.empty()) {
            // This lock ends with the block, before m_lock is taken, so the two are never held
            // together here.
            CSingleLock listLock(&list.GetLock(), true);
            CChannel* found = nullptr;
            if (list.FindChannelByAddress(kDeviceId, number, ioType, channel, found) && found) key = found->Name;
        }
        const std::string shown = FormatNumber(value);
        std::lock_guard guard(m_lock);
        // A later reading under the same key overwrites the earlier one, so Drain sees only the
        // newest.
        m_values[key] = shown;
    }
}

} // namespace opc_tags
