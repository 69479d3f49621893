// The windows around a connection's sequences: the summary view (its buttons, which of
// them a linked connection offers, its colours and its double click), the sequence popup
// of the workspace tree with its greying, and the "Event" property page.
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QPushButton>
#include <memory>

#include "document/connection.h"
#include "document/connection_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/editor_frame.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "sequences/ui/sequence_grid_view.h"
#include "sequences/ui/sequence_menu.h"
#include "sequences/ui/sequence_prop.h"
#include "sequences/ui/sequence_summary_view.h"
#include "shell/controls/summary_grid.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/workspace_tree_fixture.h"

namespace {

// The loop has no end of its own, so a started sequence stays running for as long as a test needs
// it and has to be stopped from outside.
constexpr const char* kLooping = "while (1)\r\n   delay(0.01)\r\nendwhile\r\n";

// What a popup menu offered: each entry's text and whether it was enabled.
struct SMenuSeen {
    QString name;
    // Both lists keep the order of the menu, and the texts keep their ampersands.
    QStringList enabled, greyed;
};

class SequenceSummaryTest : public WorkspaceTreeTest {
protected:
    void SetUp() override {
        WorkspaceTreeTest::SetUp();
        // The pointer leads into the document's own list; the fixture does not own the connection.
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", m_local));
        for (const char* name : {"A", "B"}) {
            ASSERT_TRUE(List().AddSequence(name));
            List().FindSequence(name)->SetSource(kLooping);
        }
        m_frame->show();
        // The tests click by position and take pictures, which needs a window that is really on
        // the screen with its layout done.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        // The update is just queued here; the flush carries it out, so that A and B are nodes of
        // the tree before a test looks for them.
        m_local->QueueTreeUpdate();
        Flush();
    }
    void TearDown() override {
        // The scripts loop for ever, so whatever a test left running is stopped before the base
        // fixture takes the document apart.
        List().StopAll();
        WorkspaceTreeTest::TearDown();
    }
    CSequenceList& List() { return m_local->GetSequenceList(); }
    void Start(const char* name) {
        const auto sequence = List().FindSequence(name);
        sequence->Start();
        // Starting returns before the script runs, so the helper waits; otherwise a test could
        // still see the sequence as stopped.
        ASSERT_TRUE(WaitUntil([&] { return sequence->IsRunning() != 0; }));
    }
    // A linked connection "Remote" whose list mirrors one sequence, "Far".
    void AddRemoteSequence() {
        CConnectionList& connections = m_document.GetConnectionList();
        // The lock is held to the end of the function, so the list cannot change between adding
        // the connection, finding it and using the pointer.
        CSingleLock lock(&connections.GetLock(), true);
        ASSERT_TRUE(connections.AddConnection("Remote", "", 1, 0, ""));
        CConnection* remote = nullptr;
        ASSERT_TRUE(connections.FindConnection("Remote", remote));
        remote->GetSequenceList().AddSequence("Far");
    }
    bool Running(const char* name) { return List().FindSequence(name)->IsRunning() != 0; }
    CSequenceSummaryView* ShowSummary(const std::string& connection) {
        // A non-fatal check is used because the fatal kind cannot stand in a function that returns
        // a value. A view of another type comes back as null, which callers test for.
        EXPECT_EQ(m_frame->SwitchView(CSequenceSummaryView::kViewKind, connection, "Sequence"), 1);
        return qobject_cast<CSequenceSummaryView*>(m_frame->ActiveView());
    }
    static QPushButton* Button(QWidget* view, int id) {
        return FindControl<QPushButton>(view, id);
    }
    static QStringList EnabledButtons(QWidget* view) {
        QStringList enabled;
        // The result follows the order of these ids, not the layout of the window, and the
        // expected lists are written in the same order.
        for (int id : {CSummaryView::kAdd, CSummaryView::kDuplicate, CSummaryView::kRename, CSummaryView::kDelete,
                       CSummaryView::kBegin, CSummaryView::kEnd})
            if (Button(view, id)->isEnabled()) enabled << Button(view, id)->text();
        return enabled;
    }

