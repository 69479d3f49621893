// The alarm summary view: the table's comparison, its rows, colours, blink and order, the
// buttons a connection and a layout offer, the sort choice kept, and the tab-delimited
// export and import.
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <fstream>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "alarms/ui/alarm_grid_view.h"
#include "alarms/ui/alarm_summary_grid.h"
#include "core/command_line.h"
#include "core/registry_settings.h"
#include "core/time_text.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/workspace_tree_fixture.h"

namespace {

// The summary's table, found as its only grid.
CAlarmSummaryGrid* GridOf(const CAlarmGridView& view) { return view.findChild<CAlarmSummaryGrid*>(); }

SGridCell Text(const char* text) {
    SGridCell cell;
    cell.text = text;
    return cell;
}
// The type mark selects the numeric comparison, while the value itself stays a string of digits.
SGridCell Number(const char* text) {
    SGridCell cell = Text(text);
    cell.dataType = kGridNumber;
    return cell;
}

// Expected signs follow the order of the rows: negative puts the first cell above the second.
// Statuses rank Active, Reset, Acked, Inactive. The last case shows that one numeric cell is
// enough for a numeric comparison: 100 against 200 gives 1, so the newer 200 goes first.
TEST(AlarmSortEvaluate, OrdersStatusesPrioritiesAndTimes) {
    struct SCase {
        SGridCell first, second;
        int direction;
        int expected; // sign only
    } cases[] = {
        // Status ranks, whatever the direction.
        {Text("Active"), Text("Reset"), 2, -1},
        {Text("Reset"), Text("Active"), 2, 1},
        {Text("Reset"), Text("Acked"), 1, -1},
        {Text("Inactive"), Text("Acked"), 1, 1},
        {Text("Acked"), Text("Acked"), 2, 0},
        // Priorities: the higher code first, except with direction 1.
        {Text("Critical"), Text("Warning"), 2, -1},
        {Text("Advisory"), Text("Warning"), 2, 1},
        {Text("Critical"), Text("Warning"), 1, 1},
        {Text("Advisory"), Text("Warning"), 1, -1},
        {Text("Warning"), Text("warning"), 2, 0},
        // Numbers: newest first, the direction unused.
        {Number("200"), Number("100"), 2, -1},
        {Number("100"), Number("200"), 1, 1},
        {Number("100"), Number("100"), 2, 0},
        {Text("100"), Number("200"), 2, 1},
    };
    for (const SCase& c : cases) {
        const int got = AlarmSortEvaluate(&c.first, &c.second, c.direction);
        // Reduces a result of any size to its sign: 7 gives 1 - 0 = 1, -7 gives 0 - 1 = -1, and 0
        // stays 0.
        EXPECT_EQ((got > 0) - (got < 0), c.expected)
            << c.first.text << " vs " << c.second.text << " direction " << c.direction;
    }
    const SGridCell any = Text("Active");
    // A missing cell sorts after a present one, and two missing cells are equal, which keeps the
    // comparison consistent when its arguments are swapped.
    EXPECT_EQ(AlarmSortEvaluate(nullptr, &any, 2), 1);
    EXPECT_EQ(AlarmSortEvaluate(nullptr, nullptr, 2), 0);
    EXPECT_EQ(AlarmSortEvaluate(&any, nullptr, 2), -1);
}

// The part of an alarm that differs between rows; Add derives the texts from the name. The
// initialisers are positional, so the field order must match the tables below.
struct SAlarmState {
    const char* name;
    int32_t priority;
    int32_t fired, acked;
    double timeFired, timeReset, timeAck;
};

// Prepares a document whose Local connection the tests fill with alarms, and a visible frame in
// which they open the summary. Alarms go in through Add, the view comes from ShowSummary, and
// message boxes are answered by a driver set up in advance.
class AlarmSummaryTest : public WorkspaceTreeTest {
protected:
    void SetUp() override {
        WorkspaceTreeTest::SetUp();
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", m_local));
        // Sorting by priority is stored as 1 and sorting by time as 0. Writing it here keeps a
        // choice saved by one test from changing the row order in the next.
        SetRegistryNumber(1, "AlarmSort", "");
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void TearDown() override {
        // The mode is set outside the fixture's members and would outlast the test that turns it
        // on, so it is reset here even when that test fails.
        SetRuntimeMode(false);
        WorkspaceTreeTest::TearDown();
    }
    // Builds a complete alarm from the state. "Boil" gets the conditions "Boil_on" and "Boil_off"
    // and the description "About Boil", which the export test expects literally. A failed
    // assertion here leaves only this helper, not the calling test.
    void Add(CConnection& connection, const SAlarmState& state) {
        CAlarm alarm;
        alarm.ResetToDefaults();
        alarm.SetName(state.name);
        alarm.Condition = std::string(state.name) + "_on";
        alarm.ResetCondition = std::string(state.name) + "_off";
        alarm.Description = std::string("About ") + state.name;
        alarm.Sound = "ring.wav";
        alarm.Priority = state.priority;
        alarm.Fired = state.fired;
        alarm.Acked = state.acked;
        alarm.TimeFired = state.timeFired;
        alarm.TimeReset = state.timeReset;
        alarm.TimeAck = state.timeAck;
        ASSERT_TRUE(connection.GetAlarmList().AddOrUpdateAlarm(alarm));
    }
    // Gives null when the active view is of another kind, so callers assert the result before
    // using it.
    CAlarmGridView* ShowSummary(const std::string& connection) {
        EXPECT_EQ(m_frame->SwitchView(CAlarmGridView::kViewKind, connection, ""), 1);
        return qobject_cast<CAlarmGridView*>(m_frame->ActiveView());
    }
    // Reads the column from the top row down, so comparing the list checks the sort order as well
    // as the texts. The table's accessors take the column before the row.
    static QStringList Column(CAlarmSummaryGrid& grid, int column) {
        QStringList texts;
        for (int row = 0; row < grid.GetNumberRows(); ++row)
            texts << QString::fromStdString(grid.Table().Text(column, row));
        return texts;
    }
    static QPushButton* Button(QWidget* view, int id) { return FindControl<QPushButton>(view, id); }
    // The next plain message box's text; it is closed.
    std::shared_ptr<SModalDriver> ReadMessage(QString& text) {
        // Must be called before the action that opens the box, since that action blocks until the
        // box is closed. The box is accepted whatever its type, so an unexpected dialog cannot
        // hold up the test. The text is written through a reference that has to outlive the
        // driver.
        return WhenModal("AlertMessage", [&text](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box)) text = message->text();
            static_cast<QDialog*>(box)->accept();
        });
    }

