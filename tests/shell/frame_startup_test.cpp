// Start-up as a user meets it: the layout the command line asks for, which scripts cannot
// undo; the window words of scripts; the language pack and the code page; the process
// priority; and whole runs of kelvara that end through a script, normally or fatally.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "components/text_component.h"
#include "core/alert.h"
#include "core/alert_queue.h"
#include "core/command_line.h"
#include "core/registry_settings.h"
#include "core/string_table.h"
#include "devices/data_acquire.h"
#include "devices/device.h"
#include "devices/device_list.h"
#include "devices/timing_manager.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "pages/component.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "pages/ui/resource_pictures.h"
#include "platform/install_folder.h"
#include "platform/library.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "shell/control_app.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/editor/generic_formater.h"
#include "shell/editor/margin_edit_ctrl.h"
#include "shell/editor/popup_wnd.h"
#include "shell/editor/edit_wnd.h"
#include "shell/preferences_dlg.h"
#include "shell/splash_wnd.h"
#include "shell/workspace_tree.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/alert_texts.h"
#include "tests/support/channel_with_value.h"
#include "tests/support/program_process.h"
#include "tests/support/script_text.h"

namespace {

// Runs the statements on a thread of their own (no main window there).
std::string RunOnWorker(const std::string& text) {
    std::string result;
    std::thread worker([&] { result = RunScriptText(text); });
    worker.join();
    return result;
}

// The pack built at `built`, in the installation folder as `name`, loaded as start-up
// loads the machine's pack; the program's own texts and pictures are back when it goes.
class CPackInUse {
public:
    CPackInUse(const char* built, const std::string& name) {
        std::filesystem::copy_file(built, GetInstallationFolder() + name + ".so",
                                   std::filesystem::copy_options::skip_existing);
        SetRegistryString(name + ".dll", "LanguagePack", "");
        LoadLanguagePack();
    }
    ~CPackInUse() {
        SetRegistryString("", "LanguagePack", "");
        LoadLanguagePack();
    }
    CPackInUse(const CPackInUse&) = delete;
    CPackInUse& operator=(const CPackInUse&) = delete;
};

TEST_F(ShellTest, RuntimeAndFullScreenFromTheCommandLineStayWhateverAScriptSays) {
    m_frame->show();
    CControlCommandLineInfo commandLine;
    commandLine.ParseParam("/f");
    commandLine.ParseParam("-r");
    ApplyCommandLineLayout(*m_frame, commandLine);
    EXPECT_TRUE(IsRuntimeMode());
    EXPECT_TRUE(m_frame->IsFullScreen());
    EXPECT_FALSE(m_frame->menuBar()->isVisible()) << "full screen over the runtime layout";
    // Typed on the command line, on the GUI thread: still locked.
    EXPECT_EQ(RunScriptText("System.FullScreen = 0"), "ok");
    EXPECT_TRUE(m_frame->IsFullScreen());
    QTest::keyClick(m_frame.get(), Qt::Key_F4);
    EXPECT_TRUE(m_frame->IsFullScreen());
    SetRuntimeMode(false);
}

TEST_F(ShellTest, ScriptWindowWordsActOnTheGuiThreadOnly) {
    struct SCase {
        const char* text;
        std::function<bool(CMainFrame&)> acted;
    };
    const SCase cases[] = {
        {"System.Minimize()", [](CMainFrame& f) { return f.windowState().testFlag(Qt::WindowMinimized); }},
        {"System.Maximize()", [](CMainFrame& f) { return f.windowState().testFlag(Qt::WindowMaximized); }},
        {"System.FullScreen = 2.9", [](CMainFrame& f) { return f.IsFullScreen(); }},
        // Truncated toward zero: off again.
        {"System.FullScreen = 0.9", [](CMainFrame& f) { return !f.IsFullScreen(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        m_frame->showNormal();
        m_frame->SetFullScreen(std::string(c.text) == "System.FullScreen = 0.9");
        ASSERT_FALSE(c.acted(*m_frame));
        EXPECT_EQ(RunOnWorker(c.text), "ok");
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.acted(*m_frame)) << "a sequence thread has no main window";
        EXPECT_EQ(RunScriptText(c.text), "ok");
        EXPECT_TRUE(c.acted(*m_frame));
    }
}

TEST_F(ShellTest, TheLanguagePacksCodePageWinsAndAMissingPackIsSilent) {
    const std::string folder = GetInstallationFolder();
    std::filesystem::copy_file(KV_LANG_PACK, folder + "Lang_TST.so", std::filesystem::copy_options::skip_existing);
    std::filesystem::copy_file(KV_PLAIN_LANG_PACK, folder + "Lang_PLN.so",
                               std::filesystem::copy_options::skip_existing);
    SetRegistryNumber(850, "CodePage", "");
    // Held here, so that loading another pack does not unload this one and its count.
    const auto pack = CNamedLibrary::Load("Lang_TST.dll");
    ASSERT_NE(pack, nullptr);
    // An earlier test of the process may have loaded the pack already and left it loaded.
    const int startsBefore = pack->Function<int (*)()>("StartCalls")();
    struct SCase {
        const char* pack;
        int codePage;
    };
    const SCase cases[] = {{"Lang_TST.dll", 1253}, {"Lang_PLN.dll", 850}, {"Lang_ENG.dll", 850},
                           {"../Lang_TST.dll", 850}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pack);
        SetRegistryString(c.pack, "LanguagePack", "");
        DrainAlertQueue();
        LoadLanguagePack();
        EXPECT_EQ(GetCodePage(), c.codePage);
        EXPECT_TRUE(DrainAlertQueue().empty()) << "nothing is reported";
    }
    // "Start" ran once, at the one load of the pack.
    EXPECT_EQ(pack->Function<int (*)()>("StartCalls")(), startsBefore + 1);
    SetRegistryString("", "LanguagePack", "");
}

TEST_F(ShellTest, ALanguagePackReplacesTheTextsItHasAndOnlyThose) {
    const std::string folder = GetInstallationFolder();
    std::filesystem::copy_file(KV_LANG_PACK, folder + "Lang_TST.so", std::filesystem::copy_options::skip_existing);
    SetRegistryString("Lang_TST.dll", "LanguagePack", "");
    LoadLanguagePack();
    // Windows made from here on take the pack's texts.
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(m_document, std::string());
    QStringList menus;
    for (const QAction* entry : m_frame->menuBar()->actions())
        if (entry->menu()) menus << entry->text();
    EXPECT_EQ(menus.count("&Ansicht"), 1) << menus.join(",").toStdString();
    EXPECT_FALSE(menus.contains("&View")) << "the commands added later find the renamed menu";
    EXPECT_EQ(menus.count("&File"), 1);
    {
        CPreferencesDlg dialog(m_frame.get());
        EXPECT_EQ(dialog.windowTitle(), "Einstellungen");
        EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), "Expression Colors");
    }
    DrainAlertQueue();
    PostAlertFromResource(8090);
    PostAlertFromResource(8092);
    EXPECT_EQ(DrainedAlertsJoined(), "C1000 Kanal oder Funktion nicht gefunden|C1002 System variable not found");

