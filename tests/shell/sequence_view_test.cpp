// The sequence view in the main frame and in separate editor windows: loading, the change
// test and the question on leaving, Apply and its reminder, the debugger's current line,
// the Window menu, printing and pictures.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/registry_settings.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/editor_frame.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "sequences/ui/sequence_grid_view.h"
#include "pages/ui/control_view.h"
#include "scripting/print_requests.h"
#include "shell/open_editor_list.h"
#include "tests/shell/dialog_driver.h"

namespace {

// What the frame's status bar shows in its message pane.
QString StatusText(const CEditorFrame& frame) { return frame.findChild<QLabel*>("pane1")->text(); }

using Sci = QsciScintillaBase;

// KV_TEST_BINARY_DIR wins when it is set. Otherwise the folder is one level above the one holding
// the executable: /b/tests/prog gives /b. The fallback reads /proc, so it needs Linux.
std::string BuildFolder() {
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// Pure functions are tested here, so no fixture is used. The second argument of PriorityIndexOf is
// the index handed back when the priority is not in the table: 7 is not listed, so the 4 passed in
// comes back.
TEST(SequenceViewRules, PriorityTableAndTexts) {
    const int priorities[] = {15, 2, 1, 0, -1, -15};
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(PriorityOfIndex(index), priorities[index]);
        EXPECT_EQ(PriorityIndexOf(priorities[index], 3), index);
    }
    EXPECT_EQ(PriorityIndexOf(7, 4), 4) << "a priority outside the table leaves the index";
    // The first argument says whether the sequence runs, the second whether the view holds edits.
    // Each of the four combinations has its own text.
    EXPECT_EQ(BeginCommandText(false, true), "Apply and &Start Sequence");
    EXPECT_EQ(BeginCommandText(false, false), "&Start Sequence");
    EXPECT_EQ(BeginCommandText(true, true), "Apply and Re&start Sequence");
    EXPECT_EQ(BeginCommandText(true, false), "Re&start Sequence");
    // The index counts from 0 and the digit from 1. The tenth window, index 9, gets 0 as its digit
    // so that the access key stays a single character.
    EXPECT_EQ(WindowMenuText(0, "Main"), "&1 Main");
    EXPECT_EQ(WindowMenuText(8, "S9"), "&9 S9");
    EXPECT_EQ(WindowMenuText(9, "S10"), "&0 S10");
}

// The tests share a document whose Local connection holds one sequence, Seq, with three lines.
// They change it through the list or the view, then read the result back from the list, the
// editor's markers or the command texts.
class SequenceViewTest : public ShellTest {
protected:
    // The base set-up goes first because the rest uses its document and frame. The connection list
    // stays locked until the end of this method, while the connection is looked up and the
    // sequence added.
    void SetUp() override {
        ShellTest::SetUp();
        // The reminder leaves a mark in the registry once it has been shown. It is cleared before
        // and after a test, so that one test's Apply does not silence the reminder in another.
        SetRegistryNumber(0, "WaitReminder", "");
        CSingleLock lock(&m_document.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", m_local));
        ASSERT_TRUE(List().AddSequence("Seq"));
        Sequence("Seq")->SetSource("x = 1\r\ny = 2\r\nz = 3\r\n");
        // Priority 1 stands at index 2 of the table, which is what the loading test expects in the
        // combo box.
        Sequence("Seq")->SetPriority(1);
        m_frame->show();
    }
    // Several tests end with a sequence still looping or just resumed, so the sequences are
    // stopped before the base class takes down its part. The send observer is set through a static
    // function and would otherwise carry over to the next test.
    void TearDown() override {
        List().StopAll();
        CBroadcaster::SetSendObserver(nullptr);
        SetRegistryNumber(0, "WaitReminder", "");
        ShellTest::TearDown();
    }
    CSequenceList& List() { return m_local->GetSequenceList(); }
    CSequenceList::SequencePtr Sequence(const std::string& name) { return List().FindSequence(name); }
    // The result is null when the active view is of another kind, so callers check it before use.
    // SwitchView gives 1 when the view was changed and 0 when the shown view refused to be left.
    CSequenceGridView* ShowView(const std::string& name) {
        EXPECT_EQ(m_frame->SwitchView(CSequenceGridView::kViewKind, "Local", name), 1);
        return qobject_cast<CSequenceGridView*>(m_frame->ActiveView());
    }
    // Answers the next question box with the button, counting the boxes.
    std::shared_ptr<SModalDriver> Answer(const char* name, QMessageBox::StandardButton button) {
        // This has to be called before the action that opens the box, since a modal box holds up
        // the test's own code until it is answered. The button must be one the box offers, because
        // QMessageBox::button gives null for others.
        return WhenModal(name, [this, button](QWidget* box) {
            ++m_boxes;
            static_cast<QMessageBox*>(box)->button(button)->click();
        });
    }

    // The pointer is borrowed from the document's connection list, which SetUp fills it from; the
    // test does not delete it.
    CConnection* m_local = nullptr;
    // Counts the boxes answered since it was last set to 0. Tests that go through several cases
    // reset it for each one.
    int m_boxes = 0;
};

TEST_F(SequenceViewTest, LoadsTheSequenceAndItsBreakpoints) {
    // Breakpoint lines count from 0, as the editor's lines do: 1 is the line "y = 2". The
    // breakpoint is set before the view is shown, so its marker has to come from loading.
    m_document.AddBreakpoint("Seq", 1);
    CSequenceGridView* view = ShowView("Seq");
    ASSERT_NE(view, nullptr);
    CSequenceEditCtrl* editor = view->Editor();
    EXPECT_EQ(editor->GetText(), "x = 1\r\ny = 2\r\nz = 3\r\n");
    EXPECT_EQ(view->findChild<QLabel*>("nameLabel")->text(), "Seq");
    EXPECT_EQ(view->findChild<QComboBox*>("priority")->currentIndex(), 2);
    // SCI_MARKERGET gives a mask with one bit for each marker number. Comparing the whole mask
    // also shows that no other marker sits on the line.
    EXPECT_EQ(editor->Send(Sci::SCI_MARKERGET, 1), 1 << CSequenceEditCtrl::kBreakpointMarker);
    EXPECT_EQ(editor->Send(Sci::SCI_MARKERGET, 0), 0);
    EXPECT_TRUE(view->findChild<QPushButton*>("apply")->isEnabled()) << "Local may apply";
    EXPECT_FALSE(view->HasChanges());

    // Priority or auto-start alone is a change.
    view->findChild<QComboBox*>("priority")->setCurrentIndex(0);
    // The member is set directly as well, so that the check on HasChanges does not depend on how
    // the combo box passes its choice on.
    view->m_nPriorityIndex = 0;
    EXPECT_TRUE(view->HasChanges());
    // Loading again takes the values back from the list. That gives a clean start, so the next
    // check sees auto-start as the sole difference.
    view->LoadSequence();
    EXPECT_FALSE(view->HasChanges());
    view->m_bAutoStartCheck = 1;
    EXPECT_TRUE(view->HasChanges());
}

// Each case leaves the view twice: first without edits, where no box may appear, then with typed
// text, where one box appears and its answer decides both whether the view is left and what the
// list holds.
TEST_F(SequenceViewTest, LeavingAsksOnlyWithEdits) {
    struct SCase {
        QMessageBox::StandardButton answer;
        bool left;
        const char* listText; // the list's text afterwards
    };
    // Yes stores the edit and leaves, No drops it and leaves, Cancel stays and stores nothing.
    // Cancel comes last, and its branch below ends by discarding, so no edited view is left open.
    const SCase cases[] = {
        {QMessageBox::Yes, true, "x = 1\r\ny = 2\r\nz = 3\r\nedited"},
        {QMessageBox::No, true, "x = 1\r\ny = 2\r\nz = 3\r\n"},
        {QMessageBox::Cancel, false, "x = 1\r\ny = 2\r\nz = 3\r\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // The Yes case has stored its edit in the list, so the source is put back for each case
        // and then loaded into the view.
        Sequence("Seq")->SetSource("x = 1\r\ny = 2\r\nz = 3\r\n");
        CSequenceGridView* view = ShowView("Seq");
        ASSERT_NE(view, nullptr);
        view->LoadSequence();
        // Unchanged: left without a question.
        m_boxes = 0;
        EXPECT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
        EXPECT_EQ(m_boxes, 0);
        view = ShowView("Seq");
        // The text ends with a line break, so the caret goes to an empty last line and the typed
        // word follows "z = 3\r\n".
        view->Editor()->Send(Sci::SCI_DOCUMENTEND);
        QTest::keyClicks(view->Editor(), "edited");
        // The driver is set up before the switch, because SwitchView does not return until the
        // question is answered.
        Answer("ApplyQuestion", c.answer);
        EXPECT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), c.left ? 1 : 0);
        EXPECT_EQ(m_boxes, 1);
        EXPECT_EQ(Sequence("Seq")->GetSource(), c.listText);
        if (!c.left) {
            // Cancel stays; a discard then leaves without asking.
            EXPECT_EQ(m_frame->ActiveView(), view);
            // OnDiscard gives up the edit and leaves by itself. The count stays at the 1 from the
            // cancelled switch, which shows that no second question came.
            view->OnDiscard();
            EXPECT_NE(m_frame->ActiveView(), view);
            EXPECT_EQ(m_boxes, 1);
        }
    }
}

TEST_F(SequenceViewTest, ARemoteConnectionsViewNeverAsksAndCannotApply) {
    {
        // The braces end the lock before the frame is asked to show the view; only the set-up of
        // the second connection runs under it.
        CSingleLock lock(&m_document.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(m_document.GetConnectionList().AddConnection("Remote", "", 1, 0, ""));
        CConnection* remote = nullptr;
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Remote", remote));
        remote->GetSequenceList().AddSequence("Far");
    }
    ASSERT_EQ(m_frame->SwitchView(CSequenceGridView::kViewKind, "Remote", "Far"), 1);
    auto* view = qobject_cast<CSequenceGridView*>(m_frame->ActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->findChild<QPushButton*>("apply")->isEnabled());
    EXPECT_FALSE(view->findChild<QPushButton*>("applyCompile")->isEnabled());
    // The text can still be typed into the editor although both apply buttons are grey. The switch
    // that follows gives 1 with no box, so these edits do not hold the user back.
    QTest::keyClicks(view->Editor(), "edited");
    EXPECT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
    EXPECT_EQ(m_boxes, 0);
    // Applying anyway meets the connection that is not connected.
    m_frame->SwitchView(CSequenceGridView::kViewKind, "Remote", "Far");
    const auto box = Answer("NotConnected", QMessageBox::Ok);
    view->Apply();
    box->Cancel(); // a box that did not show is not answered in a later case
    EXPECT_EQ(m_boxes, 1);
    // An apply that ends at the message must not mark the document as changed.
    EXPECT_FALSE(m_document.IsModified());
}

// The cases share one registry mark, so their order matters. The reminder comes at the first text
// with a real call of wait, and the later one passes in silence.
TEST_F(SequenceViewTest, TheWaitReminderComesOncePerMachine) {
    struct SCase {
        const char* text;
        bool reminds;
    };
    // "waitfor(" and "WaitUntil(" show that a longer name beginning with wait does not count.
    // "WAIT (2)" counts despite its capitals and the blank before the bracket. "wait(1)" would
    // count too, but it comes after the reminder has been shown.
    const SCase cases[] = {
        {"waitfor(x, 1)", false}, {"WaitUntil(5)", false}, {"x = 1", false}, {"WAIT (2)", true}, {"wait(1)", false}};
    CSequenceGridView* view = ShowView("Seq");
    ASSERT_NE(view, nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        view->Editor()->setText(c.text);
        m_boxes = 0;
        auto driver = WhenModal("AlertMessage", [this](QWidget* box) {
            ++m_boxes;
            static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
        view->Apply();
        // In the cases without a reminder the driver is still waiting. Cancelling it keeps it from
        // answering, and counting, a box of the next case.
        driver->Cancel();
        EXPECT_EQ(m_boxes, c.reminds ? 1 : 0);
        // The text reaches the list in each case, so the reminder does not hold up the apply.
        EXPECT_EQ(Sequence("Seq")->GetSource(), c.text);
    }
    // The getter takes the name first, while SetRegistryNumber takes the value first.
    EXPECT_EQ(GetRegistryNumber("WaitReminder", 0, ""), 1);
}

TEST_F(SequenceViewTest, ApplyOnLocalHandsTheListToTheBroadcastEngine) {
    std::vector<std::string> sent;
    // The observer is handed objects of several possible kinds, so the cast picks out the sequence
    // lists. It reads the source at the moment of sending, which shows that the new text was in
    // the list before it was broadcast.
    CBroadcaster::SetSendObserver([&](const CBroadcastable& object, int) {
        if (const auto* list = dynamic_cast<const CSequenceList*>(&object)) {
            // The observer gets a const object but FindSequence is called on a non-const list. The
            // cast serves this lookup and nothing is changed through it.
            auto* mutableList = const_cast<CSequenceList*>(list);
            if (auto copy = mutableList->FindSequence("Seq")) sent.push_back(copy->GetSource());
        }
    });
    CSequenceGridView* view = ShowView("Seq");
    ASSERT_NE(view, nullptr);
    view->Editor()->setText("y = 7");
    view->RunCommand(CSequenceGridView::kApply);
    EXPECT_EQ(Sequence("Seq")->GetSource(), "y = 7");
    EXPECT_TRUE(m_document.IsModified());
    // SCI_GETMODIFY is 0 when the text stands at its save point, so Apply has also moved the
    // editor's save point to the new text.
    EXPECT_EQ(view->Editor()->Send(Sci::SCI_GETMODIFY), 0);
    // Comparing the whole vector checks the number of sends too: one apply, one broadcast of the
    // list.
    EXPECT_EQ(sent, std::vector<std::string>{"y = 7"});
}

TEST_F(SequenceViewTest, BeginAppliesEditsThenRestarts) {
    CSequenceGridView* view = ShowView("Seq");
    ASSERT_NE(view, nullptr);
    // The loop has no end of its own, so the sequence is still running when the test looks at it.
    // TearDown stops it.
    const std::string text = "while (1)\r\n   delay(0.01)\r\nendwhile\r\n";
    view->Editor()->setText(QString::fromStdString(text));
    // Not running but edited gives "Apply and &Start Sequence". After Begin the edit is stored and
    // the sequence runs, so the same call gives "Re&start Sequence".
    EXPECT_EQ(BeginCommandText(view->IsRunning(), view->HasChanges()), "Apply and &Start Sequence");
    EXPECT_TRUE(view->RunCommand(CSequenceGridView::kBegin));
    EXPECT_EQ(Sequence("Seq")->GetSource(), text);
    // The start takes effect in its own time, so the state is waited for rather than read once.
    ASSERT_TRUE(WaitUntil([&] { return view->IsRunning(); }));
    EXPECT_EQ(BeginCommandText(view->IsRunning(), view->HasChanges()), "Re&start Sequence");
}

TEST_F(SequenceViewTest, APausedSequenceShowsItsCurrentLine) {
    Sequence("Seq")->SetSource("private x = 1\r\nx = 2\r\nx = 3\r\n");
    m_document.AddBreakpoint("Seq", 1);
    CSequenceGridView* view = ShowView("Seq");
    ASSERT_NE(view, nullptr);
    std::string error;
    int line = 0;
    ASSERT_TRUE(List().CompileSequence("Seq", error, line, m_local)) << error;
    List().StartSequence("Seq", m_local);
    std::string function;
    int32_t at = -1;
    ASSERT_TRUE(WaitUntil([&] { return m_document.GetDebugPosition(function, at) && at == 1; }));
    // The marker is brought up to date by the view's timer handler. Calling it here makes the
    // check independent of when the timer next fires.
    view->OnTimer();
    EXPECT_EQ(view->Editor()->FindCurrentLineMarker(), 1);
    // Continued, the marker goes.
    m_document.ClearDebugSequence("Seq");
    List().ResumeSequence("Seq", m_local);
    ASSERT_TRUE(WaitUntil([&] { return !Sequence("Seq")->IsRunning(); }));
    view->OnTimer();
    EXPECT_EQ(view->Editor()->FindCurrentLineMarker(), -1);
}

TEST_F(SequenceViewTest, AStepIntoAnotherSequenceOpensItsCode) {
    ASSERT_TRUE(List().AddSequence("Inner"));
    Sequence("Inner")->SetSource("private a = 1\r\na = 2\r\n");
    Sequence("Seq")->SetSource("Inner()\r\nprivate b = 1\r\n");
    // The breakpoint is on the line that calls Inner, so the run pauses before the call and Step
    // Into has a sequence to enter.
    m_document.AddBreakpoint("Seq", 0);
    CSequenceGridView* view = ShowView("Seq");
    ASSERT_NE(view, nullptr);
    List().StartSequence("Seq", m_local);
    std::string function;
    int32_t at = -1;
    ASSERT_TRUE(WaitUntil([&] { return m_document.GetDebugPosition(function, at) && at == 0; }));
    view->RunCommand(CSequenceGridView::kStepInto);
    // The view object stays the same and takes on the other sequence: its name changes to Inner
    // and its editor shows Inner's text, while the frame still has it as the active view.
    ASSERT_TRUE(WaitUntil([&] { return view->m_strSequenceName == "Inner"; })) << function;
    EXPECT_EQ(m_frame->ActiveView(), view);
    EXPECT_EQ(view->Editor()->GetText(), "private a = 1\r\na = 2\r\n");
    // Seq is still paused inside the call. Clearing the debug state and resuming lets it go on
    // before TearDown.
    m_document.ClearDebugSequence("Seq");
    List().ResumeSequence("Seq", m_local);
}

TEST_F(SequenceViewTest, SeparateEditorWindows) {
    ASSERT_TRUE(List().AddSequence("Other"));
    Sequence("Seq")->OpenEditorWindow();
    // The window is found by the sequence's editor key, not by its title, which changes when the
    // text is edited.
    CEditorFrame* frame = CEditorFrame::Find(Sequence("Seq")->GetEditorKey());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Seq");
    // Asked again, the same window comes up.
    Sequence("Seq")->OpenEditorWindow();
    int frames = 0;
    // Each comparison adds 0 or 1, so the sum is the number of editor frames among the program's
    // top-level windows.
    for (QWidget* window : QApplication::topLevelWidgets()) frames += qobject_cast<CEditorFrame*>(window) != nullptr;
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(CEditorFrame::Find(Sequence("Seq")->GetEditorKey()), frame);
    // Its cursor read-out and title.
    CSequenceEditCtrl* editor = frame->View()->Editor();
    // "x = 1\r\n" takes positions 0 to 6, so 7 is the start of the second line and 8 lies just
    // after its "y". Typing q makes it "yq" and puts the caret two characters in, shown as Column
    // 3 because the read-out counts from 1.
    editor->Send(Sci::SCI_GOTOPOS, 8);
    QTest::keyClicks(editor, "q");
    EXPECT_TRUE(WaitUntil([&] { return StatusText(*frame) == "Cursor Pos Line: 2, Column: 3"; }))
        << StatusText(*frame).toStdString();
    // The title's star for unsaved edits is set by a timer handler, called directly here to avoid
    // waiting for it.
    frame->OnTitleTimer();
    EXPECT_EQ(frame->windowTitle(), "Seq *");
    // Opening the sequence raises its window rather than the main frame's view.
    Sequence("Seq")->OpenView();
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->findChild<CControlView*>()));

    // A save takes the window's text first.
    const std::string path = m_dir.Path() + "saved.ctl";
    // The q typed above was never applied. Saving the document has to fetch it from the open
    // window first, which is why the list holds "yq = 2" afterwards.
    ASSERT_TRUE(m_frame->FileSaveAs(QString::fromStdString(path)));
    EXPECT_EQ(Sequence("Seq")->GetSource(), "x = 1\r\nyq = 2\r\nz = 3\r\n");

    // The Window menu numbers the open windows.
    Sequence("Other")->OpenEditorWindow();
    CEditorFrame* other = CEditorFrame::Find(Sequence("Other")->GetEditorKey());
    ASSERT_NE(other, nullptr);
    // Other is put at the head of the open editors by hand, so the expected first entry does not
    // depend on which window the desktop happens to activate.
    COpenEditorList::PushOpenEditor("Other", other);
    QMenu* menu = other->findChild<QMenu*>("windowMenu");
    ASSERT_NE(menu, nullptr);
    CEditorFrame::UpdateWindowMenu(menu);
    QStringList entries;
    // The menu may hold further commands, so the entries are picked by their id range and not by
    // their place.
    for (QAction* action : menu->actions())
        if (ControlIdOf(action) >= CEditorFrame::kFirstWindow &&
            ControlIdOf(action) < CEditorFrame::kFirstWindow + CEditorFrame::kWindowEntries)
            entries << action->text();
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[0], "&1 Other");
    EXPECT_TRUE(CEditorFrame::EnableIfSeveral());

    // Deleting a sequence closes its window; the sequence forgets it when closed by hand.
    QPointer<CEditorFrame> gone = frame;
    ASSERT_TRUE(List().DeleteSequence("Seq"));
    ASSERT_TRUE(WaitUntil([&] { return gone.isNull(); }));
    other->close();
    // Qt holds a deferred delete back until control returns to the event loop. Sending these
    // events here has the closed window destroyed before the next two checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Sequence("Other")->HasEditorWindow());
    EXPECT_EQ(CEditorFrame::Find(Sequence("Other")->GetEditorKey()), nullptr);
}

// In a separate editor window the sequence starts from the window's own Debug menu, and a
// compile tells its result in the window's status line, the failing line with it.
TEST_F(SequenceViewTest, TheEditorWindowBeginsItsSequenceAndShowsTheCompileResult) {
    Sequence("Seq")->OpenEditorWindow();
    CEditorFrame* frame = CEditorFrame::Find(Sequence("Seq")->GetEditorKey());
    ASSERT_NE(frame, nullptr);
    CSequenceEditCtrl* editor = frame->View()->Editor();
    editor->setFocus();
    // The second line is the wrong one. The expected message text holds no 2 itself, so the digit
    // looked for below has to come from the rest of the status line; lines are told counting from
    // 1.
    editor->setText("x = 1\r\ncatch\r\n");
    frame->View()->RunCommand(CSequenceGridView::kApplyCompile);
    EXPECT_TRUE(StatusText(*frame).contains("C1055 Syntax error")) << StatusText(*frame).toStdString();
    EXPECT_TRUE(StatusText(*frame).contains("2")) << "the failing line";

    editor->setText("while (1)\r\n   delay(0.01)\r\nendwhile\r\n");
    frame->View()->RunCommand(CSequenceGridView::kApplyCompile);
    EXPECT_EQ(StatusText(*frame), "Seq compiled without errors.");
    QMenu* debug = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->text() == "&Debug") debug = top->menu();
    ASSERT_NE(debug, nullptr);
    // The menu is never opened on screen. Its signal is sent by hand because the commands' texts
    // and grey states are worked out when the menu is about to show.
    emit debug->aboutToShow();
    QAction* begin = debug->findChild<QAction*>("beginThisSequence");
    ASSERT_NE(begin, nullptr);
    EXPECT_TRUE(begin->isEnabled());
    EXPECT_EQ(begin->text(), "&Start Sequence");
    begin->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Sequence("Seq")->IsRunning(); }));
    // The sequence is still in its loop when the window closes; TearDown ends it.
    frame->close();
}

