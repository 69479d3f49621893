/*
 * Runs a comm protocol whose behaviour is written in scripts, by passing the work to one script
 * driver. The base class keeps the I/O type table and the driver keeps the script for each entry,
 * so the table index found for a request's code also selects its script. Requests and member calls
 * have the scripts loaded first and Shutdown unloads them; received and sent text goes straight to
 * the driver's traffic events.
 */
#include "comm/user_poll_protocol.h"

#include "comm/comm_device.h"
#include "comm/comm_windows.h"
#include "comm/device_file_writer.h"
#include "platform/archive.h"

KV_IMPLEMENT_DYNCREATE(CUserPollProtocal, CProtocal)

CUserPollProtocal::CUserPollProtocal(std::string name) : m_driver(CScriptDriver::EKind::kProtocol, m_requestVariables) {
    // The driver is handed m_requestVariables in the initialiser, so that member must stay
    // declared before m_driver to be constructed by then.
    SetName(name);
}

CUserPollProtocal::~CUserPollProtocal() = default;

void CUserPollProtocal::Serialize(CArchive& ar) {
    CProtocal::Serialize(ar);
    m_driver.Serialize(ar);
}

void CUserPollProtocal::AddIOTypeScript(const std::string& name, int32_t code, uint32_t flags,
                                        const std::string& script) {
    // Both lists must grow together: an entry added to only one would shift later types onto
    // another type's script.
    AddIOType(name, code, flags);
    m_driver.AddIOTypeScript(name, script);
}

void CUserPollProtocal::AddFunction(const std::string& name, const std::string& text, uint8_t isPrivate) {
    m_driver.AddFunction(name, text, isPrivate);
}

bool CUserPollProtocal::SetFunctionText(const std::string& name, const std::string& text) {
    return m_driver.SetFunctionText(name, text);
}

bool CUserPollProtocal::SetEventText(const std::string& event, const std::string& text) {
    return m_driver.SetEventText(event, text);
}

std::string CUserPollProtocal::GetEventText(const std::string& event) const { return m_driver.GetEventText(event); }
void CUserPollProtocal::SetFilePath(const std::string& path) { m_driver.SetFilePath(path); }
std::string CUserPollProtocal::GetFilePath() const { return m_driver.GetFilePath(); }
std::vector<std::string> CUserPollProtocal::GetIOTypeScripts() const { return m_driver.GetIOTypeScripts(); }
std::vector<SScriptFunction> CUserPollProtocal::GetFunctions() const { return m_driver.GetFunctions(); }
int32_t CUserPollProtocal::IsLoaded() const { return m_driver.IsLoaded(); }

void CUserPollProtocal::EnsureLoaded(CCommDevice* device) { m_driver.EnsureLoaded(device); }

void CUserPollProtocal::AddRequest(CCommDevice* device, int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                                   uint32_t channel, CValue* output, double, CValue* setValue, std::string specifier,
                                   std::string channelName) {
    // Loading comes before the lookup, so even a request with an unknown code can trigger OnLoad.
    EnsureLoaded(device);
    // A code the table does not have is no request here: nothing runs, nothing is posted.
    const int index = FindIOTypeByCode(ioType);
    if (index < 0) return;
    // Index 0 is a valid type; only a negative one was turned away above, which also keeps this
    // cast from turning -1 into a huge index.
    m_driver.RunRequest(static_cast<size_t>(index), device, deviceId, deviceNumber, ioType, channel, output, setValue,
                        specifier, channelName);
}

void CUserPollProtocal::Shutdown(CCommDevice* device) { m_driver.Unload(device); }

int CUserPollProtocal::Configure(CCommDevice*, std::string&, std::string&) {
    // The device and both strings are ignored, since the edit changes the protocol object itself
    // and so reaches each device sharing it.
    return EditUserScriptObject(*this, "Protocol Configuration", "Protocol Name:", true, false,
                                [](CUserPollProtocal& protocol, const std::string& nameInFile) {
                                    WriteUserProtocolFile(protocol, nameInFile);
                                });
}

int CUserPollProtocal::GetMember(CCommDevice* device, CChannelSpecifier& spec, CValue& value, std::string& error) {
    EnsureLoaded(device);
    int answer = 0;
    const CScriptDriver::ECall call = m_driver.CallFunction(spec, value, error, device, answer);
    // Any other outcome returns 0, even if the driver has already put something in answer.
    return call == CScriptDriver::ECall::kDone || call == CScriptDriver::ECall::kNoFrame ? answer : 0;
}

void CUserPollProtocal::OnReceive(const std::string& text, CCommDevice* device) {
    m_driver.RunTrafficEvent(CScriptDriver::kOnReceive, text, device);
}

void CUserPollProtocal::OnSend(const std::string& text, CCommDevice* device) {
    m_driver.RunTrafficEvent(CScriptDriver::kOnSend, text, device);
}

void CUserPollProtocal::GetFunctionNames(const std::string&, std::vector<std::string>& list) {
    m_driver.AppendPublicFunctionNames(list);
}
