#pragma once
#include <QMainWindow>
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/global_accessors.h"
#include "graphs/analysis/results_bar.h"
#include "shell/frame_services.h"
#include "shell/frame_timers.h"

class CCommandAlertBar;
class CKeyboardBar;
class CNotesBar;
class CControlDoc;
class CExposer;
class CControlView;
class CFrameIo;
class CFrameView;
class CWorkspaceTree;
enum class EMainWindowState;
class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QToolBar;

// The program's one top-level window. It owns the menu bar, the toolbars, the status bar,
// the docking panes and the tray icon, and its three timers do the GUI thread's share of every other thread's
// work: objects to delete, queued calls, connection states, the workspace tree, alerts,
// the window title. Runtime threads never touch it; they fill the queues it drains.
//
// GUI thread only, except where a member says otherwise. The document outlives the frame.
class CMainFrame : public QMainWindow, public IFrameServices {
    Q_OBJECT

public:
    // Timer ids and periods in milliseconds.
    static constexpr int kStatusTimer = 123, kStatusPeriod = 500;
    static constexpr int kTitleTimer = 118, kTitlePeriod = 250;
    static constexpr int kDdeTimer = 128, kDdePeriod = 100;
    // The main menu's resource id, under which the language pack replaces its texts.
    static constexpr int kMenuId = 128;

    // Pane ids, which are also the View commands that toggle them (the Comm Monitor's
    // command is its own).
    static constexpr int kWorkspacePane = 32887, kHelpPane = 33294, kCommandAlertPane = 33295,
                         kCommMonitorPane = 165, kEventPane = 33384, kPropertiesPane = 33393,
                         kKeyboardPane = 33297, kNotesPane = 33299, kWatchPane = 33298;

    // Command ids (they are the actions' object names).
    static constexpr int kFileNew = 57600, kFileOpen = 57601, kFileSave = 57603, kFileSaveAs = 57604,
                         kFileMru1 = 57616, kAppExit = 57665, kRecentFileCount = 4;

    // `path` is the document's file, empty for a new one.
    CMainFrame(CControlDoc& document, const std::string& path);
    ~CMainFrame() override;

    // The frame of this process, or null (GUI thread).
    static CMainFrame* Get();

    QWidget* Window() override { return this; }
    CControlDoc& Document() override { return m_document; }
    const std::string& PathName() const override { return m_path; }
    // The document's title: its file name, or "Untitled".
    QString DocumentTitle() const;

    // One tick of a timer, as its timer runs it (tests call it to step the frame).
    void Tick(int timerId);

    // Closes the window through the ordered shut-down without asking to save.
    void CloseWithoutQuestion();
    // Shows a fatal text in an error box (the box does not hold up the close that follows).
    void ShowFatalMessage(const QString& text);

    // The layouts. Runtime: no bars, the document's runtime size (when it has one) at
    // (0, 0), the first page when none shows, the runtime system menu. Development: back to
    // the bars as they were, after the document's password when it has one. A second
    // switch to runtime keeps the development bars that the first one saved.
    void SwitchToRuntime();
    bool SwitchToDevelopment();
    QMenu* RuntimeSystemMenu() const { return m_systemMenu; }
    // Opens the runtime system menu at the screen point; nothing outside the runtime layout
    // or while scripts hide the system menu. Its keys, which work in every window of the
    // program (a page view's Space included), are Alt+Space and, since window managers take
    // that one for their own menu, Alt+Shift+Space; the page view opens it on a right click
    // where no component lies.
    void ShowRuntimeMenu(const QPoint& at) override;
    QAction* RuntimeMenuKeys() const { return m_runtimeMenuKeys; }
    // The line the Command / Alert pane gets on each switch to the runtime layout.
    static const char* const kRuntimeMenuHint;
    // What a document read asks of the window, for a document read before the frame
    // existed (start-up): its "Load in Full Screen" setting, then the runtime layout when
    // it has a password.
    void ApplyReadDocumentLayout();

    // Full screen: the window covers the screen without bars; off restores the window as
    // it was. While locked (the command line asked for it), it cannot be left.
    void SetFullScreen(bool on);
    bool IsFullScreen() const { return m_fullScreen; }
    void LockFullScreen() { m_fullScreenLocked = true; }
    // F4 and the runtime system menu's "Full Screen": the opposite, stored as "FullScreen".
    void ToggleFullScreen();

