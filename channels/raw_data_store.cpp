// The store and link steps of raw data batches: averaging, conversion and hand-over to
// the Local channels, broadcast thinning, the alarm passes, and the steps on the copies
// that go to and come from linked instances. Kept apart from the batch's archive form,
// which plug-ins build in as well.
#include <memory>
#include <utility>
#include <vector>

#include "alarms/alarm_list.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/local_access.h"
#include "channels/raw_data.h"
#include "core/alert.h"
#include "core/object_clone.h"
#include "core/thread_scratch.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/value.h"

namespace {

const char* const kConversionNone = "None";

// Thrown by a failed hand-over step once its own alert is out, so that the entry goes
// on with the broadcast thinning after the channel alert.
struct SEntryStepFailed {};

void PostAcquireError(const std::string& code) {
    PostAlert("Unknown error in acquiring data (" + code + ").");
}

// Runs one step of an entry's hand-over; a failure posts the step's code.
template <class Step> void RunStep(const char* code, Step&& step) {
    try {
        step();
    } catch (...) {
        PostAcquireError(code);
        throw SEntryStepFailed{};
    }
}

// Whether the channel names a conversion at all; only then do the device's flags matter.
bool HasConversion(const std::string& conversion) {
    return !conversion.empty() && conversion != kConversionNone;
}

bool MayConvert(uint32_t flags, const std::string& conversion) {
    // Output types (either direction bit) keep their raw values.
    return (flags & 0x03u) == 0 && HasConversion(conversion);
}

bool HasDocument() {
    CControlDoc* doc = nullptr;
    return GetDocument(doc);
}

} // namespace

// The entries' copies, their outcomes and the broadcast form of the entry in hand; kept by
// the thread, so that a warm pass allocates nothing and makes no objects.
struct CRawData::SStoreWork {
    Copies copies;
    std::vector<EOutcome> outcomes;
    CRawDataValues converted;
    // The entry's channel name and conversion, as the channel list gives them.
    std::string name;
    std::string conversion;
};

int CRawData::PrepareStore() {
    if (!HasDocument()) return 0;
    // What becomes of each entry is found outside the batch lock (the averaging takes the
    // Local connection's) on copies taken at once, and applied under it in one pass.
    CThreadScratch<SStoreWork> work;
    std::vector<EOutcome>& outcomes = work->outcomes;
    outcomes.clear();
    try {
        // Only this drain holds the batch, so the copies stay its entries.
        const size_t entries = CopyEntries(work->copies);
        for (size_t i = 0; i < entries; ++i) {
            CRawDataValues& entry = *work->copies[i];
            if (entry.m_bIsText) {
                outcomes.push_back(EOutcome::Keep);
                continue;
            }
            CLocalAccess access;
            if (!access.Valid()) return 0; // the batch is left as it was and dropped
            CConnection& local = access.Local();
            double result = 0;
            int ready = 0;
            if (entry.m_strChannelName.empty()) {
                CSingleLock lock(&local.GetLock(), true);
                ready = local.GetChannelList().AverageByAddress(m_nDeviceId, entry.m_nDeviceNumber,
                                                                entry.m_nIOType, entry.m_nChannel,
                                                                entry.m_dValue, result);
            } else {
                ready = local.AverageByName(entry.m_strChannelName, entry.m_dValue, result);
            }
            // The mean takes the reading's place.
            entry.m_dValue = result;
            outcomes.push_back(ready ? EOutcome::Rewrite : EOutcome::Drop);
        }
        return ApplyOutcomes(outcomes, work->copies, false) ? 1 : 0;
    } catch (...) {
        PostAcquireError("RD:Avg");
        return 1; // the batch goes on with the entries it had
    }
}

int CRawData::Store() {
    if (!HasDocument()) return 0;
    CThreadScratch<SStoreWork> work;
    std::vector<EOutcome>& outcomes = work->outcomes;
    outcomes.clear();
    // Entries not reached (a step failed on the way) stay as they are.
    bool applied = false;
    const auto apply = [&] {
        applied = true;
        return ApplyOutcomes(outcomes, work->copies, true);
    };
    try {
        const size_t entries = CopyEntries(work->copies); // as PrepareStore left them
        for (size_t i = 0; i < entries; ++i) {
            CRawDataValues& entry = *work->copies[i];
            CLocalAccess access;
            if (!access.Valid()) return 0;
            CConnection& local = access.Local();

            std::string& name = work->name;
            std::string& conversion = work->conversion;
            uint32_t interval = 0;
            int found = 0;
            if (entry.m_strChannelName.empty()) {
                CSingleLock lock(&local.GetLock(), true);
                found = local.GetChannelList().GetChannelInfoByAddress(m_nDeviceId, entry.m_nDeviceNumber,
                                                                       entry.m_nIOType, entry.m_nChannel,
                                                                       name, conversion, interval);
            } else {
                name = entry.m_strChannelName;
                found = local.GetChannelInfoByName(name, conversion, interval);
            }
            if (!found) { // no channel: the entry stays as it is, unconverted, for the broadcast
                outcomes.push_back(EOutcome::Keep);
                continue;
            }

            // What the broadcast carries: the converted reading once known, else the raw one.
            CRawDataValues& converted = work->converted;
            converted.m_dValue = entry.m_dValue;
            converted.m_strText = entry.m_strText;
            try {
                if (entry.m_bIsText)
                    HandOverText(local, entry, name, conversion, converted);
                else
                    HandOverNumber(local, entry, name, conversion, converted);
            } catch (...) {
                PostAlert("Unknown error in acquiring data (RD:Conv1), channel: " + name + ".");
            }

            // Broadcast thinning: the interval is read as a signed number here, so values
            // of 2^31 and above broadcast every reading.
            try {
                const int32_t n = static_cast<int32_t>(interval);
                const int32_t count = n > 1 ? local.AddBroadcastCount(name, 1) : 1;
                if (count < n || n == 0) {
                    outcomes.push_back(EOutcome::Drop);
                } else {
                    // The copy carries the broadcast form to the entry.
                    entry.m_dValue = converted.m_dValue;
                    entry.m_strText.swap(converted.m_strText);
                    outcomes.push_back(EOutcome::Rewrite);
                    if (n > 1) local.ResetBroadcastCount(name);
                }
            } catch (...) {
                PostAcquireError("RD:Conv2");
                if (outcomes.size() == i) outcomes.push_back(EOutcome::Keep);
            }
        }
        const bool left = apply();

        CLocalAccess access;
        if (!access.Valid()) return 0;
        access.Local().NotifyReceiveListeners(this);
        return left ? 1 : 0;
    } catch (...) {
        PostAcquireError("RD:Conv");
        // Broadcast with the entries as far as they were handled.
        try {
            if (!applied) apply();
        } catch (...) {
        }
        return 1;
    }
}

