#pragma once
// What tests set and see of the simulated BD driver library: the attached units, their
// inputs and line kinds, injected codes, connection events and the log of every call.
// One state per process, shared by every caller of the library.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#define BRENNICKUD_SIM_API __attribute__((visibility("default")))

namespace brennickud_sim {

// Codes the simulator answers besides those of brennickud.h.
enum : int32_t {
    kNoSuchResult = 1009, // GetResult for a request that did not run
    kNotFound = 1010,     // no unit answers the open
    kBadHandle = 1011,    // not a handle of an open unit
};

// Back to no unit, no failures and an empty log.
BRENNICKUD_SIM_API void Reset();
// Attaches a unit: device type 3 (B3), 6 (B6) or 9 (BE9), connection 1 (USB) or 2
// (Ethernet) and its address. Answers the unit's index. Every line starts analog.
BRENNICKUD_SIM_API int AddUnit(int32_t deviceType, int32_t connection, const std::string& address);
// Analog input c reads this value (default 0.5 + c).
BRENNICKUD_SIM_API void SetAnalog(int unit, int32_t channel, double value);
// Digital input c reads this state (default 0).
BRENNICKUD_SIM_API void SetDigital(int unit, int32_t channel, bool state);
BRENNICKUD_SIM_API void SetLineAnalog(int unit, int32_t line, bool analog);
BRENNICKUD_SIM_API bool IsLineAnalog(int unit, int32_t line);
// The next `times` requests of that I/O type on the unit give `code` as their result.
BRENNICKUD_SIM_API void FailRequests(int unit, int32_t ioType, int32_t code, int32_t times = 1);
// The results of the unit's next GoOne end with `code` instead of the usual end.
BRENNICKUD_SIM_API void EndResultsWith(int unit, int32_t code);
// The next `times` opens fail with `code`.
BRENNICKUD_SIM_API void FailOpens(int32_t code, int32_t times = 1);
// Detaches or attaches the unit again; its connection callback runs with reason 1 or 2
// on a thread of the driver's, which this call waits for.
BRENNICKUD_SIM_API void Disconnect(int unit);
BRENNICKUD_SIM_API void Reconnect(int unit);
// Runs the unit's stream callback with `scans` (negative: a stream error) on a thread of
// the driver's, which this call waits for; scan k of stream channel f reads 1000 x f + k.
BRENNICKUD_SIM_API void DeliverStreamScans(int unit, int64_t scans);
// The code GetStreamError answers for the unit.
BRENNICKUD_SIM_API void SetStreamError(int unit, int32_t code);
// The channels the unit's stream scans, as the driver received them.
BRENNICKUD_SIM_API std::vector<int32_t> StreamChannels(int unit);
// The last analog output value written to channel c of the unit.
BRENNICKUD_SIM_API double AnalogOutput(int unit, int32_t channel);

BRENNICKUD_SIM_API std::vector<std::string> Log();
BRENNICKUD_SIM_API std::vector<std::string> TakeLog();
// Waits until `count` calls of `function` have begun since the last Reset or TakeLog.
BRENNICKUD_SIM_API bool WaitForCalls(const std::string& function, size_t count, std::chrono::milliseconds timeout);

} // namespace brennickud_sim
