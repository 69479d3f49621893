// The simulated BD driver library: units that exist only in memory, with inputs tests
// choose, lines set analog or digital, queued requests carried out in order, codes
// injected on request, connection events on a thread of their own and a log of every
// call.
#include "platform/simulator_log.h"
#include "platform/brennickud/brennickud.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/brennickud/brennickud_sim.h"

#define BRENNICKUD_API extern "C" __attribute__((visibility("default")))

using namespace brennickud_sim;

namespace {

constexpr int32_t kFirstHandle = 1000;
constexpr double kDriverVersion = 3.15;
constexpr double kScanRate = 1000.0;
constexpr int32_t kNoStreamChannels = 1012;
constexpr int32_t kBadAddress = 1013;

struct SRequest {
    int32_t ioType = 0;
    intptr_t channel = 0;
    double value = 0.0;
    intptr_t x1 = 0;
    double userData = 0.0;
};

struct SResult {
    SRequest request;
    int32_t code = 0;
};

struct SUnit {
    int32_t deviceType = 0;
    int32_t connection = 0;
    std::string address;
    bool attached = true;
    bool open = false;
    std::map<int32_t, double> analog;
    std::map<int32_t, bool> digital;
    std::map<int32_t, bool> digitalLines; // lines set digital; the others are analog
    std::map<int32_t, double> outputs;
    std::map<int32_t, std::pair<int32_t, int32_t>> failures; // by I/O type: code, times left
    int32_t endCode = 0;
    std::vector<SRequest> queue;
    std::vector<SResult> results;
    size_t cursor = 0;
    int32_t endOfResults = BRENNICKUD_NO_MORE_RESULTS;
    BrennickudConnectionCallback connectionCallback = nullptr;
    intptr_t connectionObject = 0;
    BrennickudStreamCallback streamCallback = nullptr;
    intptr_t streamObject = 0;
    std::map<int32_t, double> settings; // configuration requests, by I/O type * 10000 + channel
    std::vector<int32_t> streamChannels;
    bool streaming = false;
    int64_t streamScans = 0; // scans delivered so far
    int64_t streamWaiting = 0; // scans announced and not yet read
    int32_t streamError = 0;
    std::array<double, 16> timers{};
    std::array<double, 16> counters{};
};

struct SState {
    std::mutex mutex;
    std::vector<SUnit> units;
    std::pair<int32_t, int32_t> openFailure{0, 0};
    CSimulatorLog log; // its waits also wake for a cleared stream or a raised limit
};

SState& State() {
    static SState state;
    return state;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void Enter(SState& s, const char* function, const std::string& arguments) {
    s.log.Append(function, arguments);
}

SUnit* UnitOf(SState& s, int32_t handle) {
    const int32_t index = handle - kFirstHandle;
    if (index < 0 || static_cast<size_t>(index) >= s.units.size()) return nullptr;
    SUnit& unit = s.units[static_cast<size_t>(index)];
    return unit.open && unit.attached ? &unit : nullptr;
}

bool LineAnalog(const SUnit& unit, intptr_t line) {
    auto it = unit.digitalLines.find(static_cast<int32_t>(line));
    return it == unit.digitalLines.end() || !it->second;
}

double AnalogValue(const SUnit& unit, intptr_t channel) {
    auto it = unit.analog.find(static_cast<int32_t>(channel));
    return it != unit.analog.end() ? it->second : 0.5 + static_cast<double>(channel);
}

// Carries out one request on the unit; the result's value replaces the request's.
SResult Execute(SUnit& unit, const SRequest& request) {
    SResult result{request, 0};
    auto failure = unit.failures.find(request.ioType);
    if (failure != unit.failures.end()) {
        result.code = failure->second.first;
        if (failure->second.second > 0 && --failure->second.second == 0) unit.failures.erase(failure);
        return result;
    }
    const auto line = static_cast<int32_t>(request.channel);
    switch (request.ioType) {
    case BRENNICKUD_AIN:
        if (!LineAnalog(unit, line)) result.code = BRENNICKUD_WRONG_LINE_TYPE;
        else result.request.value = AnalogValue(unit, line);
        break;
    case BRENNICKUD_AIN_DIFF:
        if (!LineAnalog(unit, line) || (request.x1 < 32 && !LineAnalog(unit, request.x1)))
            result.code = BRENNICKUD_WRONG_LINE_TYPE;
        else
            result.request.value = AnalogValue(unit, line) - (request.x1 < 32 ? AnalogValue(unit, request.x1) : 0.0);
        break;
    case BRENNICKUD_DAC:
        unit.outputs[line] = request.value;
        break;
    case BRENNICKUD_DIGITAL_IN:
        if (LineAnalog(unit, line)) result.code = BRENNICKUD_WRONG_LINE_TYPE;
        else result.request.value = unit.digital[line] ? 1.0 : 0.0;
        break;
    case BRENNICKUD_DIGITAL_OUT:
        if (LineAnalog(unit, line)) result.code = BRENNICKUD_WRONG_LINE_TYPE;
        else unit.digital[line] = request.value != 0.0;
        break;
    case BRENNICKUD_COUNTER:
        result.request.value = 100.0 + line;
        break;
    case BRENNICKUD_TIMER:
        result.request.value = 10.0 * line;
        break;
    case BRENNICKUD_LINE_CONFIG:
        unit.digitalLines[line] = request.value == 0.0;
        break;
    case BRENNICKUD_CONNECTION_CALLBACK:
        unit.connectionCallback = reinterpret_cast<BrennickudConnectionCallback>(request.channel);
        unit.connectionObject = request.x1;
        break;
    case BRENNICKUD_STREAM_CALLBACK:
        unit.streamCallback = reinterpret_cast<BrennickudStreamCallback>(request.channel);
        unit.streamObject = request.x1;
        break;
    case BRENNICKUD_STREAM_ADD:
    case BRENNICKUD_STREAM_ADD_DIFF:
        unit.streamChannels.push_back(line);
        break;
    case BRENNICKUD_STREAM_CLEAR:
        unit.streamChannels.clear();
        break;
    case BRENNICKUD_STREAM_START:
        if (unit.streamChannels.empty()) {
            result.code = kNoStreamChannels;
            break;
        }
        unit.streaming = true;
        unit.streamScans = unit.streamWaiting = 0;
        result.request.value = kScanRate;
        break;
    case BRENNICKUD_STREAM_STOP:
        unit.streaming = false;
        break;
    case BRENNICKUD_STREAM_DATA: {
        // The scans announced, at most as many as asked for, channel after channel.
        const auto wanted = static_cast<int64_t>(request.value);
        const int64_t scans = std::min(wanted, unit.streamWaiting);
        auto* buffer = reinterpret_cast<double*>(request.x1);
        const size_t channels = unit.streamChannels.size();
        for (int64_t k = 0; buffer && k < scans; ++k)
            for (size_t f = 0; f < channels; ++f)
                buffer[static_cast<size_t>(k) * channels + f] = 1000.0 * static_cast<double>(f) +
                                                                  static_cast<double>(unit.streamScans + k);
        unit.streamScans += scans;
        unit.streamWaiting -= scans;
        result.request.value = static_cast<double>(scans);
        break;
    }
    default:
        unit.settings[request.ioType * 10000 + line] = request.value;
        break;
    }
    return result;
}

std::string RequestText(int32_t handle, int32_t ioType, intptr_t channel, double value, intptr_t x1, double userData) {
    // Callback and buffer addresses differ from run to run: the log shows them as "*".
    const bool address = ioType == BRENNICKUD_CONNECTION_CALLBACK || ioType == BRENNICKUD_STREAM_CALLBACK;
    return std::to_string(handle) + "," + std::to_string(ioType) + "," +
           (address && channel ? std::string("*") : std::to_string(channel)) + "," + Number(value) + "," +
           (address || ioType == BRENNICKUD_STREAM_DATA ? std::string(x1 ? "*" : "0") : std::to_string(x1)) + "," +
           Number(userData);
}

const char* ErrorText(int32_t code) {
    switch (code) {
    case 0: return "No error";
    case BRENNICKUD_WRONG_LINE_TYPE: return "The line is set to the other kind";
    case BRENNICKUD_TRY_AGAIN: return "Request could not run now, try again";
    case 1001: return "Unit stopped answering";
    case 1002: return "Unit reset itself";
    case 1003: return "Communication failed";
    case 1004: return "Unit was disconnected";
    case BRENNICKUD_NO_REQUESTS: return "No requests to read";
    case BRENNICKUD_NO_MORE_RESULTS: return "No more results";
    case 1007: return "Unit handle went stale";
    case 1008: return "Unit needs to be opened again";
    case kNoSuchResult: return "No result for that request";
    case kNotFound: return "No unit found";
    case kBadHandle: return "Invalid handle";
    case kNoStreamChannels: return "No stream channels";
    case kBadAddress: return "Invalid address";
    default: return nullptr;
    }
}

int32_t NextResult(SUnit& unit, int32_t* ioType, int32_t* channel, double* value, intptr_t* x1, double* userData) {
    if (unit.cursor >= unit.results.size()) return unit.endOfResults;
    const SResult& result = unit.results[unit.cursor++];
    if (ioType) *ioType = result.request.ioType;
    if (channel) *channel = static_cast<int32_t>(result.request.channel);
    if (value) *value = result.request.value;
    if (x1) *x1 = result.request.x1;
    if (userData) *userData = result.request.userData;
    return result.code;
}

// Runs the unit's connection callback on a thread of the driver's, without the lock.
void ConnectionEvent(int index, bool attached) {
    SState& s = State();
    BrennickudConnectionCallback callback = nullptr;
    intptr_t object = 0;
    {
        std::lock_guard lock(s.mutex);
        if (index < 0 || static_cast<size_t>(index) >= s.units.size()) return;
        SUnit& unit = s.units[static_cast<size_t>(index)];
        unit.attached = attached;
        callback = unit.connectionCallback;
        object = unit.connectionObject;
    }
    if (!callback) return;
    std::thread driverThread([callback, object, attached] { callback(attached ? 2 : 1, object); });
    driverThread.join();
}

} // namespace

// --- The driver's calls ------------------------------------------------------------------------

BRENNICKUD_API int32_t OpenBrennick(int32_t deviceType, int32_t connectionType, const char* address,
                                    int32_t firstFound, int32_t* handle) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const std::string where = address ? address : "";
    Enter(s, "OpenBrennick",
          std::to_string(deviceType) + "," + std::to_string(connectionType) + ",\"" + where + "\"," +
              std::to_string(firstFound));
    if (handle) *handle = 0;
    if (s.openFailure.second != 0) {
        const int32_t code = s.openFailure.first;
        if (s.openFailure.second > 0) --s.openFailure.second;
        return code;
    }
    for (size_t i = 0; i < s.units.size(); ++i) {
        SUnit& unit = s.units[i];
        if (!unit.attached || unit.deviceType != deviceType) continue;
        const bool match = firstFound ? unit.connection == 1 : unit.connection == connectionType && unit.address == where;
        if (!match) continue;
        unit.open = true;
        if (handle) *handle = kFirstHandle + static_cast<int32_t>(i);
        return 0;
    }
    return kNotFound;
}

