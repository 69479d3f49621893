#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/protocol.h"
#include "devices/driver_library.h"

// A comm protocol whose work is done by an outside protocol library named by a protocol
// file (plugins/shared/protocol_contract.h is the contract). The library is loaded from
// the installation folder by the first operation that needs it and started with the host
// functions; requests, group ends, settings, the settings dialog and the script calls of
// its functions ("Device.<comm device>.<function>(...)") then go to its exports, always
// with the calling comm device as the handle.
//
// Calls into the library are made without any host lock, from many threads at once.
// Each call holds a snapshot of the loaded library (handle, entry points, function
// list) for its length, so an unload on another thread never unmaps code that a call is
// running: it makes later operations load the library again, and the library is closed
// once the last call into it has returned.
class CDLLProtocal : public CProtocal {
    KV_DECLARE_DYNCREATE(CDLLProtocal)

public:
    CDLLProtocal() = default;
    CDLLProtocal(const std::string& name, const std::string& library);
    // Frees the library when loaded, without calling any export.
    ~CDLLProtocal() override;

    // Version 1, then the library file name; written in place of the base's form.
    void Serialize(CArchive& ar) override;

    std::string GetLibraryName() const;

    // Loads and starts the library unless it is loaded; two first uses at once load it
    // once. A library that cannot be loaded posts its alert (at every attempt) and stays
    // unloaded.
    void LoadLibrary();
    bool IsLoaded() const;

    // "AppendRead5", else "AppendRead"; neither: nothing.
    void AddRequest(CCommDevice* device, int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                    CValue* output, double interval, CValue* setValue, std::string specifier,
                    std::string channelName) override;
    void EndGroupRead(CCommDevice* device) override;
    void SetLoadedParams(CCommDevice* device, const std::string& text) override;
    // "Shutdown", then the library is unloaded for every device of the protocol.
    void Shutdown(CCommDevice* device) override;
    // "Wizard": non-zero when the user confirmed; both texts then hold what it gave back.
    // Without "Wizard" the base's message.
    int Configure(CCommDevice* device, std::string& settings, std::string& second) override;
    // A call of one of the library's functions; a name that is none of them leaves the
    // specifier where it was and answers 0, so the next layer sees the same name.
    int GetMember(CCommDevice* device, CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // Forgets the bound entry points and the function list and lets the library go.
    void UnloadDriver() override;

    // The help text of a library function.
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // Every function name of the library (whatever the prefix).
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;

private:
    struct SDriver; // one load of the library

    std::shared_ptr<const SDriver> Driver() const;
    // Loads when needed; the loaded driver or null.
    std::shared_ptr<const SDriver> LoadedDriver();
    std::shared_ptr<const SDriver> LoadUnderLock();
    // The loaded driver and the slot of the function named by the specifier's next
    // segment; null (the specifier where it was) when the library has no such function.
    std::shared_ptr<const SDriver> FindFunction(CChannelSpecifier& spec, size_t& slot);

    mutable std::mutex m_nameLock; // guards the library file name
    std::string m_strLibrary;
    CDriverSnapshot<SDriver> m_driver; // its load lock is the library lock
};
