#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "comm/script_driver.h"
#include "devices/device.h"

// A device written in the script language and kept in a ".dds" file: every read or write
// request of one of its I/O types runs that type's script with the device itself as owner
// (so scripts reach the device's own members by name), and scripts call its functions as
// members of the device ("Device.<name>.<function>(...)"); a name that is no function
// reaches the device's own variables and members.
//
// Requests are serialised by the device's request lock. OnLoad runs before the first
// request or call and is retried (and reported) at every use until it succeeds; a failing
// OnUnload leaves the device loaded.
class CUserDevice : public CDevice {
    KV_DECLARE_SERIAL(CUserDevice)

public:
    CUserDevice(std::string name = {}, int32_t id = 0);
    // Under the event lock, so no OnLoad or OnUnload is running.
    ~CUserDevice() override;

    // The device part, then version 2 of the scripts (OnLoad, OnUnload, the I/O type
    // scripts, the functions).
    void Serialize(CArchive& ar) override;

    // --- Contents (the ".dds" reader, the writer and the editor) ---------------------------
    // An I/O type: table entry, empty sequence and script together.
    void AddIOTypeScript(const std::string& name, int32_t code, uint32_t flags, const std::string& script);
    void AddFunction(const std::string& name, const std::string& text, uint8_t isPrivate);
    // Replaces the text of the first function of that name; false when there is none. The
    // function is compiled again at its next call.
    bool SetFunctionText(const std::string& name, const std::string& text);
    // The script of the I/O type, or the text and mark of the function, at that index;
    // false beyond the list. Compiled again at the next use.
    bool SetIOTypeScript(size_t index, const std::string& script) { return m_driver.SetIOTypeScript(index, script); }
    bool SetFunction(size_t index, const std::string& text, uint8_t isPrivate) {
        return m_driver.SetFunction(index, text, isPrivate);
    }
    // The event lock, held over an edit of several parts (no OnLoad or OnUnload meanwhile).
    std::unique_lock<std::recursive_mutex> LockEvents() const { return m_driver.LockEvents(); }
    // "OnLoad" or "OnUnload" (compared as names); false and nothing set for any other name.
    bool SetEventText(const std::string& event, const std::string& text);
    std::string GetEventText(const std::string& event) const;
    void SetFilePath(const std::string& path);
    std::string GetFilePath() const;
    void SetVersion(float version) { m_fVersion = version; }
    float GetVersion() const { return m_fVersion; }
    std::vector<std::string> GetIOTypeScripts() const;
    std::vector<SScriptFunction> GetFunctions() const;
    int32_t IsLoaded() const;

    // --- Acquisition ----------------------------------------------------------------------
    void AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel, CValue* output,
                    double interval, CValue* setValue, const std::string& specifier,
                    const std::string& channelName) override;
    // OnUnload when loaded; answers 0 so the device list keeps the device.
    int ShutdownDevice() override;
    // Opens the editor ("User Device Configuration") on the GUI thread; on OK the edits,
    // name and path go into the device and its ".dds" file is written anew (a file problem
    // is posted and the edits stay). 1 after OK, 0 when cancelled or off the GUI thread.
    int Configure() override;

    // --- Script members -------------------------------------------------------------------
    // A call of one of the device's functions (private ones too); any other name goes to
    // the device's own members.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // The public functions' names, then the device's own.
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;

    // Runs OnLoad unless loaded (see above).
    void EnsureLoaded();

private:
    float m_fVersion = 1.0f;
    CScriptDriver m_driver;
};
