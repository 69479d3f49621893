// The simulated B12 driver library: units that exist only in memory, with inputs that
// tests choose, outputs that are remembered, streams paced by the clock at their scan
// rate, failures on request and a log of every call.
#include "platform/simulator_log.h"
#include "platform/brennickuw/brennickuw.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/brennickuw/brennickuw_sim.h"

// C linkage keeps the plain function names that callers look up, and default visibility exports
// them even when the library is built with hidden symbols.
#define BRENNICKUW_API extern "C" __attribute__((visibility("default")))

using namespace brennickuw_sim;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kChannelCount = 12; // 8 single-ended inputs, then 4 differential
constexpr int32_t kBadScanRate = 9;
constexpr int32_t kBadFrequency = 10;
constexpr float kDriverVersion = 1.10f;
constexpr float kFirmwareVersion = 1.05f;

// One unit's continuous scan. Scans are numbered from 0 at each start, apart from the unit's
// scanIndex, and nothing is produced in the background: a read works out from the start time and
// the rate which scans are due.
struct SStream {
    bool running = false;
    int32_t channelCount = 0;
    int32_t channels[4] = {};
    float rate = 0.0f;
    bool counter = false;
    uint32_t counterAtStart = 0;
    Clock::time_point start;
    // Scans handed out so far, which is also the number of the next scan to return.
    int64_t delivered = 0;
    uint64_t generation = 0; // changes at every start and clear, so a waiting read sees a clear
};

// One simulated unit. It is found by localId, or by serial in the calls that change the ID.
struct SUnit {
    int32_t serial = 0;
    int32_t localId = 0;
    // The ID given by LocalID. It stays without effect until ReEnum copies it to localId.
    int32_t pendingId = 0;
    // The scan that the next sample or burst starts from. The digital calls read the IO lines at
    // this scan without moving it.
    int64_t scanIndex = 0;
    SUnitOutputs outputs;
    SStream stream;
};

// Everything the simulator knows, shared by the driver calls and the test functions. Each of them
// holds the mutex while it touches a member, and a waiting read gives it up only during the wait.
struct SState {
    SState() { AttachDefaultUnit(); }

    std::mutex mutex;
    std::vector<SUnit> units;
    SWaveform waveforms[kChannelCount];
    std::vector<uint32_t> ioPattern;
    uint32_t dInputs = 0;
    uint32_t counterStep = 0;
    float degreesC = 0.0f, humidity = 0.0f;
    // Scans a stream may deliver, counted from its start; a negative value means no limit.
    int64_t scanLimit = -1;
    // The transparent std::less<> lets Enter look up a C string without building a std::string.
    std::map<std::string, std::pair<int32_t, int32_t>, std::less<>> failures; // code, times left
    CSimulatorLog log; // its waits also wake for a cleared stream or a raised limit

    void AttachDefaultUnit() {
        // Replaces the whole list, so added units and running streams go too. The unit left has
        // local ID 0 and no stream.
        units.assign(1, SUnit{});
        units[0].serial = 100001;
    }

    // The caller must hold the mutex, because the members change one by one and a driver call must
    // not see half of them reset.
    void ResetUnderLock() {
        AttachDefaultUnit(); // a read waiting on a replaced unit finds its stream cleared
        for (SWaveform& waveform : waveforms)
            waveform = SWaveform{};
        ioPattern.clear();
        dInputs = 0;
        counterStep = 0;
        degreesC = humidity = 0.0f;
        scanLimit = -1;
        failures.clear();
        log.Clear();
        // Wakes waiting reads so that they look their unit up again now and not at their timeout.
        log.NotifyAll();
    }
};

// The state is built at the first call, from whichever thread that comes, and then lives as long
// as the library. Settings therefore carry over from one test to the next unless Reset is called.
SState& State() {
    static SState state;
    return state;
}

// --- Under the state's lock ----------------------------------------------------------------

std::string Join(const int32_t* values, int32_t count) {
    std::string text = "[";
    for (int32_t i = 0; i < count; ++i) {
        if (i) text += ",";
        text += std::to_string(values[i]);
    }
    return text + "]";
}

