/*
 * Drives one Brennick unit through the driver's request queue and passes readings, stream data and
 * errors to the plug-in host. QueueRequest opens the unit when needed and queues a request;
 * ReadPass runs the queue, stores a batch and queues some failed requests again for a further
 * pass. For a stream, StreamRequest prepares, CompleteStreamStart sets the time base and
 * OnStreamData stores the blocks. The driver's callbacks carry a key, looked up in a registry,
 * instead of a pointer. m_lock must be a mutex its holder can lock again, since ReadPass calls
 * itself while holding it.
 */
#include "plugins/brennickn/bd_device.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/brennickud/brennickud.h"
#include "plugins/shared/plugin_host.h"
#include "plugins/shared/plugin_records.h"
#include "plugins/shared/specifier.h"

namespace {

constexpr int32_t kAtoD = 0, kDtoA = 1, kDigOut = 2, kDigIn = 3, kCounters = 4, kSpecial = 6;
constexpr int32_t kUsb = 1, kEthernet = 2;
// The request that starts every pass afresh, queued after each pass.
constexpr int32_t kResetIOType = 1001, kResetChannel = 2002;
constexpr double kAnalogLine = 1.0, kDigitalLine = 0.0;

// The units the driver's callbacks may reach, by key. A unit leaves the map before it
// sends its last requests, so a callback finds either a living unit or nothing.
struct SRegistry {
    std::mutex mutex;
    std::map<intptr_t, std::weak_ptr<CBrennickDevice>> units;
    // Only counts up from 1, so a late callback with a closed unit's key cannot reach a newer
    // unit.
    intptr_t next = 1;
};
SRegistry& Registry() {
    static SRegistry registry;
    return registry;
}

intptr_t NewKey() {
    std::lock_guard lock(Registry().mutex);
    return Registry().next++;
}


// The settings keys and the driver request each becomes.
struct SConfigKey {
    int32_t ioType;
    int32_t channel;
};
const std::map<std::string, SConfigKey>& ConfigKeys() {
    static const std::map<std::string, SConfigKey> keys = [] {
        std::map<std::string, SConfigKey> made = {
            {"ClockConfig", {1000, 1001}},    {"ClockDivisor", {1000, 1002}},  {"Counter0Enable", {2008, 0}},
            {"Counter1Enable", {2008, 1}},    {"DAC0Enable", {2002, 0}},       {"DAC1Enable", {2002, 1}},
            {"Resolution", {1000, 2000}},     {"SettlingTime", {1000, 2001}},  {"TimerCount", {1000, 1000}},
            {"TimerPinOffset", {1000, 1003}},
        };
        // Numbered keys take their number as the channel: "Mode3" becomes {2004, 3}.
        for (int32_t n = 0; n <= 5; ++n) {
            made["Mode" + std::to_string(n)] = {2004, n};
            made["Value" + std::to_string(n)] = {2006, n};
        }
        for (int32_t n = 0; n <= 13; ++n)
            made["Range" + std::to_string(n)] = {2000, n};
        for (int32_t n = 0; n <= 15; ++n)
            made["FIOType" + std::to_string(n)] = {2013, n};
        return made;
    }();
    return keys;
}

} // namespace

// Registers the unit here and not in the constructor, because a weak pointer needs a shared
// pointer that already owns the object.
std::shared_ptr<CBrennickDevice> CBrennickDevice::Make(int32_t deviceNumber, int32_t firstFound, std::string connection,
                                                        std::string address) {
    auto device = std::shared_ptr<CBrennickDevice>(
        new CBrennickDevice(deviceNumber, firstFound, std::move(connection), std::move(address)));
    std::lock_guard lock(Registry().mutex);
    Registry().units[device->m_key] = device;
    return device;
}

std::shared_ptr<CBrennickDevice> CBrennickDevice::MakeForNumber(int32_t deviceNumber) {
    return Make(deviceNumber, deviceNumber == 0 ? 1 : 0, "USB", std::to_string(deviceNumber));
}

CBrennickDevice::CBrennickDevice(int32_t deviceNumber, int32_t firstFound, std::string connection,
                                 std::string address)
    : m_nDeviceNumber(deviceNumber), m_key(NewKey()), m_strConnection(std::move(connection)),
      m_strAddress(std::move(address)), m_nFirstFound(firstFound) {}

