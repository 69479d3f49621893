// The main frame's own commands: quick creation of sequences and channels, jumps to views
// and panes, the debugger, safe mode, the document's settings, the analysis tools, the
// "&Window" menu and the list of keys. Those marked so act only in the development
// layout; the keys of every command also work while the menu bar is hidden.
#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>
#include <climits>
#include <vector>

#include "comm/ui/comm_monitor_bar.h"
#include "core/command_line.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_settings.h"
#include "document/document_state.h"
#include "document/ui/document_settings_dlg.h"
#include "graphs/graph_interaction.h"
#include "graphs/ui/analysis_tools.h"
#include "graphs/ui/graph_interaction_ui.h"
#include "logging/ui/import_dlg.h"
#include "logging/ui/local_logging_dlg.h"
#include "pages/ui/control_view.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/sequence_grid_view.h"
#include "shell/keyboard_map_dlg.h"
#include "shell/main_frame.h"
#include "shell/new_value_dlg.h"
#include "shell/open_editor_list.h"
#include "shell/value_prompt_dlg.h"
#include "shell/workspace_tree.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "shell/ui_text.h"

namespace {

// The connection of the virtual channels, to which no sequence and no channel table belong.
constexpr const char* kVirtualConnection = "V";
// QuickAddChannel uses this one name both for the channel it stores and for the view it then
// opens, so the two must stay the same constant.
constexpr const char* kNewChannelName = "New_Channel";
// The longest auto-save interval whose period in milliseconds a timer can hold.
constexpr uint32_t kLongestAutoPersist = INT_MAX / 1000;

// The pointer starts as null, so a GetDocument that sets nothing reads as no document. Handlers
// and rules call this each time they run instead of capturing a document while the menus are
// built, since the actions stay while documents may change.
CControlDoc* PublishedDocument() {
    CControlDoc* document = nullptr;
    GetDocument(document);
    return document;
}

// Names are compared with IsSameName, the same test wherever a command or its enabling rule asks
// about the virtual connection, so the two agree.
bool DefaultIsVirtual(CControlDoc& document) {
    return IsSameName(document.GetConnectionList().GetDefaultConnectionName(), kVirtualConnection);
}

// The document for a development-layout command on the default connection; null when
// there is none, in the runtime layout, and (after the refusal is shown) when the default
// connection is the virtual one.
CControlDoc* DocumentForDefaultConnection(const char* virtualRefusal) {
    CControlDoc* document = PublishedDocument();
    // This test comes before the virtual one, so the runtime layout and a missing document end the
    // command silently; the refusal is only for a user who could otherwise have gone on.
    if (IsRuntimeMode() || !document) return nullptr;
    if (!DefaultIsVirtual(*document)) return document;
    AlertMessageBox(virtualRefusal, "", 0);
    return nullptr;
}

// Runs the action on the default connection under the document lock and then the
// connection's lock; nothing when there is none.
void OnDefaultConnection(CControlDoc& document, const std::function<void(CConnection&)>& action) {
    CConnectionList& connections = document.GetConnectionList();
    // Held from the lookup until the action has returned, so the connection pointer is found and
    // used under one lock. The locks are released in reverse order, the connection's first. Other
    // code that needs both must take them in this order too, or two threads could block each
    // other.
    CSingleLock documentLock(&connections.GetLock(), true);
    CConnection* connection = nullptr;
    // A default name that matches no connection ends the call without a message, and the action
    // never runs.
    if (!connections.FindConnection(connections.GetDefaultConnectionName(), connection)) return;
    CSingleLock connectionLock(&connection->GetLock(), true);
    action(*connection);
}

// The debugged sequence's name, empty when none is debugged (or there is no document).
std::string DebuggedSequence() {
    CControlDoc* document = PublishedDocument();
    return document ? document->GetDebugSequence() : std::string();
}

// Runs the action on the "Local" connection with the debugged sequence's name.
void OnDebugged(const std::function<void(CConnection&, const std::string&)>& action) {
    // A copy of the name is taken first, so the action keeps a valid name even when what it does
    // ends the debugging.
    const std::string sequence = DebuggedSequence();
    if (sequence.empty()) return;
    ActOnLocal([&](CConnection& local) { action(local, sequence); });
}

// One analysis command: the id serves both as the action's id and as the argument that tells
// RunAnalysisTool which tool to run.
struct SAnalysisTool {
    int command;
    const char* text;
};

// In menu order.
constexpr SAnalysisTool kAnalysisTools[] = {
    {frame_ids::kGeneralStatistics, "&General Statistics..."},
    {frame_ids::kCurveFitting, "&Curve Fitting..."},
    {frame_ids::kInterpolate, "&Interpolate..."},
    {frame_ids::kCorrelate, "Co&rrelate..."},
    {frame_ids::kConvolve, "Con&volve..."},
    {frame_ids::kFft, "&FFT..."},
    {frame_ids::kHistogram, "&Histogram..."},
    {frame_ids::kPercentile, "&Percentile..."},
};

} // namespace