// %g gives a short text with up to six significant digits, so 0.1f is logged as 0.1 and 1000.0f as
// 1000.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Logs the call and answers the failure injected for it, or 0.
int32_t Enter(SState& s, const char* function, const std::string& arguments) {
    // Logging comes first, so a call that is made to fail still shows in the log.
    s.log.Append(function, arguments);
    auto it = s.failures.find(function);
    if (it == s.failures.end()) return 0;
    const int32_t code = it->second.first;
    // A positive count runs down and the entry goes at zero: with a count of 2, two calls fail and
    // the third works. A negative count is never lowered, so that failure stays until Fail or
    // Reset removes it.
    if (it->second.second > 0 && --it->second.second == 0) s.failures.erase(it);
    return code;
}

// Finds a unit by local ID, with -1 for the first in the list. If two units share an ID, the one
// added first wins. The pointer goes into the vector, so it must not be kept across a wait, during
// which units can be added or replaced.
SUnit* FindUnit(SState& s, int32_t id) {
    if (id == -1) return s.units.empty() ? nullptr : &s.units.front();
    for (SUnit& unit : s.units)
        if (unit.localId == id) return &unit;
    return nullptr;
}

// The unit a call addresses, with its local ID written back.
SUnit* Address(SState& s, int32_t* unitId) {
    if (!unitId) return nullptr;
    SUnit* unit = FindUnit(s, *unitId);
    // Callers that passed -1 learn the real ID here, even if the call later fails on another
    // argument.
    if (unit) *unitId = unit->localId;
    return unit;
}

// The arguments every scan call starts with, as the log shows them.
std::string ScanArguments(const int32_t* unitId, int32_t demo, int32_t ioState, int32_t updateIO, int32_t ledOn,
                          int32_t channelCount, const int32_t* channels, const int32_t* gains) {
    // The arrays are read only if the count is 1 to 4 and both pointers are set, since this runs
    // before the arguments are validated. Otherwise the log shows ?,? in their place. Two channels
    // 0 and 1 with gains 0 end the text with 2,[0,1],[0,0].
    const bool shaped = channels && gains && channelCount >= 1 && channelCount <= 4;
    return std::to_string(unitId ? *unitId : 0) + "," + std::to_string(demo) + "," + std::to_string(ioState) + "," +
           std::to_string(updateIO) + "," + std::to_string(ledOn) + "," + std::to_string(channelCount) + "," +
           (shaped ? Join(channels, channelCount) + "," + Join(gains, channelCount) : std::string("?,?"));
}

// Accepts 1 to 4 channels numbered 0 to 11 and gain codes 0 to 7. A null gain list passes, a null
// channel list does not. Voltage relies on this check, as it indexes the waveforms without one of
// its own.
bool ValidChannels(int32_t count, const int32_t* channels, const int32_t* gains) {
    if (count < 1 || count > 4 || !channels) return false;
    for (int32_t k = 0; k < count; ++k) {
        if (channels[k] < 0 || channels[k] >= kChannelCount) return false;
        if (gains && (gains[k] < 0 || gains[k] > 7)) return false;
    }
    return true;
}

// The input is a pure function of the scan number, so tests can predict each value. With offset 1,
// slope 0.5 and period 4, scan 6 falls on step 2 and gives 2.0 V. Without a positive period the
// ramp never starts over.
float Voltage(const SState& s, int32_t channel, int64_t scan) {
    const SWaveform& w = s.waveforms[channel];
    const int64_t m = w.period > 0 ? scan % w.period : scan;
    return static_cast<float>(w.offset + w.slope * static_cast<double>(m));
}

// Output lines read back what was written and input lines follow the pattern, which repeats over
// the scans; an empty pattern reads as 0. With written states 0101, directions 0011 and inputs
// 1100, the outputs give 0001, the inputs 1100 and the result is 1101.
uint32_t IOStates(const SState& s, const SUnit& unit, int64_t scan) {
    const uint32_t inputs = s.ioPattern.empty() ? 0u : s.ioPattern[static_cast<size_t>(scan) % s.ioPattern.size()];
    const SUnitOutputs& o = unit.outputs;
    return ((o.ioStates & o.ioDirections) | (inputs & ~o.ioDirections)) & 0xFu;
}

// The same mix as IOStates for the 16 D lines, except that their inputs do not change with the
// scan.
uint32_t DStates(const SState& s, const SUnit& unit) {
    const SUnitOutputs& o = unit.outputs;
    return ((o.dStates & o.dDirections) | (s.dInputs & ~o.dDirections)) & 0xFFFFu;
}

