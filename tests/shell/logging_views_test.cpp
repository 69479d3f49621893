// The windows of logging, import and export sets: the popups of their nodes with their
// greying, the summary views, and the set views with their pages, compare and question.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <fstream>
#include <memory>
#include <sstream>

#include "document/connection.h"
#include "core/clock.h"
#include "expr/channel_specifier.h"
#include "document/connection_list.h"
#include "logging/export_list.h"
#include "logging/export_set.h"
#include "logging/import_list.h"
#include "logging/logging_list.h"
#include "logging/set_view_rows.h"
#include "logging/ui/set_summary_view.h"
#include "logging/ui/set_view.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/summary_grid.h"
#include "shell/prop_sheet_auto_size.h"
#include "tests/document/link_test_support.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/workspace_tree_fixture.h"
#include "tests/support/channel_with_value.h"
#include "tests/support/kvlink_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The fixture builds on the workspace tree's document and frame and gives the connection "Local"
// one set of each family. "Log" holds Tank with 4 figures, while "Exp" and "Imp" get no entries.
// Valve is a channel that is not logged, so the tests have one channel left to move. Tests act
// through popups, clicks or SwitchView and then read the result back from the connection's own
// lists.
class LoggingViewsTest : public WorkspaceTreeTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since everything below works on its document and frame.
        WorkspaceTreeTest::SetUp();
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", m_local));
        AddChannelWithValue(*m_local, "Local", "Tank", 1);
        AddChannelWithValue(*m_local, "Local", "Valve", 2);
        ASSERT_TRUE(Logging().AddSet("Log"));
        // A row is name, expression and figures. A logging set's row leaves the expression empty,
        // and the text "4" comes back from GetChannels as the number 4.
        ReplaceSetEntries(*Logging().FindSet("Log"), {{"Tank", {}, "4"}}, false);
        ASSERT_TRUE(Exports().AddSet("Exp"));
        ASSERT_TRUE(Imports().AddSet("Imp"));
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        // The sets were added straight to the lists, so the tree is queued for an update and
        // flushed before a test looks for their nodes.
        m_local->QueueTreeUpdate();
        Flush();
    }
    void TearDown() override {
        // A braced list in a range for needs elements of one type, hence the casts to
        // CLoggingList. The sets are stopped while the document still stands, since some tests
        // leave one running, as the popup test does with "Imp".
        for (CLoggingList* list : {&Logging(), static_cast<CLoggingList*>(&Exports()), static_cast<CLoggingList*>(&Imports())})
            list->StopAll();
        WorkspaceTreeTest::TearDown();
    }
    CLoggingList& Logging() { return m_local->GetLoggingList(); }
    CExportList& Exports() { return m_local->GetExportList(); }
    CImportList& Imports() { return m_local->GetImportList(); }

    // A linked connection "Remote" whose lists mirror one set of each family.
    CConnection* AddRemote() {
        CConnectionList& connections = m_document.GetConnectionList();
        // The list's lock is held until the function returns, over adding the connection, finding
        // it and filling its lists.
        CSingleLock lock(&connections.GetLock(), true);
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(connections.AddConnection("Remote", "", 1, 0, ""));
        CConnection* remote = nullptr;
        EXPECT_TRUE(connections.FindConnection("Remote", remote));
        remote->GetLoggingList().AddSet("FarLog");
        remote->GetImportList().AddSet("FarImp");
        remote->GetExportList().AddSet("FarExp");
        return remote;
    }

    // Switches the frame and returns the active view as a View, or null when it is of another
    // type, so callers check the pointer before they use it. A SwitchView result other than 1
    // fails the test without ending it.
    template <typename View>
    View* Show(int kind, const std::string& connection, const std::string& name) {
        EXPECT_EQ(m_frame->SwitchView(kind, connection, name), 1);
        return qobject_cast<View*>(m_frame->ActiveView());
    }
    // Gives the texts of the enabled buttons in the fixed order of the names below, so that one
    // comparison covers both the enabled and the greyed ones. The texts keep their ampersands, as
    // in "D&uplicate". The view must have all six buttons.
    static QStringList EnabledButtons(QWidget* view) {
        QStringList enabled;
        for (const char* name : {"add", "duplicate", "rename", "remove", "begin", "end"})
            if (auto* b = view->findChild<QPushButton*>(name); b->isEnabled()) enabled << b->text();
        return enabled;
    }
    static QWidget* Page(QWidget* view, const char* name) { return view->findChild<QWidget*>(name); }
    template <typename W> static W* Control(QWidget* page, int id) { return FindControl<W>(page, id); }
    // Saves a picture of the widget for people to look at; the test fails if the file cannot be
    // written. The ASSERT ends this helper only, and the calling test goes on.
    void Save(QWidget* widget, const char* name) {
        ASSERT_TRUE(widget->grab().save(QString::fromStdString(ScreenshotFolder() + "/" + name)));
    }

    // Borrowed from the document's connection list by the lookup in SetUp; nothing here deletes
    // it.
    CConnection* m_local = nullptr;
};