    // Its bitmaps and cursors by id, the program's own where it has none.
    const QImage picture = LoadBitmapResource(kSplashBitmapId).toImage();
    EXPECT_EQ(picture.size(), QSize(4, 4));
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(255, 0, 0));
    const QCursor cursor = CControlView::AppCursor(9999);
    EXPECT_EQ(cursor.pixmap().size(), QSize(4, 4));
    EXPECT_EQ(cursor.hotSpot(), QPoint(1, 2));
    EXPECT_EQ(CControlView::AppCursor(CComponent::kHandCursor).shape(), Qt::PointingHandCursor);

    // Without a pack the program's own texts and pictures are back.
    SetRegistryString("", "LanguagePack", "");
    LoadLanguagePack();
    EXPECT_EQ(LoadStringResource(8090), "C1000 Channel or function not found");
    EXPECT_EQ(CPreferencesDlg().windowTitle(), "Preferences");
    EXPECT_EQ(LoadBitmapResource(kSplashBitmapId).size(), QSize(420, 240));
    EXPECT_EQ(CControlView::AppCursor(9999).shape(), Qt::ArrowCursor);
}

// The image strips a pack replaces, as the windows made after it loaded show them: cut at
// the strip's width, its mask colour see-through, and no picture for an image it lacks.
TEST_F(ShellTest, APacksImageStripsAreWhatTheWorkspaceTheCompletionListAndTheMarginShow) {
    const CPackInUse pack(KV_LANG_PACK, "Lang_TST");
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(m_document, std::string());
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));

    // The workspace's nodes: the pack's strip holds a red and a blue image, silver see-through.
    auto* tree = m_frame->findChild<CWorkspaceTree*>();
    ASSERT_NE(tree, nullptr);
    struct SNode {
        const char* text;
        int image;
        QColor color; // invalid: no picture
    };
    const SNode nodes[] = {{"CONNECTIONS:", 1, QColor(0, 0, 255)}, {"CHANNELS:", 17, QColor()}};
    for (const SNode& n : nodes) {
        SCOPED_TRACE(n.text);
        const QList<QTreeWidgetItem*> found = tree->findItems(n.text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        ASSERT_EQ(found[0]->data(0, CWorkspaceTree::kImageRole).toInt(), n.image);
        const QIcon icon = found[0]->icon(0);
        if (!n.color.isValid()) {
            EXPECT_TRUE(icon.isNull());
            continue;
        }
        const QImage picture = icon.pixmap(16, 16).toImage();
        EXPECT_EQ(picture.pixelColor(8, 8), n.color);
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    }

    // The completion list of an expression box on a dialog over the frame: every one of the
    // pack's fourteen images is green.
    CConnection* local = nullptr;
    ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
    AddChannelWithValue(*local, "Local", "Tank", 4.5);
    CExpressionFormater formater;
    QDialog dialog(m_frame.get());
    auto* box = new CExpressionEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(box);
    box->Initialize(false);
    box->SetFormater(&formater);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    box->setFocus();
    QTest::keyClicks(box, "Ta");
    ASSERT_TRUE(box->IsListShown());
    CQRListBox* list = box->GetListBox();
    const QList<QListWidgetItem*> tank = list->findItems("Tank", Qt::MatchExactly);
    ASSERT_EQ(tank.size(), 1);
    list->scrollToItem(tank[0]);
    const QRect row = list->visualItemRect(tank[0]);
    EXPECT_EQ(list->viewport()->grab().toImage().pixelColor(row.left() + 9, row.top() + 9), QColor(0, 192, 0));
    box->HideAutoComplete();

    // The margin of an edit control: the pack's three marks, magenta see-through.
    CQRGenericFormater plain;
    QWidget window;
    auto* edit = new CQRMarginEditCtrl(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    edit->SetFormater(&plain);
    edit->Initialize(false);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->SetText("a\r\nb\r\nc\r\n");
    const uint8_t kinds[] = {CQRLineMark::kBookmark, CQRLineMark::kBreakpoint, CQRLineMark::kThird};
    const QColor marks[] = {QColor(255, 128, 0), QColor(0, 128, 255), QColor(128, 128, 0)};
    for (int line = 0; line < 3; ++line) edit->SetMark(line, kinds[line], CQRLineMarks::kSet);
    const QImage margin = edit->GetMargin()->grab().toImage();
    const int lineHeight = edit->GetLineHeight();
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(line);
        const int top = (lineHeight - CQRMarginWnd::kMarkHeight) / 2 + line * lineHeight;
        EXPECT_EQ(margin.pixelColor(8, top + 6), marks[line]);
        EXPECT_NE(margin.pixelColor(0, top), QColor(255, 0, 255));
    }
}

