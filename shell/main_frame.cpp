/*
 * Builds the main window around one document and carries out its file, layout and closing commands
 * on the GUI thread. The constructor makes the view, menus, bars and panes in dependency order,
 * lays the saved layout over them, then installs the handlers other code calls and starts the
 * request pump. File commands pass through the save question, hand disk work to the I/O object and
 * keep m_fileBusy set meanwhile, so a second file action is refused. The runtime layout moves the
 * unsaved-edits mark out of the document into m_modifiedBeforeRuntime, and leaving it puts the
 * mark back. Closing goes through closeEvent, whose Closed signal ends the run.
 */
#include "shell/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "core/alert.h"
#include "core/alert_printer.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/fatal_message.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "document/runtime_layout_request.h"
#include "sequences/sequence_list.h"
#include "platform/settings_store.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "pages/ui/properties_bar.h"
#include "comm/ui/comm_monitor_bar.h"
#include "sequences/ui/event_code_bar.h"
#include "sequences/ui/watch_bar.h"
#include "shell/command_alert_bar.h"
#include "shell/help_pane.h"
#include "shell/control_id.h"
#include "shell/customize_dlg.h"
#include "shell/dde_publisher.h"
#include "shell/frame_io.h"
#include "shell/frame_view.h"
#include "shell/language_dlg.h"
#include "document/ui/nubrava_settings_dlg.h"
#include "document/ui/web_settings_dlg.h"
#include "components/ui/component_combo_box.h"
#include "components/ui/component_sheets_ui.h"
#include "instruments/ui/gauge_prop_sheet.h"
#include "instruments/ui/display_dialogs_ui.h"
#include "instruments/ui/operator_dialogs_ui.h"
#include "components/ui/table_component_dlg.h"
#include "graphs/ui/waterfall_sheet.h"
#include "components/ui/control_dialogs_ui.h"
#include "shell/new_value_dlg.h"
#include "shell/open_editor_list.h"
#include "shell/popup_prompts.h"
#include "shell/runtime_hint.h"
#include "shell/preferences_dlg.h"
#include "shell/workspace_tree.h"
#include "shell/ui_text.h"

namespace {

// The per-user profile: the list of recent files and the layouts.
constexpr const char* kProfileKey = "\\CurrentUser\\Software\\Kelvara\\Kelvara\\";
// The section that holds the recent files as values "File1", "File2" and so on, newest first.
// BuildMenus reads it and AddRecentFile writes it, so both must number alike.
const std::string kRecentKey = std::string(kProfileKey) + "Recent File List";
} // namespace

