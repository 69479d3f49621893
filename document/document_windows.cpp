#include "document/document_windows.h"

#include <atomic>

namespace {
std::atomic<CDocumentWindows*> g_windows{nullptr};
} // namespace

void SetDocumentWindows(CDocumentWindows* windows) {
    g_windows.store(windows, std::memory_order_release);
}

CDocumentWindows* GetDocumentWindows() {
    return g_windows.load(std::memory_order_acquire);
}