BRENNICKUD_API int32_t AddRequest(int32_t handle, int32_t ioType, intptr_t channel, double value, intptr_t x1,
                                  double userData) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "AddRequest", RequestText(handle, ioType, channel, value, x1, userData));
    SUnit* unit = UnitOf(s, handle);
    if (!unit) return kBadHandle;
    unit->queue.push_back({ioType, channel, value, x1, userData});
    return 0;
}

namespace {
int32_t GoOneUnderLock(SUnit& unit) {
    unit.results.clear();
    unit.cursor = 0;
    for (const SRequest& request : unit.queue)
        unit.results.push_back(Execute(unit, request));
    unit.queue.clear();
    unit.endOfResults = unit.endCode ? unit.endCode
                                     : unit.results.empty() ? BRENNICKUD_NO_REQUESTS : BRENNICKUD_NO_MORE_RESULTS;
    unit.endCode = 0;
    return 0;
}
} // namespace

BRENNICKUD_API int32_t Go(void) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "Go", "");
    for (SUnit& unit : s.units)
        if (unit.open && unit.attached) GoOneUnderLock(unit);
    return 0;
}

BRENNICKUD_API int32_t GoOne(int32_t handle) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "GoOne", std::to_string(handle));
    SUnit* unit = UnitOf(s, handle);
    return unit ? GoOneUnderLock(*unit) : kBadHandle;
}