// The order of the build calls matters: BuildMenus makes the View menu that the toolbars and panes
// add to, and BuildPanes makes the tree that is rebuilt further down. A new step belongs after
// whatever it reads.
CMainFrame::CMainFrame(CControlDoc& document, const std::string& path)
    : m_document(document), m_path(path), m_io(std::make_unique<CFrameIo>()),
      m_commands(std::make_unique<CFrameCommandTable>(*this, [this] { Customize(); })),
      m_layout(std::make_unique<CFrameLayoutStore>(*this, *m_commands, *m_io, m_panes)),
      m_pump(std::make_unique<CFrameRequestPump>(*this, [this](int timerId) { Tick(timerId); })),
      m_popupPrompts(std::make_unique<CPopupPrompts>(*this)) {
    // From here on Get() returns this frame although it is still being built, so code reached from
    // the steps below can meet members that are not set yet.
    SetMainFrame(this);
    COpenEditorList::Track(COpenEditorList::kMainWindowTitle, this);
    setObjectName("CMainFrame");
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    m_viewArea = new QStackedWidget(this);
    m_view = new CControlView(document, m_viewArea);
    m_viewArea->addWidget(m_view);
    setCentralWidget(m_viewArea);
    m_runtimeHint = new CRuntimeHint(*m_viewArea);
    BuildMenus();
    m_commands->BuildToolbars(*m_viewMenu);
    BuildStatusBar();
    BuildPanes();
    BuildTrayIcon();
    BuildRuntimeMenu();
    InstallLanguageDialog(this);
    InstallWebSettingsDialog(this);
    InstallNubravaSettingsDialog(this);
    InstallComponentSheets(this);
    InstallGaugeSheets(this);
    InstallOperatorDialogs(this);
    InstallDisplayInstrumentDialogs(this);
    InstallTableDialogs(this);
    InstallWaterfallSheet();
    InstallControlDialogs(this);
    InstallHostedComboBoxes();
    SetUpTimerWork();
    BuildApplicationCommands();
    SetAlertIndicator(false);
    UpdateSafeModeIndicator();
    m_tree->Rebuild();
    // After every other menu, so that the commands join the menus of their titles.
    BuildFrameCommands();
    BuildViewCommands();
    m_commands->AddCustomizeButtons();
    // The layout the user left, over the one built above.
    m_layout->Load(kDevelopmentLayout);
    // Placement comes after every pane and toolbar exists, since a saved state can only be applied
    // to widgets that are already there.
    m_layout->RestoreWindowPlacement();

    // Save requests come from any thread; the save runs here, on the GUI thread, or
    // after the file work under way.
    SetMainFrameSaveHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] {
                // The flag is read here, on the GUI thread where the file commands also set it, so
                // it needs no lock. SaveTo sees m_saveRequested when it ends and posts the save
                // again.
                if (m_fileBusy)
                    m_saveRequested = true;
                else
                    FileSave();
            },
            Qt::QueuedConnection);
    });
    SetMainWindowStateHandler([this](EMainWindowState state) { ApplyWindowState(state); });
    SetRuntimeLayoutHandler([this] { SwitchToRuntime(); });
    SetSafeModeIndicatorHandler([this] { UpdateSafeModeIndicator(); });
    ReportSelectionChanges(true);

    // Started last, so that the first timer work finds a frame with all its parts.
    m_pump->Start();
    UpdateTitle();
}

// Takes apart what the constructor hooked into the process. Where another frame has already
// registered itself, the Get() tests leave that frame's waker, selection reports and registration
// alone.
CMainFrame::~CMainFrame() {
    // A frame made in this one's place (a test's next frame) has installed its own waker.
    if (Get() == this) m_pump->StopWaking();
    TearDownTimerWork();
    // The installed handlers capture a bare this; emptying them keeps a later call from reaching a
    // destroyed frame.
    SetMainWindowStateHandler({});
    SetRuntimeLayoutHandler({});
    SetSafeModeIndicatorHandler({});
    SetMainFrameSaveHandler({});
    if (Get() == this) ReportSelectionChanges(false);
    // Override cursors belong to the application rather than to a window, so a blank one would
    // outlive the frame.
    if (m_cursorBlank) QApplication::restoreOverrideCursor();
    // The file work given (the layout, the recent files) ends before the frame does.
    m_io.reset();
    // A frame made in this one's place (a test's next frame) stays the main frame.
    if (Get() == this) SetMainFrame(nullptr);
}

// The pointer starts as null, which is what callers must expect before a frame is registered and
// after it is gone.
CMainFrame* CMainFrame::Get() {
    CMainFrame* frame = nullptr;
    GetMainFrame(frame);
    return frame;
}

IFrameServices* IFrameServices::Get() {
    return CMainFrame::Get();
}

QWidget* IFrameServices::DialogParent() {
    return CMainFrame::Get();
}

// The absolute folder of the open file, or an empty string when there is no frame or the document
// has no path yet. For "/data/plant.ctl" it gives "/data".
QString IFrameServices::DocumentFolder() {
    const IFrameServices* frame = Get();
    if (!frame || frame->PathName().empty()) return {};
    return QFileInfo(QString::fromStdString(frame->PathName())).absolutePath();
}

void CMainFrame::ShowHelpPane() {
    if (QDockWidget* pane = Pane(kHelpPane)) pane->show();
}

// The tree exists only once BuildPanes has run, hence the test for a call that comes earlier.
void CMainFrame::RebuildPageTree() {
    if (m_tree) m_tree->RebuildPageFolder();
}

// The file name with its extension but without its folder: "/data/plant.ctl" gives "plant.ctl".
// The fallback for an unnamed document also serves as the name suggested by Save As.
QString CMainFrame::DocumentTitle() const {
    if (m_path.empty()) return "Untitled";
    return QFileInfo(QString::fromStdString(m_path)).fileName();
}

