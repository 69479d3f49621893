// The main window's timer work as the user meets it: the rules behind it in tables, then
// ticks of a real frame with sounds on recording players, alerts from other threads, the
// alert box and the nested ticks of a modal call.
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "core/alarm_sound.h"
#include "core/alert_queue.h"
#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "core/registry_settings.h"
#include "document/global_accessors.h"
#include "platform/sound_player.h"
#include "shell/alert_dlg.h"
#include "shell/dialog_button.h"
#include "shell/frame_timers.h"
#include "tests/shell/dialog_driver.h"

namespace {

// The key is the text before the first space, and it needs a space behind it and at least one
// character in front. So "C1038" alone and " C1038 leading blank" both give "nothing", as does the
// empty text. A tab does not end a key: "E100\tBoiler x" gives "E100\tBoiler".
TEST(FrameRules, TheKeyAnAlertShowsUnder) {
    const std::pair<const char*, const char*> cases[] = {
        {"C1038 Timeout on port", "C1038"}, {"C1038", "nothing"},      {" C1038 leading blank", "nothing"},
        {"", "nothing"},                    {"E100\tBoiler x", "E100\tBoiler"}, {"a b c", "a"}};
    for (const auto& [text, key] : cases) EXPECT_EQ(AlertBoxKey(text), key) << text;
}

TEST(FrameRules, TheWindowTitle) {
    // The arguments are runtime layout, document name and modified flag. The runtime title drops
    // both the name and the star, even for a modified document.
    EXPECT_EQ(FrameTitle(false, "plant.ctl", false), "Kelvara - plant.ctl");
    EXPECT_EQ(FrameTitle(false, "plant.ctl", true), "Kelvara - plant.ctl *");
    EXPECT_EQ(FrameTitle(true, "plant.ctl", true), "Kelvara Runtime");
}

TEST(FrameRules, TheIndicatorBlinksForSixSecondsFromTheFirstAlert) {
    using E = CAlertBlink::EStep;
    CAlertBlink blink;
    EXPECT_EQ(blink.Step(false, 100), E::idle);
    // (time, alert pending, step): red for the first quarter of every half second.
    const struct {
        double time;
        bool pending;
        E step;
    } ticks[] = {{1000.0, true, E::on},    {1000.1, false, E::on},  {1000.25, false, E::off}, {1000.4, false, E::off},
                 {1000.5, false, E::on},   {1003.0, true, E::on},   {1003.3, false, E::off},  {1005.9, false, E::off},
                 {1006.0, false, E::on},   {1006.01, true, E::over}, {1006.1, false, E::idle}, {1010.0, true, E::on}};
    // One blink object takes all the rows, so their order matters. The phase is the elapsed time
    // modulo 0.5, red below 0.25: 1003.3 is 3.3 seconds in, which leaves 0.3 and is off.
    for (const auto& tick : ticks) EXPECT_EQ(blink.Step(tick.pending, tick.time), tick.step) << tick.time;
}

// Writes a wave file of 16-bit mono samples; `cut` leaves the data chunk short.
std::string WriteWave(const std::string& path, int16_t level, size_t samples = 800, bool cut = false) {
    // Binary mode keeps a byte equal to a line feed from being expanded on platforms that
    // translate line ends.
    std::ofstream out(path, std::ios::binary);
    // The bytes go out in the host's own order, so the file is right only on a little-endian
    // machine, as RIFF requires.
    auto le32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = static_cast<uint32_t>(samples * 2);
    out.write("RIFF", 4);
    // The RIFF size counts all that follows its own field: 4 bytes for WAVE, 24 for the format
    // chunk, 8 for the data header, then the samples. The 800 default samples give 36 + 1600 =
    // 1636.
    le32(36 + data);
    out.write("WAVEfmt ", 8);
    // The format chunk has 16 bytes: PCM, one channel, 8000 samples a second, 16000 bytes a
    // second, 2 bytes a frame and 16 bits a sample. The byte rate and frame size follow from the
    // others and must change with them.
    le32(16);
    le16(1);
    le16(1);
    le32(8000);
    le32(16000);
    le16(2);
    le16(16);
    out.write("data", 4);
    // The header states the full length even when the file is cut. With 100 samples it promises
    // 200 bytes, and only 100 follow.
    le32(data);
    for (size_t i = 0; i < (cut ? samples / 2 : samples); ++i) le16(static_cast<uint16_t>(level));
    // The stream closes as the function returns, so a caller can pass the result straight to a
    // reader and find the file complete.
    return path;
}

TEST(WaveFile, ReadsSamplesAndRefusesWhatIsNoWholeWaveFile) {
    CTempDir dir;
    SSoundClip clip;
    ASSERT_TRUE(ReadWaveFile(WriteWave(dir.Path() + "a.wav", 1234, 10), clip));
    EXPECT_EQ(clip.sampleRate, 8000);
    EXPECT_EQ(clip.samples, std::vector<int16_t>(10, 1234));
    // The text starts with RIFF, so a reader that checks only the first four bytes would wrongly
    // accept it. The temporary stream closes at the end of the statement, before the file is read.
    std::ofstream(dir.Path() + "text.wav") << "RIFF this is not a wave file at all";
    const std::string refused[] = {dir.Path() + "missing.wav", WriteWave(dir.Path() + "cut.wav", 1, 100, true),
                                   dir.Path() + "text.wav"};
    for (const std::string& path : refused) {
        // A fresh clip for each file shows that a refused read leaves no samples behind, not even
        // the half that the cut file does hold.
        SSoundClip untouched;
        EXPECT_FALSE(ReadWaveFile(path, untouched)) << path;
        EXPECT_TRUE(untouched.samples.empty());
    }
}

// The frame with recording players in place of the audio device.
class FrameTimersTest : public ShellTest {
protected:
    void SetUp() override {
        // The maker must be in place before the first tick, because the frame asks for its players
        // during a tick. Each player made is also kept here, so that a test can look at what was
        // asked of it.
        SetSoundPlayerMaker([this] {
            auto player = std::make_shared<CRecordingSoundPlayer>();
            m_players.push_back(player);
            return player;
        });
        // The alarm, the sound request and the alert queue are shared by the whole program, so
        // whatever an earlier test left there is emptied before the frame exists.
        ClearAlarmSound();
        TakeSoundRequest();
        DrainAlertQueue();
        // A 1 under "All" silences the keyed alert boxes. Without it a tick that meets an alert
        // could open a modal box and block the test; tests that want the box set it to 0
        // themselves.
        SetRegistryNumber(1, "All", "Alert");
        ShellTest::SetUp();
    }
    void TearDown() override {
        ShellTest::TearDown();
        // The maker holds a pointer to this fixture, so it must not outlive the test.
        SetSoundPlayerMaker({});
        ClearAlarmSound();
        TakeSoundRequest();
        // TearDown runs even after a failed ASSERT has left the test body early, so the modes are
        // put back here as well as in the tests that set them.
        SetAcquireMode(false);
        SetRuntimeMode(false);
    }
    // The frame makes the alarm player first and the one-shot player second, and these two
    // accessors rest on that order. Before a tick has made the players, at() throws.
    CRecordingSoundPlayer& Alarm() { return *m_players.at(0); }
    CRecordingSoundPlayer& Once() { return *m_players.at(1); }
    void Tick() { m_frame->Tick(CMainFrame::kDdeTimer); }

