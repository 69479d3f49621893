// Streams and triggered capture: the stream commands of a read, the reader thread that
// hands blocks over or fills the ring, and the pretrigger thread that cuts captures
// around trigger events.
#include <algorithm>
#include <vector>

#include "platform/brennickuw/brennickuw.h"
#include "plugins/brennick/brennick_device.h"
#include "plugins/shared/plugin_host.h"
#include "plugins/brennick/messages.h"
#include "plugins/brennick/options.h"
#include "plugins/shared/plugin_records.h"
#include "plugins/shared/specifier.h"

namespace {
constexpr int32_t kAtoD = 0, kDigIn = 3, kCounters = 4, kSpecial = 6;
constexpr int32_t kTimeoutSeconds = 10;
constexpr double kDefaultRate = 2048.0;

// An empty text means the default of 2048 scans per second; anything else is read as a whole
// number.
float Rate(const std::string& text) {
    return static_cast<float>(text.empty() ? kDefaultRate : TextToInt(text));
}

std::string DriverText(int32_t code) {
    char text[BRENNICKUW_ERROR_TEXT_SIZE] = {};
    GetErrorString(code, text);
    // Forces an end to the text even if the driver filled the whole buffer, since the string is
    // built up to the first zero byte.
    text[BRENNICKUW_ERROR_TEXT_SIZE - 1] = 0;
    return text;
}

// A record of the stream's samples, stamped and addressed.
struct SRecordAddress {
    int32_t deviceId;
    int32_t deviceNumber;
    int32_t ioType;
    int32_t channel;
    // Seconds between two samples, the inverse of the scan rate.
    float interval;
};

// Sets the address and time and drops the old points, so a thread can use one record object again
// for block after block.
void StartRecord(CStreamData& record, const SRecordAddress& address, double time) {
    record.m_nDeviceId = address.deviceId;
    record.m_nDeviceNumber = static_cast<uint32_t>(address.deviceNumber);
    record.m_nIOType = address.ioType;
    record.m_nChannel = static_cast<uint32_t>(address.channel);
    record.m_fInterval = address.interval;
    record.SetStartTime(time);
    record.m_points.clear();
}

} // namespace

// The driver's read buffers of one thread.
struct CBrennickDevice::SReadBuffers {
    // Laid out as four columns per scan however many channels are streamed: scan 2, channel 1 is
    // at index 9.
    std::vector<float> volts = std::vector<float>(CBrennickDevice::kMaxScans * 4);
    std::vector<int32_t> io = std::vector<int32_t>(CBrennickDevice::kMaxScans);

    int32_t Read(int32_t unitId, int32_t scans) {
        // Clears the part about to be read, so whatever the driver does not fill shows as zero and
        // not as samples of the block before.
        std::fill(volts.begin(), volts.begin() + scans * 4, 0.0f);
        std::fill(io.begin(), io.begin() + scans, 0);
        int32_t reserved = 0, backlog = 0, overVoltage = 0;
        return AIStreamRead(unitId, scans, kTimeoutSeconds, reinterpret_cast<float(*)[4]>(volts.data()), io.data(),
                            &reserved, &backlog, &overVoltage);
    }
    float Volt(int scan, int channel) const { return volts[static_cast<size_t>(scan * 4 + channel)]; }
    float Bit(int scan, int line) const {
        // The range test comes before the shift, which is undefined for a count outside 0 to 31; a
        // line outside that range reads as 0.
        return line >= 0 && line < 32 && (static_cast<uint32_t>(io[static_cast<size_t>(scan)]) >> line) & 1u ? 1.0f
                                                                                                             : 0.0f;
    }
};

// --- Commands of a read (under the lock) ---------------------------------------------------------

void CBrennickDevice::EndStream() {
    // The threads are asked to stop but not waited for. This runs under m_lock, which a starting
    // thread needs in BeginThread, so waiting here could block both for good.
    for (const auto* slot : {&m_reader, &m_pretrigger})
        if (*slot) (*slot)->run.store(false);
    // A negative unitId means that no driver stream is open.
    if (m_stream.unitId < 0) return;
    if (const int32_t rc = AIStreamClear(m_stream.unitId)) GeneralError(rc);
    // Set even when the clear reported an error, so the stream counts as ended and is not cleared
    // again.
    m_stream.unitId = -1;
}

