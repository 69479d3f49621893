/*
 * Listen appends each call under the lock and wakes AwaitCount, so a test can wait for calls made
 * on another thread.
 */
#pragma once
// What the listeners of a port were told, in order; a test waits for a count of calls.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/kv_object.h"

struct SRecorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::string, int>> calls;

    static void Listen(const std::string& text, int direction, CkvObject* owner) {
        auto* self = reinterpret_cast<SRecorder*>(owner);
        std::lock_guard guard(self->lock);
        self->calls.emplace_back(text, direction);
        self->changed.notify_all();
    }
    bool AwaitCount(size_t count) {
        std::unique_lock guard(lock);
        // The count runs from the start, as nothing here empties calls: after 2 calls, awaiting 2
        // more takes 4. False after 10 s.
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return calls.size() >= count; });
    }
    std::vector<std::pair<std::string, int>> Calls() {
        std::lock_guard guard(lock);
        return calls;
    }
    // Only a disguised pointer for Listen to cast back; using it as a CkvObject would be
    // undefined.
    CkvObject* Owner() { return reinterpret_cast<CkvObject*>(this); }
};