// --- Popups ----------------------------------------------------------------------------------

TEST_F(LoggingViewsTest, EachFamilysPopupGreysByKindAndState) {
    SPopupSeen seen;
    // An empty choice only looks: the popup's name and its enabled and greyed entries go to seen.
    // A choice with a text, as further down, carries that entry out.
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "LOGGING:", "Log"}, {}, &seen));
    EXPECT_EQ(seen.name, "loggingSetMenu");
    EXPECT_EQ(seen.greyed, QStringList({"endLoggingSet"})) << "a stopped set greys End only";
    Logging().FindSet("Log")->Start();
    // Emptied before each look, so that entries seen in an earlier popup cannot satisfy the next
    // check.
    seen = {};
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "LOGGING:", "Log"}, {}, &seen));
    EXPECT_EQ(seen.greyed, QStringList({"beginLoggingSet", "deleteLoggingSet"}))
        << "a running set greys Begin and Delete";
    // End Logging Set stops it.
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "LOGGING:", "Log"}, "&End Logging Set"));
    // The entry has done its work by the time UseMenu returns, so the state is read without a
    // wait.
    EXPECT_FALSE(Logging().FindSet("Log")->IsRunning());

    seen = {};
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "EXPORT:", "Exp"}, {}, &seen));
    EXPECT_EQ(seen.name, "exportSetMenu");
    EXPECT_EQ(seen.greyed, QStringList({"endExportSet"}));

    seen = {};
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "IMPORT:", "Imp"}, {}, &seen));
    EXPECT_EQ(seen.name, "importSetMenu");
    // Unlike the two other families, a stopped import set greys nothing.
    EXPECT_TRUE(seen.greyed.isEmpty());
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "IMPORT:", "Imp"}, "&Start Import Set"));
    EXPECT_TRUE(Imports().FindSet("Imp")->IsRunning());

    // The lists offer Add alone.
    const std::pair<const char*, const char*> lists[] = {
        {"LOGGING:", "addLoggingSet"}, {"EXPORT:", "addExportSet"}, {"IMPORT:", "addImportSet"}};
    for (const auto& [node, add] : lists) {
        seen = {};
        ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", node}, {}, &seen)) << node;
        EXPECT_EQ(seen.enabled, QStringList({add})) << node;
        // The popup keeps its other entries in view: one is enabled and five are greyed.
        EXPECT_EQ(seen.greyed.size(), 5) << node;
    }
}

