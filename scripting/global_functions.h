#pragma once
#include <string>

class CChannelSpecifier;
class CControlDoc;
class CValue;

// The global functions of the script language, which the document serves before its
// namespaces and objects: "using", "new", "FromJson", "search", "filter", "StartThread",
// "StopThread", "GetThreadStatus", "null", "SendMessage" and "iif", tried in that order,
// and "Execute", which comes later in the document's order. Names compare with
// IsSameName; the specifier stands after the function's name and its call arguments
// (numbered from 0) are the function's.
//
// Each answers 1 when the function ran, 0 when it failed (the error text says why; it may
// be empty), and -1 when the name is not one of its functions. A function that gives no
// result leaves the value untouched.
int CallGlobalFunction(CControlDoc& doc, const std::string& name, CChannelSpecifier& spec, CValue& value,
                       std::string& error);

// "Execute(text)": runs the text at once on the calling thread as the main body of a
// temporary sequence, in the scope of the object the reference stands in. Its errors
// come back in the error text.
int ExecuteGlobalFunction(CChannelSpecifier& spec, std::string& error);
