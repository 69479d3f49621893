#include "sequences/user_function.h"

KV_IMPLEMENT_DYNAMIC(CUserFunction, CExposer)

CUserFunction::CUserFunction() {
    RegisterMembers();
}

CUserFunction::CUserFunction(const std::string& name, const std::string& script, int32_t startLine)
    : m_strScript(script), m_nStartLine(startLine) {
    RegisterMembers();
    SetName(name);
}

CUserFunction::~CUserFunction() = default;

void CUserFunction::RegisterMembers() {
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CUserFunction& f) {
        t.AddVariable("Script", kMemberText, &f.m_strScript, 1, 1, 0, 0);
        t.AddVariable("StartLineNum", kMemberInt, &f.m_nStartLine, 1, 1, 0, 0);
    });
    UseClassMembers(members);
}
