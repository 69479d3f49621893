// The alarm view: one alarm's settings and event code, applied to the Local connection's
// list only, with the question when it is left with edits.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "alarms/ui/alarm_grid_view.h"
#include "alarms/ui/alarm_view.h"
#include "core/registry_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "sequences/ui/sequence_prop.h"
#include "shell/controls/expression_edit.h"
#include "tests/document/link_test_support.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/workspace_tree_fixture.h"
#include "tests/support/kvlink_process.h"

namespace {

// Gives each test a Local connection with one alarm, "Hot", and a visible frame. Tests edit the
// alarm through the view's controls, then compare with Stored, which reads the connection's list
// and so shows only what was applied. LeaveAnswering reports whether leaving raised the question.
class AlarmViewTest : public WorkspaceTreeTest {
protected:
    void SetUp() override {
        WorkspaceTreeTest::SetUp();
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", m_local));
        CAlarm alarm;
        alarm.ResetToDefaults();
        alarm.SetName("Hot");
        // This condition is false by its own numbers, so it gives the alarm no reason to fire
        // during a test.
        alarm.Condition = "1 > 2";
        alarm.Description = "Too hot";
        alarm.Priority = kAlarmAdvisory;
        alarm.Sound = "bell.wav";
        alarm.FireEventCode = "x = 1";
        ASSERT_TRUE(m_local->GetAlarmList().AddOrUpdateAlarm(alarm));
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        // The alarm was added directly to the list, so the tree is told to update and the pending
        // work is run before a test looks for its node.
        m_local->QueueTreeUpdate();
        Flush();
    }

    // Gives null if another kind of view is active; callers assert the result first.
    CAlarmView* Show(const std::string& connection, const std::string& name) {
        EXPECT_EQ(m_frame->SwitchView(CAlarmView::kViewKind, connection, name), 1);
        return qobject_cast<CAlarmView*>(m_frame->ActiveView());
    }
    template <typename W> static W* Control(QWidget* parent, int id) { return FindControl<W>(parent, id); }
    static CAlarmMainProp* MainPage(CAlarmView* view) { return view->findChild<CAlarmMainProp*>("alarm"); }
    // Returns a copy, so a result taken earlier does not follow later changes to the list. If the
    // name is not found, the expectation fails and the alarm returned holds no stored settings.
    std::unique_ptr<CAlarm> Stored(CConnection& connection, const std::string& name = "Hot") {
        auto copy = std::make_unique<CAlarm>();
        EXPECT_TRUE(connection.GetAlarmList().CopyAlarmByName(name, *copy));
        return copy;
    }
    // Leaves the view for the page view, answering the question with `answer` if asked.
    bool LeaveAnswering(QMessageBox::StandardButton answer) {
        // The driver is set up before the switch because the question blocks inside it. Cancel
        // then withdraws a driver that was not needed, so it cannot answer a later box, and done
        // tells whether the question came up.
        auto asked = WhenModal("ApplyQuestion", [answer](QWidget* box) {
            static_cast<QMessageBox*>(box)->button(answer)->click();
        });
        m_frame->SwitchView(CMainFrame::kPageViewKind);
        asked->Cancel();
        return asked->done;
    }