// The Debug menu of a window as it opens: the commands' states brought up to date.
QMenu* OpenDebugMenu(QMainWindow& window) {
    // Sending the signal updates the commands without opening a popup, which would wait for the
    // user. The caller gets null when the window has no Debug menu.
    for (QAction* top : window.menuBar()->actions())
        if (top->text() == "&Debug" && top->menu()) {
            emit top->menu()->aboutToShow();
            return top->menu();
        }
    return nullptr;
}

// In the main window the sequence view's own commands head the Debug menu: grey while
// another view shows, and acting on the view while it shows, as in an editor window. A
// user sets a breakpoint, compiles, begins, steps and stops the sequence from there.
TEST_F(SequenceViewTest, TheMainWindowsDebugMenuRunsTheSequenceViewsCommands) {
    QMenu* debug = OpenDebugMenu(*m_frame);
    ASSERT_NE(debug, nullptr);
    // These action objects are kept for the whole test. Their text and grey state are refreshed
    // when the menu is about to show, so OpenDebugMenu is called again before they are read after
    // a change.
    QAction* begin = m_frame->Command(CSequenceGridView::kBegin);
    QAction* compile = m_frame->Command(CSequenceGridView::kCompile);
    QAction* breakpoint = m_frame->Command(CSequenceGridView::kToggleBreakpoint);
    ASSERT_TRUE(begin && compile && breakpoint);
    EXPECT_EQ(debug->actions().value(0), begin);
    EXPECT_EQ(debug->actions().value(1), compile);
    EXPECT_EQ(debug->actions().value(2), breakpoint);
    for (QAction* command : {begin, compile, breakpoint})
        EXPECT_FALSE(command->isEnabled()) << "the page view shows: " << command->text().toStdString();

    Sequence("Seq")->SetSource(
        "private n = 0\r\nwhile (1)\r\n   n = n + 1\r\n   delay(0.01)\r\nendwhile\r\n");
    CSequenceGridView* view = ShowView("Seq");
    ASSERT_NE(view, nullptr);
    OpenDebugMenu(*m_frame);
    EXPECT_TRUE(begin->isEnabled());
    EXPECT_EQ(begin->text(), "&Start Sequence");
    EXPECT_TRUE(compile->isEnabled()) << "not compiled yet";
    EXPECT_TRUE(breakpoint->isEnabled());
    EXPECT_FALSE(m_frame->Command(CMainFrame::kDebugStop)->isEnabled()) << "nothing is debugged";

    // A breakpoint on the caret's line.
    view->Editor()->Send(Sci::SCI_GOTOLINE, 2);
    breakpoint->trigger();
    EXPECT_EQ(view->Editor()->Send(Sci::SCI_MARKERGET, 2), 1 << CSequenceEditCtrl::kBreakpointMarker);
    std::vector<int32_t> lines;
    // The breakpoint must be in the document as well as in the editor's margin, since the document
    // is where the debugger's breakpoints are read from.
    m_document.GetBreakpoints("Seq", lines);
    EXPECT_EQ(lines, std::vector<int32_t>{2});

    // Compiled and unchanged, compiling again is grey.
    compile->trigger();
    OpenDebugMenu(*m_frame);
    // The compiled state is asked for by connection and sequence name joined with a dot.
    EXPECT_TRUE(m_document.GetConnectionList().IsSequenceCompiled("Local.Seq"));
    EXPECT_FALSE(compile->isEnabled());

    // Begin runs it to the breakpoint, where the steps and Stop come alive.
    begin->trigger();
    std::string function;
    int32_t at = -1;
    ASSERT_TRUE(WaitUntil([&] { return m_document.GetDebugPosition(function, at) && at == 2; }));
    OpenDebugMenu(*m_frame);
    EXPECT_EQ(begin->text(), "Re&start Sequence");
    QAction* stepOver = m_frame->Command(CMainFrame::kStepOver);
    QAction* stop = m_frame->Command(CMainFrame::kDebugStop);
    // Triggering a grey action does nothing, so its state is checked first. Otherwise the wait
    // below would run out without showing the cause.
    ASSERT_TRUE(stepOver->isEnabled());
    ASSERT_TRUE(stop->isEnabled());
    stepOver->trigger();
    // The position is read again at each poll, so "at" moves from 2 to 3 once the step over "n = n
    // + 1" is done.
    ASSERT_TRUE(WaitUntil([&] { return m_document.GetDebugPosition(function, at) && at == 3; })) << at;
    view->OnTimer();
    EXPECT_EQ(view->Editor()->FindCurrentLineMarker(), 3);
    EXPECT_EQ(m_frame->ActiveView(), view) << "the step stays in this sequence";

    stop->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !Sequence("Seq")->IsRunning(); }));
    // Stop has to end the debugging as well as the run: an empty name means that no sequence is
    // being debugged, and Stop then turns grey again.
    EXPECT_EQ(m_document.GetDebugSequence(), "");
    OpenDebugMenu(*m_frame);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(begin->text(), "&Start Sequence");

    // Back on the page view the view's commands are grey again.
    ASSERT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
    OpenDebugMenu(*m_frame);
    EXPECT_FALSE(begin->isEnabled());
    EXPECT_FALSE(breakpoint->isEnabled());
    // Without a sequence view there is no running or edited state to word the command by, so it
    // goes back to its general text.
    EXPECT_EQ(begin->text(), "&Begin this Sequence");
}

