#include "core/gui_work_wake.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_wakerLock; // guards g_waker; held while it runs, so a removed waker never runs
std::function<void()> g_waker;
std::atomic<bool> g_inFlight{false};

} // namespace

void SetGuiWorkWaker(std::function<void()> waker) {
    std::lock_guard guard(g_wakerLock);
    g_waker = std::move(waker);
    g_inFlight.store(static_cast<bool>(g_waker));
    if (g_waker) g_waker();
}

void WakeGuiWork() {
    if (g_inFlight.exchange(true)) return;
    std::lock_guard guard(g_wakerLock);
    // Without a waker the flag stays up: there is no one to wake, so later calls (the
    // queues' hot paths, in a program without a frame) cost one exchange. Installing a
    // waker sets the flag afresh and wakes at once.
    if (g_waker) g_waker();
}

void TakeGuiWorkWake() {
    g_inFlight.store(false);
}