void CBrennickDevice::StartStream(const BrennickCommand& command, int32_t unitId) {
    const SBrennickOptions options = ParseOptions(command.specifier, command.value);
    int32_t channels[4] = {};
    int32_t gains[4] = {};
    int32_t count = ReadIntList(options.Get("Stream Channels"), channels, 4);
    ReadIntList(options.Get("Stream Gains"), gains, 4);
    float rate = Rate(options.Get("Stream Scan Rate"));
    const bool counter = options.Get("Stream Counter") == "Yes";
    // With the counter in the stream, four columns are delivered: channel 0 keeps its voltage, and
    // columns 1 to 3 carry the parts that StreamReaderThread joins into one count.
    if (counter) count = 4;
    // A stream already running (or a thread still ending) is ended first, as "Stop
    // Stream" ends it.
    if (m_stream.unitId >= 0 || m_reader || m_pretrigger) EndStream();

    int32_t id = unitId;
    const int32_t rc = AIStreamStart(&id, 0, 0, 0, 1, count, channels, gains, &rate, 0, 0, counter ? 1 : 0);
    if (rc) {
        GeneralError(rc);
    } else {
        m_stream.deviceNumber = command.deviceNumber;
        // The rate as the driver call left it. Record intervals and block times are derived from
        // this number, not from the requested text.
        m_stream.scanRate = rate;
        m_stream.channelCount = count;
        m_stream.counterInStream = counter;
        m_stream.time = PluginHost().Clock();
        m_stream.unitId = id;
        std::copy(channels, channels + 4, m_stream.channels.begin());
        // Automatic unless the option says "No": the reader thread then stores blocks itself,
        // otherwise it fills the ring for ReadStream to empty.
        m_stream.autoRead = options.Get("Auto Read Stream") != "No";
    }
    Echo(command, m_stream.time);
    StartThread(false);
}

// Empties the ring into one record per channel. In automatic mode there is nothing to fetch,
// because the reader thread stores its own records, so the command is just echoed.
void CBrennickDevice::ReadStream(const BrennickCommand& command) {
    if (m_stream.autoRead) {
        Echo(command, PluginHost().Clock());
        return;
    }
    const int32_t count = m_stream.channelCount;
    if (count > 4) {
        PluginHost().Alert(kMsgScanChannels);
        Echo(command, PluginHost().Clock());
        return;
    }
    // Adding kRingSize keeps the difference from going negative after the write index wraps: write
    // at 5 and read ten short of the end gives 15 values.
    const int32_t held = (m_ringWrite.load(std::memory_order_acquire) - m_ringRead.load() + kRingSize) % kRingSize;
    // Only whole scans are taken, so the channels stay in step. With 10 values held and 4
    // channels, 2 scans are read and 2 values wait for the next command.
    const int32_t scans = count > 0 ? held / count : 0;
    if (scans > 0) {
        std::vector<CStreamData> records(static_cast<size_t>(count));
        const SRecordAddress base{m_nDeviceId.load(), command.deviceNumber, kAtoD, 0, 1.0f / m_stream.scanRate};
        for (int32_t k = 0; k < count; ++k) {
            SRecordAddress address = base;
            address.channel = m_stream.channels[static_cast<size_t>(k)];
            StartRecord(records[static_cast<size_t>(k)], address, m_stream.time);
            records[static_cast<size_t>(k)].m_points.reserve(static_cast<size_t>(scans));
        }
        // Scan by scan with the channels inside, the order in which StreamReaderThread pushes;
        // swapping the loops would mix up the channels.
        for (int32_t j = 0; j < scans; ++j)
            for (int32_t k = 0; k < count; ++k) {
                float value = 0.0f;
                PopStreamValue(value);
                records[static_cast<size_t>(k)].m_points.push_back(value);
            }
        for (const CStreamData& record : records)
            PluginHost().Store(record, 0);
        // The start time advances by the samples taken, not by the clock, so successive records
        // join without gaps: 512 scans at 2048 per second add 0.25 s.
        m_stream.time += scans / static_cast<double>(m_stream.scanRate);
    }
    Echo(command, PluginHost().Clock());
}

