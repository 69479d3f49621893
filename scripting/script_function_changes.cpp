/*
 * Keeps one atomic counter; its release and acquire ordering shows a reader of the new count the
 * list change made before it.
 */
#include "scripting/script_function_changes.h"

#include <atomic>

namespace {
std::atomic<uint64_t> g_listChanges{0};
} // namespace

uint64_t ScriptFunctionListChanges() {
    return g_listChanges.load(std::memory_order_acquire);
}

void CountScriptFunctionListChange() {
    g_listChanges.fetch_add(1, std::memory_order_acq_rel);
}