    CConnection* m_local = nullptr;
};

TEST_F(AlarmViewTest, TheTreeNodeOpensTheViewWithTheAlarmOnItsPages) {
    Click(Node({"CONNECTIONS:", "Local", "ALARMS:", "Hot"}));
    // The view need not be active as soon as the click returns, so the test waits for it.
    ASSERT_TRUE(WaitUntil([&] { return qobject_cast<CAlarmView*>(m_frame->ActiveView()) != nullptr; }));
    auto* view = qobject_cast<CAlarmView*>(m_frame->ActiveView());
    EXPECT_EQ(Control<QLabel>(view, CAlarmView::kAlarmName)->text(), "Hot");
    auto* tabs = view->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Main", "Fire Event", "Reset Event", "Ack Event"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    QWidget* main = MainPage(view);
    EXPECT_EQ(Control<CExpressionEdit>(main, CAlarmMainProp::kCondition)->GetText(), "1 > 2");
    EXPECT_EQ(Control<QLineEdit>(main, CAlarmMainProp::kDescription)->text(), "Too hot");
    EXPECT_EQ(Control<QComboBox>(main, CAlarmMainProp::kPriority)->currentText(), "Advisory");
    EXPECT_TRUE(Control<QCheckBox>(main, CAlarmMainProp::kEnabled)->isChecked());
    // Copies the editor's text into m_strScript; without this call the member would not reflect
    // what the control shows.
    view->findChild<CSequenceProp*>("Fire Event")->UpdateData(true);
    EXPECT_EQ(view->findChild<CSequenceProp*>("Fire Event")->m_strScript, "x = 1");
    EXPECT_TRUE(Control<QPushButton>(view, CAlarmView::kApply)->isEnabled());
    ASSERT_TRUE(view->grab().save(QString::fromStdString(ScreenshotFolder() + "/alarm_view.png")));
    // Opening the view and reading its script must not count as an edit.
    EXPECT_FALSE(LeaveAnswering(QMessageBox::No)) << "nothing changed: no question";
}

// Cancel keeps the view open and stores nothing, No leaves and stores nothing, and Yes leaves and
// stores the text. Yes comes last because it changes the stored description that the other two
// rounds expect to find intact.
TEST_F(AlarmViewTest, LeavingWithEditsAsksAndFollowsTheAnswer) {
    const struct {
        QMessageBox::StandardButton answer;
        bool stays;
        const char* stored;
    } answers[] = {{QMessageBox::Cancel, true, "Too hot"}, {QMessageBox::No, false, "Too hot"},
                   {QMessageBox::Yes, false, "Boiling"}};
    for (const auto& a : answers) {
        CAlarmView* view = Show("Local", "Hot");
        ASSERT_NE(view, nullptr);
        Control<QLineEdit>(MainPage(view), CAlarmMainProp::kDescription)->setText("Boiling");
        EXPECT_TRUE(LeaveAnswering(a.answer)) << a.answer;
        // The view's address is compared, so staying means that this very view is still the active
        // one.
        EXPECT_EQ(m_frame->ActiveView() == view, a.stays) << a.answer;
        EXPECT_EQ(Stored(*m_local)->Description, a.stored) << a.answer;
        if (a.stays) {
            // Discard goes through the same check: No drops the edit.
            auto asked = WhenModal("ApplyQuestion", [](QWidget* box) {
                static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
            });
            // After Cancel the edit is still pending, so Discard raises the question too.
            // Answering No closes the view, and the next round starts from the stored alarm.
            QTest::mouseClick(Control<QPushButton>(view, CAlarmView::kDiscard), Qt::LeftButton);
            EXPECT_TRUE(asked->done);
            EXPECT_NE(m_frame->ActiveView(), view);
        }
    }
}

TEST_F(AlarmViewTest, ApplyKeepsAFiredAlarmFiredAndItsTimes) {
    {
        CAlarmList& list = m_local->GetAlarmList();
        // The alarm is marked as fired on a copy, which is then put back under the same name,
        // before the view is opened.
        std::unique_ptr<CAlarm> fired = Stored(*m_local);
        fired->Fired = 1;
        fired->Acked = 0;
        // 1000.5 is exact in binary, so the equality check below needs no tolerance.
        fired->TimeFired = 1000.5;
        ASSERT_TRUE(list.AddOrUpdateAlarm(*fired));
    }
    CAlarmView* view = Show("Local", "Hot");
    ASSERT_NE(view, nullptr);
    Control<CExpressionEdit>(MainPage(view), CAlarmMainProp::kCondition)->SetText("Tank > 5");
    Control<QCheckBox>(MainPage(view), CAlarmMainProp::kEnabled)->setChecked(false);
    // Apply should not ask. If it did, this driver would close the box instead of letting the test
    // hang, and done would show it.
    auto asked = WhenModal("ApplyQuestion", [](QWidget* box) { box->close(); });
    QTest::mouseClick(Control<QPushButton>(view, CAlarmView::kApply), Qt::LeftButton);
    asked->Cancel();
    EXPECT_FALSE(asked->done) << "Apply does not ask";
    const std::unique_ptr<CAlarm> stored = Stored(*m_local);
    EXPECT_EQ(stored->Condition, "Tank > 5");
    EXPECT_EQ(stored->Enabled, 0);
    // The view has no say over the firing state: its edits to the condition and the enabled box
    // are stored while these values stay as they were.
    EXPECT_EQ(stored->Fired, 1);
    EXPECT_EQ(stored->Acked, 0);
    EXPECT_EQ(stored->TimeFired, 1000.5);
    // Had the question come up, Cancel would have kept the view open; here the view is simply
    // left.
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Cancel)) << "applied: nothing left to ask";
}

TEST_F(AlarmViewTest, AConditionTypedIntoItsBoxStaysAsTyped) {
    CAlarmView* view = Show("Local", "Hot");
    ASSERT_NE(view, nullptr);
    auto* box = Control<CExpressionEdit>(MainPage(view), CAlarmMainProp::kCondition);
    // The letters open the list of names, whose "Va..." entries do not begin "Value": the
    // blank and the operator after the word leave it as typed.
    for (const char* condition : {"Value ", "Value*2", "Value * 1.8 + 32 > 5"}) {
        // Empties the box so that each condition is typed from the start and not appended to the
        // previous one.
        box->SetText(nullptr);
        box->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return box->hasFocus(); }));
        // Keys arrive one at a time, so the name list can open and react between letters, which
        // setting the whole text at once would not exercise.
        QTest::keyClicks(box, condition);
        EXPECT_EQ(box->GetText(), condition);
        EXPECT_FALSE(box->IsListShown()) << condition;
    }
    QTest::mouseClick(Control<QPushButton>(view, CAlarmView::kApply), Qt::LeftButton);
    // The last condition typed is the one applied, and it must reach the list with its blanks and
    // operators unchanged.
    EXPECT_EQ(Stored(*m_local)->Condition, "Value * 1.8 + 32 > 5");
}