// Builds the File menu, then fills the recent list from the settings. The recent entries must
// exist before UpdateRecentMenu runs, because it looks each one up by its command id.
void CMainFrame::BuildMenus() {
    m_fileMenu = menuBar()->addMenu(ResourceText(kMenuId, "&File"));
    connect(m_commands->AddCommand(m_fileMenu, kFileNew, "&New", QKeySequence::New), &QAction::triggered,
            this, [this] { FileNew(); });
    connect(m_commands->AddCommand(m_fileMenu, kFileOpen, "&Open...", QKeySequence::Open),
            &QAction::triggered, this, [this] { FileOpen({}); });
    connect(m_commands->AddCommand(m_fileMenu, kFileSave, "&Save", QKeySequence::Save), &QAction::triggered,
            this, [this] { FileSave(); });
    connect(m_commands->AddCommand(m_fileMenu, kFileSaveAs, "Save &As..."), &QAction::triggered, this,
            [this] { FileSaveAs({}); });
    m_recentSeparator = m_fileMenu->addSeparator();
    // A fixed set of entries with consecutive ids from kFileMru1 is made once; later changes of
    // the list only set their texts and hide the unused ones.
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* recent = m_commands->AddCommand(m_fileMenu, kFileMru1 + i, {});
        recent->setObjectName(QString("recentFile%1").arg(i + 1));
        connect(recent, &QAction::triggered, this, [this, i] { OpenRecent(i); });
    }
    m_fileMenu->addSeparator();
    connect(m_commands->AddCommand(m_fileMenu, kLanguages, "&Languages..."), &QAction::triggered, this,
            [this] { m_document.OnEditLanguages(); });
    connect(m_commands->AddCommand(m_fileMenu, kPreferences, "Pre&ferences..."), &QAction::triggered, this,
            [this] { OnPreferences(this); });
    // Exit is an ordinary close, so it passes through closeEvent and its save question.
    connect(m_commands->AddCommand(m_fileMenu, kAppExit, "E&xit"), &QAction::triggered, this,
            &QWidget::close);
    // Read once, as the window is built; written on the I/O thread from then on.
    for (int i = 1; i <= kRecentFileCount; ++i) {
        // Value names count from 1. Empty values are skipped, because AddRecentFile writes empty
        // texts into the places a short list does not use.
        const auto value = CSettingsStore::User().Read(kRecentKey, "File" + std::to_string(i));
        if (value && !value->data.empty()) m_recentFiles << QString::fromStdString(value->data);
    }
    UpdateRecentMenu();
    m_viewMenu = menuBar()->addMenu(ResourceText(kMenuId, "&View"));
    Named(m_viewMenu, kViewMenu, "viewMenu");
}

// Makes four labels: 0 shows command tips, 1 the text from SetStatusPaneText, and 2 and 3 the
// alert and safe mode indicators. Their indexes are used directly elsewhere in the frame.
void CMainFrame::BuildStatusBar() {
    Named(statusBar(), kStatusBar, "statusBar");
    for (int i = 0; i < 4; ++i) {
        m_statusPanes[i] = new QLabel(this);
        m_statusPanes[i]->setObjectName(QString("pane%1").arg(i));
        // The numbers are stretch factors: the first two labels share the spare width 27 to 275,
        // about 9 and 91 percent. The permanent ones stand at the right, where temporary messages
        // do not cover them.
        if (i < 2)
            statusBar()->addWidget(m_statusPanes[i], i == 0 ? 27 : 275);
        else
            statusBar()->addPermanentWidget(m_statusPanes[i]);
    }
    m_statusPanes[2]->setText(ResourceText(0, "ALERT"));
    m_statusPanes[3]->setText(ResourceText(0, "SAFE"));
}

