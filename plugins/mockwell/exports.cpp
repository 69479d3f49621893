// The library's exports: the smallest set of the device plug-in contract. Nothing may
// leave an export, so each catches what its work throws.
#include <type_traits>

#include "plugins/mockwell/mockwell.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

KV_EXPORT void Startup(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime,
                       KvHostGetClockNanosecondsFn nanoseconds, KvHostPostAlertFn alert) {
    try {
        CMockwell::Get().Startup(store, clockTime, nanoseconds, alert);
    } catch (...) {
    }
}

KV_EXPORT void AppendRead2(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                           double outputNumber, double interval, double setNumber, const char* specifier,
                           const char* outputText, const char* setText, int32_t isText) {
    try {
        CMockwell::Get().Append(deviceId, deviceNumber, ioType, channel, outputNumber, interval, setNumber, specifier,
                                outputText, setText, isText);
    } catch (...) {
    }
}

KV_EXPORT int32_t DoRead() {
    try {
        return CMockwell::Get().DoRead();
    } catch (...) {
        return 0;
    }
}

KV_EXPORT double GetVer() { return 2.0; }

KV_EXPORT int32_t Shutdown() {
    try {
        CMockwell::Get().Shutdown();
    } catch (...) {
    }
    return 1;
}

// The exports keep the contract's signatures exactly: the program calls them through
// those types.
static_assert(std::is_same_v<decltype(&Startup), KvStartupFn>);
static_assert(std::is_same_v<decltype(&AppendRead2), KvAppendRead2Fn>);
static_assert(std::is_same_v<decltype(&DoRead), KvDoReadFn>);
static_assert(std::is_same_v<decltype(&GetVer), KvGetVerFn>);
static_assert(std::is_same_v<decltype(&Shutdown), KvShutdownFn>);