// By now the weak entry has expired, so it is removed here unless Close has done so.
CBrennickDevice::~CBrennickDevice() {
    std::lock_guard lock(Registry().mutex);
    auto it = Registry().units.find(m_key);
    if (it != Registry().units.end() && it->second.expired()) Registry().units.erase(it);
}

// The shared pointer returned keeps the unit alive while a callback works, even if its owner lets
// go meanwhile. Null once the unit has closed or is gone.
std::shared_ptr<CBrennickDevice> CBrennickDevice::FindByKey(intptr_t key) {
    std::lock_guard lock(Registry().mutex);
    auto it = Registry().units.find(key);
    return it == Registry().units.end() ? nullptr : it->second.lock();
}

void CBrennickDevice::SetModel(const std::string& model) {
    std::lock_guard lock(m_lock);
    m_strModel = model;
}

void CBrennickDevice::AddConfigLine(const std::string& line) {
    std::lock_guard lock(m_lock);
    m_configLines.push_back(line);
}

// --- Opening ---------------------------------------------------------------------------------------

int32_t CBrennickDevice::Open() {
    std::lock_guard lock(m_lock);
    return OpenUnderLock();
}

// Needs m_lock held. The handle stays 0 until an open succeeds, which makes ReadPass skip the unit
// and QueueRequest try again. With an unknown model, the error returned is that of the last type
// tried.
int32_t CBrennickDevice::OpenUnderLock() {
    m_nHandle = 0;
    int32_t handle = 0;
    int32_t rc = 0;
    const bool firstFound = m_nDeviceNumber == 0 || m_nFirstFound == 1;
    // First found means USB with address "0". Otherwise only "Ethernet" selects the network; other
    // connection texts fall back to USB.
    const int32_t connection = firstFound || m_strConnection != "Ethernet" ? kUsb : kEthernet;
    const std::string address = firstFound ? "0" : m_strAddress;
    auto attempt = [&](int32_t deviceType) {
        handle = 0;
        rc = OpenBrennick(deviceType, connection, address.c_str(), firstFound ? 1 : 0, &handle);
        return rc == 0;
    };
    if (m_strModel.empty()) {
        // Unknown model: each type in turn; the first that opens is remembered.
        static constexpr std::pair<int32_t, const char*> kModels[] = {{3, "B3"}, {6, "B6"}, {9, "BE9"}};
        for (const auto& [type, model] : kModels)
            if (attempt(type)) {
                m_strModel = model;
                break;
            }
    } else {
        attempt(m_strModel == "B3" ? 3 : m_strModel == "B6" ? 6 : 9);
    }
    if (rc != 0) return rc;
    m_nHandle = handle;
    // Repeated at each opening, because it is set on the new handle. It passes m_key instead of
    // this, so an event that comes after the unit has gone finds nothing.
    bPut(m_nHandle, BRENNICKUD_CONNECTION_CALLBACK, reinterpret_cast<intptr_t>(&CBrennickDevice::OnConnectionEvent), 0,
         m_key);
    // These requests are only queued here and go out with the next GoOne.
    for (const std::string& line : m_configLines)
        ApplyConfigLine(line);
    return 0;
}

void CBrennickDevice::ApplyConfigLine(const std::string& line) {
    const auto& keys = ConfigKeys();
    auto it = keys.find(ExtractField(line, 1, ','));
    if (it == keys.end()) return;
    AddRequest(m_nHandle, it->second.ioType, it->second.channel, TextToInt(ExtractField(line, 2, ',')), 0, 0.0);
}

// --- Requests and reads ------------------------------------------------------------------------------