// Needs the command table, the frame's toolbars and the Languages command to be there already.
// Without a toolbar its buttons are left out, and without Languages the new File entries stay
// where AddCommand put them; neither case is reported.
void CMainFrame::BuildFrameCommands() {
    // Each command's keys work with the menu bar hidden too.
    const auto add = [this](QMenu* menu, int id, const QString& text, const QKeySequence& key,
                            const std::function<void()>& run) {
        QAction* action = m_commands->AddCommand(menu, id, text, key);
        // The connection keeps its own copy of `run`, so handlers may be temporaries. With the
        // frame as context, Qt drops the connection when the frame goes.
        connect(action, &QAction::triggered, this, run);
        // Qt offers a shortcut only through visible widgets that hold its action, so a hidden menu
        // bar would silence the key. Adding the action to the frame as well keeps it working; a
        // command without a key has no need of it.
        if (!key.isEmpty()) addAction(action);
        return action;
    };
    // The rules are kept in the table and run again and again, so they may capture only what lives
    // as long as the actions, never a local of this method by reference.
    const auto enabledWhen = [this](QAction* action, std::function<bool()> rule) {
        m_commands->EnabledWhen(action, std::move(rule));
    };

    // File.
    QMenu* file = m_commands->TopMenu("&File");
    // The anchor for the File entries below; it may be null.
    QAction* languages = Command(kLanguages);
    const auto fileEntry = [&](int id, const QString& text, const std::function<void()>& run) {
        QAction* action = add(file, id, text, {}, run);
        // Each entry is taken out and put back directly before Languages. As the anchor never
        // moves, entries keep the order of the calls: Import, Local Logging, Document Settings,
        // Change Password, then the web submenu, then Languages.
        if (languages) {
            file->removeAction(action);
            file->insertAction(languages, action);
        }
        return action;
    };
    fileEntry(kImportTextFile, "&Import from Text File...", [this] { ImportTextFile(); });
    fileEntry(kLocalLogging, "Local Conditional Lo&gging...", [this] {
        // The command has no enabling rule, so the layout is tested when it runs: in the runtime
        // layout the entry can be chosen but does nothing.
        if (!IsRuntimeMode()) RunLocalLoggingCommand(this);
    });
    fileEntry(kDocumentSettings, "&Document Settings...", [] {
        if (CControlDoc* document = PublishedDocument()) document->OnDocumentSettings();
    });
    fileEntry(kChangePassword, "Change &Password...", [this] { ChangeDocumentPassword(); });
    // A submenu is not a command and does not pass through AddCommand, so its title is looked up
    // for the language pack here.
    QMenu* web = new QMenu(ResourceText(kMenuId, "&Real-time Web"), file);
    if (languages)
        file->insertMenu(languages, web);
    else
        file->addMenu(web);
    add(web, kWebSettings, "&Settings...", {}, [] {
        CControlDoc* document = PublishedDocument();
        // The document is marked as modified only when EditSettings returns true; the null test
        // must stay first.
        if (document && document->GetNubravaObject().EditSettings()) document->SetModifiedFlag(1);
    });
    add(web, kWebConnect, "&Connect...", {}, [] {
        if (CControlDoc* document = PublishedDocument()) {
            document->GetNubravaObject().ShowConnectWindow();
            document->SetModifiedFlag(1);
        }
    });

    // View: the comm monitor's send line, beside the command line.
    QMenu* view = m_commands->TopMenu("&View");
    add(view, kGotoCommMonitor, "Goto Comm Monitor", QKeySequence(Qt::CTRL | Qt::Key_F2), [this] {
        // The pane must exist, since it is dereferenced unchecked. Only its content is tested: the
        // cast gives null for a widget of another class, and the command then does nothing.
        if (auto* monitor = qobject_cast<CCommMonitorBar*>(Pane(kCommMonitorPane)->widget())) monitor->ShowAndFocus();
    });

    // Quick.
    QMenu* quick = m_commands->TopMenu("&Quick");
    // Unlike the two commands below, this one has no rule against the virtual connection, because
    // a channel, unlike a sequence, may be added there.
    add(quick, kQuickAddChannel, "Quick Add Channel", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        [this] { QuickAddChannel(); });
    // The rule repeats the tests of DocumentForDefaultConnection, yet the handler makes them
    // again: states are refreshed only now and then, so an enabled entry may be out of date when
    // it is triggered.
    enabledWhen(add(quick, kQuickAddSequence, "Quick Add Sequence", {}, [this] { QuickAddSequence(); }), [] {
        CControlDoc* document = PublishedDocument();
        return !IsRuntimeMode() && document && !DefaultIsVirtual(*document);
    });
    // Here a missing document leaves the entry enabled, in contrast to the rule above;
    // GotoChannelTable then returns without a message.
    enabledWhen(add(quick, kGotoChannelTable, "&Goto Channel Table", {}, [this] { GotoChannelTable(); }), [] {
        CControlDoc* document = PublishedDocument();
        return !IsRuntimeMode() && (!document || !DefaultIsVirtual(*document));
    });
    quick->addSeparator();
    add(quick, kGotoWorkspace, "Goto &Workspace", {}, [this] { GotoWorkspace(); });
    add(quick, kGotoPageView, "Goto &Page View", {}, [this] { ShowPageView(true); });
    quick->addSeparator();
    add(quick, kAutoPersistCommand, "Set Auto Persistence Timer", {}, [this] { SetAutoPersistTimer(); });

    // Graphs: the focused graph's commands (also "&Quick"'s Add Trace), through the page view.
    const auto graphCommand = [&](QMenu* menu, int id, const char* text, const QKeySequence& key = {}) {
        QAction* action = add(menu, id, text, key, [id] { RunGraphCommand(id); });
        // UpdateGraphCommandAction below is handed just the action and the document, so the id
        // travels with the action. Set it before the rule can run.
        action->setData(id);
        enabledWhen(action, [action] {
            // This call sets the action's state itself. The rule then returns the state it finds,
            // so the table's own enabling agrees with it instead of overriding it.
            UpdateGraphCommandAction(*action, PublishedDocument());
            return action->isEnabled();
        });
    };
    quick->addSeparator();
    graphCommand(quick, graph_ui::kQuickAddTraceItem.id, graph_ui::kQuickAddTraceItem.text,
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    QMenu* graphs = m_commands->TopMenu("&Graphs");
    // A stack of the menus being filled, with the innermost last. A submenu marker pushes, an end
    // marker pops, and other items go to the last one. The markers must balance: one end too many
    // would remove Graphs itself and leave nothing to add to.
    std::vector<QMenu*> open{graphs};
    for (const graph_ui::SMenuItem& item : graph_ui::MainGraphsMenu()) {
        switch (item.id) {
        case graph_ui::kSubmenu: open.push_back(open.back()->addMenu(ResourceText(kMenuId, item.text))); break;
        case graph_ui::kEndSubmenu: open.pop_back(); break;
        case graph_ui::kSeparator: open.back()->addSeparator(); break;
        // Whatever is not one of the three markers counts as a command, so no graph command may
        // share a marker's value.
        default: graphCommand(open.back(), item.id, item.text); break;
        }
    }
    // TopMenu covers only Graphs itself. The search is recursive and so reaches nested submenus,
    // but it must follow the loop, once they have all been made.
    for (QMenu* menu : graphs->findChildren<QMenu*>())
        m_commands->UpdateStatesOnShow(*menu);

    // Debug.
    QMenu* debug = m_commands->TopMenu("&Debug");
    // Null when the toolbar has not been built; the commands are then in the menu only.
    QToolBar* debugBar = Toolbar(kDebugToolbar);
    const auto debugCommand = [&](int id, const QString& text, const QKeySequence& key,
                                  const std::function<void()>& run) {
        QAction* action = add(debug, id, text, key, run);
        enabledWhen(action, [] { return IsDebuggingSequence(); });
        if (debugBar) debugBar->addAction(action);
    };
    debugCommand(kDebugContinue, "Co&ntinue", QKeySequence(Qt::SHIFT | Qt::Key_F5), [this] { DebugContinue(); });
    debugCommand(kStepInto, "Step &Into", QKeySequence(Qt::Key_F11), [this] { DebugStep(1); });
    debugCommand(kStepOver, "S&tep Over", QKeySequence(Qt::Key_F10), [this] { DebugStep(3); });
    debugCommand(kStepOut, "Step &Out", QKeySequence(Qt::SHIFT | Qt::Key_F11), [this] { DebugStep(2); });
    debugCommand(kDisplayCurrentLine, "&Display Current Line", QKeySequence(Qt::Key_F8),
                 [this] { DisplayCurrentLine(); });
    debugCommand(kDebugStop, "Sto&p", {}, [this] { DebugStop(); });
    debugCommand(kDebugRestart, "&Restart", {}, [this] { DebugRestart(); });
    debug->addSeparator();
    enabledWhen(add(debug, kClearBreakpoints, "C&lear all Breakpoints", {},
                    [] {
                        if (CControlDoc* document = PublishedDocument()) document->ClearBreakpoints();
                    }),
                [] {
                    CControlDoc* document = PublishedDocument();
                    return document && document->GetBreakpointCount() > 0;
                });
    // Enabled only while at least one sequence is still uncompiled, so the entry turns grey once
    // the work is done.
    enabledWhen(add(debug, kCompileAll, "Compile &All Sequences", QKeySequence(Qt::SHIFT | Qt::Key_F7),
                    [] {
                        if (CControlDoc* document = PublishedDocument()) document->GetConnectionList().CompileAllSequences();
                    }),
                [] {
                    CControlDoc* document = PublishedDocument();
                    return document && !document->GetConnectionList().AllSequencesCompiled();
                });

    // Tools: devices and safe mode.
    QMenu* tools = m_commands->TopMenu("&Tools");
    add(tools, kDeviceConfiguration, "&Device Configuration...", {}, [] {
        CControlDoc* document = PublishedDocument();
        if (document && !IsRuntimeMode()) document->GetDataAcquire().ConfigureDevice();
    });
    add(tools, kDeleteCommDevice, "Delete Comm Device...", {}, [this] { DeleteCommDevice(); });
    tools->addSeparator();
    // This rule and the next are opposites, so after each update exactly one of the two entries is
    // enabled.
    enabledWhen(add(tools, kEnterSafeMode, "Switch to Safe &Mode", {},
                    [] {
                        if (CControlDoc* document = PublishedDocument()) document->EnterSafeMode();
                    }),
                [] { return !IsSafeMode(); });
    enabledWhen(add(tools, kLeaveSafeMode, "&Leave Safe Mode", {},
                    [] {
                        if (CControlDoc* document = PublishedDocument()) document->LeaveSafeMode();
                    }),
                [] { return IsSafeMode(); });

    // Analysis.
    QMenu* analysis = m_commands->TopMenu("Anal&ysis");
    QToolBar* analysisBar = Toolbar(kAnalysisToolbar);
    // The table's order makes the menu, not the ids: Correlate (33042) comes before Convolve
    // (33041), so counting up through the ids would swap them.
    for (const SAnalysisTool& tool : kAnalysisTools) {
        QAction* action = add(analysis, tool.command, tool.text, {}, [command = tool.command] {
            if (!IsRuntimeMode()) RunAnalysisTool(command);
        });
        if (analysisBar) analysisBar->addAction(action);
    }

    // Window: the open windows, the main one among them.
    m_windowMenu = m_commands->TopMenu("&Window");
    const auto severalWindows = [] { return COpenEditorList::EnableIfSeveral(); };
    enabledWhen(add(m_windowMenu, kNextWindow, "Ne&xt", {}, [] { COpenEditorList::NextWindow(); }), severalWindows);
    enabledWhen(add(m_windowMenu, kPreviousWindow, "Pre&vious", {}, [] { COpenEditorList::ActivateLast(); }),
                severalWindows);
    m_windowMenu->addSeparator();
    // The list of windows is renewed each time the menu opens, so windows need not report to the
    // menu when they open or close.
    connect(m_windowMenu, &QMenu::aboutToShow, this, [this] { COpenEditorList::UpdateWindowMenu(m_windowMenu); });

    // Help.
    QMenu* help = m_commands->TopMenu("&Help");
    add(help, kKeyboardShortcuts, "&Keyboard Shortcuts", {}, [this] { ShowKeyboardShortcuts(); });
    help->addSeparator();
    for (const auto& [id, text] :
         {std::pair{kFeatureRequest, "Feature Request..."}, std::pair{kComments, "Comments..."},
          std::pair{kBugReport, "Bug Report..."}})
        add(help, id, text, {}, [] {});
    // New actions start out enabled in Qt. Running the rules once now keeps keys such as F10 from
    // acting before the first menu opening or status tick.
    UpdateCommandStates();
}

// The cursor is applied on every timer passed in, but the rules run only on the status timer,
// which bounds how long a state can be out of date.
void CMainFrame::TickFrameCommands(int timerId) {
    ApplyCursor();
    if (timerId == kStatusTimer) UpdateCommandStates();
}

// --- Quick creation and jumps -----------------------------------------------------------

void CMainFrame::QuickAddSequence() {
    // The refusal comes before the prompt, so nobody types a name that could not be used.
    CControlDoc* document = DocumentForDefaultConnection("Can't add Sequence to Virtual Channels");
    if (!document) return;
    CNewValueDlg prompt({}, "Enter Sequence Name:", {}, false, this);
    if (prompt.exec() != QDialog::Accepted) return;
    // Trimmed before the test, so " Mix1 " is accepted as "Mix1", while a space inside the name is
    // still left for IsValidName to judge.
    const std::string name = TrimWhiteSpace(prompt.Value().toStdString());
    if (!IsValidName(name)) {
        AlertMessageBox(ResourceText(0, "The Sequence name: '") + name +
                            "' is invalid.  The Sequence name must start with a letter and only contain letters, "
                            "numbers, or the underscore '_'.  Spaces are not allowed.",
                        "", 0);
        return;
    }
    // Catches an empty name that passed IsValidName and ends quietly, before a lock is taken.
    if (name.empty()) return;
    // The locks are taken only once the prompt has closed; held earlier, they would block other
    // threads for as long as the user thinks.
    OnDefaultConnection(*document, [&](CConnection& connection) {
        CSequenceList& sequences = connection.GetSequenceList();
        // When the sequence is not added, the tree and the open views are left as they are.
        if (!sequences.AddSequence(name)) return;
        sequences.QueueTreeUpdate();
        sequences.OpenSequence(name);
    });
}

void CMainFrame::ChangeDocumentPassword() {
    CControlDoc* document = PublishedDocument();
    if (!document) return;
    // A failed change shows its message and asks again with a new dialog. The loop ends only when
    // the user cancels or the change succeeds.
    for (;;) {
        CDocPasswordDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted) return;
        std::string message;
        // The leading :: is needed: inside this method the plain name finds the member without
        // parameters, which hides the free function.
        const bool changed = ::ChangeDocumentPassword(dialog.Row(), document->m_strDocumentPassword, message);
        QMessageBox box(QMessageBox::NoIcon, "Kelvara", QString::fromStdString(message), QMessageBox::Ok, this);
        box.setObjectName("PasswordMessage");
        box.exec();
        if (changed) {
            document->SetModifiedFlag(1);
            return;
        }
    }
}

