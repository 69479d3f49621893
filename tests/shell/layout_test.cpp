// The page view and the frame's layouts: the page's colour on screen, the runtime and
// development layouts with the document's password and the roads to the runtime menu, the
// layout a read document asks for, full screen, and where the window opens.
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "core/command_line.h"
#include "core/registry_settings.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "shell/control_app.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "shell/new_value_dlg.h"
#include "shell/workspace_tree.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Types each text into the password prompt in turn (an empty text stands for Cancel),
// noting the prompt each time it showed. Each answer is given from the prompt's own
// event loop, which must end before the next prompt opens.
void AnswerPasswords(std::vector<std::string> answers, std::vector<std::string>& prompts) {
    if (answers.empty()) return;
    QTimer::singleShot(0, [answers, &prompts] {
        CNewValueDlg* dialog = nullptr;
        WaitUntil([&] {
            dialog = qobject_cast<CNewValueDlg*>(QApplication::activeModalWidget());
            return dialog != nullptr;
        });
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>("value");
        prompts.push_back(dialog->findChild<QLabel*>("prompt")->text().toStdString());
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        const std::string answer = answers.front();
        AnswerPasswords(std::vector<std::string>(answers.begin() + 1, answers.end()), prompts);
        if (answer.empty()) {
            dialog->reject();
            return;
        }
        QTest::keyClicks(edit, QString::fromStdString(answer));
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

TEST_F(ShellTest, ThePageViewShowsTheShownPagesColour) {
    m_frame->show();
    CControlView* view = m_frame->findChild<CControlView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->width(), 20);
    // The paint period is the process's: a new one, so that a paint an earlier case made a
    // moment ago does not drop this one.
    CControlView::SetClockForTesting(nullptr);
    QImage picture = view->grab().toImage();
    EXPECT_EQ(picture.pixelColor(view->width() / 2, view->height() / 2), QColor(255, 255, 255));
    m_document.GetShownPages().front()->m_nBackColor = 0x00FF8040; // blue high, red low
    // A paint right after another is dropped: the next one starts a new paint period.
    CControlView::SetClockForTesting(nullptr);
    picture = view->grab().toImage();
    const QColor middle = picture.pixelColor(10, 10);
    EXPECT_NEAR(middle.red(), 0x40, 2);
    EXPECT_NEAR(middle.green(), 0x80, 2);
    EXPECT_NEAR(middle.blue(), 0xFF, 2);
    view->SetMode(CControlView::kEditMode);
    EXPECT_EQ(view->GetMode(), CControlView::kEditMode);
    view->SetMode(7);
    EXPECT_EQ(view->GetMode(), CControlView::kEditMode);
}

TEST_F(ShellTest, TheRuntimeLayoutHasNoBarsItsSizeAndItsSystemMenu) {
    m_frame->show();
    m_frame->setGeometry(50, 60, 900, 650);
    const QRect before = m_frame->geometry();
    m_frame->SwitchToRuntime();
    EXPECT_TRUE(IsRuntimeMode());
    EXPECT_FALSE(m_frame->menuBar()->isVisible());
    EXPECT_FALSE(m_frame->Pane(CMainFrame::kWorkspacePane)->isVisible());
    EXPECT_EQ(m_frame->geometry(), before) << "a runtime size of 0 x 0 leaves the window";
    m_frame->Tick(CMainFrame::kTitleTimer);
    EXPECT_EQ(m_frame->windowTitle(), "Kelvara Runtime");
    QStringList items;
    for (QAction* action : m_frame->findChild<QMenu*>("RuntimeSystemMenu")->actions())
        if (!action->isSeparator()) items << action->text();
    EXPECT_EQ(items, QStringList({"Full Screen", "OnScreen Keyboard", "Switch To Development", "&About..."}));

    ASSERT_TRUE(m_frame->SwitchToDevelopment()) << "no password, nothing asked";
    EXPECT_TRUE(m_frame->Pane(CMainFrame::kWorkspacePane)->isVisible());
    m_document.m_nRuntimeWidth = 800;
    m_document.m_nRuntimeHeight = 600;
    m_frame->SwitchToRuntime();
    EXPECT_EQ(m_frame->geometry(), QRect(0, 0, 800, 600));
}

TEST_F(ShellTest, LeavingTheRuntimeLayoutAsksForThePasswordUntilItIsRightOrCancelled) {
    m_frame->show();
    m_document.m_strDocumentPassword = "Secret";
    m_frame->SwitchToRuntime();
    std::vector<std::string> prompts;
    AnswerPasswords({"secret", ""}, prompts);
    EXPECT_FALSE(m_frame->SwitchToDevelopment());
    EXPECT_TRUE(IsRuntimeMode()) << "Cancel stays";
    EXPECT_EQ(prompts, std::vector<std::string>({"Please enter password for this file:",
                                                 "Invalid.  Please enter password for this file:"}));
    prompts.clear();
    AnswerPasswords({"Secre", "Secret"}, prompts);
    EXPECT_TRUE(m_frame->SwitchToDevelopment());
    EXPECT_FALSE(IsRuntimeMode());
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_TRUE(m_frame->menuBar()->isVisible());
}

TEST_F(ShellTest, PasswordsCompareWholeAndCaseSensitive) {
    const struct {
        const char* typed;
        const char* stored;
        bool match;
    } cases[] = {{"Secret", "Secret", true}, {"secret", "Secret", false}, {"Secre", "Secret", false},
                 {"Secret!", "Secret", false}, {"", "", true}, {"", "x", false}};
    for (const auto& c : cases)
        EXPECT_EQ(PasswordMatches(c.typed, c.stored), c.match) << c.typed << " / " << c.stored;
}

TEST_F(ShellTest, FullScreenKeepsTheFirstRectangleAndF4TogglesAndStoresIt) {
    m_frame->show();
    m_frame->setGeometry(40, 50, 700, 500);
    const QRect before = m_frame->geometry();
    m_frame->SetFullScreen(true);
    m_frame->SetFullScreen(true);
    EXPECT_TRUE(m_frame->IsFullScreen());
    EXPECT_FALSE(m_frame->menuBar()->isVisible());
    m_frame->SetFullScreen(false);
    EXPECT_EQ(m_frame->geometry(), before);
    EXPECT_TRUE(m_frame->menuBar()->isVisible());

    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::keyClick(m_frame.get(), Qt::Key_F4);
    EXPECT_TRUE(m_frame->IsFullScreen());
    EXPECT_EQ(GetRegistryNumber("FullScreen", -1, ""), 1);
    QTest::keyClick(m_frame.get(), Qt::Key_F4);
    EXPECT_FALSE(m_frame->IsFullScreen());
    EXPECT_EQ(GetRegistryNumber("FullScreen", -1, ""), 0);

    // Locked (the command line asked for it), it stays.
    m_frame->LockFullScreen();
    m_frame->SetFullScreen(true);
    m_frame->SetFullScreen(false);
    EXPECT_TRUE(m_frame->IsFullScreen());
}

TEST_F(ShellTest, BackInTheDevelopmentLayoutThePageFolderIsRebuilt) {
    m_frame->SwitchToRuntime();
    m_document.AddPage("Overview", "O", 1000, 0xFFFFFF, 0);
    m_frame->Tick(CMainFrame::kStatusTimer);
    CWorkspaceTree* tree = m_frame->findChild<CWorkspaceTree*>();
    auto pageNames = [&] {
        QStringList names;
        QTreeWidgetItem* folder = tree->FindItem(&m_document);
        for (int i = 0; folder && i < folder->childCount(); ++i)
            names << folder->child(i)->text(0);
        return names;
    };
    EXPECT_FALSE(pageNames().contains("Overview"));
    ASSERT_TRUE(m_frame->SwitchToDevelopment());
    EXPECT_TRUE(pageNames().contains("Overview"));
}

// The runtime system menu's entry of that text.
QAction* RuntimeMenuEntry(CMainFrame& frame, const QString& text) {
    for (QAction* action : frame.findChild<QMenu*>("RuntimeSystemMenu")->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// A right click on the page view's viewport at the point, as the window system reports it.
void RightClickPage(CControlView& view, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
}

TEST_F(ShellTest, TheRuntimeMenuOpensFromTheFocusedPageAndLeavesWithThePassword) {
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    m_document.m_strDocumentPassword = "Secret";
    m_document.SetCurrentPageList({});
    m_frame->SwitchToRuntime();
    ASSERT_FALSE(m_document.GetShownPages().empty()) << "nothing named a page: the first one shows";
    EXPECT_EQ(m_document.GetShownPages().front()->GetName(), "Page_0");
    // Runtime hides the panes: the hint lies over the page, across its bottom edge.
    EXPECT_FALSE(AlertOutput(*m_frame)->isVisible());
    auto* hint = m_frame->findChild<QLabel*>("runtimeHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), CMainFrame::kRuntimeMenuHint);
    // It follows the area as the window takes its runtime size.
    const QWidget& area = *hint->parentWidget();
    EXPECT_TRUE(WaitUntil(
        [&] { return hint->width() == area.width() && hint->geometry().bottom() == area.rect().bottom(); },
        std::chrono::seconds(5)));
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << "the whole text shows";
    m_document.SetModifiedFlag(1);
    EXPECT_TRUE(m_frame->SaveModified()) << "a runtime user is never asked to save";

    CControlView* view = m_frame->findChild<CControlView*>();
    QMenu* menu = m_frame->findChild<QMenu*>("RuntimeSystemMenu");
    const struct {
        const char* road;
        std::function<void()> take;
    } roads[] = {
        {"Alt+Space", [&] { QTest::keyClick(view, Qt::Key_Space, Qt::AltModifier); }},
        {"Alt+Shift+Space", [&] { QTest::keyClick(view, Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier); }},
        {"a right click where no component lies", [&] { RightClickPage(*view, QPoint(300, 300)); }},
    };
    for (const auto& road : roads) {
        view->setFocus();
        road.take();
        EXPECT_TRUE(WaitUntil([&] { return menu->isVisible(); }, std::chrono::seconds(5))) << road.road;
        EXPECT_FALSE(hint->isVisible()) << "the menu found, the hint has done its work";
        menu->hide();
    }
    // A click on a component is the component's.
    m_document.GetShownPages().front()->CreateComponent(0, 280, 280, 380, 380);
    RightClickPage(*view, QPoint(300, 300));
    EXPECT_FALSE(menu->isVisible());

    // "&About..." opens the About box.
    bool aboutShown = false;
    QTimer::singleShot(0, [&] {
        WaitUntil([&] { return QApplication::activeModalWidget() != nullptr; }, std::chrono::seconds(5));
        QWidget* box = QApplication::activeModalWidget();
        aboutShown = box && box->objectName() == "CAboutDlg";
        if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
    });
    RuntimeMenuEntry(*m_frame, "&About...")->trigger();
    EXPECT_TRUE(aboutShown);

    std::vector<std::string> prompts;
    AnswerPasswords({"Secret"}, prompts);
    RuntimeMenuEntry(*m_frame, "Switch To Development")->trigger();
    EXPECT_EQ(prompts, std::vector<std::string>({"Please enter password for this file:"}));
    EXPECT_FALSE(IsRuntimeMode());
    EXPECT_FALSE(m_frame->findChild<QAction*>("RuntimeMenuKeys")->isEnabled())
        << "Alt+Space is the page's again";
}

// What reaches the document in runtime (a channel list from a linked instance) leaves it
// unmarked, so closing asks nothing; edits made before runtime are still asked about, and
// are unsaved again back in development.
TEST_F(ShellTest, RuntimeLeavesTheDocumentUnmarkedAndOnlyEarlierEditsAreAskedAbout) {
    CConnection* local = nullptr;
    ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
    const auto closeAsks = [&] {
        auto question = WhenModal("SaveQuestion", [](QWidget* box) {
            static_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click();
        });
        const bool closed = m_frame->close();
        question->Cancel();
        EXPECT_NE(closed, question->done);
        return question->done;
    };

    m_frame->SwitchToRuntime();
    local->GetChannelList().AddChannelsFromText("Flow,1,0,0,0", "Local");
    ASSERT_NE(local->GetChannelList().GetCount(), 0u);
    EXPECT_FALSE(m_document.IsModified());
    EXPECT_FALSE(closeAsks());

    SetRuntimeMode(false);
    m_frame = std::make_unique<CMainFrame>(m_document, std::string());
    m_document.SetModifiedFlag(1);
    m_frame->SwitchToRuntime();
    local->GetChannelList().AddChannelsFromText("Level,1,0,0,1", "Local");
    EXPECT_FALSE(m_document.IsModified());
    EXPECT_TRUE(closeAsks());
    ASSERT_TRUE(m_frame->SwitchToDevelopment());
    EXPECT_TRUE(m_document.IsModified());
}

TEST_F(ShellTest, AReadDocumentSetsTheLayoutFromFileOpenAndAtStartUp) {
    const std::string path = m_dir.Path() + "settings.ctl";
    const struct {
        const char* password;
        int32_t fullScreen;
    } documents[] = {{"Secret", 0}, {"", 1}};
    for (const auto& document : documents)
        for (const bool startUp : {false, true}) {
            const std::string label = std::string(document.password) + (startUp ? " at start-up" : " from File Open");
            m_document.OnNewDocument();
            m_document.m_strDocumentPassword = document.password;
            m_document.m_bFullScreen = document.fullScreen;
            ASSERT_TRUE(m_document.OnSaveDocument(path));
            m_document.OnNewDocument();
            m_frame.reset();
            SetRuntimeMode(false);
            if (startUp) {
                // The program reads its document before the frame exists.
                ASSERT_TRUE(m_document.OnOpenDocument(path));
                m_frame = std::make_unique<CMainFrame>(m_document, path);
                m_frame->show();
                ApplyStartUpLayout(*m_frame, CControlCommandLineInfo());
            } else {
                m_frame = std::make_unique<CMainFrame>(m_document, std::string());
                m_frame->show();
                ASSERT_TRUE(m_frame->FileOpen(QString::fromStdString(path)));
            }
            const bool locked = document.password[0] != 0;
            EXPECT_EQ(IsRuntimeMode(), locked) << label;
            EXPECT_EQ(m_frame->menuBar()->isVisible(), !locked && !document.fullScreen) << label;
            // (A new document sets the flag too, so only a protected one's read is told here.)
            if (locked) EXPECT_EQ(m_document.m_bRuntimeLock, 1) << label;
            EXPECT_EQ(m_frame->IsFullScreen(), document.fullScreen != 0) << label;
        }
    SetRuntimeMode(false);
}

TEST_F(ShellTest, TheFirstWindowHasRoomAndTheNextStartKeepsItsPlace) {
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(m_document, std::string());
    const QSize room = QSize(1280, 800).boundedTo(m_frame->screen()->availableGeometry().size());
    EXPECT_EQ(m_frame->size(), room);
    m_frame->show();
    m_frame->setGeometry(30, 40, 700, 500);
    // Each close saves with the bars; the next start reads what it saved.
    const auto restart = [&] {
        m_frame->close();
        m_frame.reset();
        m_frame = std::make_unique<CMainFrame>(m_document, std::string());
        m_frame->show();
    };
    restart();
    EXPECT_EQ(m_frame->geometry(), QRect(30, 40, 700, 500));
    m_frame->showMaximized();
    restart();
    EXPECT_TRUE(m_frame->isMaximized());
}

} // namespace
