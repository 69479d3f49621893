/*
 * Lets a comm protocol run on the C exports of a driver library, turning strings, CValues and
 * exceptions into plain arguments, records and return codes. LoadUnderLock binds the exports,
 * starts the library and reads its function list into an SDriver, which m_driver then publishes.
 * Requests, group ends, settings and script calls fetch that snapshot through LoadedDriver,
 * loading the library if need be, and hold it until they are done. Script calls go on through
 * FindFunction to a slot in the driver's function list.
 */
#include "comm/dll_protocol.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "comm/comm_device.h"
#include "core/alert.h"
#include "core/clock.h"
#include "core/doc_exposer.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "devices/driver_library.h"
#include "document/global_accessors.h"
#include "expr/channel_specifier.h"
#include "expr/dll_data.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/library.h"
#include "plugins/shared/protocol_contract.h"

KV_IMPLEMENT_DYNCREATE(CDLLProtocal, CProtocal)

namespace {

// "C1089 Unknown function/operator error": the message of a call that failed silently.
constexpr int kIdsUnknownFunctionError = 8182;

// --- Host functions ---------------------------------------------------------------------

// Host functions run inside the library's C code: nothing may escape them. The comm
// device's functions are handed over through this guard.
template <auto Fn> struct SGuarded;
// Fn is a template argument, so Call holds no state and is a plain function with Fn's own
// signature, which converts to the function pointer the startup exports take.
template <class R, class... A, R (*Fn)(A...)> struct SGuarded<Fn> {
    static R Call(A... args) noexcept {
        try {
            return Fn(args...);
        } catch (...) {
            return R();
        }
    }
};

double HostClockTime() noexcept {
    try {
        return GetClockTime();
    } catch (...) {
        return 0;
    }
}

// A null text posts an empty alert, because building a std::string from a null pointer is
// undefined.
void HostPostAlert(const char* text) noexcept {
    try {
        PostAlert(text ? std::string(text) : std::string());
    } catch (...) {
    }
}

// Frees the characters, not the record, so they must come from a malloc that matches this free.
// Clearing the fields lets the same record be released twice: free on null does nothing.
void HostFreeText(KvByteText* text) noexcept {
    if (!text) return;
    std::free(text->data);
    text->data = nullptr;
    text->length = 0;
}

// --- Values crossing into the library -------------------------------------------------------

// The bits of a double as two 32-bit halves.
struct SHalves {
    // 1.0 has the bits 0x3FF0000000000000, which gives low 0 and high 0x3FF00000.
    explicit SHalves(double value) {
        const auto bits = std::bit_cast<uint64_t>(value);
        low = static_cast<uint32_t>(bits);
        high = static_cast<uint32_t>(bits >> 32);
    }
    uint32_t low;
    uint32_t high;
};

// A text record the library filled: released with the holder, whatever happens first.
struct SReturnedText {
    KvByteText record{nullptr, 0};
    SReturnedText() = default;
    // A copy would hold the same data pointer, and both destructors would free it.
    SReturnedText(const SReturnedText&) = delete;
    SReturnedText& operator=(const SReturnedText&) = delete;
    ~SReturnedText() { HostFreeText(&record); }
    // Built from the length and not up to a terminator, so a zero byte inside the text is kept.
    std::string Text() const { return record.data ? std::string(record.data, record.length) : std::string(); }
};

// A text the library wrote into a zero-filled buffer, read up to the buffer's last byte.
template <size_t N> std::string BufferText(const std::array<char, N>& buffer) {
    // strnlen stops at N, so a buffer filled to its last byte without a terminator still reads as
    // N characters.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

} // namespace

// One load of the library: its handle and the exports bound at load, then its functions.
// Never changed once published.
struct CDLLProtocal::SDriver {
    // Keeps the library's code in memory: the entry points below can be called only while this
    // pointer is held, so they must not be kept beyond the snapshot.
    std::shared_ptr<CNamedLibrary> library;
    KvProtocolStartupFn startup = nullptr;
    KvProtocolStartup2Fn startup2 = nullptr;
    KvProtocolShutdownFn shutdown = nullptr;
    KvProtocolAppendReadFn appendRead = nullptr;
    KvProtocolAppendRead5Fn appendRead5 = nullptr;
    KvProtocolDoReadFn doRead = nullptr;
    KvProtocolWizardFn wizard = nullptr;
    KvProtocolSetLoadedParamsFn setLoadedParams = nullptr;