// An editor window stops its sequence paused at a breakpoint with its own "Sto&p", which
// the main frame carries out.
TEST_F(SequenceViewTest, TheEditorWindowStopsItsPausedSequence) {
    Sequence("Seq")->SetSource("while (1)\r\n   delay(0.01)\r\nendwhile\r\n");
    m_document.AddBreakpoint("Seq", 1);
    Sequence("Seq")->OpenEditorWindow();
    CEditorFrame* frame = CEditorFrame::Find(Sequence("Seq")->GetEditorKey());
    ASSERT_NE(frame, nullptr);
    QMenu* debug = OpenDebugMenu(*frame);
    ASSERT_NE(debug, nullptr);
    QAction* begin = debug->findChild<QAction*>("beginThisSequence");
    QAction* stop = debug->findChild<QAction*>("stop");
    ASSERT_TRUE(begin && stop);
    EXPECT_FALSE(stop->isEnabled());
    begin->trigger();
    // Waiting for the debugged sequence's name, and not just for the run, makes sure there is
    // something for Stop to act on when the menu is refreshed.
    ASSERT_TRUE(WaitUntil([&] { return m_document.GetDebugSequence() == "Seq"; }));
    OpenDebugMenu(*frame);
    ASSERT_TRUE(stop->isEnabled());
    stop->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !Sequence("Seq")->IsRunning(); }));
    EXPECT_EQ(m_document.GetDebugSequence(), "");
    frame->close();
}

