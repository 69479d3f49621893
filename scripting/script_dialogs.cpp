/*
 * Holds the one set of dialogs that the windows provide and hands it to script code on any thread.
 */
#include "scripting/script_dialogs.h"

#include <mutex>
#include <utility>

#include "core/string_table.h"
#include "document/global_accessors.h"
#include "platform/thread.h"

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
    // A copy leaves the lock, so a caller's dialogs stay alive even if SetScriptDialogs replaces
    // or withdraws them while it uses them.
    return g_dialogs;
}

std::shared_ptr<CScriptDialogs> GetMainWindowDialogs() {
    CMainFrame* frame = nullptr;
    std::shared_ptr<CScriptDialogs> dialogs = GetScriptDialogs();
    if (IsGuiThread() && GetMainFrame(frame) && dialogs) return dialogs;
    // "C1009 Dialog can only be displayed in main application thread."
    PostAlertFromResource(8099);
    return nullptr;
}