TEST_F(ShellTest, TheStartUpPictureShowsForItsTimeWithWhiteSeeThrough) {
    const QPixmap picture = LoadBitmapResource(kSplashBitmapId);
    ASSERT_FALSE(picture.isNull());
    // Looked at while start-up waits.
    bool seen = false;
    QTimer::singleShot(300, [&] {
        QWidget* splash = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "Splash" && window->isVisible()) splash = window;
        ASSERT_NE(splash, nullptr);
        seen = true;
        EXPECT_EQ(splash->size(), picture.size());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(splash->geometry().center(), screen.center());
        // The white corner is left out, the panel is not.
        EXPECT_FALSE(splash->mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(splash->mask().contains(QPoint(210, 120)));
        splash->grab().save(QString::fromStdString(ScreenshotFolder()) + "/splash.png");
    });
    ShowSplashAndWait(picture);
    EXPECT_TRUE(seen);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->objectName() == "Splash" && window->isVisible()) << "gone after the wait";
}

// Answers every read and keeps the error prefix of the thread that asked for the first.
class CPrefixDevice : public CDevice {
public:
    CPrefixDevice() : CDevice("PrefixProbe", 41) {}
    void AddRequest(int32_t, uint32_t, int32_t, uint32_t, CValue*, double, CValue*, const std::string&,
                    const std::string&) override {
        std::lock_guard guard(m_mutex);
        if (m_prefix) return;
        m_prefix = GetThreadErrorPrefix();
        m_changed.notify_all();
    }
    std::optional<std::string> WaitForPrefix() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_prefix.has_value(); });
        return m_prefix;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::string> m_prefix;
};

