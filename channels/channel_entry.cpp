// CChannel: the road of new data (history, persist file, then the hand-offs that publish
// each value), and the store's averaging and latch steps.
#include <memory>

#include "alarms/alarm_list.h"
#include "channels/channel.h"
#include "channels/value_data.h"
#include "core/alert.h"
#include "core/string_table.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "sequences/sequence.h"
#include "core/dde_queue.h"

namespace {
constexpr int kAveragingError = 8117;
}

void CChannel::NewData(CValue& value, CConnection* connection) {
    const int32_t isLocal = connection && connection->IsLocalConnection() ? 1 : 0;
    AddToHistory(value, isLocal, connection);

    std::string name;
    {
        CSingleLock guard(&m_lock, true);
        name = Name;
    }
    if (connection) {
        connection->LogConvertedData(name, value);
        // The channel lock is released by now; the caller may already hold this lock.
        CSingleLock connectionLock(&connection->GetLock(), true);
        connection->GetAlarmList().CheckFireConditions(0);
        connection->GetAlarmList().CheckResetConditions(0);
    }

    // A failure to create the record reaches the caller; nothing half-made is kept.
    auto record = std::make_unique<CValueData>(name, value);
    CControlDoc* doc = nullptr;
    if (GetDocument(doc)) doc->GetBroadcaster().Send(std::move(record), 0);
}

void CChannel::AddToHistory(CValue& value, int32_t isLocal, CConnection* connection) {
    CSingleLock guard(&m_lock, true);
    StoreInHistory(value, isLocal, connection);

    // The hand-offs run whether or not the history or the file took the value.
    CControlDoc* doc = nullptr;
    const bool hasDocument = GetDocument(doc);
    if (Broadcast) {
        if (value.IsString())
            QueueDdeString(Name, value.GetString(), value.GetTime());
        else
            QueueDdeValue(Name, value.GetNumber(), value.GetTime());
    }
    if (ModbusRegister != 0 && hasDocument) doc->SetModbusSlaveRegister(ModbusRegister, value.GetNumber());
    if (Nubrava) {
        ++NubravaCounter;
        if (NubravaCounter >= NubravaInterval) {
            if (hasDocument) doc->GetNubravaObject().AddValue(Name, value.GetNumber(), value.GetTime(), NubravaHistory);
            NubravaCounter = 0;
        }
    }
    HasData = 1;

    const bool runEvent = isLocal || (hasDocument && doc->GetDoRemoteChannelEvents());
    if (runEvent && !strEvent.empty()) {
        std::string error;
        if (!EventSequence->CallSynchronous(strEvent, error, 0, 0, 0, "") && !error.empty()) PostAlert(error);
    }
}

int CChannel::AddToAverage(double reading, double& result) {
    CSingleLock guard(&m_lock, true);
    if (Average <= 1) {
        result = reading;
        return 1;
    }
    AverageSum += reading;
    ++AverageCount;
    if (AverageCount < Average) return 0;
    result = AverageSum / AverageCount;
    AverageSum = 0;
    AverageCount = 0;
    return 1;
}

int CChannel::AddToAverageArray(uint32_t count, float* readings) {
    CSingleLock guard(&m_lock, true);
    if (Average < 2) return 1;
    try {
        AverageSums.resize(count, 0.0);
    } catch (const std::bad_alloc&) {
        PostAlertFromResource(kAveragingError);
        return 0;
    }
    for (uint32_t j = 0; j < count; ++j)
        AverageSums[j] += readings[j];
    ++AverageCount;
    if (AverageCount < Average) return 0;
    for (uint32_t j = 0; j < count; ++j)
        readings[j] = static_cast<float>(AverageSums[j] / AverageCount);
    std::fill(AverageSums.begin(), AverageSums.end(), 0.0);
    AverageCount = 0;
    return 1;
}

void CChannel::StartLatch(const std::string& text, uint32_t word1, uint32_t word2) {
    CSingleLock guard(&m_lock, true);
    LatchWord1 = word1;
    strLatch = text;
    LatchWord2 = word2;
    LatchValue.TruncateRows(1);
}
