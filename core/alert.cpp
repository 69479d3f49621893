/*
 * Queues alert texts behind an optional prefix and works out the store directory. The prefix is
 * kept per thread and needs no lock; the directory is shared, so it is computed and read under
 * g_alertFileLock.
 */
#include "core/alert.h"

#include <mutex>
#include <optional>

#include "platform/install_folder.h"
#include "platform/profile.h"
#include "core/alert_queue.h"

namespace {

thread_local std::optional<std::string> t_errorPrefix;

std::mutex g_alertFileLock;
std::string g_storeDirectory;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

void PostAlert(const std::string& text) {
    if (t_errorPrefix) {
        PostAlertText(*t_errorPrefix + text, 0, 1);
        return;
    }
    PostAlertText(text, 0, 1);
}

void SetThreadErrorPrefix(const std::string& prefix) {
    t_errorPrefix = prefix;
}
void ClearThreadErrorPrefix() {
    t_errorPrefix.reset();
}
std::string GetThreadErrorPrefix() {
    return t_errorPrefix.value_or(std::string());
}

void LoadAlertStoreDirectory() {
    std::lock_guard guard(g_alertFileLock);
    const std::string installation = GetInstallationFolder();
    // The default is joined without a separator, so the installation folder has to end with one.
    std::string directory = Trim(GetProfileString("Settings", "StoreDirectory", installation + "data"));
    if (!directory.empty() && IsSeparator(directory.back())) directory.pop_back();
    const bool absolute =
        directory.find(':') != std::string::npos || (!directory.empty() && IsSeparator(directory[0]));
    // A setting of "logs/" has become "logs" here and ends up under the installation folder, while
    // "/var/logs" stays as it is.
    if (!absolute) directory = installation + directory;
    g_storeDirectory = directory;
}

void ResetAlertLog() {
    // Takes no lock itself: the call locks the same non-recursive mutex and would deadlock.
    LoadAlertStoreDirectory();
}

std::string GetAlertStoreDirectory() {
    std::lock_guard guard(g_alertFileLock);
    return g_storeDirectory;
}