TEST_F(LoggingViewsTest, OnALinkedConnectionOnlyImportSetsShowAPopup) {
    AddRemote();
    // Remote was added behind the tree's back, so the whole connection list is queued for an
    // update before its nodes are used.
    m_document.GetConnectionList().QueueTreeUpdate();
    Flush();
    // False stands for no popup. The import checks at the end keep this from passing merely
    // because Remote is not in the tree.
    EXPECT_FALSE(UseMenu({"CONNECTIONS:", "Remote", "LOGGING:", "FarLog"}, {}));
    EXPECT_FALSE(UseMenu({"CONNECTIONS:", "Remote", "EXPORT:", "FarExp"}, {}));
    EXPECT_FALSE(UseMenu({"CONNECTIONS:", "Remote", "LOGGING:"}, {}));
    SPopupSeen seen;
    EXPECT_TRUE(UseMenu({"CONNECTIONS:", "Remote", "IMPORT:", "FarImp"}, {}, &seen));
    EXPECT_TRUE(seen.greyed.isEmpty());
    EXPECT_TRUE(UseMenu({"CONNECTIONS:", "Remote", "IMPORT:"}, {}));
}

// --- Summaries -------------------------------------------------------------------------------

TEST_F(LoggingViewsTest, TheLoggingSummaryFollowsTheSetsStates) {
    Click(Node({"CONNECTIONS:", "Local", "LOGGING:"}));
    // The view may come on a later pass of the event loop, so its type is awaited before the
    // pointer is taken.
    ASSERT_TRUE(WaitUntil([&] { return qobject_cast<CLoggingSummaryView*>(m_frame->ActiveView()) != nullptr; }));
    auto* view = qobject_cast<CLoggingSummaryView*>(m_frame->ActiveView());
    EXPECT_EQ(view->findChild<QLabel*>("title")->text(), "Logging Set Summary");
    // Text takes the column and then the row, and row -1 is the heading.
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->Table().Text(0, -1), "Logging Set Name");
    // The summary leaves Begin and End both enabled for a stopped set, where the set's popup greys
    // End.
    EXPECT_EQ(EnabledButtons(view), QStringList({"&Add", "D&uplicate", "&Rename", "&Delete", "&Begin", "&End"}));
    ASSERT_EQ(view->findChild<CSummaryGrid*>()->GetNumberRows(), 1);
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->Table().Text(1, 0), "Stopped");
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->Table().Cell(1, 0)->textColor, CSetSummaryView::kStoppedColor);
    // Started by a script: shown at the next refresh.
    CValue result;
    CChannelSpecifier spec;
    // The call is evaluated as a member of the set, so none of the view's buttons is involved and
    // only its timer can bring the new state into the grid.
    spec.SetText("Start()");
    std::string error;
    ASSERT_TRUE(Logging().FindSet("Log")->GetMember(spec, result, error));
    ASSERT_TRUE(IsTimerRunning(*view, CSummaryView::kRefreshTimer));
    ASSERT_TRUE(WaitUntil([&] { return view->findChild<CSummaryGrid*>()->Table().Text(1, 0) == "RUNNING"; }));
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->Table().Cell(1, 0)->textColor, CSetSummaryView::kRunningColor);
    view->resize(700, 300);
    Save(view, "logging_summary.png");
    // End on the current row stops it.
    view->findChild<CSummaryGrid*>()->GotoRow(0);
    QTest::mouseClick(view->findChild<QPushButton*>("end"), Qt::LeftButton);
    EXPECT_FALSE(Logging().FindSet("Log")->IsRunning());
    // Leaving stops the refresh.
    ASSERT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
    // The frame keeps a view that it leaves, which is why the pointer can still be asked about its
    // timer.
    EXPECT_FALSE(IsTimerRunning(*view, CSummaryView::kRefreshTimer));
}

