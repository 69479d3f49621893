#include "scripting/script_dialogs.h"

#include <mutex>
#include <utility>

namespace {
std::mutex g_lock; // guards g_dialogs
std::shared_ptr<CScriptDialogs> g_dialogs;
} // namespace

void SetScriptDialogs(std::shared_ptr<CScriptDialogs> dialogs) {
    std::lock_guard guard(g_lock);
    g_dialogs = std::move(dialogs);
}

std::shared_ptr<CScriptDialogs> GetScriptDialogs() {
    std::lock_guard guard(g_lock);
    return g_dialogs;
}
