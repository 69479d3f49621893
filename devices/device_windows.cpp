/*
 * Holds one process-wide pointer in an atomic, so installing and fetching need no lock.
 */
#include "devices/device_windows.h"

#include <atomic>

namespace {
std::atomic<CDeviceWindows*> g_windows{nullptr};
} // namespace

void SetDeviceWindows(CDeviceWindows* windows) {
    g_windows.store(windows, std::memory_order_release);
}

CDeviceWindows* GetDeviceWindows() {
    return g_windows.load(std::memory_order_acquire);
}