TEST_F(LoggingViewsTest, TheExportSummaryShowsARunThatEndedAsStopped) {
    // For a summary the third argument names the family and not one of its sets.
    auto* view = Show<CExportSummaryView>(CExportSummaryView::kViewKind, "Local", "Export");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->findChild<QLabel*>("title")->text(), "Export Set Summary");
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->Table().Text(0, -1), "Export Set Name:");
    view->findChild<CSummaryGrid*>()->GotoRow(0);
    QTest::mouseClick(view->findChild<QPushButton*>("begin"), Qt::LeftButton); // Begin: one run
    CExport* set = dynamic_cast<CExport*>(Exports().FindSet("Exp"));
    // An export run ends by itself, so "not running" would also hold before the run has begun.
    // Asking for the writer thread as well makes sure that the run took place.
    ASSERT_TRUE(WaitUntil([&] { return !set->IsRunning() && set->GetCore()->HasWriterThread(); }));
    // Refreshed by hand, so that the check does not hang on when the timer last ticked.
    view->Refresh();
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->Table().Text(1, 0), "Stopped");
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->Table().Cell(1, 0)->textColor, CSetSummaryView::kStoppedColor);
}

TEST_F(LoggingViewsTest, ASummaryOfALinkedOrMissingConnection) {
    AddRemote();
    auto* view = Show<CLoggingSummaryView>(CLoggingSummaryView::kViewKind, "Remote", "Logging");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(EnabledButtons(view), QStringList({"&Begin", "&End"}));
    ASSERT_EQ(view->findChild<CSummaryGrid*>()->GetNumberRows(), 1);
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->Table().Text(0, 0), "FarLog");
    // A connection that is gone: the grid stays as it was and no timer starts.
    view->StopRefreshTimer();
    view->m_strConnectionName = "Gone";
    view->ShowConnection();
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->GetNumberRows(), 1);
    EXPECT_FALSE(IsTimerRunning(*view, CSummaryView::kRefreshTimer));
}

// --- Set views -------------------------------------------------------------------------------

TEST_F(LoggingViewsTest, LeavingTheLoggingViewAsksOnlyAboutRealChanges) {
    auto* view = Show<CLoggingView>(CLoggingView::kViewKind, "Local", "Log");
    ASSERT_NE(view, nullptr);
    QWidget* main = Page(view, "mainPage");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(FindControl<QLabel>(view, CSetView::kSetName)->text(), "Log");
    EXPECT_TRUE(FindControl<QPushButton>(view, CLoggingView::kApply)->isEnabled());
    EXPECT_EQ(view->EditedRows(), (std::vector<SSetViewRow>{{"Tank", {}, "4"}}));
    // Both grids of the page are of one class, so only the object name tells the available
    // channels from the logged ones.
    CDataGrid* available = nullptr;
    for (auto* grid : main->findChildren<CLoggingChannelGrid*>())
        if (grid->objectName() == "availableTable") available = grid;
    ASSERT_NE(available, nullptr);
    ASSERT_EQ(available->GetNumberRows(), 1) << "a logged channel is not offered";
    EXPECT_EQ(available->Table().Text(0, 0), "Valve");
    Save(view, "logging_view_main.png");
    view->findChild<QTabWidget*>()->setCurrentIndex(1);
    // Awaited so that the picture shows the details page and not the one before it.
    ASSERT_TRUE(WaitUntil([&] { return Page(view, "detailsPage")->isVisible(); }));
    Save(view, "logging_view_details.png");
    // The view object is kept and shown again below, so its first page is put back.
    view->findChild<QTabWidget*>()->setCurrentIndex(0);

    // Nothing changed, or a name only in letter case: no question.
    ASSERT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
    view = Show<CLoggingView>(CLoggingView::kViewKind, "Local", "Log");
    // The page found at the start still serves, as the frame shows the same view object again and
    // loads the set's rows into it anew.
    CDataGrid* logged = main->findChild<CLoggingChannelGrid*>("loggedTable");
    ASSERT_NE(logged, nullptr);
    // Column 0 is the name. "Tank" and "TANK" count as the same channel, so this edit is no change
    // to the set.
    logged->Table().SetText(0, 0, "TANK");
    // No answer is prepared here, so a question would hold the switch up.
    ASSERT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);

    // One figure changed: Cancel keeps the view with the edit, No drops it, Yes applies it.
    const struct {
        QMessageBox::StandardButton answer;
        bool stays;
        int32_t figures;
    } answers[] = {{QMessageBox::Cancel, true, 4}, {QMessageBox::No, false, 4}, {QMessageBox::Yes, false, 7}};
    for (const auto& a : answers) {
        view = Show<CLoggingView>(CLoggingView::kViewKind, "Local", "Log");
        logged->Table().SetText(1, 0, "7");
        // Prepared before the switch, since SwitchView does not return until the box is answered.
        // Afterwards done tells whether a box came at all.
        auto asked = WhenModal("ApplyQuestion", [&](QWidget* box) {
            static_cast<QMessageBox*>(box)->button(a.answer)->click();
        });
        // The result is not checked, because Cancel makes the frame stay where it is; the active
        // view below tells the outcome.
        m_frame->SwitchView(CMainFrame::kPageViewKind);
        EXPECT_TRUE(asked->done) << a.answer;
        EXPECT_EQ(m_frame->ActiveView() == view, a.stays) << a.answer;
        if (a.stays) {
            EXPECT_EQ(logged->Table().Text(1, 0), "7");
        }
        EXPECT_EQ(Logging().FindSet("Log")->GetChannels().front().second, a.figures) << a.answer;
        // Drops the kept "7", so that the next answer starts again from the stored 4 with no edit
        // pending.
        if (a.stays) view->OnDiscardSetView();
    }
}

