// The main frame's own commands as a user meets them: the prompts and messages they show,
// what they add to the document, the debugger on a paused sequence, safe mode, the
// auto-save timer, the hidden mouse pointer and the list of keys.
#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QTableWidget>
#include <QTimer>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <map>
#include <set>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "comm/ui/comm_monitor_bar.h"
#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "document/connection.h"
#include "document/document_state.h"
#include "pages/ui/control_view.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/frame_view.h"
#include "shell/keyboard_map_dlg.h"
#include "shell/value_prompt_dlg.h"
#include "shell/workspace_tree.h"
#include "tests/sequences/pause_lines.h"
#include "tests/shell/dialog_driver.h"

namespace {

// The view's automatic save period while its timer runs, else 0.
int AutoSavePeriod(const CControlView& view) {
    // A stopped QTimer keeps its interval, so the active check is what makes a halted timer read
    // as 0. A view with no such timer reads as 0 as well.
    const auto* timer = FindControl<QTimer>(&view, CControlView::kAutoSaveTimer);
    return timer && timer->isActive() ? timer->interval() : 0;
}

// Fixture for tests that go through the frame's commands. The prompts are modal, so a test arms
// its drivers (Answer, TakeMessage) first and only then triggers the command, which does not
// return until the dialog is closed.
class FrameCommandTest : public ShellTest {
protected:
    void TearDown() override {
        // A test that fails halfway can leave its sequence running or paused at a breakpoint, so
        // the sequences are stopped while the document and the frame are still there.
        ActOnLocal([](CConnection& local) { local.GetSequenceList().StopAll(); });
        // Safe mode and the hidden pointer are not held by the frame, so without these resets they
        // would carry over into the next test.
        SetSafeMode(false);
        SetCursorHidden(false);
        // The cursor flag reaches the application's pointer only on this tick, so the tick follows
        // the reset and comes before the base class tears down.
        m_frame->Tick(CMainFrame::kTitleTimer);
        ShellTest::TearDown();
    }

    // Closes the next message box and keeps its text; expect none with Cancel.
    std::shared_ptr<SModalDriver> TakeMessage(std::string& text) {
        // The handler writes through a reference after this method has returned, so the caller's
        // string must outlive the driver. A box that is not expected leaves the string as it was.
        return WhenModal("AlertMessage", [&text](QWidget* box) {
            text = qobject_cast<QMessageBox*>(box)->text().toStdString();
            qobject_cast<QDialog*>(box)->accept();
        });
    }

    // Types the text into the next prompt of that name (its box of that name) and OKs it.
    static std::shared_ptr<SModalDriver> Answer(const QString& prompt, const QString& box, const QString& text) {
        // Box name and text are captured by value because the handler runs later, when the
        // arguments of Answer may be gone.
        return WhenModal(prompt, [box, text](QWidget* dialog) {
            dialog->findChild<QLineEdit*>(box)->setText(text);
            qobject_cast<QDialog*>(dialog)->accept();
        });
    }

    // The quick-add commands and the channel table work on the default connection, so this chooses
    // what they act on.
    void SetDefaultConnection(const std::string& name) { m_document.GetConnectionList().SetDefaultConnection(name); }

    // The names are copied inside the callback, so the caller can compare them later without
    // touching the live list. They keep the order of the list.
    std::vector<std::string> LocalSequenceNames() {
        std::vector<std::string> names;
        ActOnLocal([&](CConnection& local) {
            for (const auto& sequence : local.GetSequenceList().GetSequences())
                names.push_back(sequence->GetName());
        });
        return names;
    }

