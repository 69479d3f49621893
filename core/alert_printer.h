#pragma once
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_queue.h"

// The alert drain of a program without windows: a timer thread empties the alert queue
// every half second, as the main frame's timer does, and writes each entry to a stream
// (standard error) instead of the alert pane. An alert (non-zero flag) and a report line
// are written as their time and their text; plain output (flag 0, whose value is a
// colour) as its text alone. Line breaks are written as a terminal shows lines.
// Stopping (or destroying the printer) drains once more, so nothing posted before the
// stop is lost.
class CAlertPrinter {
public:
    static constexpr int kIntervalMs = 500;

    explicit CAlertPrinter(std::FILE* stream, int intervalMs = kIntervalMs);
    ~CAlertPrinter();
    CAlertPrinter(const CAlertPrinter&) = delete;
    CAlertPrinter& operator=(const CAlertPrinter&) = delete;

    // Ends the timer thread, then writes what is still waiting. Idempotent.
    void Stop();

    // One entry as it is written, without the line end.
    static std::string FormatEntry(const SAlertEntry& entry);
    // The text with "\r\n" and a lone "\r" as "\n", and no line break at its end.
    static std::string AsLines(const std::string& text);
    // The entries in that form, one line each.
    static std::string FormatEntries(const std::vector<SAlertEntry>& entries);

private:
    void Run();
    void DrainOnce();

    std::FILE* m_stream;
    const int m_intervalMs;
    std::mutex m_mutex; // guards m_stopping
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
