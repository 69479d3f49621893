// The PID loop view with its Settings, AutoTune and Event pages, the loop summary, and the
// popups of loops and of a connection's loop list.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <memory>
#include <vector>

#include "alarms/pid.h"
#include "alarms/pid_list.h"
#include "alarms/ui/pid_menu.h"
#include "alarms/ui/pid_summary_view.h"
#include "alarms/ui/pid_view.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/remote_commands.h"
#include "graphs/graph_component.h"
#include "pages/ui/component_host_wnd.h"
#include "sequences/ui/sequence_prop.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/summary_grid.h"
#include "shell/prop_sheet_auto_size.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/workspace_tree_fixture.h"

namespace {

// A linked instance's connection that keeps what it is given to send.
class CRecordingPeer : public CConnection {
public:
    // The tests open this connection's loops under the name "Peer".
    CRecordingPeer() { SetName("Peer"); }
    // Reports a live link at all times, so nothing has to be connected for the peer to count as
    // reachable.
    int IsConnected() override { return 1; }
    // Takes ownership of the object and keeps it, so a test can look at a command after the code
    // under test has let it go. Nothing is carried out or passed on.
    void SendCommand(std::unique_ptr<CBroadcastable> object, int) override { sent.push_back(std::move(object)); }
    std::vector<std::unique_ptr<CBroadcastable>> sent;
};

// The graph the view's settings page shows: the working copy's.
CGraphComponent& ShownGraph(CPIDView& view) {
    // The cast is unchecked and relies on the settings page hosting a graph component; the first
    // test confirms that with a dynamic_cast.
    return *static_cast<CGraphComponent*>(view.MainPage()->GraphHost()->GetComponent());
}

class PIDViewsTest : public WorkspaceTreeTest {
protected:
    void SetUp() override {
        WorkspaceTreeTest::SetUp();
        CConnectionList& connections = m_document.GetConnectionList();
        ASSERT_TRUE(connections.FindConnection("Local", m_local));
        auto peer = std::make_unique<CRecordingPeer>();
        // The connection list becomes the owner on the move below, so the plain pointer has to be
        // taken before it.
        m_peer = peer.get();
        ASSERT_TRUE(connections.AddConnection(std::move(peer)));
        ASSERT_TRUE(m_local->GetPIDList().AddByName("Heater"));
        {
            SPIDSettings& s = Loop(*m_local).Core().Settings;
            s.PVExpression = "Tank";
            s.SPExpression = "50";
            s.OutputChannel = "Valve";
            s.P = 2.5;
            s.I = 0.123456789012345; // more digits than a box shows
            s.EventScript = "x = 1";
        }
        // This loop keeps its default settings, among them the P of 1.0 that the linked-loop test
        // expects to find untouched.
        ASSERT_TRUE(m_peer->GetPIDList().AddByName("Far"));
        // The frame has to be really on screen, since the tests grab pictures and ask whether
        // pages are visible.
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        // Queued once the loops exist, and flushed, so that the tree has its node for "Heater"
        // before a test clicks it.
        m_local->QueueTreeUpdate();
        Flush();
    }

    // The name has to exist in that connection's list: a miss is only recorded, and the pointer is
    // dereferenced all the same. The default fits the Local connection, so calls for the peer have
    // to pass "Far".
    CPID& Loop(CConnection& connection, const char* name = "Heater") {
        CPID* loop = nullptr;
        EXPECT_TRUE(connection.GetPIDList().FindByName(name, loop));
        return *loop;
    }
    // Gives null if the active view is of another kind, which is why the callers assert on the
    // result before using it.
    CPIDView* Show(const std::string& connection, const std::string& name) {
        EXPECT_EQ(m_frame->SwitchView(CPIDView::kViewKind, connection, name), 1);
        return qobject_cast<CPIDView*>(m_frame->ActiveView());
    }
    template <typename W> static W* Control(QWidget* parent, int id) { return FindControl<W>(parent, id); }
    // Leaves the view for the page view, answering the question with `answer` if asked.
    bool LeaveAnswering(QMessageBox::StandardButton answer) {
        // Armed before the switch because the question blocks SwitchView until a button is
        // clicked.
        auto asked = WhenModal("ApplyQuestion", [answer](QWidget* box) {
            static_cast<QMessageBox*>(box)->button(answer)->click();
        });
        m_frame->SwitchView(CMainFrame::kPageViewKind);
        // If no question came, the driver is still waiting; cancelling keeps it from answering
        // some later box. Its done flag then tells whether the question was asked, which is what
        // the callers check.
        asked->Cancel();
        return asked->done;
    }
    // The texts come in the order of kLiveLabels, and the tests rely on it: index 0 shows the last
    // PV and index 6 the integral sum.
    QStringList LiveTexts(CPIDView& view) {
        QStringList texts;
        for (int id : CPIDMainProp::kLiveLabels) texts << Control<QLabel>(view.MainPage(), id)->text();
        return texts;
    }

