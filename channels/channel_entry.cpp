// CChannel: the road of new data (history, persist file, then the hand-offs that publish
// each value), and the store's averaging and latch steps.
#include <memory>

#include "alarms/alarm_list.h"
#include "channels/channel.h"
#include "channels/value_data.h"
#include "core/alert.h"
#include "core/dde_queue.h"
#include "core/string_table.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "sequences/sequence.h"

namespace {
constexpr int kAveragingError = 8117;
}

// One hand-off point: the channel lock covers the stores and the decisions of what to
// hand on; everything that leaves the channel (DDE, the Modbus slave, the cloud service,
// the event script, logging, alarms, linked instances) runs after it is released, so no
// outside code ever runs under it.
void CChannel::NewData(CValue& value, CConnection* connection) {
    // The connection lock comes before the channel lock; callers that come through the
    // connection already hold it, so taking it here for the whole road costs little and
    // spares the steps below their own.
    CSingleLock connectionLock(connection ? &connection->GetLock() : nullptr, connection != nullptr);
    const int32_t isLocal = connection && connection->IsLocalConnection() ? 1 : 0;
    CControlDoc* doc = nullptr;
    GetDocument(doc);
    // The AddToHistory steps, taking the name for the steps below under the same lock.
    std::string name;
    Deliver(value, isLocal, connection, doc, &name);

    const bool broadcast = doc && doc->GetBroadcaster().HasReceivers();
    if (connection) {
        connection->LogConvertedData(name, value);
        connection->GetAlarmList().CheckFireConditions(0);
        connection->GetAlarmList().CheckResetConditions(0);
        connectionLock.Unlock();
    }
    // The record (a copy of the value) is made only when someone receives it; a failure
    // to create it reaches the caller, and nothing half-made is kept.
    if (broadcast) doc->GetBroadcaster().Send(std::make_unique<CValueData>(name, value), 0);
}

void CChannel::AddToHistoryAndLog(CValue& value, int32_t isLocal, CConnection* connection) {
    // Through the slot: a class that replaces AddToHistory stores its own way.
    AddToHistory(value, isLocal, connection);
    if (!connection) return;
    std::string name;
    {
        CSingleLock guard(&m_shared->lock, true);
        name = Name;
    }
    // Outside the channel lock, like every hand-off.
    connection->LogConvertedData(name, value);
}

void CChannel::AddToHistory(CValue& value, int32_t isLocal, CConnection* connection) {
    CControlDoc* doc = nullptr;
    GetDocument(doc);
    Deliver(value, isLocal, connection, doc, nullptr);
}

void CChannel::Deliver(CValue& value, int32_t isLocal, CConnection* connection, CControlDoc* doc,
                       std::string* nameOut) {
    const bool hasDocument = doc != nullptr;
    // What to hand on, decided under the lock.
    bool dde = false;
    bool cloud = false;
    bool runEvent = false;
    uint32_t modbusRegister = 0;
    int32_t cloudHistory = 0;
    std::string name;
    std::string event;
    const uint32_t connectionLength = connection ? connection->GetHistoryLength() : 0;
    {
        CSingleLock guard(&m_shared->lock, true);
        StoreLocked(value, isLocal, connectionLength);
        dde = Broadcast && hasDocument && doc->GetDdeEnabled();
        if (hasDocument) modbusRegister = ModbusRegister;
        if (Nubrava) {
            ++NubravaCounter;
            if (NubravaCounter >= NubravaInterval) {
                cloud = hasDocument;
                cloudHistory = NubravaHistory;
                NubravaCounter = 0;
            }
        }
        HasData = 1;
        runEvent = !strEvent.empty() && (isLocal || (hasDocument && doc->GetDoRemoteChannelEvents()));
        if (dde || cloud) name = Name;
        if (nameOut) *nameOut = Name;
        if (runEvent) event = strEvent;
    }

    // The hand-offs run whether or not the history or the file took the value.
    if (dde) {
        if (value.IsString())
            QueueDdeString(name, value.GetString(), value.GetTime());
        else
            QueueDdeValue(name, value.GetNumber(), value.GetTime());
    }
    if (modbusRegister != 0) doc->SetModbusSlaveRegister(modbusRegister, value.GetNumber());
    if (cloud) doc->GetNubravaObject().AddValue(name, value.GetNumber(), value.GetTime(), cloudHistory);
    if (runEvent) {
        // One event of this channel at a time; the channel itself stays free for the
        // script and for other threads.
        std::string error;
        if (!RunEvent(event, error) && !error.empty()) PostAlert(error);
    }
}

CChannel::SAveraging* CChannel::Averaging() {
    if (m_averaging) return m_averaging.get();
    try {
        m_averaging = std::make_unique<SAveraging>();
    } catch (const std::bad_alloc&) {
        PostAlertFromResource(kAveragingError);
    }
    return m_averaging.get();
}

int CChannel::AddToAverage(double reading, double& result) {
    CSingleLock guard(&m_shared->lock, true);
    if (Average <= 1) {
        result = reading;
        return 1;
    }
    SAveraging* averaging = Averaging();
    if (!averaging) return 0;
    averaging->sum += reading;
    ++averaging->count;
    if (averaging->count < Average) return 0;
    result = averaging->sum / averaging->count;
    averaging->sum = 0;
    averaging->count = 0;
    return 1;
}

int CChannel::AddToAverageArray(uint32_t count, float* readings) {
    CSingleLock guard(&m_shared->lock, true);
    if (Average < 2) return 1;
    SAveraging* averaging = Averaging();
    if (!averaging) return 0;
    std::vector<double>& sums = averaging->sums;
    try {
        sums.resize(count, 0.0);
    } catch (const std::bad_alloc&) {
        PostAlertFromResource(kAveragingError);
        return 0;
    }
    for (uint32_t j = 0; j < count; ++j)
        sums[j] += readings[j];
    ++averaging->count;
    if (averaging->count < Average) return 0;
    for (uint32_t j = 0; j < count; ++j)
        readings[j] = static_cast<float>(sums[j] / averaging->count);
    std::fill(sums.begin(), sums.end(), 0.0);
    averaging->count = 0;
    return 1;
}

void CChannel::StartLatch(const std::string& text, uint32_t word1, uint32_t word2) {
    CSingleLock guard(&m_shared->lock, true);
    if (!m_latch) m_latch = std::make_unique<SLatch>();
    m_latch->word1 = word1;
    m_latch->text = text;
    m_latch->word2 = word2;
    m_latch->value.TruncateRows(1);
}
