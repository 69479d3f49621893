/*
 * Runs a device whose work is done by an outside library: loads it, binds its exports by name and
 * passes requests, settings and script calls on to it. A load publishes an unchanging SDriver
 * snapshot through m_driver, and a call holds its own reference, so an unload elsewhere cannot
 * pull the library from under it. Requests, settings, configuration and script functions load on
 * demand; EndGroupRead and the shutdown paths use only what is already loaded. Data, alerts and
 * thread objects come back through the host callbacks given at start-up.
 */
#include "devices/legacy_device.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "channels/data_store.h"
#include "comm/device_file_reader.h"
#include "core/alert.h"
#include "core/broadcastable.h"
#include "core/clock.h"
#include "core/doc_exposer.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/thread_services.h"
#include "devices/driver_library.h"
#include "expr/channel_specifier.h"
#include "expr/dll_data.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "platform/library.h"

KV_IMPLEMENT_SERIAL(CLegacyDevice, CDevice, VERSIONABLE_SCHEMA | 1)

namespace {

// Written after the base class's data; from version 2 on, the library name follows it.
constexpr uint32_t kLegacyDeviceVersion = 2;
constexpr const char* kWhereToObtain =
    "The latest drivers can be obtained from the device maker's support web site or installation disk.";
// "C1089 Unknown function/operator error": the message of an argument that failed silently.
constexpr int kIdsUnknownFunctionError = 8182;
// A request that fails inside a plug-in fails at every tick; one alert per interval.
constexpr std::chrono::seconds kRequestAlertInterval{10};

// Each of the two Brennick libraries has a text that also suggests the other's device name; any
// other library gets the text shared by all loaders.
std::string LoadFailureText(const std::string& library) {
    if (library == "BrennickN.dll")
        return std::string("C1033 Unable to load driver BrennickN.dll.  Make sure the latest version of the "
                           "BrennickBD is installed.  ") +
               kWhereToObtain + "  If you are using a Brennick B12, please select 'Brennick_B12' instead of 'Brennick'";
    if (library == "Brennick.dll")
        return std::string("C1033 Unable to load driver Brennick.dll.  Make sure the latest version of the "
                           "Brennick B12 drivers are installed.  ") +
               kWhereToObtain +
               "  If you are using a Brennick BE9, B3 or other newer Brennick, please select 'Brennick' instead of "
               "'Brennick_B12'";
    return DriverLoadFailureText(library);
}

// The segment at the specifier's index, without moving it.
std::string CurrentSegment(const CChannelSpecifier& spec) {
    const std::vector<std::string> segments = spec.GetSegments();
    const int32_t index = spec.GetSegmentIndex();
    // An index outside the list, negative or past the end, gives an empty name instead of a read
    // beyond the vector.
    if (index < 0 || static_cast<size_t>(index) >= segments.size()) return {};
    return segments[static_cast<size_t>(index)];
}

// --- Host callbacks -----------------------------------------------------------------------

// Callbacks run on the plug-in's threads inside C code: nothing may escape them.
double HostGetClockTime() { return GetClockTime(); }
int64_t HostGetClockNanoseconds() { return GetClockNanoseconds(); }

void HostPostAlert(const char* text) {
    try {
        // A std::string must not be built from null, so a null text becomes an empty alert.
        PostAlert(text ? std::string(text) : std::string());
    } catch (...) {
    }
}

// A plug-in's object left in the per-thread list: the list owns this holder, whose
// destruction hands the object back to the plug-in's own destroy function.
class CPluginThreadObject;
// Leads from a plug-in's bare pointer to the holder that stands for it in the thread list. The map
// owns nothing: each holder takes its own entry out when it is destroyed.
struct SPluginObjects {
    std::mutex mutex;
    std::unordered_map<const void*, CPluginThreadObject*> holders;
};
SPluginObjects& PluginObjects() {
    static SPluginObjects* objects = new SPluginObjects; // outlives every thread's list
    return *objects;
}

class CPluginThreadObject : public CObject {
public:
    CPluginThreadObject(void* object, void (*destroy)(void*)) : m_object(object), m_destroy(destroy) {}
    // The entry goes first and the lock is released before the plug-in's destroy function runs, so
    // that function may itself call HostIsThreadObject or register another object without blocking
    // on the mutex.
    ~CPluginThreadObject() override {
        {
            SPluginObjects& objects = PluginObjects();
            std::lock_guard lock(objects.mutex);
            auto it = objects.holders.find(m_object);
            // Registering the same address again overwrites the entry, so an older holder must
            // leave alone an entry that now names a newer one.
            if (it != objects.holders.end() && it->second == this) objects.holders.erase(it);
        }
        if (m_destroy) m_destroy(m_object);
    }

private:
    void* m_object;
    void (*m_destroy)(void*);
};

// The thread list takes CObjects, which a plug-in's object is not, so a holder is registered in
// its place and the map remembers which one. A null object is ignored.
void HostRegisterThreadObject(void* object, void (*destroy)(void*)) {
    if (!object) return;
    try {
        auto* holder = new CPluginThreadObject(object, destroy);
        {
            SPluginObjects& objects = PluginObjects();
            std::lock_guard lock(objects.mutex);
            objects.holders[object] = holder;
        }
        RegisterThreadObject(holder);
    } catch (...) {
        PostAlert("A device plug-in's thread object could not be recorded.");
    }
}

// Only translates the address into its holder; whether that belongs to the thread is for
// IsThreadObject to say, asked once the lock is released. An address without an entry answers 0.
int32_t HostIsThreadObject(const void* object) {
    SPluginObjects& objects = PluginObjects();
    const CObject* holder = nullptr;
    {
        std::lock_guard lock(objects.mutex);
        auto it = objects.holders.find(object);
        if (it == objects.holders.end()) return 0;
        holder = it->second;
    }
    return IsThreadObject(holder);
}

// --- Argument records of "DoFunction" ------------------------------------------------------

// Releases what the host put into an argument record (its copy as sent) and every buffer
// the plug-in put in place of one of them.
void ReleaseArgument(DllValue& sent, const DllValue& after) {
    // A pointer that differs from the one sent marks a buffer the plug-in allocated. For texts,
    // both the strings, counted by the rows the plug-in left, and the array holding them are
    // freed.
    if (after.texts && after.texts != sent.texts) {
        for (uint32_t i = 0; i < after.rows; ++i)
            std::free(const_cast<char*>(after.texts[i].text));
        std::free(after.texts);
    }
    // A record marked borrowed keeps its number and time buffers out of these frees.
    if (!after.borrowed) {
        if (after.values && after.values != sent.values) std::free(after.values);
        if (after.times && after.times != sent.times) std::free(after.times);
    }
    // The host's own buffers are released through the copy as sent, because the plug-in may have
    // overwritten the pointers in the live record.
    ReleaseDllData(sent);
}

// Whether the first `count` entries of two arrays differ (or either is shorter).
bool PrefixDiffers(const std::vector<double>& a, const std::vector<double>& b, size_t count) {
    // With too few entries the whole vectors are compared: for a count of 4, {1, 2} against {1, 2}
    // is no difference, while {1, 2} against {1, 2, 3} is one.
    if (a.size() < count || b.size() < count) return a != b;
    return !std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin());
}