    // Both pointers are borrowed; the document's connection list holds the connections.
    CConnection* m_local = nullptr;
    CRecordingPeer* m_peer = nullptr;
};

TEST_F(PIDViewsTest, TheTreeNodeOpensTheViewWithTheLoopOnItsPagesAndItsGraph) {
    m_frame->resize(1100, 800);
    Click(Node({"CONNECTIONS:", "Local", "PID:", "Heater"}));
    // The click doesn't have to open the view before it returns, so the test waits for the view to
    // become active.
    ASSERT_TRUE(WaitUntil([&] { return qobject_cast<CPIDView*>(m_frame->ActiveView()) != nullptr; }));
    auto* view = qobject_cast<CPIDView*>(m_frame->ActiveView());
    EXPECT_EQ(Control<QLabel>(view, CPIDView::kLoopName)->text(), "Heater");
    auto* tabs = view->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Settings", "AutoTune", "Event"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    QWidget* main = view->MainPage();
    EXPECT_EQ(Control<CExpressionEdit>(main, CPIDMainProp::kPV)->GetText(), "Tank");
    EXPECT_EQ(Control<CExpressionEdit>(main, CPIDMainProp::kOutput)->GetText(), "Valve");
    EXPECT_EQ(Control<QLineEdit>(main, CPIDMainProp::kP)->text(), "2.5");
    EXPECT_EQ(Control<QComboBox>(main, CPIDMainProp::kType)->currentText(), "Std: P * (e + i/I - D*dPV)");
    // Passing true copies the control's content into the page's members; m_strScript is read only
    // after that.
    view->findChild<CSequenceProp*>()->UpdateData(true);
    EXPECT_EQ(view->findChild<CSequenceProp*>()->m_strScript, "x = 1");
    EXPECT_TRUE(Control<QPushButton>(view, CPIDView::kApply)->isEnabled());
    // Both pages host the working copy's graph.
    EXPECT_NE(dynamic_cast<CGraphComponent*>(view->MainPage()->GraphHost()->GetComponent()), nullptr);
    // Comparing addresses shows that the two pages share one graph object and don't each have a
    // copy.
    EXPECT_EQ(view->findChild<CPIDAutoTuneProp*>()->GraphHost()->GetComponent(), &ShownGraph(*view));
    EXPECT_EQ(ShownGraph(*view).m_strConnection, "Local");
    ASSERT_TRUE(view->grab().save(QString::fromStdString(ScreenshotFolder() + "/pid_view_settings.png")));
    tabs->setCurrentIndex(1);
    QCoreApplication::processEvents(); // the sheet shows the page as a posted call
    ASSERT_TRUE(view->findChild<CPIDAutoTuneProp*>()->isVisible());
    ASSERT_TRUE(view->grab().save(QString::fromStdString(ScreenshotFolder() + "/pid_view_autotune.png")));
    // Nothing changed (the integral gain shows fewer digits than it has): no question.
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Yes));
    // Compared exactly on purpose: if the shortened text of the box were written back, the last
    // digits would be lost.
    EXPECT_EQ(Loop(*m_local).Core().Settings.I, 0.123456789012345);
}

