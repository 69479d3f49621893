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
#include "shell/frame_command_table.h"
#include "shell/frame_ids.h"
#include "shell/frame_layout_store.h"
#include "shell/frame_request_pump.h"
#include "shell/frame_services.h"

class CCommandAlertBar;
class CControlDoc;
class CExposer;
class CControlView;
class CFrameIo;
class CSequenceGridView;
class CFrameView;
class CPopupPrompts;
class CRuntimeHint;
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
// Three parts it owns hold their own state: the request pump (the timers, their wake-ups
// and the queues they drain), the command table (command ids to actions, the toolbars,
// the enablement rules) and the layout store (the saved layouts, the window placement,
// full screen). The frame builds the window, runs the commands and forwards to them.
//
// GUI thread only, except where a member says otherwise. The document outlives the frame.
class CMainFrame : public QMainWindow, public IFrameServices {
    Q_OBJECT

public:
    // The frame's command, pane, toolbar and resource ids (CMainFrame::kFileNew ...).
    using enum frame_ids::EFrameId;
    // Timer ids and periods in milliseconds.
    static constexpr int kStatusTimer = CFrameRequestPump::kStatusTimer,
                         kStatusPeriod = CFrameRequestPump::kStatusPeriod;
    static constexpr int kTitleTimer = CFrameRequestPump::kTitleTimer,
                         kTitlePeriod = CFrameRequestPump::kTitlePeriod;
    static constexpr int kDdeTimer = CFrameRequestPump::kDdeTimer, kDdePeriod = CFrameRequestPump::kDdePeriod;
    static constexpr int kRecentFileCount = CFrameCommandTable::kRecentFileCount;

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
    // (0, 0), the first page when none shows, the runtime system menu ("RuntimeSystemMenu").
    // Development: back to the bars as they were, after the document's password when it
    // has one. A second switch to runtime keeps the development bars that the first one
    // saved.
    void SwitchToRuntime();
    bool SwitchToDevelopment();
    // Opens the runtime system menu at the screen point; nothing outside the runtime layout
    // or while scripts hide the system menu. Its keys ("RuntimeMenuKeys"), which work in
    // every window of the program (a page view's Space included), are Alt+Space and, since
    // window managers take that one for their own menu, Alt+Shift+Space; the page view
    // opens it on a right click where no component lies.
    void ShowRuntimeMenu(const QPoint& at) override;
    // The hint laid over the page on each switch to the runtime layout (while the runtime
    // menu can be opened).
    static const char* const kRuntimeMenuHint;
    // What a document read asks of the window, for a document read before the frame
    // existed (start-up): its "Load in Full Screen" setting, then the runtime layout when
    // it has a password.
    void ApplyReadDocumentLayout();

    // Full screen: the window covers the screen without bars; off restores the window as
    // it was. While locked (the command line asked for it), it cannot be left.
    void SetFullScreen(bool on) { m_layout->SetFullScreen(on); }
    bool IsFullScreen() const { return m_layout->IsFullScreen(); }
    void LockFullScreen() { m_layout->LockFullScreen(); }
    // F4 and the runtime system menu's "Full Screen": the opposite, stored as "FullScreen".
    void ToggleFullScreen();

    // Status pane 2: "ALERT" in red while on; development layout only.
    void SetAlertIndicator(bool on);
    // Status pane 1; development layout only.
    void SetStatusPaneText(const QString& text) override;

    // The analysis tools' report lines go through it.
    CResultsBar& ResultsBar() override { return m_resultsBar; }
    QDockWidget* Pane(int id) const;
    QAction* Command(int id) const override { return m_commands->Command(id); }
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

    // --- Views ----------------------------------------------------------------------------
    // Views are registered and requested through IFrameServices. The runtime layout serves
    // the page view and the alarm table only; a kind without a class changes nothing.
    int SwitchView(int kind, const std::string& first = {}, const std::string& second = {}) override;
    bool ShowPageView(bool force) override;
    // The page view, or one of CFrameView.
    QWidget* ActiveView() const override;
    // Whether the view shown may be left.
    bool CanLeaveActiveView();
    // The sequence view while it shows, else null.
    CSequenceGridView* ShownSequenceView() const;
    // Command 60415: the page view's mode between running (1) and editing (2) the pages;
    // development layout only.
    void TogglePageMode();

    // Status pane 3, "SAFE": red while safe mode is on; development layout only.
    void UpdateSafeModeIndicator();

    // --- Layouts saved per user (CFrameLayoutStore) ---------------------------------------
    static constexpr const char* kDevelopmentLayout = CFrameLayoutStore::kDevelopmentLayout;
    static constexpr const char* kRuntimeLayout = CFrameLayoutStore::kRuntimeLayout;
    const char* LayoutBase() const { return m_layout->Base(); }
    bool IsDevelopmentLayout() const override { return m_layout->IsDevelopment(); }
    void SaveLayout(const char* base) { m_layout->Save(base); }
    bool LoadLayout(const char* base) { return m_layout->Load(base); }

    // --- Toolbars (CFrameCommandTable) ----------------------------------------------------
    static constexpr int kUserToolbarCount = CFrameCommandTable::kUserToolbarCount;
    QToolBar* Toolbar(int id) const { return m_commands->Toolbar(id); }
    QList<QToolBar*> AllToolbars() const { return m_commands->AllToolbars(); }
    QToolBar* UserToolbar(int index) const { return m_commands->UserToolbar(index); }
    QToolBar* AddUserToolbar(const QString& name) { return m_commands->AddUserToolbar(name); }
    void RemoveUserToolbar(QToolBar* toolbar) { m_commands->RemoveUserToolbar(toolbar); }
    void AddToolbarCommand(QToolBar& toolbar, QAction* command) {
        m_commands->AddToolbarCommand(toolbar, command);
    }
    QList<QAction*> CustomizableCommands() const { return m_commands->CustomizableCommands(); }
    // The toolbar customization dialog (development layout only).
    void Customize();

