#pragma once
#include <string>

class CChannelSpecifier;
class CValue;

// The last 100 alerts, newest first, each text with its time: what scripts read as
// "Alert" and "strAlert". The Command / Alert pane adds to it on the GUI thread; any
// thread reads. It lives for the whole process.
void AddAlertToHistory(const std::string& text, double time);
// The rows that the specifier's index ranges select; 1.
int GetAlertValue(CChannelSpecifier& spec, CValue& value, std::string& error);
// Empties it (tests).
void ClearAlertHistory();
