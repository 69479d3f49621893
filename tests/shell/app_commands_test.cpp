// The application's commands as the user gives them: documents in safe mode and with the
// channels' histories, acquire mode, help requests and the symbol-library program.
#include <sys/stat.h>

#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <fstream>
#include <sstream>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/alert_queue.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "graphs/ui/chart_print_window.h"
#include "platform/install_folder.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "shell/control_app.h"
#include "tests/document/link_test_support.h"
#include "tests/shell/dialog_driver.h"
#include "tests/support/script_text.h"

namespace {

// Runs the application's commands through the frame's menu actions and the free functions behind
// them, and checks the modes, files and windows they leave behind. Most tests start from
// SavedDocument, which puts a "Flow" channel on the Local connection and saves the document in the
// test's own folder. Safe mode and acquire mode are switched through free functions and outlast a
// single command, so TearDown puts both back. Where a command opens a modal dialog, a driver that
// answers it is armed before the command is triggered, since the command does not return until the
// dialog closes.
CConnection& Local(CControlDoc& doc) {
    CConnection* local = nullptr;
    doc.GetConnectionList().FindConnection("Local", local);
    return *local;
}

// Cancels the next file dialog of the frame's own file commands.
std::shared_ptr<SModalDriver> CancelFileDialog() {
    return WhenModal("QFileDialog", [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) dialog->reject();
    });
}

class AppCommandsTest : public ShellTest {
protected:
    // A test that stops at a failed ASSERT can leave either mode on, and the next test would start
    // in it. Both are reset before the base class does its own clean-up.
    void TearDown() override {
        if (IsAcquireMode()) OnSwitchOutOfAcquireMode();
        SetSafeMode(false);
        ShellTest::TearDown();
    }

    // A saved document with a channel of the Local connection and the given setting.
    std::string SavedDocument(const char* name, int loadInAcquireMode = 0) {
        Local(m_document).GetChannelList().AddChannelsFromText("Flow,1,0,0,7", "Local");
        m_document.m_bLoadInAcquireMode = loadInAcquireMode;
        const std::string path = m_dir.Path() + name;
        // EXPECT and not ASSERT: ASSERT returns without a value, so it cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(m_frame->FileSaveAs(QString::fromStdString(path)));
        return path;
    }
};

TEST_F(AppCommandsTest, OpenInSafeModeStartsNothingAndKeepsTheFlagWhenCancelled) {
    const QString path = QString::fromStdString(SavedDocument("plant.ctl"));
    OnFileOpen(*m_frame, false, path);
    EXPECT_FALSE(IsSafeMode());
    // The ordinary opening has to give timing groups first; only then does the zero after the
    // safe-mode opening mean anything.
    EXPECT_GT(m_document.GetTimingManager().GetGroupCount(), 0u);

    OnFileOpen(*m_frame, true, path);
    EXPECT_TRUE(IsSafeMode());
    EXPECT_EQ(m_document.GetTimingManager().GetGroupCount(), 0u) << "no timing group in safe mode";
    // Safe mode still loads the document: the frame holds its path, only the timing groups are
    // missing.
    EXPECT_EQ(m_frame->PathName(), path.toStdString());

    OnFileNew(*m_frame);
    EXPECT_FALSE(IsSafeMode());
    // The menu command with its file dialog cancelled: the flag is set all the same.
    m_frame->show();
    auto cancelled = CancelFileDialog();
    m_frame->Command(CMainFrame::kOpenSafeMode)->trigger();
    EXPECT_TRUE(cancelled->load());
    EXPECT_TRUE(IsSafeMode());
    // The reverse case: a cancelled ordinary Open clears the flag just as the cancelled safe-mode
    // command set it.
    auto again = CancelFileDialog();
    m_frame->Command(CMainFrame::kFileOpen)->trigger();
    EXPECT_TRUE(again->load());
    EXPECT_FALSE(IsSafeMode());
}

