/*
 * Lets a script written by the user be called like a member of an object. The three call methods
 * pass the script, its start line and a generation number to a private CSequence, which compiles
 * and runs it. Changing a member or loading from an archive draws a new generation number, and
 * that number tells the sequence its compiled code is out of date.
 */
#include "sequences/user_function.h"

#include "platform/archive.h"
#include "sequences/sequence.h"

// This schema number is separate from the version that Serialize writes into the body.
KV_IMPLEMENT_SERIAL(CUserFunction, CExposer, VERSIONABLE_SCHEMA | 1)

CUserFunction::CUserFunction()
    : m_pSequence(std::make_unique<CSequence>()), m_nScriptGeneration(NewBindingGeneration()) {
    m_pSequence->SetNoStatus(1);
    RegisterMembers();
}

CUserFunction::CUserFunction(const std::string& name, const std::string& script, int32_t startLine)
    : m_pSequence(std::make_unique<CSequence>()), m_strScript(script), m_nStartLine(startLine),
      m_nScriptGeneration(NewBindingGeneration()) {
    m_pSequence->SetNoStatus(1);
    RegisterMembers();
    // Runs last because this SetName passes the name on to m_pSequence, which must exist.
    SetName(name);
}

// Defined here, where CSequence is a complete type, as unique_ptr needs to delete it.
CUserFunction::~CUserFunction() = default;

void CUserFunction::RegisterMembers() {
    // Built once, from the first object constructed, and used by later ones as well.
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CUserFunction& f) {
        t.AddVariable("Script", kMemberText, &f.m_strScript, 1, 1, 0, 0);
        t.AddVariable("StartLineNum", kMemberInt, &f.m_nStartLine, 1, 1, 0, 0);
    });
    UseClassMembers(members);
}

void CUserFunction::SetName(const std::string& name) {
    CExposer::SetName(name);
    m_pSequence->SetName(name);
}

int CUserFunction::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // The acquire load pairs with the release store in OnMemberChanged: a call that sees the new
    // number also sees the script text written before it.
    return m_pSequence->CompileAndReport(spec, value, error, m_strScript, m_nStartLine,
                                         m_nScriptGeneration.load(std::memory_order_acquire));
}

int CUserFunction::CallFromFrame(CChannelSpecifier& spec, CValue& value, std::string& error, SRunControl* caller,
                                 const std::string& callerName) {
    return m_pSequence->CallCompiled(spec, value, error, m_strScript, m_nStartLine,
                                     m_nScriptGeneration.load(std::memory_order_acquire), caller, callerName);
}

int CUserFunction::CallForNumber(CChannelSpecifier& spec, CValue& value, std::string& error, SRunControl* caller,
                                 const std::string& callerName, SNumberCall& call) {
    return m_pSequence->CallCompiled(spec, value, error, m_strScript, m_nStartLine,
                                     m_nScriptGeneration.load(std::memory_order_acquire), caller, callerName, &call);
}

void CUserFunction::OnMemberChanged() { m_nScriptGeneration.store(NewBindingGeneration(), std::memory_order_release); }

void CUserFunction::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{2} << GetName() << m_strScript << m_nStartLine;
        return;
    }
    int32_t version = 0;
    std::string name;
    ar >> version >> name >> m_strScript;
    // Version 1 carries no start line, so a value from before the load must not survive.
    m_nStartLine = 0;
    if (version >= 2) ar >> m_nStartLine;
    // The fields were read straight from the archive, so the new generation has to be drawn here.
    OnMemberChanged();
    SetName(name);
}
