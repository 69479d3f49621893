#pragma once
#include <string>

#include "core/alert_queue.h"
#include "sequences/sequence.h"

// Runs script code: what it printed, joined by "|", or "ERR " and the error text without
// the place the run adds to it.
inline std::string RunScript(const std::string& code) {
    std::string error;
    const int ok = ExecuteCodeString(code, &error, nullptr);
    std::string out;
    for (const SAlertEntry& entry : DrainAlertQueue())
        out += (out.empty() ? "" : "|") + entry.text;
    if (!ok) return "ERR " + error.substr(0, error.find(':'));
    return out;
}
