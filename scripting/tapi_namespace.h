#pragma once
#include <string>

class CChannelSpecifier;
class CValue;

// "TAPI": the script members of the program's telephony object (scripting/tapi_dialog.h).
// The document serves them while it resolves a name whose first segment is "TAPI"; the
// member is the segment after it and the specifier stands at the member.
//
// Each answers 1 when the member was served, 0 when it failed (a failing argument leaves
// its evaluation's text, an empty command list none), and -1 when the name is no TAPI
// member for that direction: the document's resolution then goes on.
int GetTapiMember(const std::string& member, CChannelSpecifier& spec, CValue& value, std::string& error);
// Only "AnswerOnRing" is assigned.
int SetTapiMember(const std::string& member, CValue& value);

// The command list of "SetVoiceCommands": the array's texts from row 0 up to the first
// element that is no text, joined with "|" ("SetVoiceCommands" fails when there is none).
std::string JoinVoiceCommands(const CValue& commands);
