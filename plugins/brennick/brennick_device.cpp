// The device object's life and its planning: requests noted for the next read, the
// block commands that answer at once, the stream ring and the stream threads' ends.
#include "plugins/brennick/brennick_device.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "platform/brennickuw/brennickuw.h"
#include "plugins/shared/plugin_host.h"
#include "plugins/brennick/messages.h"
#include "plugins/brennick/options.h"
#include "plugins/shared/plugin_records.h"
#include "plugins/shared/specifier.h"

namespace {
// I/O types that AppendRead tells apart. A number without a case, such as 5 or 7, plans nothing,
// yet the request still answers 1.
constexpr int32_t kAtoD = 0, kDtoA = 1, kDigOut = 2, kDigIn = 3, kCounters = 4, kSpecial = 6, kCommand = 8;
// Marks an analog output with no write planned. Zero cannot serve, being a voltage a request may
// ask for.
constexpr float kNotRequested = 999.0f;
constexpr uint8_t kNoOutput = 0xFF;

// A thread left running must never lose its code: the library stays loaded for good.
void KeepLibraryLoaded() {
    // dladdr finds the path of the library holding this function. RTLD_NOLOAD then makes dlopen
    // find the copy already in memory instead of loading another, and RTLD_NODELETE pins that
    // copy.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &info) && info.dli_fname)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE); // never closed
}

// The stream threads run at the lowest priority the system gives a thread.
void LowestPriority() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}
} // namespace

CBrennickDevice::CBrennickDevice(int32_t deviceNumber)
    : m_nDeviceNumber(deviceNumber), m_nLastUnitId(UnitIdOf(deviceNumber)) {
    // Zero is a real channel, voltage and line state, so these three arrays need marks of their
    // own for "nothing planned".
    m_slots.fill(-1);
    m_analogOut.fill(kNotRequested);
    m_digitalOut.fill(kNoOutput);
}

// Destroying a joinable std::thread calls std::terminate, hence the detach. Joining is no choice
// here: a stream thread holds a reference to the device, so the last release, and with it this
// destructor, can run on that very thread.
CBrennickDevice::~CBrennickDevice() {
    // Close has joined or left every thread; one still joinable here must not end the
    // process.
    for (const auto* slot : {&m_reader, &m_pretrigger})
        if (*slot && (*slot)->thread.joinable()) (*slot)->thread.detach();
    for (const auto& thread : m_retired)
        if (thread->thread.joinable()) thread->thread.detach();
}

// --- Planning ----------------------------------------------------------------------------------

int CBrennickDevice::AppendRead(int32_t deviceId, int32_t ioType, int32_t channel, double value, double secondValue,
                                const char* specifier) {
    std::lock_guard lock(m_lock);
    if (m_bClosed) return 1;
    // Kept so that NewBatch can stamp later batches with it.
    m_nDeviceId.store(deviceId);
    const char* text = specifier ? specifier : "";
    try {
        switch (ioType) {
        case kAtoD:
            // Slots fill in the order of the requests, so a channel asked for twice takes two
            // slots. A request beyond the twelfth slot is dropped.
            if (m_nSlotCount < kSlots && channel >= 0 && channel < kSlots) {
                m_slots[static_cast<size_t>(m_nSlotCount)] = channel;
                m_slotTexts[static_cast<size_t>(m_nSlotCount)].assign(text);
                ++m_nSlotCount;
            }
            break;
        case kDtoA:
            if (channel == 0 || channel == 1) {
                m_analogOut[static_cast<size_t>(channel)] = static_cast<float>(value);
                m_analogEcho[static_cast<size_t>(channel)] = static_cast<float>(secondValue);
            }
            break;
        case kDigOut:
            if (channel >= 0 && channel < kLines)
                m_digitalOut[static_cast<size_t>(channel)] = static_cast<uint8_t>(TruncateToInt(value) & 0xFF);
            break;
        case kDigIn:
            if (channel >= 0 && channel < kLines) m_digitalIn[static_cast<size_t>(channel)] = 1;
            break;
        case kCounters:
            m_bCounter = true;
            m_strCounterText.assign(text);
            break;
        case kSpecial:
            if (channel == 0 || channel == 1) m_bSensor = true;
            break;
        case kCommand:
            // A command without text is dropped here and gets no echo.
            if (*text) PlanCommand(channel, value, secondValue, text);
            break;
        default:
            break;
        }
    } catch (...) {
        // What was planned so far stays; nothing reaches the program.
    }
    return 1;
}

