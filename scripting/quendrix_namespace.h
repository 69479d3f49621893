#pragma once
#include <string>

class CChannelSpecifier;
class CValue;

// "Quendrix": the members of the outside cloud-data library "Quendrix.dll" ("Open",
// "Get", "Post", "Close", "GetDLLVersion", "ErrorToString"), called on the calling thread.
//
// The library is loaded on the first use of the namespace and bound once, under a lock,
// for the rest of the run. While it cannot be loaded, or lacks "QuendrixOpen", every
// member fails with "Quendrix.dll could not be loaded." and the next use tries again; a
// member whose own export is missing fails the same way without calling anything.
//
// Answers 1 when the member ran, 0 when it failed: with the library's code in the
// member's error text, with the evaluation's error for a failing argument, and with the
// error text untouched for a name that is no member.
int GetQuendrixMember(const std::string& member, CChannelSpecifier& spec, CValue& value, std::string& error);
