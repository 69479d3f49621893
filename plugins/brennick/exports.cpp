// The library's exports: the device objects by device number, each request handed to
// its object, reads and script functions offered to every object in creation order.
// Nothing may leave an export, so each catches what its work throws.
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "plugins/brennick/brennick_device.h"
#include "plugins/shared/device_array.h"
#include "plugins/shared/plugin_host.h"
#include "plugins/shared/plugin_contract.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The device objects; an unload without "Shutdown" still ends their threads.
class CDeviceArray : public CPluginDeviceArray<CBrennickDevice> {
public:
    ~CDeviceArray() { Shutdown(); }

    // The last created first. A stream thread left running keeps its own object.
    void Shutdown() {
        const auto devices = TakeAll();
        for (auto it = devices->rbegin(); it != devices->rend(); ++it) {
            try {
                (*it)->Close();
            } catch (...) {
            }
        }
    }
};

CDeviceArray& Devices() {
    static CDeviceArray devices;
    return devices;
}

struct SFunction {
    const char* name;
    const char* prototype;
};
constexpr SFunction kFunctions[] = {
    {"PulseOut", "PulseOut(ID, bits, # Pulses, Frequency, StartLow)"},
    {"AISample", "AISample(ID, ledOn, channels, gains, disableCal, stateIO)"},
};

} // namespace

KV_EXPORT int32_t ClearForRead() {
    try {
        const auto devices = Devices().Snapshot();
        for (const auto& device : *devices)
            device->ClearPlan();
        return static_cast<int32_t>(devices->size());
    } catch (...) {
        return 0;
    }
}

KV_EXPORT void Startup2(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime, KvHostGetClockNanosecondsFn,
                        KvHostPostAlertFn alert, KvHostRegisterThreadObjectFn, KvHostIsThreadObjectFn) {
    PluginHost().Set(store, clockTime, alert);
    ClearForRead();
}

KV_EXPORT int32_t Initialize() { return 0; }

KV_EXPORT void AppendRead(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                          double outputNumber, double, double setNumber, const char* specifier) {
    try {
        const auto number = static_cast<int32_t>(deviceNumber);
        const auto device =
            Devices().FindOrMake(number, [number] { return std::make_shared<CBrennickDevice>(number); });
        device->AppendRead(deviceId, ioType, static_cast<int32_t>(channel), outputNumber, setNumber, specifier);
    } catch (...) {
    }
}

KV_EXPORT int32_t DoRead() {
    try {
        for (const auto& device : *Devices().Snapshot())
            device->DoRead();
    } catch (...) {
    }
    return 1;
}

KV_EXPORT int32_t GetFunctionNames(char* name, char* prototype, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(std::size(kFunctions)) || !name || !prototype) return 0;
    std::strcpy(name, kFunctions[index].name);
    std::strcpy(prototype, kFunctions[index].prototype);
    return 1;
}

KV_EXPORT int32_t DoFunction(int32_t index, DllValue* result, int32_t count, DllValue* arguments, char* error) {
    try {
        for (const auto& device : *Devices().Snapshot())
            if (device->DoFunction(index, result, count, arguments, error)) return 1;
        return 0;
    } catch (...) {
        return 0;
    }
}

KV_EXPORT double GetVer() { return 2.2; }

KV_EXPORT int32_t Shutdown() {
    try {
        Devices().Shutdown();
    } catch (...) {
    }
    return 1;
}

// The exports keep the contract's signatures exactly: the program calls them through
// those types.
static_assert(std::is_same_v<decltype(&Startup2), KvStartup2Fn>);
static_assert(std::is_same_v<decltype(&Initialize), KvInitializeFn>);
static_assert(std::is_same_v<decltype(&AppendRead), KvAppendReadFn>);
static_assert(std::is_same_v<decltype(&DoRead), KvDoReadFn>);
static_assert(std::is_same_v<decltype(&ClearForRead), KvClearForReadFn>);
static_assert(std::is_same_v<decltype(&GetFunctionNames), KvDeviceGetFunctionNamesFn>);
static_assert(std::is_same_v<decltype(&DoFunction), KvDeviceDoFunctionFn>);
static_assert(std::is_same_v<decltype(&GetVer), KvGetVerFn>);
static_assert(std::is_same_v<decltype(&Shutdown), KvShutdownFn>);
