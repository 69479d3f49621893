/*
 * Shares one unowned pointer between threads; the release store and acquire load let a reader also
 * see whatever was written before the install.
 */
#include "comm/comm_windows.h"

#include <atomic>

#include "platform/thread.h"

namespace {
std::atomic<CCommWindows*> g_windows{nullptr};
} // namespace

void SetCommWindows(CCommWindows* windows) { g_windows.store(windows, std::memory_order_release); }

CCommWindows* GetCommWindows() { return g_windows.load(std::memory_order_acquire); }

CCommWindows* GetCommWindowsOnGuiThread() { return IsGuiThread() ? GetCommWindows() : nullptr; }