// The Settings page fits the view at the size of the picture above: every control lies
// inside the page at no less than the height it asks for, and every label shows its whole
// text. CTest runs this case a second time at twice the scale (QT_SCALE_FACTOR=2); the
// picture is named after the scale.
TEST_F(PIDViewsTest, TheSettingsPageFitsItsViewWithNoLabelCut) {
    m_frame->resize(1100, 800);
    CPIDView* view = Show("Local", "Heater");
    ASSERT_NE(view, nullptr);
    // The sheet lies over its frame control, as the program's first PID view places it
    // (the views of later frames in this test process keep the first one's origin).
    auto* sheet = view->findChild<CPropSheetAutoSize*>();
    const QWidget* place = FindControl(view, CPIDView::kSheetPlace);
    ASSERT_TRUE(sheet && place);
    // The origin has to be set before ResizeToParent, which places the sheet by it. The events
    // processed afterwards let the layouts settle before anything is measured.
    sheet->m_originLeft = place->x();
    sheet->m_originTop = place->y();
    sheet->ResizeToParent();
    QCoreApplication::processEvents();
    auto* page = view->findChild<CPIDMainProp*>("settings");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    // The page sits several widgets deep, so its own coordinates say nothing about the view; mapTo
    // brings its corner into the view's coordinates first.
    const QRect inView(page->mapTo(view, QPoint(0, 0)), page->size());
    EXPECT_TRUE(view->rect().contains(inView)) << inView.bottom() << " " << view->height();
    EXPECT_LE(page->minimumSizeHint().height(), page->height());
    // Direct children only: the geometry of a deeper widget, such as the inner parts of a combo
    // box, is relative to its own parent and can't be compared with the page's rectangle.
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden controls take up no space, and the graph stretches with the page, so it has its
        // own check for height below.
        if (!control->isVisible() || control == page->GraphHost()) continue;
        const QString name = control->objectName() + " " + control->property("text").toString();
        EXPECT_TRUE(page->rect().contains(control->geometry())) << name.toStdString();
        // A minimum height set on the control takes precedence; where it is 0, the control's own
        // size hint gives the least height.
        const int least =
            control->minimumHeight() > 0 ? control->minimumHeight() : control->minimumSizeHint().height();
        EXPECT_GE(control->height(), least) << name.toStdString();
        // The ampersand only marks the shortcut letter and isn't drawn, so it is left out when the
        // text is measured.
        if (auto* label = qobject_cast<QLabel*>(control))
            EXPECT_GE(label->contentsRect().width(),
                      label->fontMetrics().horizontalAdvance(label->text().remove('&')))
                << name.toStdString();
    }
    // The graph keeps a useful height below the controls.
    EXPECT_GE(page->GraphHost()->height(), 60);
    const qreal ratio = view->screen()->devicePixelRatio();
    // The grabbed picture is in device pixels, so at a ratio of 2 a view 700 high gives 1400 rows.
    // Positions taken from widgets have to be multiplied by the ratio before they are used in the
    // picture.
    const QImage picture = view->grab().toImage();
    EXPECT_EQ(picture.height(), qRound(view->height() * ratio));
    // The lowest row's label is drawn whole: its text shows dark pixels in its own rectangle.
    QLabel* lowest = nullptr;
    for (auto* label : page->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text() == "Integral Limit:") lowest = label;
    ASSERT_NE(lowest, nullptr);
    const QRect area(lowest->mapTo(view, QPoint(0, 0)) * ratio, lowest->size() * ratio);
    int dark = 0;
    // Counts the pixels whose gray value, from 0 to 255, is below 100. Text that is covered or cut
    // away would leave next to none.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(picture.pixel(x, y)) < 100;
    // The limit grows with the area, that is with the square of the ratio: more than 20 dark
    // pixels at single scale, more than 80 at double.
    EXPECT_GT(dark, 20 * ratio * ratio);
    // 100 at single scale and 200 at double, so the second run doesn't overwrite the first one's
    // picture.
    const int scale = qRound(ratio * 100);
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder()) +
                             QString("/pid_settings_%1.png").arg(scale)));
}