TEST_F(SequenceViewTest, PrintsTheSelectionWithItsHeader) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line" + std::to_string(i) + " = " + std::to_string(i) + "\r\n";
    Sequence("Seq")->SetSource(text);
    CSequenceGridView* view = ShowView("Seq");
    ASSERT_NE(view, nullptr);
    const std::string pdf = m_dir.Path() + "seq.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    const long start = static_cast<long>(text.find("line50 ")), end = static_cast<long>(text.find("\r\nline60 "));
    view->Editor()->Send(Sci::SCI_SETSEL, static_cast<unsigned long>(start), end);
    // The flag limits printing to the selection, and the result is the number of pages. Ten lines
    // fit on one.
    EXPECT_EQ(view->Print(printer, true), 1);
    // The PDF is read back through the pdftotext tool, which has to be installed on the machine
    // running the test.
    ASSERT_EQ(std::system(("pdftotext -layout " + pdf + " " + pdf + ".txt").c_str()), 0);
    std::ifstream in(pdf + ".txt");
    std::stringstream printed;
    printed << in.rdbuf();
    const std::string out = printed.str();
    EXPECT_NE(out.find("- Seq Printed on "), std::string::npos) << out;
    EXPECT_NE(out.find("Page 1"), std::string::npos);
    EXPECT_NE(out.find("line50 = 50"), std::string::npos);
    EXPECT_NE(out.find("line59 = 59"), std::string::npos);
    // The neighbours on both sides must be missing, which checks the two edges of the selection.
    EXPECT_EQ(out.find("line49 "), std::string::npos);
    EXPECT_EQ(out.find("line60 "), std::string::npos);

    // The whole text takes several pages, each measured as it comes.
    QPrinter all(QPrinter::HighResolution);
    all.setOutputFormat(QPrinter::PdfFormat);
    all.setOutputFileName(QString::fromStdString(pdf + ".all.pdf"));
    const int pages = view->Print(all, false);
    EXPECT_GE(pages, 3);
    // The file holds every page counted (the text tool ends each page with a form feed).
    ASSERT_EQ(std::system(("pdftotext -layout " + pdf + ".all.pdf " + pdf + ".all.txt").c_str()), 0);
    std::ifstream allIn(pdf + ".all.txt");
    // The extra brackets around the first iterator keep the line from being read as a function
    // declaration.
    const std::string allText((std::istreambuf_iterator<char>(allIn)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(allText.begin(), allText.end(), '\f'), pages);
}

