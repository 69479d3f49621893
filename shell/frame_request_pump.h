#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "shell/frame_timers.h"

class CCommandAlertBar;
class CControlDoc;
class QObject;
class QTimer;

// The main frame's three timers and the GUI thread's queues they drain: calls queued by
// other threads, sounds, page popups and alerts.
//
// Each timer runs only while there is work for it: a wake-up starts the sleeping timers,
// and a tick that finds no wake-up since its timer's last tick and nothing that keeps it
// awake stops its timer again. Wake-ups come from other threads through the waker (a
// queued call, popup, sound, DDE value, alert, workspace tree update, script setting, a
// change of the document's modified flag, the safe or acquire mode, or a link's
// connection) and from the GUI thread's own input (keys, clicks, focus and activation),
// after which command states and the title may read differently.
//
// GUI thread only, except the waker it installs, which any thread may call.
class CFrameRequestPump {
public:
    // Timer ids and periods in milliseconds.
    static constexpr int kStatusTimer = 123, kStatusPeriod = 500;
    static constexpr int kTitleTimer = 118, kTitlePeriod = 250;
    static constexpr int kDdeTimer = 128, kDdePeriod = 100;

    // The timers are children of `owner` and run `tick` with their ids.
    CFrameRequestPump(QObject& owner, std::function<void(int timerId)> tick);
    ~CFrameRequestPump();
    CFrameRequestPump(const CFrameRequestPump&) = delete;
    CFrameRequestPump& operator=(const CFrameRequestPump&) = delete;

    // Starts the timers, installs the waker that any thread queuing work calls and watches
    // the program's input.
    void Start();
    // Takes the waker away again (while it is this pump's).
    void StopWaking();
    // Stops every timer for good (the window closes).
    void Stop();

    // The calls other threads queued; a nested tick (a modal box of one of them) skips them.
    void RunQueuedCalls();
    // The program-wide sound requests.
    void ApplySounds();
    // The page popups asked for, opened, and closed.
    void DrainPopups(CControlDoc& document);
    // The queued alerts and lines: to standard error, to linked instances and to the
    // Command / Alert pane, with a box for each alert. Answers whether one raises the alert
    // indicator. Nothing while a tick runs queued calls or shows alerts.
    bool DrainAlerts(CControlDoc& document, CCommandAlertBar& pane);

    // The alert indicator's blink, which keeps the fast timers awake.
    CAlertBlink& Blink() { return m_blink; }
    // Whether the title timer is asleep (the status tick updates the title meanwhile).
    bool IsTitleTimerSleeping() const { return m_sleeping[1]; }
    // Whether the timer is asleep, waiting for a wake-up.
    bool IsSleeping(int timerId) const;
    // After a tick: a timer with no wake-up since its last tick sleeps, unless `keepAwake`
    // (work that wakes nothing, such as a monitored port) or the alert indicator blinks.
    void SleepWhenIdle(int timerId, bool keepAwake);
    // A wake-up on the GUI thread itself, as for work queued by another thread.
    void Wake();

private:
    class CInputWatch;

    // Any thread: asks the GUI thread to run OnWake.
    void PostWake();
    void OnWake();
    void StartSleepingTimers();

    QObject& m_owner;
    std::function<void(int)> m_tick;
    QTimer* m_timers[3] = {};
    bool m_stopped = false;
    std::unique_ptr<CFrameSounds> m_sounds;
    CAlertBlink m_blink;
    uint64_t m_workWakes = 0;     // wake-ups taken so far
    uint64_t m_wakesSeen[3] = {}; // m_workWakes at each timer's last tick
    bool m_sleeping[3] = {};      // stopped by SleepWhenIdle, to be started by a wake-up
    // Set while a tick runs queued calls or shows alerts: a nested tick skips both.
    bool m_running = false;
    std::unique_ptr<CInputWatch> m_inputWatch;
};
