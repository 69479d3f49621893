// The feedback dialog against a web site over HTTPS on loopback, the help window and the
// file dialogs that scripts open, as the user meets them.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextBrowser>
#include <atomic>
#include <fstream>
#include <thread>

#include "core/alert_queue.h"
#include "core/registry_settings.h"
#include "platform/install_folder.h"
#include "sequences/sequence.h"
#include "shell/help_window.h"
#include "shell/web_dialogs.h"
#include "tests/scripting/line_peer.h"
#include "tests/shell/dialog_driver.h"
#include "tests/support/script_text.h"

namespace {

// The peer reports on one line stream: first its certificate, then a line for each request the
// cases expect. Reads must therefore follow the order of the requests.
class FeedbackTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Taken here so that a case's first ReadLine() gets a request and not this line. Dropping
        // the five characters of "CERT " leaves the file name.
        const std::string cert = m_site.ReadLine();
        ASSERT_EQ(cert.rfind("CERT ", 0), 0u);
        CFeedbackDlg::SetTrustFile(cert.substr(5));
        m_host = "127.0.0.1:" + std::to_string(m_site.Port());
        m_frame->show();
    }
    void TearDown() override {
        for (const char* name : {"FeedbackHost", "CommentsAddress", "QuestionsAddress"})
            SetRegistryString("", name, "");
        // The trust file is set through the class, not a dialog, so it would otherwise carry over
        // into later tests.
        CFeedbackDlg::SetTrustFile({});
        ShellTest::TearDown();
    }

    // Runs the dialog's fetch until it ends; the status it ended with.
    long WaitForFetch(CFeedbackDlg& dialog) {
        // -1 stands for "not ended yet", because 0 is a real outcome: a fetch that got no answer.
        // Call this before events run again after the step that starts a fetch; a Fetched emitted
        // before the connect below is missed and the wait runs to its bound.
        long status = -1;
        const QMetaObject::Connection seen = QObject::connect(&dialog, &CFeedbackDlg::Fetched, [&](long s) { status = s; });
        EXPECT_TRUE(WaitUntil([&] { return status >= 0; }));
        // The lambda writes to a local of this call, so a later fetch of the same dialog must not
        // reach it.
        QObject::disconnect(seen);
        return status;
    }

    CLinePeer m_site{KV_FEEDBACK_PEER};
    std::string m_host;
};

