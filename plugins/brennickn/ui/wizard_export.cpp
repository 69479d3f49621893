// The configuration command's export: the unit list dialog over the settings text.
#include <QApplication>
#include <cstring>
#include <type_traits>

#include "plugins/brennickn/ui/device_list_dlg.h"
#include "plugins/shared/plugin_contract.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

KV_EXPORT int32_t Wizard(const char* settings, char* newSettings, uint32_t size) {
    try {
        // Dialogs need the program's windows; without them nothing changes.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !newSettings || size == 0) return 0;
        CBrennickDeviceListDlg dialog(settings ? settings : "", QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted) return 0;
        const std::string& text = dialog.Text();
        // A text the buffer cannot hold is not half handed over.
        if (text.size() >= size) return 0;
        std::memcpy(newSettings, text.c_str(), text.size() + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}

static_assert(std::is_same_v<decltype(&Wizard), KvWizardFn>);
