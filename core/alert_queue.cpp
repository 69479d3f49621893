#include "core/alert_queue.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/clock.h"
#include "core/gui_work_wake.h"

namespace {

struct SAlertQueue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<SAlertEntry> entries;
};

SAlertQueue& Queue() {
    static SAlertQueue queue;
    return queue;
}

void Post(SAlertEntry entry) {
    if (entry.time == 0) entry.time = GetClockTime();
    SAlertQueue& queue = Queue();
    {
        std::lock_guard guard(queue.mutex);
        for (const SAlertEntry& waiting : queue.entries)
            if (waiting.flag != 0 && waiting.text == entry.text) return;
        queue.entries.push_back(std::move(entry));
        queue.posted.notify_all();
    }
    WakeGuiWork();
}

} // namespace

void PostAlertText(const std::string& text, double time, int flag) {
    Post({text, time, flag});
}

void PostReportText(const std::string& text, double time) {
    Post({text, time, 0, true});
}

void QueueAlertBatch(const std::vector<std::string>& texts, const std::vector<double>& times,
                     const std::vector<int>& flags) {
    // The arrays are of equal length by contract; never read past the shortest.
    const size_t count = std::min({texts.size(), times.size(), flags.size()});
    if (count == 0) return;
    SAlertQueue& queue = Queue();
    {
        std::lock_guard guard(queue.mutex);
        for (size_t i = 0; i < count; ++i)
            queue.entries.push_back({texts[i], times[i], flags[i]});
        queue.posted.notify_all();
    }
    WakeGuiWork();
}

std::vector<SAlertEntry> DrainAlertQueue() {
    SAlertQueue& queue = Queue();
    std::lock_guard guard(queue.mutex);
    std::vector<SAlertEntry> taken(std::make_move_iterator(queue.entries.begin()),
                                   std::make_move_iterator(queue.entries.end()));
    queue.entries.clear();
    return taken;
}

bool WaitForAlerts(size_t count, std::chrono::milliseconds timeout) {
    SAlertQueue& queue = Queue();
    std::unique_lock guard(queue.mutex);
    return queue.posted.wait_for(guard, timeout, [&] { return queue.entries.size() >= count; });
}
