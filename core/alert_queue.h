#pragma once
#include <chrono>
#include <string>
#include <vector>

// The main frame's alert queue. Any thread appends; the shell drains it on the GUI thread.
struct SAlertEntry {
    std::string text;
    double time = 0;
    int flag = 0;
    // A report line: unflagged like a print line, but its value is its time, not a colour,
    // so it is shown with its time as an alert is.
    bool report = false;
};

// Appends (text, time, flag); time 0 means now (`GetClockTime`). A text equal (byte
// for byte) to a waiting entry whose flag is non-zero is not appended again.
void PostAlertText(const std::string& text, double time, int flag);
// Appends a report line: as PostAlertText with flag 0, marked as a report.
void PostReportText(const std::string& text, double time);

// Appends all entries of three equal-length arrays, without the duplicate test.
void QueueAlertBatch(const std::vector<std::string>& texts, const std::vector<double>& times,
                     const std::vector<int>& flags);

// Takes every waiting entry, oldest first.
std::vector<SAlertEntry> DrainAlertQueue();

// Blocks until at least count entries wait (true) or the time-out passes (false).
bool WaitForAlerts(size_t count, std::chrono::milliseconds timeout);