TEST_F(AppCommandsTest, SaveWithHistoryKeepsTheHistoriesAndClearsTheFlag) {
    const std::string plain = SavedDocument("plain.ctl");
    CChannel* flow = nullptr;
    ASSERT_TRUE(Local(m_document).GetChannelList().FindChannel("Flow", flow));
    // The values 1, 2 and 3 get rising times, so 3 is the newest. Index 0 reads the newest entry,
    // so Flow[0] gives "3" and Flow[2] gives "1", joined below as "31".
    for (int i = 1; i <= 3; ++i) {
        CValue value;
        value.SetNumber(i, 1.7e9 + i);
        flow->AddToHistory(value, 1, &Local(m_document));
    }
    const std::string withHistory = m_dir.Path() + "history.ctl";
    ASSERT_TRUE(OnSaveWithHistory(*m_frame, true, QString::fromStdString(withHistory)));
    EXPECT_EQ(m_document.GetSaveWithHistory(), 0);
    ASSERT_TRUE(OnSaveWithHistory(*m_frame, false));
    EXPECT_EQ(m_document.GetSaveWithHistory(), 0);
    // The histories are still in memory at this point. Had the flag stayed set, this plain save
    // would write them too, and the reopened file would give 3 for Flow[0].
    ASSERT_TRUE(m_frame->FileSaveAs(QString::fromStdString(plain)));

    ASSERT_TRUE(m_frame->FileOpen(QString::fromStdString(withHistory)));
    EXPECT_EQ(EvalScriptText("Flow[0]") + EvalScriptText("Flow[2]"), "31");
    ASSERT_TRUE(m_frame->FileOpen(QString::fromStdString(plain)));
    EXPECT_NE(EvalScriptText("Flow[0]"), "3");

    // A save that does not happen leaves the next plain save plain.
    m_frame->show();
    auto cancelled = CancelFileDialog();
    EXPECT_FALSE(OnSaveWithHistory(*m_frame, true));
    EXPECT_TRUE(cancelled->load());
    EXPECT_EQ(m_document.GetSaveWithHistory(), 0);
    // The second way to fail: a path in a folder that does not exist. Here too the flag must be
    // back at 0.
    EXPECT_FALSE(OnSaveWithHistory(*m_frame, true, QString::fromStdString(m_dir.Path() + "missing/x.ctl")));
    EXPECT_EQ(m_document.GetSaveWithHistory(), 0);
}

TEST_F(AppCommandsTest, SaveAsAndTheChartExportsStartInTheDocumentsFolder) {
    const QString folder = QFileInfo(QString::fromStdString(SavedDocument("plant.ctl"))).absolutePath();
    ASSERT_NE(folder, QDir::currentPath()) << "the test tells the two folders apart";
    QString shown;
    // Makes a driver that notes the folder the named dialog starts in and then rejects it, so no
    // file is written.
    const auto folderOf = [&](const char* dialogName) {
        return WhenModal(dialogName, [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->directory().absolutePath();
            dialog->reject();
        });
    };
    auto driver = folderOf("QFileDialog");
    EXPECT_FALSE(m_frame->FileSaveAs({}));
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(shown, folder);

    CChartPrintWindow window(nullptr, m_frame.get());
    window.show();
    for (const char* button : {"SavePng", "SavePdf"}) {
        // Emptied for each button, so that one that opens no dialog cannot pass with the folder of
        // the one before.
        shown.clear();
        driver = folderOf("ChartExportFile");
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_TRUE(driver->done) << button;
        EXPECT_EQ(shown, folder) << button;
    }
}

TEST_F(AppCommandsTest, AcquireModeHidesTheWindowAndRunsTheLinkServers) {
    SetLinkMachineAddressForTesting("10.11.12.13");
    SetRegistryNumber(link_test::FreePortBase(), "LinkPortBase", "");
    // Broadcasting has to be off beforehand, so that the servers seen below can only come from
    // acquire mode.
    ASSERT_NE(m_document.m_bDisableBroadcast, 0);
    m_frame->show();
    ASSERT_TRUE(m_frame->Command(CMainFrame::kEnterAcquireMode)->isEnabled());
    m_frame->Command(CMainFrame::kEnterAcquireMode)->trigger();
    EXPECT_TRUE(IsAcquireMode());
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_TRUE(m_frame->TrayIcon()->isVisible());
    EXPECT_TRUE(m_document.GetBroadcaster().HasServers()) << "even with broadcasting off";
    // No box shows in acquire mode.
    bool boxShown = false;
    // If a box does show, the driver accepts it, so the test fails on `boxShown` instead of
    // waiting in the modal box.
    auto box = WhenModal("AlertMessage", [&](QWidget* modal) {
        boxShown = true;
        static_cast<QDialog*>(modal)->accept();
    });
    AlertMessageBox("Tank low", "", 0);
    box->Cancel();
    EXPECT_FALSE(boxShown);

    // The tray menu's command leaves it.
    m_frame->Command(CMainFrame::kLeaveAcquireMode)->trigger();
    EXPECT_FALSE(IsAcquireMode());
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_FALSE(m_frame->TrayIcon()->isVisible());
    EXPECT_FALSE(m_document.GetBroadcaster().HasServers());

    // Not in safe mode.
    SetSafeMode(true);
    // The commands are refreshed by hand after the flag is set, before the state of the menu entry
    // is read.
    m_frame->UpdateApplicationCommands();
    EXPECT_FALSE(m_frame->Command(CMainFrame::kEnterAcquireMode)->isEnabled());
    SetSafeMode(false);
    SetLinkMachineAddressForTesting("");
}

