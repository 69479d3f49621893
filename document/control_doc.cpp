/*
 * Builds a new document, empties it and takes it down, and holds the debugger state, local logging
 * sets, safe mode switch and settings exchange that go with it. The constructor publishes the
 * object through one atomic pointer, which Published reads from any thread. OnNewDocument runs
 * DeleteContents, so the old model still gets its shutdown event, then ClearContents for the rest,
 * and then fills in defaults. Three locks matter: the connection list's lock serves as the
 * document lock, the debug lock may be taken inside it but not around it, and the logging mutex
 * stands apart.
 */
#include "document/control_doc.h"
#include "document/document_windows.h"

#include <atomic>
#include <cmath>

#include "core/clock.h"
#include "core/command_line.h"
#include "core/gui_work_wake.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "expr/evaluator.h"
#include "expr/global_constants.h"
#include "expr/user_functions.h"
#include "expr/value.h"
#include "logging/local_logging.h"
#include "pages/component.h"
#include "pages/page.h"
#include "platform/install_folder.h"
#include "scripting/class_table.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_function.h"

namespace {
std::atomic<CControlDoc*> g_document{nullptr};

// The number of expressions the watch window keeps.
constexpr size_t kWatchExpressions = 100;

// Clears the loading flag and restores the format version however a step ends.
class CLoadingScope {
public:
    // Scopes must not be nested: the flag is a plain on/off value, so the end of an inner scope
    // would also end the loading of the outer one.
    CLoadingScope() { SetDocumentLoading(true); }
    ~CLoadingScope() {
        SetDocumentLoading(false);
        SetDocumentFormatVersion(kDocumentFormatVersion);
    }
    // A copy would run the destructor a second time and end the loading early.
    CLoadingScope(const CLoadingScope&) = delete;
    CLoadingScope& operator=(const CLoadingScope&) = delete;
};
} // namespace

CControlDoc::CControlDoc() : m_watchExpressions(kWatchExpressions) {
    CControlDoc* expected = nullptr;
    // The exchange succeeds only while no document is published, so a second object built
    // meanwhile leaves the first one in place.
    g_document.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
    // The origin is rounded up to a whole clock unit: a clock reading of 1000.25 gives 1001.
    m_dTimeOrigin = std::ceil(GetClockTime());
    // Both idle workers must exist before any contents are cleared, because ClearContents and
    // DeleteContents dereference them without a null check.
    for (auto& idler : m_idlers) idler = std::make_unique<CIdler>(THREAD_PRIORITY_IDLE);
    m_broadcaster.Start();
}

CControlDoc::~CControlDoc() {
    // Nothing may start again while the model is taken down. The flag is restored at the
    // end so that a later document of this process does not open in safe mode.
    const bool wasSafe = IsSafeMode();
    // Comes before the clearing: it clears the timings and stops "Local" while the connections
    // still exist. It does nothing when safe mode is already on.
    EnterSafeMode();
    try {
        ClearContents();
    } catch (...) {
        // A destructor cannot report; what is left goes with the members.
    }
    CControlDoc* self = this;
    // Withdraws the pointer only if it still names this object, so destroying an unpublished
    // document leaves the published one alone. It comes after ClearContents, so scripts run by the
    // device shutdown still find the document.
    g_document.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // The steps from here on partly repeat ClearContents, because an exception may have ended that
    // call halfway. The shown list goes before the pages since it holds plain pointers that do not
    // own them.
    m_pWebServer.reset();
    m_timing.StopAll();
    m_broadcaster.Stop();
    ReplaceShownPages({});
    ClearPages();
    SetSafeMode(wasSafe);
}

CControlDoc* CControlDoc::Published() {
    return g_document.load(std::memory_order_acquire);
}