    std::vector<std::shared_ptr<CRecordingSoundPlayer>> m_players;
};

TEST_F(FrameTimersTest, TheAlarmSoundFollowsItsRequestByLevel) {
    const std::string low = WriteWave(m_dir.Path() + "low.wav", 1), high = WriteWave(m_dir.Path() + "high.wav", 2),
                      same = WriteWave(m_dir.Path() + "same.wav", 3);
    SetAlarmSound(high, 5);
    Tick();
    ASSERT_EQ(Alarm().Starts().size(), 1u);
    EXPECT_TRUE(Alarm().Starts()[0].loop);
    EXPECT_EQ(Alarm().Starts()[0].clip.samples[0], 2);
    // A lower level changes nothing.
    SetAlarmSound(low, 4);
    Tick();
    // The second tick matters: a replacement stops the old sound on one tick and starts the new
    // one on the next, so a single tick could miss a wrong start.
    Tick();
    EXPECT_EQ(Alarm().Starts().size(), 1u);
    EXPECT_TRUE(Alarm().IsPlaying());
    // An equal level replaces the sound: stopped on one tick, the new one on the next.
    SetAlarmSound(same, 5);
    Tick();
    EXPECT_FALSE(Alarm().IsPlaying());
    Tick();
    ASSERT_EQ(Alarm().Starts().size(), 2u);
    EXPECT_EQ(Alarm().Starts()[1].clip.samples[0], 3);
    // Cleared: the looping sound stops on the next tick.
    ClearAlarmSound();
    Tick();
    EXPECT_FALSE(Alarm().IsPlaying());
    // One stop came from the replacement and one from the clearing.
    EXPECT_EQ(Alarm().StopCount(), 2);
}

TEST_F(FrameTimersTest, AnAlarmFileThatDoesNotOpenIsTriedAgainEveryTick) {
    const std::string path = m_dir.Path() + "later.wav";
    // The variants are a missing file, a cut wave file and a file of plain text. The remove at the
    // top of each pass is needed because the pass before left a whole file at the same path.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        std::filesystem::remove(path);
        if (variant == 1) WriteWave(path, 7, 100, true);
        if (variant == 2) std::ofstream(path) << "not a wave file";
        SetAlarmSound(path, 1);
        Tick();
        Tick();
        EXPECT_FALSE(Alarm().IsPlaying());
        // Once the file is whole, the next tick plays it.
        WriteWave(path, 7);
        Tick();
        EXPECT_TRUE(Alarm().IsPlaying());
        ClearAlarmSound();
        // This tick stops the sound, so the next variant starts from silence and not as a
        // replacement, which would take an extra tick.
        Tick();
    }
    // One start for each variant: the failed attempts never reach the player.
    EXPECT_EQ(Alarm().Starts().size(), 3u);
}