// Whether two values hold different content (dimensions, kind, elements, row times).
bool ValuesDiffer(const CValue& a, const CValue& b) {
    // Shape and kind come first, so the comparisons below can use the counts of `a` for both
    // values. A value of 2 rows, 3 columns and depth 1 then compares its first 6 numbers and, if
    // it has times, its first 2 times.
    if (a.GetNumRows() != b.GetNumRows() || a.GetNumCols() != b.GetNumCols() || a.GetDepth() != b.GetDepth() ||
        a.IsString() != b.IsString() || a.HasTimes() != b.HasTimes())
        return true;
    if (a.IsString()) {
        if (a.Texts() != b.Texts()) return true;
    } else if (PrefixDiffers(a.Numbers(), b.Numbers(), static_cast<size_t>(a.GetNumRowsCols() * a.GetDepth()))) {
        return true;
    }
    return a.HasTimes() && PrefixDiffers(a.Times(), b.Times(), a.GetNumRows());
}

// The variable an argument names when the argument is nothing but a plain name (no
// member of a value, no subset, no call); empty otherwise. Such an argument may be
// written back.
std::string ArgumentSource(CChannelSpecifier& spec, int c) {
    CFormulaList& list = spec.GetList(c, 0);
    // Anything but a single reference item is a computed value with no variable behind it to
    // assign to.
    if (list.size() != 1 || !list[0] || list[0]->GetKind() != kItemReference) return {};
    CChannelSpecifier& reference = list[0]->GetReference();
    if (reference.GetCallFlag() || reference.HasSubsets() || !reference.GetList(0, 0).empty()) return {};
    const std::string text = reference.GetBaseText();
    if (text.empty() || text[0] == '.') return {};
    return text;
}