// Puts status tips into the first pane and stops them there. Passed on, QMainWindow would show
// them as a temporary message, which hides the two left panes while it stands. An empty tip clears
// the pane.
bool CMainFrame::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        if (m_statusPanes[0]) m_statusPanes[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// Docks a pane and enters it in m_panes under its id, where Pane() and the layout store find it.
// Null content gets an empty widget. Ids must be unique, as a second pane with the same id would
// replace the first in the map.
QDockWidget* CMainFrame::AddPane(int id, const QString& caption, QWidget* content, Qt::DockWidgetArea area) {
    auto* pane = new QDockWidget(ResourceText(id, caption), this);
    // The saved window layout knows the panes by their object names: they keep their numbers.
    pane->setObjectName(QString::number(id));
    pane->setWidget(content ? content : new QWidget(pane));
    addDockWidget(area, pane);
    m_panes[id] = pane;
    return pane;
}

// Makes the panes with their default places and visibility; the saved layout loaded at the end of
// the constructor may change both. The toggle commands are registered last because they take their
// actions from the finished panes.
void CMainFrame::BuildPanes() {
    QMenu* view = m_viewMenu;
    m_commandAlert = new CCommandAlertBar(this);
    m_tree = new CWorkspaceTree(m_document, this);
    AddPane(kWorkspacePane, "Workspace", m_tree, Qt::RightDockWidgetArea);
    QDockWidget* help = AddPane(kHelpPane, "Help", new CHelpPane(this), Qt::RightDockWidgetArea);
    QDockWidget* commandAlert = AddPane(kCommandAlertPane, "Command / Alert", m_commandAlert, Qt::BottomDockWidgetArea);
    QDockWidget* commMonitor = AddPane(kCommMonitorPane, "Comm Monitor", new CCommMonitorBar(m_document, this), Qt::BottomDockWidgetArea);
    QDockWidget* event = AddPane(kEventPane, "Event / Function", new CEventCodeBar(this), Qt::RightDockWidgetArea);
    QDockWidget* properties = AddPane(kPropertiesPane, "Properties", new CPropertiesBar(this), Qt::RightDockWidgetArea);
    QDockWidget* keyboard = AddPane(kKeyboardPane, "Keyboard", nullptr, Qt::BottomDockWidgetArea);
    QDockWidget* notes = AddPane(kNotesPane, "Notes", nullptr, Qt::BottomDockWidgetArea);
    QDockWidget* watch = AddPane(kWatchPane, "Watch", new CWatchBar(this), Qt::BottomDockWidgetArea);
    // Qt has no auto-hidden panes: those panes stay docked in their tab groups.
    tabifyDockWidget(commandAlert, watch);
    tabifyDockWidget(commandAlert, commMonitor);
    tabifyDockWidget(commandAlert, notes);
    tabifyDockWidget(event, properties);
    keyboard->hide();
    notes->hide();
    watch->hide();
    event->hide();
    properties->hide();
    // Brings this pane to the front of its tab group, where the panes tabbed onto it would
    // otherwise lie on top.
    commandAlert->raise();
    (void)help;
    // The View commands toggle the panes; the Comm Monitor's command id is its own.
    const std::tuple<int, int, const char*> toggles[] = {
        {kWorkspacePane, kWorkspacePane, "workspacePane"},
        {kHelpPane, kHelpPane, "helpPane"},
        {kCommandAlertPane, kCommandAlertPane, "commandAlertPane"},
        {kCommMonitorToggle, kCommMonitorPane, "commMonitorPane"},
        {kEventPane, kEventPane, "eventPane"},
        {kPropertiesPane, kPropertiesPane, "propertiesPane"},
        {kKeyboardPane, kKeyboardPane, "keyboardPane"},
        {kNotesPane, kNotesPane, "notesPane"},
        {kWatchPane, kWatchPane, "watchPane"}};
    // These two also work while the menu bar is hidden (runtime layout, full screen).
    QAction* fullScreen = m_commands->AddCommand(view, kFullScreen, "&Full Screen", Qt::Key_F4);
    connect(fullScreen, &QAction::triggered, this, [this] { ToggleFullScreen(); });
    QAction* runtime = m_commands->AddCommand(view, kSwitchToRuntime, "Switch to Runtime mode");
    connect(runtime, &QAction::triggered, this, [this] {
        if (IsRuntimeMode())
            SwitchToDevelopment();
        else
            SwitchToRuntime();
    });
    addAction(fullScreen);
    addAction(runtime);
    for (const auto& [command, id, name] : toggles) {
        // Qt's own toggle action is used, so its check mark follows the pane even when code or the
        // pane's close button hides it.
        view->addAction(m_commands->Register(command, m_panes[id]->toggleViewAction(), name));
    }
    // Hiding the workspace brings the page view to the front.
    connect(Command(kWorkspacePane), &QAction::triggered, this, [this](bool shown) {
        // The signal is triggered, not toggled: it comes from the command being used, so a direct
        // hide() of the pane does not switch the view.
        if (!shown) ShowPageView(true);
    });
}

// Searches without inserting: indexing the map with an unknown id would leave a null entry behind.
// Callers get null for a pane that was never added.
QDockWidget* CMainFrame::Pane(int id) const {
    const auto found = m_panes.find(id);
    return found == m_panes.end() ? nullptr : found->second;
}

// Builds the popup menu that stands in for the hidden menu bar in the runtime layout, together
// with the shortcut that opens it.
void CMainFrame::BuildRuntimeMenu() {
    m_systemMenu = new QMenu(this);
    m_systemMenu->setObjectName("RuntimeSystemMenu");
    connect(m_systemMenu->addAction(ResourceText(kMenuId, "Full Screen")), &QAction::triggered, this,
            [this] { ToggleFullScreen(); });
    connect(m_systemMenu->addAction(ResourceText(kMenuId, "OnScreen Keyboard")), &QAction::triggered, this,
            [this] {
                QDockWidget* keyboard = Pane(kKeyboardPane);
                // isHidden() tells whether the pane itself was hidden, whereas isVisible() would
                // also be false while its parent window is not shown.
                keyboard->setVisible(keyboard->isHidden());
            });
    connect(m_systemMenu->addAction(ResourceText(kMenuId, "Switch To Development")), &QAction::triggered,
            this, [this] { SwitchToDevelopment(); });
    m_systemMenu->addSeparator();
    // The About command is made with the timers' work below.
    connect(m_systemMenu->addAction(ResourceText(kMenuId, "&About...")), &QAction::triggered, this, [this] {
        if (QAction* about = Command(kAbout)) about->trigger();
    });
    // Application-wide, so the keys reach the menu before the focused page view (which
    // takes a Space as "Do Action") or a page popup window does.
    m_runtimeMenuKeys = new QAction(ResourceText(kMenuId, "Runtime Menu"), this);
    m_runtimeMenuKeys->setObjectName("RuntimeMenuKeys");
    m_runtimeMenuKeys->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Space), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Space)});
    m_runtimeMenuKeys->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_runtimeMenuKeys, &QAction::triggered, this, [this] {
        // The active window may be a page's popup, so the menu opens at that window's top left
        // corner. With no active window the frame itself is used.
        QWidget* window = QApplication::activeWindow();
        ShowRuntimeMenu((window ? window : this)->mapToGlobal(QPoint(0, 0)));
    });
    addAction(m_runtimeMenuKeys);
    UpdateRuntimeMenuKeys();
}

