/*
 * Loads a plug-in with dlopen, gives it callbacks and turns what comes back into plain values a
 * test can compare. Requests go in through AppendRead and are carried out by DoRead; results reach
 * Store and Alert, also from the plug-in's threads, and land in the one state behind Host(). Its
 * mutex guards both lists and its condition variable wakes the waiting helpers. Tests take the
 * records out with TakeHanded and flatten them with Readings or Streams. The fixture loads the
 * library before it resets simulator and host, and unloads it before the last alert check.
 */
#pragma once
// A test host for the B12 and BD plug-ins: loads a library, gives it recording callbacks, and
// reads each data object it hands over back into the program's own classes. The
// simulated driver library the plug-in links is the one this test program links, so the
// tests set its inputs and read its log directly.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/raw_data.h"
#include "channels/stream_data.h"
#include "platform/archive.h"
#include "platform/brennickuw/brennickuw_sim.h"
#include "plugins/shared/plugin_contract.h"

namespace brennick_test {

namespace sim = brennickuw_sim;

inline const std::string kLibraryPath = KV_PLUGIN_BUILD_DIR "Brennick.so";
inline const std::string kBdLibraryPath = KV_PLUGIN_BUILD_DIR "BrennickN.so";
// A double holds this value exactly, so echoes can be compared with ==. Its step at this size is
// about 2.4e-7, so times with a fraction such as 17/6400 added need a tolerance.
constexpr double kStartClock = 1.7e9 + 1000.5;
constexpr auto kBound = std::chrono::seconds(20); // only a hang reaches it

// One reading of a batch, flattened.
struct SReading {
    int32_t deviceId;
    double time;
    uint32_t deviceNumber;
    int32_t ioType;
    uint32_t channel;
    double value;
    bool operator==(const SReading&) const = default;
};

// What the library handed over, in order.
struct SHanded {
    std::unique_ptr<CObject> object;
    std::vector<uint8_t> bytes;
    int32_t finish;
};

struct SHostState {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SHanded> handed;
    std::vector<std::string> alerts;
    std::atomic<double> clock{kStartClock};
};

// The callbacks are plain function pointers without a context argument, so their state has to be
// reachable globally. The static is built once, on first use.
inline SHostState& Host() {
    static SHostState state;
    return state;
}

// Decodes and copies before taking the lock, so the lock covers only the append and the record no
// longer depends on the caller's buffer.
inline void Store(const void* bytes, uint64_t length, int32_t finish) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    CArchive ar(data, static_cast<size_t>(length));
    SHanded handed{std::unique_ptr<CObject>(ar.ReadObject(KV_RUNTIME_CLASS(CBroadcastable))),
                   std::vector<uint8_t>(data, data + length), finish};
    {
        std::lock_guard guard(Host().mutex);
        Host().handed.push_back(std::move(handed));
    }
    Host().changed.notify_all();
}
inline double Clock() { return Host().clock.load(); }
inline int64_t Nanoseconds() { return 0; }
inline void Alert(const char* text) {
    {
        std::lock_guard guard(Host().mutex);
        Host().alerts.emplace_back(text);
    }
    Host().changed.notify_all();
}
inline void RegisterObject(void*, void (*)(void*)) {}
inline int32_t IsObject(const void*) { return 0; }

inline std::vector<SHanded> TakeHanded() {
    std::lock_guard guard(Host().mutex);
    std::vector<SHanded> taken;
    taken.swap(Host().handed);
    return taken;
}
inline std::vector<std::string> TakeAlerts() {
    std::lock_guard guard(Host().mutex);
    std::vector<std::string> taken;
    taken.swap(Host().alerts);
    return taken;
}
// Waits until the handed records satisfy the test (checked under the host's lock).
inline bool WaitForHanded(const std::function<bool(const std::vector<SHanded>&)>& done) {
    // Records already present count, because the predicate is tested before the first sleep. It
    // runs with the mutex held, so it must not call TakeHanded or TakeAlerts: the mutex is not
    // recursive. False means that kBound ran out.
    std::unique_lock guard(Host().mutex);
    return Host().changed.wait_for(guard, kBound, [&] { return done(Host().handed); });
}
inline bool WaitForAlerts(size_t count) {
    std::unique_lock guard(Host().mutex);
    return Host().changed.wait_for(guard, kBound, [&] { return Host().alerts.size() >= count; });
}

// The numeric readings of every batch, in order.
inline std::vector<SReading> Readings(const std::vector<SHanded>& handed) {
    std::vector<SReading> readings;
    for (const SHanded& h : handed) {
        const auto* batch = dynamic_cast<const CRawData*>(h.object.get());
        if (!batch) continue;
        for (int i = 0; i < batch->GetEntryCount(); ++i) {
            SReading r{batch->GetDeviceId(), batch->GetTime(), 0, 0, 0, 0};
            std::string name, text;
            uint32_t isText = 0;
            batch->GetValue(i, r.deviceNumber, r.ioType, r.channel, name, r.value, text, isText);
            readings.push_back(r);
        }
    }
    return readings;
}

