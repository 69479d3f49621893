/*
 * Collects popup requests in three queues under one shared lock. Append adds a request and then
 * wakes the GUI work, and Take empties a queue into the caller's hands.
 */
#include "core/popup_queue.h"

#include <mutex>
#include <utility>

#include "core/gui_work_wake.h"

namespace {

struct SPopupQueues {
    std::mutex lock; // guards the three queues
    std::vector<SPopupRequest> modal, modeless;
    std::vector<std::string> close;
};

// Built on first use, which the language makes safe between threads.
SPopupQueues& Queues() {
    static SPopupQueues queues;
    return queues;
}

template <typename T> void Append(std::vector<T>& queue, const T& request) {
    {
        std::lock_guard guard(Queues().lock);
        queue.push_back(request);
    }
    // Woken after the push and outside the lock, so the woken thread can find the request and need
    // not wait for this one.
    WakeGuiWork();
}

template <typename T> std::vector<T> Take(std::vector<T>& queue) {
    std::lock_guard guard(Queues().lock);
    return std::exchange(queue, {});
}

} // namespace

void QueuePopupModal(const SPopupRequest& request) { Append(Queues().modal, request); }
void QueuePopupModeless(const SPopupRequest& request) { Append(Queues().modeless, request); }
void QueueClosePopup(const std::string& page) { Append(Queues().close, page); }

std::vector<SPopupRequest> TakePopupModalRequests() { return Take(Queues().modal); }
std::vector<SPopupRequest> TakePopupModelessRequests() { return Take(Queues().modeless); }
std::vector<std::string> TakeClosePopupRequests() { return Take(Queues().close); }
