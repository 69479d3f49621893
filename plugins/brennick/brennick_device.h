#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/shared/dll_value.h"

class CRawData;

// A command of I/O type 8 waiting for the next read.
struct BrennickCommand {
    int32_t deviceNumber = 0;
    int32_t channel = 0;
    std::string specifier;
    double value = 0.0;
    double secondValue = 0.0;
};

// The stream settings of a device object; the stream threads copy them when they start.
struct SBrennickStream {
    int32_t unitId = -1; // -1: no stream runs
    int32_t deviceNumber = 0;
    std::array<int32_t, 4> channels{};
    float scanRate = 0.0f;
    double time = 0.0;
    int32_t channelCount = 0;
    std::array<int32_t, 4> triggerChannels{};
    int32_t triggerCount = 0;
    std::array<double, 4> thresholds{};
    std::array<double, 4> resetThresholds{};
    std::array<int32_t, 4> triggerTypes{};
    std::array<int32_t, 4> digitalLines{};
    int32_t digitalCount = 0;
    std::array<int32_t, 4> digitalStates{};
    int32_t pretrigSamples = 0;
    int32_t posttrigSamples = 0;
    bool immediateRetrigger = false;
    bool displayIncoming = false;
    bool autoRead = true;
    bool counterInStream = false;
};

// One B12 unit, addressed by its device number (0: the first unit found). Requests
// made during a timing group are planned by AppendRead and carried out by DoRead with
// as few driver calls as the unit allows; streams run on threads of their own.
//
// Locking: m_lock guards the plan, the command list, the memories, the gains and the
// stream settings and thread fields; it is held for the whole of AppendRead and DoRead
// and while a stream thread copies the settings. Nothing waits for a stream thread while
// holding it. The stream ring has one writer (the reader thread) and one reader ("Read
// Stream", under m_lock); its indices are atomic. A stream thread holds the device
// object alive, so one left running after a stop that timed out never reaches freed
// memory.
class CBrennickDevice : public std::enable_shared_from_this<CBrennickDevice> {
public:
    static constexpr int kSlots = 12;
    static constexpr int kLines = 20;
    static constexpr int kRingSize = 16768;
    static constexpr int kBlockScans = 64;
    static constexpr int kMaxScans = 4096;
    static constexpr int kStopWaitMs = 5000;

    explicit CBrennickDevice(int32_t deviceNumber);
    ~CBrennickDevice();
    CBrennickDevice(const CBrennickDevice&) = delete;
    CBrennickDevice& operator=(const CBrennickDevice&) = delete;

    int32_t GetDeviceNumber() const { return m_nDeviceNumber; }

    // Plans one request; always 1.
    int AppendRead(int32_t deviceId, int32_t ioType, int32_t channel, double value, double secondValue,
                   const char* specifier);
    // Carries out the plan: 1 after a read, 0 when the lock was busy (the plan stays).
    int DoRead();
    void ClearPlan();
    // 1 when the call was carried out; 0 when the ID is another device's or the call
    // failed (then with a text in `error`).
    int DoFunction(int32_t index, DllValue* result, int32_t count, const DllValue* arguments, char* error);
    // The deletion steps: the driver stream cleared, both threads stopped, the plan
    // cleared and a closing sample of channel 0 with the LED on.
    void Close();

    // The stream ring (one writer, one reader). Push: 1 when the ring is now full.
    int PushStreamValue(float value);
    int PopStreamValue(float& value);

private:
    // One stream thread: its own run flag, its end, and the thread itself.
    struct SThread {
        explicit SThread(bool isPretrigger) : pretrigger(isPretrigger) {}
        const bool pretrigger;
        std::atomic<bool> run{true};
        std::mutex mutex;
        std::condition_variable endedSignal;
        bool ended = false; // under mutex
        std::thread thread;
        // Threads still ending when this one started (their run flags cleared); this one
        // waits for them before it touches the ring or the driver.
        std::vector<std::shared_ptr<SThread>> predecessors;
    };

