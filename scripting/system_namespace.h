#pragma once
#include <string>

class CChannelSpecifier;
class CControlDoc;
class CValue;

// "System": the namespace through which scripts reach the application. The document
// serves it while it resolves a name whose first segment is "System"; the member is the
// segment after it and the specifier stands after the member. The sub-namespaces
// "Connection" and "Sound" take one more segment, the function.
//
// Members run on the calling thread and never wait for the GUI thread: what must happen
// there is queued (QueueMainThreadCall) or left in a flag that the main frame's timer
// applies. Members that need a window answer as they do while no main frame exists.
//
// Each answers 1 when the member was served, 0 when it failed (the error text says why;
// it may be empty), and -1 when the name is no System member for that direction: the
// document's resolution then goes on with the member name, the specifier standing where
// it stood.
int GetSystemMember(CControlDoc& doc, const std::string& member, CChannelSpecifier& spec, CValue& value,
                    std::string& error);
int SetSystemMember(CControlDoc& doc, const std::string& member, CChannelSpecifier& spec, CValue& value,
                    std::string& error);
