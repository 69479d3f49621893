// The read at the end of a timing group: the plan carried out in the unit's order, with
// as few driver calls as the unit allows, then the queued commands.
#include <algorithm>
#include <cmath>

#include "platform/brennickuw/brennickuw.h"
#include "plugins/brennick/brennick_device.h"
#include "plugins/shared/plugin_host.h"
#include "plugins/brennick/messages.h"
#include "plugins/brennick/options.h"
#include "plugins/shared/plugin_records.h"
#include "plugins/shared/specifier.h"

namespace {
// Record types passed to AddValue; together with the device number and channel they address a
// value in a batch.
constexpr int32_t kAtoD = 0, kDtoA = 1, kDigOut = 2, kDigIn = 3, kCounters = 4, kSpecial = 6, kCommand = 8;
// Marks an analog output the plan does not set. The exact comparisons with it work because 999 has
// an exact float form.
constexpr float kNotRequested = 999.0f;
// Marks a digital line the plan does not set, which keeps 0 free to mean a planned low state.
constexpr uint8_t kNoOutput = 0xFF;
constexpr int32_t kTimeoutSeconds = 10;
} // namespace

// Returns 0 just when the lock was busy; a closed device, a finished read and a read ended by an
// exception return 1. Inputs are sampled before outputs are written, and commands run last, so a
// setting changed by a command first affects the next read.
int CBrennickDevice::DoRead() {
    // Linux can always try a lock without waiting: a busy lock skips this read, and the
    // plan waits for the next one.
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    if (m_bClosed) return 1;
    try {
        int32_t unitId = UnitIdOf(m_nDeviceNumber);
        // Gains named by the planned inputs' own specifier texts.
        for (int slot = 0; slot < m_nSlotCount; ++slot) {
            const int32_t channel = m_slots[static_cast<size_t>(slot)];
            const std::string& text = m_slotTexts[static_cast<size_t>(slot)];
            // Gains exist for channels 8 to 11 alone, held at index channel - 8: channel 10 uses
            // m_gains[2].
            if (channel < 8 || channel > 11 || text.empty()) continue;
            const SBrennickOptions options = ParseOptions(text, 0.0);
            if (options.command != "Gain") continue;
            const int code = GainCode(options.Get("Gain"));
            // A text that GainCode does not know gives a negative code and leaves the gain already
            // in force. m_gains is a member, so a gain set here also holds for later reads.
            if (code >= 0) m_gains[static_cast<size_t>(channel - 8)] = static_cast<int16_t>(code);
        }
        if (m_nSlotCount > 0) ReadAnalogInputs(unitId);
        if (m_analogOut[0] != kNotRequested || m_analogOut[1] != kNotRequested) WriteAnalogOutputs(unitId);
        ReadWriteDigital(unitId);
        if (m_bCounter) ReadCounter(unitId);
        if (m_bSensor) ReadSensor(unitId);
        for (const BrennickCommand& command : m_commands)
            RunCommand(command);
    } catch (...) {
        // The batch being built goes; the plan stays for the next read.
        m_batch.reset();
        return 1;
    }
    // Also reached after driver errors, since the helpers report a nonzero return code and go on;
    // a failed value is not planned again by itself.
    ClearPlanUnderLock();
    return 1;
}