// Assigns a written-back argument through its owner; an owner that fails with an
// exception is replaced by the document scope, as the read was.
void WriteBack(CDocExposer* owner, const std::string& name, CValue& value) {
    CChannelSpecifier target;
    target.SetText(name);
    std::string error;
    // Only an exception leads on to the document scope. An owner that returns normally ends the
    // write-back, and the error text it may have set stays local.
    if (owner) {
        try {
            owner->SetOuterMember(target, value, error);
            return;
        } catch (...) {
        }
        // Gives the second attempt a fresh specifier, whatever the failed one did to it.
        target.SetText(name);
    }
    CDocExposer document;
    document.SetOuterMember(target, value, error);
}

} // namespace

// One load of the library: its handle and the exports bound at load, then the plug-in's
// script functions. Never changed once published.
struct CLegacyDevice::SDriver {
    // Keeps the library loaded as long as the snapshot exists, which keeps the function pointers
    // below callable. An export the library lacks is a null pointer, so each is tested before it
    // is called.
    std::shared_ptr<CNamedLibrary> library;
    KvStartupFn startup = nullptr;
    KvStartup2Fn startup2 = nullptr;
    KvShutdownFn shutdown = nullptr;
    KvAppendReadFn appendRead = nullptr;
    KvAppendRead2Fn appendRead2 = nullptr;
    KvAppendRead3Fn appendRead3 = nullptr;
    KvDoReadFn doRead = nullptr;
    KvInitializeFn initialize = nullptr;
    KvSetLoadedParamsFn setLoadedParams = nullptr;
    KvSetLoadedParams3Fn setLoadedParams3 = nullptr;
    KvWizardFn wizard = nullptr;
    KvWizard2Fn wizard2 = nullptr;
    KvWizard3Fn wizard3 = nullptr;
    KvAppendRead4Fn appendRead4 = nullptr;

    // These four vectors run in parallel, one slot per script function; Find gives the slot, and
    // functionIndexes the number DoFunction expects for it.
    std::vector<std::string> functionNames;
    std::vector<std::string> functionPrototypes;
    std::vector<int32_t> functionIndexes;
    std::vector<KvDeviceDoFunctionFn> functionEntries;

    // The first function of that name (IsSameName), or -1.
    int Find(const std::string& name) const {
        for (size_t i = 0; i < functionNames.size(); ++i)
            if (IsSameName(functionNames[i], name)) return static_cast<int>(i);
        return -1;
    }
};

// The other constructor delegates here, so both kinds of device start with the standard I/O types.
CLegacyDevice::CLegacyDevice() {
    for (int32_t code = 0; code < kNamedIOTypeCount; ++code)
        AddIOType(GetStandardIOTypeName(code), code, GetStandardIOTypeFlags(code));
}

