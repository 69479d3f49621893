/*
 * Holds the installed maker of editors and finds the page window behind a drawing context.
 */
#include "components/hosted_controls.h"

#include <atomic>

#include "pages/kv_dc.h"
#include "platform/thread.h"

namespace {
std::atomic<CHostedControls*> g_controls{nullptr};
} // namespace

void SetHostedControls(CHostedControls* controls) {
    // Paired with the acquire load, so a reader sees the maker fully built.
    g_controls.store(controls, std::memory_order_release);
}

CHostedControls* GetHostedControls() {
    return g_controls.load(std::memory_order_acquire);
}

QWidget* PaintWindowOf(CDC& dc) {
    auto* page = dynamic_cast<CkvDC*>(&dc);
    if (!page || !page->m_pPaintWindow || !IsGuiThread()) return nullptr;
    return page->m_pPaintWindow;
}