    // The states are brought up to date first, since an action would otherwise still show the
    // state of an earlier refresh. This matters for triggers too: Qt ignores trigger() on a
    // disabled action.
    bool Enabled(int command) {
        m_frame->UpdateCommandStates();
        return m_frame->Command(command)->isEnabled();
    }
};

// The rows share one document, so each one expects what the earlier rows left: seq_1 is added by
// the first, and the later names must leave the list unchanged.
TEST_F(FrameCommandTest, QuickAddSequenceTrimsAndChecksTheName) {
    struct SCase {
        const char* typed;
        const char* message; // empty: none
        std::vector<std::string> sequences;
    };
    // The tail starts with the closing quote of the name. For "1seq" the row's "The Sequence name:
    // '1seq" is joined to it and gives the whole message.
    const std::string invalid = "' is invalid.  The Sequence name must start with a letter and only contain letters, "
                                "numbers, or the underscore '_'.  Spaces are not allowed.";
    // Outer blanks are trimmed before the check, so "  seq_1  " is accepted, while the blank
    // inside "my seq" is refused. A name of blanks alone trims to nothing and ends without a
    // sequence or a message.
    const SCase cases[] = {
        {"  seq_1  ", "", {"seq_1"}},
        {"1seq", "The Sequence name: '1seq", {"seq_1"}},
        {"my seq", "The Sequence name: 'my seq", {"seq_1"}},
        {"   ", "", {"seq_1"}},
    };
    ASSERT_TRUE(Enabled(CMainFrame::kQuickAddSequence));
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.typed);
        std::string message;
        auto prompt = Answer("CNewValueDlg", "value", test.typed);
        // Armed before the trigger as well, because the message appears while trigger() is still
        // running.
        auto box = TakeMessage(message);
        m_frame->Command(CMainFrame::kQuickAddSequence)->trigger();
        EXPECT_TRUE(prompt->done);
        // A row without a message leaves its driver waiting. Cancelled here, it cannot take a box
        // that belongs to a later row.
        if (!*test.message) box->Cancel();
        EXPECT_EQ(message, *test.message ? test.message + invalid : std::string());
        EXPECT_EQ(LocalSequenceNames(), test.sequences);
    }

    // Onto the virtual channels no sequence goes, and nothing is asked.
    SetDefaultConnection("V");
    // Both commands are disabled here, so the methods are called directly below: a trigger would
    // do nothing and would not reach their own checks.
    EXPECT_FALSE(Enabled(CMainFrame::kQuickAddSequence));
    EXPECT_FALSE(Enabled(CMainFrame::kGotoChannelTable));
    std::string message;
    auto prompt = Answer("CNewValueDlg", "value", "other");
    auto box = TakeMessage(message);
    m_frame->QuickAddSequence();
    prompt->Cancel();
    // The driver was armed before the call and has not run, which shows that the refusal comes
    // before the prompt.
    EXPECT_FALSE(prompt->done);
    EXPECT_EQ(message, "Can't add Sequence to Virtual Channels");
    box = TakeMessage(message);
    m_frame->GotoChannelTable();
    EXPECT_EQ(message, "There is no channel grid for Virtual Channels");
    EXPECT_EQ(LocalSequenceNames(), std::vector<std::string>{"seq_1"});
}

TEST_F(FrameCommandTest, QuickAddChannelTwiceLeavesOneDefaultChannel) {
    CChannelList* channels = nullptr;
    // The pointer is used after the callback ends. That holds as long as the Local connection
    // stays in the document for the whole test.
    ActOnLocal([&](CConnection& local) { channels = &local.GetChannelList(); });
    ASSERT_NE(channels, nullptr);
    const size_t before = channels->GetCount();
    QAction* add = m_frame->Command(CMainFrame::kQuickAddChannel);
    EXPECT_EQ(add->shortcut(), QKeySequence("Ctrl+Shift+C"));
    add->trigger();
    ASSERT_EQ(channels->GetCount(), before + 1);
    CChannel* channel = channels->FindByName("New_Channel");
    ASSERT_NE(channel, nullptr);
    // Two fields are moved off their defaults so that the second add has something to reset. The
    // count alone would not tell a reset channel from an untouched one.
    channel->strGroup = "Tanks";
    channel->Timing = 5;
    add->trigger();
    EXPECT_EQ(channels->GetCount(), before + 1);
    CChannel defaults;
    // The fields are read through the pointer found before the second add, so the test relies on
    // the existing channel being overwritten in place.
    EXPECT_EQ(channel->strGroup, defaults.strGroup);
    EXPECT_EQ(channel->Timing, defaults.Timing);
}