// Null for an unknown code tells GetErrorString to write a text with the number in it.
const char* ErrorText(int32_t code) {
    switch (code) {
    case 0: return "No error";
    case kStreamCleared: return "Stream read ended by a clear";
    case kUnitNotFound: return "No unit with that local ID";
    case kBadChannels: return "Invalid channel count or number";
    case kBadScanCount: return "Invalid number of scans";
    case kStreamRunning: return "A stream is already running";
    case kNoStream: return "No stream is running";
    case kReadTimeout: return "Timed out waiting for scans";
    case kBadGain: return "Invalid gain code";
    case kBadScanRate: return "Invalid scan rate";
    case kBadFrequency: return "Invalid pulse frequency";
    default: return nullptr;
    }
}

} // namespace

// --- The driver's calls ------------------------------------------------------------------------

BRENNICKUW_API int32_t AISample(int32_t* unitId, int32_t demo, int32_t* ioState, int32_t updateIO, int32_t ledOn,
                                int32_t channelCount, const int32_t* channels, const int32_t* gains,
                                int32_t disableCal, int32_t* overVoltage, float* voltages) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(s, "AISample",
                                 ScanArguments(unitId, demo, ioState ? *ioState : 0, updateIO, ledOn, channelCount,
                                               channels, gains) +
                                     "," + std::to_string(disableCal));
    // An injected failure ends the call before any unit is looked up or changed, as in the other
    // calls.
    if (failed) return failed;
    SUnit* unit = Address(s, unitId);
    if (!unit) return kUnitNotFound;
    if (!ValidChannels(channelCount, channels, gains) || !ioState || !voltages) return kBadChannels;
    // The update turns all four IO lines into outputs. It has to come before the read below, so
    // that the states returned are the ones just written.
    if (updateIO) {
        unit->outputs.ioStates = static_cast<uint32_t>(*ioState) & 0xFu;
        unit->outputs.ioDirections = 0xFu;
    }
    // All four floats are written whatever the channel count, so the caller's buffer must hold
    // four; the places past the count get 0.
    for (int32_t k = 0; k < 4; ++k)
        voltages[k] = k < channelCount ? Voltage(s, channels[k], unit->scanIndex) : 0.0f;
    *ioState = static_cast<int32_t>(IOStates(s, *unit, unit->scanIndex));
    if (overVoltage) *overVoltage = 0;
    unit->outputs.led = ledOn;
    // Each successful sample moves one scan on, so repeated calls walk along the waveforms and the
    // IO pattern.
    ++unit->scanIndex;
    return 0;
}

BRENNICKUW_API int32_t AIBurst(int32_t* unitId, int32_t demo, int32_t ioState, int32_t updateIO, int32_t ledOn,
                               int32_t channelCount, const int32_t* channels, const int32_t* gains, float* scanRate,
                               int32_t disableCal, int32_t triggerLine, int32_t triggerState, int32_t scanCount,
                               int32_t timeout, float (*voltages)[4], int32_t* ioStates, int32_t* overVoltage,
                               int32_t transferMode) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(
        s, "AIBurst",
        ScanArguments(unitId, demo, ioState, updateIO, ledOn, channelCount, channels, gains) + "," + Number(scanRate ? *scanRate : 0.0f) + "," + std::to_string(disableCal) + "," +
            std::to_string(triggerLine) + "," + std::to_string(triggerState) + "," + std::to_string(scanCount) +
            "," + std::to_string(timeout) + "," + std::to_string(transferMode));
    if (failed) return failed;
    SUnit* unit = Address(s, unitId);
    if (!unit) return kUnitNotFound;
    if (!ValidChannels(channelCount, channels, gains)) return kBadChannels;
    if (scanCount < 1 || scanCount > BRENNICKUW_MAX_SCANS || !voltages || !ioStates) return kBadScanCount;
    // Written as a negated comparison so that NaN is refused too, along with zero and negative
    // rates.
    if (!scanRate || !(*scanRate > 0.0f) || !std::isfinite(*scanRate)) return kBadScanRate;
    // A trigger line holds the burst until the line is in the trigger state, for at most
    // the timeout's worth of scans.
    int64_t first = unit->scanIndex;
    if (triggerLine >= 1 && triggerLine <= 4) {
        // The last scan that may still trigger: from scan 0 at 100 scans per second and a timeout
        // of 2 it is scan 200. A negative timeout counts as 0.
        const int64_t bound = first + static_cast<int64_t>(*scanRate) * std::max(timeout, 0);
        const uint32_t bit = 1u << (triggerLine - 1);
        while (((IOStates(s, *unit, first) & bit) != 0) != (triggerState != 0)) {
            // Only the local scan number has moved, so after a timeout the unit is still where it
            // was before the call.
            if (++first > bound) return kReadTimeout;
        }
    }
    for (int32_t j = 0; j < scanCount; ++j) {
        for (int32_t k = 0; k < 4; ++k)
            voltages[j][k] = k < channelCount ? Voltage(s, channels[k], first + j) : 0.0f;
        ioStates[j] = static_cast<int32_t>(IOStates(s, *unit, first + j));
    }
    if (overVoltage) *overVoltage = 0;
    unit->outputs.led = ledOn;
    // Scans skipped while waiting for the trigger count as used: a burst of 3 that began at scan 2
    // leaves the unit at scan 5.
    unit->scanIndex = first + scanCount;
    return 0;
}

