// The main frame as a user meets it: its panes, its timers' work (queued calls, alerts
// from other threads, the title), the file commands with the save question, and the
// requests other threads make of it.
#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/alert_queue.h"
#include "core/command_line.h"
#include "core/fatal_message.h"
#include "core/main_thread_calls.h"
#include "core/time_text.h"
#include "graphs/analysis/gen_stats_calc.h"
#include "pages/page.h"
#include "pages/page_popup.h"
#include "shell/control_app.h"
#include "tests/shell/shell_fixture.h"

namespace {

// The colour of the output's line holding the text.
QColor LineColor(QTextEdit* output, const QString& text) {
    // Only a block whose whole text matches counts, and its first fragment gives the colour.
    for (QTextBlock block = output->document()->begin(); block.isValid(); block = block.next())
        if (block.text() == text) return block.begin().fragment().charFormat().foreground().color();
    // A default QColor is invalid and equals none of the expected colours, so a missing line fails
    // the comparison.
    return {};
}

QString OutputText(CMainFrame& frame) {
    return AlertOutput(frame)->toPlainText();
}

// Answers the next modal box of that name with the button, once it shows.
void AnswerBox(const QString& name, QMessageBox::StandardButton button) {
    // Must be called before the step that opens the box, since that step blocks until the box is
    // answered; the timer then fires in the box's own event loop. The lambda copies name and
    // button because this function has returned by then.
    QTimer::singleShot(0, [name, button] {
        WaitUntil([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->objectName() == name;
        });
        // Looked up again because the wait may have run out. The ASSERT then ends only this
        // lambda.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
}

TEST_F(ShellTest, PanesStandWithTheirCaptionsAndShownAsTheFrameStarts) {
    m_frame->show();
    struct SPane {
        int id;
        const char* caption;
        bool shown;
    };
    const SPane panes[] = {{CMainFrame::kWorkspacePane, "Workspace", true},
                           {CMainFrame::kHelpPane, "Help", true},
                           {CMainFrame::kCommandAlertPane, "Command / Alert", true},
                           {CMainFrame::kCommMonitorPane, "Comm Monitor", true},
                           {CMainFrame::kEventPane, "Event / Function", false},
                           {CMainFrame::kPropertiesPane, "Properties", false},
                           {CMainFrame::kKeyboardPane, "Keyboard", false},
                           {CMainFrame::kNotesPane, "Notes", false},
                           {CMainFrame::kWatchPane, "Watch", false}};
    for (const SPane& pane : panes) {
        SCOPED_TRACE(pane.caption);
        QDockWidget* dock = m_frame->Pane(pane.id);
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock->windowTitle(), pane.caption);
        // isHidden asks whether the pane itself was hidden, whatever its parent or neighbours do
        // to its visibility.
        EXPECT_EQ(!dock->isHidden(), pane.shown);
    }
    // The View commands toggle them; the Comm Monitor's command is its own.
    m_frame->Command(33401)->trigger();
    EXPECT_TRUE(m_frame->Pane(CMainFrame::kCommMonitorPane)->isHidden());
    // Unlike the Comm Monitor, this pane's id is also the id of its command.
    m_frame->Command(CMainFrame::kWatchPane)->trigger();
    EXPECT_FALSE(m_frame->Pane(CMainFrame::kWatchPane)->isHidden());
}

TEST_F(ShellTest, AlertsFromAnotherThreadReachThePaneAndStandardErrorOnTheStatusTick) {
    std::thread worker([] {
        PostAlertText("E100 Boiler cold", 0, 1);
        PostAlertText("informational line", 32768, 0);
        PostAlertText("E101 Boiler hot", 0, 1);
    });
    // Joined before the first tick, so that all three texts are queued and their order is settled.
    worker.join();
    CStandardErrorCapture capture;
    // Only the 500 ms timer drains alerts.
    m_frame->Tick(CMainFrame::kTitleTimer);
    m_frame->Tick(CMainFrame::kDdeTimer);
    // The two other timers have ticked, and the texts must still be waiting.
    EXPECT_FALSE(OutputText(*m_frame).contains("Boiler"));
    EXPECT_FALSE(IsAlertIndicatorLit(*m_frame));
    m_frame->Tick(CMainFrame::kStatusTimer);

    QTextEdit* output = AlertOutput(*m_frame);
    // Each alert gives its time and its text; consecutive alerts alternate colours.
    EXPECT_EQ(LineColor(output, "E100 Boiler cold"), QColor(221, 110, 0));
    EXPECT_EQ(LineColor(output, "E101 Boiler hot"), QColor(230, 33, 12));
    EXPECT_EQ(LineColor(output, "informational line"), QColor(0, 128, 0));
    // A time and a text for each of the two alerts and one line for the informational text, which
    // has no time: 2 + 2 + 1 = 5.
    EXPECT_EQ(output->document()->blockCount(), 5) << OutputText(*m_frame).toStdString();
    EXPECT_TRUE(IsAlertIndicatorLit(*m_frame));
    const std::string err = capture.Text();
    // Standard error puts the time and the text of an alert on one line with two spaces between
    // them. The informational line begins right after a line end, without a time.
    EXPECT_NE(err.find("  E100 Boiler cold\n"), std::string::npos) << err;
    EXPECT_NE(err.find("\ninformational line\n"), std::string::npos) << err;
    EXPECT_LT(err.find("E100"), err.find("informational")) << "in the order posted";
}

// A tool's report reaches the pane and standard error with its time, line by line, and
// raises no alert.
TEST_F(ShellTest, AnalysisReportsShowTheirTimesAndLines) {
    // A fixed time, so that the stamp expected below can be worked out.
    const double time = 1.7e9 + 0.25;
    m_frame->ResultsBar().AddResult("Result = 2\r\nFull Range\r\nNormal type calculation", time);
    // Three lines each ended by a carriage return alone, reported now.
    CGenStatsCalc stats;
    stats.expression = "{1, 2, 3, 4}";
    ASSERT_TRUE(stats.Calculate({&m_document, &m_frame->ResultsBar()}));
    // Started only now, since both reports wait for the status tick before they are written.
    CStandardErrorCapture capture;
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_FALSE(IsAlertIndicatorLit(*m_frame));

    const std::string stamp = FormatTimeLocale(time);
    const std::string err = capture.Text();
    EXPECT_EQ(err.find('\r'), std::string::npos) << err;
    // The line ends "\r\n" come out as a single line feed, and the stamp stands before the first
    // line only.
    const std::string first = stamp + "  Result = 2\nFull Range\nNormal type calculation\n";
    ASSERT_EQ(err.substr(0, first.size()), first) << err;
    const std::string second = err.substr(first.size());
    // The time of the second report is not known beforehand, so the text is searched for, and
    // whatever stands before it is taken as the stamp. For 1, 2, 3 and 4 the mean is 10 / 4 = 2.5.
    const size_t text =
        second.find("  Stats for: {1, 2, 3, 4} for the entire trace\n# of points: 4  Mean: 2.5");
    ASSERT_NE(text, std::string::npos) << err;
    ASSERT_GT(text, 0u) << "a time stands before the text";
    EXPECT_NE(second.find("\nMin: 1  Max: 4  Variance: "), std::string::npos) << err;
    // One line end for each of the three lines, the last one included.
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 3) << err;

    const QString shown = OutputText(*m_frame);
    EXPECT_TRUE(shown.contains(QString::fromStdString(stamp + "\nResult = 2\nFull Range\n")))
        << shown.toStdString();
    // The pane puts the same stamp on a line of its own, where standard error has the two spaces.
    EXPECT_TRUE(shown.contains(QString::fromStdString(second.substr(0, text) + "\nStats for:")))
        << shown.toStdString();
    // The line end that closes the report must not leave an empty line in the pane.
    EXPECT_FALSE(shown.endsWith('\n')) << shown.toStdString();
}

TEST_F(ShellTest, TheRuntimeLayoutKeepsAlertsOffThePaneAndShowsItsOwnTitle) {
    // The mode outlives the frame, so it is set back at the end for the tests that follow.
    SetRuntimeMode(true);
    PostAlertText("E100 Boiler cold", 0, 1);
    CStandardErrorCapture capture;
    // Given a text so that the empty pane below means the text is kept out, and not that there was
    // none.
    m_frame->SetStatusPaneText("x = 3");
    m_frame->Tick(CMainFrame::kStatusTimer);
    m_frame->Tick(CMainFrame::kTitleTimer);
    EXPECT_FALSE(OutputText(*m_frame).contains("Boiler"));
    EXPECT_NE(capture.Text().find("E100 Boiler cold"), std::string::npos);
    EXPECT_FALSE(IsAlertIndicatorLit(*m_frame));
    EXPECT_EQ(m_frame->findChild<QLabel*>("pane1")->text(), "");
    EXPECT_EQ(m_frame->windowTitle(), "Kelvara Runtime");
    SetRuntimeMode(false);
}

TEST_F(ShellTest, AModifiedDocumentsTitleEndsWithAStarAfterOneTitleTick) {
    m_frame->Tick(CMainFrame::kTitleTimer);
    EXPECT_EQ(m_frame->windowTitle(), "Kelvara - Untitled");
    m_document.SetModifiedFlag(1);
    // The frame's own 250 ms timer.
    EXPECT_TRUE(WaitUntil([&] { return m_frame->windowTitle() == "Kelvara - Untitled *"; }));
}

TEST_F(ShellTest, CallsQueuedByAnotherThreadRunOnTheGuiThreadAtAnyTick) {
    std::thread::id ranOn;
    std::thread worker([&] { QueueMainThreadCall([&] { ranOn = std::this_thread::get_id(); }); });
    worker.join();
    // A default id belongs to no running thread, so this shows that the call has only been queued.
    EXPECT_EQ(ranOn, std::thread::id());
    // This tick leaves alerts waiting, but queued calls run on it all the same.
    m_frame->Tick(CMainFrame::kDdeTimer);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(ShellTest, SaveAsOpenAndTheRecentFiles) {
    const QString first = QString::fromStdString(m_dir.Path() + "first");
    const QString second = QString::fromStdString(m_dir.Path() + "second.ctl");
    m_document.SetModifiedFlag(1);
    ASSERT_TRUE(m_frame->FileSaveAs(first));
    EXPECT_TRUE(QFileInfo::exists(first + ".ctl")) << "the suffix is added";
    EXPECT_FALSE(m_document.IsModified());
    EXPECT_EQ(m_frame->windowTitle(), "Kelvara - first.ctl");
    ASSERT_TRUE(m_frame->FileSaveAs(second));
    // The newest file stands first.
    EXPECT_EQ(RecentFileEntries(*m_frame), QStringList({second, first + ".ctl"}));
    // Two files are known, so the second entry shows and the third stays hidden.
    EXPECT_TRUE(m_frame->Command(CMainFrame::kFileMru1 + 1)->isVisible());
    EXPECT_FALSE(m_frame->Command(CMainFrame::kFileMru1 + 2)->isVisible());
    EXPECT_EQ(m_frame->Command(CMainFrame::kFileMru1)->text(), "&1 " + second);

    ASSERT_TRUE(m_frame->FileNew());
    EXPECT_EQ(m_frame->windowTitle(), "Kelvara - Untitled");
    // Opens first.ctl, the older of the two, which thereby moves to the front.
    m_frame->Command(CMainFrame::kFileMru1 + 1)->trigger();
    EXPECT_EQ(m_frame->PathName(), (first + ".ctl").toStdString());
    EXPECT_EQ(RecentFileEntries(*m_frame).front(), first + ".ctl");

    // A file that does not open leaves a new document and says why, holding nothing up.
    EXPECT_FALSE(m_frame->FileOpen(QString::fromStdString(m_dir.Path() + "missing.ctl")));
    EXPECT_EQ(m_frame->PathName(), "");
    auto* box = m_frame->findChild<QMessageBox*>("OpenError");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("missing.ctl"));
}

TEST_F(ShellTest, ClosingAModifiedDocumentAsksWhetherToSave) {
    struct SCase {
        QMessageBox::StandardButton answer;
        bool closes;
        bool saved;
    };
    // Cancel keeps the frame open, No closes it and writes nothing, and Yes writes the file and
    // then closes.
    const SCase cases[] = {{QMessageBox::Cancel, false, false},
                           {QMessageBox::No, true, false},
                           {QMessageBox::Yes, true, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // An answer may close the frame, so each case gets a new fixture; the one standing is torn
        // down before it is set up again.
        TearDown();
        SetUp();
        const std::string path = m_dir.Path() + "plant.ctl";
        std::filesystem::remove(path);
        m_frame->show();
        QSignalSpy closed(m_frame.get(), &CMainFrame::Closed);
        // Gives the document a path, so that Yes can save without asking for a file name.
        ASSERT_TRUE(m_frame->FileSaveAs(QString::fromStdString(path)));
        // Removed again, so that a file found at the end can only have been written by the answer.
        std::filesystem::remove(path);
        m_document.SetModifiedFlag(1);
        AnswerBox("SaveQuestion", c.answer);
        EXPECT_EQ(m_frame->close(), c.closes);
        EXPECT_EQ(closed.count(), c.closes ? 1 : 0);
        EXPECT_EQ(std::filesystem::exists(path), c.saved);
    }
}

TEST_F(ShellTest, ACloseRequestClosesWithoutTheQuestionAndEndsTheTimersWork) {
    m_frame->show();
    m_document.SetModifiedFlag(1);
    QSignalSpy closed(m_frame.get(), &CMainFrame::Closed);
    m_frame->CloseWithoutQuestion();
    EXPECT_EQ(closed.count(), 1);
    // Nothing drains after the close.
    int calls = 0;
    QueueMainThreadCall([&] { ++calls; });
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_EQ(calls, 0);
    // The queued call refers to the local calls, so it is run here, before the variable goes and
    // some later drain runs it.
    RunMainThreadCalls();
}

TEST_F(ShellTest, FileExitClosesThePagesPopupsWithTheFrame) {
    m_frame->show();
    // Two pages open as modeless popups, the second opened with "no close".
    CPage* first = m_document.GetPage(0);
    CPage* side = m_document.AddPage("Side", "", 1000, 0xFFFFFF, 0);
    ASSERT_TRUE(first && side);
    first->PopupModeless(-1, -1, -1, -1, 0);
    side->PopupModeless(-1, -1, -1, -1, 1);
    std::vector<QWidget*> popups;
    for (CPage* page : {first, side}) {
        auto* popup = dynamic_cast<QWidget*>(page->GetOpenPopup());
        ASSERT_NE(popup, nullptr);
        // Both popups must really be on the screen, or their being hidden at the end would prove
        // nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        popups.push_back(popup);
    }
    QSignalSpy closed(m_frame.get(), &CMainFrame::Closed);
    m_frame->Command(CMainFrame::kAppExit)->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(m_frame->isVisible());
    for (CPage* page : {first, side}) EXPECT_EQ(page->GetOpenPopup(), nullptr) << page->GetName();
    // It is not enough that the page has let go of its popup; the window itself must be gone from
    // view too.
    for (QWidget* popup : popups) EXPECT_FALSE(popup->isVisible());
}

TEST_F(ShellTest, ASaveAskedForByAScriptThreadSavesTheDocument) {
    const std::string path = m_dir.Path() + "plant.ctl";
    ASSERT_TRUE(m_frame->FileSaveAs(QString::fromStdString(path)));
    // Removed so that its return shows the save asked for by the thread.
    std::filesystem::remove(path);
    m_document.SetModifiedFlag(1);
    std::thread script([] { PostMainFrameSave(); });
    script.join();
    // The thread only posts the request and may end before anything is saved; the save happens
    // while this wait runs the event loop.
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); }));
    EXPECT_FALSE(m_document.IsModified());
}

TEST_F(ShellTest, AFatalTextFromAnyThreadReachesStandardErrorAndABox) {
    m_frame->show();
    CStandardErrorCapture capture;
    std::thread worker([] { ShowFatalText("Failed to load device descriptions"); });
    worker.join();
    // The text is on standard error by the time the worker has ended, before the event loop has
    // run.
    EXPECT_EQ(capture.Text(), "kelvara: Failed to load device descriptions\n");
    QMessageBox* box = nullptr;
    // The box belongs to the GUI thread, so it appears only once events are handled. The condition
    // also stores the pointer for the checks below.
    ASSERT_TRUE(WaitUntil([&] { return (box = m_frame->findChild<QMessageBox*>("FatalMessageBox")) != nullptr; }));
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Failed to load device descriptions");
}

} // namespace