TEST_F(FrameCommandTest, TheRuntimeLayoutKeepsOnlyThePageViewAndTheAutoSaveCommands) {
    CChannelList* channels = nullptr;
    ActOnLocal([&](CConnection& local) { channels = &local.GetChannelList(); });
    const size_t before = channels->GetCount();
    CFrameView* other = nullptr;
    // A plain frame view stands in for view 9, and the factory keeps its address so that the test
    // can tell when it is the active one.
    const CStandInViews standIn({9}, [&](int) -> CStandInViews::Factory {
        return [&](CControlDoc&) { return other = new CFrameView; };
    });
    ASSERT_EQ(m_frame->SwitchView(9, "Local"), 1);
    m_frame->SwitchToRuntime();
    // In the runtime layout this trigger must have no effect, which the unchanged channel count
    // shows.
    m_frame->Command(CMainFrame::kQuickAddChannel)->trigger();
    EXPECT_EQ(channels->GetCount(), before);
    ASSERT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(other));
    EXPECT_TRUE(Enabled(CMainFrame::kGotoPageView));
    m_frame->Command(CMainFrame::kGotoPageView)->trigger();
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->findChild<CControlView*>()));
    // The auto-save command still works after the switch: it opens its prompt and stores the 3
    // typed there.
    auto prompt = Answer("CValuePromptDlg", "value", "3");
    m_frame->Command(CMainFrame::kAutoPersistCommand)->trigger();
    EXPECT_TRUE(prompt->done);
    EXPECT_EQ(m_document.m_nAutoPersist, 3u);
}

TEST_F(FrameCommandTest, TheAutoSaveIntervalIsWholeSecondsAndZeroStopsTheTimer) {
    struct SCase {
        const char* typed;
        uint32_t stored;
        int period; // of timer 126; 0: not running
    };
    // Fractions are cut off, not rounded: "2.7" is stored as 2 and gives a period of 2000 ms, and
    // "0.5" becomes 0, which stops the timer. A negative entry is stored as 0 too.
    const SCase cases[] = {{"2.7", 2, 2000}, {"0", 0, 0}, {"5", 5, 5000}, {"0.5", 0, 0}, {"-4", 0, 0}};
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.typed);
        QString shown, prompt;
        auto driver = WhenModal("CValuePromptDlg", [&](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("value");
            shown = edit->text();
            prompt = dialog->findChild<QLabel*>("prompt")->text();
            edit->setText(test.typed);
            qobject_cast<QDialog*>(dialog)->accept();
        });
        // Read before the prompt opens, since accepting it changes the value. The prompt must
        // offer the value in force, so the second row expects to be shown the 2 stored by the
        // first.
        const uint32_t was = m_document.m_nAutoPersist;
        m_frame->SetAutoPersistTimer();
        ASSERT_TRUE(driver->done);
        EXPECT_EQ(prompt, "Auto save interval (secs), 0 to stop:");
        EXPECT_EQ(shown, QString::number(was));
        EXPECT_EQ(m_document.m_nAutoPersist, test.stored);
        EXPECT_EQ(AutoSavePeriod(*m_frame->findChild<CControlView*>()), test.period);
    }

    // A text that is no number is refused and the prompt stays open.
    std::string message;
    bool stillOpen = false;
    auto driver = WhenModal("CValuePromptDlg", [&](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("value");
        edit->setText("soon");
        // Armed inside the prompt's own handler, because the message opens on top of the prompt
        // during accept(). By the time accept() returns the box is closed, and the visibility
        // check then tells whether the prompt survived.
        auto box = TakeMessage(message);
        qobject_cast<QDialog*>(dialog)->accept();
        stillOpen = dialog->isVisible();
        edit->setText("7");
        qobject_cast<QDialog*>(dialog)->accept();
    });
    m_frame->SetAutoPersistTimer();
    ASSERT_TRUE(driver->done);
    EXPECT_EQ(message, "Please enter a number.");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(m_document.m_nAutoPersist, 7u);
    EXPECT_EQ(AutoSavePeriod(*m_frame->findChild<CControlView*>()), 7000);
}