TEST_F(FrameTimersTest, TheOneShotSoundPlaysOnceAndStopsOnAnEmptyName) {
    const std::string bell = WriteWave(m_dir.Path() + "bell.wav", 9);
    std::thread script([&] { PlaySoundOnce(bell); });
    script.join();
    Tick();
    ASSERT_EQ(Once().Starts().size(), 1u);
    EXPECT_FALSE(Once().Starts()[0].loop);
    // The tick takes the request as it starts the sound, so later ticks do not play it again.
    EXPECT_EQ(GetSoundRequest(), "");
    PlaySoundOnce("");
    Tick();
    EXPECT_FALSE(Once().IsPlaying());
    EXPECT_EQ(Once().StopCount(), 1);
    // A file that does not open is dropped, not tried again.
    PlaySoundOnce(m_dir.Path() + "missing.wav");
    Tick();
    EXPECT_EQ(GetSoundRequest(), "");
    WriteWave(m_dir.Path() + "missing.wav", 1);
    Tick();
    // The file exists by now, yet the count stays at one, because the request went with the failed
    // attempt. The alarm sound, in contrast, keeps its request and retries.
    EXPECT_EQ(Once().Starts().size(), 1u);
}

TEST_F(FrameTimersTest, AnExceptionInATickIsReportedAndTheTickEnds) {
    // The recording frame is taken down first, so that a new one can be built with a maker that
    // throws.
    TearDown();
    SetSoundPlayerMaker([]() -> std::shared_ptr<CSoundPlayer> { throw std::runtime_error("no players"); });
    // Only the base SetUp is called, since the fixture's own would install the recording maker
    // again.
    ShellTest::SetUp();
    bool titled = false;
    m_frame->setWindowTitle("old");
    m_frame->Tick(CMainFrame::kTitleTimer);
    titled = m_frame->windowTitle() != "old";
    // The tick catches the exception and posts one alert with a fixed text; the exception's own
    // message does not appear in it.
    const std::vector<SAlertEntry> alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Unknown error in frame timer");
    EXPECT_FALSE(titled) << "the steps after the failing one do not run";
}