TEST_F(PIDViewsTest, LeavingWithEditsAsksAndFollowsTheAnswer) {
    // The order of the answers matters: Cancel and No leave the stored 2.5 alone, while Yes stores
    // 4. With Yes earlier, typing 4 again in a later round would be no edit, and no question would
    // come.
    const struct {
        QMessageBox::StandardButton answer;
        bool stays;
        double stored;
    } answers[] = {{QMessageBox::Cancel, true, 2.5}, {QMessageBox::No, false, 2.5}, {QMessageBox::Yes, false, 4}};
    for (const auto& a : answers) {
        CPIDView* view = Show("Local", "Heater");
        ASSERT_NE(view, nullptr);
        Control<QLineEdit>(view->MainPage(), CPIDMainProp::kP)->setText("4");
        EXPECT_TRUE(LeaveAnswering(a.answer)) << a.answer;
        EXPECT_EQ(m_frame->ActiveView() == view, a.stays) << a.answer;
        EXPECT_EQ(Loop(*m_local).Core().Settings.P, a.stored) << a.answer;
        if (a.stays) {
            // Cancel gives the graph back to both pages.
            EXPECT_NE(view->MainPage()->GraphHost()->GetComponent(), nullptr);
            // After Cancel the view stays open with the edit in it. The old value is put back
            // because the next round's Show has no answer ready should a question come up.
            Control<QLineEdit>(view->MainPage(), CPIDMainProp::kP)->setText("2.5");
        }
    }
    // The settings written on Yes: the Local loop took them, the rest stayed.
    EXPECT_EQ(Loop(*m_local).Core().Settings.PVExpression, "Tank");
    EXPECT_EQ(Loop(*m_local).Core().Settings.I, 0.123456789012345);
}

TEST_F(PIDViewsTest, OnlyTheGraphOrAutoStartChangedStillAsks) {
    // Round 0 marks only the graph as modified and round 1 changes only the check box, so each has
    // to raise the question by itself.
    for (int change = 0; change < 2; ++change) {
        CPIDView* view = Show("Local", "Heater");
        ASSERT_NE(view, nullptr);
        CGraphComponent& graph = ShownGraph(*view); // the pages let it go when the view is left
        if (change == 0) graph.m_bModified = 1;
        else Control<QCheckBox>(view, CPIDView::kAutoStart)->setChecked(true);
        EXPECT_TRUE(LeaveAnswering(QMessageBox::Yes)) << change;
        // In round 0 this goes from 1 back to 0: answering Yes also clears the graph's mark.
        EXPECT_EQ(graph.m_bModified, 0);
    }
    EXPECT_EQ(Loop(*m_local).Core().Settings.AutoStart, 1);
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Yes));
}

TEST_F(PIDViewsTest, ALinkedLoopIsShownButNeverApplied) {
    CPIDView* view = Show("Peer", "Far");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(Control<QPushButton>(view, CPIDView::kApply)->isEnabled());
    // The box still accepts text, so there is a real edit here that leaving has to drop without
    // asking, without changing the loop and without sending anything.
    Control<QLineEdit>(view->MainPage(), CPIDMainProp::kP)->setText("9");
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Yes));
    EXPECT_EQ(Loop(*m_peer, "Far").Core().Settings.P, 1.0);
    EXPECT_TRUE(m_peer->sent.empty());
}

TEST_F(PIDViewsTest, LiveValuesShowOnlyWhileRunningWithoutAnAutotune) {
    CPIDView* view = Show("Local", "Heater");
    ASSERT_NE(view, nullptr);
    CPIDCore& core = Loop(*m_local).Core();
    // Writes the fields directly, so no loop really runs. The lock is held only until the lambda
    // returns, which leaves it free when the page reads the values.
    const auto setState = [&](int running, int autotune) {
        CSingleLock lock(&core.lock, true);
        core.Running = running;
        core.AutoTuneActive = autotune;
        core.LastCalcedPV = 12.345678;
        core.IntegralSum = -1;
    };
    const QStringList dashes(7, "---");
    setState(0, 0);
    // Called directly, so the test doesn't have to wait for the timer.
    view->MainPage()->OnStatusTimer();
    EXPECT_EQ(LiveTexts(*view), dashes);
    setState(1, 0);
    view->MainPage()->OnStatusTimer();
    // Live values have four decimals: 12.345678 is rounded to 12.3457, and -1 is filled up to
    // -1.0000.
    EXPECT_EQ(LiveTexts(*view)[0], "12.3457");
    EXPECT_EQ(LiveTexts(*view)[6], "-1.0000");
    setState(1, 1);
    view->MainPage()->OnStatusTimer();
    // Running is still 1 here, so it is the autotune alone that turns the values back into dashes.
    EXPECT_EQ(LiveTexts(*view), dashes);
    // The loop was only marked as running, so the mark is taken away before the fixture is torn
    // down.
    setState(0, 0);
}