// Fills a slot as an AtoD request does. The text is assigned even when empty, because clearing the
// plan leaves the slot's earlier text in place.
void CBrennickDevice::AnalogBlockInput(int32_t channel, const std::string& text) {
    if (m_nSlotCount >= kSlots || channel < 0 || channel >= kSlots) return;
    m_slots[static_cast<size_t>(m_nSlotCount)] = channel;
    m_slotTexts[static_cast<size_t>(m_nSlotCount)] = text;
    ++m_nSlotCount;
}

// Folds block commands into the same arrays that single requests fill and echoes them at once;
// other commands are queued whole. Needs m_lock, which AppendRead holds.
void CBrennickDevice::PlanCommand(int32_t channel, double value, double secondValue, const std::string& specifier) {
    const SBrennickOptions options = ParseOptions(specifier, value);
    const std::string& command = options.command;
    // Turns a field into a line number, or -1 when it is outside 0 to 19; the callers skip a -1.
    auto line = [](const std::string& field) {
        const int32_t n = TextToInt(field);
        return n >= 0 && n < kLines ? n : -1;
    };
    if (command == "Read Digital Block") {
        ForEachListField(options.Get("Channels"), [&](const std::string& field) {
            if (const int32_t n = line(field); n >= 0) m_digitalIn[static_cast<size_t>(n)] = 1;
        });
    } else if (command == "Write Digital Block") {
        const std::string values = options.Get("Values");
        int k = 0;
        ForEachListField(options.Get("Channels"), [&](const std::string& field) {
            const int32_t state = TextToInt(ExtractSpecifierField(values, k++, ','));
            if (const int32_t n = line(field); n >= 0) m_digitalOut[static_cast<size_t>(n)] = static_cast<uint8_t>(state & 0xFF);
        });
    } else if (command == "Write Digital Block Single Value") {
        const uint32_t bits = static_cast<uint32_t>(TextToInt(options.Get("Value")));
        int k = 0;
        ForEachListField(options.Get("Channels"), [&](const std::string& field) {
            // Shifting a 32-bit value by 32 or more is undefined, so channels past the 32nd in the
            // list get 0.
            const uint8_t state = k < 32 && (bits >> k) & 1u ? 1 : 0;
            ++k;
            if (const int32_t n = line(field); n >= 0) m_digitalOut[static_cast<size_t>(n)] = state;
        });
    } else if (command == "Read Analog Block") {
        ForEachListField(options.Get("Channels"),
                         [&](const std::string& field) { AnalogBlockInput(TextToInt(field), std::string()); });
    } else if (command == "Write Analog Block") {
        // Position picks the output: the first value goes to output 0, the second to output 1, and
        // further ones are ignored. Each value serves as its own echo.
        int k = 0;
        ForEachListField(options.Get("Values"), [&](const std::string& field) {
            if (k < 2) {
                const auto volts = static_cast<float>(TextToInt(field));
                m_analogOut[static_cast<size_t>(k)] = volts;
                m_analogEcho[static_cast<size_t>(k)] = volts;
            }
            ++k;
        });
    } else {
        // Queued with its unparsed specifier, and returned from before the echo below, since
        // nothing has been carried out yet.
        m_commands.push_back({m_nDeviceNumber, channel, specifier, value, secondValue});
        return;
    }
    // Answers for the block command now, although its inputs and outputs are merely planned at
    // this point.
    EchoNow(channel, secondValue);
}

// For callers without m_lock. The mutex is not recursive, so code already holding it must call
// ClearPlanUnderLock instead.
void CBrennickDevice::ClearPlan() {
    std::lock_guard lock(m_lock);
    ClearPlanUnderLock();
}