    // Four parallel lists: one index, the slot, stands for one function in all of them, so entries
    // must be added together.
    std::vector<std::string> functionNames;
    std::vector<std::string> functionHelp;
    std::vector<uint32_t> functionWords;
    std::vector<KvProtocolDoFunctionFn> functionEntries;

    // The first function of that name (IsSameName), or -1.
    int Find(const std::string& name) const {
        for (size_t i = 0; i < functionNames.size(); ++i)
            if (IsSameName(functionNames[i], name)) return static_cast<int>(i);
        return -1;
    }
};

CDLLProtocal::CDLLProtocal(const std::string& name, const std::string& library) : m_strLibrary(library) {
    SetName(name);
}

CDLLProtocal::~CDLLProtocal() { UnloadDriver(); }

void CDLLProtocal::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // GetLibraryName takes m_nameLock itself; that mutex is not recursive, so it must not be
        // held here.
        ar << int32_t{1} << GetLibraryName();
        return;
    }
    int32_t version = 0;
    std::string library;
    ar >> version >> library;
    // Locked only once the archive has been read, so a read that throws leaves the old name. A
    // driver already loaded stays in use; the new name counts from the next load.
    std::lock_guard lock(m_nameLock);
    m_strLibrary = std::move(library);
}

std::string CDLLProtocal::GetLibraryName() const {
    std::lock_guard lock(m_nameLock);
    return m_strLibrary;
}

std::shared_ptr<const CDLLProtocal::SDriver> CDLLProtocal::Driver() const { return m_driver.Get(); }

bool CDLLProtocal::IsLoaded() const { return Driver() != nullptr; }

std::shared_ptr<const CDLLProtocal::SDriver> CDLLProtocal::LoadedDriver() {
    return m_driver.Loaded([this] { return LoadUnderLock(); });
}

void CDLLProtocal::LoadLibrary() {
    m_driver.Load([this] { return LoadUnderLock(); });
}

// The driver is published only once the library has been started and its function list
// read, so no request reaches a library that has not been started.
std::shared_ptr<const CDLLProtocal::SDriver> CDLLProtocal::LoadUnderLock() {
    const std::string name = GetLibraryName();
    auto library = CNamedLibrary::Load(name);
    if (!library) {
        PostAlert(DriverLoadFailureText(name));
        return nullptr;
    }
    auto driver = std::make_shared<SDriver>();
    SDriver& d = *driver;
    // Loading does not insist on any export: each pointer is tested where it is used.
    d.startup = library->Function<KvProtocolStartupFn>("Startup");
    d.startup2 = library->Function<KvProtocolStartup2Fn>("Startup2");
    d.shutdown = library->Function<KvProtocolShutdownFn>("Shutdown");
    d.appendRead = library->Function<KvProtocolAppendReadFn>("AppendRead");
    d.appendRead5 = library->Function<KvProtocolAppendRead5Fn>("AppendRead5");
    d.doRead = library->Function<KvProtocolDoReadFn>("DoRead");
    d.wizard = library->Function<KvProtocolWizardFn>("Wizard");
    d.setLoadedParams = library->Function<KvProtocolSetLoadedParamsFn>("SetLoadedParams");
    d.library = std::move(library);

    // Startup2 takes the same functions as Startup and HostFreeText after them. A library that
    // exports both gets both calls, Startup2 first.
    if (d.startup2)
        d.startup2(StoreArchivedData, HostClockTime, HostPostAlert, SGuarded<&CommDeviceInit>::Call,
                   SGuarded<&CommDeviceWrite>::Call, SGuarded<&CommDeviceRead>::Call,
                   SGuarded<&CommDeviceReadUntil>::Call, SGuarded<&CommDevicePurge>::Call,
                   SGuarded<&CommDeviceLock>::Call, SGuarded<&CommDeviceMark>::Call,
                   SGuarded<&CommDeviceGetParameter>::Call, HostFreeText);
    if (d.startup)
        d.startup(StoreArchivedData, HostClockTime, HostPostAlert, SGuarded<&CommDeviceInit>::Call,
                  SGuarded<&CommDeviceWrite>::Call, SGuarded<&CommDeviceRead>::Call,
                  SGuarded<&CommDeviceReadUntil>::Call, SGuarded<&CommDevicePurge>::Call,
                  SGuarded<&CommDeviceLock>::Call, SGuarded<&CommDeviceMark>::Call,
                  SGuarded<&CommDeviceGetParameter>::Call);

    const auto getNames = d.library->Function<KvProtocolGetFunctionNamesFn>("GetFunctionNames");
    const auto doFunction = d.library->Function<KvProtocolDoFunctionFn>("DoFunction");
    // Names without a DoFunction could not be called, so the list stays empty unless both exports
    // exist.
    if (getNames && doFunction) {
        for (int32_t index = 0;; ++index) {
            std::array<char, KV_PROTOCOL_NAME_SIZE> name{};
            std::array<char, KV_PROTOCOL_NAME_SIZE> help{};
            uint32_t word = 0;
            // A zero answer ends the list: with three functions, indexes 0 to 2 are stored and
            // index 3 stops the loop.
            if (!getNames(name.data(), help.data(), &word, index)) break;
            d.functionNames.push_back(BufferText(name));
            d.functionHelp.push_back(BufferText(help));
            d.functionWords.push_back(word);
            d.functionEntries.push_back(doFunction);
        }
    }
    return driver;
}