    CControlView* View() const { return m_view; }

    // Status pane 2: "ALERT" in red while on; development layout only.
    void SetAlertIndicator(bool on);
    bool IsAlertIndicatorOn() const { return m_alertPending; }
    // Status pane 1; development layout only.
    void SetStatusPaneText(const QString& text) override;

    CCommandAlertBar* CommandAlertBar() const { return m_commandAlert; }
    // The analysis tools' report lines go through it.
    CResultsBar& ResultsBar() override { return m_resultsBar; }
    CWorkspaceTree* WorkspaceTree() const { return m_tree; }
    QDockWidget* Pane(int id) const;
    QAction* Command(int id) const override;
    void ShowHelpPane() override;
    void RebuildPageTree() override;

    // File commands. Each answers whether it went through (false: cancelled, failed, or
    // another one under way). The file itself is read or written on the frame's I/O
    // thread; meanwhile the GUI thread runs its timers, queued calls and painting, and
    // the user's input waits.
    bool FileNew();
    bool FileOpen(const QString& path);
    bool FileSave();
    bool FileSaveAs(const QString& path);
    // Asks whether to save a modified document: true to go on (saved, or not wanted). What
    // changes in the runtime layout (a list from a linked instance, a script) is never
    // asked about: a runtime user is never asked to save.
    bool SaveModified();
    QStringList RecentFiles() const;

    // --- Views ----------------------------------------------------------------------------
    // Views are registered and requested through IFrameServices. The runtime layout serves
    // the page view and the alarm table only; a kind without a class changes nothing.
    int SwitchView(int kind, const std::string& first = {}, const std::string& second = {}) override;
    bool ShowPageView(bool force) override;
    // The page view, or one of CFrameView.
    QWidget* ActiveView() const override;
    // Whether the view shown may be left.
    bool CanLeaveActiveView();

    // Status pane 3, "SAFE": red while safe mode is on; development layout only.
    void UpdateSafeModeIndicator();

    // --- Layouts saved per user -----------------------------------------------------------
    // The bars' layout base: "BCGWorkspace2" in development, "RuntimeBCG2" in runtime.
    static constexpr const char* kDevelopmentLayout = "BCGWorkspace2";
    static constexpr const char* kRuntimeLayout = "RuntimeBCG2";
    const char* LayoutBase() const { return m_layoutBase; }
    bool IsDevelopmentLayout() const override;
    // Saves the bars (and the user toolbars) under the base, or loads them from it;
    // loading answers false when nothing was saved there (an empty state is nothing).
    void SaveLayout(const char* base);
    bool LoadLayout(const char* base);

    // --- Toolbars ------------------------------------------------------------------------
    static constexpr int kStandardToolbar = 59392, kCustomize = 32770, kFirstUserToolbar = 32793,
                         kUserToolbarCount = 10;
    QToolBar* Toolbar(int id) const;
    // The frame's own toolbars, then the user's.
    QList<QToolBar*> AllToolbars() const;
    // The user toolbars in the order of their commands; null where there is none.
    QToolBar* UserToolbar(int index) const;
    // A new user toolbar with the name, shown; null when all ten exist.
    QToolBar* AddUserToolbar(const QString& name);
    void RemoveUserToolbar(QToolBar* toolbar);
    // The toolbar customization dialog (development layout only).
    void Customize();
    // Puts the command on the toolbar, before its customize button when it has one.
    void AddToolbarCommand(QToolBar& toolbar, QAction* command);
    // Every command a toolbar may carry, by menu order.
    QList<QAction*> CustomizableCommands() const;

    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }

signals:
    // The window has closed (the program's shut-down follows).
    void Closed();

