// Pictures of the pane and the dialogs of this part of the window, as a reviewer looks at
// them: PNG files in the build's "screenshots" folder, checked at a few places.
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>

#include "core/alert_queue.h"
#include "platform/install_folder.h"
#include "shell/alert_dlg.h"
#include "shell/dialog_button.h"
#include "shell/help_dialog.h"
#include "shell/help_window.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

QString ScreenshotFolderText() { return QString::fromStdString(ScreenshotFolder()); }

// The colour the pane's output gives the line of that text; invalid when no line holds it.
// The line's own format is asked, as the pixels of thin anti-aliased text differ from one
// font rasteriser to another.
QColor LineColour(const QTextDocument& document, const QString& text) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text() == text && block.begin() != block.end())
            return block.begin().fragment().charFormat().foreground().color();
    return {};
}

TEST_F(ShellTest, PictureOfThePaneWithAlertsAndResults) {
    m_frame->setGeometry(0, 0, 1000, 700);
    m_frame->show();
    PostAlertText("C1038 Timeout on port COM1", 0, 1);
    PostAlertText("Logging set \"Plant\" started", 32768, 0);
    PostAlertText("E100 Boiler cold - Connection: Remote", 0, 1);
    m_frame->Tick(CMainFrame::kStatusTimer);
    for (const char* command : {"?1 + 2", "?\"Tank \" + \"A\"", "x = "}) {
        QTest::keyClicks(AlertCommandLine(*m_frame), command);
        QTest::keyClick(AlertCommandLine(*m_frame), Qt::Key_Return);
    }
    QDockWidget* pane = m_frame->Pane(CMainFrame::kCommandAlertPane);
    pane->resize(900, 300);
    const QImage image = pane->grab().toImage();
    ASSERT_TRUE(image.save(ScreenshotFolderText() + "/command_alert_pane.png"));
    const QTextDocument& output = *AlertOutput(*m_frame)->document();
    const struct {
        const char* line;
        QColor colour;
    } lines[] = {{"C1038 Timeout on port COM1", QColor(221, 110, 0)},         // the first alert
                 {"E100 Boiler cold - Connection: Remote", QColor(230, 33, 12)}, // the second, alternating
                 {"Logging set \"Plant\" started", QColor(0, 128, 0)},        // a note in its own colour
                 {"?1 + 2", QColor(0, 0, 255)},                                  // the echo
                 {"Tank A", QColor(0, 128, 0)}};                                 // a text result
    for (const auto& entry : lines)
        EXPECT_EQ(LineColour(output, entry.line), entry.colour) << entry.line;
}

TEST_F(ShellTest, PictureOfTheAlertDialog) {
    CAlertDlg dialog(m_frame.get());
    dialog.SetText("C1038 Timeout on port COM1: the device did not answer within 1000 ms.");
    dialog.SetShowChoices(true);
    dialog.show();
    ASSERT_TRUE(dialog.grab().toImage().save(ScreenshotFolderText() + "/alert_dialog.png"));
    EXPECT_EQ(dialog.windowTitle(), "Alert");
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("boxOnly")->isVisible());
    // Without choices: only the text and OK.
    CAlertDlg plain(m_frame.get());
    plain.SetText("Only the text");
    plain.show();
    EXPECT_FALSE(plain.findChild<QCheckBox*>("boxOnly")->isVisible());
    EXPECT_FALSE(plain.findChild<QCheckBox*>("allInBox")->isVisible());
    EXPECT_TRUE(plain.findChild<QPushButton*>("ok")->isVisible());
    ASSERT_TRUE(plain.grab().toImage().save(ScreenshotFolderText() + "/alert_dialog_plain.png"));
}

TEST_F(ShellTest, TheAboutBoxShowsTheBuildsVersionOrQuestionMarks) {
    EXPECT_EQ(CAboutDlg(m_frame.get(), QString()).findChild<QLabel*>("release")->text(), "Kelvara, release ?.?.?");
    CAboutDlg about(m_frame.get());
    EXPECT_EQ(about.findChild<QLabel*>("release")->text(), "Kelvara, release " KV_VERSION);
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
    auto* help = dialog.findChild<CHelpRollup*>();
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