TEST_F(FrameTimersTest, WhileAQueuedCallShowsAModalDialogNestedTicksDrainNothing) {
    bool secondRan = false;
    // Both start as true, so the test also fails if the dialog never opens and the handler never
    // runs.
    bool drainedDuringModal = true, ranDuringModal = true;
    QueueMainThreadCall([&] {
        QDialog dialog(m_frame.get());
        dialog.setObjectName("QueuedModal");
        // The handler is registered before exec(), which does not return until the dialog closes.
        // It runs while the outer status tick is still inside the queued call, so the ticks it
        // makes are nested ones.
        WhenModal("QueuedModal", [&](QWidget* modal) {
            PostAlertText("E200 During the modal call", 0, 1);
            QueueMainThreadCall([&] { secondRan = true; });
            m_frame->Tick(CMainFrame::kStatusTimer);
            m_frame->Tick(CMainFrame::kTitleTimer);
            // The state is recorded here and checked after the outer tick, because by then the
            // dialog is closed and later work may run.
            ranDuringModal = secondRan;
            drainedDuringModal =
                AlertOutput(*m_frame)->toPlainText().contains("E200");
            // Accepting the dialog lets exec() return, and with it the queued call and the outer
            // tick.
            static_cast<QDialog*>(modal)->accept();
        });
        dialog.exec();
    });
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_FALSE(ranDuringModal);
    EXPECT_FALSE(drainedDuringModal);
    // Afterwards the next tick does both.
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_TRUE(secondRan);
    EXPECT_TRUE(AlertOutput(*m_frame)->toPlainText().contains("E200"));
}

TEST_F(FrameTimersTest, ACallThatThrowsDropsTheRestOfItsBatch) {
    bool after = false, later = false;
    QueueMainThreadCall([] { throw std::runtime_error("fails"); });
    QueueMainThreadCall([&] { after = true; });
    Tick();
    QueueMainThreadCall([&] { later = true; });
    Tick();
    // The second tick shows that the call was dropped and not just put off: it runs the new batch
    // but not the remainder of the old one.
    EXPECT_FALSE(after);
    EXPECT_TRUE(later);
}

