/*
 * Holds the installed dialog runner, unowned; RunControlDialog loads the pointer once, so a
 * removal between test and call cannot yield null.
 */
#include "components/control_dialogs.h"

#include <atomic>

namespace {
std::atomic<CControlDialogs*> g_dialogs{nullptr};
} // namespace

void SetControlDialogs(CControlDialogs* dialogs) {
    g_dialogs.store(dialogs);
}

CControlDialogs* GetControlDialogs() {
    return g_dialogs.load();
}

bool RunControlDialog(SControlDialog& data) {
    CControlDialogs* dialogs = GetControlDialogs();
    return dialogs && dialogs->Run(data);
}
