#pragma once
#include <initializer_list>
#include <string>

#include "core/text_pattern.h"

// The program's texts by numeric id (messages, labels, help texts). Ids and texts are
// fixed: messages that carry a code ("C" and four digits) are known to users by it.

// The text of an id, as the language pack has it or else the program's own; "" when the
// id is unknown to both.
std::string LoadStringResource(int id);
// The program's own text of an id, or null when it has none.
const char* ProgramStringText(int id);
// The text of an id with its conversion codes filled by the values in order
// (FormatPattern): the pack's text where it has a fitting one, else the program's own. A
// text whose codes do not fit the values comes back unfilled.
std::string FormatStringResource(int id, std::initializer_list<CPatternArg> args);

// The error-text pattern of script member handlers: set the caller's error text and
// answer 0 (failure) in one statement.
int SetErrorText(const std::string& message, std::string& errorText);
int SetErrorTextFromResource(int id, std::string& errorText);

// Posts the text of an id as an alert (with the calling thread's prefix, from any thread).
void PostAlertFromResource(int id);
