#include "core/command_line.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "core/string_ops.h"

namespace {

std::mutex g_flagLock; // guards g_flags
std::vector<std::string> g_flags;
std::atomic<bool> g_runtime{false};

// A switch may be written with one leading "/" or "-".
std::string WithoutSwitchMark(const std::string& word) {
    if (!word.empty() && (word[0] == '/' || word[0] == '-')) return word.substr(1);
    return word;
}

bool NamesExistingFile(const std::string& word) {
    struct stat info {};
    return !word.empty() && ::stat(word.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace

void CControlCommandLineInfo::ParseParam(const std::string& word) {
    const std::string bare = WithoutSwitchMark(word);
    if (IsSameName(bare, "r")) {
        m_bRuntime = 1;
    } else if (IsSameName(bare, "f")) {
        m_bFullScreen = 1;
    } else if (word.find(".ctl") != std::string::npos || NamesExistingFile(word)) {
        // Paths here begin with "/", so the document is taken as written.
        m_strFileName = word;
    } else {
        AddCommandLineFlag(bare);
    }
}

std::vector<std::string> GetCommandLineFlags() {
    std::lock_guard guard(g_flagLock);
    return g_flags;
}

void AddCommandLineFlag(const std::string& flag) {
    std::lock_guard guard(g_flagLock);
    g_flags.push_back(flag);
}

void ClearCommandLineFlags() {
    std::lock_guard guard(g_flagLock);
    g_flags.clear();
}

bool IsRuntimeMode() { return g_runtime.load(); }
void SetRuntimeMode(bool runtime) { g_runtime.store(runtime); }