TEST_F(LoggingViewsTest, TheLoggingViewsButtonsMoveRowsAndApplyStoresTheOrder) {
    auto* view = Show<CLoggingView>(CLoggingView::kViewKind, "Local", "Log");
    ASSERT_NE(view, nullptr);
    QWidget* main = Page(view, "mainPage");
    auto* available = main->findChild<CLoggingChannelGrid*>("availableTable");
    auto* logged = main->findChild<CLoggingChannelGrid*>("loggedTable");
    // ">>" with nothing selected and no current row does nothing.
    available->GotoRow(-1);
    available->clearSelection();
    QTest::mouseClick(Control<QPushButton>(main, CSetView::kAddOrMove), Qt::LeftButton);
    EXPECT_EQ(logged->GetNumberRows(), 1);
    EXPECT_EQ(available->GetNumberRows(), 1);
    // "All" takes Valve with figures 6; Up puts it first, and that is a change Apply keeps.
    QTest::mouseClick(Control<QPushButton>(main, CSetView::kAll), Qt::LeftButton);
    // The taken channel goes to the end, and Tank keeps its place and its own figures.
    EXPECT_EQ(view->EditedRows(), (std::vector<SSetViewRow>{{"Tank", {}, "4"}, {"Valve", {}, "6"}}));
    // Row 1 is Valve. Up swaps it with Tank, and the current row goes along from 1 to 0, so a
    // further press would still act on Valve.
    logged->GotoRow(1);
    QTest::mouseClick(Control<QPushButton>(main, CSetView::kUp), Qt::LeftButton);
    EXPECT_EQ(logged->GetCurrentRow(), 0);
    QTest::mouseClick(FindControl<QPushButton>(view, CLoggingView::kApply), Qt::LeftButton);
    // The pairs are compared in order, so the same channels in their former order would fail.
    EXPECT_EQ(Logging().FindSet("Log")->GetChannels(),
              (std::vector<std::pair<std::string, int32_t>>{{"Valve", 6}, {"Tank", 4}}));
    // "None" gives every row back.
    QTest::mouseClick(Control<QPushButton>(main, CSetView::kNone), Qt::LeftButton);
    EXPECT_EQ(logged->GetNumberRows(), 0);
    EXPECT_EQ(available->GetNumberRows(), 2);
    // "None" was not applied, so the view is empty while the set still has two channels.
    // Discarding ends that difference before the tear-down.
    view->OnDiscardSetView();
}