TEST_F(FrameCommandTest, SafeModeCommandsFollowTheFlagAndDeletingADeviceNeedsIt) {
    EXPECT_TRUE(Enabled(CMainFrame::kEnterSafeMode));
    EXPECT_FALSE(Enabled(CMainFrame::kLeaveSafeMode));
    std::string message;
    auto box = TakeMessage(message);
    m_frame->Command(CMainFrame::kDeleteCommDevice)->trigger();
    EXPECT_EQ(message, "You must be in safe mode to delete a device. ");

    m_frame->Command(CMainFrame::kEnterSafeMode)->trigger();
    EXPECT_TRUE(IsSafeMode());
    EXPECT_FALSE(Enabled(CMainFrame::kEnterSafeMode));
    EXPECT_TRUE(Enabled(CMainFrame::kLeaveSafeMode));
    // Cleared because the string still holds the text from the refusal above, which would make the
    // later comparison fail.
    message.clear();
    box = TakeMessage(message);
    // In safe mode the delete dialog opens instead of the message.
    auto dialog = WhenModal("28202", [](QWidget* shown) { static_cast<QDialog*>(shown)->reject(); });
    m_frame->Command(CMainFrame::kDeleteCommDevice)->trigger();
    box->Cancel();
    EXPECT_TRUE(dialog->load());
    EXPECT_EQ(message, "");
    m_frame->Command(CMainFrame::kLeaveSafeMode)->trigger();
    EXPECT_FALSE(IsSafeMode());
}

// The debugger's commands on a sequence paused at a breakpoint. Lines count from 0: "f"
// prints on lines 3 to 5, the main body calls it on lines 8 and 9.
TEST_F(FrameCommandTest, TheDebuggerCommandsStepRestartAndContinueTheDebuggedSequence) {
    const int debugCommands[] = {CMainFrame::kDebugContinue, CMainFrame::kStepInto, CMainFrame::kStepOver,
                                 CMainFrame::kStepOut,       CMainFrame::kDisplayCurrentLine,
                                 CMainFrame::kDebugStop,     CMainFrame::kDebugRestart};
    const auto debugEnabled = [&](bool enabled) {
        for (int command : debugCommands)
            EXPECT_EQ(Enabled(command), enabled) << command;
    };
    CPauses pauses;
    ActOnLocal([](CConnection& local) {
        CSequenceList& list = local.GetSequenceList();
        list.AddSequence("Dbg");
        list.FindSequence("Dbg")->SetSource("function Dbg()\nendfunction\nfunction f()\n  ? \"f1\"\n  ? \"f2\"\n"
                                            "  ? \"f3\"\nendfunction\n? \"m0\"\nf()\nf()\n? \"end\"");
    });
    debugEnabled(false);
    EXPECT_FALSE(Enabled(CMainFrame::kClearBreakpoints));
    EXPECT_TRUE(Enabled(CMainFrame::kCompileAll)) << "a new sequence is not compiled";
    m_frame->Command(CMainFrame::kCompileAll)->trigger();
    EXPECT_FALSE(Enabled(CMainFrame::kCompileAll));

    m_document.AddBreakpoint("Dbg", 8);
    EXPECT_TRUE(Enabled(CMainFrame::kClearBreakpoints));
    ActOnLocal([](CConnection& local) { local.StartSequence("Dbg"); });
    // The commands below need a paused sequence, so the test ends here if the breakpoint is not
    // reached.
    ASSERT_EQ(pauses.Next(), 8);
    debugEnabled(true);

    m_frame->Command(CMainFrame::kStepOver)->trigger(); // code 3: over the call
    EXPECT_EQ(pauses.Next(), 9);
    m_frame->Command(CMainFrame::kStepInto)->trigger(); // code 1: into the call
    EXPECT_EQ(pauses.Next(), 3);
    m_frame->Command(CMainFrame::kStepOut)->trigger(); // code 2: back in the caller
    EXPECT_EQ(pauses.Next(), 10);

    // Stopped and started again, the run pauses at the breakpoint once more.
    m_frame->Command(CMainFrame::kDebugRestart)->trigger();
    EXPECT_EQ(pauses.Next(), 8);

    m_frame->Command(CMainFrame::kClearBreakpoints)->trigger();
    EXPECT_EQ(m_document.GetBreakpointCount(), 0);
    EXPECT_FALSE(Enabled(CMainFrame::kClearBreakpoints));
    m_frame->Command(CMainFrame::kDebugContinue)->trigger();
    // The sequence runs on by itself after the command returns, so its end has to be waited for
    // before the states are checked.
    EXPECT_TRUE(WaitUntil([] { return !CMainFrame::IsDebuggingSequence(); }));
    debugEnabled(false);
}

