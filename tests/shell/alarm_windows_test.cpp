// The alarm nodes' popups and views, and the alarm log settings dialog the summary's
// "Set Logging File" opens.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "alarms/ui/alarm_grid_view.h"
#include "alarms/ui/alarm_log_dlg.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/workspace_tree_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives the alarm nodes of the workspace tree, the alarm summary and its log settings dialog with
// real clicks and keys, then checks the alarm list behind them. Each test starts from a Local
// connection that holds one alarm, "Hot", put into the list before the tree is refreshed.
// EditLogSettings is the common way into the dialog: it opens the summary, arms a driver for the
// modal window, clicks the button and lets the test's callback work the controls while the dialog
// is open. What was stored is then read from the list, and from the log files themselves.
class AlarmWindowsTest : public WorkspaceTreeTest {
protected:
    void SetUp() override {
        WorkspaceTreeTest::SetUp();
        // The lookup fills m_local, which Alarms() and the tests dereference without a check. A
        // failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", m_local));
        CAlarm alarm;
        alarm.ResetToDefaults();
        alarm.SetName("Hot");
        ASSERT_TRUE(Alarms().AddOrUpdateAlarm(alarm));
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        // The alarm went straight into the list, so the tree has to be told. The update is only
        // queued, hence the Flush before a test looks for the "Hot" node.
        m_local->QueueTreeUpdate();
        Flush();
    }
    CAlarmList& Alarms() { return m_local->GetAlarmList(); }

    // Presses the summary's "Set Logging File" and lets `act` work the dialog.
    void EditLogSettings(const std::function<void(QDialog&)>& act) {
        ASSERT_EQ(m_frame->SwitchView(CAlarmGridView::kViewKind, "Local", ""), 1);
        QWidget* view = m_frame->ActiveView();
        bool shown = false;
        // The driver is armed before the click because the dialog is modal: `act` runs while it is
        // open, and has to end by pressing OK or Cancel so that the click can return.
        auto dialog = WhenModal("233", [&](QWidget* window) {
            shown = true;
            act(*qobject_cast<QDialog*>(window));
        });
        QTest::mouseClick(view->findChild<QPushButton*>("setLogging"), Qt::LeftButton);
        dialog->Cancel();
        // Without this check a dialog that did not open would let the test pass with none of the
        // callback's checks run.
        EXPECT_TRUE(shown);
    }
    template <typename W> static W* Control(QDialog& dialog, int id) { return FindControl<W>(&dialog, id); }
    // Looks the control up as a QAbstractButton, so it serves check boxes and push buttons alike.
    // On a check box each call toggles, so two calls restore the state.
    static void Press(QDialog& dialog, int id) {
        QTest::mouseClick(Control<QAbstractButton>(dialog, id), Qt::LeftButton);
    }
    // Returns an empty string when the file cannot be opened, so a search in a missing file finds
    // nothing.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CConnection* m_local = nullptr;
};

TEST_F(AlarmWindowsTest, PopupsGreyAllButAddOnTheList) {
    const struct {
        QStringList path;
        QStringList enabled, greyed;
    } cases[] = {
        {{"CONNECTIONS:", "Local", "ALARMS:"}, {"addAlarm"}, {"renameAlarm", "deleteAlarm"}},
        {{"CONNECTIONS:", "Local", "ALARMS:", "Hot"}, {"addAlarm", "renameAlarm", "deleteAlarm"}, {}},
    };
    for (const auto& c : cases) {
        SPopupSeen seen;
        ASSERT_TRUE(UseMenu(c.path, {}, &seen)) << c.path.join("/").toStdString();
        EXPECT_EQ(seen.name, "alarmMenu");
        EXPECT_EQ(seen.enabled, c.enabled) << c.path.join("/").toStdString();
        EXPECT_EQ(seen.greyed, c.greyed) << c.path.join("/").toStdString();
    }
    // The alarm's Delete asks, then removes it by name.
    auto confirm = WhenModal("ConfirmDelete", [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "ALARMS:", "Hot"}, "&Delete Alarm"));
    confirm->Cancel();
    // Polls, so the test does not depend on the alarm being gone by the time the menu call
    // returns.
    EXPECT_TRUE(WaitUntil([&] { return Alarms().GetAlarmCount() == 0; }));
}

TEST_F(AlarmWindowsTest, TheListsNodeOpensTheSummaryOfItsConnection) {
    Click(Node({"CONNECTIONS:", "Local", "ALARMS:"}));
    // The cast gives null for any other kind of view, so the wait ends only when the summary is
    // the active one.
    ASSERT_TRUE(WaitUntil([&] { return qobject_cast<CAlarmGridView*>(m_frame->ActiveView()) != nullptr; }));
    auto* view = qobject_cast<CAlarmGridView*>(m_frame->ActiveView());
    EXPECT_EQ(view->findChild<QPushButton*>("setLogging")->isEnabled(), true)
        << "the Local connection's summary";
}

