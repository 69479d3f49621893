// The library's exports: the units by device number, each request handed to its unit,
// read passes over every unit in creation order, and the settings text that lists the
// units known in advance. Nothing may leave an export, so each catches what its work
// throws.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/brennickud/brennickud.h"
#include "plugins/brennickn/bd_device.h"
#include "plugins/brennickn/bd_values.h"
#include "plugins/shared/device_array.h"
#include "plugins/shared/plugin_contract.h"
#include "plugins/shared/plugin_host.h"
#include "plugins/shared/specifier.h"

// Names exported this way stay plain C names that can be looked up as written, and default
// visibility keeps them reachable in a build that hides its other symbols.
#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class CUnitArray : public CPluginDeviceArray<CBrennickDevice> {
public:
    ~CUnitArray() { RemoveAll(); } // an unload without "Shutdown" still clears the callbacks

    // The last created first.
    void RemoveAll() {
        // The whole list is taken out before anything is closed, and the local copy keeps the
        // units alive until the loop ends. A second call, such as the destructor's after Shutdown,
        // has nothing left to close.
        const auto units = TakeAll();
        for (auto it = units->rbegin(); it != units->rend(); ++it) {
            // Caught per unit, so one whose Close throws does not leave the rest open.
            try {
                (*it)->Close();
            } catch (...) {
            }
        }
    }
};

CUnitArray& Units() {
    // Made on the first call, which C++ guards against two threads at once, and destroyed when the
    // library goes; that destruction is what runs the RemoveAll of the destructor.
    static CUnitArray units;
    return units;
}


// One line of the settings text: a device line makes a unit, a settings line goes to the
// first unit of its number.
void ReadSettingsLine(const std::string& line) {
    // A device line holds number, model, connection and address. "2,BE9,Ethernet,FirstFound" makes
    // unit 2 with first-found 1 and an empty address, because the word only takes the place of an
    // address; other text there is passed on as the address with first-found 0. An empty first
    // field or the number 0 drops the line.
    const std::string first = ExtractField(line, 0, ',');
    if (first.empty()) return;
    const int32_t number = TextToInt(first);
    if (number == 0) return;
    const std::string model = ExtractField(line, 1, ',');
    if (model == "BE9" || model == "B3") {
        const std::string where = ExtractField(line, 3, ',');
        const bool firstFound = where == "FirstFound";
        auto unit = CBrennickDevice::Make(number, firstFound ? 1 : 0, ExtractField(line, 2, ','),
                                          firstFound ? std::string() : where);
        unit->SetModel(model);
        Units().Append(std::move(unit));
        return;
    }
    // A line whose second field is neither model ends up here, so it has to follow the device line
    // of its number: while no unit has that number, the line is dropped.
    if (auto unit = CUnitArray::Find(*Units().Snapshot(), number)) unit->AddConfigLine(line);
}

