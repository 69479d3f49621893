// kelvara: opens the document named on the command line (or starts a new one), shows it
// in the main frame and runs it until the frame closes (File Exit, a script's "Quit",
// SIGINT or SIGTERM, a fatal failure), then takes it down in order.
//
// The main thread is the GUI thread: it builds the document, then the frame, whose timers
// do the GUI thread's share of the other threads' work. The stop signals are taken by a
// thread of their own, which asks the frame to close without the save question. A stop
// signal during start-up (which may be stuck, say on a file that never answers) waits a
// few seconds for it; when start-up does not end, the process ends at once. A second stop
// signal during the shut-down ends it at once too. A fatal failure writes its text to
// standard error (and shows it in a box while the frame exists) and ends the run with exit
// status 1; a close with no text is a normal end, status 0.
#include <pthread.h>

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/alert_printer.h"
#include "core/alert_queue.h"
#include "core/command_line.h"
#include "core/fatal_message.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "pages/ui/resource_pictures.h"
#include "platform/descriptor_limit.h"
#include "platform/install_folder.h"
#include "platform/memory_policy.h"
#include "platform/thread.h"
#include "sequences/sequence_function.h"
#include "shell/control_app.h"
#include "shell/leak_suppressions.h"
#include "shell/main_frame.h"
#include "shell/splash_wnd.h"
#include "shell/tsan_qt_threads.h"

namespace {

constexpr auto kStartUpGrace = std::chrono::seconds(5);

// Where the run stands, shared by the main thread, the signal thread and whoever calls
// FatalMessageAndClose.
class CRunState {
public:
    enum class EPhase { StartingUp, Running, ShuttingDown, Finished };

    // The main thread: start-up is over; false when a stop or close came meanwhile.
    bool EnterRunning() {
        std::lock_guard guard(m_mutex);
        const bool run = !m_stopRequested;
        m_phase = run ? EPhase::Running : EPhase::ShuttingDown;
        m_changed.notify_all();
        return run;
    }

    // The main thread: the frame has closed; the ordered shut-down begins.
    void BeginShutDown() {
        std::lock_guard guard(m_mutex);
        m_phase = EPhase::ShuttingDown;
    }

    void Finish() {
        std::lock_guard guard(m_mutex);
        m_phase = EPhase::Finished;
    }

    // A request to close the main window: ends the run as a stop signal does.
    void RequestClose() {
        std::lock_guard guard(m_mutex);
        m_stopRequested = true;
        m_changed.notify_all();
    }

    // A fatal failure: the run ends with a failure status.
    void MarkFailed() {
        std::lock_guard guard(m_mutex);
        m_exitStatus = 1;
    }

    // The signal thread, for one stop signal. False when the process must end at once:
    // start-up did not finish within the grace time, or the shut-down was under way.
    bool RequestStop() {
        std::unique_lock lock(m_mutex);
        const EPhase phase = m_phase;
        m_stopRequested = true;
        m_changed.notify_all();
        if (phase == EPhase::ShuttingDown) return false;
        if (phase == EPhase::StartingUp)
            return m_changed.wait_for(lock, kStartUpGrace, [this] { return m_phase != EPhase::StartingUp; });
        return true;
    }

    bool IsFinished() {
        std::lock_guard guard(m_mutex);
        return m_phase == EPhase::Finished;
    }

