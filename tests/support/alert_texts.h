#pragma once
// The texts of drained alerts, in order, for comparing against an expected list.
#include <string>
#include <vector>

#include "core/alert_queue.h"

inline std::vector<std::string> AlertTexts(const std::vector<SAlertEntry>& entries) {
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const auto& entry : entries) texts.push_back(entry.text);
    return texts;
}

// The texts of the alerts posted so far, drained and joined by "|".
inline std::string DrainedAlertsJoined() {
    std::string texts;
    for (const SAlertEntry& entry : DrainAlertQueue()) texts += (texts.empty() ? "" : "|") + entry.text;
    return texts;
}