BRENNICKUW_API int32_t AIStreamStart(int32_t* unitId, int32_t demo, int32_t ioState, int32_t updateIO,
                                     int32_t ledOn, int32_t channelCount, const int32_t* channels,
                                     const int32_t* gains, float* scanRate, int32_t disableCal, int32_t reserved,
                                     int32_t readCount) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(
        s, "AIStreamStart",
        ScanArguments(unitId, demo, ioState, updateIO, ledOn, channelCount, channels, gains) + "," + Number(scanRate ? *scanRate : 0.0f) + "," + std::to_string(disableCal) + "," +
            std::to_string(reserved) + "," + std::to_string(readCount));
    if (failed) return failed;
    SUnit* unit = Address(s, unitId);
    if (!unit) return kUnitNotFound;
    // A second start is refused and the running stream is left as it is; AIStreamClear has to come
    // first.
    if (unit->stream.running) return kStreamRunning;
    if (!ValidChannels(channelCount, channels, gains)) return kBadChannels;
    if (!scanRate || !(*scanRate > 0.0f) || !std::isfinite(*scanRate)) return kBadScanRate;
    SStream& stream = unit->stream;
    stream.running = true;
    stream.channelCount = channelCount;
    // The numbers are copied because reads need them after this call has returned. The channel
    // check above keeps the count within the four places.
    std::copy(channels, channels + channelCount, stream.channels);
    stream.rate = *scanRate;
    stream.counter = readCount != 0;
    // Fixes the counter's base, so later Counter or AOUpdate calls do not disturb the values in
    // the stream.
    stream.counterAtStart = unit->outputs.counter;
    stream.start = Clock::now();
    stream.delivered = 0;
    // Marks this as a new stream, so a read still waiting on an earlier one ends and does not take
    // scans from this one.
    ++stream.generation;
    unit->outputs.led = ledOn;
    return 0;
}