// The order is: old model out, constants and libraries in, connections, settings, pages, user
// components, broadcast servers. The loading flag stays set until the function returns or throws.
bool CControlDoc::OnNewDocument() {
    SetChannelPersistPath(GetInstallationFolder() + "Persist/");
    CLoadingScope loading;
    SetDeferredPageDrawing(false);
    DeleteContents();
    // Removes what DeleteContents leaves standing, among others the languages, timings, devices
    // and script classes.
    ClearContents();
    {
        CSingleLock lock(&m_connections.GetLock(), true);
        m_usingPrefixes.clear();
        m_externFunctions.Clear();
    }
    // The libraries define the truth constants again.
    m_connections.GetGlobalVariables().RemoveAll();
    // Both tables must be empty before the libraries load, since loading fills in constants again;
    // clearing afterwards would lose them.
    GetGlobalConstants().RemoveAll();
    LoadUserFunctionLibraries();
    m_acquire.CreateCaptureWindow();

    m_connections.AddConnection("V", "", 1, 1, "");
    {
        // One lock spans the look-up and the addition, so no other thread holding to this lock can
        // add "Local" in between.
        CSingleLock lock(&m_connections.GetLock(), true);
        CConnection* local = nullptr;
        if (!m_connections.FindConnection("Local", local)) m_connections.AddLocalConnection();
    }
    m_connections.SetDefaultConnection("Local");

    SetSaveWithHistory(0);
    m_nAutoPersist = 0;
    m_strWebPath.clear();
    m_strWebDefaultFile = "index.html";
    m_strWebUser.clear();
    m_strWebPassword.clear();
    m_dAppVersion = 1.0;
    m_dLastSaveTime = 0;
    m_bWebActive = 0;
    m_nWebPort = 80;
    m_nWebMaxConnections = 10;
    m_nWebMaxImageWidth = 800;
    m_nWebMaxImageHeight = 600;
    m_nJpegQuality = 75;
    m_bFastJpeg = 0;
    m_bKeepVersion = 1;
    m_nRuntimeWidth = 0;
    m_nRuntimeHeight = 0;
    m_bLoadInSafeMode = 0;
    m_strDocumentPassword.clear();
    m_watchExpressions.assign(kWatchExpressions, std::string());

    // Page_0 alone has the initial-page flag. The loop adds Page_1 to Page_9 with their digit as
    // speed key, and "Scratch" makes eleven pages.
    AddPage("Page_0", "0", 500, 0xFFFFFF, 1);
    for (int i = 1; i <= 9; ++i)
        AddPage("Page_" + std::to_string(i), std::to_string(i), 500, 0xFFFFFF, 0);
    AddPage("Scratch", "S", 500, 0xFFFFFF, 0);
    RegisterSystemClasses();
    ReplaceShownPages({m_pages.front().get()});
    LoadUserComponents();

    // The broadcast switch and both passwords are not reset above, so the values the object
    // already holds apply here. A freshly constructed document has broadcasting disabled and
    // creates no servers.
    if (m_bDisableBroadcast == 0) m_broadcaster.CreateServers(m_strFullPassword, m_strSlimPassword);
    // Comes after the building steps, so that nothing they did leaves a new document marked as
    // changed.
    SetModifiedFlag(0);
    // The news fetch is not part of the program; the flag still marks that it would have run.
    m_bRuntimeLock = 1;
    return true;
}

void CControlDoc::SetModifiedFlag(int modified) {
    // The exchange below returns the previous value, so setting 1 twice wakes the GUI once, and in
    // runtime mode a request for 1 is stored as 0.
    const int flag = IsRuntimeMode() ? 0 : modified;
    // The window title shows the flag.
    if (m_bModified.exchange(flag) != flag) WakeGuiWork();
}

// Work that may use the model, such as logging sets, user threads and servers, is stopped before
// the pages and connections go. Calling it on an already empty document is expected: the
// destructor and OnNewDocument both do so after an earlier clearing.
void CControlDoc::ClearContents() {
    DeleteAllLocalLogging();
    m_userThreads.RemoveAll();
    EmptyFramePool();
    m_pWebServer.reset();
    m_broadcaster.DeleteServers();
    {
        // Lives to the end of this block, so the workers refuse new drawing until the pages and
        // user components are deleted.
        CIdlersRestarted restarted({m_idlers[0].get(), m_idlers[1].get()});
        m_selection.Clear();
        ReplaceShownPages({});
        ClearPages();
        DeleteUserComponents();
    }
    m_languages.DeleteAll();
    m_timing.ClearTimings();
    m_connections.DeleteAll();
    m_acquire.ShutdownDevices();
    // Shutting devices down runs scripts too (the OnUnload of user devices and protocols);
    // the frames they took go with the pool.
    EmptyFramePool();
    // The script classes go with the contents; the object-class map's class objects too.
    RemoveAllClasses();
}

