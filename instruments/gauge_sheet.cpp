#include "instruments/gauge_sheet.h"

#include <atomic>

namespace {
std::atomic<CGaugeSheets*> g_sheets{nullptr};
} // namespace

void SetGaugeSheets(CGaugeSheets* sheets) {
    g_sheets.store(sheets, std::memory_order_release);
}

CGaugeSheets* GetGaugeSheets() {
    return g_sheets.load(std::memory_order_acquire);
}