BRENNICKUW_API int32_t AIStreamRead(int32_t unitId, int32_t scanCount, int32_t timeout, float (*voltages)[4],
                                    int32_t* ioStates, int32_t* reserved, int32_t* backlog, int32_t* overVoltage) {
    SState& s = State();
    // A unique_lock, since the wait below must release the mutex; otherwise no clear, reset or
    // raised limit could get in to end it.
    std::unique_lock lock(s.mutex);
    const int32_t failed = Enter(s, "AIStreamRead",
                                 std::to_string(unitId) + "," + std::to_string(scanCount) + "," + std::to_string(timeout));
    if (failed) return failed;
    SUnit* unit = FindUnit(s, unitId);
    if (!unit) return kUnitNotFound;
    if (!unit->stream.running) return kNoStream;
    if (scanCount < 1 || scanCount > BRENNICKUW_MAX_SCANS || !voltages || !ioStates) return kBadScanCount;
    const uint64_t generation = unit->stream.generation;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(std::max(timeout, 0));
    // The unit may be detached (units replaced by Reset) while this read waits: look it
    // up again after every wait.
    for (;;) {
        unit = FindUnit(s, unitId);
        // A stream that was cleared and started again runs, but under another generation, so the
        // old read still ends.
        if (!unit || !unit->stream.running || unit->stream.generation != generation) return kStreamCleared;
        const SStream& stream = unit->stream;
        const int64_t needed = stream.delivered + scanCount;
        // The limit holds back the whole read, not a part of it: with a limit of 100 and 90 scans
        // delivered, a read of 20 waits while a read of 10 goes through.
        const bool stalled = s.scanLimit >= 0 && needed > s.scanLimit;
        // The due time is counted from the stream's start and not from the last read, so delays do
        // not add up and a late reader catches up at once. At 100 scans per second with 50
        // delivered, a read of 25 is ready 0.75 s after the start.
        const auto ready = stream.start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(static_cast<double>(needed) / stream.rate));
        const Clock::time_point now = Clock::now();
        // Tested before the timeout, so a read with timeout 0 still gets scans that are already
        // due.
        if (!stalled && now >= ready) break;
        if (now >= giveUp) return kReadTimeout;
        // A stalled stream may be past its due time, and waiting until then would return at once
        // and spin, so it sleeps to the timeout or until it is notified. An early wake does no
        // harm, as the loop checks everything again.
        s.log.Changed().wait_until(lock, stalled ? giveUp : std::min(ready, giveUp));
    }
    SStream& stream = unit->stream;
    for (int32_t j = 0; j < scanCount; ++j) {
        const int64_t scan = stream.delivered + j;
        // The counter rises by a fixed step per scan and wraps at 32 bits: starting at 10 with
        // step 3, scan 4 carries 22.
        const uint32_t count = stream.counterAtStart + s.counterStep * static_cast<uint32_t>(scan);
        for (int32_t k = 0; k < 4; ++k) {
            float value = 0.0f;
            // The counter is split into 12, 12 and 8 bits, each small enough for a float to hold
            // exactly. 0x12345678 gives 0x678, 0x345 and 0x12 in places 1 to 3, whatever channels
            // were asked for there; place 0 keeps its voltage.
            if (stream.counter && k >= 1)
                value = static_cast<float>(k == 1 ? count & 0xFFFu : k == 2 ? (count >> 12) & 0xFFFu : count >> 24);
            else if (k < stream.channelCount)
                value = Voltage(s, stream.channels[k], scan);
            voltages[j][k] = value;
        }
        ioStates[j] = static_cast<int32_t>(IOStates(s, *unit, scan));
    }
    // Moved on only by a successful read, so after a timeout the next read gets the same scans.
    stream.delivered += scanCount;
    if (reserved) *reserved = 0;
    if (backlog) *backlog = 0;
    if (overVoltage) *overVoltage = 0;
    return 0;
}

BRENNICKUW_API int32_t AIStreamClear(int32_t unitId) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(s, "AIStreamClear", std::to_string(unitId));
    if (failed) return failed;
    SUnit* unit = FindUnit(s, unitId);
    if (!unit) return kUnitNotFound;
    unit->stream.running = false;
    // Lets a waiting read see the clear even if a new stream starts before it wakes. Clearing a
    // unit that has no stream also succeeds.
    ++unit->stream.generation;
    s.log.NotifyAll();
    return 0;
}