TEST_F(FeedbackTest, APageShowsAndItsLinksAreFollowedOnItsOwnSiteUntilDone) {
    CFeedbackDlg dialog(QString::fromStdString(m_host), "/tellUs.php", "Please email your comments to c@x", m_frame.get());
    dialog.show();
    EXPECT_EQ(WaitForFetch(dialog), 200);
    EXPECT_EQ(m_site.ReadLine(), "GET /tellUs.php");
    auto* browser = dialog.findChild<QTextBrowser*>("browser");
    const QString first = browser->toPlainText();
    EXPECT_TRUE(first.contains("Tell us what you think")) << first.toStdString();
    EXPECT_FALSE(first.contains("ran")) << "no script runs";

    // Emitting the signal stands for a click. The address has no host, and the peer's next line
    // shows that it was resolved against the dialog's own site.
    emit browser->anchorClicked(QUrl("/next.php"));
    EXPECT_EQ(WaitForFetch(dialog), 200);
    EXPECT_EQ(m_site.ReadLine(), "GET /next.php");
    EXPECT_TRUE(browser->toPlainText().contains("The second page"));

    // Another site is not followed.
    emit browser->anchorClicked(QUrl("https://elsewhere.example/x"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(browser->toPlainText().contains("The second page"));

    emit browser->anchorClicked(QUrl("/Done.php"));
    // The dialog closes inside the emit, so nothing is waited for; result 0 is QDialog::Rejected.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(FeedbackTest, AnAnswerOtherThan200ShowsTheFallbackAndCloses) {
    SetRegistryString(m_host, "FeedbackHost", "");
    SetRegistryString("help@kelvara.example", "QuestionsAddress", "");
    QString text;
    // Armed before the trigger, which blocks in the modal dialog: the handler has to run from
    // within that nested loop. The box's text is copied before accept() closes it.
    auto box = WhenModal("FeedbackUnreachable", [&](QWidget* modal) {
        text = static_cast<QMessageBox*>(modal)->text();
        static_cast<QMessageBox*>(modal)->accept();
    });
    // The command's dialog runs modally and has closed once the command returns.
    m_frame->Command(CMainFrame::kAskUs)->trigger();
    EXPECT_TRUE(box->load());
    EXPECT_EQ(text, "Sorry, we were unable to connect to the Internet.  Please email your questions to help@kelvara.example");
    // The request did reach the site, so the message came from its answer. A refused connection
    // takes another path and leaves the dialog open.
    EXPECT_EQ(m_site.ReadLine(), "GET /askUs.php");

    // No host: as if the server had answered otherwise; without an address, no message.
    SetRegistryString("", "FeedbackHost", "");
    SetRegistryString("", "QuestionsAddress", "");
    bool shown = false;
    auto none = WhenModal("FeedbackUnreachable", [&](QWidget* modal) {
        shown = true;
        static_cast<QMessageBox*>(modal)->accept();
    });
    m_frame->Command(CMainFrame::kAskUs)->trigger();
    // No box came, so the watcher is called off while the local it would write to still exists.
    none->Cancel();
    EXPECT_FALSE(shown);
}

TEST_F(FeedbackTest, ARefusedConnectionLeavesTheDialogOpenAndEmpty) {
    const std::string nobody = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    CFeedbackDlg dialog(QString::fromStdString(nobody), "/tellUs.php", "Please email your comments to c@x", m_frame.get());
    dialog.show();
    // Status 0 means that no HTTP answer came at all, unlike an answer with a status other than
    // 200, which closes the dialog.
    EXPECT_EQ(WaitForFetch(dialog), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QTextBrowser*>("browser")->toPlainText().isEmpty());
}

TEST_F(FeedbackTest, ACertificateNotTrustedIsNoAnswer) {
    CFeedbackDlg::SetTrustFile({}); // the system's store does not know the site's certificate
    CFeedbackDlg dialog(QString::fromStdString(m_host), "/tellUs.php", "Please email your comments to c@x", m_frame.get());
    dialog.show();
    // The site listens, yet the failed certificate check gives the same 0 as a refused connection.
    EXPECT_EQ(WaitForFetch(dialog), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QTextBrowser*>("browser")->toPlainText().isEmpty());
}

// Closing the dialog stops the fetch under way: its connection to a site that never
// answers closes with the dialog, not at the fetch's time-out.
TEST_F(FeedbackTest, ClosingTheDialogStopsItsFetchAtOnce) {
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 1), 0);
    // The address was bound with port 0, so the kernel picked a free one; this reads it back for
    // the host text.
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const QString host = "127.0.0.1:" + QString::number(ntohs(address.sin_port));
    int fetch = -1;
    {
        // The inner scope destroys the dialog before the connection is examined, while the
        // accepted descriptor outlives it.
        CFeedbackDlg dialog(host, "/tellUs.php", "Please email your comments to c@x", m_frame.get());
        dialog.show();
        pollfd waiting{silent, POLLIN, 0};
        // poll() blocks this thread without running its event loop, so the connection has to be
        // begun by show() or made on another thread.
        ASSERT_EQ(poll(&waiting, 1, 20000), 1) << "the fetch connects";
        fetch = accept(silent, nullptr, nullptr);
        ASSERT_GE(fetch, 0);
        dialog.reject();
    }
    // What the fetch sent (its greeting) comes first, then the end of the connection.
    bool ended = false;
    // Reads until recv() gives 0 (closed) or -1 (reset); both count as the end. A greeting of 600
    // bytes, for example, could be read as 512, then 88, then 0. Five seconds of silence leave the
    // loop with ended still false.
    for (pollfd sent{fetch, POLLIN, 0}; !ended && poll(&sent, 1, 5000) == 1;) {
        char bytes[512];
        ended = recv(fetch, bytes, sizeof bytes, 0) <= 0;
    }
    EXPECT_TRUE(ended);
    close(fetch);
    close(silent);
}

// --- The help window ---------------------------------------------------------------------

class HelpWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_frame->show();
    }
    // Opens the help window as a script asks; its page and geometry while it showed.
    std::pair<QString, QRect> Open(const std::string& arguments) {
        std::pair<QString, QRect> seen;
        // The script call returns only after the window closes, so the driver is armed first and
        // must accept the dialog itself. Page and geometry are read before that.
        auto driver = WhenModal("helpWindow", [&](QWidget* modal) {
            seen = {modal->findChild<CHelpBrowser*>("browser")->source().toLocalFile(), modal->geometry()};
            static_cast<QDialog*>(modal)->accept();
        });
        EXPECT_EQ(RunScriptText("System.HelpWindow(" + arguments + ")"), "ok");
        EXPECT_TRUE(driver->load());
        return seen;
    }
};