// Text that arrives in runtime is dropped, not kept for the return to development.
void CMainFrame::SetStatusPaneText(const QString& text) {
    if (IsRuntimeMode()) return;
    m_statusPanes[1]->setText(text);
}

const char* const CMainFrame::kRuntimeMenuHint =
    "Runtime layout: Alt+Space, Alt+Shift+Space or a right click on an empty part of the page opens the runtime "
    "menu; its \"Switch To Development\" leaves this layout.";

// Enters the runtime layout. The unsaved-edits mark is taken only when coming from development:
// with edits pending the first call stores true, and a second call while already in runtime leaves
// it, where reading the document's clear flag again would lose it. If no page is shown, the first
// page of the document is.
void CMainFrame::SwitchToRuntime() {
    // A document being read has no edits yet, whatever the flag still says.
    if (m_layout->IsDevelopment())
        m_modifiedBeforeRuntime = !IsDocumentLoading() && m_document.IsModified() != 0;
    m_layout->EnterRuntime(m_document.m_nRuntimeWidth, m_document.m_nRuntimeHeight);
    SetRuntimeMode(true);
    // A read shows its pages itself once the layout is switched.
    if (!IsDocumentLoading() && m_document.GetShownPages().empty() && m_document.GetPageCount() > 0)
        m_document.SetCurrentPageList({m_document.GetPage(0)->GetName()});
    // Every pane and bar is hidden now: the hint goes over the page itself.
    if (!m_systemMenuHidden) m_runtimeHint->ShowText(kRuntimeMenuHint);
    UpdateRuntimeMenuKeys();
    // Lays the window out now instead of at a later event, after the bars and panes have gone.
    layout()->activate();
    UpdateTitle();
}