BRENNICKUW_API int32_t AOUpdate(int32_t* unitId, int32_t demo, int32_t dDirections, int32_t ioDirections,
                                int32_t* dStates, int32_t* ioStates, int32_t updateDigital, int32_t resetCounter,
                                uint32_t* count, float output0, float output1) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed =
        Enter(s, "AOUpdate",
              std::to_string(unitId ? *unitId : 0) + "," + std::to_string(demo) + "," + std::to_string(dDirections) +
                  "," + std::to_string(ioDirections) + "," + std::to_string(dStates ? *dStates : 0) + "," +
                  std::to_string(ioStates ? *ioStates : 0) + "," + std::to_string(updateDigital) + "," +
                  std::to_string(resetCounter) + "," + Number(output0) + "," + Number(output1));
    if (failed) return failed;
    SUnit* unit = Address(s, unitId);
    if (!unit) return kUnitNotFound;
    SUnitOutputs& o = unit->outputs;
    // Digital lines change only if both state words are given; without them the analog outputs
    // below are still set.
    if (updateDigital && dStates && ioStates) {
        o.dDirections = static_cast<uint32_t>(dDirections) & 0xFFFFu;
        o.ioDirections = static_cast<uint32_t>(ioDirections) & 0xFu;
        o.dStates = static_cast<uint32_t>(*dStates) & 0xFFFFu;
        o.ioStates = static_cast<uint32_t>(*ioStates) & 0xFu;
    }
    o.analog[0] = output0;
    o.analog[1] = output1;
    // Read after the update, so the caller sees its new outputs mixed with the present inputs.
    if (dStates) *dStates = static_cast<int32_t>(DStates(s, *unit));
    if (ioStates) *ioStates = static_cast<int32_t>(IOStates(s, *unit, unit->scanIndex));
    // The count is handed out before the reset, so the caller gets the value that the reset
    // discards. Unlike Counter, this call does not advance it.
    if (count) *count = o.counter;
    if (resetCounter) o.counter = 0;
    return 0;
}

BRENNICKUW_API int32_t DigitalIO(int32_t* unitId, int32_t demo, int32_t* dDirections, int32_t ioDirections,
                                 int32_t* dStates, int32_t* ioStates, int32_t updateDigital, int32_t* dLatches) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed =
        Enter(s, "DigitalIO",
              std::to_string(unitId ? *unitId : 0) + "," + std::to_string(demo) + "," +
                  std::to_string(dDirections ? *dDirections : 0) + "," + std::to_string(ioDirections) + "," +
                  std::to_string(dStates ? *dStates : 0) + "," + std::to_string(ioStates ? *ioStates : 0) + "," +
                  std::to_string(updateDigital));
    if (failed) return failed;
    SUnit* unit = Address(s, unitId);
    if (!unit) return kUnitNotFound;
    // These three are read and written back, so none may be null, while the latches below are
    // optional.
    if (!dDirections || !dStates || !ioStates) return kBadChannels;
    SUnitOutputs& o = unit->outputs;
    if (updateDigital) {
        o.dDirections = static_cast<uint32_t>(*dDirections) & 0xFFFFu;
        o.ioDirections = static_cast<uint32_t>(ioDirections) & 0xFu;
        o.dStates = static_cast<uint32_t>(*dStates) & 0xFFFFu;
        o.ioStates = static_cast<uint32_t>(*ioStates) & 0xFu;
    }
    *dDirections = static_cast<int32_t>(o.dDirections);
    *dStates = static_cast<int32_t>(DStates(s, *unit));
    *ioStates = static_cast<int32_t>(IOStates(s, *unit, unit->scanIndex));
    // The latches are the word last written, including bits of lines that are inputs. With states
    // 3, directions 1 and no inputs high, the D states read 1 and the latches 3.
    if (dLatches) *dLatches = static_cast<int32_t>(o.dStates);
    return 0;
}

BRENNICKUW_API int32_t Counter(int32_t* unitId, int32_t demo, int32_t* dStates, int32_t* ioStates, int32_t reset,
                               int32_t strobeEnable, uint32_t* count) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(s, "Counter",
                                 std::to_string(unitId ? *unitId : 0) + "," + std::to_string(demo) + "," +
                                     std::to_string(reset) + "," + std::to_string(strobeEnable));
    if (failed) return failed;
    SUnit* unit = Address(s, unitId);
    if (!unit) return kUnitNotFound;
    SUnitOutputs& o = unit->outputs;
    // Events are simulated as one step per call, added before the read. With step 5, calls without
    // a reset give 5, 10, 15, and calls that each reset give 5 every time.
    o.counter += s.counterStep;
    if (count) *count = o.counter;
    if (dStates) *dStates = static_cast<int32_t>(DStates(s, *unit));
    if (ioStates) *ioStates = static_cast<int32_t>(IOStates(s, *unit, unit->scanIndex));
    if (reset) o.counter = 0;
    return 0;
}

