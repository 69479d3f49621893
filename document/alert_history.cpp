/*
 * Forwards adding, reading and clearing to one shared history object, which is created at first
 * use and never deleted.
 */
#include "document/alert_history.h"

#include "document/text_history.h"

namespace {

CTextHistory& History() {
    static CTextHistory* history = new CTextHistory(100); // outlives every reader
    return *history;
}

} // namespace

void AddAlertToHistory(const std::string& text, double time) {
    History().Add(text, time);
}

int GetAlertValue(CChannelSpecifier& spec, CValue& value, std::string&) {
    History().Get(spec, value);
    return 1;
}

void ClearAlertHistory() {
    History().Clear();
}