TEST_F(FrameCommandTest, DisplayCursorZeroBlanksThePointerAndOneRestoresIt) {
    std::string error;
    ASSERT_TRUE(m_document.ExecuteInDebugContext("System.DisplayCursor = 0", &error)) << error;
    // The script sets only the flag, and the pointer follows on the next tick. Calling the tick
    // directly spares the test from waiting for the real timer.
    m_frame->Tick(CMainFrame::kTitleTimer);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    ASSERT_TRUE(m_document.ExecuteInDebugContext("System.DisplayCursor = 1", &error)) << error;
    m_frame->Tick(CMainFrame::kTitleTimer);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FrameCommandTest, TheGotoCommandsShowTheirPaneWithTheFocusInIt) {
    m_frame->show();
    m_frame->activateWindow();
    // A widget reports the focus only while its window is active, so the checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    auto* monitor = qobject_cast<CCommMonitorBar*>(m_frame->Pane(CMainFrame::kCommMonitorPane)->widget());
    struct SCase {
        int pane;
        std::function<void()> ask;
        QWidget* focus;
    };
    const SCase cases[] = {
        {CMainFrame::kCommMonitorPane, [&] { QTest::keyClick(m_frame.get(), Qt::Key_F2, Qt::ControlModifier); },
         monitor->findChild<CSequenceEditCtrl*>("sendLine")},
        {CMainFrame::kWorkspacePane, [&] { m_frame->Command(CMainFrame::kGotoWorkspace)->trigger(); },
         m_frame->findChild<CWorkspaceTree*>()},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.pane);
        QDockWidget* pane = m_frame->Pane(test.pane);
        // Hidden first, so that a pane that was already open cannot pass for one the command has
        // shown.
        pane->hide();
        test.ask();
        EXPECT_TRUE(pane->isVisible());
        EXPECT_TRUE(WaitUntil([&] { return test.focus->hasFocus(); }));
    }
}

