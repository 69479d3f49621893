#pragma once
// Shared set-up of the data record tests: golden bytes written as hex text, archive
// round trips, and a document whose broadcaster keeps a copy of everything sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/conversion_list.h"
#include "core/object_clone.h"
#include "platform/archive.h"
#include "tests/channels/channel_fixture.h"

// "01 00 ff" -> {0x01, 0x00, 0xff}; blanks and line breaks are ignored.
inline std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

inline std::vector<uint8_t> StoredBytes(CObject& object) {
    CArchive ar;
    object.Serialize(ar);
    return ar.TakeBytes();
}

inline void LoadBytes(CObject& object, const std::vector<uint8_t>& bytes) {
    CArchive ar(bytes);
    object.Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

// True when loading the bytes raises the invalid-file exception.
inline bool RefusedAsInvalidFile(CObject& object, const std::vector<uint8_t>& bytes) {
    try {
        CArchive ar(bytes);
        object.Serialize(ar);
    } catch (const CFileException& e) {
        return e.m_cause == CFileException::invalidFile;
    }
    return false;
}

class RecordFixture : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        CBroadcaster::SetSendObserver([this](const CBroadcastable& object, int defer) {
            if (dynamic_cast<const CAlarmEvent*>(&object)) return; // the fixture's own alarm
            CObject* copy = nullptr;
            ASSERT_TRUE(CloneObject(&object, copy));
            std::lock_guard guard(m_mutex);
            m_sent.emplace_back(copy);
            m_defers.push_back(defer);
        });
        CBroadcaster::SetFlushObserver([this] {
            std::lock_guard guard(m_mutex);
            ++m_flushes;
        });
        CLoggingList::SetUnconvertedLogObserver([this](const std::string& name, const CValue& value) {
            CValue copy;
            copy.Copy(value);
            std::lock_guard guard(m_mutex);
            m_unconverted.emplace_back(name, copy.GetNumber());
        });
    }
    void TearDown() override {
        CBroadcaster::SetFlushObserver(nullptr);
        CLoggingList::SetUnconvertedLogObserver(nullptr);
        ChannelFixture::TearDown();
    }

    // The Local connection's conversions become these (name, expression) pairs, loaded
    // through the archive so that they are compiled.
    void SetConversions(const std::vector<std::pair<std::string, std::string>>& conversions) {
        CConversionList list;
        for (const auto& [name, expression] : conversions)
            list.Add(name, expression);
        ASSERT_TRUE(CopyObjectData(&list, &m_local->GetConversionList()));
    }

    // The sent objects of class T, in order.
    template <class T> std::vector<T*> Sent() {
        std::vector<T*> out;
        for (auto& object : m_sent)
            if (auto* typed = dynamic_cast<T*>(object.get())) out.push_back(typed);
        return out;
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<CObject>> m_sent;
    std::vector<int> m_defers;
    int m_flushes = 0;
    std::vector<std::pair<std::string, double>> m_unconverted;
};

// The newest history row of a channel as a number, and its time.
inline double NewestNumber(CChannel& channel, double* time = nullptr) {
    CSingleLock lock(&channel.GetLock(), true);
    CValue copy;
    copy.Copy(channel.History);
    if (time) *time = copy.GetTime();
    return copy.GetNumber();
}

// Every (time, number) of a channel's history, oldest first.
inline std::vector<std::pair<double, double>> HistoryPoints(CChannel& channel) {
    CSingleLock lock(&channel.GetLock(), true);
    CValue copy;
    copy.Copy(channel.History);
    copy.Unroll();
    std::vector<std::pair<double, double>> points;
    for (uint32_t row = 0; row < copy.GetRows(); ++row) {
        double time = 0;
        double number = 0;
        copy.GetTimeAt(row, time);
        copy.GetNumberAt(number, row, 0, 0);
        points.emplace_back(time, number);
    }
    std::sort(points.begin(), points.end());
    return points;
}
