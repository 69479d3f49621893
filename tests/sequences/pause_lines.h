#pragma once
// The lines at which runs pause in the debugger, in order, with a bounded wait for the
// next one.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "sequences/sequence_function.h"

class CPauses {
public:
    CPauses() {
        CSequenceFunction::SetPauseObserver([this](int line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
            m_changed.notify_all();
        });
    }
    ~CPauses() { CSequenceFunction::SetPauseObserver(nullptr); }
    CPauses(const CPauses&) = delete;
    CPauses& operator=(const CPauses&) = delete;

    // The next pause's line, or -1 after ten seconds without one.
    int Next() {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_taken < m_lines.size(); }))
            return -1;
        return m_lines[m_taken++];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_lines;
    size_t m_taken = 0;
};
