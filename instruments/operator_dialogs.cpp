/*
 * Keeps the installed dialog implementation in one atomic pointer that starts out null.
 */
#include "instruments/operator_dialogs.h"

#include <atomic>

namespace {
std::atomic<COperatorDialogs*> g_dialogs{nullptr};
}

void SetOperatorDialogs(COperatorDialogs* dialogs) { g_dialogs.store(dialogs); }

COperatorDialogs* GetOperatorDialogs() { return g_dialogs.load(); }
