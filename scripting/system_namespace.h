#pragma once
#include <string>

class CChannelSpecifier;
class CControlDoc;
class CValue;

// "System": the namespace through which scripts reach the application. The document
// serves it while it resolves a name whose first segment is "System"; the member is the
// segment after it and the specifier stands after the member.
//
// Each answers 1 when the member was served, 0 when it failed (the error text says why),
// and -1 when the name is no System member for that direction: the document's resolution
// then goes on with the member name.
int GetSystemMember(CControlDoc& doc, const std::string& member, CChannelSpecifier& spec, CValue& value,
                    std::string& error);
int SetSystemMember(CControlDoc& doc, const std::string& member, CChannelSpecifier& spec, CValue& value,
                    std::string& error);
