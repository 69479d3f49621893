/*
 * Holds one process-wide pointer, null until installed and never deleted here, behind an atomic
 * load and store.
 */
#include "instruments/display_dialogs.h"

#include <atomic>

namespace {
std::atomic<CDisplayInstrumentDialogs*> g_dialogs{nullptr};
}

void SetDisplayInstrumentDialogs(CDisplayInstrumentDialogs* dialogs) { g_dialogs.store(dialogs); }

CDisplayInstrumentDialogs* GetDisplayInstrumentDialogs() { return g_dialogs.load(); }