TEST_F(ShellTest, APackTextWithOtherConversionCodesLeavesTheEnglishText) {
    DrainAlertQueue();
    const CPackInUse pack(KV_MISMATCHED_LANG_PACK, "Lang_MIS");
    // One alert for each refused text, naming the pack and the id.
    const int refused[] = {60997, 61045, 61046, 61047, 61048, 61049, 8210,
                           8097,  8113,  8126,  8134,  8181,  61003};
    const std::string alerts = DrainedAlertsJoined();
    for (const int id : refused)
        EXPECT_NE(
            alerts.find("Language pack Lang_MIS.dll: text " + std::to_string(id) +
                        " has other conversion codes than the program's own text; the program's own text "
                        "is used."),
            std::string::npos)
            << id << ": " << alerts;

    // The timing thread names itself in English, and keeps reading.
    auto device = std::make_unique<CPrefixDevice>();
    CPrefixDevice* probe = device.get();
    m_document.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
    CConnection* local = nullptr;
    ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
    CChannel channel;
    channel.Name = "Probe";
    channel.DeviceId = 41;
    channel.Timing = 0.1;
    ASSERT_TRUE(local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
    m_document.GetTimingManager().RebuildTimingGroups();
    EXPECT_EQ(probe->WaitForPrefix(), "Channel Error Timing = 0.10, Offset = 0.00: ");
    m_document.GetTimingManager().ClearTimings();

    // The compiler's, the sequences' and the formulas' texts.
    EXPECT_EQ(EvalScriptText("ab + x[1][2][3][4]"), "compile: Too Many Dimensions (max is 3) @ 6");
    CSequenceList& sequences = local->GetSequenceList();
    ASSERT_TRUE(sequences.AddSequence("Seq"));
    sequences.FindSequence("Seq")->SetSource("? 1\nwhile (1)");
    std::string error;
    int line = 0;
    EXPECT_EQ(sequences.CompileSequence("Seq", error, line, local), 0);
    EXPECT_EQ(error, "C1044 No endwhile found - Error compiling sequence Seq, Line Number 2");
    struct SCase {
        int id;
        std::string filled;
        std::string english;
    };
    const SCase cases[] = {
        {8210, FormatStringResource(8210, {"X has 5 values"}), "C1117 Curve Fit error: X has 5 values"},
        {8097, FormatStringResource(8097, {111L}), "C1007 Could not connect to server!, Error: 111"},
        {8113, FormatStringResource(8113, {"a.dat"}), "C1023 Unable to open alarm logging file: a.dat"},
        {8126, FormatStringResource(8126, {"E", "S"}), "E - Uncaught error in sequence S"},
        {8181, FormatStringResource(8181, {"Out of memory"}), "C1088 Mathmatical error: Out of memory"},
        {61003, FormatStringResource(61003, {1, 2}), "1 of 2"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.filled, c.english) << c.id;
}

// The nice value of the calling thread.
int OwnNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

TEST_F(ShellTest, NoPriorityChangeKeepsThePriority) {
    // Whether this system lets the process raise its threads at all.
    bool canRaise = false;
    std::thread probe([&] { canRaise = setpriority(PRIO_PROCESS, 0, OwnNice() - kHighPriorityClassStep) == 0; });
    probe.join();
    const int before = OwnNice();
    int otherNice = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
    // A thread that already runs moves up with the process.
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return raised; });
        otherNice = OwnNice();
    });
    SetRegistryNumber(1, "NoPriorityChange", "");
    RaiseProcessPriority();
    EXPECT_EQ(OwnNice(), before);
    SetRegistryNumber(0, "NoPriorityChange", "");
    RaiseProcessPriority();
    {
        std::lock_guard guard(mutex);
        raised = true;
    }
    changed.notify_all();
    worker.join();
    const int expected = canRaise ? before - kHighPriorityClassStep : before;
    EXPECT_EQ(OwnNice(), expected);
    EXPECT_EQ(otherNice, expected);
    setpriority(PRIO_PROCESS, 0, before);
}

