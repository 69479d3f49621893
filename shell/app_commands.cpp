// The application's commands on the main frame's menus: documents (also in safe mode and
// with the channels' histories), acquire mode, the on-screen keyboard, the symbol-library
// program, help requests, feedback, print set-up; and the notes pane with the quick note.
#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QToolBar>

#include "core/clock.h"
#include "core/main_thread_calls.h"
#include "document/global_accessors.h"
#include "shell/control_app.h"
#include "shell/how_do_i_combo_button.h"
#include "shell/keyboard_bar.h"
#include "shell/frame_view.h"
#include "shell/main_frame.h"
#include "shell/notes_bar.h"
#include "shell/control_id.h"
#include "shell/print_commands.h"
#include "scripting/print_requests.h"
#include "sequences/ui/sequence_grid_view.h"
#include "shell/web_dialogs.h"
#include "shell/ui_text.h"

// Adds to a frame that is already partly built: the panes, the File menu with its recent-files
// separator, the New, Open and Save commands and the Standard toolbar must exist before this runs.
// The order of the calls below sets the order of the menu entries.
void CMainFrame::BuildApplicationCommands() {
    Pane(kNotesPane)->setWidget(new CNotesBar(this));
    Pane(kKeyboardPane)->setWidget(new CKeyboardBar(this));

    // File New and Open leave the view shown first and set the safe-mode flag.
    for (int id : {kFileNew, kFileOpen}) disconnect(Command(id), &QAction::triggered, this, nullptr);
    // Connected after the loop above dropped the frame's earlier connections; otherwise one click
    // would run both the old and the new handler.
    connect(Command(kFileNew), &QAction::triggered, this, [this] { OnFileNew(*this); });
    connect(Command(kFileOpen), &QAction::triggered, this, [this] { OnFileOpen(*this, false, {}); });
    // Creates an action, registers it under its id and places it in the File menu ahead of
    // `before`. Repeated calls with the same `before` keep their call order, so Save with History
    // stands above Save As with History.
    const auto insert = [this](QAction* before, int id, const QString& text) {
        QAction* action =
            m_commands->Register(id, new QAction(ResourceText(kMenuId, text), this), NameFromText(text));
        m_fileMenu->insertAction(before, action);
        return action;
    };
    QAction* save = Command(kFileSave);
    connect(insert(save, kOpenSafeMode, "Open &in Safe Mode..."), &QAction::triggered, this,
            [this] { OnFileOpen(*this, true, {}); });
    connect(insert(m_recentSeparator, kSaveWithHistory, "Save with &History"), &QAction::triggered, this,
            [this] { OnSaveWithHistory(*this, false); });
    connect(insert(m_recentSeparator, kSaveAsWithHistory, "Save As wi&th History..."), &QAction::triggered, this,
            [this] { OnSaveWithHistory(*this, true); });
    m_fileMenu->insertSeparator(m_recentSeparator);
    connect(insert(m_recentSeparator, kEnterAcquireMode, "Switch to Acquire mode"), &QAction::triggered, this,
            [] { OnSwitchToAcquireMode(); });
    // Printing: the sequence view prints its text, otherwise the page view its pages.
    const auto print = [this](int id) {
        // A sequence view takes the command itself. A frame view may decline by returning false,
        // and then, as with other kinds of view, the document's pages are printed.
        if (auto* sequence = qobject_cast<CSequenceGridView*>(ActiveView()))
            sequence->RunCommand(id);
        else if (auto* view = qobject_cast<CFrameView*>(ActiveView()); !view || !view->PrintViewCommand(id))
            RunPagePrintCommand(m_document, id, this);
    };
    QAction* printCommand = insert(m_recentSeparator, kPrintCommand, "&Print...");
    printCommand->setShortcut(QKeySequence::Print);
    connect(printCommand, &QAction::triggered, this, [print] { print(kPrintCommand); });
    connect(insert(m_recentSeparator, kPrintPreviewCommand, "Print Pre&view"), &QAction::triggered, this,
            [print] { print(kPrintPreviewCommand); });
    connect(insert(m_recentSeparator, kPrintSetup, "P&rint Setup..."), &QAction::triggered, this,
            [this] { OnPrintSetup(this); });
    // The direct print has no menu entry.
    QAction* direct = m_commands->Register(
        kPrintDirectCommand, new QAction(ResourceText(kMenuId, "Print Direct"), this), "printDirect");
    connect(direct, &QAction::triggered, this, [print] { print(kPrintDirectCommand); });
    // What scripts ask for: the page view's print commands and the print set-up.
    SetPrintCommandHandler([this](int id) {
        // Unlike the menu's print commands, this does not ask the active view, so a script's print
        // request goes to the pages even while a sequence is shown.
        if (id == kPrintSetup)
            OnPrintSetup(this);
        else
            RunPagePrintCommand(m_document, id, this);
    });
    // The handler above holds `this`, so it must be removed when the frame goes. This lambda
    // captures nothing, because the frame's own part is already destroyed when the signal comes.
    connect(this, &QObject::destroyed, [] { SetPrintCommandHandler({}); });
    // This action is looked up by object name, not created here, so it must already be a child of
    // the frame under that name.
    m_commands->Register(kLeaveAcquireMode, findChild<QAction*>("leaveAcquireMode"), "leaveAcquireMode");
    SetAcquireModeHandler([] { OnSwitchToAcquireMode(); });
    connect(this, &QObject::destroyed, [] { SetAcquireModeHandler({}); });

    // The keyboard toggle sits on the Standard toolbar; it shows its state checked.
    QAction* keyboard = m_commands->Register(
        kKeyboardToggle, new QAction(ResourceText(kMenuId, "On Screen Keyboard"), this), "onScreenKeyboard");
    keyboard->setCheckable(true);
    // Uses triggered, not toggled: the setChecked call in UpdateApplicationCommands emits no
    // triggered signal, so it cannot switch the keyboard again.
    connect(keyboard, &QAction::triggered, this, [this] {
        SetOnScreenKeyboard(ToggledOnScreenKeyboard(GetOnScreenKeyboard()));
        // The click has already flipped the action's own check mark; this sets it again from the
        // stored setting, so the two agree.
        UpdateApplicationCommands();
    });
    Toolbar(kStandardToolbar)->addAction(keyboard);
    // Then the "How do I...?" box.
    Toolbar(kStandardToolbar)
        ->addAction(m_commands->Register(CHowDoIComboButton::kId, new CHowDoIComboButton(this), "howDoI"));

    QMenu* tools = menuBar()->addMenu(ResourceText(kMenuId, "&Tools"));
    tools->setObjectName("ToolsMenu");
    m_commands->AddCommand(tools, kQuickNote, "&Note...");
    // AddCommand has just registered the id, which is why Command finds the action here.
    connect(Command(kQuickNote), &QAction::triggered, this, [this] { AddQuickNote(); });
    connect(m_commands->AddCommand(tools, kSymbolLibrary, "&Pelli Mora..."), &QAction::triggered, this,
            [] { OnSymbolLibrary(); });

    QMenu* help = menuBar()->addMenu(ResourceText(kMenuId, "&Help"));
    help->setObjectName("HelpMenu");
    connect(m_commands->AddCommand(help, kAskUs, "Ask us a &question..."), &QAction::triggered, this,
            [this] { CFeedbackDlg::AskUs(this); });
    connect(m_commands->AddCommand(help, kTellUs, "&Tell us what you think..."), &QAction::triggered, this,
            [this] { CFeedbackDlg::TellUs(this); });
    // The action is created elsewhere. Without it the menu ends after the feedback entries, with
    // no stray separator.
    if (QAction* about = Command(kAbout)) {
        help->addSeparator();
        help->addAction(about);
    }
    // F1 anywhere in the program, dialogs included.
    QAction* request =
        m_commands->Register(kHelpRequest, new QAction(ResourceText(kMenuId, "Help"), this), "helpRequest");
    request->setShortcut(Qt::Key_F1);
    request->setShortcutContext(Qt::ApplicationShortcut);
    connect(request, &QAction::triggered, this, [] { CHelpRequests::WinHelp(); });
    // The action is on no menu or toolbar, and a shortcut works just for actions that belong to a
    // widget, so the frame itself takes it.
    addAction(request);
    // Sets the first enabled and checked states; it comes last because both actions must be
    // registered by now.
    UpdateApplicationCommands();
}

void CMainFrame::UpdateApplicationCommands() {
    Command(kEnterAcquireMode)->setEnabled(CanSwitchToAcquireMode());
    // Bit 0 of the setting means shown: 3 gives a check mark, 2 does not.
    Command(kKeyboardToggle)->setChecked((GetOnScreenKeyboard() & 1) != 0);
}

QString CMainFrame::AddQuickNote() {
    // Taken before the dialog opens, so the note carries the time the user began it, not the time
    // of OK.
    const double opened = GetClockTime();
    CQuickNoteDlg dialog(this);
    // Cancelling adds no note and returns an empty text.
    if (dialog.exec() != QDialog::Accepted) return {};
    const QString text = dialog.Text();
    // The cast guards against the pane holding another widget or none; the text is then returned
    // without being added.
    if (auto* notes = qobject_cast<CNotesBar*>(Pane(kNotesPane)->widget())) notes->AddNote(text, opened);
    return text;
}
