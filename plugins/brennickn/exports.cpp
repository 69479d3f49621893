// The library's exports: the units by device number, each request handed to its unit,
// read passes over every unit in creation order, and the settings text that lists the
// units known in advance. Nothing may leave an export, so each catches what its work
// throws.
#include <memory>
#include <string>
#include <type_traits>

#include "platform/brennickud/brennickud.h"
#include "plugins/brennickn/bd_device.h"
#include "plugins/shared/device_array.h"
#include "plugins/shared/plugin_contract.h"
#include "plugins/shared/plugin_host.h"
#include "plugins/shared/specifier.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class CUnitArray : public CPluginDeviceArray<CBrennickDevice> {
public:
    ~CUnitArray() { RemoveAll(); } // an unload without "Shutdown" still clears the callbacks

    // The last created first.
    void RemoveAll() {
        const auto units = TakeAll();
        for (auto it = units->rbegin(); it != units->rend(); ++it) {
            try {
                (*it)->Close();
            } catch (...) {
            }
        }
    }
};

CUnitArray& Units() {
    static CUnitArray units;
    return units;
}


// One line of the settings text: a device line makes a unit, a settings line goes to the
// first unit of its number.
void ReadSettingsLine(const std::string& line) {
    const std::string first = ExtractField(line, 0, ',');
    if (first.empty()) return;
    const int32_t number = TextToInt(first);
    if (number == 0) return;
    const std::string model = ExtractField(line, 1, ',');
    if (model == "BE9" || model == "B3") {
        const std::string where = ExtractField(line, 3, ',');
        const bool firstFound = where == "FirstFound";
        auto unit = CBrennickDevice::Make(number, firstFound, ExtractField(line, 2, ','), firstFound ? std::string() : where);
        unit->SetModel(model);
        Units().Append(std::move(unit));
        return;
    }
    if (auto unit = CUnitArray::Find(*Units().Snapshot(), number)) unit->AddConfigLine(line);
}

} // namespace

KV_EXPORT int32_t ClearForRead() {
    try {
        const auto units = Units().Snapshot();
        for (const auto& unit : *units)
            unit->ClearRequests();
        return static_cast<int32_t>(units->size());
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
        bool made = false;
        const auto unit = Units().FindOrMake(
            number,
            [&] {
                auto created = CBrennickDevice::MakeForNumber(number);
                created->SetDeviceId(deviceId);
                return created;
            },
            &made);
        if (made) unit->Open();
        unit->QueueRequest(deviceId, ioType, static_cast<int32_t>(channel), outputNumber, setNumber, specifier);
    } catch (...) {
    }
}

KV_EXPORT int32_t DoRead() {
    try {
        for (const auto& unit : *Units().Snapshot())
            unit->ReadPass(false);
    } catch (...) {
    }
    return 1;
}

KV_EXPORT void SetLoadedParams(const char* settings) {
    try {
        Units().RemoveAll();
        // Lines end at "\r" or "\n"; a last line without an end is not read.
        std::string line;
        for (const char* c = settings ? settings : ""; *c; ++c) {
            if (*c != '\r' && *c != '\n') {
                line += *c;
                continue;
            }
            ReadSettingsLine(line);
            line.clear();
        }
        Go();
    } catch (...) {
    }
}

KV_EXPORT double GetVer() { return 1.0; }

KV_EXPORT int32_t Shutdown() {
    try {
        Units().RemoveAll();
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
static_assert(std::is_same_v<decltype(&SetLoadedParams), KvSetLoadedParamsFn>);
static_assert(std::is_same_v<decltype(&GetVer), KvGetVerFn>);
static_assert(std::is_same_v<decltype(&Shutdown), KvShutdownFn>);
