// kelvara: opens the document named on the command line (or starts a new one) and runs it
// until SIGINT or SIGTERM, a close request ("Quit" of a script) or a fatal failure, then
// takes it down in order.
//
// Until the main frame exists the program has no windows: the main thread is the GUI
// thread and does the frame timer's work every 500 ms (the calls queued for the GUI
// thread, the objects that must die there); alerts are drained to standard error on a
// timer of their own; a fatal failure writes its text there and ends the run with exit
// status 1. A stop signal during start-up (which may be stuck, say on a file
// that never answers) waits a few seconds for it; when start-up does not end, the process
// ends at once. A second stop signal during the shut-down ends it at once too.
#include <pthread.h>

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
#include "core/command_line.h"
#include "core/fatal_message.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "platform/install_folder.h"
#include "platform/thread.h"
#include "sequences/sequence_function.h"

namespace {

constexpr auto kStartUpGrace = std::chrono::seconds(5);
// The period of the main frame's timer that drains the GUI thread's requests.
constexpr auto kTickPeriod = std::chrono::milliseconds(500);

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

    // The main thread: waits until the deadline or a stop signal or close request; true
    // (and the shut-down begins) when one came.
    bool WaitForStopUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_until(lock, deadline, [this] { return m_stopRequested; })) return false;
        m_phase = EPhase::ShuttingDown;
        return true;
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

void WriteError(const std::string& text) {
    const std::string line = "kelvara: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Takes the stop signals for the whole process (every other thread has them blocked).
void TakeSignals(CRunState& state, const sigset_t& stopSignals) {
    for (;;) {
        int signal = 0;
        if (sigwait(&stopSignals, &signal) != 0) continue;
        if (state.IsFinished()) return; // main's own wake-up at the end
        if (!state.RequestStop()) {
            WriteError(std::string("stopped by ") + strsignal(signal) + " before shutting down in order");
            _exit(128 + signal);
        }
    }
}

// The frame timer's work for the GUI thread, every tick until the run stops.
void RunTicks(CRunState& state, CObjectRegistry& registry) {
    auto next = std::chrono::steady_clock::now() + kTickPeriod;
    while (!state.WaitForStopUntil(next)) {
        registry.DeleteGuiObjects();
        RunMainThreadCalls();
        next += kTickPeriod;
        const auto now = std::chrono::steady_clock::now();
        if (next <= now) next = now + kTickPeriod; // a slow tick does not make ticks pile up
    }
}

} // namespace

int main(int argc, char** argv) {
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

    SetFatalMessageHandler([&state](const std::string& text) {
        WriteError(text);
        state.MarkFailed();
    });
    SetMainFrameCloseHandler([&state] { state.RequestClose(); });
    CAlertPrinter alerts(stderr);
    InitInstallationFolder();
    LoadSequenceSettings();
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
        if (state.EnterRunning()) {
            std::printf("kelvara: running\n");
            std::fflush(stdout);
            RunTicks(state, registry);
        }
        document.OnCloseDocument();
    }
    SetMainFrameCloseHandler({});
    SetFatalMessageHandler({});
    alerts.Stop();

    state.Finish();
    pthread_kill(signalThread.native_handle(), SIGTERM);
    signalThread.join();
    return state.ExitStatus();
}
