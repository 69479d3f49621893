/*
 * Holds the installed sheet runner in one pointer it does not own; the release store pairs with
 * the acquire load, so a reader sees a fully constructed object.
 */
#include "components/component_sheets.h"

#include <atomic>

#include "pages/image_states.h"
#include "pages/strings_entry.h"

namespace {
std::atomic<CComponentSheets*> g_sheets{nullptr};
} // namespace

// The arrays hold plain pointers, so the copies are deleted here.
SComponentSheet::~SComponentSheet() {
    DeleteAllObjects(valueTexts);
    DeleteAllObjects(foreColors);
    DeleteAllObjects(backColors);
    DeleteAllObjects(actions);
    DeleteAllObjects(imageStates);
    DeleteAllObjects(colorTable);
}

void SetComponentSheets(CComponentSheets* sheets) {
    g_sheets.store(sheets, std::memory_order_release);
}

CComponentSheets* GetComponentSheets() {
    return g_sheets.load(std::memory_order_acquire);
}