// Must be called after the runtime mode or m_systemMenuHidden changes. Left enabled in
// development, the application-wide shortcut would take Alt+Space from every window of the
// program.
void CMainFrame::UpdateRuntimeMenuKeys() {
    m_runtimeMenuKeys->setEnabled(IsRuntimeMode() && !m_systemMenuHidden);
}

// Tests the same conditions as the shortcut, so a call from elsewhere cannot open the menu in
// development either. popup() returns at once; the chosen action runs later from the event loop.
void CMainFrame::ShowRuntimeMenu(const QPoint& at) {
    if (!IsRuntimeMode() || m_systemMenuHidden) return;
    m_runtimeHint->hide();
    m_systemMenu->popup(at);
}

// Applies the layout settings of a document just read. A document with a password starts in
// runtime, and SwitchToDevelopment then asks for that password. Full screen is set here without
// storing it as the user's choice, unlike in ToggleFullScreen.
void CMainFrame::ApplyReadDocumentLayout() {
    SetFullScreen(m_document.m_bFullScreen != 0);
    if (!m_document.m_strDocumentPassword.empty()) SwitchToRuntime();
}

// Returns to the development layout; false means the password question was cancelled, and then
// nothing has changed. With no password set it goes straight on.
bool CMainFrame::SwitchToDevelopment() {
    const std::string& password = m_document.m_strDocumentPassword;
    if (!password.empty()) {
        QString prompt = "Please enter password for this file:";
        // A wrong entry asks again with a changed prompt; only a match or a cancel leaves the
        // loop.
        for (;;) {
            CNewValueDlg dialog("Password", prompt, {}, true, this);
            if (dialog.exec() != QDialog::Accepted) return false;
            if (PasswordMatches(dialog.Value().toStdString(), password)) break;
            prompt = "Invalid.  Please enter password for this file:";
        }
    }
    m_layout->LeaveRuntime();
    m_runtimeHint->hide();
    // The mode must be off before the modified flag is set below, as the document is not marked
    // modified in runtime.
    SetRuntimeMode(false);
    // The document's flag stayed clear in runtime; edits made before it are unsaved again.
    if (m_modifiedBeforeRuntime) m_document.SetModifiedFlag(1);
    // The document carries the mark again from here, and SaveModified reads it there once runtime
    // is off.
    m_modifiedBeforeRuntime = false;
    UpdateRuntimeMenuKeys();
    UpdateSafeModeIndicator();
    layout()->activate();
    m_tree->RebuildPageFolder();
    UpdateTitle();
    return true;
}

void CMainFrame::ToggleFullScreen() {
    SetFullScreen(!IsFullScreen());
    // The state is asked for again after the switch, so what is stored is the state reached: 1 for
    // full screen, 0 for a window.
    SetRegistryNumber(IsFullScreen() ? 1 : 0, "FullScreen", "");
}

// Skips only the question: the close still runs through closeEvent, which stops the pump and saves
// the layout. The flag is never cleared here, so it holds for later closes too.
void CMainFrame::CloseWithoutQuestion() {
    m_closeWithoutQuestion = true;
    close();
}

// Uses show() rather than exec(), so the caller is not held up while the box is open. The box
// deletes itself when closed, or goes with the frame as its child.
void CMainFrame::ShowFatalMessage(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, ResourceText(0, "Kelvara"), text, QMessageBox::Ok, this);
    box->setObjectName("FatalMessageBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

// Decides whether the frame may close, then winds it down once. After the first completed close
// m_closed makes further ones do nothing, so Closed is emitted a single time. A Cancel in the save
// question leaves the frame as it was, with the pump still running.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_closed) return;
    if (!m_closeWithoutQuestion && !SaveModified()) {
        event->ignore();
        return;
    }
    m_pump->Stop();
    // Saved while the panes and bars are still in place; the destructor later waits for the file
    // work by resetting m_io.
    SaveLayout(LayoutBase());
    // The pages' popups end with the program: a popup's refusal (its close box only asks the
    // page, or is refused outright) is for the user's close, never the program's.
    for (size_t i = 0; i < m_document.GetPageCount(); ++i)
        if (CPage* page = m_document.GetPage(i)) page->ClosePopup();
    m_closed = true;
    event->accept();
    // The program does not quit when its last window closes, so this signal is what makes main
    // leave the event loop.
    emit Closed();
}

