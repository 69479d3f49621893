// The notes pane and the quick note, the on-screen keyboard in its pane and its dialog, as
// a user meets them; pictures of both panes in the build's "screenshots" folder.
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/main_thread_calls.h"
#include "document/note_history.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "logging/logging_list.h"
#include "sequences/sequence.h"
#include "shell/keyboard_bar.h"
#include "shell/notes_bar.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/support/script_text.h"

namespace {


// The time of the newest note as scripts hold it.
double NewestNoteTime() {
    // The specifier is left as built, and the time is read off the value that GetNoteValue fills
    // in, so call this right after the note in question was added.
    CChannelSpecifier all;
    CValue value;
    std::string error;
    GetNoteValue(all, value, error);
    return value.GetTime();
}

// Each test starts with an empty note history and collects what is logged as "name=value" strings
// in m_logged. The history, the log observer and the runtime mode are set through calls outside
// the fixture, so SetUp and TearDown have to put them in order around each test.
class NotesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ClearNoteHistory();
        CLoggingList::SetLogObserver([this](const std::string& name, const CValue& value) {
            CValue copy;
            copy.Copy(value);
            // GetString is called on a local copy, which leaves the observed const value
            // untouched.
            m_logged.push_back(name + "=" + copy.GetString());
        });
    }
    void TearDown() override {
        // The observer captured this fixture, so it is replaced before the fixture goes; a later
        // logged value would otherwise write into a destroyed vector.
        CLoggingList::SetLogObserver({});
        // Tests here switch runtime mode on and do not switch it off themselves; doing it here
        // also covers a test that an ASSERT ends early.
        SetRuntimeMode(false);
        ShellTest::TearDown();
    }
    CNotesBar& Notes() { return *m_frame->findChild<CNotesBar*>(); }
    QListWidget* NoteList() { return Notes().findChild<QListWidget*>("notes"); }
    std::vector<std::string> m_logged;
};

TEST_F(NotesTest, NotesAlternateTheirColoursAndReachScriptsAndLogging) {
    for (const char* text : {"one", "two", "three"})
        Notes().AddNote(text, 0);
    QListWidget* list = NoteList();
    ASSERT_EQ(list->count(), 6); // time, then text, for each
    // The first note after a cleared history takes the second colour, and the colours swap from
    // there.
    const QColor expected[] = {CNotesBar::kSecondColor, CNotesBar::kFirstColor, CNotesBar::kSecondColor};
    // A note owns two neighbouring rows, both in its colour: note 1 has rows 2 and 3.
    for (int note = 0; note < 3; ++note)
        for (int line = 0; line < 2; ++line)
            EXPECT_EQ(list->item(note * 2 + line)->foreground().color(), expected[note]) << note;
    EXPECT_EQ(list->item(5)->text(), "three");
    // The newest text row becomes the current one, here the last of six.
    EXPECT_EQ(list->currentRow(), 5);
    // Scripts count back from the newest note, so index 0 is "three" and index 2 is "one"; Note
    // and strNote read the same history.
    EXPECT_EQ(EvalScriptText("Note[0]"), "three");
    EXPECT_EQ(EvalScriptText("strNote[2]"), "one");
    EXPECT_EQ(m_logged, (std::vector<std::string>{"Note=one", "Note=two", "Note=three"}));

    // In the runtime layout a note is kept and logged, but the list stays as it was.
    SetRuntimeMode(true);
    // A time other than 0 is kept as given, which the check of the newest time below relies on.
    Notes().AddNote("unseen", 12345);
    EXPECT_EQ(list->count(), 6);
    EXPECT_EQ(EvalScriptText("Note[0]"), "unseen");
    EXPECT_DOUBLE_EQ(NewestNoteTime(), 12345);
    EXPECT_EQ(m_logged.back(), "Note=unseen");
}

TEST_F(NotesTest, TheNotesKeepTheHundredNewest) {
    SetRuntimeMode(true); // the list is not what this is about
    // One note more than the history holds: n1 drops out, and index k holds n(101 - k), so index
    // 99 is n2.
    for (int i = 1; i <= 101; ++i)
        Notes().AddNote(QString("n%1").arg(i), 0);
    EXPECT_EQ(EvalScriptText("NumRows(Note)"), "100");
    EXPECT_EQ(EvalScriptText("Note[0]"), "n101");
    EXPECT_EQ(EvalScriptText("Note[99]"), "n2");
}