TEST_F(FrameTimersTest, TheAlertBoxShowsUnderTheAlertsKeyUnlessSilenced) {
    m_frame->show();
    SetRegistryNumber(0, "All", "Alert");
    SetRegistryNumber(0, "C1038", "Alert");
    std::thread worker([] { PostAlertText("C1038 Timeout on port COM1", 0, 1); });
    worker.join();
    QString shownText;
    bool choicesShown = false;
    // The handler has to be waiting before the tick, because the tick itself blocks in the box
    // until OK is clicked.
    auto answered = WhenModal("CAlertDlg", [&](QWidget* modal) {
        auto* dialog = static_cast<CAlertDlg*>(modal);
        auto* boxOnly = dialog->findChild<QCheckBox*>("boxOnly");
        shownText = dialog->findChild<QLabel*>("text")->text();
        choicesShown = boxOnly->isVisible() && dialog->findChild<QCheckBox*>("allInBox")->isVisible();
        // The click aims at the left edge, where the check mark is drawn, because a check box
        // ignores clicks on the empty space beyond its label.
        QTest::mouseClick(boxOnly, Qt::LeftButton, {}, QPoint(6, boxOnly->height() / 2));
        QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_TRUE(answered->load());
    EXPECT_EQ(shownText, "C1038 Timeout on port COM1");
    EXPECT_TRUE(choicesShown);
    // Silenced for that key alone: the next one goes to the pane only.
    EXPECT_EQ(GetRegistryNumber("C1038", 0, "Alert"), 1);
    PostAlertText("C1038 Timeout on port COM2", 0, 1);
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(AlertOutput(*m_frame)->toPlainText().contains("COM2"));
    SetRegistryNumber(1, "All", "Alert");
}

TEST_F(FrameTimersTest, AlertMessageBoxCases) {
    m_frame->show();
    auto shows = [&](const std::string& key, int honour) {
        const QString name = key.empty() ? "AlertMessage" : "CAlertDlg";
        auto answered = WhenModal(name, [&](QWidget* modal) { modal->close(); });
        AlertMessageBox("Pump 3 stopped", key, honour);
        // When no box opened, the handler is still waiting and would otherwise answer the box of a
        // later case.
        answered->Cancel();
        return answered->load();
    };
    SetRegistryNumber(1, "All", "Alert");
    // With no value stored for "Pump", the one under "All" decides: 1 hides the box here, and 0
    // shows it further down. An honour argument of 0 skips the setting altogether.
    EXPECT_FALSE(shows("Pump", 1)) << "nothing stored: nothing shows";
    EXPECT_TRUE(shows("Pump", 0));
    EXPECT_TRUE(shows("", 1)) << "without a key, a plain box";
    SetRegistryNumber(0, "All", "Alert");
    EXPECT_TRUE(shows("Pump", 1));
    SetAcquireMode(true);
    EXPECT_FALSE(shows("Pump", 1));
    // Acquire mode outranks the rest: even the plain box that ignores the setting stays away.
    EXPECT_FALSE(shows("", 0));
    SetAcquireMode(false);
    SetRegistryNumber(1, "All", "Alert");
}

TEST_F(FrameTimersTest, AnAlertBoxAskedByAnotherThreadShowsOnTheGuiThreadWithoutWaiting) {
    m_frame->show();
    std::thread worker([] { AlertMessageBox("From a worker", "", 0); });
    // The join is the proof of not waiting. The GUI thread is held here, so a worker that waited
    // for the box to be shown or answered would never finish.
    worker.join();
    QString text;
    auto answered = WhenModal("AlertMessage", [&](QWidget* modal) {
        text = static_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    Tick();
    EXPECT_TRUE(answered->load());
    EXPECT_EQ(text, "From a worker");
}

TEST_F(FrameTimersTest, InTheRuntimeLayoutAlertsNeitherShowNorBlink) {
    SetRuntimeMode(true);
    PostAlertText("E100 Boiler cold", 0, 1);
    m_frame->Tick(CMainFrame::kStatusTimer);
    // A blink begins with its red phase, so ticks made right after the alert would light the
    // indicator if the runtime layout did not hold it back.
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_FALSE(IsAlertIndicatorLit(*m_frame));
    SetRuntimeMode(false);
}

// The frame's three timers, found by their periods.
struct SFrameTimers {
    explicit SFrameTimers(QWidget& frame) {
        // Only the frame's direct children are searched, so timers of its panes and views do not
        // count. The match rests on the three periods being different from each other; a timer
        // that is not found stays null, and must be checked before the two methods below are used.
        for (QTimer* timer : frame.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->interval() == CMainFrame::kStatusPeriod) status = timer;
            if (timer->interval() == CMainFrame::kTitlePeriod) title = timer;
            if (timer->interval() == CMainFrame::kDdePeriod) dde = timer;
        }
    }
    // This is not the opposite of AllAwake(): with some timers running and some stopped, both are
    // false.
    bool AllAsleep() const { return !status->isActive() && !title->isActive() && !dde->isActive(); }
    bool AllAwake() const { return status->isActive() && title->isActive() && dde->isActive(); }

    QTimer* status = nullptr;
    QTimer* title = nullptr;
    QTimer* dde = nullptr;
};

TEST_F(FrameTimersTest, TheTimersSleepUntilWorkWakesThem) {
    SFrameTimers timers(*m_frame);
    ASSERT_TRUE(timers.status && timers.title && timers.dde);
    // With nothing queued all three stop after their first ticks: a stopped timer ticks no
    // more, so an idle program's GUI thread is not woken by them.
    ASSERT_TRUE(WaitUntil([&] { return timers.AllAsleep(); }, std::chrono::seconds(10)));
    // A call queued by another thread starts them again, and runs.
    std::atomic<bool> ran{false};
    // Qt timers can be started only from their own thread, so the wake-up has to reach the GUI
    // thread before they run. The flag is captured by reference, and the wait below keeps it alive
    // until the call is done.
    std::thread([&ran] { QueueMainThreadCall([&ran] { ran = true; }); }).join();
    EXPECT_TRUE(WaitUntil([&] { return timers.AllAwake(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }, std::chrono::seconds(10)));
    // And once it has run they sleep again.
    EXPECT_TRUE(WaitUntil([&] { return timers.AllAsleep(); }, std::chrono::seconds(10)));
}

TEST_F(FrameTimersTest, WhatTheStatusTickShowsWakesItFromSleep) {
    m_frame->show();
    SFrameTimers timers(*m_frame);
    ASSERT_TRUE(WaitUntil([&] { return timers.AllAsleep(); }, std::chrono::seconds(10)));
    const auto paneText = [this] { return AlertOutput(*m_frame)->toPlainText(); };
    // Each changes what the status tick shows, from another thread or from the user, and
    // shows without any tick asked for here.
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
    } cases[] = {
        {"a line posted by another thread",
         [] { std::thread([] { PostAlertText("Line from a worker", 0, 0); }).join(); },
         [&] { return paneText().contains("Line from a worker"); }},
        {"the document changed by another thread",
         [this] { std::thread([this] { m_document.SetModifiedFlag(1); }).join(); },
         [this] { return m_frame->windowTitle().endsWith(" *"); }},
        {"a key the user presses", [this] { QTest::keyClick(m_frame.get(), Qt::Key_Shift); },
         [&] { return timers.AllAwake(); }},
    };
    for (const auto& entry : cases) {
        // Each case starts from sleep, otherwise a timer still running from the case before could
        // show the change without having been woken by it.
        ASSERT_TRUE(WaitUntil([&] { return timers.AllAsleep(); }, std::chrono::seconds(10))) << entry.what;
        entry.change();
        // Pressing Shift changes nothing to look at, so that case checks the timers themselves;
        // the other two check the pane text and the title's star.
        EXPECT_TRUE(WaitUntil(entry.shown, std::chrono::seconds(10))) << entry.what;
    }
    m_document.SetModifiedFlag(0);
}

TEST_F(FrameTimersTest, TheOnScreenKeyboardWordShowsThePaneAndHidingKeepsBitOne) {
    SetOnScreenKeyboard(3);
    Tick();
    EXPECT_FALSE(m_frame->Pane(CMainFrame::kKeyboardPane)->isHidden());
    // The word is 0xF2, with bit zero clear, so the pane hides. The tick then keeps only bit one
    // of it: 0xF2 & 2 = 2, which the last check reads back.
    SetOnScreenKeyboard(0xF0 | 2);
    Tick();
    EXPECT_TRUE(m_frame->Pane(CMainFrame::kKeyboardPane)->isHidden());
    EXPECT_EQ(GetOnScreenKeyboard(), 2u);
    // The word is shared by the program, so it is cleared, and the tick lets the frame take up the
    // change.
    SetOnScreenKeyboard(0);
    Tick();
}

} // namespace