    int ExitStatus() {
        std::lock_guard guard(m_mutex);
        return m_exitStatus;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    EPhase m_phase = EPhase::StartingUp;
    bool m_stopRequested = false;
    int m_exitStatus = 0;
};

// Runs on the GUI thread once its event loop takes it: closes the frame without the
// save question (the run ends), or does nothing before the frame exists (start-up then
// sees the close request and does not go on).
void CloseFrameLater() {
    QMetaObject::invokeMethod(
        qApp, [] {
            if (CMainFrame* frame = CMainFrame::Get()) frame->CloseWithoutQuestion();
        },
        Qt::QueuedConnection);
}

// Takes the stop signals for the whole process (every other thread has them blocked).
void TakeSignals(CRunState& state, const sigset_t& stopSignals) {
    for (;;) {
        int signal = 0;
        if (sigwait(&stopSignals, &signal) != 0) continue;
        if (state.IsFinished()) return; // main's own wake-up at the end
        if (!state.RequestStop()) {
            WriteProgramError(std::string("stopped by ") + strsignal(signal) + " before shutting down in order");
            _exit(128 + signal);
        }
        CloseFrameLater();
    }
}

// Says on standard output, once, that the page view has painted for the first time: the
// moment a user first sees the page, which start-up is measured to.
class CFirstPaintReport : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_reported) return false;
        const QObject* parent = watched->parent();
        if (!watched->inherits("CControlView") && !(parent && parent->inherits("CControlView"))) return false;
        m_reported = true;
        // After the paint, and its copy to the screen, are done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::printf("kelvara: page painted\n");
                std::fflush(stdout);
                qApp->removeEventFilter(this);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    bool m_reported = false;
};

// Writes what the alert queue still holds, as the frame's drain would.
void DrainAlertsToStandardError() {
    const std::string text = CAlertPrinter::FormatEntries(DrainAlertQueue());
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    ApplyMemoryPolicy();
    RaiseDescriptorLimit();
    CControlCommandLineInfo commandLine;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Kelvara %s\n", KV_VERSION);
            return 0;
        }
        commandLine.ParseParam(argv[i]);
    }
    SetRuntimeMode(commandLine.m_bRuntime != 0);
    const std::string& path = commandLine.m_strFileName;
    RegisterGuiThread();

    // The stop signals are taken by one thread through sigwait, so they are blocked
    // before any thread starts and every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    CRunState state;
    std::thread signalThread(TakeSignals, std::ref(state), std::cref(stopSignals));

    // No GL context is shared from the start: the connector's connect window, the one user
    // of a web engine, sets that up itself when first shown, so the GL drivers are not
    // loaded at every start.
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    SetFatalMessageHandler([&state](const std::string& text) {
        state.MarkFailed();
        ShowFatalText(text);
    });
    SetMainFrameCloseHandler([&state] {
        state.RequestClose();
        CloseFrameLater();
    });
    InitInstallationFolder();
    // The start-up picture is the program's own: the pack is not loaded yet.
    const QPixmap splash = LoadBitmapResource(kSplashBitmapId);
    LoadLanguagePack();
    LoadSequenceSettings();
    ShareApplicationPrinter();
    ShowSplashAndWait(splash);
    {
        CObjectRegistry registry;
        CControlDoc document;
        // The program always starts with a new document; a file then replaces it.
        document.OnNewDocument();
        // A document that cannot be opened has said why in an alert.
        if (!path.empty() && !document.OnOpenDocument(path)) {
            state.MarkFailed();
            state.RequestClose();
        }
        {
            CMainFrame frame(document, state.ExitStatus() == 0 ? path : std::string());
            // The run ends with the frame, whatever other windows say: Qt's quit first asks
            // every window to close and is called off by one that refuses.
            QObject::connect(&frame, &CMainFrame::Closed, &application, [] { QCoreApplication::exit(0); });
            CFirstPaintReport firstPaint;
            application.installEventFilter(&firstPaint);
            if (state.EnterRunning()) {
                frame.show();
                ApplyStartUpLayout(frame, commandLine);
                RaiseProcessPriority();
                std::printf("kelvara: running\n");
                std::fflush(stdout);
                QApplication::exec();
            }
            state.BeginShutDown();
        }
        document.OnCloseDocument();
    }
    SetMainFrameCloseHandler({});
    SetFatalMessageHandler({});
    DrainAlertsToStandardError();

    state.Finish();
    pthread_kill(signalThread.native_handle(), SIGTERM);
    signalThread.join();
    return state.ExitStatus();
}
