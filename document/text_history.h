#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "expr/channel_specifier.h"
#include "expr/value.h"

// Texts with their times, newest first, at most a given number of rows: what scripts read
// as "Alert" and "Note". Any thread.
class CTextHistory {
public:
    explicit CTextHistory(uint32_t rows) : m_capacity(rows) {}

    void Add(const std::string& text, double time) {
        CValue row;
        row.SetString(text, time);
        std::lock_guard guard(m_lock);
        m_rows.AddToHistory(row, m_capacity, 0, nullptr);
    }
    // The rows that the specifier's index ranges select.
    void Get(CChannelSpecifier& spec, CValue& value) {
        std::lock_guard guard(m_lock);
        m_rows.ApplySubset(&spec, value);
    }
    void Clear() {
        std::lock_guard guard(m_lock);
        m_rows.Clear();
    }

private:
    const uint32_t m_capacity;
    std::mutex m_lock; // guards m_rows
    CValue m_rows;
};
