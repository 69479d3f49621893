#pragma once
// The script functions and argument helpers that logging sets and export sets share.
// Each handler's owner is the set (a CLogging); Start goes to the set's own kind of start.
#include <cstdint>
#include <memory>
#include <string>

class CChannelSpecifier;
class CLoggingChannel;
class CLoggingCore;
class CValue;

namespace logging_functions {

// Argument i into the value; false when it is absent or fails to evaluate.
bool Argument(CChannelSpecifier& spec, int i, CValue& value);
// The argument error ("Invalid Parameter Specified"); answers 0.
int Missing(std::string& error);
// Figures from argument i, truncated to an integer; 6 when absent or out of range.
int32_t FiguresArgument(CChannelSpecifier& spec, int i);
// Appends the entry under the set lock; an entry of the same name goes first, so a
// replaced entry moves to the end.
void ReplaceEntry(CLoggingCore& core, std::unique_ptr<CLoggingChannel> entry);

int Start(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int isAssignment);
// Stop when running, else Start.
int StartStop(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int isAssignment);
int Stop(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int isAssignment);
// Stops the set, empties the buffers, closes the outputs and deletes every entry.
int ClearEntries(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int isAssignment);
// Deletes the entry named by argument 0, if there is one; the argument error without it.
int RemoveEntry(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int isAssignment);

} // namespace logging_functions