    // Under m_lock.
    void ClearPlanUnderLock();
    void PlanCommand(int32_t channel, double value, double secondValue, const std::string& specifier);
    void ReadAnalogInputs(int32_t& unitId);
    void WriteAnalogOutputs(int32_t& unitId);
    void ReadWriteDigital(int32_t& unitId);
    void ReadCounter(int32_t& unitId);
    void ReadSensor(int32_t& unitId);
    void RunCommand(const BrennickCommand& command);
    void BurstMode(const BrennickCommand& command, int32_t unitId);
    void StartStream(const BrennickCommand& command, int32_t unitId);
    void ReadStream(const BrennickCommand& command);
    void StopStream(const BrennickCommand& command);
    void PreTriggerStream(const BrennickCommand& command, int32_t unitId);
    // Ends a running stream as "Stop Stream" does, without its echo reading.
    void EndStream();
    void StartThread(bool pretrigger);
    void Echo(const BrennickCommand& command, double time);
    void EchoNow(int32_t channel, double secondValue);
    void Hand(CRawData& batch);
    CRawData& NewBatch(double time);
    void GeneralError(int32_t code);
    void AnalogBlockInput(int32_t channel, const std::string& text);

    // The stream threads and what they share with the device.
    void StreamReaderThread(const std::shared_ptr<SThread>& self);
    void PretriggerThread(const std::shared_ptr<SThread>& self);
    void RunPretrigger(const std::shared_ptr<SThread>& self, const SBrennickStream& settings);
    // Waits for the threads this one took over from, then copies the settings; false
    // when the thread was superseded before it began.
    bool BeginThread(const std::shared_ptr<SThread>& self, SBrennickStream& settings);
    // The driver's read buffers of one thread.
    struct SReadBuffers;
    // Reads the thread's next block: true when it is there to use; false when the thread
    // is to end (stopped, or the read failed), having forgotten itself.
    bool ReadBlock(const std::shared_ptr<SThread>& self, int32_t unitId, SReadBuffers& buffers);
    // The thread forgets itself when it is still the device's thread of its kind.
    void ForgetThread(const std::shared_ptr<SThread>& self, bool resetRing);
    // Clears each flag and waits (bounded) for the threads; a thread that does not end is
    // left running, detached, with an alert.
    void StopThreads(std::vector<std::shared_ptr<SThread>> threads);

    const int32_t m_nDeviceNumber;
    std::atomic<int32_t> m_nDeviceId{0}; // the id of the latest request made to this object

    std::mutex m_lock;
    bool m_bClosed = false; // after Close: requests and reads do nothing
    int32_t m_nLedState = 0;
    std::array<int32_t, kSlots> m_slots{};
    int32_t m_nSlotCount = 0;
    std::array<std::string, kSlots> m_slotTexts;
    std::array<float, 2> m_analogOut{};
    std::array<float, 2> m_analogEcho{};
    std::array<uint8_t, kLines> m_digitalIn{};
    std::array<uint8_t, kLines> m_digitalOut{};
    bool m_bCounter = false;
    std::string m_strCounterText;
    bool m_bSensor = false;
    std::array<int16_t, 4> m_gains{1, 1, 1, 1};
    SBrennickStream m_stream;
    int32_t m_nLastUnitId;
    std::array<int32_t, kLines> m_digitalMemory{};
    std::array<int32_t, kLines> m_directionMemory{};
    std::array<float, 2> m_analogMemory{};
    std::vector<BrennickCommand> m_commands;
    std::shared_ptr<SThread> m_reader;
    std::shared_ptr<SThread> m_pretrigger;
    std::vector<std::shared_ptr<SThread>> m_retired; // ended or superseded, not yet joined
    std::unique_ptr<CRawData> m_batch;               // the batch being built

    // The burst capture buffers (used under m_lock).
    float m_burstVolts[kMaxScans][4] = {};
    int32_t m_burstIO[kMaxScans] = {};

    std::array<float, kRingSize> m_ring{};
    std::atomic<int32_t> m_ringWrite{0};
    std::atomic<int32_t> m_ringRead{0};
};