void CBrennickDevice::StopStream(const BrennickCommand& command) {
    // Without an open stream the command is not even echoed.
    if (m_stream.unitId < 0) return;
    EndStream();
    Echo(command, PluginHost().Clock());
}

// Reads its settings straight into m_stream, starts the driver stream and then the thread. The
// check for a running pretrigger thread comes first, so a refused command leaves the settings
// untouched.
void CBrennickDevice::PreTriggerStream(const BrennickCommand& command, int32_t unitId) {
    if (m_pretrigger) {
        PluginHost().Alert(kMsgPretrigRunning);
        return;
    }
    const SBrennickOptions options = ParseOptions(command.specifier, command.value);
    SBrennickStream& s = m_stream;
    int32_t gains[4] = {};
    // Each array is filled with its default before its list is read, so entries beyond a short
    // list do not keep values from an earlier command.
    s.channels.fill(0);
    s.channelCount = ReadIntList(options.Get("Scan Channels"), s.channels.data(), 4);
    ReadIntList(options.Get("Scan Gains"), gains, 4);
    float rate = Rate(options.Get("Scan Rate"));
    s.triggerChannels.fill(0);
    s.triggerCount = ReadIntList(options.Get("Trigger Channels"), s.triggerChannels.data(), 4);
    s.thresholds.fill(0.0);
    ReadThresholdList(options.Get("Trigger Thresholds"), s.thresholds.data(), 4);
    s.resetThresholds.fill(0.0);
    ReadThresholdList(options.Get("Trigger Reset Thresholds"), s.resetThresholds.data(), 4);
    s.triggerTypes.fill(0);
    ReadIntList(options.Get("Trigger Types (1 above / 0 below)"), s.triggerTypes.data(), 4);
    s.digitalLines.fill(0);
    s.digitalCount = ReadIntList(options.Get("Digital Trigger Channels"), s.digitalLines.data(), 4);
    // Unlike the other lists the default is 1: a trigger line without a given state fires when
    // high.
    s.digitalStates.fill(1);
    ReadIntList(options.Get("Digital Trigger States (trigger on 1 or 0)"), s.digitalStates.data(), 4);
    // A negative history length counts as none.
    s.pretrigSamples = std::max(0, TextToInt(options.Get("Pretrig Samples")));
    s.posttrigSamples = TextToInt(options.Get("PostTrig Samples"));
    s.immediateRetrigger = options.Get("Immediate Retrigger?") == "Yes";
    s.displayIncoming = options.Get("Display Incoming?") == "Yes";
    // A plain stream still running is ended first, as "Stop Stream" ends it.
    if (m_stream.unitId >= 0 || m_reader) EndStream();

    int32_t id = unitId;
    const int32_t rc = AIStreamStart(&id, 0, 0, 0, 1, s.channelCount, s.channels.data(), gains, &rate, 0, 0, 0);
    if (rc) {
        GeneralError(rc);
        return;
    }
    s.deviceNumber = command.deviceNumber;
    s.scanRate = rate;
    s.time = PluginHost().Clock();
    s.unitId = id;
    Echo(command, s.time);
    StartThread(true);
}

// --- The threads --------------------------------------------------------------------------------------