int CBrennickDevice::QueueRequest(int32_t deviceId, int32_t ioType, int32_t channel, double value,
                                  double secondValue, const char* specifier) {
    std::lock_guard lock(m_lock);
    if (m_bClosed) return 0;
    try {
        // New work gives the pass limit a fresh start; otherwise reads would end after kMaxPasses
        // passes.
        m_nReadPasses = 0;
        m_nDeviceId.store(deviceId);
        if (m_nHandle == 0) {
            if (const int32_t rc = OpenUnderLock()) {
                AlertError(rc);
                return 0;
            }
        }
        const char* text = specifier ? specifier : "";
        switch (ioType) {
        case kAtoD:
            // The specifier holds the second channel of a differential reading: "3" with channel 2
            // pairs 2 and 3. ReadPass gets that number back as x1.
            if ((m_strModel == "B3" || m_strModel == "B6") && *text)
                AddRequest(m_nHandle, BRENNICKUD_AIN_DIFF, channel, 0.0, TextToInt(text), 0.0);
            else
                AddRequest(m_nHandle, BRENNICKUD_AIN, channel, 0.0, 0, 0.0);
            break;
        case kDtoA:
            AddRequest(m_nHandle, BRENNICKUD_DAC, channel, value, 0, secondValue);
            break;
        case kDigOut:
            AddRequest(m_nHandle, BRENNICKUD_DIGITAL_OUT, channel, value, 0, secondValue);
            break;
        case kDigIn:
            AddRequest(m_nHandle, BRENNICKUD_DIGITAL_IN, channel, 0.0, 0, 0.0);
            break;
        case kCounters:
            AddRequest(m_nHandle, BRENNICKUD_COUNTER, channel, 0.0, 0, 0.0);
            break;
        case kSpecial:
            AddRequest(m_nHandle, BRENNICKUD_TIMER, channel, value, 0, secondValue);
            break;
        default:
            break;
        }
    } catch (...) {
    }
    // 0 is returned only for a closed unit or a failed opening; a type the switch does not know
    // also ends here, with nothing queued.
    return 1;
}

// Runs the queue, stores what came back, then calls itself for requests worth another try. The
// lock is held across those passes, so no QueueRequest can slip in between. With retryPass set,
// errors are only alerted and nothing is queued again, which ends the chain.
void CBrennickDevice::ReadPass(bool retryPass) {
    std::lock_guard lock(m_lock);
    // Repeat passes count too, so a unit that keeps answering "try again" cannot cause endless
    // recursion.
    if (m_bClosed || ++m_nReadPasses > kMaxPasses || m_nHandle == 0) return;
    std::vector<SRetry> retries;
    bool tryAgain = false;
    try {
        auto batch = std::make_unique<CRawData>();
        batch->SetEntryVersion(3);
        batch->SetDeviceId(m_nDeviceId.load());
        batch->SetTime(PluginHost().Clock());
        GoOne(m_nHandle);
        const auto number = static_cast<uint32_t>(m_nDeviceNumber);
        int32_t ioType = 0, channel = 0;
        double value = 0.0, userData = 0.0;
        intptr_t x1 = 0;
        int32_t code = GetFirstResult(m_nHandle, &ioType, &channel, &value, &x1, &userData);
        // Codes below 1000 concern a single request, and the loop goes on to the next; a code from
        // 1000 up ends it.
        while (code < 1000) {
            const SRetry own{ioType, channel, value, x1, userData};
            if (code == 0) {
                const auto c = static_cast<uint32_t>(channel);
                switch (ioType) {
                case BRENNICKUD_AIN:
                case BRENNICKUD_AIN_DIFF: batch->AddValue(number, kAtoD, c, value); break;
                // An output stores its user data, the secondValue given to QueueRequest, not the
                // value the driver returned.
                case BRENNICKUD_DAC: batch->AddValue(number, kDtoA, c, userData); break;
                case BRENNICKUD_DIGITAL_IN: batch->AddValue(number, kDigIn, c, value); break;
                case BRENNICKUD_DIGITAL_OUT: batch->AddValue(number, kDigOut, c, userData); break;
                case BRENNICKUD_COUNTER: batch->AddValue(number, kCounters, c, value); break;
                case BRENNICKUD_TIMER: batch->AddValue(number, kSpecial, c, value); break;
                default: break;
                }
            } else if (retryPass) {
                AlertError(code);
            } else if (code == BRENNICKUD_WRONG_LINE_TYPE) {
                // The line is set to the other kind: set it, then ask again.
                switch (ioType) {
                case BRENNICKUD_AIN:
                    // The order matters: channel 5 gives a line request for 5, then the input
                    // request again.
                    retries.push_back({BRENNICKUD_LINE_CONFIG, channel, kAnalogLine, 0, 0.0});
                    retries.push_back(own);
                    break;
                case BRENNICKUD_AIN_DIFF:
                    retries.push_back({BRENNICKUD_LINE_CONFIG, channel, kAnalogLine, 0, 0.0});
                    if (x1 < 32) retries.push_back({BRENNICKUD_LINE_CONFIG, x1, kAnalogLine, 0, 0.0});
                    retries.push_back(own);
                    break;
                case BRENNICKUD_DIGITAL_IN:
                case BRENNICKUD_DIGITAL_OUT:
                    retries.push_back({BRENNICKUD_LINE_CONFIG, channel, kDigitalLine, 0, 0.0});
                    retries.push_back(own);
                    break;
                default:
                    AlertError(code);
                    break;
                }
            } else if (code == BRENNICKUD_TRY_AGAIN) {
                tryAgain = true;
                retries.push_back(own);
            } else {
                AlertError(code);
            }
            code = GetNextResult(m_nHandle, &ioType, &channel, &value, &x1, &userData);
        }
        if (code != BRENNICKUD_NO_REQUESTS && code != BRENNICKUD_NO_MORE_RESULTS) {
            AlertError(code);
            // These codes open the unit anew; others only alert. m_nHandle may change here, so the
            // requests queued below use the new one.
            if ((code >= 1001 && code <= 1004) || code == 1007 || code == 1008) OpenUnderLock();
        }
        // Every pass hands its batch over, even an empty one.
        PluginHost().Store(*batch, 0);
    } catch (...) {
        return; // the batch goes; nothing reaches the program
    }
    // Queued ahead of the retries so that it runs before them.
    ClearRequests();
    if (retries.empty()) return;
    for (const SRetry& r : retries)
        AddRequest(m_nHandle, r.ioType, r.channel, r.value, r.x1, r.userData);
    // After wrong lines alone, the next pass is the last one. A single try-again result allows
    // more, up to kMaxPasses.
    ReadPass(!tryAgain);
}