CLegacyDevice::CLegacyDevice(int32_t id, const std::string& name, const std::string& library,
                             const std::string& filePath)
    : CLegacyDevice() {
    SetId(id);
    SetName(name);
    m_strLibrary = library;
    // A non-empty path marks a device that came from a device file, which lets LoadUnderLock skip
    // the check against the declared libraries.
    m_strFilePath = filePath;
}

CLegacyDevice::~CLegacyDevice() {
    try {
        // Driver() does not load, so destroying a device that was never used starts nothing.
        // Shutdown runs while the exports are still held, and the local reference ends with this
        // statement, before the unload. An exception leaving a destructor would end the program,
        // hence the catch.
        if (const auto driver = Driver(); driver && driver->shutdown) driver->shutdown();
    } catch (...) {
    }
    UnloadDriver();
}

void CLegacyDevice::Serialize(CArchive& ar) {
    CDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kLegacyDeviceVersion;
        // The file path is not written here, only the library name.
        ar.WriteString(m_strLibrary);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    // An archive of version 1 has no library name after the number; reading one would consume
    // whatever comes next.
    if (version >= 2) m_strLibrary = ar.ReadString();
}

std::string CLegacyDevice::GetWizardText() const {
    // Configure may be replacing the text on another thread, so the copy is made under the same
    // lock.
    std::lock_guard lock(m_stateLock);
    return m_strWizardText;
}

std::shared_ptr<const CLegacyDevice::SDriver> CLegacyDevice::Driver() const { return m_driver.Get(); }

bool CLegacyDevice::IsLoaded() const { return Driver() != nullptr; }

// Null when the load fails. Nothing is published then, so the next caller tries again, unless the
// library was refused.
std::shared_ptr<const CLegacyDevice::SDriver> CLegacyDevice::LoadedDriver() {
    return m_driver.Loaded([this] { return LoadUnderLock(); });
}

void CLegacyDevice::LoadDriverDll() {
    m_driver.Load([this] { return LoadUnderLock(); });
}

// Reads the device files afresh and looks for a plug-in device with exactly the same library name.
// The devices read are dropped on return, and since their destructors do not load, no library is
// started by the check.
bool CLegacyDevice::IsLibraryDeclared() const {
    std::vector<std::unique_ptr<CDevice>> devices;
    std::vector<std::unique_ptr<CDeviceCommand>> commands;
    LoadUserDeviceFiles(GetInstallationFolder(), devices, commands);
    for (const auto& device : devices) {
        const auto* plugIn = dynamic_cast<const CLegacyDevice*>(device.get());
        if (plugIn && plugIn->GetLibraryName() == m_strLibrary) return true;
    }
    return false;
}

