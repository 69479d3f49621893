#include "devices/user_device.h"

#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CUserDevice, CDevice, VERSIONABLE_SCHEMA | 1)

CUserDevice::CUserDevice(std::string name, int32_t id)
    : CDevice(std::move(name), id), m_driver(CScriptDriver::EKind::kDevice, GetRequestVariables()) {
    ClearIOTypes();
}

CUserDevice::~CUserDevice() = default;

void CUserDevice::Serialize(CArchive& ar) { CDevice::Serialize(ar); }

void CUserDevice::AddIOTypeScript(const std::string& name, int32_t code, uint32_t flags, const std::string& script) {
    AddIOType(name, code, flags);
    m_driver.AddIOTypeScript(script);
}

void CUserDevice::AddFunction(const std::string& name, const std::string& text, uint8_t isPrivate) {
    m_driver.AddFunction(name, text, isPrivate);
}

bool CUserDevice::SetFunctionText(const std::string& name, const std::string& text) {
    return m_driver.SetFunctionText(name, text);
}

bool CUserDevice::SetEventText(const std::string& event, const std::string& text) {
    return m_driver.SetEventText(event, text);
}

std::string CUserDevice::GetEventText(const std::string& event) const { return m_driver.GetEventText(event); }
void CUserDevice::SetFilePath(const std::string& path) { m_driver.SetFilePath(path); }
std::string CUserDevice::GetFilePath() const { return m_driver.GetFilePath(); }
std::vector<std::string> CUserDevice::GetIOTypeScripts() const { return m_driver.GetIOTypeScripts(); }
std::vector<SScriptFunction> CUserDevice::GetFunctions() const { return m_driver.GetFunctions(); }
int32_t CUserDevice::IsLoaded() const { return m_driver.IsLoaded(); }

void CUserDevice::AddRequest(int32_t, uint32_t, int32_t, uint32_t, CValue*, double, CValue*, std::string,
                             std::string) {}
int CUserDevice::ShutdownDevice() { return 0; }
int CUserDevice::Configure() { return 0; }

int CUserDevice::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    return CDevice::GetMember(spec, value, error);
}

void CUserDevice::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    m_driver.AppendPublicFunctionNames(list);
    CDevice::GetFunctionNames(prefix, list);
}

void CUserDevice::EnsureLoaded() {}