void CBrennickDevice::ClearRequests() {
    std::lock_guard lock(m_lock);
    AddRequest(m_nHandle, kResetIOType, kResetChannel, 0.0, 0, 0.0);
}

// --- Connection events and the end ---------------------------------------------------------------

void CBrennickDevice::AlertError(int32_t code) {
    char text[BRENNICKUD_ERROR_TEXT_SIZE] = {};
    ErrorToString(code, text);
    text[BRENNICKUD_ERROR_TEXT_SIZE - 1] = 0;
    char alert[BRENNICKUD_ERROR_TEXT_SIZE + 96];
    // Device id 7, number 2 and code 1007 give "D0007:02:1007 Brennick Device #2 error: " and then
    // the driver's text.
    std::snprintf(alert, sizeof alert, "D%04d:%02d:%04d Brennick Device #%d error: %s", m_nDeviceId.load(),
                  m_nDeviceNumber, code, m_nDeviceNumber, text);
    PluginHost().Alert(alert);
}

void CBrennickDevice::AlertEvent(int32_t code, const char* what) {
    char alert[128];
    std::snprintf(alert, sizeof alert, "D%04d:%02d:%04d Brennick Device #%d %s", m_nDeviceId.load(),
                  m_nDeviceNumber, code, m_nDeviceNumber, what);
    PluginHost().Alert(alert);
}

// Takes no m_lock, so an event need not wait for a read pass to end. Exceptions stop here because
// the caller is the driver.
void CBrennickDevice::OnConnectionEvent(int64_t reason, intptr_t key) {
    try {
        const auto device = FindByKey(key);
        if (!device) return;
        if (reason == 1) device->AlertEvent(2000, "Disconnect");
        if (reason == 2) device->AlertEvent(2001, "Reconnect");
    } catch (...) {
    }
}

// Returns the channel number to use for the request. It takes no lock itself, so the caller has to
// hold m_lock: OnStreamData uses the same fields.
intptr_t CBrennickDevice::StreamRequest(int32_t ioType, intptr_t channel) {
    switch (ioType) {
    case BRENNICKUD_STREAM_ADD:
    case BRENNICKUD_STREAM_ADD_DIFF:
        StopStream();
        m_streamChannels.push_back(static_cast<uint8_t>(channel & 0xFF));
        // Channels 225 to 249 become 224, while the list keeps the number asked for: 230 is still
        // stored as 230.
        return channel > 224 && channel < 250 ? 224 : channel;
    case BRENNICKUD_STREAM_CLEAR:
        StopStream();
        m_streamChannels.clear();
        return channel;
    case BRENNICKUD_STREAM_START:
        StopStream();
        AddRequest(m_nHandle, BRENNICKUD_STREAM_CALLBACK, reinterpret_cast<intptr_t>(&CBrennickDevice::OnStreamData),
                   0.0, m_key, 0.0);
        m_bStreamStartPending = true;
        return 0;
    default:
        return channel;
    }
}