// True means the caller may discard the present document: there was nothing to save, it was saved,
// or the user chose No.
bool CMainFrame::SaveModified() {
    // In runtime the document is never marked modified; only edits made before it count.
    const bool modified = IsRuntimeMode() ? m_modifiedBeforeRuntime : m_document.IsModified() != 0;
    if (!modified) return true;
    QMessageBox question(QMessageBox::Warning, ResourceText(0, "Kelvara"), ResourceText(0, "Save changes to ") + DocumentTitle() + "?",
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    question.setObjectName("SaveQuestion");
    switch (question.exec()) {
    case QMessageBox::Yes:
        // The result of the save is passed on, so a failed write or a cancelled Save As also stops
        // the close, new or open that asked.
        return FileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// Refused while a file is being read or written, or when the save question is cancelled. Clearing
// the path makes the next save ask for a name.
bool CMainFrame::FileNew() {
    if (m_fileBusy || !SaveModified()) return false;
    m_document.OnNewDocument();
    m_modifiedBeforeRuntime = false;
    m_path.clear();
    ApplyAutoPersistTimer();
    m_tree->Rebuild();
    UpdateSafeModeIndicator();
    UpdateTitle();
    return true;
}

// Opens a file, asking for one when the path is empty. The save question comes before the file
// dialog, and cancelling either returns false with the present document still in place.
bool CMainFrame::FileOpen(const QString& path) {
    if (m_fileBusy || !SaveModified()) return false;
    QString file = path;
    if (file.isEmpty()) file = QFileDialog::getOpenFileName(this, "Open", {}, "Kelvara Files (*.ctl)");
    if (file.isEmpty()) return false;
    const std::string name = file.toStdString();
    // The file is read on the I/O thread; the document takes it in here.
    CControlDoc::SDocumentFile contents;
    m_fileBusy = true;
    // The lambda fills a local by reference, which works only because Run returns after the
    // reading is done. GUI events can still arrive meanwhile, which is why m_fileBusy is set
    // first.
    m_io->Run([&] { contents = CControlDoc::ReadDocumentFile(name); });
    std::string error;
    const bool opened = m_document.OnOpenDocument(name, std::move(contents), &error);
    m_modifiedBeforeRuntime = false;
    m_fileBusy = false;
    // After a failure the path is empty, so a later save goes to Save As instead of writing the
    // new, blank document over the file that could not be read.
    m_path = opened ? name : std::string();
    ApplyAutoPersistTimer();
    m_tree->Rebuild();
    UpdateSafeModeIndicator();
    UpdateTitle();
    if (!opened) {
        // The document is new again; what failed is said in a box that holds nothing up.
        auto* box = new QMessageBox(QMessageBox::Warning, ResourceText(0, "Kelvara"), QString::fromStdString(error), QMessageBox::Ok, this);
        box->setObjectName("OpenError");
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return false;
    }
    // Only files that opened get into the recent list.
    AddRecentFile(m_path);
    return true;
}

bool CMainFrame::FileSave() {
    if (m_path.empty()) return FileSaveAs({});
    return SaveTo(m_path);
}

// Writes the document to the path in three steps: editor texts go into their sequences, the
// document is turned into bytes on the GUI thread, and the I/O thread writes them. A failure at
// either of the last two shows a box and returns false.
bool CMainFrame::SaveTo(const std::string& path) {
    if (m_fileBusy) return false;
    {
        // Open sequence editor windows give their texts to their sequences first.
        CSingleLock lock(&m_document.GetConnectionList().GetLock(), true);
        CConnection* local = nullptr;
        // Both the search and the use of the connection happen under the list's lock. The inner
        // scope lets go of it before the bytes are built and written.
        if (m_document.GetConnectionList().FindConnection("Local", local)) local->GetSequenceList().ApplyOpenEditors();
    }
    std::string error;
    std::vector<uint8_t> bytes;
    bool saved = m_document.BuildDocumentBytes(path, bytes, &error);
    if (saved) {
        // The bytes reach the disk on the I/O thread.
        m_fileBusy = true;
        // The write's result replaces that of the build, so saved is true only when both
        // succeeded.
        m_io->Run([&] { saved = CControlDoc::WriteDocumentFile(path, bytes, &error); });
        m_fileBusy = false;
    }
    if (!saved) {
        auto* box = new QMessageBox(QMessageBox::Warning, ResourceText(0, "Kelvara"), QString::fromStdString(error), QMessageBox::Ok, this);
        box->setObjectName("SaveError");
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    } else {
        m_document.SetModifiedFlag(0);
        m_modifiedBeforeRuntime = false;
        // The new name is taken only after a successful write; a failed Save As leaves the
        // document under its earlier name and still marked modified.
        m_path = path;
        AddRecentFile(m_path);
    }
    UpdateTitle();
    if (m_saveRequested) {
        // A script asked for a save while this one was under way: what it changed is saved too.
        m_saveRequested = false;
        // Queued, so the next save starts after this one has returned rather than inside it. As
        // the request is a single flag, several requests during one save lead to one further save.
        QMetaObject::invokeMethod(this, [this] { FileSave(); }, Qt::QueuedConnection);
    }
    return saved;
}

// Asks for a name when none is given; a cancelled dialog returns false, which SaveModified treats
// like Cancel.
bool CMainFrame::FileSaveAs(const QString& path) {
    QString file = path;
    if (file.isEmpty())
        file = QFileDialog::getSaveFileName(this, "Save As",
                                            m_path.empty() ? DocumentTitle() : QString::fromStdString(m_path),
                                            "Kelvara Files (*.ctl)");
    if (file.isEmpty()) return false;
    // Only a name with no suffix gets one: "plant" becomes "plant.ctl", while "plant.v2" stays as
    // it is.
    if (QFileInfo(file).suffix().isEmpty()) file += ".ctl";
    return SaveTo(file.toStdString());
}

// Moves the file to the front of the list: with a, b, c listed, opening b gives b, a, c. Paths are
// made absolute first, so that a relative and a full path to the same file do not make two
// entries.
void CMainFrame::AddRecentFile(const std::string& path) {
    const QString full = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    m_recentFiles.removeAll(full);
    m_recentFiles.prepend(full);
    while (m_recentFiles.size() > kRecentFileCount)
        m_recentFiles.removeLast();
    std::vector<std::string> files;
    for (const QString& file : m_recentFiles)
        files.push_back(file.toStdString());
    // Padded with empty texts to the full count, so that every stored place is overwritten and no
    // old path stays behind a shorter list.
    files.resize(kRecentFileCount);
    // The list is captured by copy, because the task can run on the I/O thread after this function
    // has returned.
    m_io->Post([files] {
        for (size_t i = 0; i < files.size(); ++i)
            CSettingsStore::User().Write(kRecentKey, "File" + std::to_string(i + 1), SSettingValue::Text(files[i]));
    });
    UpdateRecentMenu();
}

// Brings the fixed menu entries into line with the list and hides the separator when the list is
// empty. Call it after each change of m_recentFiles.
void CMainFrame::UpdateRecentMenu() {
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* entry = Command(kFileMru1 + i);
        entry->setVisible(i < m_recentFiles.size());
        // Gives texts such as "&1 /data/plant.ctl", with the number as the menu key. The path is
        // put in last, so a "%1" inside it is not taken for a place marker.
        if (i < m_recentFiles.size()) entry->setText(QString("&%1 %2").arg(i + 1).arg(m_recentFiles[i]));
    }
    m_recentSeparator->setVisible(!m_recentFiles.isEmpty());
}

void CMainFrame::OpenRecent(int index) {
    if (index < m_recentFiles.size()) FileOpen(m_recentFiles[index]);
}
