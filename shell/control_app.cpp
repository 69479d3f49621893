#include "shell/control_app.h"

#include <dirent.h>
#include <sys/resource.h>

#include <QApplication>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/command_line.h"
#include "core/registry_settings.h"
#include "pages/gdi_objects.h"
#include "platform/library.h"
#include "shell/main_frame.h"

namespace {

std::atomic<int> g_codePage{1};
// The pack stays loaded until the process ends.
std::shared_ptr<CNamedLibrary> g_languagePack;

} // namespace

void LoadLanguagePack() {
    const std::string name = GetRegistryString("LanguagePack", "Lang_ENG.dll", "");
    int codePage = GetRegistryNumber("CodePage", 1, "");
    std::shared_ptr<CNamedLibrary> pack = CNamedLibrary::Load(name);
    if (pack) {
        if (auto start = pack->Function<int (*)()>("Start")) start();
        if (auto getCodePage = pack->Function<int (*)()>("GetCodePage")) codePage = getCodePage();
        g_languagePack = std::move(pack);
    }
    g_codePage.store(codePage);
    SetFontCharSet(codePage);
}

int GetCodePage() {
    return g_codePage.load();
}

void RaiseProcessPriority() {
    if (GetRegistryNumber("NoPriorityChange", 0, "") != 0) return;
    // Nice values are per thread on Linux: each thread of the process moves up alike.
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    while (const dirent* entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0) continue;
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (errno != 0) continue;
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::max(-20, nice - kHighPriorityClassStep));
    }
    closedir(tasks);
}

void WriteProgramError(const std::string& text) {
    const std::string line = "kelvara: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ShowFatalText(const std::string& text) {
    WriteProgramError(text);
    QMetaObject::invokeMethod(
        qApp, [text] {
            if (CMainFrame* frame = CMainFrame::Get()) frame->ShowFatalMessage(QString::fromStdString(text));
        },
        Qt::QueuedConnection);
}

void ApplyCommandLineLayout(CMainFrame& frame, const CControlCommandLineInfo& commandLine) {
    if (commandLine.m_bRuntime) frame.SwitchToRuntime();
    if (commandLine.m_bFullScreen) {
        frame.LockFullScreen();
        frame.SetFullScreen(true);
    }
}