// The slot texts, analog echoes and counter text keep their old contents; planning a slot, an
// output or the counter writes its entry afresh. Gains, memories and stream settings are no part
// of the plan and stay.
void CBrennickDevice::ClearPlanUnderLock() {
    m_slots.fill(-1);
    m_nSlotCount = 0;
    m_analogOut.fill(kNotRequested);
    m_digitalIn.fill(0);
    m_digitalOut.fill(kNoOutput);
    m_bCounter = false;
    m_bSensor = false;
    m_commands.clear();
}

// --- Readings ----------------------------------------------------------------------------------

CRawData& CBrennickDevice::NewBatch(double time) {
    // Replaces a batch still being built, so a reference from an earlier call is dead after this.
    m_batch = std::make_unique<CRawData>();
    m_batch->SetEntryVersion(3);
    m_batch->SetDeviceId(m_nDeviceId.load());
    m_batch->SetTime(time);
    return *m_batch;
}

// When the batch is m_batch it is destroyed after being stored, so the caller's reference must not
// be used again. The comparison lets a batch built elsewhere pass through without dropping the one
// in progress.
void CBrennickDevice::Hand(CRawData& batch) {
    PluginHost().Store(batch, 0);
    if (&batch == m_batch.get()) m_batch.reset();
}

void CBrennickDevice::EchoNow(int32_t channel, double secondValue) {
    CRawData& batch = NewBatch(PluginHost().Clock());
    batch.AddValue(static_cast<uint32_t>(m_nDeviceNumber), kCommand, static_cast<uint32_t>(channel), secondValue);
    Hand(batch);
}

// Unlike EchoNow, takes the time from the caller and the device number from the command.
void CBrennickDevice::Echo(const BrennickCommand& command, double time) {
    CRawData& batch = NewBatch(time);
    batch.AddValue(static_cast<uint32_t>(command.deviceNumber), kCommand, static_cast<uint32_t>(command.channel),
                   command.secondValue);
    Hand(batch);
}

void CBrennickDevice::GeneralError(int32_t code) {
    char text[BRENNICKUW_ERROR_TEXT_SIZE] = {};
    GetErrorString(code, text);
    // Guarantees an end to the text even if the driver filled the whole buffer.
    text[BRENNICKUW_ERROR_TEXT_SIZE - 1] = 0;
    PluginHost().Alert(std::string(kMsgGeneralError) + text);
}

// --- The stream ring -----------------------------------------------------------------------------

int CBrennickDevice::PushStreamValue(float value) {
    const int32_t write = m_ringWrite.load(std::memory_order_relaxed);
    m_ring[static_cast<size_t>(write)] = value;
    const int32_t next = write + 1 == kRingSize ? 0 : write + 1;
    // The release store publishes the value written above: a reader that loads this index with
    // acquire also sees the slot's contents. The index wraps from 16767 to 0.
    m_ringWrite.store(next, std::memory_order_release);
    return next == m_ringRead.load(std::memory_order_acquire) ? 1 : 0;
}

int CBrennickDevice::PopStreamValue(float& value) {
    const int32_t read = m_ringRead.load(std::memory_order_relaxed);
    // Equal indices mean an empty ring; `value` is then left untouched.
    if (read == m_ringWrite.load(std::memory_order_acquire)) return 0;
    value = m_ring[static_cast<size_t>(read)];
    m_ringRead.store(read + 1 == kRingSize ? 0 : read + 1, std::memory_order_release);
    return 1;
}

// --- Stream threads: start, end, stop --------------------------------------------------------------