// Takes the slots from the end of the plan in groups of 4, 2 or 1, the sizes used for one driver
// call. Seven slots become 6, 5, 4, 3, then 2, 1, then 0.
void CBrennickDevice::ReadAnalogInputs(int32_t& unitId) {
    // The state flips once per read that has analog inputs, not once per group, so the LED
    // alternates from read to read.
    m_nLedState = m_nLedState ? 0 : 1;
    int left = m_nSlotCount;
    while (left > 0) {
        const int group = left >= 4 ? 4 : left >= 2 ? 2 : 1;
        int32_t channels[4] = {};
        int32_t gains[4] = {};
        for (int k = 0; k < group; ++k) {
            channels[k] = m_slots[static_cast<size_t>(left - 1 - k)];
            gains[k] = channels[k] >= 8 ? m_gains[static_cast<size_t>(channels[k] - 8)] : 0;
        }
        // Counted down before the driver call so that the continue after an error moves on to the
        // next group instead of repeating this one forever.
        left -= group;
        int32_t scratch = 0, overVoltage = 0;
        float volts[4] = {};
        const int32_t rc =
            AISample(&unitId, 0, &scratch, 0, m_nLedState, group, channels, gains, 0, &overVoltage, volts);
        m_nLastUnitId = unitId;
        if (rc) {
            GeneralError(rc);
            continue;
        }
        // One clock reading per group: values sampled by the same call share a time, while the
        // next group gets its own.
        CRawData& batch = NewBatch(PluginHost().Clock());
        for (int k = 0; k < group; ++k)
            batch.AddValue(static_cast<uint32_t>(m_nDeviceNumber), kAtoD, static_cast<uint32_t>(channels[k]), volts[k]);
        Hand(batch);
    }
}

// The driver call sets both outputs together, so an output the plan leaves alone is sent again
// with its remembered value; otherwise setting one would disturb the other.
void CBrennickDevice::WriteAnalogOutputs(int32_t& unitId) {
    // Stored before the call, so a value whose write fails is still the one sent by the next
    // write.
    for (size_t k = 0; k < 2; ++k)
        if (m_analogOut[k] != kNotRequested) m_analogMemory[k] = m_analogOut[k];
    int32_t dScratch = 0, ioScratch = 0;
    uint32_t count = 0;
    const int32_t rc =
        AOUpdate(&unitId, 0, 0, 0, &dScratch, &ioScratch, 0, 0, &count, m_analogMemory[0], m_analogMemory[1]);
    if (rc) {
        GeneralError(rc);
        return;
    }
    CRawData& batch = NewBatch(PluginHost().Clock());
    // Only requested outputs are recorded, and the recorded number comes from m_analogEcho, not
    // from the value handed to the driver.
    for (uint32_t k = 0; k < 2; ++k)
        if (m_analogOut[k] != kNotRequested)
            batch.AddValue(static_cast<uint32_t>(m_nDeviceNumber), kDtoA, k, m_analogEcho[k]);
    Hand(batch);
}

void CBrennickDevice::ReadWriteDigital(int32_t& unitId) {
    int32_t ioStates = 0, ioDirections = 0, dStates = 0, dDirections = 0;
    bool any = false;
    for (int line = 0; line < kLines; ++line) {
        const auto l = static_cast<size_t>(line);
        const bool planned = m_digitalOut[l] != kNoOutput;
        // An unplanned line repeats its remembered state and direction, because the masks cover
        // the whole set and a cleared bit would turn an earlier output off.
        const bool state = planned ? m_digitalOut[l] != 0 : m_digitalMemory[l] != 0;
        const bool output = planned || m_directionMemory[l] != 0;
        any = any || planned || m_digitalIn[l];
        int32_t& states = line < 4 ? ioStates : dStates;
        int32_t& directions = line < 4 ? ioDirections : dDirections;
        const int bit = line < 4 ? line : line - 4;
        if (state) states |= 1 << bit;
        if (output) directions |= 1 << bit;
    }
    // Remembered outputs alone are no reason to call the driver; some line must be planned as
    // output or input.
    if (!any) return;
    int32_t latches = 0;
    const int32_t rc = DigitalIO(&unitId, 0, &dDirections, ioDirections, &dStates, &ioStates, 1, &latches);
    if (rc) {
        GeneralError(rc);
        return;
    }
    CRawData& batch = NewBatch(PluginHost().Clock());
    const auto number = static_cast<uint32_t>(m_nDeviceNumber);
    for (int line = 0; line < kLines; ++line) {
        const auto l = static_cast<size_t>(line);
        if (m_digitalOut[l] != kNoOutput) {
            batch.AddValue(number, kDigOut, static_cast<uint32_t>(line), m_digitalOut[l]);
            // The memories change only after the driver accepted the call, so a failed write is
            // not repeated as if it had been set.
            m_digitalMemory[l] = m_digitalOut[l];
            m_directionMemory[l] = 1;
        }
        if (m_digitalIn[l]) {
            const int32_t states = line < 4 ? ioStates : dStates;
            const int bit = line < 4 ? line : line - 4;
            batch.AddValue(number, kDigIn, static_cast<uint32_t>(line), (states >> bit) & 1);
        }
    }
    Hand(batch);
}