void CMainFrame::GotoChannelTable() {
    CControlDoc* document = DocumentForDefaultConnection("There is no channel grid for Virtual Channels");
    if (!document) return;
    OnDefaultConnection(*document, [](CConnection& connection) { connection.GetChannelList().OpenView(); });
}

void CMainFrame::QuickAddChannel() {
    if (IsRuntimeMode()) return;
    CControlDoc* document = PublishedDocument();
    if (!document) return;
    OnDefaultConnection(*document, [](CConnection& connection) {
        CChannel channel;
        channel.Name = kNewChannelName;
        CChannelList& channels = connection.GetChannelList();
        // The name is fixed, so a second use passes the same name again with otherwise default
        // fields; AddOrUpdateChannel decides what becomes of a channel already there.
        channels.AddOrUpdateChannel(channel, connection.GetName());
        channels.QueueTreeUpdate();
        channels.OpenChannelView(kNewChannelName);
    });
}

void CMainFrame::ShowKeyboardShortcuts() {
    if (IsRuntimeMode()) return;
    CKeyboardMapDlg dialog(*this);
    dialog.exec();
}

void CMainFrame::GotoWorkspace() {
    if (IsRuntimeMode()) return;
    QDockWidget* workspace = Pane(kWorkspacePane);
    workspace->show();
    // show() opens a closed pane but can leave it behind others in the same tab group; raise()
    // brings it forward, so the tree that gets the keys can be seen.
    workspace->raise();
    m_tree->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::ImportTextFile() {
    if (IsRuntimeMode()) return;
    const QString path = QFileDialog::getOpenFileName(this, "Open");
    // An empty path means that the file dialog was cancelled.
    if (!path.isEmpty()) RunTextImport(path, this);
}

void CMainFrame::SetAutoPersistTimer() {
    CControlDoc* document = PublishedDocument();
    // The view is required before asking, because ApplyAutoPersistTimer could not start a timer
    // without it.
    if (!document || !m_view) return;
    CValuePromptDlg prompt(this);
    prompt.SetPrompt("Auto save interval (secs), 0 to stop:");
    prompt.SetValue(document->m_nAutoPersist);
    if (prompt.exec() != QDialog::Accepted) return;
    // Whole seconds; below one second (or negative) stops the timer, and the longest
    // interval is the one whose period a timer can hold.
    const double seconds = prompt.Value();
    uint32_t interval = 0;
    // The upper limit is tested first because converting a double too large for the integer type
    // is undefined. So 59.9 gives 59, 0.5 and -3 give 0, and 1e9 gives 2147483.
    if (seconds >= kLongestAutoPersist)
        interval = kLongestAutoPersist;
    else if (seconds >= 1)
        interval = static_cast<uint32_t>(seconds);
    document->m_nAutoPersist = interval;
    ApplyAutoPersistTimer();
}

void CMainFrame::ApplyAutoPersistTimer() {
    CControlDoc* document = PublishedDocument();
    if (!document || !m_view) return;
    // Limited again because the document's value need not have come through the prompt. For
    // 5000000 the limit gives 2147483, whose period of 2147483000 still fits an int, while 5000000
    // * 1000 would overflow.
    const uint32_t interval = std::min(document->m_nAutoPersist, kLongestAutoPersist);
    m_view->SetAutoPersistPeriod(static_cast<int>(interval) * 1000);
}

void CMainFrame::DeleteCommDevice() {
    // Tested here and not in an enabling rule, so the entry stays available and tells the user
    // what is needed.
    if (!IsSafeMode()) {
        AlertMessageBox(ResourceText(0, "You must be in safe mode to delete a device. "), "", 0);
        return;
    }
    if (CControlDoc* document = PublishedDocument()) document->GetDataAcquire().GetDeviceList().DeleteDeviceDialog();
}

// --- The debugger -------------------------------------------------------------------------

bool CMainFrame::IsDebuggingSequence() {
    return !DebuggedSequence().empty();
}

void CMainFrame::DebugContinue() {
    OnDebugged([](CConnection& local, const std::string& sequence) { local.ResumeSequence(sequence); });
}

// The code is 1 for into, 2 for out and 3 for over, as the Debug menu passes it, so its entries
// Into, Over, Out send 1, 3, 2.
void CMainFrame::DebugStep(int code) {
    // The sequence view shown takes its steps itself, and follows the run into other code.
    if (CSequenceGridView* view = ShownSequenceView()) {
        view->Step(code);
        return;
    }
    // With no sequence view shown, the code is set directly as the debug state of the debugged
    // sequence, and no view follows the run.
    OnDebugged([code](CConnection& local, const std::string& sequence) {
        local.SetSequenceDebugState(sequence, code);
    });
}

void CMainFrame::DisplayCurrentLine() {
    CControlDoc* document = PublishedDocument();
    if (!document || DebuggedSequence().empty()) return;
    std::string function;
    int32_t line = 0;
    // What opens is the function the run stands in, which may differ from the debugged sequence.
    // Without a known position nothing opens.
    if (!document->GetDebugPosition(function, line)) return;
    ActOnLocal([&](CConnection& local) {
        // This action reaches into the connection's sequence list itself, so it holds the
        // connection's lock, as OnDefaultConnection does for its actions.
        CSingleLock lock(&local.GetLock(), true);
        local.GetSequenceList().OpenSequence(function);
    });
}

void CMainFrame::DebugStop() {
    OnDebugged([](CConnection& local, const std::string& sequence) { local.StopSequence(sequence); });
}

void CMainFrame::DebugRestart() {
    // Stop and start share the one name OnDebugged copied beforehand. Asking for the debugged
    // sequence again between them could give an empty name, and nothing would start.
    OnDebugged([](CConnection& local, const std::string& sequence) {
        local.StopSequence(sequence);
        local.StartSequence(sequence);
    });
}