TEST_F(LoggingViewsTest, ApplyReachesAProgramLinkedToThisInstance) {
    link_test::CServedLinks served(m_document);
    {
        // The peer is a process of its own that joins the served document. The inner block ends it
        // before served goes, which it depends on.
        CKvlink peer(KV_KVLINK, link_test::CServedLinks::JoinArguments());
        // Linked once the lists that linking brings have come (logging sets are not among them).
        ASSERT_EQ(peer.ReadUntil("received CAlarmList"), "received CAlarmList");
        auto* view = Show<CLoggingView>(CLoggingView::kViewKind, "Local", "Log");
        ASSERT_NE(view, nullptr);
        QWidget* main = Page(view, "mainPage");
        QTest::mouseClick(Control<QPushButton>(main, CSetView::kAll), Qt::LeftButton); // "All"
        QTest::mouseClick(FindControl<QPushButton>(view, CLoggingView::kApply), Qt::LeftButton);
        // The peer's line names the set with its channels, so Valve in it shows that the applied
        // edit arrived and not just the set.
        EXPECT_EQ(peer.ReadUntil("received CLoggingList"), "received CLoggingList Log(Tank+Valve)");
    }
}

TEST_F(LoggingViewsTest, ALinkedSetIsShownButNeverApplied) {
    AddRemote();
    auto* view = Show<CLoggingView>(CLoggingView::kViewKind, "Remote", "FarLog");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(FindControl<QPushButton>(view, CLoggingView::kApply)->isEnabled());
    // Makes the view differ from its set, which on a local connection is what brings the question.
    Control<QLineEdit>(Page(view, "mainPage"), 1061)->setText("changed.csv");
    // Closes the box if one should come, so that a failure shows in done and does not leave the
    // test hanging.
    auto asked = WhenModal("ApplyQuestion", [](QWidget* box) { box->close(); });
    ASSERT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
    // Ends the watch once the switch is over, so that no later box can set done.
    asked->Cancel();
    EXPECT_FALSE(asked->done);
}