    // Set in SetUp and owned by the document, not by the fixture.
    CConnection* m_local = nullptr;
};

// Every row state: two active (same time and newer), a reset one, an acknowledged active
// one, one that never fired, and a Log alarm that never shows.
const SAlarmState kStates[] = {
    {"Boil", kAlarmCritical, 1, 0, 100, 0, 0},  {"Warm", kAlarmWarning, 1, 0, 100, 0, 0},
    {"Late", kAlarmAdvisory, 1, 0, 300, 0, 0},  {"Past", kAlarmCritical, 0, 0, 50, 60, 0},
    {"Seen", kAlarmWarning, 1, 1, 80, 0, 90},    {"Idle", kAlarmAdvisory, 0, 1, 0, 0, 0},
    {"Note", kAlarmLog, 1, 0, 400, 0, 0},
};

TEST_F(AlarmSummaryTest, ListsByStatusThenPriorityOrTimeWithBlinkingUnacknowledgedRows) {
    for (const SAlarmState& state : kStates)
        Add(*m_local, state);
    CAlarmGridView* view = ShowSummary("Local");
    ASSERT_NE(view, nullptr);
    CAlarmSummaryGrid& grid = *GridOf(*view);
    EXPECT_TRUE(view->findChild<QRadioButton*>("sortPriority")->isChecked()) << "by priority by default";
    // Status decides first: three active rows, then Past, Seen and Idle with one row each.
    // Priority orders the active ones as Critical, Warning, Advisory. "Note" is missing because it
    // is a Log alarm.
    EXPECT_EQ(Column(grid, 1), QStringList({"Boil", "Warm", "Late", "Past", "Seen", "Idle"}));
    EXPECT_EQ(Column(grid, 0), QStringList({"Active", "Active", "Active", "Reset", "Acked", "Inactive"}));
    EXPECT_EQ(Column(grid, 3), QStringList({"Critical", "Warning", "Advisory", "Critical", "Warning", "Advisory"}));
    // The never-fired alarm: white, time 0 formatted, empty reset and acknowledge times.
    EXPECT_EQ(grid.Table().Cell(0, 5)->background, kGridWhite);
    EXPECT_EQ(grid.Table().Text(4, 5), FormatTimeStamp(0, false));
    EXPECT_EQ(grid.Table().Text(5, 5), "");
    EXPECT_EQ(grid.Table().Text(6, 5), "");
    EXPECT_EQ(grid.Table().Text(6, 4), FormatTimeStamp(90, false));
    // Unacknowledged rows alternate with white at each refresh; an acknowledged active
    // one keeps its colour.
    for (int tick = 0; tick < 2; ++tick) {
        // The blink phase is shared by all grids of the class, so the expected colour is worked
        // out anew in each round. Rows 0 and 3, Boil and Past, are both Critical and can share it;
        // row 4, Seen, is acknowledged and must not alternate.
        const uint32_t expected = CAlarmSummaryGrid::BlinkOn() ? kGridWhite : PriorityColor(kAlarmCritical);
        EXPECT_EQ(grid.Table().Cell(2, 0)->background, expected) << tick;
        EXPECT_EQ(grid.Table().Cell(0, 3)->background, expected) << tick;
        EXPECT_EQ(grid.Table().Cell(0, 4)->background, PriorityColor(kAlarmWarning)) << tick;
        view->OnTimer();
    }
    view->resize(900, 300);
    m_frame->grab().save(QString::fromStdString(ScreenshotFolder() + "/alarm_summary.png"));

    // By time: within the active ones, the newest first, then priority.
    QTest::mouseClick(view->findChild<QRadioButton*>("sortTime"), Qt::LeftButton);
    EXPECT_FALSE(view->findChild<QRadioButton*>("sortPriority")->isChecked());
    // The refresh is run by hand instead of waiting for the timer; the rows are read in their new
    // order after it.
    view->OnTimer();
    // Late fired at 300 and leads. Boil and Warm both fired at 100, so priority breaks the tie and
    // Critical comes before Warning. The other statuses have one row each and do not move.
    EXPECT_EQ(Column(grid, 1), QStringList({"Late", "Boil", "Warm", "Past", "Seen", "Idle"}));
    // Leaving keeps the choice.
    EXPECT_TRUE(m_frame->ShowPageView(true));
    // The view object outlives the switch to the page view, so its refresh timer has to be stopped
    // rather than left to run behind it.
    EXPECT_FALSE(view->findChild<QTimer*>("refresh")->isActive());
    EXPECT_EQ(GetRegistryNumber("AlarmSort", 1, ""), 0);
}

