#include "document/alert_history.h"

#include <mutex>

#include "expr/channel_specifier.h"
#include "expr/value.h"

namespace {

constexpr uint32_t kAlertRows = 100;

struct SAlertHistory {
    std::mutex lock; // guards rows
    CValue rows;
};

SAlertHistory& History() {
    static SAlertHistory* history = new SAlertHistory; // outlives every reader
    return *history;
}

} // namespace

void AddAlertToHistory(const std::string& text, double time) {
    CValue row;
    row.SetString(text, time);
    SAlertHistory& history = History();
    std::lock_guard guard(history.lock);
    history.rows.AddToHistory(row, kAlertRows, 0, nullptr);
}

int GetAlertValue(CChannelSpecifier& spec, CValue& value, std::string&) {
    SAlertHistory& history = History();
    std::lock_guard guard(history.lock);
    history.rows.ApplySubset(&spec, value);
    return 1;
}

void ClearAlertHistory() {
    SAlertHistory& history = History();
    std::lock_guard guard(history.lock);
    history.rows.Clear();
}