// The pointers are borrowed from the records, so the vector passed in must outlive the result; a
// temporary such as Streams(TakeHanded()) would leave them dangling.
inline std::vector<const CStreamData*> Streams(const std::vector<SHanded>& handed) {
    std::vector<const CStreamData*> streams;
    for (const SHanded& h : handed)
        if (const auto* stream = dynamic_cast<const CStreamData*>(h.object.get())) streams.push_back(stream);
    return streams;
}

// The log lines of one driver function.
inline std::vector<std::string> Calls(const std::vector<std::string>& log, const std::string& function) {
    // The added parenthesis keeps longer names out: "PulseOut" does not match "PulseOutCalc(100)".
    std::vector<std::string> calls;
    for (const std::string& line : log)
        if (line.rfind(function + "(", 0) == 0) calls.push_back(line);
    return calls;
}

// One load of a plug-in library with the exports the program binds.
class CBrennickLibrary {
public:
    explicit CBrennickLibrary(std::string path = kLibraryPath) : m_path(std::move(path)) { Load(); }
    ~CBrennickLibrary() { Unload(); }
    CBrennickLibrary(const CBrennickLibrary&) = delete;
    CBrennickLibrary& operator=(const CBrennickLibrary&) = delete;

    // After a failed dlopen the handle stays null and nothing is called, which Loaded() reports.
    // An export the library lacks leaves its pointer null. Load again only after Unload, since the
    // handle is overwritten.
    void Load() {
        m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) return;
        startup2 = Bind<KvStartup2Fn>("Startup2");
        initialize = Bind<KvInitializeFn>("Initialize");
        appendRead = Bind<KvAppendReadFn>("AppendRead");
        doRead = Bind<KvDoReadFn>("DoRead");
        clearForRead = Bind<KvClearForReadFn>("ClearForRead");
        getFunctionNames = Bind<KvDeviceGetFunctionNamesFn>("GetFunctionNames");
        doFunction = Bind<KvDeviceDoFunctionFn>("DoFunction");
        getVer = Bind<KvGetVerFn>("GetVer");
        shutdown = Bind<KvShutdownFn>("Shutdown");
        setLoadedParams = Bind<KvSetLoadedParamsFn>("SetLoadedParams");
        startup2(Store, Clock, Nanoseconds, Alert, RegisterObject, IsObject);
        initialize();
    }
    // Shutdown has to come before dlclose, because the plug-in's threads run code that dlclose may
    // unmap. The null handle makes a second call harmless, as when the destructor follows
    // TearDown.
    void Unload() {
        if (!m_handle) return;
        shutdown();
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
    bool Loaded() const { return m_handle != nullptr; }
    void* Handle() const { return m_handle; }

    // A request as the program's timing groups make it.
    void Request(int32_t ioType, uint32_t channel, const std::string& specifier = "", double value = 0,
                 double second = 0, uint32_t deviceNumber = 0, int32_t deviceId = 4) {
        appendRead(deviceId, deviceNumber, ioType, channel, value, 0.1, second, specifier.c_str());
    }
    // The echo value comes before the written value here, the reverse of Request: Command("Get
    // Firmware Version", 3, 9.0) passes 9.0 as second.
    void Command(const std::string& specifier, uint32_t channel = 0, double second = 0, double value = 0,
                 uint32_t deviceNumber = 0) {
        Request(8, channel, specifier, value, second, deviceNumber);
    }

    KvStartup2Fn startup2 = nullptr;
    KvInitializeFn initialize = nullptr;
    KvAppendReadFn appendRead = nullptr;
    KvDoReadFn doRead = nullptr;
    KvClearForReadFn clearForRead = nullptr;
    KvDeviceGetFunctionNamesFn getFunctionNames = nullptr;
    KvDeviceDoFunctionFn doFunction = nullptr;
    KvGetVerFn getVer = nullptr;
    KvShutdownFn shutdown = nullptr;
    KvSetLoadedParamsFn setLoadedParams = nullptr;

private:
    template <class F> F Bind(const char* name) { return reinterpret_cast<F>(::dlsym(m_handle, name)); }
    std::string m_path;
    void* m_handle = nullptr;
};

// Every test starts with a fresh simulated unit, an empty host and a loaded library.
class BrennickTest : public testing::Test {
protected:
    void SetUp() override {
        // The member m_library was loaded when the fixture was constructed, so the reset follows
        // the load, and the log is emptied last to drop calls made up to here.
        sim::Reset();
        Host().clock.store(kStartClock);
        TakeHanded();
        TakeAlerts();
        ASSERT_TRUE(m_library.Loaded()) << ::dlerror();
        sim::TakeLog();
    }
    void TearDown() override {
        // Unloading first lets alerts raised during shutdown be seen by the check. A test that
        // expects alerts must take them itself.
        m_library.Unload();
        EXPECT_TRUE(TakeAlerts().empty()) << "an alert no test expected";
        TakeHanded();
    }
    CBrennickLibrary m_library;
};

} // namespace brennick_test
