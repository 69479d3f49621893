// The frame's bars as a user meets them: toolbars and the customize dialog with the
// user's own toolbars, the layout kept per user for the next start, the tray icon; and
// the file commands, whose disk work leaves the window's events running.
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <thread>

#include "core/command_line.h"

#include "core/fatal_message.h"
#include "platform/settings_store.h"
#include "sequences/sequence.h"
#include "shell/customize_dlg.h"
#include "shell/new_value_dlg.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/script_text.h"

namespace {

QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions)
        if (!action->isSeparator()) texts << action->text();
    return texts;
}

// Answers the next "New Value" prompt with the text, once it shows.
void AnswerPrompt(const QString& text) {
    QTimer::singleShot(0, [text] {
        CNewValueDlg* prompt = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (prompt = qobject_cast<CNewValueDlg*>(QApplication::activeModalWidget())); }));
        auto* edit = prompt->findChild<QLineEdit*>("value");
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

QListWidgetItem* ItemWithText(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

TEST_F(ShellTest, TheToolbarsAndTheirViewCommands) {
    m_frame->show();
    EXPECT_EQ(Texts(m_frame->Toolbar(CMainFrame::kStandardToolbar)->actions()),
              QStringList({"&New", "&Open...", "&Save", "On Screen Keyboard", "How do I...?", "Edit Mode", "Customize..."}));
    const QList<QToolBar*> toolbars = m_frame->AllToolbars();
    QStringList titles;
    for (QToolBar* toolbar : toolbars)
        titles << toolbar->windowTitle() + (toolbar->isVisible() ? "+" : "");
    EXPECT_EQ(titles, QStringList({"Standard Toolbar+", "Graph ToolBar", "Zoom ToolBar", "Layout Toolbar",
                                   "Analysis Toolbar", "Debug Toolbar"}));
    m_frame->Command(33278)->trigger();
    EXPECT_TRUE(m_frame->Toolbar(186)->isVisible());
    // The user toolbar entries: the first one stands disabled as the place of a new one.
    EXPECT_FALSE(m_frame->Command(CMainFrame::kFirstUserToolbar)->isEnabled());
    EXPECT_TRUE(m_frame->Command(CMainFrame::kFirstUserToolbar)->isVisible());
    EXPECT_FALSE(m_frame->Command(CMainFrame::kFirstUserToolbar + 1)->isVisible());
    for (int i = 0; i < CMainFrame::kUserToolbarCount; ++i)
        ASSERT_NE(m_frame->AddUserToolbar(QString("Custom %1").arg(i + 1)), nullptr);
    EXPECT_EQ(m_frame->AddUserToolbar("Eleventh"), nullptr) << "ten at most";
    QAction* last = m_frame->Command(CMainFrame::kFirstUserToolbar + 9);
    EXPECT_TRUE(last->isEnabled());
    EXPECT_EQ(last->text(), "Custom 10");
    last->trigger();
    EXPECT_TRUE(m_frame->UserToolbar(9)->isHidden());
}

TEST_F(ShellTest, TheCustomizeDialogMakesAUserToolbarAndPutsACommandOnIt) {
    m_frame->show();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        CCustomizeDlg* dialog = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (dialog = qobject_cast<CCustomizeDlg*>(QApplication::activeModalWidget())); }));
        auto* toolbars = dialog->findChild<QListWidget*>("Toolbars");
        auto* commands = dialog->findChild<QListWidget*>("Commands");
        auto* target = dialog->findChild<QComboBox*>("Target");
        // A new toolbar, named in the prompt.
        AnswerPrompt("Plant");
        QTest::mouseClick(dialog->findChild<QPushButton*>("New"), Qt::LeftButton);
        QListWidgetItem* item = ItemWithText(toolbars, "Plant");
        ASSERT_NE(item, nullptr);
        // Unticked, it hides; ticked, it shows again.
        item->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(m_frame->UserToolbar(0)->isHidden());
        item->setCheckState(Qt::Checked);
        EXPECT_FALSE(m_frame->UserToolbar(0)->isHidden());
        // The Save command onto it.
        dialog->findChild<QTabWidget*>()->setCurrentIndex(1);
        target->setCurrentIndex(target->findText("Plant"));
        commands->setCurrentItem(ItemWithText(commands, "Save"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("Add"), Qt::LeftButton);
        EXPECT_EQ(dialog->findChild<QListWidget*>("Buttons")->count(), 1);
        // The frame's own toolbars cannot be renamed or deleted; the user's can.
        dialog->findChild<QTabWidget*>()->setCurrentIndex(0);
        toolbars->setCurrentRow(0);
        EXPECT_FALSE(dialog->findChild<QPushButton*>("Delete")->isEnabled());
        toolbars->setCurrentItem(ItemWithText(toolbars, "Plant"));
        EXPECT_TRUE(dialog->findChild<QPushButton*>("Rename")->isEnabled());
        checked = true;
        dialog->reject();
    });
    m_frame->Command(CMainFrame::kCustomize)->trigger();
    ASSERT_TRUE(checked);
    QToolBar* plant = m_frame->UserToolbar(0);
    ASSERT_NE(plant, nullptr);
    EXPECT_EQ(plant->windowTitle(), "Plant");
    EXPECT_EQ(Texts(plant->actions()), QStringList({"&Save"}));
    EXPECT_EQ(m_frame->Command(CMainFrame::kFirstUserToolbar)->text(), "Plant");
    EXPECT_TRUE(m_frame->Command(CMainFrame::kFirstUserToolbar)->isChecked());
    // Not in the runtime layout.
    SetRuntimeMode(true);
    m_frame->Customize();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    SetRuntimeMode(false);
}

