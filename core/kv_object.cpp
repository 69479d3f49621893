/*
 * Supplies the do-nothing defaults of the object root, so that a subclass overrides just the
 * operations it supports. Only the name has real behaviour here: it is stored and handed back.
 */
#include "core/kv_object.h"

KV_IMPLEMENT_DYNAMIC(CkvObject, CObject)

CkvObject::~CkvObject() = default;

void CkvObject::Serialize(CArchive&) {}

// Answering 0 leaves the output arguments as the caller passed them, so test the answer before
// using them.
int CkvObject::SetMemberText(const std::string&, const std::string&) { return 0; }
int CkvObject::SetMemberNumber(const std::string&, double) { return 0; }
int CkvObject::GetMemberText(const std::string&, std::string&) { return 0; }
int CkvObject::GetMemberNumber(const std::string&, double&) { return 0; }
int CkvObject::SetValue(CChannelSpecifier&, CValue&, std::string&) { return 0; }
// Adds no names and leaves entries already in the list alone.
void CkvObject::GetMemberNames(const std::string&, int, std::vector<std::string>&) {}
int CkvObject::GetValue(CChannelSpecifier&, CValue&, std::string&) { return 0; }
void CkvObject::GetVariableNames(const std::string&, std::vector<std::string>&) {}
void CkvObject::GetFunctionNames(const std::string&, std::vector<std::string>&) {}
int CkvObject::GetMemberHelp(CChannelSpecifier&, std::string&) { return 0; }
int CkvObject::CallOuterFunction(CChannelSpecifier&, CValue&, std::string&) { return 0; }
int CkvObject::AccessOuterVariable(CChannelSpecifier&, CValue&, std::string&) { return 0; }

// No lock guards the name, so renaming while another thread reads it is a data race.
void CkvObject::SetName(const std::string& name) { m_strName = name; }
std::string CkvObject::GetName() const { return m_strName; }

int CkvObject::Notify(int, SNotifyArgs&) { return 0; }
void CkvObject::Shutdown() {}