void CBrennickDevice::ReadCounter(int32_t& unitId) {
    // Reading resets the counter unless the specifier is the "Reset" command with "Reset?" set to
    // "No".
    int32_t reset = 1;
    if (!m_strCounterText.empty()) {
        const SBrennickOptions options = ParseOptions(m_strCounterText, 0.0);
        if (options.command == "Reset" && options.Get("Reset?") == "No") reset = 0;
    }
    int32_t dScratch = 0, ioScratch = 0;
    uint32_t count = 0;
    const int32_t rc = Counter(&unitId, 0, &dScratch, &ioScratch, reset, 0, &count);
    if (rc) {
        GeneralError(rc);
        return;
    }
    CRawData& batch = NewBatch(PluginHost().Clock());
    batch.AddValue(static_cast<uint32_t>(m_nDeviceNumber), kCounters, 0, static_cast<double>(count));
    Hand(batch);
}

// One sensor call gives both values: temperature in Celsius goes to channel 0 and humidity to
// channel 1. The Fahrenheit value is needed for the call but not recorded.
void CBrennickDevice::ReadSensor(int32_t& unitId) {
    float degreesC = 0, degreesF = 0, humidity = 0;
    const int32_t rc = SHT1X(&unitId, 0, 0, 0, 0, &degreesC, &degreesF, &humidity);
    if (rc) {
        GeneralError(rc);
        return;
    }
    CRawData& batch = NewBatch(PluginHost().Clock());
    batch.AddValue(static_cast<uint32_t>(m_nDeviceNumber), kSpecial, 0, degreesC);
    batch.AddValue(static_cast<uint32_t>(m_nDeviceNumber), kSpecial, 1, humidity);
    Hand(batch);
}

// Runs under the lock held by DoRead. The unit is worked out from the command's own device number,
// and a name that matches no branch does nothing.
void CBrennickDevice::RunCommand(const BrennickCommand& command) {
    const int32_t unitId = UnitIdOf(command.deviceNumber);
    const SBrennickOptions options = ParseOptions(command.specifier, command.value);
    const std::string& name = options.command;
    const auto number = static_cast<uint32_t>(command.deviceNumber);
    const auto channel = static_cast<uint32_t>(command.channel);
    if (name == "Set I/O to Dig In") {
        ForEachListField(options.Get("Channels"), [&](const std::string& field) {
            // Changes only the remembered direction. The digital step of this read is already
            // over, so the line is sent as an input with the next DigitalIO call.
            const int32_t line = TextToInt(field);
            if (line >= 0 && line < kLines) m_directionMemory[static_cast<size_t>(line)] = 0;
        });
    } else if (name == "Get Firmware Version" || name == "Get Driver Version") {
        const bool firmware = name == "Get Firmware Version";
        int32_t id = unitId;
        const float version = firmware ? GetFirmwareVersion(&id) : GetDriverVersion();
        // A version of exactly zero is taken as a failed query and raises an alert instead of a
        // record.
        if (version == 0.0f) {
            PluginHost().Alert(firmware ? kMsgNoFirmwareVersion : kMsgNoDriverVersion);
            return;
        }
        CRawData& batch = NewBatch(PluginHost().Clock());
        batch.AddValue(number, kCommand, channel, version);
        Hand(batch);
    } else if (name == "Gain Settings") {
        const std::string text = options.Get("Gain");
        // A known gain text gives its code; other text is read as a number. An empty text leaves
        // the gains alone, yet the command is still echoed.
        int code = GainCode(text);
        if (code < 0 && !text.empty()) code = TextToInt(text);
        if (!text.empty())
            ForEachListField(options.Get("Channels"), [&](const std::string& field) {
                const int32_t c = TextToInt(field);
                if (c >= 8 && c <= 11) m_gains[static_cast<size_t>(c - 8)] = static_cast<int16_t>(code);
            });
        Echo(command, PluginHost().Clock());
    } else if (name == "Burst Mode") {
        BurstMode(command, unitId);
    } else if (name == "Start Stream") {
        StartStream(command, unitId);
    } else if (name == "Read Stream") {
        ReadStream(command);
    } else if (name == "Stop Stream") {
        StopStream(command);
    } else if (name == "PreTrigger Stream") {
        PreTriggerStream(command, unitId);
    }
}