struct SFunction {
    const char* name;
    const char* prototype;
};
// An entry's position, counted from 0, is the index that DoFunction takes and hands on to the
// unit. "OpenBrennick" is entry 8, the value of kOpenBrennick. An entry put in the middle would
// shift those behind it away from the enum below.
constexpr SFunction kFunctions[] = {
    {"AddRequest", "AddRequest(D#, IOType, Channel, Value, x1, UserData)"},
    {"GoOne", "GoOne(D#)"},
    {"GetResult", "GetResult(D#, IOType, Channel, @Value)"},
    {"GetLastError", "GetLastError(D#)"},
    {"bGet", "bGet(D#, IOType, Channel, @Value, x1)"},
    {"GetDriverVersion", "GetDriverVersion()"},
    {"GetLastStreamError", "GetLastStreamError(D#)"},
    {"bPut", "bPut(D#, IOType, Channel, Value, x1)"},
    {"OpenBrennick", "OpenBrennick(DeviceType, ConnectionType, Address, FirstFound, @D#)"},
    {"GetFirstResult", "GetFirstResult(D#, @IOType, @Channel, @Value, @x1, @UserData)"},
    {"GetNextResult", "GetNextResult(D#, @IOType, @Channel, @Value, @x1, @UserData)"},
    {"DoubleToStringAddress", "DoubleToStringAddress(Number, @String, HexDot)"},
    {"StringToDoubleAddress", "StringToDoubleAddress(String, @Number, HexDot)"},
    {"StringToConstant", "StringToConstant(String)"},
    {"ErrorToString", "ErrorToString(ErrorCode, @String)"},
    {"ResetBrennick", "ResetBrennick(D#)"},
    {"bAIN", "bAIN(D#, ChannelP, ChannelN, @Value, Range, Resolution, Settling, Binary, R1, R2)"},
    {"bDAC", "bDAC(D#, Channel, Voltage, Binary, R1, R2)"},
    {"bDI", "bDI(D#, Channel, @State)"},
    {"bDO", "bDO(D#, Channel, State)"},
    {"bTCConfig", "bTCConfig(D#, EnableTimers, EnableCounters, TCPinOffset, TimerClockBaseIndex, "
                  "TimerClockDivisor, TimerModes, TimerValues, R1, R2)"},
    {"bTCValues", "bTCValues(D#, ReadTimers, UpdateResetTimers, ReadCounters, ResetCounters, @TimerValues, "
                  "@CounterValues, R1, R2)"},
    {"GetNextError", "GetNextError(D#, @IOType, @Channel, [@Error])"},
};
// Positions in kFunctions of the functions that DoFunction answers itself, without looking up a
// unit by D#. The others need no name here.
enum : int32_t {
    kGetDriverVersion = 5, kOpenBrennick = 8, kDoubleToStringAddress = 11, kStringToDoubleAddress = 12,
    kStringToConstant = 13, kErrorToString = 14,
};
// The device id of units a script function makes.
constexpr int32_t kScriptDeviceId = 50;

// "OpenBrennick": the unit of those settings, found or made; D# goes to argument 5.
int32_t OpenByFunction(const CArguments& a) {
    // An absent or non-numeric argument becomes -1. For the type that falls through to "BE9", for
    // the connection to "Ethernet"; for first-found the -1 is passed on as it is.
    const int32_t deviceType = a.At(0) && IsNumber(*a.At(0)) ? a.Int(0) : -1;
    const int32_t connectionType = a.At(1) && IsNumber(*a.At(1)) ? a.Int(1) : -1;
    const std::string address = a.Text(2);
    const int32_t firstFound = a.At(3) && IsNumber(*a.At(3)) ? a.Int(3) : -1;
    const std::string connection = connectionType == 1 ? "USB" : "Ethernet";
    const auto units = Units().Snapshot();
    // A unit that matches is reused, so opening the same settings again returns the same number.
    // The search also finds the largest number in use: with units 1, 2 and 7 a new unit gets 8,
    // and with no units it gets 1, since the count starts from 0.
    int32_t largest = 0;
    for (const auto& unit : *units) {
        if (unit->Matches(firstFound, connection, address)) {
            unit->ClearLastError();
            a.Write(4, unit->GetDeviceNumber());
            return 0;
        }
        largest = std::max(largest, unit->GetDeviceNumber());
    }
    const int32_t number = largest + 1;
    auto unit = CBrennickDevice::Make(number, firstFound, connection, address);
    unit->SetDeviceId(kScriptDeviceId);
    unit->SetModel(deviceType == 3 ? "B3" : deviceType == 6 ? "B6" : "BE9");
    // This value stands when Open throws, so an exception counts as a failed open with code 1001.
    // Only an opened unit joins the list; a failed one is closed and left out.
    int32_t rc = 1001;
    try {
        rc = unit->Open();
    } catch (...) {
    }
    if (rc == 0) Units().Append(unit);
    else unit->Close();
    // Written after a failed open too, so the returned code, not the number, tells whether the
    // unit is listed.
    a.Write(4, number);
    return rc;
}

} // namespace

