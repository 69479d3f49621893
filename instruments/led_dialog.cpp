/*
 * Holds the installed dialog implementation in one atomic pointer, null at first.
 */
#include "instruments/led_dialog.h"

#include <atomic>

namespace {
std::atomic<CLEDDialogs*> g_dialogs{nullptr};
}

void SetLEDDialogs(CLEDDialogs* dialogs) { g_dialogs.store(dialogs); }

CLEDDialogs* GetLEDDialogs() { return g_dialogs.load(); }