TEST_F(LoggingViewsTest, TheExportViewsOdbcChoiceFillAndApply) {
    auto* view = Show<CExportView>(CExportView::kViewKind, "Local", "Exp");
    ASSERT_NE(view, nullptr);
    QWidget* main = Page(view, "mainPage");
    QWidget* details = Page(view, "detailsPage");
    ASSERT_TRUE(main && details);
    // Chosen before the method, so that the change to ODBC has a setting to override.
    Control<QRadioButton>(details, CSetView::kOverwrite)->click(); // Overwrite
    auto* method = Control<QComboBox>(main, CSetView::kMethod);
    method->setCurrentText("ODBC Database");
    EXPECT_EQ(Control<QLabel>(main, CSetView::kFileLabel)->text(), "Data Source:");
    EXPECT_EQ(Control<QPushButton>(main, CSetView::kBrowse)->text(), "SQL");
    EXPECT_TRUE(Control<QLineEdit>(main, CSetView::kTableName)->isEnabled());
    // Append is now checked although Overwrite was clicked, and as both buttons are greyed the
    // user cannot go back while ODBC is the method.
    EXPECT_TRUE(Control<QRadioButton>(details, CSetView::kAppend)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(details, CSetView::kOverwrite)->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>(details, CSetView::kAppend)->isEnabled());
    // The SQL strings go through their dialog.
    auto sql = WhenModal("285", [](QWidget* dialog) {
        FindControl<QLineEdit>(dialog, CSqlStringsDlg::kString)->setText("VARCHAR(80)");
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(Control<QPushButton>(main, CSetView::kBrowse), Qt::LeftButton);
    EXPECT_TRUE(sql->done);
    method->setCurrentText("ASCII Delimited");
    EXPECT_EQ(Control<QLabel>(main, CSetView::kFileLabel)->text(), "File Name:");
    EXPECT_FALSE(Control<QLineEdit>(main, CSetView::kTableName)->isEnabled());

    // Fill w/ Chans, then a row with a name and no expression, which Apply drops.
    QTest::mouseClick(Control<QPushButton>(main, CSetView::kFill), Qt::LeftButton);
    // The set began empty, so there is one row for each channel, with the channel's name and "[0]"
    // as the expression and 6 as the figures.
    EXPECT_EQ(view->EditedRows(), (std::vector<SSetViewRow>{{"Tank", "Tank[0]", "6"}, {"Valve", "Valve[0]", "6"}}));
    // This is the button that moves channels in the logging view; here it adds a blank row below
    // the two filled ones, as row 2.
    QTest::mouseClick(Control<QPushButton>(main, CSetView::kAddOrMove), Qt::LeftButton);
    auto* grid = main->findChild<CExportGrid*>("expressionTable");
    ASSERT_NE(grid, nullptr);
    grid->Table().SetText(0, 2, "NoExpression");
    // The new row already has its figures, so the expression is all that it lacks.
    EXPECT_EQ(grid->Table().Text(2, 2), "6");
    Save(view, "export_view_main.png");
    view->findChild<QTabWidget*>()->setCurrentIndex(1);
    ASSERT_TRUE(WaitUntil([&] { return details->isVisible(); }));
    Save(view, "export_view_details.png");
    QTest::mouseClick(FindControl<QPushButton>(view, CExportView::kApply), Qt::LeftButton);
    CLogging* set = Exports().FindSet("Exp");
    // Three rows stood in the grid and two are stored.
    EXPECT_EQ(ReadSetEntries(*set).size(), 2u);
    EXPECT_EQ(set->GetSettings().SQLTextString, "VARCHAR(80)");
    // ODBC turned the early click on Overwrite into Append, and the return to ASCII left it there,
    // so the stored flag is 0.
    EXPECT_EQ(set->GetSettings().OverwriteExisting, 0);
    // Shown again, the applied set leaves without a question.
    view->OnDiscardSetView();
    view = Show<CExportView>(CExportView::kViewKind, "Local", "Exp");
    ASSERT_EQ(view->EditedRows().size(), 2u);
    auto asked = WhenModal("ApplyQuestion", [](QWidget* box) { box->close(); });
    ASSERT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
    asked->Cancel();
    EXPECT_FALSE(asked->done);
}

TEST_F(LoggingViewsTest, TheExpressionColumnIsEditedInTheColouringBox) {
    auto* view = Show<CExportView>(CExportView::kViewKind, "Local", "Exp");
    ASSERT_NE(view, nullptr);
    QWidget* main = Page(view, "mainPage");
    QTest::mouseClick(Control<QPushButton>(main, CSetView::kFill), Qt::LeftButton); // Fill w/ Chans
    auto* grid = main->findChild<CExportGrid*>("expressionTable");
    ASSERT_NE(grid, nullptr);
    // One box serves the whole column: it exists hidden from the start and is placed over
    // whichever cell is edited.
    auto* box = grid->findChild<CExpressionEdit*>("expressionBox");
    EXPECT_EQ(ControlIdOf(box), CExportGrid::kExpressionBox);
    EXPECT_FALSE(box->isVisible());

    // A typed character replaces the expression; Enter puts the text into its cell.
    grid->setFocus();
    // Column 1, row 0: the expression of Tank, "Tank[0]".
    grid->GotoCell(1, 0);
    QTest::keyClicks(grid, "2");
    ASSERT_TRUE(WaitUntil([&] { return box->isVisible() && box->hasFocus(); }));
    // The model's index takes the row first, the reverse of GotoCell, so this is the same cell.
    EXPECT_EQ(box->geometry().topLeft(), grid->visualRect(grid->model()->index(0, 1)).topLeft());
    EXPECT_EQ(grid->findChild<QLineEdit*>("CDataGridEdit"), nullptr) << "the grid's own editor stays closed";
    // The "2" that opened the box is already its text, so these keys make it "2*3".
    QTest::keyClicks(box, "*3");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !box->isVisible(); }));
    EXPECT_EQ(grid->Table().Text(1, 0), "2*3");

    // A double click opens it on the cell's text; Escape drops the edit.
    grid->GotoCell(1, 1);
    // Opens the box without a mouse event. The old text is kept, where a typed character would
    // have replaced it.
    grid->StartEdit();
    ASSERT_TRUE(WaitUntil([&] { return box->hasFocus(); }));
    EXPECT_EQ(box->GetText(), "Valve[0]");
    QTest::keyClicks(box, "+1");
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !box->isVisible(); }));
    EXPECT_EQ(grid->Table().Text(1, 1), "Valve[0]");

    // An edit still open when Apply is pressed is applied.
    grid->GotoCell(1, 1);
    grid->StartEdit();
    ASSERT_TRUE(WaitUntil([&] { return box->hasFocus(); }));
    // The caret stands behind the text, so the keys are appended. No Enter follows, and the cell
    // itself still holds "Valve[0]".
    QTest::keyClicks(box, "*2");
    // Called directly, so that no click takes the focus from the box first; ApplyChanges itself
    // has to take in the open edit.
    view->ApplyChanges(true);
    EXPECT_EQ(ReadSetEntries(*Exports().FindSet("Exp")).at(1).Expression, "Valve[0]*2");
    // The edit that Enter had put into its cell earlier is stored by the same Apply.
    EXPECT_EQ(ReadSetEntries(*Exports().FindSet("Exp")).at(0).Expression, "2*3");
    view->OnDiscardSetView();
}


