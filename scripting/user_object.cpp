#include "scripting/user_object.h"

#include "expr/channel_specifier.h"
#include "expr/value.h"

KV_IMPLEMENT_DYNAMIC(CUserObject, CExposer)

CUserObject::CUserObject() = default;
CUserObject::~CUserObject() = default;

void CUserObject::Serialize(CArchive&) {}

int CUserObject::SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // The internal commands are compared exactly, letter case included.
    std::string command;
    const int32_t index = spec.GetSegmentIndex();
    spec.GetNextSegment(command);
    if (command == "setscriptandcompile") {
        m_strClassText = value.GetString();
        SetScriptAndCompile(error);
        return 1;
    }
    spec.SetSegmentIndex(index);
    return CDocExposer::SetOuterMember(spec, value, error);
}

void CUserObject::SetScriptAndCompile(std::string& error) { error.clear(); }