bool CBrennickDevice::BeginThread(const std::shared_ptr<SThread>& self, SBrennickStream& settings) {
    // A thread this one took over from may still be ending; it must be gone before this
    // one touches the ring or the driver.
    for (const auto& previous : self->predecessors) {
        std::unique_lock lock(previous->mutex);
        // The predicate covers a predecessor that ended before the wait began. The wait also comes
        // before m_lock is taken; held during it, the lock would make DoRead skip its reads.
        previous->endedSignal.wait(lock, [&] { return previous->ended; });
    }
    // Drops the references, so threads that have ended are not kept alive through a chain of
    // successors.
    self->predecessors.clear();
    std::lock_guard lock(m_lock);
    const std::shared_ptr<SThread>& slot = self->pretrigger ? m_pretrigger : m_reader;
    if (slot != self) return false;
    settings = m_stream;
    if (!self->pretrigger) {
        // The ring belongs to the plain reader, so values left from an earlier stream are
        // discarded here; the pretrigger thread does not use it.
        m_ringWrite.store(0);
        m_ringRead.store(0);
    }
    return true;
}

// Returns true only when a block was read and the thread is still meant to run. Before returning
// false it has already called ForgetThread, so the caller simply returns.
bool CBrennickDevice::ReadBlock(const std::shared_ptr<SThread>& self, int32_t unitId, SReadBuffers& buffers) {
    const int32_t rc = buffers.Read(unitId, kBlockScans);
    if (rc) {
        // A thread still meant to run clears the driver stream and reports the error; one
        // that was stopped (or taken over) leaves the driver alone.
        if (self->run.load()) {
            AIStreamClear(unitId);
            // Code 1 ends the stream without an alert; other codes are reported with the driver's
            // text.
            if (rc != 1) PluginHost().Alert(std::string(kMsgStreamError) + DriverText(rc) + kMsgStreamErrorEnd);
        }
        ForgetThread(self, true);
        return false;
    }
    // A stop may arrive while the driver call waits. The block just read is then thrown away.
    if (self->run.load()) return true;
    ForgetThread(self, false);
    return false;
}

// Reads blocks until stopped and either stores them as records or pushes them into the ring, as
// autoRead says. It works on the copy s, so later commands do not change its settings midway.
void CBrennickDevice::StreamReaderThread(const std::shared_ptr<SThread>& self) {
    SBrennickStream s;
    if (!BeginThread(self, s)) return;
    SReadBuffers buffers;
    double blockTime = s.time;
    const float interval = 1.0f / s.scanRate;
    CStreamData record;
    while (self->run.load()) {
        if (!ReadBlock(self, s.unitId, buffers)) return;
        if (s.autoRead) {
            const int32_t id = m_nDeviceId.load();
            for (int k = 0; k < s.channelCount; ++k) {
                // Columns 1 to 3 are digits of one count in base 4096, lowest first: 5, 2 and 0
                // give 5 + 2 * 4096 = 8197. The break then skips columns 2 and 3, which are
                // already used.
                if (s.counterInStream && k == 1) {
                    StartRecord(record, {id, s.deviceNumber, kCounters, 0, interval}, blockTime);
                    for (int j = 0; j < kBlockScans; ++j)
                        record.m_points.push_back(buffers.Volt(j, 1) + 4096.0f * buffers.Volt(j, 2) +
                                                  16777216.0f * buffers.Volt(j, 3));
                    PluginHost().Store(record, 1);
                    break;
                }
                StartRecord(record, {id, s.deviceNumber, kAtoD, s.channels[static_cast<size_t>(k)], interval},
                            blockTime);
                for (int j = 0; j < kBlockScans; ++j)
                    record.m_points.push_back(buffers.Volt(j, k));
                PluginHost().Store(record, 1);
            }
            // The four I/O lines are stored with each automatic block, with the same start time
            // and interval as the voltages, so they line up scan for scan.
            for (int line = 0; line < 4; ++line) {
                StartRecord(record, {id, s.deviceNumber, kDigIn, line, interval}, blockTime);
                for (int j = 0; j < kBlockScans; ++j)
                    record.m_points.push_back(buffers.Bit(j, line));
                PluginHost().Store(record, 1);
            }
            // Block times are counted from the stream start by scans, not read from the clock, so
            // delays in this thread do not shift the records.
            blockTime += kBlockScans / static_cast<double>(s.scanRate);
            continue;
        }
        for (int j = 0; j < kBlockScans; ++j)
            for (int k = 0; k < s.channelCount; ++k) {
                // A value that cannot be pushed ends the stream. Skipping it instead would shift
                // the channels of the values that follow, as ReadStream tells them apart by
                // position alone.
                if (!PushStreamValue(buffers.Volt(j, k))) continue;
                AIStreamClear(s.unitId);
                PluginHost().Alert(kMsgOverrun);
                ForgetThread(self, true);
                return;
            }
    }
    ForgetThread(self, false);
}