void CControlDoc::AddLocalLogging(std::unique_ptr<CLocalLogging> set) {
    std::lock_guard guard(m_localLoggingMutex);
    m_localLogging.push_back(std::move(set));
}

bool CControlDoc::DeleteLocalLogging(const std::string& displayText) {
    // Declared outside the guarded block so that the set is destroyed after the mutex is released;
    // stopping its thread then cannot block others that need the list.
    std::unique_ptr<CLocalLogging> doomed;
    {
        std::lock_guard guard(m_localLoggingMutex);
        for (auto it = m_localLogging.begin(); it != m_localLogging.end(); ++it) {
            // Matches by IsSameName, whereas WithLocalLogging compares the exact text, so a name
            // in other letter case can delete a set that WithLocalLogging would not find.
            if (!IsSameName((*it)->GetDisplayText(), displayText)) continue;
            doomed = std::move(*it);
            m_localLogging.erase(it);
            break;
        }
    }
    return doomed != nullptr;
}

std::vector<std::string> CControlDoc::GetLocalLoggingNames() {
    std::lock_guard guard(m_localLoggingMutex);
    std::vector<std::string> names;
    for (const auto& set : m_localLogging)
        names.push_back(set->GetDisplayText());
    return names;
}

// The mutex is not recursive: if `act` calls any of the local logging methods here, the thread
// deadlocks on itself.
bool CControlDoc::WithLocalLogging(const std::string& displayText, const std::function<void(CLocalLogging&)>& act) {
    std::lock_guard guard(m_localLoggingMutex);
    for (const auto& set : m_localLogging) {
        if (set->GetDisplayText() != displayText) continue;
        act(*set);
        return true;
    }
    return false;
}

void CControlDoc::DeleteAllLocalLogging() {
    std::vector<std::unique_ptr<CLocalLogging>> doomed;
    {
        std::lock_guard guard(m_localLoggingMutex);
        // The swap empties the list under the mutex; the sets themselves are destroyed when
        // `doomed` leaves scope, after the unlock.
        doomed.swap(m_localLogging);
    }
}

void CControlDoc::DeleteContents() {
    // The event runs first and sees the whole model.
    CVariableList variables;
    CValue result;
    // Runs before anything is stopped or removed, and its result is not looked at, so a script
    // cannot prevent the closing.
    m_connections.RunEvent("OnShutDown", &variables, &result);
    DeleteAllLocalLogging();
    m_userThreads.RemoveAll();
    {
        // No queued page drawing may reach the pages that go.
        CIdlersRestarted restarted({m_idlers[0].get(), m_idlers[1].get()});
        ReplaceShownPages({});
        ClearPages();
        m_connections.DeleteAll();
        m_selection.Clear();
        EmptyFramePool();
    }
}

// --- Breakpoints ------------------------------------------------------------------------

int CControlDoc::FindBreakpoint(const std::string& code, int32_t line) {
    for (size_t i = 0; i < m_breakpointLines.size(); ++i)
        if (m_breakpointLines[i] == line && IsSameName(m_breakpointNames[i], code)) return static_cast<int>(i);
    return -1;
}

void CControlDoc::AddBreakpoint(const std::string& code, int32_t line) {
    CSingleLock lock(&m_debugLock, true);
    // A duplicate must not be counted, because RemoveBreakpoint erases one entry and lowers the
    // interest count by one.
    if (FindBreakpoint(code, line) >= 0) return;
    m_breakpointNames.push_back(code);
    m_breakpointLines.push_back(line);
    m_nDebugInterest.fetch_add(1);
}

void CControlDoc::RemoveBreakpoint(const std::string& code, int32_t line) {
    CSingleLock lock(&m_debugLock, true);
    const int index = FindBreakpoint(code, line);
    if (index < 0) return;
    // The same index is erased from both vectors; they are parallel, and a slip would pair names
    // with the wrong lines.
    m_breakpointNames.erase(m_breakpointNames.begin() + index);
    m_breakpointLines.erase(m_breakpointLines.begin() + index);
    m_nDebugInterest.fetch_sub(1);
}

