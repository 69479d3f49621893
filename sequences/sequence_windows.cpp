/*
 * Keeps one program-wide pointer, swapped atomically, null until set.
 */
#include "sequences/sequence_windows.h"

#include <atomic>

namespace {
std::atomic<CSequenceWindows*> g_windows{nullptr};
} // namespace

void SetSequenceWindows(CSequenceWindows* windows) {
    // Pairs with the acquire load: readers see writes made before it.
    g_windows.store(windows, std::memory_order_release);
}

CSequenceWindows* GetSequenceWindows() {
    return g_windows.load(std::memory_order_acquire);
}
