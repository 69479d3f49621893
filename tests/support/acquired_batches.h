#pragma once
// The data records that reach the store, as text, and channels of the document's Local
// connection addressed by device words: what tests of device and protocol readings compare.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/data_store.h"
#include "channels/raw_data.h"
#include "core/number_format.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/value.h"

// A batch as "id|number/type/channel=value ..." (numbers formatted, texts quoted).
inline std::string DescribeBatch(const CRawData& batch) {
    std::string text = std::to_string(batch.GetDeviceId()) + "|";
    for (int i = 0; i < batch.GetEntryCount(); ++i) {
        uint32_t number = 0, channel = 0, isText = 0;
        int32_t ioType = 0;
        std::string name, reading;
        double value = 0;
        batch.GetValue(i, number, ioType, channel, name, value, reading, isText);
        text += (i ? " " : "") + std::to_string(number) + "/" + std::to_string(ioType) + "/" +
                std::to_string(channel) + "=" + (isText ? "'" + reading + "'" : FormatNumber(value));
    }
    return text;
}

// Records every batch the store passes on while it lives.
class CBatchRecorder {
public:
    CBatchRecorder() {
        CBroadcaster::SetSendObserver([this](const CBroadcastable& object, int) {
            if (const auto* batch = dynamic_cast<const CRawData*>(&object)) {
                std::lock_guard guard(m_lock);
                m_batches.push_back(DescribeBatch(*batch));
                m_changed.notify_all();
            }
        });
    }
    ~CBatchRecorder() { CBroadcaster::SetSendObserver(nullptr); }
    CBatchRecorder(const CBatchRecorder&) = delete;
    CBatchRecorder& operator=(const CBatchRecorder&) = delete;

    // The batches stored since the last look (the store drained first on this thread).
    std::vector<std::string> Take() {
        StoreDataFinishStore();
        std::lock_guard guard(m_lock);
        return std::exchange(m_batches, {});
    }

    // Waits (at most 10 s) until that many batches have come since the last look, as the
    // threads that store them drain the store themselves.
    bool AwaitCount(size_t count) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_batches.size() >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_batches;
};

// A channel of the document's Local connection on those device words.
inline CChannel& AddDeviceChannel(CControlDoc& doc, const std::string& name, int32_t deviceId, uint32_t deviceNumber,
                                  int32_t ioType, uint32_t number) {
    CConnection* local = nullptr;
    doc.GetConnectionList().FindConnection("Local", local);
    CChannel source;
    source.Name = name;
    source.DeviceId = deviceId;
    source.DeviceNumber = deviceNumber;
    source.IOType = ioType;
    source.Channel = number;
    local->GetChannelList().AddOrUpdateChannel(source, "Local");
    CChannel* channel = nullptr;
    local->GetChannelList().FindChannel(name, channel);
    return *channel;
}

// The newest number of the channel's history.
inline double NewestNumber(CChannel& channel) {
    CSingleLock lock(&channel.GetLock(), true);
    CValue copy;
    copy.Copy(channel.History);
    return copy.GetNumber();
}