// Steps of a load, under the load lock. The driver is published only once the plug-in
// has been started and its function list read, so no request reaches a plug-in that has
// not been started.
std::shared_ptr<const CLegacyDevice::SDriver> CLegacyDevice::LoadUnderLock() {
    // Remembers a refusal, so that a request repeated at every tick neither reads the device files
    // again nor repeats the alert. UnloadDriver clears it.
    if (m_bRefused) return nullptr;
    // A device that came from a document rather than a device file may only load a
    // library the installation's device files declare: a document never chooses a
    // library of its own.
    if (m_strFilePath.empty() && !IsLibraryDeclared()) {
        m_bRefused = true;
        PostAlert("Device " + GetName() + " was not loaded: no device file (.dds) declares its library " +
                  m_strLibrary + ".");
        return nullptr;
    }
    auto library = CNamedLibrary::Load(m_strLibrary);
    if (!library) {
        PostAlert(LoadFailureText(m_strLibrary));
        return nullptr;
    }
    auto driver = std::make_shared<SDriver>();
    SDriver& d = *driver;
    d.startup = library->Function<KvStartupFn>("Startup");
    d.startup2 = library->Function<KvStartup2Fn>("Startup2");
    d.shutdown = library->Function<KvShutdownFn>("Shutdown");
    d.appendRead = library->Function<KvAppendReadFn>("AppendRead");
    d.appendRead2 = library->Function<KvAppendRead2Fn>("AppendRead2");
    d.appendRead3 = library->Function<KvAppendRead3Fn>("AppendRead3");
    d.appendRead4 = library->Function<KvAppendRead4Fn>("AppendRead4");
    d.doRead = library->Function<KvDoReadFn>("DoRead");
    d.initialize = library->Function<KvInitializeFn>("Initialize");
    d.wizard = library->Function<KvWizardFn>("Wizard");
    d.wizard2 = library->Function<KvWizard2Fn>("Wizard2");
    d.wizard3 = library->Function<KvWizard3Fn>("Wizard3");
    d.setLoadedParams = library->Function<KvSetLoadedParamsFn>("SetLoadedParams");
    d.setLoadedParams3 = library->Function<KvSetLoadedParams3Fn>("SetLoadedParams3");
    // From here on `library` is empty, so the later lookups go through d.library.
    d.library = std::move(library);

    // Only one start-up function is called. Startup2 is preferred because it also receives the two
    // thread-object callbacks, which Startup does not take.
    if (d.startup2)
        d.startup2(StoreArchivedData, HostGetClockTime, HostGetClockNanoseconds, HostPostAlert, HostRegisterThreadObject,
                   HostIsThreadObject);
    else if (d.startup)
        d.startup(StoreArchivedData, HostGetClockTime, HostGetClockNanoseconds, HostPostAlert);
    if (d.initialize) d.initialize();

    const auto getNames = d.library->Function<KvDeviceGetFunctionNamesFn>("GetFunctionNames");
    const auto doFunction = d.library->Function<KvDeviceDoFunctionFn>("DoFunction");
    // Names are of use only with the function that runs them, so both exports must be there.
    if (getNames && doFunction) {
        std::array<char, KV_PLUGIN_NAME_SIZE> name{};
        std::array<char, KV_PLUGIN_NAME_SIZE> prototype{};
        for (int32_t index = 0;; ++index) {
            // The list ends at the first index answered with zero: with names for 0, 1 and 2, the
            // call with 3 ends it and three slots are filled.
            if (!getNames(name.data(), prototype.data(), index)) break;
            // Bounded by the buffers whatever the plug-in wrote.
            d.functionNames.emplace_back(name.data(), strnlen(name.data(), name.size()));
            d.functionPrototypes.emplace_back(prototype.data(), strnlen(prototype.data(), prototype.size()));
            d.functionIndexes.push_back(index);
            d.functionEntries.push_back(doFunction);
        }
    }
    return driver;
}

void CLegacyDevice::UnloadDriver() {
    // The refusal is cleared under the load lock, the one LoadUnderLock reads it under, so a later
    // load checks the device files again.
    m_driver.Unload([this] { m_bRefused = false; });
    // Calls the base version on purpose: this class's own SetLoadedParams would load the library
    // that has just been let go.
    CDevice::SetLoadedParams({});
}

void CLegacyDevice::AlertRequestFailure() {
    {
        // The decision and the new time are recorded under one lock, so threads that fail together
        // post one alert between them; the alert itself is posted after the lock is released.
        std::lock_guard lock(m_alertLock);
        const auto now = std::chrono::steady_clock::now();
        // The flag lets the first failure through, when there is no earlier time to measure from.
        // The interval counts from the last alert posted, not the last failure: failures at 0, 4
        // and 11 seconds alert at 0 and 11.
        if (m_bRequestAlerted && now - m_lastRequestAlert < kRequestAlertInterval) return;
        m_bRequestAlerted = true;
        m_lastRequestAlert = now;
    }
    PostAlert("Error passing a read/write request to device " + GetName() + "; the request was dropped.");
}

