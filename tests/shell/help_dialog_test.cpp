// The help bases as a user meets them: the follow-me help window under a dialog or a
// property sheet, its pages, its rolled-up state, and the dialog button.
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>

#include "core/registry_settings.h"
#include "platform/install_folder.h"
#include "shell/dialog_button.h"
#include "shell/help_dialog.h"
#include "shell/help_window.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Each test runs with a temporary folder as the installation folder, so a help page exists only if
// the test wrote it with Page().
class HelpTest : public ::testing::Test {
protected:
    // Qt widgets need an application object, so it has to exist before a test body builds its
    // first dialog.
    HelpTest() { TestApplication(); }

    // The installation folder, the rolled-up state and the follow-me switch outlive a dialog, so
    // each test sets them to known values: its own folder, not rolled up, help on.
    void SetUp() override {
        m_savedFolder = GetInstallationFolder();
        SetInstallationFolder(m_dir.Path());
        SetRegistryNumber(0, "HelpRolled", "");
        SetFollowMeHelp(true);
    }
    void TearDown() override {
        SetInstallationFolder(m_savedFolder);
        SetFollowMeHelp(true);
    }

    // Writes a page that names itself; answers its path.
    std::string Page(const std::string& relative) {
        // The name is appended without a separator, so the folder path has to end with one. The
        // parent folders are created because a relative name may contain several levels.
        const std::string path = m_dir.Path() + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The page's own relative name is its text, so a test can tell from the browser's contents
        // which page was loaded.
        file.write(("<html><body><p>" + relative + "</p></body></html>").c_str());
        return path;
    }

    // The help window under a dialog or sheet, its browser and the file the browser shows.
    static CHelpRollup* HelpOf(const QWidget& dialog) { return dialog.findChild<CHelpRollup*>(); }
    // Found by object name; the callers use the result without a check, so the help window must
    // have a browser of that name.
    static CHelpBrowser* BrowserOf(const QWidget& help) { return help.findChild<CHelpBrowser*>("browser"); }
    static std::string PageOf(const QWidget& help) { return BrowserOf(help)->source().toLocalFile().toStdString(); }
    // Rolled up, the window hides its browser.
    static bool IsRolled(const QWidget& help) { return BrowserOf(help)->isHidden(); }

    CTempDir m_dir;
    // The folder in force before the test, put back in TearDown for the tests that follow.
    std::string m_savedFolder;
};

TEST_F(HelpTest, ADialogShowsItsTopicsPageUnderItselfAtItsWidth) {
    Page("HelpR5Follow/z_followmehelp_Channels.htm");
    CHelpDialog dialog(nullptr, "Channels");
    dialog.setGeometry(100, 100, 420, 200);
    dialog.show();
    CHelpRollup* help = HelpOf(dialog);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->geometry().left(), dialog.frameGeometry().left());
    // bottom() of a QRect is the last row inside it, top + height - 1, so the first free row is
    // one further. A frame from 100 with height 200 ends at 299 and the help starts at 300.
    EXPECT_EQ(help->geometry().top(), dialog.frameGeometry().bottom() + 1);
    EXPECT_EQ(help->geometry().width(), dialog.frameGeometry().width());
    EXPECT_TRUE(BrowserOf(*help)->toPlainText().contains("z_followmehelp_Channels"));
}

TEST_F(HelpTest, NoWindowForAnEmptyTopicAMissingPageOrWithFollowMeHelpOff) {
    Page("HelpR5Follow/z_followmehelp_Channels.htm");
    {
        // In all three cases the help window exists as a child of the dialog but stays hidden,
        // which is why it is used here without a null check.
        CHelpDialog dialog(nullptr, "");
        dialog.show();
        EXPECT_FALSE(HelpOf(dialog)->isVisible());
    }
    {
        CHelpDialog dialog(nullptr, "NoSuchTopic");
        dialog.show();
        EXPECT_FALSE(HelpOf(dialog)->isVisible());
    }
    // The page for "Channels" was written above, so here only the switch can keep the window
    // hidden.
    SetFollowMeHelp(false);
    {
        CHelpDialog dialog(nullptr, "Channels");
        dialog.show();
        EXPECT_FALSE(HelpOf(dialog)->isVisible());
    }
}

