/*
 * Implements a device whose behaviour comes from user-written scripts held by m_driver. CDevice
 * keeps the table of I/O types, the driver keeps the scripts, functions and events, and many
 * methods here pass straight through to it. AddRequest and GetMember first make sure that the
 * scripts are loaded, then let the driver run the one that fits; ShutdownDevice unloads them.
 */
#include "devices/user_device.h"

#include "comm/comm_windows.h"
#include "comm/device_file_writer.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CUserDevice, CDevice, VERSIONABLE_SCHEMA | 1)

CUserDevice::CUserDevice(std::string name, int32_t id)
    : CDevice(std::move(name), id), m_driver(CScriptDriver::EKind::kDevice, GetRequestVariables()) {
    ClearIOTypes();
}

CUserDevice::~CUserDevice() = default;

// The base's data comes first, then the driver's. The same order serves saving and loading, so
// changing it would break stored files.
void CUserDevice::Serialize(CArchive& ar) {
    CDevice::Serialize(ar);
    m_driver.Serialize(ar);
}

// Adds to both tables in step, because AddRequest takes an index found in the device's table and
// hands it to the driver to pick the script.
void CUserDevice::AddIOTypeScript(const std::string& name, int32_t code, uint32_t flags, const std::string& script) {
    AddIOType(name, code, flags);
    m_driver.AddIOTypeScript(name, script);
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

void CUserDevice::EnsureLoaded() { m_driver.EnsureLoaded(this); }

void CUserDevice::AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                             CValue* output, double, CValue* setValue, const std::string& specifier,
                             const std::string& channelName) {
    EnsureLoaded();
    // A code the table does not have is ignored without a message.
    const int index = FindIOTypeByCode(ioType);
    if (index < 0) return;
    m_driver.RunRequest(static_cast<size_t>(index), this, deviceId, deviceNumber, ioType, channel, output, setValue,
                        specifier, channelName);
}

int CUserDevice::ShutdownDevice() {
    m_driver.Unload(this);
    return 0;
}

// The writer callback works on the device it is given and not on this object, so the editor
// decides which one is written.
int CUserDevice::Configure() {
    return EditUserScriptObject(*this, "User Device Configuration", "Device Name:", false, true,
                                [](const CUserDevice& device, const std::string& nameInFile) {
                                    WriteUserDeviceFile(device, nameInFile);
                                });
}

int CUserDevice::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    EnsureLoaded();
    int answer = 0;
    // kDone and kFailed settle the call. kNoFrame goes to CExposer and so bypasses
    // CDevice::GetMember, while kNoFunction leaves the switch and reaches it below.
    switch (m_driver.CallFunction(spec, value, error, this, answer)) {
    case CScriptDriver::ECall::kDone: return 1;
    case CScriptDriver::ECall::kFailed: return 0;
    case CScriptDriver::ECall::kNoFrame: return CExposer::GetMember(spec, value, error);
    case CScriptDriver::ECall::kNoFunction: break;
    }
    // The device's own variables and members.
    return CDevice::GetMember(spec, value, error);
}

void CUserDevice::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    // The script's functions are listed ahead of those the base adds.
    m_driver.AppendPublicFunctionNames(list);
    CDevice::GetFunctionNames(prefix, list);
}
