/*
 * Passes print commands from any thread to the GUI thread and keeps the output file of PDF
 * printing in the user's settings store. The handler is looked up only when a queued command runs,
 * so one set or removed after PostPrintCommand still counts.
 */
#include "scripting/print_requests.h"

#include <mutex>

#include "core/main_thread_calls.h"
#include "document/global_accessors.h"
#include "platform/install_folder.h"
#include "platform/settings_store.h"

namespace {

std::mutex g_handlerLock;
PrintCommandHandler& Handler() {
    static PrintCommandHandler handler;
    return handler;
}

void RunPrintCommand(int command) {
    PrintCommandHandler handler;
    {
        // The handler is copied under the lock and called after it is released. A handler that
        // calls SetPrintCommandHandler would otherwise lock the same non-recursive mutex twice.
        std::lock_guard lock(g_handlerLock);
        handler = Handler();
    }
    if (handler) handler(command);
}

} // namespace

void SetPrintCommandHandler(PrintCommandHandler handler) {
    std::lock_guard lock(g_handlerLock);
    Handler() = std::move(handler);
}

bool PostPrintCommand(int command) {
    // Any number other than kPrintSetupCommand takes the view check; it is not compared with the
    // other constants.
    if (command == kPrintSetupCommand) {
        CMainFrame* frame = nullptr;
        if (!GetMainFrame(frame)) return false;
    } else {
        CControlView* view = nullptr;
        if (!GetControlView(view)) return false;
    }
    QueueMainThreadCall([command] { RunPrintCommand(command); });
    return true;
}

std::string PdfJobControlKey() { return "\\CurrentUser\\Software\\Adobe\\Acrobat Distiller\\PrinterJobControl\\"; }

std::string PdfJobControlValueName() { return GetInstallationFolder() + "Kelvara.exe"; }

void SetPdfJobFile(const std::string& path) {
    CSettingsStore::User().Write(PdfJobControlKey(), PdfJobControlValueName(), SSettingValue::Text(path));
}

std::optional<std::string> GetPdfJobFile() {
    const std::optional<SSettingValue> value = CSettingsStore::User().Read(PdfJobControlKey(), PdfJobControlValueName());
    if (!value || value->data.empty()) return std::nullopt;
    return value->data;
}
