/*
 * Carries out the program-wide steps around the main frame: loading the language pack, adjusting
 * thread priorities, reporting fatal texts, applying layouts and running application commands. A
 * few process-wide values link the calls: nice values saved on entering acquire mode are given
 * back on leaving it, the id of the started symbol library decides whether another copy may start,
 * and one printer serves the page set-up and the editors. The document is looked up when a command
 * needs it, since there may be none.
 */
#include "shell/control_app.h"

#include <dirent.h>
#include <sys/resource.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDockWidget>
#include <QMetaObject>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSystemTrayIcon>
#include <map>
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/command_line.h"
#include "core/registry_settings.h"
#include "core/resource_image.h"
#include "core/resource_text.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "pages/gdi_objects.h"
#include "platform/install_folder.h"
#include "shell/editor/edit_wnd.h"
#include "platform/library.h"
#include "plugins/shared/language_pack_contract.h"
#include "scripting/variable_list.h"
#include "shell/main_frame.h"

extern char** environ;

namespace {

std::atomic<int> g_codePage{1};
// The pack stays loaded until the process ends.
std::shared_ptr<CNamedLibrary> g_languagePack;

// The texts the pack exports, copied: the program keeps its own copy of what it shows.
std::vector<SResourceText> PackTexts(const CNamedLibrary& pack) {
    std::vector<SResourceText> texts;
    const auto get = pack.Function<KvGetResourceTextsFn>("GetResourceTexts");
    const KvResourceText* entry = get ? get() : nullptr;
    // The list ends at the first entry without a text, and a missing export gives an empty list. A
    // null source becomes "" because a std::string cannot be built from null.
    for (; entry && entry->text; ++entry)
        texts.push_back({entry->id, entry->source ? entry->source : "", entry->text});
    return texts;
}

// The bitmaps and cursors the pack exports, copied.
std::vector<SResourceImage> PackImages(const CNamedLibrary& pack) {
    std::vector<SResourceImage> images;
    const auto get = pack.Function<KvGetResourceImagesFn>("GetResourceImages");
    const KvResourceImage* entry = get ? get() : nullptr;
    for (; entry && entry->data; ++entry) {
        // An entry of another kind is skipped without ending the list, so the cast below meets
        // only the two known kinds.
        if (entry->kind != KV_RESOURCE_CURSOR && entry->kind != KV_RESOURCE_BITMAP) continue;
        images.push_back({entry->id, static_cast<EResourceImageKind>(entry->kind),
                          std::vector<uint8_t>(entry->data, entry->data + entry->size), entry->hotX,
                          entry->hotY});
    }
    return images;
}

} // namespace

void LoadLanguagePack() {
    const std::string name = GetRegistryString("LanguagePack", "Lang_ENG.dll", "");
    int codePage = GetRegistryNumber("CodePage", 1, "");
    std::shared_ptr<CNamedLibrary> pack = CNamedLibrary::Load(name);
    std::vector<SResourceText> texts;
    std::vector<SResourceImage> images;
    if (pack) {
        // "Start" is called before the pack's other exports. The pack's code page then overrides
        // the setting, and the handle is moved away last because `pack` is null afterwards.
        if (auto start = pack->Function<int (*)()>("Start")) start();
        if (auto getCodePage = pack->Function<int (*)()>("GetCodePage")) codePage = getCodePage();
        texts = PackTexts(*pack);
        images = PackImages(*pack);
        g_languagePack = std::move(pack);
    }
    // From here on every window, menu and string-table text, bitmap and cursor comes from
    // the pack where it has one.
    SetResourceTexts(texts, name);
    SetResourceImages(std::move(images));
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
        // -1 is a valid nice value as well as getpriority's error answer, so only errno, cleared
        // beforehand, tells them apart.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (errno != 0) continue;
        // A thread at 0 goes to -5, and one at -18 stops at -20, the lowest nice value. The result
        // is not checked, so a refusal does not keep the remaining threads from their turn.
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
    // The text is captured by value because the call runs later, when the caller's string may be
    // gone. The frame is looked up at that time too; without one, standard error is the only place
    // that shows the text.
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

void ApplyStartUpLayout(CMainFrame& frame, const CControlCommandLineInfo& commandLine) {
    frame.ApplyReadDocumentLayout();
    ApplyCommandLineLayout(frame, commandLine);
}

// --- Application commands ----------------------------------------------------------------

void OnFileNew(CMainFrame& frame) {
    // Asked before the flag changes, so a refusal leaves safe mode as it was.
    if (!frame.ShowPageView(true)) return;
    SetSafeMode(false);
    frame.FileNew();
}

void OnFileOpen(CMainFrame& frame, bool safeMode, const QString& path) {
    if (!frame.ShowPageView(true)) return;
    SetSafeMode(safeMode);
    frame.FileOpen(path);
}

bool OnSaveWithHistory(CMainFrame& frame, bool saveAs, const QString& path) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    return doc->SaveWithHistory([&] { return saveAs ? frame.FileSaveAs(path) : frame.FileSave(); });
}

