#pragma once
#include <string>

class CChannelSpecifier;
class CValue;

// The notes of the run: the last 100, newest first, each text with its time, which
// scripts read as "Note" and "strNote". It lives for the whole process and nothing saves
// it. Any thread.

// Stores one note and hands it to the logging sets of the Local connection as a value of
// the channel name "Note" (under the document lock, when there is a document). A time of
// exactly 0 becomes the clock's time now.
void RecordNote(const std::string& text, double time);
// The rows that the specifier's index ranges select; 1.
int GetNoteValue(CChannelSpecifier& spec, CValue& value, std::string& error);
// Empties it (tests).
void ClearNoteHistory();