void CDLLProtocal::UnloadDriver() { m_driver.Unload(); }

// --- Protocol operations --------------------------------------------------------------------

void CDLLProtocal::AddRequest(CCommDevice* device, int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                              uint32_t channel, CValue* output, double interval, CValue* setValue,
                              std::string specifier, std::string channelName) {
    try {
        const auto driver = LoadedDriver();
        if (!driver || (!driver->appendRead5 && !driver->appendRead)) return;
        double value = 0;
        double second = 0;
        std::string valueText;
        std::string secondText;
        int32_t isText = 0;
        // The type of output decides for both values: with a text output setValue is read as text
        // too, and the numbers stay 0. Without an output setValue is not looked at, and zeros and
        // empty texts go across.
        if (output && output->IsString()) {
            valueText = output->GetString();
            if (setValue) secondText = setValue->GetString();
            isText = 1;
        } else if (output) {
            value = output->GetNumber();
            if (setValue) second = setValue->GetNumber();
        }
        const SHalves v(value);
        const SHalves s(second);
        // AppendRead5 differs by the interval at the end, which a library with only AppendRead
        // never learns. The text pointers hold only for the length of the call, as their strings
        // end with this method.
        if (driver->appendRead5) {
            const SHalves i(interval);
            driver->appendRead5(device, deviceId, deviceNumber, ioType, channel, v.low, v.high, s.low, s.high,
                                valueText.c_str(), secondText.c_str(), isText, specifier.c_str(),
                                channelName.c_str(), i.low, i.high);
        } else {
            driver->appendRead(device, deviceId, deviceNumber, ioType, channel, v.low, v.high, s.low, s.high,
                               valueText.c_str(), secondText.c_str(), isText, specifier.c_str(),
                               channelName.c_str());
        }
    } catch (...) {
        PostAlert("Unknown error adding read/write request.");
    }
}

void CDLLProtocal::EndGroupRead(CCommDevice* device) {
    try {
        const auto driver = LoadedDriver();
        if (driver && driver->doRead) driver->doRead(device);
    } catch (...) {
        PostAlert("Unknown error performing read/write request.");
    }
}

void CDLLProtocal::SetLoadedParams(CCommDevice* device, const std::string& text) {
    try {
        const auto driver = LoadedDriver();
        if (driver && driver->setLoadedParams) driver->setLoadedParams(device, device ? device->GetId() : 0, text.c_str());
    } catch (...) {
    }
}

void CDLLProtocal::Shutdown(CCommDevice* device) {
    try {
        const auto driver = LoadedDriver();
        if (driver && driver->shutdown) driver->shutdown(device);
    } catch (...) {
    }
    // Outside the try block, so the library is let go even when the export threw. The local
    // snapshot has ended with that block and no longer holds the library.
    UnloadDriver();
}