// One opening of the dialog is taken through all its states. The steps build on each other, as
// each Press toggles a box from where the step before left it.
TEST_F(AlarmWindowsTest, TheLogDialogsLabelAndControlsFollowItsBoxes) {
    EditLogSettings([&](QDialog& dialog) {
        auto* label = Control<QLabel>(dialog, CAlarmLogDlg::kLabel);
        EXPECT_EQ(dialog.windowTitle(), "Set Alarm Log File");
        EXPECT_EQ(Control<QLineEdit>(dialog, CAlarmLogDlg::kTarget)->text(), "Alarms.dat");
        EXPECT_FALSE(Control<QCheckBox>(dialog, CAlarmLogDlg::kDisable)->isChecked());
        EXPECT_EQ(label->text(), "File Name:");
        Press(dialog, CAlarmLogDlg::kToDatabase);
        EXPECT_EQ(label->text(), "DataSource Name:");
        Press(dialog, CAlarmLogDlg::kDisable);
        // Disabling greys both the target and the database box; the second press on the same box
        // must bring both back.
        EXPECT_FALSE(Control<QLineEdit>(dialog, CAlarmLogDlg::kTarget)->isEnabled());
        EXPECT_FALSE(Control<QCheckBox>(dialog, CAlarmLogDlg::kToDatabase)->isEnabled());
        Press(dialog, CAlarmLogDlg::kDisable);
        EXPECT_TRUE(Control<QLineEdit>(dialog, CAlarmLogDlg::kTarget)->isEnabled());
        EXPECT_TRUE(Control<QCheckBox>(dialog, CAlarmLogDlg::kToDatabase)->isEnabled());
        Press(dialog, CAlarmLogDlg::kToDatabase);
        EXPECT_EQ(label->text(), "File Name:");
        // Cancel keeps the settings.
        Press(dialog, CAlarmLogDlg::kDisable);
        Press(dialog, CAlarmLogDlg::kCancel);
    });
    // The disable box was checked when Cancel was pressed. With OK that would have emptied the
    // target, as the next test shows, so the old name proves that nothing was stored.
    EXPECT_EQ(Alarms().GetLogTarget(), "Alarms.dat");
    EXPECT_EQ(Alarms().GetLogToDatabase(), 0);
}

TEST_F(AlarmWindowsTest, AfterOkTheNextRecordGoesToTheNewTargetAndDisablingEmptiesIt) {
    CTempDir folder;
    const std::string first = folder.Path() + "first.dat", second = folder.Path() + "second.dat";
    const auto setTarget = [&](const std::string& path) {
        EditLogSettings([&](QDialog& dialog) {
            auto* edit = Control<QLineEdit>(dialog, CAlarmLogDlg::kTarget);
            // Selecting the old path first makes the typed keys replace it instead of adding to
            // it.
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(path));
            Press(dialog, CAlarmLogDlg::kOK);
        });
    };
    setTarget(first);
    Alarms().LogAlarmEvent(1.0, "Hot", "one", 4, "F");
    setTarget(second);
    Alarms().LogAlarmEvent(2.0, "Hot", "two", 4, "F");
    // Each record must be in the file that was the target when it was logged: "one" in the first,
    // "two" only in the second.
    EXPECT_NE(Read(first).find("one"), std::string::npos);
    EXPECT_EQ(Read(first).find("two"), std::string::npos);
    EXPECT_NE(Read(second).find("two"), std::string::npos);

    EditLogSettings([&](QDialog& dialog) {
        EXPECT_EQ(Control<QLineEdit>(dialog, CAlarmLogDlg::kTarget)->text().toStdString(), second);
        // Disabling is stored as an empty target, which the last opening below shows again as a
        // checked box.
        Press(dialog, CAlarmLogDlg::kDisable);
        Press(dialog, CAlarmLogDlg::kOK);
    });
    EXPECT_EQ(Alarms().GetLogTarget(), "");
    Alarms().LogAlarmEvent(3.0, "Hot", "three", 4, "F");
    EXPECT_EQ(Read(second).find("three"), std::string::npos);
    // An empty target opens the dialog with logging off.
    EditLogSettings([&](QDialog& dialog) {
        EXPECT_TRUE(Control<QCheckBox>(dialog, CAlarmLogDlg::kDisable)->isChecked());
        EXPECT_FALSE(Control<QLineEdit>(dialog, CAlarmLogDlg::kTarget)->isEnabled());
        Press(dialog, CAlarmLogDlg::kCancel);
    });
}

} // namespace