TEST_F(HelpWindowTest, ThePageAndThePlacement) {
    std::filesystem::create_directories(GetInstallationFolder() + "help");
    const std::string installed = GetInstallationFolder() + "help/pump.html";
    // The unnamed stream closes at the end of the statement, so the page is complete on disk
    // before the window loads it.
    std::ofstream(installed) << "<p>Pump</p>";
    const std::string absolute = m_dir.Path() + "valve.html";
    std::ofstream(absolute) << "<p>Valve</p>";

    // The geometry without corners is the baseline that the rejected placements below must fall
    // back to.
    const auto [page, unplaced] = Open("\"help/pump.html\"");
    EXPECT_EQ(page.toStdString(), installed);
    EXPECT_EQ(Open("\"" + absolute + "\"").first.toStdString(), absolute);
    // A page that is not found still opens the window, with an empty source.
    EXPECT_TRUE(Open("\"nowhere.html\"").first.isEmpty());

    struct SCase {
        const char* corners;
        QRect expected;
    };
    // The corners are left, top, right and bottom: 10, 20, 410, 320 gives a width of 410 - 10 =
    // 400 and a height of 320 - 20 = 300.
    const SCase cases[] = {
        {", 10, 20, 410, 320", QRect(10, 20, 400, 300)},
        {", 10, 20, 10, 320", unplaced},  // right - left is 0
        {", 10, 20", unplaced},           // only x1 and y1
        {", -1, 20, 410, 320", unplaced}, // a negative corner
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Open("\"help/pump.html\"" + std::string(c.corners)).second, c.expected) << c.corners;
    std::filesystem::remove_all(GetInstallationFolder() + "help");
}

// --- File dialogs of scripts ---------------------------------------------------------------

TEST_F(ShellTest, TheFileDialogsOfScripts) {
    m_frame->show();
    // From a sequence thread: the alert, and failure without an error text.
    DrainAlertQueue();
    std::string offThread;
    std::thread script([&] { offThread = EvalScriptText("File.FileOpenDialog()"); });
    // The main thread runs no events while it joins, so the call has to fail on its own thread;
    // handing the dialog over to this one would hang here.
    script.join();
    // The prefix alone: the call failed and its error text is empty.
    EXPECT_EQ(offThread, "error: ");
    const std::vector<SAlertEntry> alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "C1009 Dialog can only be displayed in main application thread.");

    const std::string folder = m_dir.Path() + "runs";
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.txt", "b.dat"})
        std::ofstream(folder + "/" + name) << "x";
    // Compared at the end, since browsing to another folder must not move the process's working
    // directory.
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));

    // Cancel: an empty result.
    auto cancel = WhenModal("FileOpenDialog", [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(EvalScriptText("File.FileOpenDialog()"), "");
    EXPECT_TRUE(cancel->load());

    // "*.txt" shows only such files; the chosen one comes back with its full path.
    QStringList shown;
    QString title;
    auto choose = WhenModal("FileOpenDialog", [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        title = dialog->windowTitle();
        auto* model = dialog->findChild<QFileSystemModel*>();
        const QModelIndex root = model->index(QString::fromStdString(folder));
        // QFileSystemModel lists a folder in the background, so rows appear only as events run.
        // Waiting for a first row that is a file avoids reading the list too early.
        EXPECT_TRUE(WaitUntil([&] { return model->rowCount(root) > 0 && !model->isDir(model->index(0, 0, root)); }));
        for (int row = 0; row < model->rowCount(root); ++row)
            shown << model->index(row, 0, root).data().toString();
        // The user types the name and presses Enter.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // Cleared first, or the typed name would be added to whatever the field already holds.
        name->clear();
        QTest::keyClicks(name, "a.txt");
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(EvalScriptText("File.FileOpenDialog(\"\", \"" + folder + "\", \"*.txt\", \"Pick a run\")"),
              folder + "/a.txt");
    EXPECT_TRUE(choose->load());
    EXPECT_EQ(title, "Pick a run");
    EXPECT_EQ(shown, QStringList{"a.txt"});

    // The save dialog starts with the default name.
    QString proposed;
    auto save = WhenModal("FileSaveDialog", [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        // Read before accepting, so it is the dialog's own proposal. Nothing is typed, and the
        // script must get this same path back.
        proposed = dialog->selectedFiles().value(0);
        // QFileDialog makes accept() protected; called through QDialog it is public and still
        // reaches the override. run7.txt does not exist yet, so no overwrite question comes up.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(EvalScriptText("File.FileSaveDialog(\"run7.txt\", \"" + folder + "\")"), folder + "/run7.txt");
    EXPECT_TRUE(save->load());
    EXPECT_EQ(proposed.toStdString(), folder + "/run7.txt");
    char after[4096];
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
}

} // namespace