// Each of the frame's toolbars ends with its "Customize..." button: a click opens the
// customize dialog, commands put on the bar go before it, and a layout read back keeps it
// last without saving it as a command.
TEST_F(ShellTest, EveryFrameToolbarEndsWithACustomizeButtonThatOpensTheDialog) {
    m_frame->show();
    const QList<QToolBar*> toolbars = m_frame->AllToolbars();
    ASSERT_EQ(toolbars.size(), 6);
    for (QToolBar* toolbar : toolbars) {
        auto* button = toolbar->findChild<QToolButton*>("customizeButton");
        ASSERT_NE(button, nullptr) << toolbar->windowTitle().toStdString();
        EXPECT_EQ(button->text(), "Customize...");
        EXPECT_EQ(toolbar->actions().last()->text(), "Customize...") << toolbar->windowTitle().toStdString();
    }
    QToolBar* standard = m_frame->Toolbar(CMainFrame::kStandardToolbar);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        CCustomizeDlg* dialog = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (dialog = qobject_cast<CCustomizeDlg*>(QApplication::activeModalWidget())); }));
        opened = true;
        auto* commands = dialog->findChild<QListWidget*>("Commands");
        auto* target = dialog->findChild<QComboBox*>("Target");
        dialog->findChild<QTabWidget*>()->setCurrentIndex(1);
        target->setCurrentIndex(target->findText("Standard Toolbar"));
        EXPECT_EQ(dialog->findChild<QListWidget*>("Buttons")->count(), 6)
            << "the button is no command of the bar";
        commands->setCurrentItem(ItemWithText(commands, "Save As..."));
        QTest::mouseClick(dialog->findChild<QPushButton*>("Add"), Qt::LeftButton);
        dialog->reject();
    });
    QTest::mouseClick(standard->findChild<QToolButton*>("customizeButton"), Qt::LeftButton);
    ASSERT_TRUE(opened);
    const QStringList expected = {"&New",         "&Open...",  "&Save",       "On Screen Keyboard",
                                  "How do I...?", "Edit Mode", "Save &As...", "Customize..."};
    EXPECT_EQ(Texts(standard->actions()), expected);
    // The next start reads the bar back from the layout the close saved.
    m_frame->CloseWithoutQuestion();
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(m_document, std::string());
    EXPECT_EQ(Texts(m_frame->Toolbar(CMainFrame::kStandardToolbar)->actions()), expected);
}