// Saves a document whose Local connection starts one sequence by itself.
void SaveWithStartingSequence(CControlDoc& document, const std::string& path, const std::string& source) {
    CConnection* local = nullptr;
    {
        CSingleLock lock(&document.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(document.GetConnectionList().FindConnection("Local", local));
    }
    CSequenceList& list = local->GetSequenceList();
    ASSERT_TRUE(list.AddSequence("Go"));
    list.FindSequence("Go")->SetSource(source);
    list.FindSequence("Go")->SetAutoStart(1);
    ASSERT_TRUE(document.OnSaveDocument(path));
}

TEST_F(ShellTest, AScriptEndsTheRunNormallyOrWithItsFatalText) {
    // The system's shutdown command, standing in: it takes the request.
    const std::string bin = m_dir.Path() + "bin/";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "shutdown") << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(bin + "shutdown", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    struct SCase {
        const char* source;
        int status;
        const char* error; // on standard error, or null for no error line
    };
    const SCase cases[] = {{"System.Quit()", 0, nullptr}, {"System.Reboot()", 1, "kelvara: User Reboot\n"}};
    // The sequence starts as the document loads, then waits in opening the FIFO until
    // the test, having seen the end of start-up, opens it too.
    const std::string fifo = m_dir.Path() + "go";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.source);
        TearDown();
        SetUp();
        const std::string document = m_dir.Path() + "run.ctl";
        SaveWithStartingSequence(m_document, document, "? File.Open(\"" + fifo + "\", 1, 0, 0, 1)\n" + c.source);
        CProgram kelvara(BinaryDir() + "/kelvara", {document}, m_dir.Path() + "config/",
                         {"PATH=" + bin + ":" + path, "QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(kelvara.Started());
        ASSERT_TRUE(kelvara.WaitForOutput("running"));
        const int go = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(go, 0);
        EXPECT_EQ(kelvara.Wait(), c.status) << kelvara.Err();
        close(go);
        if (c.error)
            EXPECT_NE(kelvara.Err().find(c.error), std::string::npos) << kelvara.Err();
        else
            EXPECT_EQ(kelvara.Err().find("kelvara: "), std::string::npos) << kelvara.Err();
    }
}

TEST_F(ShellTest, ARunThatDrewTextEndsWithStatusZero) {
    // The page shows a text; the component drawn after it ends the run from its paint
    // event, so text has been drawn by then, and the run's end leaves nothing behind.
    const std::vector<CPage*> shown = m_document.GetShownPages();
    CPage* page = shown.empty() ? m_document.GetPage(0) : shown.front();
    ASSERT_NE(page, nullptr);
    auto note = std::make_shared<CTextComponent>();
    note->m_rect = {10, 10, 300, 60};
    note->SetText("Text drawn before the end");
    auto last = std::make_shared<CTextComponent>();
    last->m_rect = {10, 80, 300, 130};
    last->SetText("Last");
    last->m_events[CComponent::kOnPaint] = "System.Quit()";
    page->AddComponent(note);
    page->AddComponent(last);
    const std::string document = m_dir.Path() + "text.ctl";
    ASSERT_TRUE(m_document.OnSaveDocument(document));
    CProgram kelvara(BinaryDir() + "/kelvara", {document}, m_dir.Path() + "config/", {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(kelvara.Started());
    EXPECT_EQ(kelvara.Wait(), 0) << kelvara.Err();
}

TEST_F(ShellTest, AStopSignalEndsARunWithAPopupOpen) {
    // A starting sequence opens a page as a modeless popup that refuses its close box; the
    // page's component tells the test through a FIFO when the popup has painted (opened for
    // reading and writing, a FIFO never holds its opener up; its closing wakes the reader).
    const std::string fifo = m_dir.Path() + "painted";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CPage* side = m_document.AddPage("Side", "", 1000, 0xFFFFFF, 0);
    ASSERT_NE(side, nullptr);
    auto mark = std::make_shared<CTextComponent>();
    mark->m_rect = {10, 10, 200, 40};
    mark->SetText("In the popup");
    mark->m_events[CComponent::kOnPaint] = "File.Close(File.Open(\"" + fifo + "\", 1, 1, 0, 0))";
    side->AddComponent(mark);
    const std::string document = m_dir.Path() + "popup.ctl";
    SaveWithStartingSequence(m_document, document, "Page.Side.PopupModeless(1)");
    const int painted = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(painted, 0);
    {
        CProgram kelvara(BinaryDir() + "/kelvara", {document}, m_dir.Path() + "config/", {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(kelvara.Started());
        pollfd ready{painted, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, kBoundMs), 1) << "the popup never painted";
        kelvara.Signal(SIGTERM);
        EXPECT_EQ(kelvara.Wait(), 0) << kelvara.Err();
    }
    close(painted);
}

} // namespace

namespace {

TEST_F(ShellTest, EditorsPrintOnTheApplicationsPrinterAfterStartUp) {
    ShareApplicationPrinter();
    QPrinter* editors = GetApplicationPrinter();
    ASSERT_EQ(editors, &ApplicationPrinter());
    // A setting made through print setup is the one the editors' print job sees.
    const QPageLayout::Orientation saved = ApplicationPrinter().pageLayout().orientation();
    for (const auto orientation : {QPageLayout::Landscape, QPageLayout::Portrait}) {
        ApplicationPrinter().setPageOrientation(orientation);
        EXPECT_EQ(GetApplicationPrinter()->pageLayout().orientation(), orientation);
    }
    ApplicationPrinter().setPageOrientation(saved);
}

} // namespace