void CControlDoc::ClearBreakpoints() {
    CSingleLock lock(&m_debugLock, true);
    // Subtracts just the breakpoints. With two breakpoints and a sequence being debugged the count
    // goes from 3 to 1, so CheckBreakpoint keeps following that sequence.
    m_nDebugInterest.fetch_sub(static_cast<int>(m_breakpointLines.size()));
    m_breakpointNames.clear();
    m_breakpointLines.clear();
}

int CControlDoc::GetBreakpointCount() {
    CSingleLock lock(&m_debugLock, true);
    return static_cast<int>(m_breakpointLines.size());
}

void CControlDoc::GetBreakpoints(const std::string& code, std::vector<int32_t>& lines) {
    CSingleLock lock(&m_debugLock, true);
    lines.clear();
    for (size_t i = 0; i < m_breakpointLines.size(); ++i)
        if (IsSameName(m_breakpointNames[i], code)) lines.push_back(m_breakpointLines[i]);
}

int CControlDoc::CheckBreakpoint(const std::string& sequence, const std::string& code, int32_t line,
                                 CDocExposer* context) {
    // The count is read without the lock, so a breakpoint added at this very moment may be noticed
    // only at the next line.
    if (m_nDebugInterest.load(std::memory_order_acquire) == 0) return 0;
    CSingleLock lock(&m_debugLock, true);
    // The context is taken anew at every line, since the sequence may by then be running in
    // another frame.
    if (!m_strDebugSequence.empty() && IsSameName(sequence, m_strDebugSequence)) {
        m_pDebugContext = context;
        return 2;
    }
    // While one sequence is being debugged, the others run through their breakpoints and get 0.
    if (m_strDebugSequence.empty() && FindBreakpoint(code, line) >= 0) {
        m_pDebugContext = context;
        m_strDebugSequence = sequence;
        // Counts the debugged sequence itself, so the checks go on even if all breakpoints are
        // removed; ClearDebugSequence takes this one back.
        m_nDebugInterest.fetch_add(1);
        // The frame's debugger commands follow the debugged sequence.
        WakeGuiWork();
        return 1;
    }
    return 0;
}

void CControlDoc::ClearDebugSequence(const std::string& sequence) {
    CSingleLock lock(&m_debugLock, true);
    if (m_strDebugSequence.empty() || !IsSameName(sequence, m_strDebugSequence)) return;
    // Both pointers are dropped together, so no later statement or watch can use a frame of the
    // ended run.
    m_pDebugContext = m_pPausedContext = nullptr;
    m_strDebugSequence.clear();
    m_nDebugInterest.fetch_sub(1);
    WakeGuiWork();
}

void CControlDoc::MarkDebugPause(CDocExposer* context, bool paused) {
    CSingleLock lock(&m_debugLock, true);
    // Going on clears the mark only for the context that set it, so another frame's call cannot
    // release a paused one.
    if (paused)
        m_pPausedContext = context;
    else if (m_pPausedContext == context)
        m_pPausedContext = nullptr;
}

bool CControlDoc::GetDebugPosition(std::string& function, int32_t& line) {
    // The name is read under the debug lock alone: a position asks the document lock,
    // which is never taken inside the debug lock.
    const std::string sequence = GetDebugSequence();
    if (sequence.empty()) return false;
    return m_connections.GetSequencePosition(sequence, function, line) != 0;
}

template <class Run> int CControlDoc::RunInDebugContext(Run&& run) {
    {
        CSingleLock documentLock(&m_connections.GetLock(), true);
        // The debug lock is held while the frame is used: the paused run cannot go on
        // (MarkDebugPause waits) and so cannot change or leave the frame meanwhile.
        CSingleLock debugLock(&m_debugLock, true);
        if (!m_strDebugSequence.empty()) {
            // Requires that the current debug context is the very frame marked as paused. When the
            // sequence has gone on, the answer is 0 and `run` is not called.
            const bool still = m_pDebugContext && m_pDebugContext == m_pPausedContext;
            return still ? run(m_pDebugContext) : 0;
        }
    }
    // Reached when no sequence is being debugged. Both locks taken above are released by now, and
    // the scope lasts for this one call.
    CDocExposer scope;
    return run(&scope);
}

