// Pictures of the pane and the dialogs of this part of the window, as a reviewer looks at
// them: PNG files in the build's "screenshots" folder, checked at a few places.
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>

#include "core/alert_queue.h"
#include "platform/install_folder.h"
#include "shell/alert_dlg.h"
#include "shell/command_alert_bar.h"
#include "shell/dialog_button.h"
#include "shell/help_dialog.h"
#include "shell/help_window.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

QString ScreenshotFolderText() { return QString::fromStdString(ScreenshotFolder()); }

// Whether the image holds a pixel of about that colour.
bool HasColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8)
                return true;
        }
    return false;
}

TEST_F(ShellTest, PictureOfThePaneWithAlertsAndResults) {
    m_frame->setGeometry(0, 0, 1000, 700);
    m_frame->show();
    CCommandAlertBar* bar = m_frame->CommandAlertBar();
    PostAlertText("C1038 Timeout on port COM1", 0, 1);
    PostAlertText("Logging set \"Plant\" started", 32768, 0);
    PostAlertText("E100 Boiler cold - Connection: Remote", 0, 1);
    m_frame->Tick(CMainFrame::kStatusTimer);
    for (const char* command : {"?1 + 2", "?\"Tank \" + \"A\"", "x = "}) {
        QTest::keyClicks(bar->CommandLine(), command);
        QTest::keyClick(bar->CommandLine(), Qt::Key_Return);
    }
    QDockWidget* pane = m_frame->Pane(CMainFrame::kCommandAlertPane);
    pane->resize(900, 300);
    const QImage image = pane->grab().toImage();
    ASSERT_TRUE(image.save(ScreenshotFolderText() + "/command_alert_pane.png"));
    EXPECT_TRUE(HasColour(image, QColor(221, 110, 0))) << "the first alert's colour";
    EXPECT_TRUE(HasColour(image, QColor(230, 33, 12))) << "the second alert's colour";
    EXPECT_TRUE(HasColour(image, QColor(0, 0, 255))) << "the echo";
    EXPECT_TRUE(HasColour(image, QColor(0, 128, 0))) << "the text result";
}

TEST_F(ShellTest, PictureOfTheAlertDialog) {
    CAlertDlg dialog(m_frame.get());
    dialog.SetText("C1038 Timeout on port COM1: the device did not answer within 1000 ms.");
    dialog.SetShowChoices(true);
    dialog.show();
    ASSERT_TRUE(dialog.grab().toImage().save(ScreenshotFolderText() + "/alert_dialog.png"));
    EXPECT_EQ(dialog.windowTitle(), "Alert");
    EXPECT_TRUE(dialog.BoxOnlyCheck()->isVisible());
    // Without choices: only the text and OK.
    CAlertDlg plain(m_frame.get());
    plain.SetText("Only the text");
    plain.show();
    EXPECT_FALSE(plain.BoxOnlyCheck()->isVisible());
    EXPECT_FALSE(plain.AllInBoxCheck()->isVisible());
    EXPECT_TRUE(plain.OkButton()->isVisible());
    ASSERT_TRUE(plain.grab().toImage().save(ScreenshotFolderText() + "/alert_dialog_plain.png"));
}

TEST_F(ShellTest, TheAboutBoxShowsTheBuildsVersionOrQuestionMarks) {
    EXPECT_EQ(CAboutDlg(m_frame.get(), QString()).ReleaseLine()->text(), "Kelvara, release ?.?.?");
    CAboutDlg about(m_frame.get());
    EXPECT_EQ(about.ReleaseLine()->text(), "Kelvara, release " KV_VERSION);
    about.show();
    ASSERT_TRUE(about.grab().toImage().save(ScreenshotFolderText() + "/about.png"));
}

TEST_F(ShellTest, PictureOfADialogWithItsHelpWindow) {
    const std::string saved = GetInstallationFolder();
    SetInstallationFolder(m_dir.Path());
    std::filesystem::create_directories(m_dir.Path() + "HelpR5Follow");
    QFile page(QString::fromStdString(m_dir.Path() + "HelpR5Follow/z_followmehelp_Tank.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h3>Tank settings</h3><p>Enter the tank's <b>capacity</b> in litres and its alarm "
               "level.</p></body></html>");
    page.close();
    SetFollowMeHelp(true);
    CHelpDialog dialog(nullptr, "Tank");
    dialog.setWindowTitle("Tank");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Capacity (litres):"));
    layout->addWidget(new QCheckBox("Alarm when low"));
    dialog.setGeometry(100, 100, 360, 120);
    dialog.show();
    CHelpRollup* help = dialog.HelpWindow();
    ASSERT_TRUE(help && help->isVisible());
    // Both windows as they stand on the screen, the help window under the dialog.
    const QImage top = dialog.grab().toImage(), bottom = help->grab().toImage();
    QImage both(std::max(top.width(), bottom.width()), top.height() + bottom.height(), QImage::Format_RGB32);
    both.fill(Qt::gray);
    QPainter painter(&both);
    painter.drawImage(0, 0, top);
    painter.drawImage(0, top.height(), bottom);
    painter.end();
    ASSERT_TRUE(both.save(ScreenshotFolderText() + "/help_dialog.png"));
    EXPECT_EQ(help->width(), dialog.frameGeometry().width());
    SetInstallationFolder(saved);
}

} // namespace