void CLegacyDevice::AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                               CValue* output, double interval, CValue* setValue,
                               const std::string& specifier, const std::string& channelName) {
    // Holds the snapshot until the request has been handed over. The richest entry point for
    // numbers, AppendRead3, is tried first, then AppendRead4, AppendRead2 and AppendRead; only one
    // of them gets the request.
    const auto driver = LoadedDriver();
    if (!driver) return;
    try {
        const SDriver& d = *driver;
        if (d.appendRead3) {
            // The values' own buffers, uncopied; an absent value (or one without numbers)
            // is a null pointer with zero sizes.
            auto numbers = [](const CValue* value) -> const double* {
                if (!value || value->IsString()) return nullptr;
                // The plug-in works out the length from the dimensions, so the vector must hold at
                // least that many: 2 rows by 3 columns at depth 1 need 6 numbers, and a vector of
                // 5 is passed as null. An empty value is null as well.
                const uint64_t needed = value->GetNumRowsCols() * value->GetDepth();
                return needed && value->Numbers().size() >= needed ? value->Numbers().data() : nullptr;
            };
            const double* outputNumbers = numbers(output);
            const double* setNumbers = numbers(setValue);
            // Times go along only beside numbers, and only when there is one for each row.
            const double* outputTimes = outputNumbers && output->GetTimeCount() && output->Times().size() >= output->GetNumRows()
                                            ? output->Times().data()
                                            : nullptr;
            d.appendRead3(deviceId, deviceNumber, ioType, channel, outputNumbers, outputTimes,
                          outputNumbers ? output->GetNumRows() : 0, outputNumbers ? output->GetNumCols() : 0,
                          outputNumbers ? output->GetDepth() : 0, interval, setNumbers,
                          setNumbers ? setValue->GetNumRows() : 0, setNumbers ? setValue->GetNumCols() : 0,
                          setNumbers ? setValue->GetDepth() : 0, specifier.c_str());
            return;
        }
        // The entry points below take a single number or text for each value instead of arrays.
        double outputNumber = 0;
        double setNumber = 0;
        std::string outputText;
        std::string setText;
        int32_t isText = 0;
        if (output) {
            // The kind of the output also decides how the set value is read, so both reach the
            // plug-in as text or both as numbers; the unused pair stays at 0 or empty.
            isText = output->IsString() ? 1 : 0;
            if (isText) {
                outputText = output->GetString();
                if (setValue) setText = setValue->GetString();
            } else {
                outputNumber = output->GetNumber();
                if (setValue) setNumber = setValue->GetNumber();
            }
        }
        // Of the four entry points this one alone receives the channel name, but it gets no
        // interval. AppendRead has no text arguments, so a text request reaches it with both
        // numbers 0.
        if (d.appendRead4)
            d.appendRead4(deviceId, deviceNumber, ioType, channel, outputNumber, setNumber, outputText.c_str(),
                          setText.c_str(), isText, specifier.c_str(), channelName.c_str());
        else if (d.appendRead2)
            d.appendRead2(deviceId, deviceNumber, ioType, channel, outputNumber, interval, setNumber,
                          specifier.c_str(), outputText.c_str(), setText.c_str(), isText);
        else if (d.appendRead)
            d.appendRead(deviceId, deviceNumber, ioType, channel, outputNumber, interval, setNumber,
                         specifier.c_str());
    } catch (...) {
        // Requests come from the timing of readings, so a failure drops this one request and must
        // not travel further up.
        AlertRequestFailure();
    }
}

void CLegacyDevice::EndGroupRead() {
    // Does not load: a library that is not loaded has been given no requests to carry out.
    const auto driver = Driver();
    if (driver && driver->doRead) driver->doRead();
}

// Loads the library if needed and offers the text to both exports, the second with the device's
// id. The base class stores the text even when there is no library or the plug-in throws.
void CLegacyDevice::SetLoadedParams(const std::string& text) {
    if (const auto driver = LoadedDriver()) {
        try {
            if (driver->setLoadedParams) driver->setLoadedParams(text.c_str());
            if (driver->setLoadedParams3) driver->setLoadedParams3(GetId(), text.c_str());
        } catch (...) {
        }
    }
    CDevice::SetLoadedParams(text);
}