std::string BuildFolder() {
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    // Without the variable, the folder is two levels above the running program: /b/tests/prog
    // gives /b.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

TEST_F(FrameCommandTest, TheKeyboardShortcutsListEveryCommandWithItsKeysAndPrints) {
    CKeyboardMapDlg dialog(*m_frame);
    auto* table = dialog.findChild<QTableWidget*>("commands");
    const auto keysOf = [&](const QString& command) {
        // The first row with that name wins. A missing command gives "(not listed)", which keeps
        // it apart from a listed command without keys, whose text is empty.
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 1)->text() == command) return table->item(row, 2)->text();
        return QString("(not listed)");
    };
    EXPECT_EQ(keysOf("Quick Add Channel"), QKeySequence("Ctrl+Shift+C").toString(QKeySequence::NativeText));
    EXPECT_EQ(keysOf("Step Into"), "F11");
    EXPECT_EQ(keysOf("Full Screen"), "F4");
    EXPECT_EQ(keysOf("Keyboard Shortcuts"), "");
    EXPECT_EQ(keysOf("Settings..."), "") << "sub-menus are listed too";

    const QString folder = QString::fromStdString(BuildFolder()) + "/screenshots";
    QDir().mkpath(folder);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage picture = dialog.grab().toImage();
    ASSERT_TRUE(picture.save(folder + "/keyboard_shortcuts.png"));
    // The list's background is white; the header row above it is not.
    const QPoint inside = table->viewport()->mapTo(&dialog, QPoint(table->viewport()->width() - 4, 4));
    // The point is in widget coordinates but the grabbed image is in device pixels: at a ratio of
    // 2, (100, 50) is read at (200, 100).
    const QColor background = picture.pixelColor(inside * picture.devicePixelRatio());
    EXPECT_GE(background.lightness(), 240);

    const std::string pdf = m_dir.Path() + "keys.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    dialog.Print(printer);
    const std::string text = m_dir.Path() + "keys.txt";
    // The printout is checked as text taken from the PDF, so the pdftotext tool must be installed
    // where the tests run.
    ASSERT_EQ(std::system(("pdftotext " + pdf + " " + text).c_str()), 0);
    FILE* file = std::fopen(text.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string printed;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        printed.append(buffer, n);
    std::fclose(file);
    EXPECT_NE(printed.find("Quick Add Channel"), std::string::npos);
    EXPECT_NE(printed.find("Compile All Sequences"), std::string::npos);
}

} // namespace

namespace {

// Every action under `menu`, submenus included.
void CollectActions(const QMenu* menu, std::vector<const QAction*>& into) {
    // An entry that opens a submenu is replaced by that submenu's entries, to any depth, so only
    // actions that do something themselves are collected. The pointers stay owned by the frame's
    // widgets.
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        if (action->menu()) {
            CollectActions(action->menu(), into);
            continue;
        }
        into.push_back(action);
    }
}

TEST_F(ShellTest, MenuBarHasEachTitleOnceAndEachCommandInOnePlace) {
    std::set<QString> titles;
    std::map<int, QString> commandPlace;
    for (const QAction* top : m_frame->menuBar()->actions()) {
        if (!top->menu()) continue;
        EXPECT_TRUE(titles.insert(top->text()).second) << "menu twice: " << top->text().toStdString();
        std::vector<const QAction*> actions;
        CollectActions(top->menu(), actions);
        for (const QAction* action : actions) {
            const int id = ControlIdOf(action);
            if (id < 0) continue;
            // emplace keeps the first entry when the id is already there, so on a repeat `at`
            // still names the first place and the message can show both.
            const auto [at, fresh] = commandPlace.emplace(id, top->text() + " / " + action->text());
            EXPECT_TRUE(fresh) << "command " << id << " at " << at->second.toStdString()
                               << " and " << (top->text() + " / " + action->text()).toStdString();
        }
    }
    // Lower bounds, so that the test cannot pass merely because the menus were empty and nothing
    // was compared.
    EXPECT_GE(titles.size(), 5u);
    EXPECT_GE(commandPlace.size(), 50u);
    // And no command id names two actions of the frame.
    std::map<int, int> actionsById;
    // This search covers all the frame's descendants, so it also finds actions that are in no
    // menu. Actions that open a menu are left out, as above.
    for (const QAction* action : m_frame->findChildren<QAction*>())
        if (ControlIdOf(action) >= 0 && !action->menu()) ++actionsById[ControlIdOf(action)];
    for (const auto& [id, count] : actionsById)
        EXPECT_EQ(count, 1) << "command " << id;
}

} // namespace
