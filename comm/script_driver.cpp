#include "comm/script_driver.h"

#include "core/string_ops.h"
#include "platform/archive.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"

namespace {

constexpr const char* kEventNames[CScriptDriver::kEventCount] = {"OnLoad", "OnUnload", "OnReceive", "OnSend"};

std::shared_ptr<CSequence> MakeSequence() {
    auto sequence = std::make_shared<CSequence>();
    sequence->SetNoStatus(1);
    return sequence;
}

} // namespace

CScriptDriver::CScriptDriver(EKind kind, CVariableList& requestVariables)
    : m_kind(kind), m_requestVariables(requestVariables) {
    for (SEventScript& event : m_events)
        event.sequence = MakeSequence();
}

CScriptDriver::~CScriptDriver() = default;

void CScriptDriver::AddIOTypeScript(const std::string& script) {
    std::lock_guard lock(m_requestLock);
    m_ioTypeScripts.push_back(script);
    m_ioTypeSequences.push_back(MakeSequence());
}

void CScriptDriver::AddFunction(const std::string& name, const std::string& text, uint8_t isPrivate) {
    std::lock_guard lock(m_dataLock);
    m_functions.push_back({name, text, isPrivate});
    m_functionSequences.push_back(MakeSequence());
}

bool CScriptDriver::SetFunctionText(const std::string& name, const std::string& text) {
    std::lock_guard lock(m_dataLock);
    for (SScriptFunction& function : m_functions)
        if (IsSameName(function.name, name)) {
            function.text = text;
            return true;
        }
    return false;
}

int CScriptDriver::FindEvent(const std::string& name) const {
    const int count = m_kind == EKind::kProtocol ? kEventCount : kOnReceive;
    for (int i = 0; i < count; ++i)
        if (IsSameName(name, kEventNames[i])) return i;
    return -1;
}

bool CScriptDriver::SetEventText(const std::string& event, const std::string& text) {
    const int index = FindEvent(event);
    if (index < 0) return false;
    std::lock_guard lock(m_dataLock);
    m_events[index].text = text;
    return true;
}

std::string CScriptDriver::GetEventText(const std::string& event) const {
    const int index = FindEvent(event);
    if (index < 0) return {};
    std::lock_guard lock(m_dataLock);
    return m_events[index].text;
}

std::vector<std::string> CScriptDriver::GetIOTypeScripts() const {
    std::lock_guard lock(const_cast<std::recursive_mutex&>(m_requestLock));
    return m_ioTypeScripts;
}

std::vector<SScriptFunction> CScriptDriver::GetFunctions() const {
    std::lock_guard lock(m_dataLock);
    return m_functions;
}

void CScriptDriver::AppendPublicFunctionNames(std::vector<std::string>& list) const {
    std::lock_guard lock(m_dataLock);
    for (const SScriptFunction& function : m_functions)
        if (!function.isPrivate) list.push_back(function.name);
}

std::string CScriptDriver::GetFilePath() const {
    std::lock_guard lock(m_dataLock);
    return m_strFilePath;
}

void CScriptDriver::SetFilePath(const std::string& path) {
    std::lock_guard lock(m_dataLock);
    m_strFilePath = path;
}

int32_t CScriptDriver::IsLoaded() const {
    std::lock_guard lock(const_cast<std::recursive_mutex&>(m_eventLock));
    return m_bLoaded;
}

void CScriptDriver::EnsureLoaded(CDocExposer*) {}
void CScriptDriver::Unload(CDocExposer*) {}
void CScriptDriver::RunTrafficEvent(EEvent, const std::string&, CDocExposer*) {}
void CScriptDriver::RunRequest(size_t, const std::string&, CDocExposer*, int32_t, uint32_t, int32_t, uint32_t,
                               CValue*, CValue*, const std::string&, const std::string&) {}
int CScriptDriver::CallFunction(CChannelSpecifier&, CValue&, std::string&, CDocExposer*) { return 0; }
void CScriptDriver::Serialize(CArchive&) {}
void CScriptDriver::RunEvent(EEvent, CVariableList*, CDocExposer*, std::string&) {}