int CLegacyDevice::ShutdownDevice() {
    // The plug-in is shut down before its snapshot is dropped. As UnloadDriver leaves the device
    // usable, a later request loads and starts the library again.
    if (const auto driver = Driver(); driver && driver->shutdown) driver->shutdown();
    UnloadDriver();
    return 0;
}

int CLegacyDevice::Configure() {
    const auto driver = LoadedDriver();
    if (!driver) return 0;
    const std::string settings = GetLoadedParams();
    // Both buffers start zeroed, so a wizard that accepts without writing to one leaves an empty
    // text there.
    std::vector<char> newSettings(KV_PLUGIN_WIZARD_TEXT_SIZE, 0);
    std::vector<char> wizardText(KV_PLUGIN_WIZARD_TEXT_SIZE, 0);
    const auto size = static_cast<uint32_t>(newSettings.size());
    int32_t accepted = 0;
    bool withWizardText = false;
    // Only the first wizard found is run. Without one, `accepted` stays 0 and the call ends like a
    // cancelled dialog, with settings and wizard text unchanged.
    if (driver->wizard) {
        accepted = driver->wizard(settings.c_str(), newSettings.data(), size);
    } else if (driver->wizard2) {
        accepted = driver->wizard2(settings.c_str(), newSettings.data(), wizardText.data(), size);
        withWizardText = true;
    } else if (driver->wizard3) {
        accepted = driver->wizard3(GetId(), settings.c_str(), newSettings.data(), wizardText.data(), size);
        withWizardText = true;
    }
    if (!accepted) return 0;
    const std::string text(newSettings.data(), strnlen(newSettings.data(), newSettings.size()));
    if (withWizardText) {
        // The lock covers only the text GetWizardText reads and is released before SetLoadedParams
        // calls into the plug-in.
        std::lock_guard lock(m_stateLock);
        m_strWizardText.assign(wizardText.data(), strnlen(wizardText.data(), wizardText.size()));
    }
    // Hands the accepted settings to the plug-in as well as storing them, just as settings set
    // from elsewhere are.
    SetLoadedParams(text);
    return 1;
}

// --- Script functions -----------------------------------------------------------------------

void CLegacyDevice::GetFunctionNames(const std::string&, std::vector<std::string>& list) {
    if (const auto driver = LoadedDriver())
        list.insert(list.end(), driver->functionNames.begin(), driver->functionNames.end());
}

int CLegacyDevice::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    const auto driver = LoadedDriver();
    if (!driver) return 0;
    const int found = driver->Find(CurrentSegment(spec));
    if (found < 0) return 0;
    text = driver->functionPrototypes[static_cast<size_t>(found)];
    return 1;
}

