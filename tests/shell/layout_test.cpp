// The page view and the frame's layouts: the page's colour on screen, the runtime and
// development layouts with the document's password, full screen.
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "core/command_line.h"
#include "core/registry_settings.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "shell/new_value_dlg.h"
#include "shell/workspace_tree.h"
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
        prompts.push_back(dialog->Prompt()->text().toStdString());
        EXPECT_EQ(dialog->Edit()->echoMode(), QLineEdit::Password);
        const std::string answer = answers.front();
        AnswerPasswords(std::vector<std::string>(answers.begin() + 1, answers.end()), prompts);
        if (answer.empty()) {
            dialog->reject();
            return;
        }
        QTest::keyClicks(dialog->Edit(), QString::fromStdString(answer));
        QTest::keyClick(dialog->Edit(), Qt::Key_Return);
    });
}

TEST_F(ShellTest, ThePageViewShowsTheShownPagesColour) {
    m_frame->show();
    CControlView* view = m_frame->View();
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->width(), 20);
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
    for (QAction* action : m_frame->RuntimeSystemMenu()->actions())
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
    CWorkspaceTree* tree = m_frame->WorkspaceTree();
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

} // namespace