    // Opens the popup of the node as the keyboard's menu key does, notes what it offers
    // and chooses the entry of that text (none: closes it). False when no popup showed.
    bool UseMenu(const QStringList& path, const QString& choice, SMenuSeen* seen = nullptr) {
        QTreeWidgetItem* node = Node(path);
        EXPECT_NE(node, nullptr) << path.join("/").toStdString();
        if (!node) return false;
        Tree().setFocus();
        Tree().setCurrentItem(node);
        // Both flags live on the heap because the timer may still be waiting when no popup opened
        // and this function has returned. By then armed is false, so the late call neither touches
        // another popup nor writes to the caller's record.
        auto shown = std::make_shared<bool>(false);
        auto armed = std::make_shared<bool>(true);
        // The popup runs its own event loop and holds up the sending of the event until it closes.
        // The timer is therefore set first and fires inside that loop, where it can work the menu.
        QTimer::singleShot(0, [=] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!*armed || !menu) return;
            *shown = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                // Each action goes into one of the two lists, so their sizes together give the
                // number of entries.
                if (seen) (action->isEnabled() ? seen->enabled : seen->greyed) << action->text();
                if (action->text() == choice) chosen = action;
            }
            if (seen) seen->name = menu->objectName();
            // The menu has to be closed here, as the event sent below would not return while it
            // stays open.
            if (!chosen) {
                menu->close();
                return;
            }
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // The reason is the keyboard, so the point (-1, -1) carries no place; the node meant is
        // the one made current above.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
        QCoreApplication::sendEvent(Tree().viewport(), &event);
        *armed = false;
        return *shown;
    }

    CConnection* m_local = nullptr;
};

TEST_F(SequenceSummaryTest, TheListOpensTheSummaryWithItsButtonsAndBothColours) {
    // B runs before the view opens, so its first filling already shows one stopped and one running
    // row.
    Start("B");
    Click(Node({"CONNECTIONS:", "Local", "SEQUENCES:"}));
    auto* view = qobject_cast<CSequenceSummaryView*>(m_frame->ActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_strConnectionName, "Local");
    EXPECT_EQ(view->findChild<QLabel*>("title")->text(), "Sequence Summary");
    EXPECT_EQ(EnabledButtons(view), QStringList({"&Add", "D&uplicate", "&Rename", "&Delete", "&Begin", "&End"}));
    CSummaryGrid* grid = view->findChild<CSummaryGrid*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(ControlIdOf(grid), CSummaryView::kGridPlace) << "the grid stands in the place of its frame";
    ASSERT_EQ(grid->GetNumberRows(), 2);
    // The table takes the column first and then the row, so (1, 0) is the status of A and (1, 1)
    // that of B. The item model used for the picture takes the row first.
    EXPECT_EQ(grid->Table().Text(0, 0), "A");
    EXPECT_EQ(grid->Table().Text(1, 0), "Stopped");
    EXPECT_EQ(grid->Table().Cell(1, 0)->textColor, GridRgb(170, 0, 0));
    // Searching backwards from 0 tests just the beginning of the text, as more may follow the word
    // RUNNING.
    EXPECT_EQ(grid->Table().Text(1, 1).rfind("RUNNING", 0), 0u) << grid->Table().Text(1, 1);
    EXPECT_EQ(grid->Table().Cell(1, 1)->textColor, GridRgb(0, 130, 0));
    // The grid fills the width and the height below its top edge.
    view->resize(720, 300);
    // The top edge stays where the buttons end, and the height is what remains of 300 below it.
    EXPECT_EQ(grid->geometry(), QRect(0, grid->y(), 720, 300 - grid->y()));
    EXPECT_GT(grid->y(), Button(view, CSummaryView::kAdd)->geometry().bottom());

    // The picture: the status column holds text of both colours.
    const QImage picture = view->grab().toImage();
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/sequence_summary.png")));
    // Counts the pixels of a status cell that are close to a colour. The cell's rectangle is given
    // relative to the grid's viewport and has to be moved into the view's coordinates, because the
    // picture is of the whole view.
    auto pixelsNear = [&](QColor colour, int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        const QRect area(grid->viewport()->mapTo(view, cell.topLeft()), cell.size());
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor seen = picture.pixelColor(x, y);
                // Smoothed letters have blended edges, so each channel may be off by up to 29. The
                // two colours differ by 170 in red and 130 in green, so no pixel can count for
                // both.
                if (std::abs(seen.red() - colour.red()) < 30 && std::abs(seen.green() - colour.green()) < 30 &&
                    std::abs(seen.blue() - colour.blue()) < 30)
                    ++count;
            }
        return count;
    };
    // More than five pixels are asked for so that a stray one does not pass for text; the stopped
    // row must hold no green at all.
    EXPECT_GT(pixelsNear(QColor(170, 0, 0), 0), 5);
    EXPECT_EQ(pixelsNear(QColor(0, 130, 0), 0), 0);
    EXPECT_GT(pixelsNear(QColor(0, 130, 0), 1), 5);

    // The refresh timer runs while the view shows and stops when it is left.
    EXPECT_TRUE(IsTimerRunning(*view, CSummaryView::kRefreshTimer));
    // Leaving the view hides it without destroying it: the same object comes back below, so the
    // pointer can still be used to look at its timer.
    ASSERT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
    EXPECT_FALSE(IsTimerRunning(*view, CSummaryView::kRefreshTimer));
    EXPECT_EQ(ShowSummary("Local"), view);
    EXPECT_TRUE(IsTimerRunning(*view, CSummaryView::kRefreshTimer));
    // Asked for again while it shows, it is not left: it keeps refreshing.
    EXPECT_EQ(ShowSummary("Local"), view);
    EXPECT_TRUE(IsTimerRunning(*view, CSummaryView::kRefreshTimer));
}

