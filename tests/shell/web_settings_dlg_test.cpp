// The "Web Settings" dialog as the user meets it: opened by "EditWebSettings" from a script
// thread (which waits for it on the GUI thread), its boxes following "&Active?", the
// password masked, OK storing the settings and starting the server (curl reaches it on
// the new port), Cancel changing nothing.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <fstream>
#include <thread>

#include "document/ui/web_settings_dlg.h"
#include "sequences/sequence.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/support/script_text.h"

namespace {

// Drives the modal settings dialog from inside its own event loop. WhenModal arms a callback
// before the dialog opens; the callback runs while the dialog is up and has to close it, or the
// opening call would not return. What it sees goes into local flags, checked afterwards together
// with the document's settings. One test opens the dialog through a script thread and goes on to
// fetch a page, the other calls EditWebSettings directly.
class WebSettingsDlgTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_frame->show();
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // server can be asked for it. Path() is joined without a separator and so has to end in
        // one.
        std::ofstream(m_dir.Path() + "index.html") << "served";
    }
    void TearDown() override {
        // Both tests end with the flag at 1, so it is cleared before the base teardown runs.
        m_document.m_bWebActive = 0;
        ShellTest::TearDown();
    }

    // Evaluates on a thread of its own, as a sequence does, while the GUI thread's loop
    // runs; finished tells the dialog's driver whether the script had returned yet.
    std::string EvalOnScriptThread(const std::string& text, std::atomic<bool>& finished) {
        std::string result;
        std::thread script([&] {
            result = EvalScriptText(text);
            finished = true;
        });
        // The dialog runs on this thread, so joining straight away would deadlock: the script
        // would wait for a dialog that nobody could show.
        EXPECT_TRUE(WaitUntil([&] { return finished.load(); }));
        script.join();
        return result;
    }

    static QLineEdit* Box(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(name); }
    // Goes through key events as a user would. Delete empties the selected box first, so
    // "old-secret" becomes "s3cret" and not a mix of both.
    static void Type(QWidget* dialog, const char* name, const QString& text) {
        QLineEdit* box = Box(dialog, name);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    // A name without a matching child stays in the result as a null entry.
    static std::vector<QWidget*> Followers(QWidget* dialog) {
        std::vector<QWidget*> boxes;
        for (const char* name : {"path", "defaultFile", "port", "user", "password", "maxImageWidth", "maxImageHeight",
                                 "maxConnections", "jpegQuality", "fastJpeg"})
            boxes.push_back(dialog->findChild<QWidget*>(name));
        return boxes;
    }
};

TEST_F(WebSettingsDlgTest, ScriptThreadOpensTheDialogAndOkStartsTheServer) {
    m_document.m_strWebPassword = "old-secret";
    m_document.SetModifiedFlag(0);
    std::atomic<bool> finished{false};
    // waited and masked start false, so they fail if the callback never runs; the other two start
    // true because each box is ANDed into them.
    bool waited = false, disabledAtFirst = true, enabledWhenTicked = true, masked = false;
    auto driver = WhenModal("CWebSettingsDlg", [&](QWidget* dialog) {
        waited = !finished.load();
        for (QWidget* box : Followers(dialog)) disabledAtFirst = disabledAtFirst && box && !box->isEnabled();
        QCheckBox* active = dialog->findChild<QCheckBox*>("active");
        // Clicks near the left edge, on the indicator: a stretched check box need not react at its
        // centre.
        QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(5, active->height() / 2));
        for (QWidget* box : Followers(dialog)) enabledWhenTicked = enabledWhenTicked && box->isEnabled();
        QLineEdit* password = Box(dialog, "password");
        // text() gives the real content, displayText() what is painted, so both are needed to show
        // that the password is held but masked.
        masked = password->echoMode() == QLineEdit::Password && password->text() == "old-secret" &&
                 !password->displayText().contains("secret");
        Type(dialog, "path", QString::fromStdString(m_dir.Path()));
        Type(dialog, "port", "0"); // the system chooses
        Type(dialog, "user", "viewer");
        Type(dialog, "password", "s3cret");
        Type(dialog, "jpegQuality", "55");
        dialog->grab().save(QString::fromStdString(ScreenshotFolder() + "/web_settings_dialog.png"));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(EvalOnScriptThread("System.EditWebSettings()", finished), "") << "no result, no error";
    ASSERT_TRUE(driver->load());
    EXPECT_TRUE(waited) << "the script waits for the dialog";
    EXPECT_TRUE(disabledAtFirst);
    EXPECT_TRUE(enabledWhenTicked);
    EXPECT_TRUE(masked);

    EXPECT_TRUE(m_document.IsModified());
    EXPECT_EQ(m_document.m_bWebActive, 1);
    EXPECT_EQ(m_document.m_strWebPath, m_dir.Path());
    EXPECT_EQ(m_document.m_strWebUser, "viewer");
    EXPECT_EQ(m_document.m_strWebPassword, "s3cret");
    EXPECT_EQ(m_document.m_nJpegQuality, 55u);
    ASSERT_TRUE(m_document.IsWebServerRunning());
    // Port 0 was typed, so the real port has to be asked of the running server.
    const std::string url = "http://127.0.0.1:" + std::to_string(m_document.GetWebServerPort()) + "/";
    FILE* pipe = popen(("curl -s -u viewer:s3cret --max-time 20 " + url).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char body[64] = {};
    const size_t got = fread(body, 1, sizeof body - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(body, got), "served");
}

TEST_F(WebSettingsDlgTest, CancelChangesNothingAndUntickingDisablesTheBoxesAgain) {
    m_document.m_bWebActive = 1;
    m_document.m_strWebPath = m_dir.Path();
    m_document.m_nWebPort = 0;
    m_document.SetModifiedFlag(0);
    bool followed = true;
    auto driver = WhenModal("CWebSettingsDlg", [&](QWidget* dialog) {
        for (QWidget* box : Followers(dialog)) followed = followed && box->isEnabled();
        // Typed while the box is still ticked, since disabled boxes take no keys.
        Type(dialog, "path", "/elsewhere");
        Type(dialog, "port", "8123");
        QTest::mouseClick(dialog->findChild<QCheckBox*>("active"), Qt::LeftButton, {}, QPoint(5, 5));
        for (QWidget* box : Followers(dialog)) followed = followed && !box->isEnabled();
        // Escape rejects a dialog just as Cancel does.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    m_document.EditWebSettings();
    ASSERT_TRUE(driver->load());
    EXPECT_TRUE(followed);
    EXPECT_FALSE(m_document.IsModified());
    EXPECT_EQ(m_document.m_bWebActive, 1);
    EXPECT_EQ(m_document.m_strWebPath, m_dir.Path());
    EXPECT_EQ(m_document.m_nWebPort, 0);
}

} // namespace
