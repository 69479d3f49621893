// kelvara: opens the document named on the command line (or starts a new one) and runs it
// until SIGINT or SIGTERM or a fatal failure, then takes it down in order.
//
// Until the main frame exists the program has no windows: alerts are drained to standard
// error on the frame's timer, a fatal failure writes its text there and closes the run
// with exit status 1. A stop signal during start-up (which may be stuck, say on a file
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
#include "core/fatal_message.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "platform/install_folder.h"
#include "sequences/sequence_function.h"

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

    // The main thread: waits for a stop signal or a close request, then shuts down.
    void WaitForStop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopRequested; });
        m_phase = EPhase::ShuttingDown;
    }

    void Finish() {
        std::lock_guard guard(m_mutex);
        m_phase = EPhase::Finished;
    }

    // A fatal failure: ends the run with a failure status.
    void RequestClose() {
        std::lock_guard guard(m_mutex);
        m_exitStatus = 1;
        m_stopRequested = true;
        m_changed.notify_all();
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

} // namespace

int main(int argc, char** argv) {
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Kelvara %s\n", KV_VERSION);
            return 0;
        }
        path = argv[i];
    }

    // The stop signals are taken by one thread through sigwait, so they are blocked
    // before any thread starts and every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    CRunState state;
    std::thread signalThread(TakeSignals, std::ref(state), std::cref(stopSignals));

    SetFatalMessageHandler(WriteError);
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
        if (!path.empty() && !document.OnOpenDocument(path)) state.RequestClose();
        if (state.EnterRunning()) {
            std::printf("kelvara: running\n");
            std::fflush(stdout);
            state.WaitForStop();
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