TEST_F(SequenceSummaryTest, ALinkedConnectionOffersOnlyBeginAndEnd) {
    AddRemoteSequence();
    CSequenceSummaryView* view = ShowSummary("Remote");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(EnabledButtons(view), QStringList({"&Begin", "&End"}));
    // One row shows that the view reads the list of the connection it was given, as Local has two.
    ASSERT_EQ(view->findChild<CSummaryGrid*>()->GetNumberRows(), 1);
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->Table().Text(0, 0), "Far");
    // Back on the Local connection every button is offered again.
    view = ShowSummary("Local");
    EXPECT_EQ(EnabledButtons(view).size(), 6);
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->GetNumberRows(), 2);

    // A connection that is gone: nothing is refreshed and the rows stay.
    view->m_strConnectionName = "Gone";
    view->UpdateSummary();
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->GetNumberRows(), 2);
}

TEST_F(SequenceSummaryTest, TheButtonsActOnTheCurrentRowAndADoubleClickOpensIt) {
    CSequenceSummaryView* view = ShowSummary("Local");
    ASSERT_NE(view, nullptr);
    CSummaryGrid* grid = view->findChild<CSummaryGrid*>();
    ASSERT_EQ(grid->GetNumberRows(), 2);
    // Row -1 takes the current row away, so Begin has no sequence to act on.
    grid->GotoRow(-1);
    QTest::mouseClick(Button(view, CSummaryView::kBegin), Qt::LeftButton);
    EXPECT_FALSE(Running("A"));
    EXPECT_FALSE(Running("B")) << "without a current row nothing starts";

    // The model's row 1 is B. The rectangle is relative to the viewport, which is why the clicks
    // go there and not to the grid itself; it is used again for the double click, as the rows do
    // not move in between.
    const QRect second = grid->visualRect(grid->model()->index(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(view->SelectedSequence(), "B");
    QTest::mouseClick(Button(view, CSummaryView::kBegin), Qt::LeftButton);
    // Begin and End just set the change going, so both are followed by a wait for the state
    // itself.
    ASSERT_TRUE(WaitUntil([&] { return Running("B"); }));
    EXPECT_FALSE(Running("A"));
    QTest::mouseClick(Button(view, CSummaryView::kEnd), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return !Running("B"); }));

    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    auto* sequenceView = qobject_cast<CSequenceGridView*>(m_frame->ActiveView());
    ASSERT_NE(sequenceView, nullptr);
    // The opened view needs both names to find its sequence: the connection from the summary view
    // and the sequence from the row that was clicked.
    EXPECT_EQ(sequenceView->m_strConnectionName, "Local");
    EXPECT_EQ(sequenceView->m_strSequenceName, "B");
}