TEST_F(SequenceViewTest, PicturesInBothSchemes) {
    const QString folder = QString::fromStdString(BuildFolder()) + "/screenshots";
    QDir().mkpath(folder);
    for (int whiteOnBlack : {0, 1}) {
        // The scheme is stored before the view is made, so that the new editor starts with it.
        SetRegistryNumber(whiteOnBlack, "WhiteOnBlack", "");
        Sequence("Seq")->SetSource("// counts\r\nwhile (x < 3)\r\n   x = Mid(\"abc\", 1, x)\r\nendwhile\r\n");
        // This view is built without a frame, so the test does the frame's steps itself: create
        // the editor, set both names, then load by them. It has no parent and is deleted at the
        // end of each round.
        auto* view = new CSequenceGridView;
        view->resize(700, 300);
        view->CreateEditor();
        view->m_strConnectionName = "Local";
        view->m_strSequenceName = "Seq";
        view->LoadSequence();
        view->show();
        CSequenceEditCtrl* editor = view->Editor();
        editor->Send(Sci::SCI_MARKERADD, 1, CSequenceEditCtrl::kBreakpointMarker);
        editor->SetCurrentLineMarker(2);
        // The caret goes into the argument list of Mid, where a call tip has a function to
        // describe.
        editor->Send(Sci::SCI_GOTOPOS, static_cast<unsigned long>(editor->GetText().find("1, x")));
        editor->ShowCallTip();
        // Styles the text from start to end at once, so the picture does not depend on how much
        // has been coloured so far.
        editor->Send(Sci::SCI_COLOURISE, 0, -1);
        QApplication::processEvents();
        ASSERT_TRUE(editor->Send(Sci::SCI_CALLTIPACTIVE));
        QImage image = view->grab().toImage();
        // The call tip is a window of its own: drawn in where it shows.
        QWidget* tip = nullptr;
        for (QWidget* child : editor->findChildren<QWidget*>())
            if (child->isWindow() && child->isVisible()) tip = child;
        ASSERT_NE(tip, nullptr);
        const QPoint tipAt = view->mapFromGlobal(tip->mapToGlobal(QPoint(0, 0)));
        {
            // The inner block ends the painter before the image is read and saved.
            QPainter painter(&image);
            painter.drawImage(tipAt, tip->grab().toImage());
        }
        const QColor tipBackground = image.pixelColor(tipAt + QPoint(2, 2));
        // The mask drops the alpha part, leaving red, green and blue for the comparison with pale
        // yellow.
        if (whiteOnBlack) {
            EXPECT_EQ(tipBackground.rgb() & 0xFFFFFF, 0xFFFFA0u);
        }
        ASSERT_TRUE(image.save(folder + (whiteOnBlack ? "/sequence-view-white-on-black.png" : "/sequence-view.png")));
        // The text area's background at its lower right.
        const QPoint corner = editor->mapTo(view, QPoint(editor->width() - 30, editor->height() - 30));
        const QColor background = image.pixelColor(corner);
        const int sum = background.red() + background.green() + background.blue();
        // The three channels add up to between 0 for black and 765 for white. The limits 30 and
        // 740 leave room for slight differences from the pure colours.
        EXPECT_TRUE(whiteOnBlack ? sum <= 30 : sum >= 740) << sum;
        delete view;
    }
    SetRegistryNumber(0, "WhiteOnBlack", "");
}

} // namespace

namespace {

TEST_F(SequenceViewTest, TheFramesDirectPrintPrintsTheShownSequenceToTheJobFile) {
    Sequence("Seq")->SetSource("first = 1\r\nsecond = 2\r\n");
    // The command prints the view the frame is showing, so the sequence has to be on screen first.
    ASSERT_NE(ShowView("Seq"), nullptr);
    const std::string pdf = m_dir.Path() + "direct.pdf";
    // Sends the print job to this file, so the test needs no printer. The empty name afterwards
    // ends this, so that later jobs do not go to the same file.
    SetPdfJobFile(pdf);
    QAction* direct = m_frame->Command(kPrintDirectCommand);
    ASSERT_NE(direct, nullptr);
    direct->trigger();
    SetPdfJobFile({});
    ASSERT_EQ(std::system(("pdftotext -layout " + pdf + " " + pdf + ".txt").c_str()), 0);
    std::ifstream in(pdf + ".txt");
    std::stringstream printed;
    printed << in.rdbuf();
    EXPECT_NE(printed.str().find("second = 2"), std::string::npos) << printed.str();
}

} // namespace