void CBrennickDevice::PretriggerThread(const std::shared_ptr<SThread>& self) {
    SBrennickStream s;
    if (!BeginThread(self, s)) return;
    // Catches what RunPretrigger throws, such as a failed allocation, so that ForgetThread is
    // called on this way out too.
    try {
        RunPretrigger(self, s);
    } catch (...) {
        // The capture and the display record being built are dropped.
        ForgetThread(self, false);
    }
}

// Each scan goes either into the histories, which hold the recent past, or into the open capture.
// An event copies the histories into the capture, which then takes posttrigSamples more scans and
// is stored.
void CBrennickDevice::RunPretrigger(const std::shared_ptr<SThread>& self, const SBrennickStream& s) {
    const int channels = std::clamp(s.channelCount, 0, 4);
    const float interval = 1.0f / s.scanRate;
    const double scanTime = 1.0 / s.scanRate;
    const size_t keep = static_cast<size_t>(std::max(0, s.pretrigSamples));
    // Trigger settings of each scanned channel (a later trigger entry for the same
    // channel replaces an earlier one).
    struct SArmed {
        bool armed = false;
        // Crossing threshold fires the trigger; passing reset arms it again. Type 0 fires below
        // the threshold, any other type above it.
        double threshold = 0.0, reset = 0.0;
        int32_t type = 0;
        // Set when the trigger fires and held until the reset level is passed, so a signal that
        // stays beyond the threshold gives one event.
        bool latched = false;
    };
    std::array<SArmed, 4> armed{};
    // Triggers are matched to scanned channels by channel number; a trigger channel that is not
    // scanned has no effect.
    for (int j = 0; j < std::clamp(s.triggerCount, 0, 4); ++j)
        for (int k = 0; k < channels; ++k)
            if (s.channels[static_cast<size_t>(k)] == s.triggerChannels[static_cast<size_t>(j)])
                armed[static_cast<size_t>(k)] = {true, s.thresholds[static_cast<size_t>(j)],
                                                 s.resetThresholds[static_cast<size_t>(j)],
                                                 s.triggerTypes[static_cast<size_t>(j)], false};
    const int lines = std::clamp(s.digitalCount, 0, 4);
    // Histories and capture records: stream channels first, then trigger lines.
    const size_t tracks = static_cast<size_t>(channels + lines);
    std::vector<std::vector<float>> histories(tracks);
    std::vector<CStreamData> capture(tracks);
    bool capturing = false;
    // Scans the open capture still has to take; it has a meaning only while capturing is true.
    int32_t remaining = 0;

    SReadBuffers buffers;
    double blockTime = s.time;
    CStreamData display;
    // Maps a track to its source: with 2 channels and 1 line, tracks 0 and 1 are voltages and
    // track 2 is digitalLines[0].
    auto value = [&](size_t track, int scan) {
        return track < static_cast<size_t>(channels)
                   ? buffers.Volt(scan, static_cast<int>(track))
                   : buffers.Bit(scan, s.digitalLines[track - static_cast<size_t>(channels)]);
    };
    // Keeps the last keep scans. Trimming once per block and at a trigger, not per scan, avoids
    // moving the history for each sample; between trims it may grow by a block.
    auto cut = [&] {
        for (auto& history : histories)
            if (history.size() > keep) history.erase(history.begin(), history.end() - static_cast<ptrdiff_t>(keep));
    };
    auto finish = [&] {
        for (const CStreamData& record : capture)
            PluginHost().Store(record, 1);
        // The histories stood still during the capture, so their scans no longer adjoin the next
        // one. Left in place, they would put a gap inside a later record.
        for (auto& history : histories)
            history.clear();
        capturing = false;
    };
    auto start = [&](int scan) {
        cut();
        const size_t h = histories.empty() ? 0 : histories.front().size();
        // The history ends just before the trigger scan, so the record begins h scans earlier: at
        // scan 10 with 100 scans of history it starts 90 scans before the block.
        const double first = blockTime + (scan - static_cast<double>(h)) * scanTime;
        const int32_t id = m_nDeviceId.load();
        for (size_t t = 0; t < tracks; ++t) {
            const bool line = t >= static_cast<size_t>(channels);
            const int32_t channel = line ? s.digitalLines[t - static_cast<size_t>(channels)] : s.channels[t];
            StartRecord(capture[t], {id, s.deviceNumber, line ? kDigIn : kAtoD, channel, interval}, first);
            capture[t].m_points = histories[t];
        }
        capturing = true;
        remaining = s.posttrigSamples;
    };

    while (self->run.load()) {
        if (!ReadBlock(self, s.unitId, buffers)) return;
        // The display records use their own type, kSpecial, which keeps them apart from the
        // captures stored as kAtoD.
        if (s.displayIncoming) {
            const int32_t id = m_nDeviceId.load();
            for (int k = 0; k < channels; ++k) {
                StartRecord(display, {id, s.deviceNumber, kSpecial, s.channels[static_cast<size_t>(k)], interval},
                            blockTime);
                for (int j = 0; j < kBlockScans; ++j)
                    display.m_points.push_back(buffers.Volt(j, k));
                PluginHost().Store(display, 1);
            }
        }
        for (int j = 0; j < kBlockScans; ++j) {
            bool event = false;
            for (int k = 0; k < channels; ++k) {
                SArmed& a = armed[static_cast<size_t>(k)];
                if (!a.armed) continue;
                const double v = buffers.Volt(j, k);
                // With type 0, threshold 1.0 and reset 1.5, a value of 0.9 fires, 1.2 changes
                // nothing, 1.6 arms the trigger again and a later 0.8 fires once more.
                if (a.type == 0 ? v > a.reset : v < a.reset) a.latched = false;
                if (!a.latched && (a.type == 0 ? v < a.threshold : v > a.threshold)) {
                    a.latched = true;
                    event = true;
                }
            }
            // Digital triggers have no latch: a line resting in its trigger state is an event in
            // each scan.
            for (int t = 0; t < lines; ++t)
                if (buffers.Bit(j, s.digitalLines[static_cast<size_t>(t)]) ==
                    (s.digitalStates[static_cast<size_t>(t)] != 0 ? 1.0f : 0.0f))
                    event = true;
            if (event) {
                // A capture of no post-trigger scans still waiting is handed over first.
                if (capturing && remaining <= 0) finish();
                // An event during a capture counts only with immediateRetrigger, which restarts
                // the countdown. With 100 post-trigger scans and a second event 60 scans after the
                // first, the capture takes 160.
                if (!capturing)
                    start(j);
                else if (s.immediateRetrigger)
                    remaining = s.posttrigSamples;
            }
            // Tested after the event, so the trigger scan is the first post-trigger sample:
            // posttrigSamples of 3 takes the trigger scan and the two after it.
            if (capturing && remaining > 0) {
                for (size_t t = 0; t < tracks; ++t)
                    capture[t].m_points.push_back(value(t, j));
                if (--remaining == 0) finish();
            } else {
                for (size_t t = 0; t < tracks; ++t)
                    histories[t].push_back(value(t, j));
            }
        }
        blockTime += kBlockScans * scanTime;
        cut();
        // With no post-trigger scans the countdown never reaches zero above, so the capture,
        // holding history alone, is handed over here if no further event did so.
        if (capturing && remaining <= 0) finish();
    }
    // Reached when the thread is told to stop between blocks; a capture still open is not stored.
    ForgetThread(self, false);
}