int CLegacyDevice::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // Declared before everything else here, so it is destroyed last: the library is still held
    // while the plug-in's buffers are released.
    const auto driver = LoadedDriver();
    const int found = driver ? driver->Find(CurrentSegment(spec)) : -1;
    // Through a plug-in device a script reaches the plug-in's functions only: any other
    // name is not resolved here, and the error text is left for the caller.
    if (found < 0) return 0;
    const auto slot = static_cast<size_t>(found);

    struct SArgument {
        CValue value;
        std::string source;               // the variable it came from, for write-back
        std::unique_ptr<CValue> passed;   // its content as passed (write-back arguments)
    };
    std::array<SArgument, KV_PLUGIN_MAX_ARGUMENTS> arguments;
    // The plug-in sees and may change `records`; `sent` keeps each record as the host built it,
    // which is how ReleaseArgument tells the host's buffers from the plug-in's.
    std::array<DllValue, KV_PLUGIN_MAX_ARGUMENTS> records;
    std::array<DllValue, KV_PLUGIN_MAX_ARGUMENTS> sent;
    records.fill(MakeEmptyDllValue());
    sent.fill(MakeEmptyDllValue());
    DllValue result = MakeEmptyDllValue();
    int count = 0;
    // Whatever way the call ends, the host's allocations and the plug-in's go.
    struct SRelease {
        std::array<DllValue, KV_PLUGIN_MAX_ARGUMENTS>& sent;
        std::array<DllValue, KV_PLUGIN_MAX_ARGUMENTS>& records;
        DllValue& result;
        // A reference, so the destructor sees the count reached by then, not the zero it had when
        // `release` was made.
        int& count;
        ~SRelease() {
            for (int i = 0; i < count; ++i)
                ReleaseArgument(sent[static_cast<size_t>(i)], records[static_cast<size_t>(i)]);
            ReleaseDllData(result);
        }
    } release{sent, records, result, count};

    // Null when the context object is of another type or absent; a write-back then goes straight
    // to the document scope.
    auto* scope = dynamic_cast<CDocExposer*>(spec.GetContextObject());
    for (int c = 0; c < KV_PLUGIN_MAX_ARGUMENTS; ++c) {
        // The first empty position ends the arguments.
        if (spec.GetList(c, 0).empty()) break;
        SArgument& argument = arguments[static_cast<size_t>(c)];
        // An argument that cannot be evaluated fails the call before the plug-in sees it.
        if (!spec.EvaluateIndex(c, 0, argument.value, nullptr, scope, &error)) {
            // A script should not be left with a failure and no message, so a silent one gets the
            // standard text.
            if (error.empty()) SetErrorTextFromResource(kIdsUnknownFunctionError, error);
            return 0;
        }
        argument.source = ArgumentSource(spec, c);
        DllValue& record = records[static_cast<size_t>(c)];
        ValueToDllData(argument.value, record);
        // Copied before the write-back flag is added, so `sent` keeps the plain kind.
        sent[static_cast<size_t>(c)] = record;
        // Counted only once both records are filled: if the third argument fails to evaluate,
        // exactly the first two are released.
        ++count;
        if (!argument.source.empty()) {
            // Added to the kind, so one field tells the plug-in both what the argument is and that
            // it may be changed. Subtracting it after the call gives the kind back.
            record.isText += KV_DLL_FLAG_WRITE_BACK;
            argument.passed = std::make_unique<CValue>();
            argument.passed->Copy(argument.value);
        }
    }

    std::array<char, KV_PLUGIN_ERROR_SIZE> message{};
    const int32_t ok = driver->functionEntries[slot](driver->functionIndexes[slot], &result, count, records.data(),
                                                     message.data());
    // A failed call writes no argument back; the message is cut at the buffer's size if the
    // plug-in left it without an end.
    if (!ok) {
        error.assign(message.data(), strnlen(message.data(), message.size()));
        return 0;
    }

    // Runs backwards, so when one variable is passed twice and both copies are changed, the first
    // argument is assigned last and its value stays.
    for (int c = count - 1; c >= 0; --c) {
        DllValue& record = records[static_cast<size_t>(c)];
        SArgument& argument = arguments[static_cast<size_t>(c)];
        if (record.isText < KV_DLL_FLAG_WRITE_BACK) continue;
        record.isText -= KV_DLL_FLAG_WRITE_BACK;
        // The flag may have been set by the plug-in itself, on an argument that has no variable to
        // go back to.
        if (argument.source.empty() || !argument.passed) continue;
        CValue changed;
        ValueFromDllData(record, changed);
        // Only what the plug-in changed goes back: assigning an untouched argument would
        // turn a mere read of a channel into an output.
        if (ValuesDiffer(changed, *argument.passed)) WriteBack(scope, argument.source, changed);
    }

    // Must come before the return, where `release` frees the result record.
    ValueFromDllData(result, value);
    return 1;
}
