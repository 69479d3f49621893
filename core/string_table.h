#pragma once
#include <string>

// The program's texts by numeric id (messages, labels, help texts). Ids and texts are
// fixed: messages that carry a code ("C" and four digits) are known to users by it.

// The text of an id, as the language pack has it or else the program's own; "" when the
// id is unknown to both.
std::string LoadStringResource(int id);

// The error-text pattern of script member handlers: set the caller's error text and
// answer 0 (failure) in one statement.
int SetErrorText(const std::string& message, std::string& errorText);
int SetErrorTextFromResource(int id, std::string& errorText);

// Posts the text of an id as an alert (with the calling thread's prefix, from any thread).
void PostAlertFromResource(int id);