KV_EXPORT int32_t ClearForRead() {
    try {
        const auto units = Units().Snapshot();
        for (const auto& unit : *units)
            unit->ClearRequests();
        // The result counts units, not cleared requests; 0 can mean no units or a failure.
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
        // Units are kept under a signed number, so a value above 2147483647 turns negative here.
        const auto number = static_cast<int32_t>(deviceNumber);
        bool made = false;
        // The device id is set inside the maker, so the unit has it before it can be found in the
        // list. The flag makes only the call that created the unit open it, and that happens
        // before its first request is queued.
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
        // The old units go first, so the settings lines below can reach only units that this same
        // text has made.
        Units().RemoveAll();
        // Lines end at "\r" or "\n"; a last line without an end is not read.
        std::string line;
        // A null text is read as an empty one: the old units are removed and none is made. A
        // "\r\n" ends two lines, and ReadSettingsLine ignores the second because it is empty.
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

KV_EXPORT int32_t GetFunctionNames(char* name, char* prototype, int32_t index) {
    // An index past the table gives 0, so a caller can count up from 0 until it gets 0. Longer
    // texts are cut to KV_PLUGIN_NAME_SIZE, end mark included.
    if (index < 0 || index >= static_cast<int32_t>(std::size(kFunctions)) || !name || !prototype) return 0;
    std::snprintf(name, KV_PLUGIN_NAME_SIZE, "%s", kFunctions[index].name);
    std::snprintf(prototype, KV_PLUGIN_NAME_SIZE, "%s", kFunctions[index].prototype);
    return 1;
}

KV_EXPORT int32_t DoFunction(int32_t index, DllValue* result, int32_t count, DllValue* arguments, char* error) {
    try {
        // A negative count becomes 0, so it fails the count checks that stand before the arguments
        // are read.
        const CArguments a{arguments, std::clamp(count, 0, KV_PLUGIN_MAX_ARGUMENTS)};
        switch (index) {
        case kGetDriverVersion:
            return ReturnNumber(result, GetDriverVersion());
        case kOpenBrennick:
            if (a.count < 5) return FailWith(error, kMsgParameterCount);
            return ReturnNumber(result, OpenByFunction(a));
        case kDoubleToStringAddress: {
            if (a.count < 2) return FailWith(error, kMsgParameterCount);
            // The last byte is set to 0 again after the call, so the text ends inside the buffer
            // even if all 25 bytes were filled.
            char text[25] = {};
            const int32_t rc = DoubleToStringAddress(a.Number(0), text, a.Int(2));
            text[sizeof text - 1] = 0;
            a.WriteText(1, text);
            return ReturnNumber(result, rc);
        }
        case kStringToDoubleAddress: {
            if (a.count < 2) return FailWith(error, kMsgParameterCount);
            double number = 0.0;
            const int32_t rc = StringToDoubleAddress(a.Text(0).c_str(), &number, a.Int(2));
            a.Write(1, number);
            return ReturnNumber(result, rc);
        }
        case kStringToConstant:
            if (a.count < 1) return FailWith(error, kMsgParameterCount);
            return ReturnNumber(result, StringToConstant(a.Text(0).c_str()));
        case kErrorToString: {
            if (a.count < 2) return FailWith(error, kMsgParameterCount);
            // The text goes to the second argument only; the result value is left untouched.
            char text[BRENNICKUD_ERROR_TEXT_SIZE + 1] = {};
            ErrorToString(a.Int(0), text);
            text[BRENNICKUD_ERROR_TEXT_SIZE - 1] = 0;
            a.WriteText(1, text);
            return 1;
        }
        default:
            break;
        }
        // The remaining functions belong to a unit. The checks come before FindOrMake because it
        // adds a unit for an unknown number, and a call with a wrong index, count or D# must not
        // leave one behind.
        if (index < 0 || index >= static_cast<int32_t>(std::size(kFunctions))) return 0;
        if (a.count < 1) return FailWith(error, kMsgParameterCount);
        if (!IsNumber(arguments[0])) return FailWith(error, kMsgIdNotScalar);
        const int32_t number = a.Int(0);
        bool made = false;
        const auto unit = Units().FindOrMake(
            number,
            [number] {
                auto created = CBrennickDevice::MakeForNumber(number);
                created->SetDeviceId(kScriptDeviceId);
                return created;
            },
            &made);
        if (made) unit->Open();
        // The arguments are passed on from the start, so the unit sees D# as argument 0.
        return unit->DoDeviceFunction(index, result, a.count, arguments, error);
    } catch (...) {
        return 0;
    }
}

KV_EXPORT double GetVer() { return 1.0; }

KV_EXPORT int32_t Shutdown() {
    try {
        // The list object itself stays, empty, and a later call can fill it again.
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
static_assert(std::is_same_v<decltype(&GetFunctionNames), KvDeviceGetFunctionNamesFn>);
static_assert(std::is_same_v<decltype(&DoFunction), KvDeviceDoFunctionFn>);
static_assert(std::is_same_v<decltype(&Shutdown), KvShutdownFn>);
