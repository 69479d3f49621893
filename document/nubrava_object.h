#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/exposer.h"

class CArchive;
class CVariableList;

// The host the program uses for both the host and the host name until told otherwise.
inline constexpr const char* kNubravaDefaultHost = "nubrava.invalid";

// What the "Real-time Web Access" dialog edits.
struct SNubravaSettings {
    std::string host;
    std::string hostName;
    int32_t detailedStatus = 0;
};
// The dialog, as the windows provide it (GUI thread): it edits the settings and answers
// true for OK. Without one CNubravaObject::EditSettings shows nothing.
using NubravaSettingsDialogRunner = std::function<bool(SNubravaSettings& settings)>;
void SetNubravaSettingsDialogRunner(NubravaSettingsDialogRunner runner);

// The document's link to the cloud data service, the script object "Nubrava": it holds
// the connection settings, connects the connector library, hands it values, shows its
// status lines as alerts when asked and runs the event "OnNVSet" for each control pair.
//
// The texts and the port are guarded by m_lock (scripts, the channel store and the
// connector's threads use the object at once). Control pairs share one variable list and
// run one at a time, under a program-wide lock.
class CNubravaObject : public CExposer {
public:
    // Registers the script functions and the connector's two callbacks.
    CNubravaObject();
    // Clears the connector's callbacks; once it returns, neither runs any longer.
    ~CNubravaObject() override;

    // Hands one value to the connector when connected; the time is program time.
    void AddValue(const std::string& name, double value, double time, int32_t integer);

    // Connects with that connector id; an empty id keeps the previous id and state.
    void Initialize(const std::string& connectorId);
    // Settings of documents written before the object had a block of its own.
    void SetSettings(const std::string& connectorId, const std::string& host, const std::string& hostName,
                     uint32_t port);
    // The document's block: version 1, host, host name, port, connector id; reading ends
    // with Initialize.
    void Serialize(CArchive& ar) override;

    std::string GetConnectorId() const;
    std::string GetHost() const;
    std::string GetHostName() const;
    uint32_t GetPort() const;
    int32_t GetDetailedStatus() const { return m_bDetailedStatus.load(); }

    // The "Real-time Web Access" dialog (GUI thread): on OK the host, the host name as
    // typed and the detailed-status flag are stored and the answer is true; Cancel, or no
    // dialog installed, answers false and changes nothing. The settings take effect at the
    // next Initialize.
    bool EditSettings();
    // The connector's connect window (GUI thread), with the claim finishing on this
    // program's page of the service; then the connector's id, whatever the window gave,
    // becomes the object's.
    void ShowConnectWindow();

    // The connector's callbacks (user: the object).
    static void OnStatus(const char* text, double time, void* user);
    static void OnControl(const char* key, const char* value, void* user);

private:
    static int ScriptInitialize(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptAddValue(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptGetLastSuccessTime(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                        int);
    static int ScriptGetMaxQueueSize(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptSetMaxQueueSize(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptSetDisplayDetailStatus(CChannelSpecifier& spec, CValue& value, std::string& error,
                                            void* owner, int);

    mutable std::mutex m_lock;
    std::string m_strConnectorId;
    std::string m_strHost = kNubravaDefaultHost;
    std::string m_strHostName = kNubravaDefaultHost;
    uint32_t m_nPort = 80;
    std::atomic<int32_t> m_bDetailedStatus{0};
};
