#pragma once
// Records the priorities that the constructing thread asks for as it creates worker
// threads, through the platform's creation hook, for as long as the recorder lives.
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread.h"

class CPriorityRecorder {
public:
    CPriorityRecorder() {
        std::lock_guard lock(s_lock);
        s_thread = std::this_thread::get_id();
        s_priorities.clear();
        SetThreadCreateHookForTesting(Record);
    }
    ~CPriorityRecorder() { SetThreadCreateHookForTesting(nullptr); }
    CPriorityRecorder(const CPriorityRecorder&) = delete;
    CPriorityRecorder& operator=(const CPriorityRecorder&) = delete;

    std::vector<int> Taken() const {
        std::lock_guard lock(s_lock);
        return s_priorities;
    }

private:
    static void Record(int priority) {
        std::lock_guard lock(s_lock);
        if (std::this_thread::get_id() == s_thread) s_priorities.push_back(priority);
    }

    static inline std::mutex s_lock;
    static inline std::thread::id s_thread;
    static inline std::vector<int> s_priorities;
};