BRENNICKUD_API int32_t GetResult(int32_t handle, int32_t ioType, int32_t channel, double* value) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "GetResult", std::to_string(handle) + "," + std::to_string(ioType) + "," + std::to_string(channel));
    SUnit* unit = UnitOf(s, handle);
    if (!unit) return kBadHandle;
    for (const SResult& result : unit->results)
        if (result.request.ioType == ioType && result.request.channel == channel) {
            if (value) *value = result.request.value;
            return result.code;
        }
    return kNoSuchResult;
}

BRENNICKUD_API int32_t GetFirstResult(int32_t handle, int32_t* ioType, int32_t* channel, double* value, intptr_t* x1,
                                      double* userData) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "GetFirstResult", std::to_string(handle));
    SUnit* unit = UnitOf(s, handle);
    if (!unit) return kBadHandle;
    unit->cursor = 0;
    return NextResult(*unit, ioType, channel, value, x1, userData);
}

BRENNICKUD_API int32_t GetNextResult(int32_t handle, int32_t* ioType, int32_t* channel, double* value, intptr_t* x1,
                                     double* userData) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "GetNextResult", std::to_string(handle));
    SUnit* unit = UnitOf(s, handle);
    return unit ? NextResult(*unit, ioType, channel, value, x1, userData) : kBadHandle;
}

