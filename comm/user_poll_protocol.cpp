#include "comm/user_poll_protocol.h"

#include "comm/comm_device.h"
#include "platform/archive.h"

KV_IMPLEMENT_DYNCREATE(CUserPollProtocal, CProtocal)

CUserPollProtocal::CUserPollProtocal(std::string name)
    : m_driver(CScriptDriver::EKind::kProtocol, m_requestVariables) {
    SetName(name);
}

CUserPollProtocal::~CUserPollProtocal() = default;

void CUserPollProtocal::Serialize(CArchive& ar) { CProtocal::Serialize(ar); }

void CUserPollProtocal::AddIOTypeScript(const std::string& name, int32_t code, uint32_t flags,
                                        const std::string& script) {
    AddIOType(name, code, flags);
    m_driver.AddIOTypeScript(script);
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

void CUserPollProtocal::AddRequest(CCommDevice*, int32_t, uint32_t, int32_t, uint32_t, CValue*, double, CValue*,
                                   std::string, std::string) {}
void CUserPollProtocal::Shutdown(CCommDevice*) {}
int CUserPollProtocal::Configure(CCommDevice*, std::string&, std::string&) { return 0; }
int CUserPollProtocal::GetMember(CCommDevice*, CChannelSpecifier&, CValue&, std::string&) { return 0; }
void CUserPollProtocal::OnReceive(const std::string&, CCommDevice*) {}
void CUserPollProtocal::OnSend(const std::string&, CCommDevice*) {}

void CUserPollProtocal::GetFunctionNames(const std::string&, std::vector<std::string>& list) {
    m_driver.AppendPublicFunctionNames(list);
}

void CUserPollProtocal::EnsureLoaded(CCommDevice*) {}