TEST_F(SequenceSummaryTest, ThePopupIsGreyedByTheSequencesState) {
    Start("B");
    const QStringList local{"CONNECTIONS:", "Local", "SEQUENCES:"};
    struct SCase {
        QStringList path;
        QStringList greyed;
    };
    // A stopped sequence cannot be ended, and a running one can be neither begun nor deleted. On
    // the list node six of the seven entries are greyed, which leaves the one for adding. The
    // lists are compared in order, so moving a menu entry means changing them as well.
    const SCase cases[] = {
        {local + QStringList{"A"}, {"&End Sequence"}},
        {local + QStringList{"B"}, {"&Begin Sequence", "Delete Sequence..."}},
        {local,
         {"Edit in Separate &Window", "&Begin Sequence", "&End Sequence", "&Rename Sequence...",
          "&Duplicate Sequence...", "Delete Sequence..."}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path.join("/").toStdString());
        SMenuSeen seen;
        ASSERT_TRUE(UseMenu(c.path, {}, &seen));
        EXPECT_EQ(seen.name, "sequenceMenu");
        EXPECT_EQ(seen.greyed, c.greyed);
        EXPECT_EQ(seen.enabled.size() + seen.greyed.size(), 7);
    }

    // The chosen entry is carried out on that sequence.
    ASSERT_TRUE(UseMenu(local + QStringList{"A"}, "&Begin Sequence"));
    EXPECT_TRUE(WaitUntil([&] { return Running("A"); }));
    ASSERT_TRUE(UseMenu(local + QStringList{"B"}, "&End Sequence"));
    EXPECT_TRUE(WaitUntil([&] { return !Running("B"); }));
    ASSERT_TRUE(UseMenu(local + QStringList{"B"}, "Edit in Separate &Window"));
    // The open window is found through the sequence's editor key and not its name.
    CEditorFrame* frame = CEditorFrame::Find(List().FindSequence("B")->GetEditorKey());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->View()->m_strSequenceName, "B");
    // The editor is a window of its own, so the test closes it and does not leave it standing for
    // the tests that follow.
    frame->close();
}

// Types the name into the next name prompt and presses OK.
std::shared_ptr<SModalDriver> TypeName(const QString& name) {
    // The driver has to be armed before the click that opens the prompt, since that click does not
    // return until the prompt is closed. The name is copied into it because the function's
    // argument is gone by the time it runs.
    return WhenModal("CNewValueDlg", [name](QWidget* prompt) {
        prompt->findChild<QLineEdit*>("value")->setText(name);
        qobject_cast<QDialog*>(prompt)->accept();
    });
}