BRENNICKUD_API int32_t bGet(int32_t handle, int32_t ioType, intptr_t channel, double* value, intptr_t x1) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "bGet", RequestText(handle, ioType, channel, value ? *value : 0.0, x1, 0.0));
    SUnit* unit = UnitOf(s, handle);
    if (!unit) return kBadHandle;
    const SResult result = Execute(*unit, {ioType, channel, value ? *value : 0.0, x1, 0.0});
    if (value && result.code == 0) *value = result.request.value;
    return result.code;
}

BRENNICKUD_API int32_t bPut(int32_t handle, int32_t ioType, intptr_t channel, double value, intptr_t x1) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "bPut", RequestText(handle, ioType, channel, value, x1, 0.0));
    SUnit* unit = UnitOf(s, handle);
    if (!unit) return kBadHandle;
    return Execute(*unit, {ioType, channel, value, x1, 0.0}).code;
}

BRENNICKUD_API int32_t GetStreamError(int32_t handle) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "GetStreamError", std::to_string(handle));
    const SUnit* unit = UnitOf(s, handle);
    return unit ? unit->streamError : kBadHandle;
}

BRENNICKUD_API void ErrorToString(int32_t code, char* text) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "ErrorToString", std::to_string(code));
    if (!text) return;
    if (const char* known = ErrorText(code))
        std::snprintf(text, BRENNICKUD_ERROR_TEXT_SIZE, "%s", known);
    else
        std::snprintf(text, BRENNICKUD_ERROR_TEXT_SIZE, "Unknown error %d", code);
}

BRENNICKUD_API double GetDriverVersion(void) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "GetDriverVersion", "");
    return kDriverVersion;
}

BRENNICKUD_API int32_t StringToConstant(const char* name) {
    static const std::map<std::string, int32_t> kConstants = {
        {"AnalogInput", BRENNICKUD_AIN},        {"AnalogOutput", BRENNICKUD_DAC},
        {"DigitalInput", BRENNICKUD_DIGITAL_IN}, {"DigitalOutput", BRENNICKUD_DIGITAL_OUT},
        {"Counter", BRENNICKUD_COUNTER},        {"Timer", BRENNICKUD_TIMER},
        {"StreamStart", BRENNICKUD_STREAM_START}, {"StreamStop", BRENNICKUD_STREAM_STOP},
    };
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const std::string text = name ? name : "";
    Enter(s, "StringToConstant", "\"" + text + "\"");
    auto it = kConstants.find(text);
    return it != kConstants.end() ? it->second : -1;
}

BRENNICKUD_API int32_t GetNextError(int32_t handle, int32_t* ioType, int32_t* channel) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "GetNextError", std::to_string(handle));
    SUnit* unit = UnitOf(s, handle);
    if (!unit) return kBadHandle;
    while (unit->cursor < unit->results.size()) {
        const SResult& result = unit->results[unit->cursor++];
        if (result.code == 0) continue;
        if (ioType) *ioType = result.request.ioType;
        if (channel) *channel = static_cast<int32_t>(result.request.channel);
        return result.code;
    }
    return 0;
}

BRENNICKUD_API int32_t ResetBrennick(int32_t handle) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "ResetBrennick", std::to_string(handle));
    return UnitOf(s, handle) ? 0 : kBadHandle;
}

namespace {
// One request of a single call, carried out at once.
int32_t Single(SState& s, int32_t handle, int32_t ioType, int32_t channel, double* value, intptr_t x1 = 0) {
    SUnit* unit = UnitOf(s, handle);
    if (!unit) return kBadHandle;
    const SResult result = Execute(*unit, {ioType, channel, value ? *value : 0.0, x1, 0.0});
    if (value && result.code == 0) *value = result.request.value;
    return result.code;
}
} // namespace