namespace {

// How far acquire mode lowers each thread's nice value below where it was.
constexpr int kRealtimeClassStep = 5;
// The nice values before acquire mode, by thread, to give back when it ends.
std::map<id_t, int> g_niceBeforeAcquire;

template <class Each> void ForEachThread(Each each) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    while (const dirent* entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid > 0) each(static_cast<id_t>(tid));
    }
    closedir(tasks);
}

void RaiseForAcquireMode() {
    ForEachThread([](id_t tid) {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, tid);
        if (errno != 0) return;
        // `emplace` keeps a value already saved for this thread, so a raised one cannot replace
        // it. A thread at -5 is saved as -5, set to -10 if the system allows it, and later put
        // back to -5.
        g_niceBeforeAcquire.emplace(tid, nice);
        setpriority(PRIO_PROCESS, tid, std::max(-20, nice - kRealtimeClassStep));
    });
}

void RestoreAfterAcquireMode() {
    for (const auto& [tid, nice] : g_niceBeforeAcquire)
        setpriority(PRIO_PROCESS, tid, nice); // a thread that has ended is refused
    g_niceBeforeAcquire.clear();
}

pid_t g_symbolLibrary = 0; // the copy started last; 0 once it has ended

} // namespace

bool CanSwitchToAcquireMode() {
    return !IsSafeMode();
}

void OnSwitchToAcquireMode() {
    CMainFrame* frame = CMainFrame::Get();
    if (!frame) return;
    frame->hide();
    frame->TrayIcon()->show();
    // Tested before the flag is set: a second call during acquire mode must not lower the nice
    // values again. The server step below runs on such a call as well.
    if (!IsAcquireMode()) RaiseForAcquireMode();
    SetAcquireMode(true);
    CControlDoc* doc = nullptr;
    // The servers run in acquire mode even when the document's broadcasting is off.
    if (GetDocument(doc)) doc->GetBroadcaster().CreateServers(doc->GetFullConnectionPassword(), doc->GetSlimConnectionPassword());
}

void OnSwitchOutOfAcquireMode() {
    CMainFrame* frame = CMainFrame::Get();
    if (!frame) return;
    frame->TrayIcon()->hide();
    frame->show();
    RestoreAfterAcquireMode();
    SetAcquireMode(false);
    CControlDoc* doc = nullptr;
    if (GetDocument(doc) && doc->m_bDisableBroadcast != 0) doc->GetBroadcaster().DeleteServers();
}

bool IsSymbolLibraryRunning() {
    if (g_symbolLibrary <= 0) return false;
    int status = 0;
    // 0 means the child still runs. Otherwise it has ended and is reaped by this call, or there is
    // nothing to wait for; either way the id is forgotten, since the system may give it to another
    // process.
    if (waitpid(g_symbolLibrary, &status, WNOHANG) == 0) return true;
    g_symbolLibrary = 0;
    return false;
}

void OnSymbolLibrary() {
    // A window search by class has no portable form here: the copy we started stands for it.
    if (IsSymbolLibraryRunning()) return;
    const std::string program = GetInstallationFolder() + "ZT/browser";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(ResourceText(0, "j")), nullptr};
    pid_t pid = 0;
    // The id is stored only on success, so after a failed start the next call tries again.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) g_symbolLibrary = pid;
}

bool CHelpRequests::Request(double now) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    // `m_any` lets the first request through whatever the clock shows. After a request at 5.00,
    // one at 5.05 is refused without moving `m_last`, so one at 5.12 runs.
    if (m_any && now - m_last < kMinimumGap) return false;
    m_any = true;
    // Set before the event runs, so a request made from inside it within 0.1 s is refused instead
    // of nesting.
    m_last = now;
    // Both live for the run; the result keeps what the last "OnHelp" left.
    static CVariableList* variables = new CVariableList(CVariableList::kOwnVariables);
    static CValue* result = new CValue;
    doc->GetConnectionList().RunEvent("OnHelp", variables, result);
    if (result->GetNumber() == 0 && !IsRuntimeMode()) {
        if (CMainFrame* frame = CMainFrame::Get()) {
            QDockWidget* pane = frame->Pane(CMainFrame::kHelpPane);
            pane->show();
            pane->raise();
        }
    }
    return true;
}

void CHelpRequests::WinHelp() {
    // One object for the whole process, so requests from different places share the same gap.
    static CHelpRequests requests;
    requests.Request(GetClockTime());
}

QPrinter& ApplicationPrinter() {
    static QPrinter* printer = new QPrinter; // kept for the whole run
    return *printer;
}

void ShareApplicationPrinter() {
    // Passes a function, not the printer itself, so registering does not create the printer; the
    // first use does.
    SetApplicationPrinterAccess([] { return &ApplicationPrinter(); });
}

bool OnPrintSetup(QWidget* parent) {
    // The dialog works on the shared printer itself, so accepted settings need no copying back.
    QPageSetupDialog dialog(&ApplicationPrinter(), parent);
    dialog.setObjectName("PrintSetup");
    return dialog.exec() == QDialog::Accepted;
}
