#include "core/popup_queue.h"

#include <mutex>
#include <utility>

namespace {

struct SPopupQueues {
    std::mutex lock; // guards the three queues
    std::vector<SPopupRequest> modal, modeless;
    std::vector<std::string> close;
};

SPopupQueues& Queues() {
    static SPopupQueues queues;
    return queues;
}

template <typename T> std::vector<T> Take(std::vector<T>& queue) {
    std::lock_guard guard(Queues().lock);
    return std::exchange(queue, {});
}

} // namespace

void QueuePopupModal(const SPopupRequest& request) {
    std::lock_guard guard(Queues().lock);
    Queues().modal.push_back(request);
}

void QueuePopupModeless(const SPopupRequest& request) {
    std::lock_guard guard(Queues().lock);
    Queues().modeless.push_back(request);
}

void QueueClosePopup(const std::string& page) {
    std::lock_guard guard(Queues().lock);
    Queues().close.push_back(page);
}

std::vector<SPopupRequest> TakePopupModalRequests() { return Take(Queues().modal); }
std::vector<SPopupRequest> TakePopupModelessRequests() { return Take(Queues().modeless); }
std::vector<std::string> TakeClosePopupRequests() { return Take(Queues().close); }