BRENNICKUW_API int32_t SHT1X(int32_t* unitId, int32_t demo, int32_t softComm, int32_t mode, int32_t statusRegister,
                             float* degreesC, float* degreesF, float* humidity) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(s, "SHT1X",
                                 std::to_string(unitId ? *unitId : 0) + "," + std::to_string(demo) + "," +
                                     std::to_string(softComm) + "," + std::to_string(mode) + "," +
                                     std::to_string(statusRegister));
    if (failed) return failed;
    if (!Address(s, unitId)) return kUnitNotFound;
    if (degreesC) *degreesC = s.degreesC;
    // 25 degrees Celsius gives 77 Fahrenheit. Each result is optional, so callers can pass null
    // for what they do not need.
    if (degreesF) *degreesF = s.degreesC * 9.0f / 5.0f + 32.0f;
    if (humidity) *humidity = s.humidity;
    return 0;
}

BRENNICKUW_API int32_t PulseOut(int32_t* unitId, int32_t demo, int32_t lowFirst, int32_t lines, int32_t pulseCount,
                                int32_t timeB1, int32_t timeC1, int32_t timeB2, int32_t timeC2) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed =
        Enter(s, "PulseOut",
              std::to_string(unitId ? *unitId : 0) + "," + std::to_string(demo) + "," + std::to_string(lowFirst) +
                  "," + std::to_string(lines) + "," + std::to_string(pulseCount) + "," + std::to_string(timeB1) +
                  "," + std::to_string(timeC1) + "," + std::to_string(timeB2) + "," + std::to_string(timeC2));
    if (failed) return failed;
    // No pulses are simulated and no outputs change; a test sees the call and its timing constants
    // in the log.
    if (!Address(s, unitId)) return kUnitNotFound;
    return 0;
}

// Each half-period lasts B x C microseconds, both 1 to 255.
BRENNICKUW_API int32_t PulseOutCalc(float* frequency, int32_t* timeB, int32_t* timeC) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(s, "PulseOutCalc", Number(frequency ? *frequency : 0.0f));
    if (failed) return failed;
    if (!frequency || !timeB || !timeC || !(*frequency > 0.0f) || !std::isfinite(*frequency)) return kBadFrequency;
    const double half = 1e6 / (2.0 * *frequency);
    // Starting near the square root keeps both factors within 255 for as long as possible. For
    // 1000 Hz the half-period is 500 us, so B is 22, C is 23 and the frequency written back is
    // about 988.1 Hz.
    const double b = std::clamp(std::round(std::sqrt(half)), 1.0, 255.0);
    // C is fitted to the B already rounded, which makes up for part of its error. The clamps limit
    // the result to about 7.69 Hz (255 x 255) up to 500 kHz (1 x 1); requests beyond that get the
    // nearest end.
    const double c = std::clamp(std::round(half / b), 1.0, 255.0);
    *timeB = static_cast<int32_t>(b);
    *timeC = static_cast<int32_t>(c);
    *frequency = static_cast<float>(1e6 / (2.0 * b * c));
    return 0;
}

BRENNICKUW_API float GetDriverVersion(void) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    // The result is a version and not an error code, so an injected failure shows only as 0.
    return Enter(s, "GetDriverVersion", "") ? 0.0f : kDriverVersion;
}

BRENNICKUW_API float GetFirmwareVersion(int32_t* unitId) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (Enter(s, "GetFirmwareVersion", std::to_string(unitId ? *unitId : 0))) return 0.0f;
    return Address(s, unitId) ? kFirmwareVersion : 0.0f;
}

BRENNICKUW_API void GetErrorString(int32_t code, char* text) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    // The answer is dropped because this call has no way to report a failure, but an injected one
    // still counts down.
    Enter(s, "GetErrorString", std::to_string(code));
    if (!text) return;
    const char* known = ErrorText(code);
    if (known)
        std::snprintf(text, BRENNICKUW_ERROR_TEXT_SIZE, "%s", known);
    else
        std::snprintf(text, BRENNICKUW_ERROR_TEXT_SIZE, "Unknown error code %d", code);
}