// Acts only after a start request has set the flag. The negated comparison also turns away a NaN
// rate. A rate of 1000 gives an interval of 0.001.
void CBrennickDevice::CompleteStreamStart(int32_t code, double scanRate) {
    if (!m_bStreamStartPending) return;
    m_bStreamStartPending = false;
    if (code != 0 || !(scanRate > 0.0)) return;
    m_dStreamTime = PluginHost().Clock();
    m_bStreamRunning = true;
    m_dScanInterval = 1.0 / scanRate;
}

// A negative scans reports an error. device is declared before the lock, so the mutex is released
// before the last reference to its unit can go.
void CBrennickDevice::OnStreamData(int64_t scans, intptr_t key) {
    try {
        const auto device = FindByKey(key);
        if (!device) return;
        std::lock_guard lock(device->m_lock);
        if (device->m_bClosed) return;
        if (scans < 0) {
            device->m_nStreamError = GetStreamError(device->m_nHandle);
            device->AlertError(device->m_nStreamError);
            return;
        }
        if (scans == 0 || !device->m_bStreamRunning) return;
        const size_t channels = device->m_streamChannels.size();
        std::vector<double> buffer(static_cast<size_t>(scans) * channels, 0.0);
        // One request carried out at once: a queued request run here would also carry out
        // (and lose) whatever the next read pass has queued.
        double read = static_cast<double>(scans);
        if (const int32_t rc = bGet(device->m_nHandle, BRENNICKUD_STREAM_DATA, -1, &read,
                                    reinterpret_cast<intptr_t>(buffer.data()))) {
            device->m_nStreamError = rc;
            return;
        }
        // The driver may deliver fewer scans than asked for; the clamp keeps the indexes below
        // inside buffer.
        const auto count = static_cast<size_t>(std::clamp(read, 0.0, static_cast<double>(scans)));
        for (size_t f = 0; f < channels; ++f) {
            CStreamData record;
            record.m_nDeviceId = device->m_nDeviceId.load();
            record.m_nDeviceNumber = static_cast<uint32_t>(device->m_nDeviceNumber);
            record.m_nIOType = kAtoD;
            record.m_nChannel = device->m_streamChannels[f];
            record.SetStartTime(device->m_dStreamTime);
            record.m_fInterval = static_cast<float>(device->m_dScanInterval);
            record.m_points.resize(count);
            // Scans lie one after another: with 3 channels, point 2 of channel 1 is at 1 + 2 * 3 =
            // 7.
            for (size_t k = 0; k < count; ++k)
                record.m_points[k] = static_cast<float>(buffer[f + k * channels]);
            PluginHost().Store(record, 1);
        }
        // Time moves by the points received, not by the clock: 500 scans at 0.001 add 0.5.
        device->m_dStreamTime += static_cast<double>(count) * device->m_dScanInterval;
    } catch (...) {
    }
}

// Clearing the flag makes OnStreamData drop a block still on its way. The stop is sent at once,
// not queued, and its result is ignored.
void CBrennickDevice::StopStream() {
    m_bStreamRunning = false;
    double value = 0.0;
    bGet(m_nHandle, BRENNICKUD_STREAM_STOP, 0, &value, 0);
}

// A second call does nothing more. The registry lock is released before m_lock is taken, so the
// two are not held together here.
void CBrennickDevice::Close() {
    {
        std::lock_guard lock(Registry().mutex);
        Registry().units.erase(m_key);
    }
    std::lock_guard lock(m_lock);
    if (m_bClosed) return;
    m_bClosed = true;
    StopStream();
    // Both callbacks are set to 0, and GoOne sends that now because ReadPass no longer runs once
    // m_bClosed is set.
    AddRequest(m_nHandle, BRENNICKUD_STREAM_CALLBACK, 0, 0.0, 0, 0.0);
    AddRequest(m_nHandle, BRENNICKUD_CONNECTION_CALLBACK, 0, 0.0, 0, 0.0);
    GoOne(m_nHandle);
}