    // The icon acquire mode shows ("trayIcon").
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }

signals:
    // The window has closed, and the pages' popups with it (the program's shut-down
    // follows).
    void Closed();

protected:
    // A command's status-bar prompt goes to the message pane (pane 0) rather than over the
    // whole status bar.
    bool event(QEvent* event) override;
    QMenu* createPopupMenu() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildStatusBar();
    void BuildPanes();
    void BuildRuntimeMenu();
    QDockWidget* AddPane(int id, const QString& caption, QWidget* content, Qt::DockWidgetArea area);
    void UpdateTitle();
    void AddRecentFile(const std::string& path);
    void UpdateRecentMenu();
    void OpenRecent(int index);
    // The runtime menu's keys work only while the menu may open.
    void UpdateRuntimeMenuKeys();
    void BuildTrayIcon();
    void ApplyWindowState(EMainWindowState state);

    CControlDoc& m_document;
    std::string m_path;
    CCommandAlertBar* m_commandAlert = nullptr;
    CResultsBar m_resultsBar;
    CWorkspaceTree* m_tree = nullptr;
    std::map<int, QDockWidget*> m_panes;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    CControlView* m_view = nullptr;
    QMenu* m_systemMenu = nullptr;
    QAction* m_runtimeMenuKeys = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    // Whether the document had unsaved development edits when the runtime layout came:
    // only those make a close in the runtime layout ask to save.
    bool m_modifiedBeforeRuntime = false;
    QLabel* m_statusPanes[4] = {};
    bool m_alertPending = false;
    bool m_closeWithoutQuestion = false;
    bool m_closed = false;

    // --- The owned parts ----------------------------------------------------------------
    // The file work (documents, the recent-file list, the saved layouts) off the GUI thread.
    std::unique_ptr<CFrameIo> m_io;
    std::unique_ptr<CFrameCommandTable> m_commands;
    std::unique_ptr<CFrameLayoutStore> m_layout;
    std::unique_ptr<CFrameRequestPump> m_pump;
    // The prompts of the context menus opened over the frame reach its message pane.
    std::unique_ptr<CPopupPrompts> m_popupPrompts;

    // --- Views and safe mode (frame_views.cpp) -------------------------------------------
    // The page mode button, and the sequence view's commands on the Debug menu.
    void BuildViewCommands();
    QStackedWidget* m_viewArea = nullptr;
    CRuntimeHint* m_runtimeHint = nullptr; // over the view area while the runtime layout begins
    std::map<int, CFrameView*> m_views; // created views by kind; never deleted while the frame lives
    bool m_leaveCheck = false;          // set by the first switch that changed the view
    int m_safeModeShown = -1;           // the safe-mode state last shown; -1 before the first
    const char* m_safeTextShown = nullptr; // the safe pane's resource text last shown

    // --- File work -----------------------------------------------------------------------
    // Saves the document to the path, which becomes its path once saved; the file is
    // written on the I/O thread.
    bool SaveTo(const std::string& path);
    QStringList m_recentFiles;     // as last written to the per-user profile
    bool m_fileBusy = false;       // a document read or write is under way
    bool m_saveRequested = false;  // a save request came meanwhile

    // --- The timers' work (frame_timers.cpp) ---------------------------------------------
    void SetUpTimerWork();
    void TearDownTimerWork();
    // The alert box of `AlertMessageBox` (a plain message box without a key).
    SAlertBoxAnswer ShowAlertBox(const std::string& text, const std::string& key);
    void ApplySystemMenu();
    void ApplyOnScreenKeyboard();
    void BlinkAlert();
    // Whether the Comm Monitor shows a port's traffic, which comes without a wake-up.
    bool IsMonitoringPort() const;
    bool m_systemMenuHidden = false;  // the state last applied
    uint32_t m_keyboardApplied = 0;   // the on-screen keyboard word last applied

    // --- Application commands, notes and the keyboard (app_commands.cpp) ------------------
public:
    // The quick note dialog; on OK its text goes to the notes pane with the time at which
    // the dialog opened. The text, empty when cancelled.
    QString AddQuickNote();
    // The commands' enabled and checked states as they stand now (each tick does it).
    void UpdateApplicationCommands();

private:
    void BuildApplicationCommands();

    // --- The frame's own commands (frame_commands.cpp) --------------------------------------
public:
    // Enables and ticks the commands as things stand now (before a menu opens and at each
    // status tick, as the keys of a disabled command do nothing).
    void UpdateCommandStates() override { m_commands->UpdateStates(); }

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
    // The document's selection reports its changes to the main frame's bars (on), or to
    // nobody (off); the main frame switches it on while it lives.
    static void ReportSelectionChanges(bool on);

private:
    void BuildFrameCommands();
    // The timers' share: the mouse pointer at every tick, the command states at the status tick.
    void TickFrameCommands(int timerId);
    // While scripts hide the mouse pointer, it is blank over the program's windows.
    void ApplyCursor();
    QMenu* m_windowMenu = nullptr;
    bool m_cursorBlank = false; // the blank pointer is set
};
