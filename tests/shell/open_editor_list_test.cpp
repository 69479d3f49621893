// The list of open windows behind the Window menus: the main window stands in it from its
// construction to its destruction and comes first again whenever it is activated.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <memory>
#include <vector>

#include "shell/control_id.h"
#include "shell/open_editor_list.h"
#include "tests/shell/shell_fixture.h"

namespace {

QStringList Titles() {
    QStringList titles;
    for (int i = 0; i < COpenEditorList::GetCount(); ++i)
        titles << COpenEditorList::GetTitle(i);
    return titles;
}

TEST_F(ShellTest, TheOpenWindowListKeepsTheMostRecentlyActivatedWindowFirst) {
    const QString main = COpenEditorList::kMainWindowTitle;
    EXPECT_EQ(Titles(), QStringList({main}));
    EXPECT_EQ(COpenEditorList::GetWindow(0), m_frame.get());
    auto editor = std::make_unique<QWidget>();
    COpenEditorList::PushOpenEditor("Seq1", editor.get());
    COpenEditorList::PushOpenEditor("Seq2", editor.get());
    COpenEditorList::PushOpenEditor("Seq1", editor.get());
    EXPECT_EQ(Titles(), QStringList({"Seq1", "Seq2", main}));
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return COpenEditorList::GetTitle(0) == main; })) << Titles().join(",").toStdString();
    EXPECT_EQ(Titles(), QStringList({main, "Seq1", "Seq2"}));
    COpenEditorList::RemoveOpenEditor("seq2"); // titles compare exactly
    COpenEditorList::RemoveOpenEditor("Seq2");
    EXPECT_EQ(Titles(), QStringList({main, "Seq1"}));
    // A window that goes without leaving the list leaves no dangling entry.
    editor.reset();
    EXPECT_EQ(COpenEditorList::GetWindow(1), nullptr);
    COpenEditorList::RemoveOpenEditor("Seq1");
    m_frame.reset();
    EXPECT_EQ(Titles(), QStringList());
}

TEST_F(ShellTest, TheWindowMenuListsTenWindowsAndBringsTheChosenOneToTheTop) {
    QMenu* menu = nullptr;
    for (QAction* entry : m_frame->menuBar()->actions())
        if (entry->text() == "&Window") menu = entry->menu();
    ASSERT_NE(menu, nullptr);
    const auto entries = [&] {
        emit menu->aboutToShow();
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (ControlIdOf(action) >= CMainFrame::kFirstWindowEntry &&
                ControlIdOf(action) < CMainFrame::kNextWindow)
                texts << action->text();
        return texts;
    };
    QAction* next = m_frame->Command(CMainFrame::kNextWindow);
    QAction* previous = m_frame->Command(CMainFrame::kPreviousWindow);
    EXPECT_EQ(entries(), QStringList({"&1 Main Kelvara Window"}));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(previous->isEnabled());

    std::vector<std::unique_ptr<QWidget>> editors;
    for (int i = 0; i < 10; ++i) {
        editors.push_back(std::make_unique<QWidget>());
        editors.back()->show();
        COpenEditorList::PushOpenEditor(QString("Seq%1").arg(i), editors.back().get());
    }
    // Eleven windows: the newest ten are listed, the tenth as "&0".
    const QStringList listed = entries();
    ASSERT_EQ(listed.size(), 10);
    EXPECT_EQ(listed.front(), "&1 Seq9");
    EXPECT_EQ(listed.back(), "&0 Seq0");
    EXPECT_TRUE(next->isEnabled());

    const auto onTop = [](QWidget* window) { return WaitUntil([&] { return QApplication::activeWindow() == window; }); };
    // An entry's command: the window of that entry.
    for (QAction* action : menu->actions())
        if (action->text() == "&3 Seq7") action->trigger();
    EXPECT_TRUE(onTop(editors[7].get()));
    // Next: the first entry goes last and the new first comes to the top.
    next->trigger();
    EXPECT_EQ(COpenEditorList::GetTitle(0), "Seq8");
    EXPECT_EQ(COpenEditorList::GetTitle(10), "Seq9");
    EXPECT_TRUE(onTop(editors[8].get()));
    // Previous: the last entry's window.
    previous->trigger();
    EXPECT_TRUE(onTop(editors[9].get()));
    for (int i = 0; i < 10; ++i)
        COpenEditorList::RemoveOpenEditor(QString("Seq%1").arg(i));
}

} // namespace