TEST_F(PIDViewsTest, TheAutotunesResultsAreShownAndUseResultsLeavesNothingToAsk) {
    CPIDView* view = Show("Local", "Heater");
    ASSERT_NE(view, nullptr);
    CPIDCore& core = Loop(*m_local).Core();
    {
        // The inner block releases the lock before the page's timer handler is called.
        CSingleLock lock(&core.lock, true);
        core.AutoTuneActive = 1;
        core.AutoTune_P = 3.25;
        core.AutoTune_I = 40;
        core.AutoTune_D = 0.5;
    }
    CPIDAutoTuneProp* page = view->findChild<CPIDAutoTuneProp*>();
    page->OnStateTimer();
    EXPECT_EQ(Control<QLabel>(page, CPIDAutoTuneProp::kCalcP)->text(), "Calced P: 3.25");
    EXPECT_EQ(Control<QLabel>(page, CPIDAutoTuneProp::kCalcD)->text(), "Calced D: 0.5");
    EXPECT_EQ(Control<QPushButton>(page, CPIDAutoTuneProp::kStart)->text(), "Stop");
    EXPECT_EQ(Control<QLabel>(page, CPIDAutoTuneProp::kStatus)->text(), "Status: RUNNING");
    // One click has to do three things: store the results in the loop's settings, show them in the
    // boxes of the settings page and end the autotune.
    QTest::mouseClick(Control<QPushButton>(page, CPIDAutoTuneProp::kUseResults), Qt::LeftButton);
    EXPECT_EQ(core.Settings.P, 3.25);
    EXPECT_EQ(core.Settings.I, 40);
    EXPECT_EQ(Control<QLineEdit>(view->MainPage(), CPIDMainProp::kP)->text(), "3.25");
    // The button and the status line follow the loop's state when the timer handler runs, so it is
    // called again after the click.
    page->OnStateTimer();
    EXPECT_EQ(Control<QPushButton>(page, CPIDAutoTuneProp::kStart)->text(), "Start");
    EXPECT_EQ(Control<QLabel>(page, CPIDAutoTuneProp::kStatus)->text(), "Status: Stopped");
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Yes));
}