// The alarm is in the connection's list, yet the table has no row for it: Log alarms are filtered
// out even when nothing else is left to show.
TEST_F(AlarmSummaryTest, OnlyLogAlarmsShowAnEmptyTable) {
    Add(*m_local, {"Note", kAlarmLog, 1, 0, 400, 0, 0});
    CAlarmGridView* view = ShowSummary("Local");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GridOf(*view)->GetNumberRows(), 0);
}

TEST_F(AlarmSummaryTest, ButtonsFollowTheConnectionAndTheLayout) {
    CAlarmGridView* view = ShowSummary("Local");
    ASSERT_NE(view, nullptr);
    for (int id : {CAlarmGridView::kAdd, CAlarmGridView::kSetLogging, CAlarmGridView::kAckAll,
                   CAlarmGridView::kExport, CAlarmGridView::kImport, CAlarmGridView::kClose})
        EXPECT_TRUE(Button(view, id)->isEnabled() && Button(view, id)->isVisible()) << id;
    {
        // The list's lock is held while a connection is added, and the scope releases it before
        // the view is switched.
        CSingleLock lock(&m_document.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(m_document.GetConnectionList().AddConnection("Remote", "", 1, 0, ""));
    }
    ASSERT_EQ(m_frame->SwitchView(CAlarmGridView::kViewKind, "Remote", ""), 1);
    // Adding and logging are for the Local connection; acknowledging stays available for a linked
    // one.
    EXPECT_FALSE(Button(view, CAlarmGridView::kAdd)->isEnabled());
    EXPECT_FALSE(Button(view, CAlarmGridView::kSetLogging)->isEnabled());
    EXPECT_TRUE(Button(view, CAlarmGridView::kAckAll)->isEnabled());

    // The view is switched again after the mode changes, and the buttons are read after that
    // switch. TearDown turns the mode off.
    SetRuntimeMode(true);
    ASSERT_EQ(m_frame->SwitchView(CAlarmGridView::kViewKind, "Local", ""), 1);
    QStringList visible;
    for (int id : {CAlarmGridView::kAdd, CAlarmGridView::kSetLogging, CAlarmGridView::kAckAll,
                   CAlarmGridView::kExport, CAlarmGridView::kImport, CAlarmGridView::kClose})
        if (Button(view, id)->isVisible()) visible << Button(view, id)->text();
    // The texts come in the order of the ids in the loop, not by position on the screen.
    EXPECT_EQ(visible, QStringList({"&Acknowledge All", "&Close"}));
    EXPECT_TRUE(view->findChild<QRadioButton*>("sortPriority")->isVisible());
}

TEST_F(AlarmSummaryTest, AcknowledgeAllAcknowledgesTheLocalAlarms) {
    Add(*m_local, {"Boil", kAlarmCritical, 1, 0, 100, 0, 0});
    CAlarmGridView* view = ShowSummary("Local");
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(Button(view, CAlarmGridView::kAckAll), Qt::LeftButton);
    // The button changes the alarms, and the refresh then brings the new state into the table that
    // is read below.
    view->OnTimer();
    EXPECT_EQ(GridOf(*view)->Table().Text(0, 0), "Acked");
}

TEST_F(AlarmSummaryTest, ExportThenImportKeepsStateAndTimes) {
    for (const SAlarmState& state : kStates)
        Add(*m_local, state);
    CAlarmGridView* view = ShowSummary("Local");
    ASSERT_NE(view, nullptr);
    const std::string path = m_dir.Path() + "/alarms.txt";
    QString message;
    {
        auto box = ReadMessage(message);
        // ExportTo shows its closing message in a modal box, so the driver above has to exist
        // before the call.
        GridOf(*view)->ExportTo(path);
        EXPECT_TRUE(box->done);
    }
    EXPECT_EQ(message, "Export complete!");
    std::ifstream written(path, std::ios::binary);
    std::string header;
    std::getline(written, header);
    // getline drops the line end, so it is added back for the comparison. The file is opened in
    // binary mode, so a carriage return before the line end would make this fail.
    EXPECT_EQ(header + "\n", CAlarmSummaryGrid::kExportHeader);
    std::string first;
    std::getline(written, first);
    // Seven fields separated by tabs: name, condition, reset condition, description, priority,
    // sound and enabled. Fired, Acked and the three times are not in the file, so an import has to
    // take them from the alarms already in the list.
    EXPECT_EQ(first, "Boil\tBoil_on\tBoil_off\tAbout Boil\t4\tring.wav\t1");
    written.close();

    // Copies taken before the import, by list index. The comparison after it uses the same
    // indexes, so it also requires that updating by name leaves each alarm in its place.
    std::vector<CAlarm> before(std::size(kStates));
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_TRUE(m_local->GetAlarmList().CopyAlarmAt(static_cast<int>(i), before[i]));
    {
        auto box = ReadMessage(message);
        GridOf(*view)->ImportFrom(path);
        EXPECT_TRUE(box->done);
    }
    EXPECT_EQ(message, "Import complete!");
    EXPECT_TRUE(GridOf(*view)->Modified());
    EXPECT_TRUE(m_document.IsModified());
    // The names all exist already, so the import updates the seven alarms and adds none.
    ASSERT_EQ(m_local->GetAlarmList().GetAlarmCount(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        CAlarm after;
        ASSERT_TRUE(m_local->GetAlarmList().CopyAlarmAt(static_cast<int>(i), after));
        EXPECT_EQ(after.GetName(), before[i].GetName());
        EXPECT_EQ(after.Fired, before[i].Fired) << i;
        EXPECT_EQ(after.Acked, before[i].Acked) << i;
        EXPECT_EQ(after.TimeFired, before[i].TimeFired) << i;
        EXPECT_EQ(after.TimeReset, before[i].TimeReset) << i;
        EXPECT_EQ(after.TimeAck, before[i].TimeAck) << i;
        EXPECT_EQ(after.Description, before[i].Description) << i;
        EXPECT_EQ(after.Priority, before[i].Priority) << i;
    }
}

TEST_F(AlarmSummaryTest, ImportReadsEnabledAsATruncatedNumber) {
    Add(*m_local, {"Kept", kAlarmWarning, 1, 1, 10, 0, 20});
    const std::string path = m_dir.Path() + "/in.txt";
    // The temporary stream closes the file at the end of this statement, so the import sees all of
    // it. The last column decides Enabled: "1.9" is cut to 1 and "abc" reads as 0. The third line
    // has an empty name.
    std::ofstream(path) << CAlarmSummaryGrid::kExportHeader << "One\tc\tr\td\t3\ts\t1.9\n"
                        << "Two\tc\tr\td\t2\ts\tabc\n"
                        << "\tc\tr\td\t2\ts\t1\n";
    CAlarmGridView* view = ShowSummary("Local");
    ASSERT_NE(view, nullptr);
    QString message;
    {
        auto box = ReadMessage(message);
        GridOf(*view)->ImportFrom(path);
    }
    CAlarmList& list = m_local->GetAlarmList();
    // Kept was there before; One and Two are added, which makes three.
    ASSERT_EQ(list.GetAlarmCount(), 3u) << "the unnamed line is skipped";
    CAlarm alarm;
    ASSERT_TRUE(list.CopyAlarmByName("One", alarm));
    EXPECT_EQ(alarm.Enabled, 1);
    EXPECT_EQ(alarm.Priority, kAlarmWarning);
    ASSERT_TRUE(list.CopyAlarmByName("Two", alarm));
    EXPECT_EQ(alarm.Enabled, 0);
    ASSERT_TRUE(list.CopyAlarmByName("Kept", alarm));
    EXPECT_EQ(alarm.TimeAck, 20) << "an alarm the file does not name stays";
}

TEST_F(AlarmSummaryTest, ImportOfAMissingFileSaysWhy) {
    CAlarmGridView* view = ShowSummary("Local");
    ASSERT_NE(view, nullptr);
    QString message;
    {
        auto box = ReadMessage(message);
        GridOf(*view)->ImportFrom(m_dir.Path() + "/none.txt");
    }
    // The failure is reported in the same kind of box as a success. Only the beginning is
    // compared, leaving the rest of the wording open.
    EXPECT_TRUE(message.startsWith("Error: F0002")) << message.toStdString();
}

} // namespace