protected:
    QMenu* createPopupMenu() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildStatusBar();
    void BuildPanes();
    QDockWidget* AddPane(int id, const QString& caption, QWidget* content, Qt::DockWidgetArea area);
    // The main menu's entries: `text` is the English text, which the language pack may
    // replace (resource kMenuId).
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key = {});
    void UpdateTitle();
    void AddRecentFile(const std::string& path);
    void UpdateRecentMenu();
    void OpenRecent(int index);

    CControlDoc& m_document;
    std::string m_path;
    CCommandAlertBar* m_commandAlert = nullptr;
    CResultsBar m_resultsBar;
    CWorkspaceTree* m_tree = nullptr;
    std::map<int, QDockWidget*> m_panes;
    std::map<int, QAction*> m_commands;
    QMenu* m_fileMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    CControlView* m_view = nullptr;
    QMenu* m_systemMenu = nullptr;
    QAction* m_runtimeMenuKeys = nullptr;
    // Whether the document had unsaved development edits when the runtime layout came:
    // only those make a close in the runtime layout ask to save.
    bool m_modifiedBeforeRuntime = false;
    // The runtime menu's keys work only while the menu may open.
    void UpdateRuntimeMenuKeys();
    // The window's size, place and maximized state: as the user left them, else a size that
    // shows the page, the workspace and the Command / Alert pane.
    void RestoreWindowPlacement();
    QByteArray m_developmentState; // the bars as the development layout left them
    QByteArray m_fullScreenState;  // the bars before full screen
    QRect m_windowRect;            // the window before full screen
    bool m_fullScreen = false;
    bool m_fullScreenLocked = false;
    QLabel* m_statusPanes[4] = {};
    QTimer* m_timers[3] = {};
    bool m_alertPending = false;
    bool m_closeWithoutQuestion = false;
    bool m_closed = false;

    // --- Views, safe mode, layouts, toolbars and the tray icon ------------------------------
    void BuildToolbars();
    // Each of the frame's own toolbars ends with a "Customize..." button (command 32770)
    // that opens the customize dialog; made once the bars hold their commands.
    void AddCustomizeButtons();
    // Hides the menu bar, the status bar, every pane and every toolbar.
    void HideAllBars();
    void BuildTrayIcon();
    void ApplyWindowState(EMainWindowState state);
    void UpdateUserToolbarCommands();
    QStackedWidget* m_viewArea = nullptr;
    std::map<int, CFrameView*> m_views; // created views by kind; never deleted while the frame lives
    bool m_leaveCheck = false;          // set by the first switch that changed the view
    int m_safeModeShown = -1;           // the safe-mode state last shown; -1 before the first
    const char* m_layoutBase = kDevelopmentLayout;
    std::map<int, QToolBar*> m_toolbars;
    QToolBar* m_userToolbars[kUserToolbarCount] = {};
    QMenu* m_viewMenu = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;

    // --- File work off the GUI thread -------------------------------------------------------
    // Saves the document to the path, which becomes its path once saved; the file is
    // written on the I/O thread.
    bool SaveTo(const std::string& path);
    std::unique_ptr<CFrameIo> m_io;
    QStringList m_recentFiles;     // as last written to the per-user profile
    bool m_fileBusy = false;       // a document read or write is under way
    bool m_saveRequested = false;  // a save request came meanwhile

    // --- The timers' work (frame_timers.cpp) ---------------------------------------------
public:
    static constexpr int kGotoCommandLine = 33345, kGotoCommandLineAlias = 33210, kFollowMeHelp = 33301,
                         kAbout = 57664;
private:
    void SetUpTimerWork();
    void TearDownTimerWork();
    // The alert box of `AlertMessageBox` (a plain message box without a key).
    SAlertBoxAnswer ShowAlertBox(const std::string& text, const std::string& key);
    void ApplySystemMenu();
    void ApplyOnScreenKeyboard();
    void DrainPopups();
    void DrainAlerts();
    void BlinkAlert();

    std::unique_ptr<CFrameSounds> m_sounds;
    CAlertBlink m_blink;
    // The title and DDE timers run only while there is work for them: a wake-up from a
    // queue starts them, and a tick that finds no wake-up since its timer's last tick,
    // no blinking indicator and (the title timer) no port in the Comm Monitor stops its
    // timer again. The status timer always runs: it polls what has no wake-up
    // (connection states, command states, the workspace tree, alerts, the title).
    void OnGuiWorkWake();
    void StartSleepingTimers();
    void SleepWhenIdle(int timerId);
    uint64_t m_workWakes = 0;        // wake-ups taken so far
    uint64_t m_wakesSeen[3] = {};    // m_workWakes at each timer's last tick
    bool m_sleeping[3] = {};         // stopped by SleepWhenIdle, to be started by a wake-up
    // Set while a tick runs queued calls or shows alerts: a nested tick skips both.
    bool m_running = false;
    bool m_systemMenuHidden = false;  // the state last applied
    uint32_t m_keyboardApplied = 0;   // the on-screen keyboard word last applied

    // --- Application commands, notes and the keyboard (app_commands.cpp) ------------------
