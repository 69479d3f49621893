#include "shell/frame_request_pump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <cstdio>

#include "core/alert.h"
#include "core/alert_data.h"
#include "core/alert_printer.h"
#include "core/alert_queue.h"
#include "core/gui_work_wake.h"
#include "core/main_thread_calls.h"
#include "core/popup_queue.h"
#include "core/time_text.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/page.h"
#include "shell/command_alert_bar.h"

namespace {

constexpr int kTimerIds[3] = {CFrameRequestPump::kStatusTimer, CFrameRequestPump::kTitleTimer,
                              CFrameRequestPump::kDdeTimer};
constexpr int kTimerPeriods[3] = {CFrameRequestPump::kStatusPeriod, CFrameRequestPump::kTitlePeriod,
                                  CFrameRequestPump::kDdePeriod};

void WriteToStandardError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int TimerIndex(int timerId) {
    for (int i = 0; i < 3; ++i)
        if (kTimerIds[i] == timerId) return i;
    return -1;
}

// The input after which what the timers show may read differently: the command states
// follow the focus, the selection and the mode the user picks, the title the document's
// edits. A pointer that only moves changes none of them.
bool IsStateChangingInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        return true;
    default:
        return false;
    }
}

} // namespace

// Wakes the pump at the program's input, on the GUI thread, before the input is handled;
// the timers' next ticks see what it changed.
class CFrameRequestPump::CInputWatch : public QObject {
public:
    explicit CInputWatch(CFrameRequestPump& pump) : m_pump(pump) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (IsStateChangingInput(event->type())) m_pump.Wake();
        return QObject::eventFilter(watched, event);
    }

private:
    CFrameRequestPump& m_pump;
};

CFrameRequestPump::CFrameRequestPump(QObject& owner, std::function<void(int timerId)> tick)
    : m_owner(owner), m_tick(std::move(tick)), m_sounds(std::make_unique<CFrameSounds>()) {}

CFrameRequestPump::~CFrameRequestPump() {
    m_inputWatch.reset();
    for (QTimer* timer : m_timers)
        delete timer;
}

void CFrameRequestPump::Start() {
    for (int i = 0; i < 3; ++i) {
        m_timers[i] = new QTimer(&m_owner);
        m_timers[i]->setInterval(kTimerPeriods[i]);
        QObject::connect(m_timers[i], &QTimer::timeout, m_timers[i],
                         [this, id = kTimerIds[i]] { m_tick(id); });
        m_timers[i]->start();
    }
    // Any thread that queues work for the ticks wakes the sleeping timers through the
    // GUI thread's event queue.
    SetGuiWorkWaker([this] { PostWake(); });
    if (QCoreApplication* application = QCoreApplication::instance()) {
        m_inputWatch = std::make_unique<CInputWatch>(*this);
        application->installEventFilter(m_inputWatch.get());
    }
}

void CFrameRequestPump::StopWaking() {
    SetGuiWorkWaker({});
}

void CFrameRequestPump::Stop() {
    m_stopped = true;
    m_inputWatch.reset();
    for (QTimer* timer : m_timers)
        if (timer) timer->stop();
}

void CFrameRequestPump::PostWake() {
    QMetaObject::invokeMethod(
        &m_owner, [this] { OnWake(); }, Qt::QueuedConnection);
}

void CFrameRequestPump::OnWake() {
    TakeGuiWorkWake();
    Wake();
}

void CFrameRequestPump::Wake() {
    ++m_workWakes;
    StartSleepingTimers();
}

void CFrameRequestPump::StartSleepingTimers() {
    for (int i = 0; i < 3; ++i) {
        if (!m_sleeping[i] || m_stopped) continue;
        m_sleeping[i] = false;
        m_timers[i]->start();
    }
}

bool CFrameRequestPump::IsSleeping(int timerId) const {
    const int i = TimerIndex(timerId);
    return i >= 0 && m_sleeping[i];
}

void CFrameRequestPump::SleepWhenIdle(int timerId, bool keepAwake) {
    // The indicator blinks at the fast ticks.
    if (timerId == kStatusTimer && m_blink.IsBlinking()) StartSleepingTimers();
    const int i = TimerIndex(timerId);
    if (i < 0 || !m_timers[i] || !m_timers[i]->isActive()) return;
    const bool woken = m_workWakes != m_wakesSeen[i];
    m_wakesSeen[i] = m_workWakes;
    if (woken || m_blink.IsBlinking() || keepAwake) return;
    m_timers[i]->stop();
    m_sleeping[i] = true;
}

void CFrameRequestPump::RunQueuedCalls() {
    if (m_running) return;
    m_running = true;
    RunMainThreadCalls();
    m_running = false;
}

void CFrameRequestPump::ApplySounds() {
    m_sounds->Apply();
}

void CFrameRequestPump::DrainPopups(CControlDoc& document) {
    // A modal popup runs its own event loop here; ticks go on nested meanwhile.
    const auto page = [&document](const std::string& name) -> CPage* {
        CPage* found = nullptr;
        int index = 0;
        return document.FindPage(name, found, index) ? found : nullptr;
    };
    for (const SPopupRequest& request : TakePopupModalRequests())
        if (CPage* target = page(request.page))
            target->PopupModal(request.top, request.left, request.bottom, request.right, request.options);
    for (const SPopupRequest& request : TakePopupModelessRequests())
        if (CPage* target = page(request.page))
            target->PopupModeless(request.top, request.left, request.bottom, request.right, request.options);
    for (const std::string& name : TakeClosePopupRequests())
        if (CPage* target = page(name)) target->ClosePopup();
}

bool CFrameRequestPump::DrainAlerts(CControlDoc& document, CCommandAlertBar& pane) {
    if (m_running) return false;
    const std::vector<SAlertEntry> entries = DrainAlertQueue();
    if (entries.empty()) return false;
    // Standard error gets every entry as well, so a run without a screen still shows them.
    WriteToStandardError(CAlertPrinter::FormatEntries(entries));
    // Linked instances get this instance's own alerts; those that came from a link stay.
    if (std::unique_ptr<CAlertData> outgoing = CAlertData::FromDrainedAlerts(entries))
        document.GetBroadcaster().Send(std::move(outgoing), 0);
    bool alertSeen = false;
    m_running = true;
    try {
        for (const SAlertEntry& entry : entries) {
            if (entry.flag != 0) {
                AlertMessageBox(entry.text, AlertBoxKey(entry.text), 1);
                // One that "OnAlert" dropped raises no indicator either.
                if (pane.AddAlert(entry.text, entry.flag, entry.time)) alertSeen = true;
            } else if (entry.report) {
                // A report line's value is its time, shown above it as an alert's is.
                pane.AppendText(FormatTimeLocale(entry.time), 0);
                pane.AppendText(CAlertPrinter::AsLines(entry.text), 0);
            } else {
                pane.AppendText(entry.text, static_cast<uint32_t>(static_cast<int64_t>(entry.time)));
            }
        }
    } catch (...) {
        // The rest of the batch is dropped, as for queued calls.
    }
    m_running = false;
    return alertSeen;
}
