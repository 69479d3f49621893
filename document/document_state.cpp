#include "document/document_state.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "core/gui_work_wake.h"
#include "platform/install_folder.h"

namespace {
std::mutex& StateMutex() {
    static std::mutex m;
    return m;
}
std::optional<std::string>& PersistPath() {
    static std::optional<std::string> path;
    return path;
}
} // namespace

std::string GetChannelPersistPath() {
    {
        std::lock_guard<std::mutex> guard(StateMutex());
        if (PersistPath()) return *PersistPath();
    }
    return GetInstallationFolder() + "Persist/";
}

void SetChannelPersistPath(const std::string& folder) {
    std::lock_guard<std::mutex> guard(StateMutex());
    PersistPath() = folder;
}

namespace {
std::atomic<uint32_t> g_formatVersion{kDocumentFormatVersion};
std::atomic<bool> g_loading{false};
std::atomic<bool> g_safeMode{false};
} // namespace

uint32_t GetDocumentFormatVersion() {
    return g_formatVersion.load();
}

void SetDocumentFormatVersion(uint32_t version) {
    g_formatVersion.store(version);
}

bool IsDocumentLoading() {
    return g_loading.load();
}

void SetDocumentLoading(bool loading) {
    g_loading.store(loading);
}

bool IsSafeMode() {
    return g_safeMode.load();
}

void SetSafeMode(bool on) {
    // The frame's commands and indicator follow the mode.
    if (g_safeMode.exchange(on) != on) WakeGuiWork();
}
