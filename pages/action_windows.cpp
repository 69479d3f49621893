/*
 * Holds one unowned pointer; the release store paired with the acquire load publishes a fully
 * built object.
 */
#include "pages/action_windows.h"

#include <atomic>

namespace {
std::atomic<CActionWindows*> g_windows{nullptr};
} // namespace

void SetActionWindows(CActionWindows* windows) {
    g_windows.store(windows, std::memory_order_release);
}

CActionWindows* GetActionWindows() {
    return g_windows.load(std::memory_order_acquire);
}