int CControlDoc::ExecuteInDebugContext(const std::string& text, std::string* error) {
    return RunInDebugContext([&](CDocExposer* scope) { return ExecuteCodeString(text, error, scope); });
}

int CControlDoc::EvaluateWatchExpression(CFormulaList* expression, CValue& value, std::string* error) {
    return RunInDebugContext(
        [&](CDocExposer* scope) { return EvaluateFormula(expression, nullptr, value, scope, error); });
}

std::string CControlDoc::GetDebugSequence() {
    CSingleLock lock(&m_debugLock, true);
    return m_strDebugSequence;
}

// The lock covers just the reading of the pointer. It does not keep the frame alive or paused
// after the return.
CDocExposer* CControlDoc::GetDebugContext() {
    CSingleLock lock(&m_debugLock, true);
    return m_pDebugContext;
}

void CControlDoc::OnDocumentSettings() {
    CDocumentWindows* windows = GetDocumentWindows();
    if (!windows) return;
    // The dialog works on this copy, so a cancelled dialog leaves the document untouched.
    SDocumentSettings settings;
    settings.enableDde = GetDdeEnabled();
    settings.disableBroadcast = m_bDisableBroadcast;
    settings.disableReboot = m_bDisableReboot;
    settings.fullScreen = m_bFullScreen;
    settings.loadInSafeMode = m_bLoadInSafeMode;
    settings.loadInAcquireMode = m_bLoadInAcquireMode;
    settings.persistPath = GetChannelPersistPath();
    settings.autoPersist = static_cast<int32_t>(m_nAutoPersist);
    settings.runtimeWidth = static_cast<int32_t>(m_nRuntimeWidth);
    settings.runtimeHeight = static_cast<int32_t>(m_nRuntimeHeight);
    // The order document, full, slim, switch must match the indexes 0 to 3 read back below.
    settings.passwords = {m_strDocumentPassword, m_strFullPassword, m_strSlimPassword, m_strSwitchPassword};
    if (!windows->RunDocumentSettings(settings)) return;
    // The settings command does not mark the document modified.
    SetChannelPersistPath(WithTrailingSeparator(settings.persistPath));
    SetDdeEnabled(settings.enableDde);
    // Only the value is stored; broadcast servers are neither created nor deleted here.
    m_bDisableBroadcast = settings.disableBroadcast;
    m_bDisableReboot = settings.disableReboot;
    m_bFullScreen = settings.fullScreen;
    m_bLoadInSafeMode = settings.loadInSafeMode;
    m_bLoadInAcquireMode = settings.loadInAcquireMode;
    m_nAutoPersist = static_cast<uint32_t>(settings.autoPersist);
    m_nRuntimeWidth = static_cast<uint32_t>(settings.runtimeWidth);
    m_nRuntimeHeight = static_cast<uint32_t>(settings.runtimeHeight);
    m_strDocumentPassword = settings.passwords[0];
    m_strFullPassword = settings.passwords[1];
    m_strSlimPassword = settings.passwords[2];
    m_strSwitchPassword = settings.passwords[3];
}

void CControlDoc::EnterSafeMode() {
    if (IsSafeMode()) return;
    m_timing.ClearTimings();
    CConnection* local = nullptr;
    {
        // The lock covers the look-up alone. Stop is called after its release, so a script that
        // needs the document lock to finish is not held up by this thread.
        CSingleLock lock(&m_connections.GetLock(), true);
        m_connections.FindConnection("Local", local);
    }
    if (local) local->Stop();
    SetSafeMode(true);
    RefreshSafeModeIndicator();
}

void CControlDoc::LeaveSafeMode() {
    if (!IsSafeMode()) return;
    // The flag is cleared before the timing groups are rebuilt and "Local" is started, so that
    // both already run outside safe mode. EnterSafeMode goes the other way round: it stops things
    // first and sets the flag last.
    SetSafeMode(false);
    RefreshSafeModeIndicator();
    m_timing.RebuildTimingGroups();
    m_connections.AutoStartLocal();
}

void CControlDoc::ClearFocus() {
    if (IsDocumentLoading()) return;
    // Walks a copy of the shown list, so the list's lock is not held while the pages handle the
    // loss of focus.
    for (CPage* page : GetShownPages()) page->KillFocus();
    RequestPageView(EPageViewRequest::HideScrollBars);
}


