#pragma once
#include <QMainWindow>
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

class CCommandAlertBar;
class CControlDoc;
class CControlView;
class CWorkspaceTree;
class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QTimer;

// The program's one top-level window. It owns the menu bar, the status bar and the
// docking panes, and its three timers do the GUI thread's share of every other thread's
// work: objects to delete, queued calls, connection states, the workspace tree, alerts,
// the window title. Runtime threads never touch it; they fill the queues it drains.
//
// GUI thread only, except where a member says otherwise. The document outlives the frame.
class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // Timer ids and periods in milliseconds.
    static constexpr int kStatusTimer = 123, kStatusPeriod = 500;
    static constexpr int kTitleTimer = 118, kTitlePeriod = 250;
    static constexpr int kDdeTimer = 128, kDdePeriod = 100;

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

    CControlDoc& Document() { return m_document; }
    const std::string& PathName() const { return m_path; }
    // The document's title: its file name, or "Untitled".
    QString DocumentTitle() const;

    // One tick of a timer, as its timer runs it (tests call it to step the frame).
    void Tick(int timerId);

    // Closes the window through the ordered shut-down without asking to save.
    void CloseWithoutQuestion();
    // Shows a fatal text in an error box (the box does not hold up the close that follows).
    void ShowFatalMessage(const QString& text);

    // The layouts. Runtime: no bars, the document's runtime size (when it has one) at
    // (0, 0), the runtime system menu (Alt+Space). Development: back to the bars as they
    // were, after the document's password when it has one.
    void SwitchToRuntime();
    bool SwitchToDevelopment();
    QMenu* RuntimeSystemMenu() const { return m_systemMenu; }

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
    void SetStatusPaneText(const QString& text);

    CCommandAlertBar* CommandAlertBar() const { return m_commandAlert; }
    CWorkspaceTree* WorkspaceTree() const { return m_tree; }
    QDockWidget* Pane(int id) const;
    QAction* Command(int id) const;

    // File commands. Each answers whether it went through (false: cancelled or failed).
    bool FileNew();
    bool FileOpen(const QString& path);
    bool FileSave();
    bool FileSaveAs(const QString& path);
    // Asks whether to save a modified document: true to go on (saved, or not wanted).
    bool SaveModified();
    QStringList RecentFiles() const;

signals:
    // The window has closed (the program's shut-down follows).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();
    void BuildStatusBar();
    void BuildPanes();
    QDockWidget* AddPane(int id, const QString& caption, QWidget* content, Qt::DockWidgetArea area);
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key = {});
    void DrainAlerts();
    void BlinkAlert();
    void UpdateTitle();
    void AddRecentFile(const std::string& path);
    void UpdateRecentMenu();
    void OpenRecent(int index);

    CControlDoc& m_document;
    std::string m_path;
    CCommandAlertBar* m_commandAlert = nullptr;
    CWorkspaceTree* m_tree = nullptr;
    std::map<int, QDockWidget*> m_panes;
    std::map<int, QAction*> m_commands;
    QMenu* m_fileMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    CControlView* m_view = nullptr;
    QMenu* m_systemMenu = nullptr;
    QByteArray m_developmentState; // the bars as the development layout left them
    QByteArray m_fullScreenState;  // the bars before full screen
    QRect m_windowRect;            // the window before full screen
    bool m_fullScreen = false;
    bool m_fullScreenLocked = false;
    QLabel* m_statusPanes[4] = {};
    QTimer* m_timers[3] = {};
    bool m_alertPending = false;
    double m_blinkStart = 0; // clock seconds; 0 while the indicator does not blink
    // Set while a tick runs queued calls or shows alerts: a nested tick skips both.
    bool m_running = false;
    bool m_closeWithoutQuestion = false;
    bool m_closed = false;
};
