#pragma once
// What tests set and see of the simulated B12 driver library: the attached units, their
// inputs (a waveform of the scan index per channel, the IO line patterns, the counter,
// the sensor), their remembered outputs and line states, injected failures and the log
// of every call. One state per process, shared by every caller of the library.
//
// Scan index: each unit counts the scans it has taken; a single sample or a burst scan
// advances it by one. A stream counts its own scans from 0.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#define BRENNICKUW_SIM_API __attribute__((visibility("default")))

namespace brennickuw_sim {

// Error codes the simulator answers (their texts come from GetErrorString).
enum : int32_t {
    kStreamCleared = 1,   // a stream read ended by AIStreamClear
    kUnitNotFound = 2,    // no unit with that local ID
    kBadChannels = 3,     // a channel count or number the unit cannot scan
    kBadScanCount = 4,    // a burst or read of more scans than the buffers hold
    kStreamRunning = 5,   // a stream is already running on the unit
    kNoStream = 6,        // no stream runs on the unit
    kReadTimeout = 7,     // the scans did not come in time
    kBadGain = 8,         // a gain code outside 0 to 7
};

// Channel c reads offset + slope * m, where m is the scan index, or the scan index
// modulo `period` when the period is above 0 (a sawtooth).
struct SWaveform {
    double offset = 0.0;
    double slope = 0.0;
    int64_t period = 0;
};

// What a unit remembers of its outputs.
struct SUnitOutputs {
    float analog[2] = {0.0f, 0.0f};
    uint32_t dStates = 0, dDirections = 0;   // D lines 0 to 15
    uint32_t ioStates = 0, ioDirections = 0; // IO lines 0 to 3
    int32_t led = 0;
    uint32_t counter = 0;
};

// Back to one unit (serial 100001, local ID 0), waveforms of 0 V, no patterns, no
// failures and an empty log. The stream of every unit is cleared first.
BRENNICKUW_SIM_API void Reset();
// Attaches one more unit.
BRENNICKUW_SIM_API void AddUnit(int32_t serial, int32_t localId);
BRENNICKUW_SIM_API void SetWaveform(int32_t channel, SWaveform waveform); // channels 0 to 11
// The IO lines that are inputs read bit n of pattern[m % size] in scan m; with no
// pattern they read 0. Output lines read their output states.
BRENNICKUW_SIM_API void SetIOPattern(std::vector<uint32_t> pattern);
// D lines that are inputs read these bits.
BRENNICKUW_SIM_API void SetDInputs(uint32_t states);
// The counter grows by this step at every Counter call and every stream scan.
BRENNICKUW_SIM_API void SetCounterStep(uint32_t step);
BRENNICKUW_SIM_API void SetSensor(float degreesC, float humidity);
// Streams deliver no scan past this count until it is raised (a stalled unit); < 0: no
// limit.
BRENNICKUW_SIM_API void SetStreamScanLimit(int64_t scans);
// The next `times` calls of `function` fail with `code` (times < 0: every call);
// version calls then answer 0.
BRENNICKUW_SIM_API void Fail(const std::string& function, int32_t code, int32_t times = 1);

BRENNICKUW_SIM_API SUnitOutputs Outputs(int32_t localId);
// Whether a stream runs on the unit.
BRENNICKUW_SIM_API bool StreamRunning(int32_t localId);
// The log: one line per call, "Name(argument, ...)", in call order.
BRENNICKUW_SIM_API std::vector<std::string> Log();
BRENNICKUW_SIM_API std::vector<std::string> TakeLog();
// Waits until `count` calls of `function` have begun since the last Reset or TakeLog;
// false when the time ran out first.
BRENNICKUW_SIM_API bool WaitForCalls(const std::string& function, size_t count, std::chrono::milliseconds timeout);

} // namespace brennickuw_sim
