#pragma once
// The call log of a simulated driver library: one line per call, "Name(arguments)", in
// call order, and a wait for calls to begin. The owner guards it with its own mutex and
// passes that mutex's lock to the waits.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CSimulatorLog {
public:
    // Under the owner's mutex.
    void Append(const char* function, const std::string& arguments) {
        m_lines.push_back(std::string(function) + "(" + arguments + ")");
        m_changed.notify_all();
    }
    std::vector<std::string> Copy() const { return m_lines; }
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(m_lines);
        return taken;
    }
    void Clear() { m_lines.clear(); }
    // Wakes waiters after a change they wait for that is not a call (a cleared stream).
    void NotifyAll() { m_changed.notify_all(); }
    std::condition_variable& Changed() { return m_changed; }

    // Waits (the lock held on the owner's mutex) until `count` calls of `function` are in
    // the log; false when the time ran out first.
    bool WaitForCalls(std::unique_lock<std::mutex>& lock, const std::string& function, size_t count,
                      std::chrono::milliseconds timeout) {
        const std::string prefix = function + "(";
        return m_changed.wait_for(lock, timeout, [&] {
            const auto calls = std::count_if(m_lines.begin(), m_lines.end(),
                                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
            return static_cast<size_t>(calls) >= count;
        });
    }

private:
    std::vector<std::string> m_lines;
    std::condition_variable m_changed;
};
