/*
 * Hands work and a few settings from any thread to the GUI thread. Producers store under a lock or
 * in an atomic, then wake the GUI thread, which drains the calls in batches and reads the latest
 * values. A value is a single slot, so a newer one replaces one not yet read.
 */
#include "core/main_thread_calls.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "core/gui_work_wake.h"
#include "platform/thread.h"

namespace {

std::mutex g_callLock; // guards g_calls
std::vector<MainThreadCall> g_calls;
// Set while the GUI thread runs a batch; touched by the GUI thread only.
bool g_running = false;

std::mutex g_soundLock; // guards g_soundRequest
std::string g_soundRequest;

std::atomic<bool> g_systemMenuHidden{false};
std::atomic<uint32_t> g_onScreenKeyboard{0};
std::atomic<bool> g_cursorHidden{false};

const char kStopSound[] = "STOP";

} // namespace

void QueueMainThreadCall(MainThreadCall call) {
    // An empty std::function would throw when called and end its whole batch.
    if (!call) return;
    {
        std::lock_guard guard(g_callLock);
        g_calls.push_back(std::move(call));
    }
    WakeGuiWork();
}

void QueueMainThreadCall(void (*function)(void*, void*), void* first, void* second) {
    // Checked before wrapping: the lambda makes a non-empty call even around a null pointer. Only
    // the two pointers are copied, so what they point to must live until the call runs.
    if (!function) return;
    QueueMainThreadCall([function, first, second] { function(first, second); });
}

size_t RunMainThreadCalls() {
    if (!IsGuiThread() || g_running) return 0;
    std::vector<MainThreadCall> batch;
    {
        std::lock_guard guard(g_callLock);
        // Taking the whole queue lets a running call queue more without deadlock; those wait for
        // the next drain.
        batch.swap(g_calls);
    }
    g_running = true;
    size_t ran = 0;
    try {
        for (MainThreadCall& call : batch) {
            call();
            // Counts completed calls only: if the second of three throws, the answer is 1.
            ++ran;
        }
    } catch (...) {
        // The rest of this batch is dropped (and destroyed below, freeing what it holds).
    }
    g_running = false;
    return ran;
}

size_t GetMainThreadCallCount() {
    std::lock_guard guard(g_callLock);
    return g_calls.size();
}

void PlaySoundOnce(const std::string& file) {
    {
        std::lock_guard guard(g_soundLock);
        g_soundRequest = file.empty() ? kStopSound : file;
    }
    WakeGuiWork();
}

std::string GetSoundRequest() {
    std::lock_guard guard(g_soundLock);
    return g_soundRequest;
}

std::string TakeSoundRequest() {
    std::lock_guard guard(g_soundLock);
    // Read and cleared under one lock, so a request stored in between cannot be lost. It may be
    // newer than the one GetSoundRequest showed.
    return std::exchange(g_soundRequest, std::string());
}

void SetSystemMenuHidden(bool hidden) {
    g_systemMenuHidden.store(hidden);
    WakeGuiWork();
}
bool IsSystemMenuHidden() { return g_systemMenuHidden.load(); }

void SetOnScreenKeyboard(uint32_t word) {
    g_onScreenKeyboard.store(word);
    WakeGuiWork();
}
uint32_t GetOnScreenKeyboard() { return g_onScreenKeyboard.load(); }

void SetCursorHidden(bool hidden) {
    g_cursorHidden.store(hidden);
    WakeGuiWork();
}
bool IsCursorHidden() { return g_cursorHidden.load(); }