BRENNICKUD_API int32_t bAIN(int32_t handle, int32_t channelP, int32_t channelN, double* value, int32_t range,
                            int32_t resolution, int32_t settling, int32_t binary, int32_t reserved1,
                            int32_t reserved2) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "bAIN",
          std::to_string(handle) + "," + std::to_string(channelP) + "," + std::to_string(channelN) + "," +
              std::to_string(range) + "," + std::to_string(resolution) + "," + std::to_string(settling) + "," +
              std::to_string(binary) + "," + std::to_string(reserved1) + "," + std::to_string(reserved2));
    return Single(s, handle, channelN >= 0 && channelN < 32 ? BRENNICKUD_AIN_DIFF : BRENNICKUD_AIN, channelP, value,
                  channelN >= 0 && channelN < 32 ? channelN : 199);
}

BRENNICKUD_API int32_t bDAC(int32_t handle, int32_t channel, double voltage, int32_t binary, int32_t reserved1,
                            int32_t reserved2) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "bDAC",
          std::to_string(handle) + "," + std::to_string(channel) + "," + Number(voltage) + "," +
              std::to_string(binary) + "," + std::to_string(reserved1) + "," + std::to_string(reserved2));
    return Single(s, handle, BRENNICKUD_DAC, channel, &voltage);
}

BRENNICKUD_API int32_t bDI(int32_t handle, int32_t channel, int32_t* state) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "bDI", std::to_string(handle) + "," + std::to_string(channel));
    double value = 0.0;
    const int32_t rc = Single(s, handle, BRENNICKUD_DIGITAL_IN, channel, &value);
    if (state && rc == 0) *state = value != 0.0 ? 1 : 0;
    return rc;
}

BRENNICKUD_API int32_t bDO(int32_t handle, int32_t channel, int32_t state) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "bDO", std::to_string(handle) + "," + std::to_string(channel) + "," + std::to_string(state));
    double value = state;
    return Single(s, handle, BRENNICKUD_DIGITAL_OUT, channel, &value);
}

namespace {
std::string Joined16(const int32_t* values) {
    std::string text = "[";
    for (int i = 0; i < 16; ++i)
        text += (i ? "," : "") + std::to_string(values ? values[i] : 0);
    return text + "]";
}
} // namespace

BRENNICKUD_API int32_t bTCConfig(int32_t handle, const int32_t* enableTimers, const int32_t* enableCounters,
                                 int32_t pinOffset, int32_t clockBase, int32_t clockDivisor, const int32_t* modes,
                                 const double* values, int32_t reserved1, int32_t reserved2) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "bTCConfig",
          std::to_string(handle) + "," + Joined16(enableTimers) + "," + Joined16(enableCounters) + "," +
              std::to_string(pinOffset) + "," + std::to_string(clockBase) + "," + std::to_string(clockDivisor) +
              "," + Joined16(modes) + "," + std::to_string(reserved1) + "," + std::to_string(reserved2));
    SUnit* unit = UnitOf(s, handle);
    if (!unit) return kBadHandle;
    for (int i = 0; values && i < 16; ++i)
        unit->timers[static_cast<size_t>(i)] = values[i];
    return 0;
}

BRENNICKUD_API int32_t bTCValues(int32_t handle, const int32_t* readTimers, const int32_t* updateResetTimers,
                                 const int32_t* readCounters, const int32_t* resetCounters, double* timerValues,
                                 double* counterValues, int32_t reserved1, int32_t reserved2) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "bTCValues",
          std::to_string(handle) + "," + Joined16(readTimers) + "," + Joined16(updateResetTimers) + "," +
              Joined16(readCounters) + "," + Joined16(resetCounters) + "," + std::to_string(reserved1) + "," +
              std::to_string(reserved2));
    SUnit* unit = UnitOf(s, handle);
    if (!unit) return kBadHandle;
    // Timer i counts up from its configured value; counter i reads 100 + i.
    for (int i = 0; i < 16; ++i) {
        const auto k = static_cast<size_t>(i);
        if (timerValues) timerValues[i] = readTimers && readTimers[i] ? unit->timers[k] + i : 0.0;
        if (counterValues) counterValues[i] = readCounters && readCounters[i] ? 100.0 + i : 0.0;
    }
    return 0;
}