TEST_F(NotesTest, AQuickNoteCarriesTheTimeItsDialogOpenedAndCancelAddsNothing) {
    m_frame->show();
    // Cancel: nothing is added.
    auto cancel = WhenModal("quickNote", [](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QPlainTextEdit*>("note"), "dropped");
        QTest::mouseClick(modal->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    });
    // The call returns after the dialog has closed, so the clicks had to be armed beforehand.
    EXPECT_EQ(m_frame->AddQuickNote(), "");
    // Without this check, an empty result could also come from a dialog that never opened.
    EXPECT_TRUE(cancel->load());
    EXPECT_EQ(NoteList()->count(), 0);
    EXPECT_TRUE(m_logged.empty());

    // OK, some time after the dialog opened: Enter makes a new line in the note.
    double opened = 0, closing = 0;
    QString caption;
    auto ok = WhenModal("quickNote", [&](QWidget* modal) {
        // Read inside the callback, so the dialog is already open: a time stamped at opening
        // cannot be later than this.
        opened = GetClockTime();
        caption = modal->windowTitle();
        auto* edit = modal->findChild<QPlainTextEdit*>("note");
        EXPECT_EQ(modal->focusWidget(), edit);
        QTest::keyClicks(edit, "pump");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "restarted");
        // The user takes a while before confirming.
        EXPECT_TRUE(WaitUntil([&] { return GetClockTime() > opened + 0.05; }));
        closing = GetClockTime();
        QTest::mouseClick(modal->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    // The lower bound for the note's time. With before = 100.00 and opened = 100.02, closing lies
    // past 100.07; a note stamped on OK would exceed opened and fail.
    const double before = GetClockTime();
    EXPECT_EQ(m_frame->AddQuickNote(), "pump\nrestarted");
    // The callback is what sets opened and closing, so the comparisons below mean nothing unless
    // it ran.
    ASSERT_TRUE(ok->load());
    EXPECT_EQ(caption, "Quick Note");
    const double noted = NewestNoteTime();
    EXPECT_GE(noted, before);
    EXPECT_LE(noted, opened);
    EXPECT_LT(noted, closing);
    // Row 0 is the time and row 1 the text; the cancelled note left no rows ahead of them.
    EXPECT_EQ(NoteList()->item(1)->text(), "pump\nrestarted");
}

TEST_F(NotesTest, TheNoteDialogOfScripts) {
    m_frame->show();
    auto ok = WhenModal("quickNote", [](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QPlainTextEdit*>("note"), "from a script");
        QTest::mouseClick(modal->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    EXPECT_EQ(EvalScriptText("System.NoteDialog()"), "from a script");
    EXPECT_TRUE(ok->load());
    EXPECT_EQ(EvalScriptText("Note[0]"), "from a script");

    // Off the GUI thread: the alert, and the call fails without an error text.
    DrainAlertQueue();
    std::string result;
    // The main thread waits in join and runs no events meanwhile, so the call must fail by itself
    // on its own thread; waiting for the GUI thread would hang both. The join also makes it sound
    // to read result without a lock.
    std::thread script([&] { result = EvalScriptText("System.NoteDialog()"); });
    script.join();
    EXPECT_EQ(result, "error: ");
    // The queue was emptied before the thread started, so the single alert expected here comes
    // from that call.
    const std::vector<SAlertEntry> alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "C1009 Dialog can only be displayed in main application thread.");
}

TEST_F(NotesTest, TheNotesPaneWithNotes) {
    m_frame->setGeometry(0, 0, 1000, 700);
    m_frame->show();
    QDockWidget* pane = m_frame->Pane(CMainFrame::kNotesPane);
    pane->show();
    // A dock pane can share its place with others as a tab; raising it brings its contents to the
    // front, which the wait for a visible list needs.
    pane->raise();
    for (const char* text : {"Shift start: all tanks full", "Pump 2 restarted", "Valve V7 sticking"})
        Notes().AddNote(text, 0);
    ASSERT_TRUE(WaitUntil([&] { return NoteList()->isVisible(); }));
    const QImage picture = pane->grab().toImage();
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/notes_pane.png")));
    // Some pixel of the first note's text is in its colour.
    QListWidget* list = NoteList();
    // The item's rectangle is in viewport coordinates while the picture is of the whole pane, so
    // it is shifted by the viewport's place in the pane.
    const QRect first = list->visualItemRect(list->item(1)).translated(list->viewport()->mapTo(pane, QPoint(0, 0)));
    bool green = false;
    for (int x = first.left(); x < first.left() + 120 && !green; ++x)
        for (int y = first.top(); y <= first.bottom() && !green; ++y) {
            const QColor c = picture.pixelColor(x, y);
            // Green must pass 90 while red and blue stay below 80, so no white, grey or black
            // pixel can match.
            green = c.green() > 90 && c.red() < 80 && c.blue() < 80;
        }
    EXPECT_TRUE(green);
}

// --- The on-screen keyboard ----------------------------------------------------------------

TEST_F(ShellTest, TheKeyboardWordTogglesAndThePaneFollowsAtTheNextTick) {
    QDockWidget* pane = m_frame->Pane(CMainFrame::kKeyboardPane);
    QAction* toggle = m_frame->Command(CMainFrame::kKeyboardToggle);
    // 3 sets bits 0 and 1. Bit 0 decides whether the pane shows: the toggle clears it to give 2,
    // sets it again to give 3, and the tick brings the pane and the check mark into line.
    SetOnScreenKeyboard(3);
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_FALSE(pane->isHidden());
    EXPECT_TRUE(toggle->isChecked());
    toggle->trigger();
    EXPECT_EQ(GetOnScreenKeyboard(), 2u);
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_TRUE(pane->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_EQ(GetOnScreenKeyboard(), 3u);
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_FALSE(pane->isHidden());
    EXPECT_TRUE(toggle->isChecked());
    // Other bits go when bit 0 goes.
    EXPECT_EQ(ToggledOnScreenKeyboard(0x85), 0u);
    EXPECT_EQ(ToggledOnScreenKeyboard(0), 1u);
    // The word is not held by the frame, so it is put back to 0 for the tests that follow.
    SetOnScreenKeyboard(0);
    m_frame->Tick(CMainFrame::kStatusTimer);
}

TEST_F(ShellTest, TheKeyboardTypesIntoTheFocusedWidgetFromItsPaneAndItsDialog) {
    m_frame->setGeometry(0, 0, 1000, 700);
    m_frame->show();
    QDockWidget* pane = m_frame->Pane(CMainFrame::kKeyboardPane);
    pane->show();
    pane->raise();
    // The frame is the parent and deletes the edit; being in the same window also lets it hold the
    // focus while keys are clicked.
    auto* edit = new QLineEdit(m_frame.get());
    edit->setGeometry(10, 60, 200, 24);
    edit->show();
    m_frame->activateWindow();
    edit->setFocus();
    // Activation and focus may arrive some time after they are asked for, and keys clicked earlier
    // would type elsewhere.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == edit; }));
    // Each key is named after its face.
    auto* keys = m_frame->findChild<CKeyboardBar*>()->findChild<COnScreenKeyboard*>();
    QTest::mouseClick(keys->findChild<QToolButton*>("Shift"), Qt::LeftButton);
    // Shift gives "K" and is then used up, so V gives "v"; 1 makes "Kv1", Back takes the 1 away
    // and 2 ends at "Kv2".
    for (const char* face : {"K", "V", "1", "Back", "2"})
        QTest::mouseClick(keys->findChild<QToolButton*>(face), Qt::LeftButton);
    EXPECT_EQ(edit->text(), "Kv2") << "Shift holds for one key; Back deletes";
    EXPECT_EQ(QApplication::focusWidget(), edit) << "the keys never take the focus";

    ASSERT_TRUE(WaitUntil([&] { return keys->isVisible() && keys->width() > 300; }));
    const QImage picture = pane->grab().toImage();
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/keyboard_pane.png")));
    EXPECT_GT(picture.width(), 300);

    // The dialog a prompt opens: shown beside it, it leaves the focus where it was.
    CKeyboardDlg dialog(m_frame.get());
    dialog.PlaceNear(edit);
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "keyboard");
    QTest::mouseClick(dialog.findChild<QToolButton*>("Space"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QToolButton*>("Z"), Qt::LeftButton);
    // The dialog's keys reach the same edit because it still has the focus, and Z comes out in
    // lower case as no Shift was pressed.
    EXPECT_EQ(edit->text(), "Kv2 z");
    // The dialog starts at or below the edit's lower edge and so does not cover it: with the
    // edit's top at 60 and a height of 24, at 84 or further down.
    EXPECT_GE(dialog.y(), edit->mapToGlobal(QPoint(0, 0)).y() + edit->height());
}

} // namespace
