#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device.h"
#include "devices/driver_library.h"
#include "plugins/shared/plugin_contract.h"

class CNamedLibrary;

// A device whose driver lives in a plug-in library named by the device file that
// declares it (plugins/shared/plugin_contract.h is the contract). The library is loaded
// from the installation folder on first use, started with the host callbacks, and then
// receives every request through the best "AppendRead" variant it exports, the end of
// each group read through "DoRead", the settings text, the configuration command and
// the script calls of its functions ("Device.<name>.<function>(...)").
//
// Calls into the plug-in are made without any host lock, from many threads at once.
// Each call works on a snapshot of the loaded driver (library, entry points, function
// list) that it holds shared for the call's length, so unloading on another thread
// never frees a library while a call into it runs; it only makes later calls load again.
class CLegacyDevice : public CDevice {
    KV_DECLARE_SERIAL(CLegacyDevice)

public:
    CLegacyDevice();
    CLegacyDevice(int32_t id, const std::string& name, const std::string& library, const std::string& filePath);
    ~CLegacyDevice() override;

    // The device's base fields, then version 2 and the library file name.
    void Serialize(CArchive& ar) override;

    const std::string& GetLibraryName() const { return m_strLibrary; }
    const std::string& GetDeviceFilePath() const { return m_strFilePath; }
    float GetVersion() const { return m_fVersion; }
    void SetVersion(float version) { m_fVersion = version; }
    std::string GetWizardText() const;

    // Loads and starts the library unless it is loaded. Two first uses at once load once.
    // A library that cannot be loaded posts its alert and leaves the device unloaded.
    void LoadDriverDll();
    bool IsLoaded() const;

    // --- Acquisition ----------------------------------------------------------------------
    void AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel, CValue* output,
                    double interval, CValue* setValue, const std::string& specifier,
                    const std::string& channelName) override;
    // "DoRead" when the library is loaded; never loads it.
    void EndGroupRead() override;
    // "SetLoadedParams", then "SetLoadedParams3", then the text becomes the settings text.
    void SetLoadedParams(const std::string& text) override;
    // "Shutdown", then the library is unloaded; answers 0 so the device list keeps it.
    int ShutdownDevice() override;
    // The plug-in's configuration dialog ("Wizard", "Wizard2" or "Wizard3"); 1 when the
    // settings changed.
    int Configure() override;
    // Frees the library and forgets the entry points, the function list and the settings.
    virtual void UnloadDriver();

    // --- Script functions of the plug-in --------------------------------------------------
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // Calls the function named by the current segment with the call's arguments; 0 with
    // the error text set for a failed call. A name that is no plug-in function goes to
    // the device's own members.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;

private:
    struct SDriver; // one load of the library: handle, bound exports, function list

    std::shared_ptr<const SDriver> Driver() const;
    // Loads when needed; the loaded driver or null.
    std::shared_ptr<const SDriver> LoadedDriver();
    std::shared_ptr<const SDriver> LoadUnderLock();
    // Whether a device file of the installation folder declares this device's library.
    bool IsLibraryDeclared() const;
    // Posts an alert about a request that failed, at most once per interval.
    void AlertRequestFailure();

    std::string m_strLibrary;
    std::string m_strWizardText; // guarded by m_stateLock; not stored
    std::string m_strFilePath;   // not stored in the document
    float m_fVersion = 0;

    mutable std::mutex m_stateLock;      // guards the wizard text
    CDriverSnapshot<SDriver> m_driver;
    bool m_bRefused = false;             // an undeclared library was refused (under the load lock)
    std::mutex m_alertLock;
    std::chrono::steady_clock::time_point m_lastRequestAlert{};
    bool m_bRequestAlerted = false;
};