BRENNICKUD_API int32_t DoubleToStringAddress(double number, char* text, int32_t hexDot) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    Enter(s, "DoubleToStringAddress", Number(number) + "," + std::to_string(hexDot));
    if (!text || !(number >= 0.0) || number > 4294967295.0) return kBadAddress;
    const auto address = static_cast<uint32_t>(number);
    std::snprintf(text, 25, hexDot ? "%X.%X.%X.%X" : "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFFu,
                  (address >> 8) & 0xFFu, address & 0xFFu);
    return 0;
}

BRENNICKUD_API int32_t StringToDoubleAddress(const char* text, double* number, int32_t hexDot) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const std::string given = text ? text : "";
    Enter(s, "StringToDoubleAddress", "\"" + given + "\"," + std::to_string(hexDot));
    unsigned parts[4] = {};
    char end = 0;
    if (!number || std::sscanf(given.c_str(), hexDot ? "%x.%x.%x.%x%c" : "%u.%u.%u.%u%c", &parts[0], &parts[1],
                               &parts[2], &parts[3], &end) != 4)
        return kBadAddress;
    double value = 0.0;
    for (unsigned part : parts) {
        if (part > 255) return kBadAddress;
        value = value * 256.0 + part;
    }
    *number = value;
    return 0;
}

// --- What tests set and see ----------------------------------------------------------------------

namespace brennickud_sim {

namespace {
SUnit* Unit(SState& s, int index) {
    return index >= 0 && static_cast<size_t>(index) < s.units.size() ? &s.units[static_cast<size_t>(index)] : nullptr;
}
} // namespace

void Reset() {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.units.clear();
    s.openFailure = {0, 0};
    s.log.Clear();
}

int AddUnit(int32_t deviceType, int32_t connection, const std::string& address) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    SUnit unit;
    unit.deviceType = deviceType;
    unit.connection = connection;
    unit.address = address;
    s.units.push_back(std::move(unit));
    return static_cast<int>(s.units.size()) - 1;
}

void SetAnalog(int unit, int32_t channel, double value) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (SUnit* u = Unit(s, unit)) u->analog[channel] = value;
}

void SetDigital(int unit, int32_t channel, bool state) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (SUnit* u = Unit(s, unit)) u->digital[channel] = state;
}

void SetLineAnalog(int unit, int32_t line, bool analog) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (SUnit* u = Unit(s, unit)) u->digitalLines[line] = !analog;
}

bool IsLineAnalog(int unit, int32_t line) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const SUnit* u = Unit(s, unit);
    return u && LineAnalog(*u, line);
}

void FailRequests(int unit, int32_t ioType, int32_t code, int32_t times) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (SUnit* u = Unit(s, unit)) u->failures[ioType] = {code, times};
}

void EndResultsWith(int unit, int32_t code) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (SUnit* u = Unit(s, unit)) u->endCode = code;
}

void FailOpens(int32_t code, int32_t times) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.openFailure = {code, times};
}

void Disconnect(int unit) { ConnectionEvent(unit, false); }
void Reconnect(int unit) { ConnectionEvent(unit, true); }

void DeliverStreamScans(int unit, int64_t scans) {
    SState& s = State();
    BrennickudStreamCallback callback = nullptr;
    intptr_t object = 0;
    {
        std::lock_guard lock(s.mutex);
        SUnit* u = Unit(s, unit);
        if (!u || !u->streaming) return;
        if (scans > 0) u->streamWaiting += scans;
        callback = u->streamCallback;
        object = u->streamObject;
    }
    if (!callback) return;
    std::thread driverThread([callback, object, scans] { callback(scans, object); });
    driverThread.join();
}

void SetStreamError(int unit, int32_t code) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (SUnit* u = Unit(s, unit)) u->streamError = code;
}

std::vector<int32_t> StreamChannels(int unit) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const SUnit* u = Unit(s, unit);
    return u ? u->streamChannels : std::vector<int32_t>{};
}

double AnalogOutput(int unit, int32_t channel) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const SUnit* u = Unit(s, unit);
    if (!u) return 0.0;
    auto it = u->outputs.find(channel);
    return it != u->outputs.end() ? it->second : 0.0;
}

std::vector<std::string> Log() {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    return s.log.Copy();
}

std::vector<std::string> TakeLog() {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    return s.log.Take();
}

bool WaitForCalls(const std::string& function, size_t count, std::chrono::milliseconds timeout) {
    SState& s = State();
    std::unique_lock lock(s.mutex);
    return s.log.WaitForCalls(lock, function, count, timeout);
}

} // namespace brennickud_sim