TEST_F(HelpTest, TheCandidatePagesAreTriedInOrder) {
    // Each round removes the page that won the round before, so the next candidate wins.
    const std::string full = Page("elsewhere/own_page.htm");
    // The topic is a full path, so a prefix such as "z_followmehelp_" turns into a folder name
    // with the rest of the path below it. The third candidate is the topic taken relative to the
    // installation folder; Page() gets it without its leading slash.
    const std::string pages[] = {Page("HelpR5Follow/z_followmehelp_" + full + ".htm"),
                                 Page("HelpR5/y_ErrorCodes_" + full + ".htm"), Page(full.substr(1))};
    CHelpRollup rollup(nullptr);
    for (const std::string& page : pages) {
        ASSERT_TRUE(rollup.ShowTopic(QString::fromStdString(full)));
        // Normalised, so that a doubled slash in the shown path does not count as a difference.
        EXPECT_EQ(std::filesystem::path(PageOf(rollup)).lexically_normal(), page);
        std::filesystem::remove(page);
    }
    // Last the topic itself, as a full path.
    ASSERT_TRUE(rollup.ShowTopic(QString::fromStdString(full)));
    EXPECT_EQ(PageOf(rollup), full);
}

TEST_F(HelpTest, TheRolledUpStateCarriesOverToTheNextDialog) {
    Page("HelpR5Follow/z_followmehelp_Channels.htm");
    {
        // The first dialog is destroyed at the end of this block, so the second can learn of the
        // rolled-up state only from what was kept outside the dialog.
        CHelpDialog first(nullptr, "Channels");
        first.show();
        EXPECT_FALSE(IsRolled(*HelpOf(first)));
        QTest::mouseClick(HelpOf(first)->findChild<QToolButton*>("roll"), Qt::LeftButton);
        EXPECT_TRUE(IsRolled(*HelpOf(first)));
        // isHidden() reports an explicit hide, while isVisible() is also false when a parent is
        // not shown; both are checked after the click.
        EXPECT_FALSE(BrowserOf(*HelpOf(first))->isVisible());
    }
    CHelpDialog second(nullptr, "Channels");
    second.show();
    EXPECT_TRUE(IsRolled(*HelpOf(second)));
    EXPECT_LT(HelpOf(second)->height(), CHelpRollup::kHeight);
}

TEST_F(HelpTest, APropertySheetHasOkAndCancelOnlyAndItsHelpFollowsIt) {
    Page("HelpR5Follow/z_followmehelp_Sheet.htm");
    CHelpPropertySheet sheet(nullptr, "Sheet");
    sheet.AddPage(new QWidget, "First");
    sheet.AddPage(new QWidget, "Second");
    sheet.setGeometry(50, 50, 400, 300);
    sheet.show();
    EXPECT_EQ(sheet.Tabs()->count(), 2);
    EXPECT_EQ(sheet.findChild<QDialogButtonBox*>("buttons")->buttons().size(), 2);
    sheet.move(200, 120);
    // The help window follows through events, so the position is waited for and not read straight
    // after the move.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(WaitUntil([&] { return HelpOf(sheet)->geometry().top() == sheet.frameGeometry().bottom() + 1; }));
    EXPECT_EQ(HelpOf(sheet)->geometry().left(), sheet.frameGeometry().left());
    // Cancel has to end the sheet as rejected and take the help window off the screen with it.
    QTest::mouseClick(sheet.findChild<QPushButton*>("cancel"), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_FALSE(HelpOf(sheet)->isVisible());
}

TEST_F(HelpTest, LinksToAnythingButLocalPagesAreNotFollowed) {
    const std::string page = Page("HelpR5Follow/z_followmehelp_Links.htm");
    const std::string next = Page("HelpR5Follow/next.htm");
    CHelpRollup rollup(nullptr);
    ASSERT_TRUE(rollup.ShowTopic("Links"));
    // Emitting the signal stands for a click without having to find a link on the page. A web
    // address must leave the current page in place.
    emit BrowserOf(rollup)->anchorClicked(QUrl("http://example.invalid/page.htm"));
    EXPECT_EQ(PageOf(rollup), page);
    // An image from the web must come back as an invalid value, so refusing links alone is not
    // enough.
    EXPECT_FALSE(BrowserOf(rollup)->loadResource(QTextDocument::ImageResource, QUrl("http://example.invalid/a.png")).isValid());
    // A relative link is resolved against the folder of the page being shown, here HelpR5Follow.
    emit BrowserOf(rollup)->anchorClicked(QUrl("next.htm"));
    EXPECT_EQ(PageOf(rollup), next);
}

TEST(DialogButton, HandCursorAndTheSharedTextColourUnderTheMouse) {
    // This test has no fixture, so it creates the application itself before the first widget.
    TestApplication();
    QWidget window;
    // The window is the button's parent and deletes it, so the test does not free it.
    auto* button = new CDialogButton(&window, "OK");
    button->setGeometry(10, 10, 80, 30);
    window.show();
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    const QColor before = button->palette().color(QPalette::ButtonText);
    // The enter event is made by hand, so the real mouse plays no part. The point (5, 5) in the
    // button is (15, 15) in the window because the button sits at (10, 10).
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0, 0, 200));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    // Leaving must restore the colour read before the enter event, not some fixed one.
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), before);
}

} // namespace