TEST_F(AlarmViewTest, ApplyReachesAProgramLinkedToThisInstance) {
    // Declared before the peer, so the links are served when the peer joins and are still there
    // when the peer is destroyed.
    link_test::CServedLinks served(m_document);
    CKvlink peer(KV_KVLINK, link_test::CServedLinks::JoinArguments());
    // Linking brings the alarm list once; Apply sends it again.
    ASSERT_EQ(peer.ReadUntil("received CAlarmList"), "received CAlarmList");
    CAlarmView* view = Show("Local", "Hot");
    ASSERT_NE(view, nullptr);
    Control<QLineEdit>(MainPage(view), CAlarmMainProp::kDescription)->setText("Boiling");
    QTest::mouseClick(Control<QPushButton>(view, CAlarmView::kApply), Qt::LeftButton);
    // The first line was already consumed above, so this read can only be met by a second sending
    // of the list.
    EXPECT_EQ(peer.ReadUntil("received CAlarmList"), "received CAlarmList");
}

TEST_F(AlarmViewTest, ALinkedAlarmIsShownButNeverApplied) {
    CConnection* remote = nullptr;
    {
        CConnectionList& connections = m_document.GetConnectionList();
        // The lock covers adding the connection, finding it and filling its alarm list, and is
        // released before the view opens.
        CSingleLock lock(&connections.GetLock(), true);
        ASSERT_TRUE(connections.AddConnection("Remote", "", 1, 0, ""));
        ASSERT_TRUE(connections.FindConnection("Remote", remote));
        CAlarm far;
        far.ResetToDefaults();
        far.SetName("Far");
        far.Description = "far away";
        ASSERT_TRUE(remote->GetAlarmList().AddOrUpdateAlarm(far));
    }
    CAlarmView* view = Show("Remote", "Far");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Control<QLineEdit>(MainPage(view), CAlarmMainProp::kDescription)->text(), "far away");
    EXPECT_FALSE(Control<QPushButton>(view, CAlarmView::kApply)->isEnabled());
    Control<QLineEdit>(MainPage(view), CAlarmMainProp::kDescription)->setText("changed");
    // Yes would have stored the edit, but the question does not come up at all for a linked
    // connection, and the stored description stays as it was.
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Yes));
    EXPECT_EQ(Stored(*remote, "Far")->Description, "far away");
}

TEST_F(AlarmViewTest, PrioritiesProposeAndRememberTheirSounds) {
    // Stores a sound for Critical in advance, so the proposal below can be told apart from the
    // alarm's own bell.wav.
    SetRegistryString("siren.wav", "DefaultCriticalSound", "");
    CAlarmView* view = Show("Local", "Hot");
    ASSERT_NE(view, nullptr);
    auto* priority = Control<QComboBox>(MainPage(view), CAlarmMainProp::kPriority);
    auto* sound = Control<QLineEdit>(MainPage(view), CAlarmMainProp::kSound);
    const struct {
        const char* choice;
        // The rows build on each other: Critical brings in siren.wav, and Log then leaves that
        // sound standing.
        const char* sound;
    } choices[] = {{"Advisory", "bell.wav"}, {"Critical", "siren.wav"}, {"Log", "siren.wav"}};
    for (const auto& c : choices) {
        priority->setCurrentIndex(priority->findText(c.choice));
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // test emits it to trigger the proposal.
        emit priority->activated(priority->currentIndex());
        EXPECT_EQ(sound->text().toStdString(), c.sound) << c.choice;
    }
    // A Warning alarm applied with a sound makes it the proposal for the next one.
    priority->setCurrentIndex(priority->findText("Warning"));
    sound->setText("horn.wav");
    // Applies without a click on the button; the checks below need both the stored alarm and the
    // remembered sound.
    view->ApplyChanges(true);
    EXPECT_EQ(Stored(*m_local)->Priority, kAlarmWarning);
    EXPECT_EQ(GetRegistryString("DefaultWarningSound", "", ""), "horn.wav");
    // Only the sound of the applied priority is remembered; the one for Critical is unchanged.
    EXPECT_EQ(GetRegistryString("DefaultCriticalSound", "", ""), "siren.wav");
}

TEST_F(AlarmViewTest, DisplayAlarmsOpensTheSummaryOfANamedConnectionOnly) {
    m_document.GetConnectionList().ShowAlarms("V");
    m_document.GetConnectionList().ShowAlarms("Nowhere");
    // Gives any request queued by the two calls above a chance to run; otherwise the check for no
    // summary would pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(qobject_cast<CAlarmGridView*>(m_frame->ActiveView()), nullptr);
    m_document.GetConnectionList().ShowAlarms("Local");
    ASSERT_TRUE(WaitUntil([&] { return qobject_cast<CAlarmGridView*>(m_frame->ActiveView()) != nullptr; }));
    // The summary must have been opened for the connection named in the call.
    EXPECT_EQ(qobject_cast<CAlarmGridView*>(m_frame->ActiveView())->m_first, "Local");
}

} // namespace
