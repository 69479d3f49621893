#pragma once
#include <string>
#include <vector>

class CChannelSpecifier;
class CControlDoc;

// The script editors' aids for the names the document serves: the names that may follow
// a typed prefix (completion), and the help text of the function being typed (call tip).
// They follow the document's resolution order loosely and ask the service objects, pages,
// the acquisition object and the connection list for their own parts. Each runs again with
// every "using" prefix in front of what was typed. Nothing is reported: a prefix or name
// that leads nowhere adds nothing.

// Appends the function names that may follow the prefix (the typed dotted name up to its
// last "."; empty at the top level). Names may repeat; nothing removes duplicates.
void GetFunctionCompletions(CControlDoc& doc, const std::string& prefix, std::vector<std::string>& list);
// Appends the variable and namespace names that may follow the prefix.
void GetVariableCompletions(CControlDoc& doc, const std::string& prefix, std::vector<std::string>& list);
// The help text of the function that the reference names; false (text untouched) when
// nothing knows it.
bool GetGlobalHelp(CControlDoc& doc, CChannelSpecifier& spec, std::string& text);
