// The script functions that call the driver directly, outside the timed reads:
// "PulseOut" and "AISample".
#include <cstdio>
#include <cstdlib>

#include "platform/brennickuw/brennickuw.h"
#include "plugins/brennick/brennick_device.h"
#include "plugins/shared/plugin_host.h"
#include "plugins/brennick/messages.h"
#include "plugins/brennick/options.h"
#include "plugins/shared/plugin_contract.h"

namespace {
// Indexes that DoFunction compares against; once the device argument has matched, any other index
// returns 0 with no message.
constexpr int32_t kPulseOut = 0, kAISample = 1;
// Rows of an AISample result: four voltages, four I/O values, the driver's return code and the
// over-voltage value.
constexpr uint32_t kResultRows = 10;

// An argument with numbers to read: at least one row, not text, numbers present.
bool IsPresent(const DllValue& value) {
    return value.rows >= 1 && (value.isText & KV_DLL_FLAG_TEXT) == 0 && value.values && value.columns >= 1 &&
           value.depth >= 1;
}
bool IsScalar(const DllValue& value) { return IsPresent(value) && value.rows == 1; }
// The first number of a row.
double RowValue(const DllValue& value, uint32_t row) {
    // Each row takes columns * depth numbers, so row 2 of a value with 3 columns and depth 1
    // starts at index 6.
    return value.values[static_cast<size_t>(row) * value.columns * value.depth];
}

// Returns 0 so that a caller can leave with the message in one statement. A null error is
// accepted, and a text longer than the buffer is cut but still terminated.
int Fail(char* error, const char* text) {
    if (error) std::snprintf(error, KV_PLUGIN_ERROR_SIZE, "%s", text);
    return 0;
}
} // namespace

// Returns 1 when the call was carried out. A 0 with a message in error is a failure; a 0 without
// one means that the device number or the index did not match here.
int CBrennickDevice::DoFunction(int32_t index, DllValue* result, int32_t count, const DllValue* arguments,
                                char* error) {
    if (count < 1 || !arguments || !IsScalar(arguments[0])) return Fail(error, kMsgIdNotScalar);
    if (TruncateToInt(arguments[0].values[0]) != m_nDeviceNumber) return 0;
    int32_t unitId = UnitIdOf(m_nDeviceNumber);

    if (index == kPulseOut) {
        if (count < 5) return Fail(error, kMsgParameterCount);
        for (int32_t i = 1; i <= 4; ++i)
            if (!IsScalar(arguments[i])) return Fail(error, kMsgInvalidParameter);
        float frequency = static_cast<float>(arguments[3].values[0]);
        int32_t timeB = 0, timeC = 0;
        // The driver gets the address of a local copy of the frequency, so the script's argument
        // stays as it was. PulseOut is then given the same pair of times twice.
        PulseOutCalc(&frequency, &timeB, &timeC);
        PulseOut(&unitId, 0, TruncateToInt(arguments[4].values[0]), TruncateToInt(arguments[1].values[0]),
                 TruncateToInt(arguments[2].values[0]), timeB, timeC, timeB, timeC);
        return 1;
    }
    if (index != kAISample) return 0;

    if (count < 3) return Fail(error, kMsgParameterCount);
    const DllValue& led = arguments[1];
    const DllValue& channelArg = arguments[2];
    if (!IsPresent(led)) return Fail(error, kMsgInvalidParameter);
    if (!IsPresent(channelArg) || (channelArg.rows != 1 && channelArg.rows != 2 && channelArg.rows != 4))
        return Fail(error, kMsgInvalidParameter);
    // The check above leaves 1, 2 or 4 rows, so the row loop below cannot run past the four-entry
    // arrays.
    const auto channelCount = static_cast<int32_t>(channelArg.rows);
    int32_t channels[4] = {};
    int32_t gains[4] = {};
    int32_t ioBlock[4] = {};
    int32_t update = 0;
    int32_t disableCal = 0;
    for (uint32_t row = 0; row < channelArg.rows; ++row)
        channels[row] = TruncateToInt(RowValue(channelArg, row));
    // Arguments 3 to 5 are optional: one that is missing, text or empty leaves the zeros set
    // above, and update becomes 1 just when I/O values were given.
    if (count > 3 && IsPresent(arguments[3])) {
        if (arguments[3].rows > 4) return Fail(error, kMsgInvalidParameter);
        for (uint32_t row = 0; row < arguments[3].rows; ++row)
            gains[row] = TruncateToInt(RowValue(arguments[3], row));
    }
    if (count > 4 && IsPresent(arguments[4])) disableCal = TruncateToInt(arguments[4].values[0]);
    if (count > 5 && IsPresent(arguments[5])) {
        if (arguments[5].rows > 4) return Fail(error, kMsgInvalidParameter);
        for (uint32_t row = 0; row < arguments[5].rows; ++row)
            ioBlock[row] = TruncateToInt(RowValue(arguments[5], row));
        update = 1;
    }

    int32_t overVoltage = 0;
    float volts[4] = {};
    // A driver error does not fail the function: rc goes into row 8 of the result, where the
    // script can test it.
    const int32_t rc = AISample(&unitId, 0, ioBlock, update, TruncateToInt(led.values[0]), channelCount, channels,
                                gains, disableCal, &overVoltage, volts);
    const double time = PluginHost().Clock();
    if (!result) return 1;
    auto* values = static_cast<double*>(std::malloc(kResultRows * sizeof(double)));
    auto* times = static_cast<double*>(std::malloc(kResultRows * sizeof(double)));
    if (!values || !times) {
        // free accepts null, so both can be released whichever allocation failed.
        std::free(values);
        std::free(times);
        return Fail(error, kMsgInvalidParameter);
    }
    for (int k = 0; k < 4; ++k) {
        values[k] = volts[k];
        values[4 + k] = ioBlock[k];
    }
    values[8] = rc;
    values[9] = overVoltage;
    // The ten rows come from one driver call, so they share one time.
    for (uint32_t row = 0; row < kResultRows; ++row)
        times[row] = time;
    result->rows = kResultRows;
    result->columns = 1;
    result->depth = 1;
    result->isText = 0;
    result->values = values;
    result->texts = nullptr;
    result->times = times;
    result->borrowed = 0;
    return 1;
}