TEST_F(LoggingViewsTest, ARunningSetWritesItsNextCycleWithTheAppliedDelimiter) {
    CTempDir dir;
    const std::string path = dir.Path() + "running.csv";
    CLogging* set = Logging().FindSet("Log");
    set->EditSettings([&](SLoggingSettings& s) {
        s.FileName = path;
        s.Delimiter = ",";
        // A short cycle, so that rows come well within the time the test waits.
        s.RefreshRate = 0.05;
    });
    set->Start();
    // A reading older than the cycle's cut-off, so that each cycle has a row to write.
    const auto feed = [&] {
        CValue value;
        value.SetNumber(3, GetClockTime() - 5);
        Logging().LogConverted("Tank", value);
    };
    // Opens the file afresh at each poll, so that lines written since the last one are seen. A
    // line with "TheTime" is passed over even if it holds the delimiter, so that only a row of
    // readings counts.
    const auto hasLineWith = [&](char delimiter) {
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);)
            if (line.find(delimiter) != std::string::npos && line.find("TheTime") == std::string::npos) return true;
        return false;
    };
    feed();
    // A row with the comma shows that the set was already writing with the former delimiter before
    // the change.
    ASSERT_TRUE(WaitUntil([&] { return hasLineWith(','); }));

    auto* view = Show<CLoggingView>(CLoggingView::kViewKind, "Local", "Log");
    ASSERT_NE(view, nullptr);
    view->findChild<QTabWidget*>()->setCurrentIndex(1);
    auto* delimiter = Control<QLineEdit>(Page(view, "detailsPage"), 1062);
    ASSERT_NE(delimiter, nullptr);
    // Selected first, so that the typed character replaces the comma and does not join it.
    delimiter->selectAll();
    QTest::keyClicks(delimiter, ";");
    auto asked = WhenModal("ApplyQuestion", [](QWidget* box) {
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    // The switch succeeds although the question came, because Yes applies the change and lets the
    // view go.
    ASSERT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
    EXPECT_TRUE(asked->done);
    ASSERT_EQ(set->GetSettings().Delimiter, ";");
    EXPECT_TRUE(set->IsRunning()) << "applying keeps the set running";

    // The earlier reading may have been written already, so another one gives the cycles after
    // Apply a row.
    feed();
    // Rows with commas may still stand in the file; one with a semicolon can only come from a
    // cycle after Apply.
    EXPECT_TRUE(WaitUntil([&] { return hasLineWith(';'); }));
}

} // namespace
