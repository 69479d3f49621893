#include "core/alert_printer.h"

#include <chrono>

#include "core/clock.h"
#include "core/time_text.h"

CAlertPrinter::CAlertPrinter(std::FILE* stream, int intervalMs)
    : m_stream(stream), m_intervalMs(intervalMs), m_thread([this] { Run(); }) {}

CAlertPrinter::~CAlertPrinter() {
    Stop();
}

void CAlertPrinter::Stop() {
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    DrainOnce();
}

std::string CAlertPrinter::AsLines(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            lines += text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            lines += '\n';
        }
    }
    while (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    return lines;
}

std::string CAlertPrinter::FormatEntry(const SAlertEntry& entry) {
    if (entry.flag == 0 && !entry.report) return AsLines(entry.text);
    return FormatTimeLocale(entry.time == 0 ? GetClockTime() : entry.time) + "  " + AsLines(entry.text);
}

std::string CAlertPrinter::FormatEntries(const std::vector<SAlertEntry>& entries) {
    std::string text;
    for (const SAlertEntry& entry : entries) {
        text += FormatEntry(entry);
        text += '\n';
    }
    return text;
}

void CAlertPrinter::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stopping; });
        if (m_stopping) break;
        lock.unlock();
        DrainOnce();
        lock.lock();
    }
}

void CAlertPrinter::DrainOnce() {
    const std::vector<SAlertEntry> entries = DrainAlertQueue();
    if (entries.empty()) return;
    const std::string text = FormatEntries(entries);
    std::fwrite(text.data(), 1, text.size(), m_stream);
    std::fflush(m_stream);
}