int CDLLProtocal::Configure(CCommDevice* device, std::string& settings, std::string& second) {
    try {
        const auto driver = LoadedDriver();
        if (!driver) return 0;
        if (!driver->wizard) return CProtocal::Configure(device, settings, second);
        // The wizard reads the old text and fills separate records, so settings and second change
        // only after a confirmation. The holders free the records on a cancel or an exception as
        // well.
        SReturnedText newSettings;
        SReturnedText newSecond;
        const int32_t confirmed = driver->wizard(device, device ? device->GetId() : 0, settings.c_str(),
                                                 &newSettings.record, &newSecond.record);
        if (!confirmed) return 0;
        settings = newSettings.Text();
        second = newSecond.Text();
        return 1;
    } catch (...) {
        AlertMessageBox("Unknown error in protocol driver.", "", 0);
        return 0;
    }
}

// --- Library functions ------------------------------------------------------------------------

std::shared_ptr<const CDLLProtocal::SDriver> CDLLProtocal::FindFunction(CChannelSpecifier& spec, size_t& slot) {
    // Noted before GetNextSegment moves the specifier on, to be put back if the name is not found.
    const int32_t position = spec.GetSegmentIndex();
    std::string name;
    spec.GetNextSegment(name);
    auto driver = LoadedDriver();
    const int found = driver ? driver->Find(name) : -1;
    if (found < 0) {
        spec.SetSegmentIndex(position);
        return nullptr;
    }
    // The slot is valid only in this driver's lists, so both are returned together: a library
    // loaded again could list its functions in another order.
    slot = static_cast<size_t>(found);
    return driver;
}

// Answers 1 with value set; 0 with error left alone when the library has no such function; 0 with
// a message in error when an argument or the call itself failed.
int CDLLProtocal::GetMember(CCommDevice* device, CChannelSpecifier& spec, CValue& value, std::string& error) {
    size_t slot = 0;
    const auto driver = FindFunction(spec, slot);
    if (!driver) return 0;

    std::array<CValue, KV_PROTOCOL_MAX_ARGUMENTS> arguments;
    std::array<DllValue, KV_PROTOCOL_MAX_ARGUMENTS> records;
    // Every record is made empty first, because the release below goes through the whole array and
    // not just the count that was filled.
    records.fill(MakeEmptyDllValue());
    DllValue result = MakeEmptyDllValue();
    int count = 0;
    // Whatever way the call ends, the argument records and the library's result go.
    struct SRelease {
        std::array<DllValue, KV_PROTOCOL_MAX_ARGUMENTS>& records;
        DllValue& result;
        ~SRelease() {
            for (DllValue& record : records)
                ReleaseDllData(record);
            ReleaseDllData(result);
        }
    } release{records, result};

    auto* scope = dynamic_cast<CDocExposer*>(spec.GetContextObject());
    for (int c = 0; c < KV_PROTOCOL_MAX_ARGUMENTS; ++c) {
        // The first empty argument ends the list, so the filled records are the leading ones and
        // count is their number.
        if (spec.GetList(c, 0).empty()) break;
        CValue& argument = arguments[static_cast<size_t>(c)];
        // An argument that cannot be evaluated fails the call before the library sees it.
        if (!spec.EvaluateIndex(c, 0, argument, nullptr, scope, &error)) {
            if (error.empty()) SetErrorTextFromResource(kIdsUnknownFunctionError, error);
            return 0;
        }
        ValueToDllData(argument, records[static_cast<size_t>(c)]);
        ++count;
    }

    // Zeroed, so a library that fails without writing a message is read as an empty text and gets
    // the general one below.
    std::array<char, KV_PROTOCOL_ERROR_SIZE> message{};
    const int32_t ok = driver->functionEntries[slot](device, driver->functionWords[slot], &result, count,
                                                     records.data(), message.data());
    if (!ok) {
        error = BufferText(message);
        // A failure without a message still fails here: the comm device would otherwise
        // hand the same call on to a member of its port or its own.
        if (error.empty()) SetErrorTextFromResource(kIdsUnknownFunctionError, error);
        return 0;
    }
    // Converted before release frees the result record; on the failing paths above, value is not
    // touched.
    ValueFromDllData(result, value);
    return 1;
}

int CDLLProtocal::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    size_t slot = 0;
    const auto driver = FindFunction(spec, slot);
    if (!driver) return 0;
    text = driver->functionHelp[slot];
    return 1;
}

void CDLLProtocal::GetFunctionNames(const std::string&, std::vector<std::string>& list) {
    // Appends, so names already in the list stay; a failed load adds nothing.
    if (const auto driver = LoadedDriver())
        list.insert(list.end(), driver->functionNames.begin(), driver->functionNames.end());
}
