#pragma once
#include <string>

class CControlDoc;
class CChannelSpecifier;
class CValue;
class CSequenceFunction;

// The one document. Clears the out-pointer first; false when no document exists
// (before the first document, between documents and during shut-down).
bool GetDocument(CControlDoc*& doc);

// What the object model asks of the document's script host. They are reached only
// while a document exists.

// Whether the document resolves a first name itself, before any connection's channels
// could take it: its global functions, namespaces and service objects, the root names of
// the connection list, a connection's lists and its history request.
bool IsDocumentRoutedName(const std::string& name);
// Reads or calls a global name (global variables, connections, namespace functions).
int DocumentGetGlobalMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error);
// Assigns a system or namespace variable.
int DocumentSetGlobalMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error);
// Under the document lock, lets the named connection resolve the name. Answers -1
// when there is no such connection, else the connection's answer; a script function
// the connection prepared instead of running comes back in frame (not owned).
int DocumentRunInConnection(CControlDoc& doc, const std::string& connection, CChannelSpecifier& spec,
                            CValue& value, std::string& error, CSequenceFunction*& frame);
// Runs a prepared script function on the calling thread until it returns; answers its
// error text (empty when the call succeeded).
std::string RunPreparedFunction(CSequenceFunction& frame);