BRENNICKUW_API int32_t ListAll(int32_t* productIds, int32_t* serials, int32_t* localIds, int32_t* powerList,
                               int32_t* calibration, int32_t* found, int32_t* reserved1, int32_t* reserved2) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(s, "ListAll", "");
    if (failed) return failed;
    if (!serials || !localIds || !found) return kBadChannels;
    // The caller's lists have room for BRENNICKUW_MAX_UNITS entries, so units beyond that are left
    // out of both the lists and the number found.
    const size_t count = std::min<size_t>(s.units.size(), BRENNICKUW_MAX_UNITS);
    for (size_t i = 0; i < count; ++i) {
        serials[i] = s.units[i].serial;
        localIds[i] = s.units[i].localId;
        if (productIds) productIds[i] = 12;
        if (powerList) powerList[i] = 0;
    }
    // Takes 20 values per listed unit, one unit after the other, so two units clear 40.
    if (calibration) std::fill(calibration, calibration + count * 20, 0);
    *found = static_cast<int32_t>(count);
    if (reserved1) *reserved1 = 0;
    if (reserved2) *reserved2 = 0;
    return 0;
}

BRENNICKUW_API int32_t LocalID(int32_t* serial, int32_t localId) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(s, "LocalID", std::to_string(serial ? *serial : 0) + "," + std::to_string(localId));
    if (failed) return failed;
    for (SUnit& unit : s.units)
        if (serial && unit.serial == *serial) {
            // The unit still answers to its old ID until ReEnum. A null or unknown serial matches
            // nothing and ends in kUnitNotFound.
            unit.pendingId = localId;
            return 0;
        }
    return kUnitNotFound;
}

BRENNICKUW_API int32_t ReEnum(int32_t* serial) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const int32_t failed = Enter(s, "ReEnum", std::to_string(serial ? *serial : 0));
    if (failed) return failed;
    for (SUnit& unit : s.units)
        if (serial && unit.serial == *serial) {
            // Without an earlier LocalID the pending ID equals the current one, so the unit keeps
            // its ID.
            unit.localId = unit.pendingId;
            return 0;
        }
    return kUnitNotFound;
}

// --- What tests set and see ----------------------------------------------------------------------

namespace brennickuw_sim {

// Brings back the first state: one default unit, flat inputs, no failures and an empty log. Reads
// still waiting end with kStreamCleared.
void Reset() {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.ResetUnderLock();
}

// The unit joins at the end of the list, so -1 still means the default unit attached by Reset.
void AddUnit(int32_t serial, int32_t localId) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    SUnit unit;
    unit.serial = serial;
    // Both IDs start equal, so a ReEnum alone does not change the unit's address.
    unit.localId = unit.pendingId = localId;
    s.units.push_back(unit);
}

void SetWaveform(int32_t channel, SWaveform waveform) {
    // A channel outside 0 to 11 is ignored and leaves the other waveforms alone.
    if (channel < 0 || channel >= kChannelCount) return;
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.waveforms[channel] = waveform;
}

void SetIOPattern(std::vector<uint32_t> pattern) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    // Replaces the pattern without restarting any scan count, so a running stream goes on at its
    // present scan within the new pattern.
    s.ioPattern = std::move(pattern);
}

void SetDInputs(uint32_t states) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.dInputs = states;
}

void SetCounterStep(uint32_t step) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.counterStep = step;
}

void SetSensor(float degreesC, float humidity) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.degreesC = degreesC;
    s.humidity = humidity;
}

void SetStreamScanLimit(int64_t scans) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.scanLimit = scans;
    // A read stalled at the old limit sleeps until its timeout, so it must be woken to see the new
    // one.
    s.log.NotifyAll();
}

// Sets the failure for the driver call of that exact name, replacing an earlier one. Zero times
// removes it, a positive number fails that many calls and a negative one fails them until it is
// removed.
void Fail(const std::string& function, int32_t code, int32_t times) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (times == 0)
        s.failures.erase(function);
    else
        s.failures[function] = {code, times};
}

// Returns a copy made under the lock, so the caller can look at it while other threads go on. An
// unknown unit gives default outputs, which look the same as those of a unit nobody has written
// to.
SUnitOutputs Outputs(int32_t localId) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const SUnit* unit = FindUnit(s, localId);
    return unit ? unit->outputs : SUnitOutputs{};
}

bool StreamRunning(int32_t localId) {
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const SUnit* unit = FindUnit(s, localId);
    // An unknown unit answers false, just like one without a stream.
    return unit && unit->stream.running;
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
    // The lock is handed to the log's wait, which needs to release it so that the awaited calls
    // can be made and logged.
    std::unique_lock lock(s.mutex);
    return s.log.WaitForCalls(lock, function, count, timeout);
}

} // namespace brennickuw_sim