TEST_F(PIDViewsTest, TheSummaryListsTheLoopsAndALinkedOneOnlyBeginsAndEnds) {
    ASSERT_TRUE(m_local->GetPIDList().AddByName("Cooler"));
    // Cooler runs while Heater stays stopped, which gives the summary one row of each kind.
    m_local->GetPIDList().StartByName("Cooler", m_local);
    ASSERT_EQ(m_frame->SwitchView(CPIDSummaryView::kViewKind, "Local", "PID"), 1);
    auto* summary = qobject_cast<CPIDSummaryView*>(m_frame->ActiveView());
    ASSERT_NE(summary, nullptr);
    CSummaryGrid* grid = summary->findChild<CSummaryGrid*>();
    ASSERT_EQ(grid->GetNumberRows(), 2);
    // Row -1 is the heading.
    EXPECT_EQ(grid->Table().Text(0, -1), "PID Name:");
    for (int row = 0; row < 2; ++row) {
        // Tests only how the status text begins, so anything after "Stopped" doesn't matter. The
        // rows are told apart by name, so their order isn't assumed.
        const bool stopped = grid->Table().Text(1, row).rfind("Stopped", 0) == 0;
        EXPECT_EQ(stopped, grid->Table().Text(0, row) == "Heater");
        EXPECT_EQ(grid->Table().Cell(1, row)->textColor, stopped ? CSummaryView::kStoppedColor : CSummaryView::kRunningColor);
    }
    EXPECT_TRUE(IsTimerRunning(*summary, CSummaryView::kRefreshTimer));
    ASSERT_TRUE(summary->grab().save(QString::fromStdString(ScreenshotFolder() + "/pid_summary.png")));
    m_local->GetPIDList().StopByName("Cooler", m_local);

    // The same view object now shows the other connection, which is why summary and grid stay in
    // use after the switch.
    ASSERT_EQ(m_frame->SwitchView(CPIDSummaryView::kViewKind, "Peer", "PID"), 1);
    QStringList enabled;
    for (int id : {CSummaryView::kAdd, CSummaryView::kDuplicate, CSummaryView::kRename, CSummaryView::kDelete,
                   CSummaryView::kBegin, CSummaryView::kEnd})
        if (Control<QPushButton>(summary, id)->isEnabled()) enabled << QString::number(id);
    EXPECT_EQ(enabled, (QStringList{"1075", "1076"}));
    ASSERT_EQ(grid->GetNumberRows(), 1);
    // Begin works on the current row, so the peer's only loop is selected first.
    grid->GotoRow(0);
    QTest::mouseClick(Control<QPushButton>(summary, CSummaryView::kBegin), Qt::LeftButton);
    // For a linked loop Begin has to go out as a command through the peer's SendCommand. The count
    // is asserted because the next line reads the first element.
    ASSERT_EQ(m_peer->sent.size(), 1u);
    auto* command = dynamic_cast<CCommandPID*>(m_peer->sent[0].get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->m_strPID, "Far");
}

TEST_F(PIDViewsTest, PopupsGreyByConnectionAndState) {
    using S = CAlarmWindows::SPIDMenuState;
    // The flags are forList, virtualConnection and running. Running swaps Begin for End and takes
    // Delete away, a virtual connection leaves only Delete, and the list's own popup offers only
    // Add.
    const struct {
        S state;
        QStringList enabled;
    } cases[] = {
        {S{false, false, false},
         {"addPIDLoop", "beginPIDLoop", "renamePIDLoop", "duplicatePIDLoop", "deletePIDLoop"}},
        {S{false, false, true}, {"addPIDLoop", "endPIDLoop", "renamePIDLoop", "duplicatePIDLoop"}},
        {S{false, true, false}, {"deletePIDLoop"}},
        {S{true, false, false}, {"addPIDLoop"}},
    };
    for (const auto& c : cases) {
        QMenu menu;
        FillPIDMenu(menu, c.state);
        QStringList enabled;
        // Separators are actions too and would otherwise be listed with an empty name. The
        // comparison also fixes the order of the entries.
        for (QAction* action : menu.actions())
            if (!action->isSeparator() && action->isEnabled()) enabled << action->objectName();
        EXPECT_EQ(enabled, c.enabled) << c.state.forList << c.state.virtualConnection << c.state.running;
    }
    // Through the tree: a running loop's popup, and Begin reaching a stopped one.
    SPopupSeen seen;
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "PID:", "Heater"}, "&Begin PID Loop", &seen));
    EXPECT_EQ(seen.name, "pidMenu");
    EXPECT_TRUE(Loop(*m_local).Core().Running);
    // Cleared before each use so that nothing seen in the previous popup can satisfy the next
    // check.
    seen = {};
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "PID:", "Heater"}, "&End PID Loop", &seen));
    // Noted when the popup opened, while the loop was still running, so it matches the running
    // case of the table although the loop has stopped by now.
    EXPECT_EQ(seen.greyed, (QStringList{"beginPIDLoop", "deletePIDLoop"}));
    EXPECT_FALSE(Loop(*m_local).Core().Running);
    seen = {};
    // No entry is named, so the popup is only looked at and nothing is chosen from it.
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "PID:"}, {}, &seen));
    EXPECT_EQ(seen.enabled, QStringList{"addPIDLoop"});
    // The list node opens the summary.
    Click(Node({"CONNECTIONS:", "Local", "PID:"}));
    EXPECT_TRUE(WaitUntil([&] { return qobject_cast<CPIDSummaryView*>(m_frame->ActiveView()) != nullptr; }));
}

} // namespace