void CRawData::HandOverNumber(CConnection& local, const CRawDataValues& entry, const std::string& name,
                              const std::string& conversion, CRawDataValues& converted) {
    // Kept by the thread, so that a warm hand-over allocates nothing for them: setting a
    // number keeps a value's room.
    CThreadScratch<std::pair<CValue, CValue>, CRawDataValues> values;
    CValue& raw = values->first;
    CValue& stored = values->second;
    uint32_t flags = 0;
    double result = entry.m_dValue;
    RunStep("RD:Conv1a", [&] { raw.SetNumber(entry.m_dValue, m_dTime); });
    // The device list is searched for the flags only when there is a conversion to weigh.
    if (HasConversion(conversion))
        RunStep("RD:Conv1b", [&] { flags = local.GetDeviceFlags(m_nDeviceId, entry.m_nIOType); });
    CValue out;
    bool convertedOk = false;
    RunStep("RD:Conv1c", [&] {
        std::string error;
        convertedOk = MayConvert(flags, conversion) && local.ApplyConversion(conversion, raw, out, error);
    });
    RunStep("RD:Conv1d", [&] {
        if (convertedOk) result = out.GetNumber();
        stored.SetNumber(result, m_dTime);
        converted.m_dValue = result;
    });
    RunStep("RD:Conv1e", [&] {
        if (entry.m_strChannelName.empty())
            local.AddDataByAddress(m_nDeviceId, entry.m_nDeviceNumber, entry.m_nIOType, entry.m_nChannel,
                                   stored);
        else
            local.AddDataByName(entry.m_strChannelName, stored);
    });
    RunStep("RD:Conv1f", [&] { local.LogUnconvertedData(name, raw); });
}

void CRawData::HandOverText(CConnection& local, const CRawDataValues& entry, const std::string& name,
                            const std::string& conversion, CRawDataValues& converted) {
    RunStep("RD:Conv1g", [&] {
        CValue raw;
        raw.SetString(entry.m_strText, m_dTime);
        const uint32_t flags = HasConversion(conversion) ? local.GetDeviceFlags(m_nDeviceId, entry.m_nIOType) : 0;
        std::string text = entry.m_strText;
        CValue out;
        std::string error;
        if (MayConvert(flags, conversion) && local.ApplyConversion(conversion, raw, out, error))
            text = out.GetString();
        CValue stored;
        stored.SetString(text, m_dTime);
        converted.m_strText = text;
        if (entry.m_strChannelName.empty())
            local.AddDataByAddress(m_nDeviceId, entry.m_nDeviceNumber, entry.m_nIOType, entry.m_nChannel,
                                   stored);
        else
            local.AddDataByName(entry.m_strChannelName, stored);
        local.LogUnconvertedData(name, raw);
    });
}

void CRawData::AfterStore() {
    try {
        CLocalAccess access;
        if (!access.Valid()) return;
        CConnection& local = access.Local();
        CSingleLock lock(&local.GetLock(), true);
        local.GetAlarmList().CheckFireConditions(0);
        local.GetAlarmList().CheckResetConditions(0);
    } catch (...) {
        PostAcquireError("RD:Al");
    }
}

int CRawData::ShouldSend() {
    CLocalAccess access;
    if (!access.Valid()) return 1;
    for (int i = GetEntryCount() - 1; i >= 0; --i) {
        CRawDataValues entry;
        if (!CopyEntry(static_cast<size_t>(i), entry)) continue;
        CChannel scratch;
        if (!access.CopyChannel(entry.m_strChannelName, m_nDeviceId, entry.m_nDeviceNumber, entry.m_nIOType,
                                entry.m_nChannel, scratch))
            continue; // entries without a channel stay
        if (scratch.Broadcast == 0) RemoveEntry(static_cast<size_t>(i));
    }
    return GetEntryCount() > 0 ? 1 : 0;
}

void CRawData::ApplyReceived(CConnection* connection) {
    if (!connection) return;
    try {
        for (size_t i = 0;; ++i) {
            CRawDataValues entry;
            if (!CopyEntry(i, entry)) break;
            CValue value;
            if (entry.m_bIsText)
                value.SetString(entry.m_strText, m_dTime);
            else
                value.SetNumber(entry.m_dValue, m_dTime);
            CControlDoc* doc = nullptr;
            if (!GetDocument(doc)) return;
            CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
            if (entry.m_strChannelName.empty())
                connection->AddDataByAddress(m_nDeviceId, entry.m_nDeviceNumber, entry.m_nIOType,
                                             entry.m_nChannel, value);
            else
                connection->AddDataByName(entry.m_strChannelName, value);
        }
    } catch (...) {
        PostAcquireError("RD:PC");
    }
}