void CBrennickDevice::StartThread(bool pretrigger) {
    // Threads that have ended are joined now (quickly: they are past their work).
    std::erase_if(m_retired, [](const std::shared_ptr<SThread>& thread) {
        {
            // `ended` is set after the thread's work is done, so the join below waits for little
            // more than its final notification.
            std::lock_guard ended(thread->mutex);
            if (!thread->ended) return false;
        }
        if (thread->thread.joinable()) thread->thread.join();
        return true;
    });
    auto thread = std::make_shared<SThread>(pretrigger);
    std::shared_ptr<SThread>& slot = pretrigger ? m_pretrigger : m_reader;
    // The previous thread of this kind may still be running, so it is kept for a later join rather
    // than destroyed.
    if (slot) m_retired.push_back(std::move(slot));
    slot = thread;
    thread->predecessors = m_retired;
    // The new thread already sits in its own slot. The comparison keeps it out of its own list,
    // where it would wait for itself and hold itself alive.
    if (m_reader && m_reader != thread) thread->predecessors.push_back(m_reader);
    if (m_pretrigger && m_pretrigger != thread) thread->predecessors.push_back(m_pretrigger);
    // The thread's own reference to the device. Together with the captured `thread`, it keeps both
    // objects valid even after a detach.
    std::shared_ptr<CBrennickDevice> self = shared_from_this();
    thread->thread = std::thread([self, thread] {
        LowestPriority();
        if (thread->pretrigger)
            self->PretriggerThread(thread);
        else
            self->StreamReaderThread(thread);
        {
            // Set under the mutex so that StopThreads cannot miss the change between testing the
            // flag and going to sleep.
            std::lock_guard ended(thread->mutex);
            thread->ended = true;
        }
        thread->endedSignal.notify_all();
    });
}

// Runs on the stream thread itself, which cannot join itself; it moves to m_retired, from where
// StartThread or Close picks it up.
void CBrennickDevice::ForgetThread(const std::shared_ptr<SThread>& self, bool resetRing) {
    std::lock_guard lock(m_lock);
    std::shared_ptr<SThread>& slot = self->pretrigger ? m_pretrigger : m_reader;
    if (slot != self) return; // superseded: the ring and the fields belong to the newer thread
    m_retired.push_back(std::move(slot));
    slot.reset();
    // Equal indices empty the ring. Values are popped under m_lock, so no pop is halfway through
    // here.
    if (resetRing) {
        m_ringWrite.store(0);
        m_ringRead.store(0);
    }
}

// Must be called without m_lock: an ending thread may need it in ForgetThread and would otherwise
// run into the timeout. All flags are cleared before the first wait, so the threads wind down side
// by side. The limit is per thread: three stuck ones take up to 15 seconds.
void CBrennickDevice::StopThreads(std::vector<std::shared_ptr<SThread>> threads) {
    for (const auto& thread : threads)
        thread->run.store(false);
    for (const auto& thread : threads) {
        bool ended = false;
        {
            std::unique_lock lock(thread->mutex);
            // The predicate also covers a thread that ended before this wait began.
            ended = thread->endedSignal.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                                                 [&] { return thread->ended; });
        }
        if (ended) {
            if (thread->thread.joinable()) thread->thread.join();
            continue;
        }
        // Never killed: left to end by itself, holding the device object alive.
        KeepLibraryLoaded();
        if (thread->thread.joinable()) thread->thread.detach();
        PluginHost().Alert(kMsgThreadLeftRunning);
    }
}

// The first call does the work and later ones return at once. The lock is released while the
// threads are stopped and taken again for the final clearing.
void CBrennickDevice::Close() {
    std::vector<std::shared_ptr<SThread>> threads;
    {
        std::lock_guard lock(m_lock);
        if (m_bClosed) return;
        // Set before the lock is released, so AppendRead cannot plan anything while the threads
        // are being stopped.
        m_bClosed = true;
        if (m_stream.unitId >= 0) EndStream();
        // With the slots emptied, a thread that now calls ForgetThread finds itself superseded and
        // leaves the lists and the ring alone.
        for (auto* slot : {&m_reader, &m_pretrigger})
            if (*slot) threads.push_back(std::move(*slot));
        for (auto& thread : m_retired)
            threads.push_back(std::move(thread));
        m_reader.reset();
        m_pretrigger.reset();
        m_retired.clear();
    }
    StopThreads(std::move(threads));
    std::lock_guard lock(m_lock);
    ClearPlanUnderLock();
    // The closing sample leaves the unit's LED lit.
    int32_t scratch = 0, overVoltage = 0;
    const int32_t channel = 0, gain = 0;
    float volts[4] = {};
    // Comes after the threads have been joined or given up on. The result and the readings are
    // ignored, so a failing unit does not keep the object from closing.
    AISample(&m_nLastUnitId, 0, &scratch, 0, 1, 1, &channel, &gain, 0, &overVoltage, volts);
}