TEST_F(ShellTest, TheLayoutIsKeptPerUserForTheNextStartAndTheRuntimeLayoutApart) {
    m_frame->show();
    m_frame->Command(CMainFrame::kWorkspacePane)->trigger();
    m_frame->Command(CMainFrame::kWatchPane)->trigger();
    QToolBar* own = m_frame->AddUserToolbar("Mine");
    own->addAction(m_frame->Command(CMainFrame::kFileOpen));
    m_frame->CloseWithoutQuestion();
    m_frame.reset();
    // The next start shows the bars as they were left.
    m_frame = std::make_unique<CMainFrame>(m_document, std::string());
    m_frame->show();
    EXPECT_TRUE(m_frame->Pane(CMainFrame::kWorkspacePane)->isHidden());
    EXPECT_FALSE(m_frame->Pane(CMainFrame::kWatchPane)->isHidden());
    ASSERT_NE(m_frame->UserToolbar(0), nullptr);
    EXPECT_EQ(m_frame->UserToolbar(0)->windowTitle(), "Mine");
    EXPECT_EQ(Texts(m_frame->UserToolbar(0)->actions()), QStringList({"&Open..."}));
    EXPECT_FALSE(m_frame->UserToolbar(0)->isHidden());

    // Closed in the runtime layout, the bars-less layout goes under its own base and the
    // development layout stays as it was.
    m_frame->SwitchToRuntime();
    EXPECT_STREQ(m_frame->LayoutBase(), CMainFrame::kRuntimeLayout);
    m_frame->CloseWithoutQuestion();
    m_frame.reset();
    SetRuntimeMode(false);
    EXPECT_TRUE(CSettingsStore::User()
                    .Read("\\CurrentUser\\Software\\Kelvara\\Kelvara\\RuntimeBCG2", "State")
                    .has_value());
    m_frame = std::make_unique<CMainFrame>(m_document, std::string());
    m_frame->show();
    EXPECT_STREQ(m_frame->LayoutBase(), CMainFrame::kDevelopmentLayout);
    EXPECT_FALSE(m_frame->Pane(CMainFrame::kWatchPane)->isHidden());
    EXPECT_FALSE(m_frame->Toolbar(CMainFrame::kStandardToolbar)->isHidden());
}

TEST_F(ShellTest, TheTrayIconWaitsHiddenWithItsMenu) {
    QSystemTrayIcon* tray = m_frame->TrayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(tray->toolTip(), "Kelvara");
    ASSERT_NE(tray->contextMenu(), nullptr);
    EXPECT_EQ(Texts(tray->contextMenu()->actions()), QStringList({"Switch out of &Acquire mode", "E&xit"}));
    QSignalSpy closed(m_frame.get(), &CMainFrame::Closed);
    tray->contextMenu()->actions().back()->trigger();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ShellTest, TheWindowsEventsRunWhileADocumentIsWrittenOrRead) {
    const QString path = QString::fromStdString(m_dir.Path() + "plant.ctl");
    // Posted before each command: it runs while the command waits for the disk.
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    ASSERT_TRUE(m_frame->FileSaveAs(path));
    EXPECT_TRUE(ran) << "the save held up the GUI thread";
    ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    ASSERT_TRUE(m_frame->FileOpen(path));
    EXPECT_TRUE(ran) << "the read held up the GUI thread";
    EXPECT_EQ(RecentFileEntries(*m_frame), QStringList({path}));
}

TEST_F(ShellTest, SaveDocumentFromAScriptThreadSavesOnce) {
    const std::string path = m_dir.Path() + "plant.ctl";
    ASSERT_TRUE(m_frame->FileSaveAs(QString::fromStdString(path)));
    std::filesystem::remove(path);
    m_document.SetModifiedFlag(1);
    std::string result;
    std::thread script([&] { result = RunScriptText("System.SaveDocument()"); });
    script.join();
    EXPECT_EQ(result, "ok");
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); }));
    EXPECT_FALSE(m_document.IsModified());
    // Whatever else was posted by then has run: no second save comes.
    std::filesystem::remove(path);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(path));

    // A request that comes while a save is under way is not lost: one more save follows.
    QTimer::singleShot(0, [] { PostMainFrameSave(); });
    ASSERT_TRUE(m_frame->FileSave());
    std::filesystem::remove(path);
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); }));
}

} // namespace