public:
    static constexpr int kOpenSafeMode = 33296, kSaveWithHistory = 33123, kSaveAsWithHistory = 33124,
                         kEnterAcquireMode = 33285, kLeaveAcquireMode = 33284, kKeyboardToggle = 33209,
                         kSymbolLibrary = 33088, kAskUs = 33420, kTellUs = 33421, kPrintSetup = 57606,
                         kQuickNote = 32979, kHelpRequest = 57670;
    // The quick note dialog; on OK its text goes to the notes pane with the time at which
    // the dialog opened. The text, empty when cancelled.
    QString AddQuickNote();
    CNotesBar* NotesBar() const;
    CKeyboardBar* KeyboardBar() const;
    // The commands' enabled and checked states as they stand now (each tick does it).
    void UpdateApplicationCommands();

private:
    void BuildApplicationCommands();

    // --- The frame's own commands (frame_commands.cpp) --------------------------------------
public:
    static constexpr int kQuickAddSequence = 32785, kGotoChannelTable = 32787, kQuickAddChannel = 32783,
                         kKeyboardShortcuts = 32978, kGotoWorkspace = 33020, kGotoPageView = 33024,
                         kImportTextFile = 33036, kLocalLogging = 33107, kAutoPersistCommand = 33125, kDeviceConfiguration = 33134,
                         kGotoCommMonitor = 33400, kDocumentSettings = 33286, kDeleteCommDevice = 33353,
                         kWebSettings = 33417, kWebConnect = 33418, kEnterSafeMode = 33319,
                         kLeaveSafeMode = 33320, kChangePassword = 33287;
    // The debugger's commands.
    static constexpr int kDebugContinue = 33252, kStepInto = 33253, kStepOver = 33254, kStepOut = 33255,
                         kDisplayCurrentLine = 33257, kClearBreakpoints = 33259, kDebugRestart = 33276,
                         kDebugStop = 33277, kCompileAll = 33280;
    // The analysis tools, 33038 (General Statistics) to 33045 (Percentile).
    static constexpr int kFirstAnalysisTool = 33038, kLastAnalysisTool = 33045;
    // The "&Window" menu: the open windows' entries from 33356, then Next and Previous.
    static constexpr int kFirstWindowEntry = 33356, kNextWindow = 33378, kPreviousWindow = 33379;
    // The page view's timer of the automatic persisted-history save.
    static constexpr int kAutoPersistTimer = 126;

    // Enables and ticks the commands as things stand now (before a menu opens and at each
    // status tick, as the keys of a disabled command do nothing).
    void UpdateCommandStates();

    // The commands, each as its menu entry runs it; those of the development layout do
    // nothing in the runtime layout.
    void QuickAddSequence();
    // Asks for the old document password and the new one twice until they fit or the
    // user cancels; a change marks the document modified.
    void ChangeDocumentPassword();
    void GotoChannelTable();
    void QuickAddChannel();
    void ShowKeyboardShortcuts();
    void GotoWorkspace();
    void ImportTextFile();
    void SetAutoPersistTimer();
    void DeleteCommDevice();

    // The debugger's commands on the sequence being debugged: nothing while none is. The
    // step codes: 1 into, 2 out, 3 over.
    static bool IsDebuggingSequence();
    void DebugContinue();
    void DebugStep(int code);
    void DisplayCurrentLine();
    void DebugStop();
    void DebugRestart();

    // Starts the page view's timer 126 with the document's interval, or kills it when the
    // interval is 0 (also after a document was read).
    void ApplyAutoPersistTimer();

    // The page editor's selection reaches the event/function bar and the properties bar;
    // an empty one clears both. The object of ClearPropertyBars has no effect.
    void ShowSelectionProperties(const std::vector<CExposer*>& selection);
    void ClearPropertyBars(void* object = nullptr);

private:
    void BuildFrameCommands();
    // The timers' share: the mouse pointer at every tick, the command states at the status tick.
    void TickFrameCommands(int timerId);
    // While scripts hide the mouse pointer, it is blank over the program's windows.
    void ApplyCursor();
    QMenu* TopMenu(const QString& title);
    std::vector<std::pair<QAction*, std::function<bool()>>> m_enableRules;
    QMenu* m_windowMenu = nullptr;
    bool m_cursorBlank = false; // the blank pointer is set
};
