// The list of open windows behind the Window menus: the main window stands in it from its
// construction to its destruction and comes first again whenever it is activated.
#include <QWidget>
#include <memory>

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

} // namespace