TEST_F(AppCommandsTest, ADocumentSavedForAcquireModeOpensInItUnlessInSafeMode) {
    SetLinkMachineAddressForTesting("127.0.0.1"); // no servers wanted here
    const QString path = QString::fromStdString(SavedDocument("acquire.ctl", 1));
    // The same file is opened twice. Its acquire setting is 1 both times, so the safe-mode
    // argument alone makes the difference.
    OnFileOpen(*m_frame, true, path);
    EXPECT_FALSE(IsAcquireMode());
    OnFileOpen(*m_frame, false, path);
    EXPECT_TRUE(IsAcquireMode());
    EXPECT_FALSE(m_frame->isVisible());
    OnSwitchOutOfAcquireMode();
    SetLinkMachineAddressForTesting("");
}

TEST_F(AppCommandsTest, HelpRequestsRunOnHelpAtMostEveryTenthOfASecond) {
    {
        // The lock covers adding the sequence and giving it its source. The inner scope releases
        // it before the requests below run the sequence.
        CSingleLock lock(&m_document.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(Local(m_document).GetSequenceList().AddSequence("OnHelp"));
        Local(m_document).GetSequenceList().FindSequence("OnHelp")->SetSource("? \"help\"");
    }
    struct SCase {
        std::vector<double> times;
        size_t runs;
    };
    // 5.05 comes 0.05 s after the run at 5.0 and is dropped, while 5.15 runs. In the third case
    // 5.06 is dropped but 5.12 runs: it is 0.12 s after the last run, though only 0.06 s after the
    // last request, so dropped requests do not extend the wait.
    const SCase cases[] = {{{5.0, 5.05}, 1}, {{5.0, 5.15}, 2}, {{5.0, 5.06, 5.12}, 2}};
    for (const SCase& c : cases) {
        CHelpRequests requests;
        // Each run of OnHelp leaves one alert, so the queue is emptied first and its size
        // afterwards is the number of runs.
        DrainAlertQueue();
        for (double t : c.times)
            requests.Request(t);
        EXPECT_EQ(DrainAlertQueue().size(), c.runs) << c.times.size() << " requests ending at " << c.times.back();
    }
}

TEST_F(AppCommandsTest, WithoutOnHelpTheHelpPaneShowsInTheDevelopmentLayoutOnly) {
    QDockWidget* pane = m_frame->Pane(CMainFrame::kHelpPane);
    m_frame->show();
    pane->hide();
    m_frame->SwitchToRuntime();
    CHelpRequests requests;
    // The request answers true in both layouts; only the pane tells them apart. The times 1.0 and
    // 2.0 are far enough apart for the limit of a tenth of a second.
    EXPECT_TRUE(requests.Request(1.0));
    EXPECT_TRUE(pane->isHidden());
    m_frame->SwitchToDevelopment();
    // Hidden again after the switch, so that a visible pane below is the work of the request and
    // not of the layout.
    pane->hide();
    EXPECT_TRUE(requests.Request(2.0));
    EXPECT_FALSE(pane->isHidden());
}

TEST_F(AppCommandsTest, TheSymbolLibraryProgramStartsOnceWhileItRuns) {
    const std::string folder = GetInstallationFolder() + "ZT/";
    std::filesystem::create_directories(folder);
    const std::string log = folder + "started.log", gate = folder + "gate";
    // The stub waits on this pipe for a line, so the program runs exactly as long as the test
    // needs, without any sleeping.
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    {
        std::ofstream stub(folder + "browser");
        // Each start appends the number of arguments and the first one, so "1:j" is one start with
        // the single argument "j", and a second start would add a second line.
        stub << "#!/bin/sh\necho \"$#:$1\" >> '" << log << "'\nread line < '" << gate << "'\n";
    }
    std::filesystem::permissions(folder + "browser", std::filesystem::perms::owner_all);
    const auto started = [&] {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    m_frame->Command(CMainFrame::kSymbolLibrary)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return started() == "1:j\n"; }));
    EXPECT_TRUE(IsSymbolLibraryRunning());
    OnSymbolLibrary();
    // The stub ends once the gate opens.
    { std::ofstream(gate) << "\n"; }
    EXPECT_TRUE(WaitUntil([] { return !IsSymbolLibraryRunning(); }));
    EXPECT_EQ(started(), "1:j\n") << "the second command started nothing";
    std::filesystem::remove_all(folder);
}

TEST_F(AppCommandsTest, PrintSetupKeepsItsSettingsForPrinting) {
    m_frame->show();
    // Starts from portrait, so that landscape afterwards can only come from the dialog. The
    // printer outlives the test, hence the same call at the end.
    ApplicationPrinter().setPageOrientation(QPageLayout::Portrait);
    auto landscape = WhenModal("PrintSetup", [](QWidget* modal) {
        auto* choice = modal->findChild<QRadioButton*>("landscape");
        ASSERT_TRUE(choice);
        choice->click();
        static_cast<QDialog*>(modal)->accept();
    });
    m_frame->Command(CMainFrame::kPrintSetup)->trigger();
    EXPECT_TRUE(landscape->load());
    EXPECT_EQ(ApplicationPrinter().pageLayout().orientation(), QPageLayout::Landscape);
    ApplicationPrinter().setPageOrientation(QPageLayout::Portrait);
}

} // namespace