TEST_F(SequenceSummaryTest, ButtonsAndEntriesRunTheWorkspaceCommandsOnTheirSequence) {
    auto names = [&] {
        std::vector<std::string> list;
        List().GetNameList(list);
        return list;
    };
    CSequenceSummaryView* view = ShowSummary("Local");
    ASSERT_NE(view, nullptr);
    // Row 1 is B, so the question, the remaining name and the row count all tell whether the
    // button took the current row or simply the first.
    view->findChild<CSummaryGrid*>()->GotoRow(1);
    ASSERT_EQ(view->SelectedSequence(), "B");
    QString question;
    auto answered = WhenModal("ConfirmDelete", [&](QWidget* box) {
        question = qobject_cast<QMessageBox*>(box)->text();
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(Button(view, CSequenceSummaryView::kDelete), Qt::LeftButton);
    // The click comes back after the box has been answered, so the result can be checked at once
    // without waiting.
    EXPECT_TRUE(answered->done);
    EXPECT_EQ(question, "Are you sure you want to DELETE the B sequence?");
    EXPECT_EQ(names(), std::vector<std::string>({"A"}));
    // The grid is brought up to date by hand, so the check does not depend on the refresh timer.
    view->UpdateSummary();
    EXPECT_EQ(view->findChild<CSummaryGrid*>()->GetNumberRows(), 1);

    view->findChild<CSummaryGrid*>()->GotoRow(0);
    auto typed = TypeName("Renamed");
    QTest::mouseClick(Button(view, CSequenceSummaryView::kRename), Qt::LeftButton);
    EXPECT_TRUE(typed->done);
    EXPECT_EQ(names(), std::vector<std::string>({"Renamed"}));

    // The popup's entries: Add on the list, Duplicate on a sequence (whose copy opens).
    m_local->QueueTreeUpdate();
    // The tree must take in the deletion and the new name first, because the popup's node is
    // looked up by its text and "Renamed" is used as a path below.
    Flush();
    const QStringList list{"CONNECTIONS:", "Local", "SEQUENCES:"};
    typed = TypeName("Added");
    ASSERT_TRUE(UseMenu(list, "&Add Sequence..."));
    EXPECT_TRUE(typed->done);
    EXPECT_EQ(names(), std::vector<std::string>({"Renamed", "Added"}));
    Flush();
    typed = TypeName("Copy");
    ASSERT_TRUE(UseMenu(list + QStringList{"Renamed"}, "&Duplicate Sequence..."));
    EXPECT_TRUE(typed->done);
    EXPECT_EQ(names(), std::vector<std::string>({"Renamed", "Added", "Copy"}));
    // The copied text is the one A was given in the set-up, so it has survived the renaming as
    // well as the duplication.
    EXPECT_EQ(List().FindSequence("Copy")->GetSource(), kLooping);
}

TEST_F(SequenceSummaryTest, ALinkedConnectionsSequencesHaveNoPopup) {
    AddRemoteSequence();
    m_document.GetConnectionList().QueueTreeUpdate();
    Flush();
    const QStringList remote{"CONNECTIONS:", "Remote", "SEQUENCES:"};
    // The node has to exist first; otherwise a missing popup below could simply mean a missing
    // node.
    ASSERT_NE(Node(remote + QStringList{"Far"}), nullptr);
    EXPECT_FALSE(UseMenu(remote + QStringList{"Far"}, {}));
    EXPECT_FALSE(UseMenu(remote, {}));
}

TEST(SequencePropTest, AScriptLoadedAndSavedWithoutEditsComesBackUnchanged) {
    // This test has no fixture, and Qt needs an application object before the first widget is
    // made.
    TestApplication();
    CSequenceProp page;
    EXPECT_EQ(ControlIdOf(&page), CSequenceProp::kPageId);
    EXPECT_EQ(page.windowTitle(), "Event");
    page.resize(300, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* editor = page.findChild<CSequenceEditCtrl*>("editor");
    // On a page of 300 by 200 this leaves 6 free at the top, at the right (300 - 294) and at the
    // bottom (200 - 6 - 188), and nothing at the left.
    EXPECT_EQ(editor->geometry(), QRect(0, 6, 294, 188));
    // The texts are ones an editor might tidy up: an empty one, one without a final line break,
    // one with bare line feeds, a tab and a letter outside ASCII. They have to come back byte for
    // byte, although the editor itself types CRLF and blanks.
    const std::string scripts[] = {"", "a = 1\r\nb = 2", "if (a)\r\n   b = 1\r\nendif\r\n", "x\n\ty \"é\"\n\n"};
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        page.m_strScript = script;
        page.UpdateData(false);
        // Loading a script must not look like an edit, and there must be nothing to undo, or the
        // user could step back into the script shown before.
        EXPECT_EQ(editor->Send(QsciScintillaBase::SCI_GETMODIFY), 0);
        EXPECT_EQ(editor->Send(QsciScintillaBase::SCI_CANUNDO), 0);
        // Other text is put into the member so that the comparison cannot pass on the value stored
        // before loading.
        page.m_strScript = "overwritten";
        page.UpdateData(true);
        EXPECT_EQ(page.m_strScript, script);
    }
    editor->setFocus();
    editor->Send(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(editor, "z");
    page.UpdateData(true);
    // The last script of the loop is still loaded. The typed letter is added after its bare line
    // feeds, which stay as they were even after an edit.
    EXPECT_EQ(page.m_strScript, "x\n\ty \"é\"\n\nz");
}

} // namespace
