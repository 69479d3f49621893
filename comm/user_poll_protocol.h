#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/protocol.h"
#include "comm/script_driver.h"
#include "scripting/variable_list.h"

// A comm protocol written in the script language and kept in a ".ddp" file: every read or
// write request of one of its I/O types runs that type's script with the comm device as
// owner (so the script reaches the device's and its port's members), every byte received
// runs OnReceive with strIn, every text sent runs OnSend with strOut, and scripts call its
// functions as members of the comm device ("Device.<comm device>.<function>(...)").
//
// One protocol object serves every comm device that names it: its requests are serialised
// by its request lock, so the requests of all those devices run one at a time. OnLoad runs
// once before the first request or call; a failing OnLoad is reported once and not retried
// until Shutdown.
class CUserPollProtocal : public CProtocal {
    KV_DECLARE_DYNCREATE(CUserPollProtocal)

public:
    explicit CUserPollProtocal(std::string name = {});
    // Under the event lock, so no OnLoad or OnUnload is running.
    ~CUserPollProtocal() override;

    // The protocol part, then version 2 of the scripts (OnLoad, OnUnload, the I/O type
    // scripts, the functions). A protocol read back has no I/O type table, so its requests
    // find no type until its file is read.
    void Serialize(CArchive& ar) override;

    // --- Contents (the ".ddp" reader, the writer and the editor) ---------------------------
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
    // "OnLoad", "OnUnload", "OnReceive" or "OnSend" (compared as names); false and nothing
    // set for any other name.
    bool SetEventText(const std::string& event, const std::string& text);
    std::string GetEventText(const std::string& event) const;
    void SetFilePath(const std::string& path);
    std::string GetFilePath() const;
    std::vector<std::string> GetIOTypeScripts() const;
    std::vector<SScriptFunction> GetFunctions() const;
    int32_t IsLoaded() const;

    // --- What the comm device calls --------------------------------------------------------
    void AddRequest(CCommDevice* device, int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                    CValue* output, double interval, CValue* setValue, std::string specifier,
                    std::string channelName) override;
    // OnUnload when loaded; the next request or call runs OnLoad again.
    void Shutdown(CCommDevice* device) override;
    // Opens the editor ("Protocol Configuration") on the GUI thread; on OK the edits go
    // into the protocol and its ".ddp" file is written anew (a file problem is posted and
    // the edits stay). 1 after OK, 0 when cancelled or off the GUI thread.
    int Configure(CCommDevice* device, std::string& settings, std::string& second) override;
    // A call of one of the protocol's functions (private ones too). 0 with the segment
    // index left in place and no error when no function has the name.
    int GetMember(CCommDevice* device, CChannelSpecifier& spec, CValue& value, std::string& error) override;
    using CProtocal::GetMember;
    void OnReceive(const std::string& text, CCommDevice* device) override;
    void OnSend(const std::string& text, CCommDevice* device) override;
    // The public functions' names, in order; none of the base's.
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;

    // Runs OnLoad once (see above).
    void EnsureLoaded(CCommDevice* device);

    CVariableList& GetRequestVariables() { return m_requestVariables; }

private:
    CVariableList m_requestVariables;
    CScriptDriver m_driver;
};