// Runs the whole burst inside the read: the driver call returns with the samples, which are then
// stored as one record per channel.
void CBrennickDevice::BurstMode(const BrennickCommand& command, int32_t unitId) {
    const SBrennickOptions options = ParseOptions(command.specifier, command.value);
    int32_t channels[4] = {};
    int32_t gains[4] = {};
    const int count = ReadIntList(options.Get("Burst Channels"), channels, 4);
    ReadIntList(options.Get("Burst Gains"), gains, 4);
    const std::string rateText = options.Get("Burst Scan Rate");
    const std::string scansText = options.Get("Burst Number of Scans");
    float rate = rateText.empty() ? 2048.0f : static_cast<float>(TextToInt(rateText));
    const int32_t scans = scansText.empty() ? 1024 : TextToInt(scansText);
    int32_t trigger = 0;
    if (const std::string text = options.Get("Burst Trigger"); !text.empty()) {
        static constexpr const char* kTriggerNames[] = {"None", "IO0", "IO1", "IO2", "IO3"};
        // The command's value is the fallback for a text that matches no name. A match gives the
        // position in the table, so "IO2" becomes 3.
        trigger = TruncateToInt(command.value);
        for (int32_t code = 0; code < 5; ++code)
            if (text == kTriggerNames[code]) trigger = code;
    }
    int32_t triggerState = 0;
    // Text other than "High" or "Low" falls back to the command's value, where a positive number
    // means high. An empty text leaves 0.
    if (const std::string text = options.Get("Burst Trigger State"); !text.empty())
        triggerState = text == "High" ? 1 : text == "Low" ? 0 : command.value > 0 ? 1 : 0;

    // Taken before the burst, so the echo and the records carry the same time, and a refused or
    // failed burst is still echoed.
    const double time = PluginHost().Clock();
    Echo(command, time);
    // The capture buffers hold 4096 scans: a larger burst is refused before the driver.
    if (scans < 1 || scans > kMaxScans) {
        PluginHost().Alert(std::string(kMsgGeneralError) + kMsgBurstScans);
        return;
    }
    int32_t overVoltage = 0;
    const int32_t rc = AIBurst(&unitId, 0, 0, 0, 1, count, channels, gains, &rate, 0, trigger, triggerState, scans,
                               kTimeoutSeconds, m_burstVolts, m_burstIO, &overVoltage, 0);
    if (rc) {
        GeneralError(rc);
        return;
    }
    for (int k = 0; k < count; ++k) {
        CStreamData stream;
        stream.m_nDeviceId = m_nDeviceId.load();
        stream.m_nDeviceNumber = static_cast<uint32_t>(command.deviceNumber);
        stream.m_nIOType = kAtoD;
        stream.m_nChannel = static_cast<uint32_t>(channels[k]);
        stream.SetStartTime(time);
        // Uses rate as the driver call left it, since it was passed by address. At 2048 scans per
        // second the interval is about 0.00049 s.
        stream.m_fInterval = 1.0f / rate;
        stream.m_points.resize(static_cast<size_t>(scans));
        for (int32_t j = 0; j < scans; ++j)
            stream.m_points[static_cast<size_t>(j)] = m_burstVolts[j][k];
        PluginHost().Store(stream, 0);
    }
}
