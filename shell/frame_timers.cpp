// The main window's timer work: what the GUI thread does for every other thread on each
// tick (queued calls, sounds, the system menu, the keyboard pane, page popups, the
// workspace tree, alerts, the window title).
#include "shell/frame_timers.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <cmath>
#include <cstdio>

#include "comm/ui/comm_monitor_bar.h"
#include "core/alarm_sound.h"
#include "core/alert.h"
#include "core/alert_data.h"
#include "core/alert_printer.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/gui_work_wake.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "core/popup_queue.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/page.h"
#include "platform/sound_player.h"
#include "shell/alert_dlg.h"
#include "shell/command_alert_bar.h"
#include "shell/dde_publisher.h"
#include "shell/help_window.h"
#include "shell/script_dialogs_ui.h"
#include "shell/main_frame.h"
#include "shell/preference_values.h"
#include "shell/workspace_tree.h"
#include "shell/ui_text.h"

namespace {

const char kStopSound[] = "STOP";

void WriteToStandardError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string AlertBoxKey(const std::string& text) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos || blank == 0) return "nothing";
    return text.substr(0, blank);
}

QString FrameTitle(bool runtime, const QString& documentTitle, bool modified) {
    if (runtime) return QStringLiteral("Kelvara Runtime");
    return "Kelvara - " + documentTitle + (modified ? " *" : "");
}

CAlertBlink::EStep CAlertBlink::Step(bool alertPending, double now) {
    if (alertPending && m_start == 0) m_start = now;
    if (m_start == 0) return EStep::idle;
    const double elapsed = now - m_start;
    if (elapsed > kSeconds) {
        m_start = 0;
        return EStep::over;
    }
    return std::fmod(elapsed * 4, 2) < 1 ? EStep::on : EStep::off;
}

CFrameSounds::CFrameSounds() = default;
CFrameSounds::~CFrameSounds() = default;

void CFrameSounds::Apply() {
    if (!m_alarm) {
        m_alarm = MakeSoundPlayer();
        m_once = MakeSoundPlayer();
    }
    // The request is taken whole, so one posted meanwhile is never lost: a new file stops
    // what plays and starts at once.
    const std::string request = TakeSoundRequest();
    if (!request.empty()) {
        if (m_once->IsPlaying()) m_once->Stop();
        SSoundClip clip;
        if (request != kStopSound && ReadWaveFile(request, clip)) m_once->Start(clip, false);
    }

    std::string file;
    int32_t level = 0;
    GetAlarmSound(file, level);
    if (file.empty()) {
        if (m_alarm->IsPlaying()) m_alarm->Stop();
    } else if (!m_alarm->IsPlaying()) {
        SSoundClip clip;
        if (ReadWaveFile(file, clip) && m_alarm->Start(clip, true)) m_alarmFile = file;
    } else if (m_alarmFile != file) {
        m_alarm->Stop(); // the new file starts on the next tick
    }
}

void CMainFrame::SetUpTimerWork() {
    m_sounds = std::make_unique<CFrameSounds>();
    m_keyboardApplied = GetOnScreenKeyboard();
    SetAlertBoxShower([this](const std::string& text, const std::string& key) { return ShowAlertBox(text, key); });
    SetScriptDialogs(std::make_shared<CShellScriptDialogs>(this));
    m_commandAlert->SetDocument(&m_document);
    // The View commands of the pane and of the help windows; F2 works with the menu bar hidden.
    QMenu* view = menuBar()->findChild<QMenu*>("213");
    QAction* gotoCommandLine = AddCommand(view, kGotoCommandLine, "Goto &Command Line", Qt::Key_F2);
    m_commands[kGotoCommandLineAlias] = gotoCommandLine;
    connect(gotoCommandLine, &QAction::triggered, m_commandAlert, &CCommandAlertBar::FocusCommandLine);
    addAction(gotoCommandLine);
    LoadFollowMeHelp();
    QAction* followMe = AddCommand(view, kFollowMeHelp, "Follow Me Help");
    followMe->setCheckable(true);
    followMe->setChecked(IsFollowMeHelp());
    connect(followMe, &QAction::toggled, this, [](bool on) { SetFollowMeHelp(on); });
    // The About command; the menus that offer it take it from the command map.
    auto* about = new QAction(ResourceText(kMenuId, "&About Kelvara..."), this);
    about->setObjectName(QString::number(kAbout));
    m_commands[kAbout] = about;
    connect(about, &QAction::triggered, this, [this] {
        CAboutDlg dialog(this);
        dialog.exec();
    });
}

void CMainFrame::TearDownTimerWork() {
    SetAlertBoxShower({});
    SetScriptDialogs(nullptr);
}

SAlertBoxAnswer CMainFrame::ShowAlertBox(const std::string& text, const std::string& key) {
    if (key.empty()) {
        QMessageBox box(QMessageBox::NoIcon, "Kelvara", QString::fromStdString(text), QMessageBox::Ok, this);
        box.setObjectName("AlertMessage");
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return {};
    }
    CAlertDlg dialog(this);
    dialog.SetText(QString::fromStdString(text));
    dialog.SetShowChoices(true);
    dialog.exec();
    return {dialog.BoxOnly(), dialog.AllInBox()};
}

void CMainFrame::Tick(int timerId) {
    if (m_closed) return;
    try {
        if (IsAcquireMode()) hide();
        if (CObjectRegistry* registry = CObjectRegistry::Get()) registry->DeleteGuiObjects();
        ApplySystemMenu();
        UpdateRuntimeMenuKeys();
        if (!m_running) {
            m_running = true;
            RunMainThreadCalls();
            m_running = false;
        }
        m_sounds->Apply();
        ApplyOnScreenKeyboard();
        UpdateApplicationCommands();
        TickFrameCommands(timerId);
        if (timerId == kTitleTimer) {
            if (auto* monitor = qobject_cast<CCommMonitorBar*>(Pane(kCommMonitorPane)->widget()))
                monitor->FlushQueue();
            DrainPopups();
        }
        if (timerId == kStatusTimer && !IsRuntimeMode()) {
            m_document.GetConnectionList().UpdateConnectionStates();
            m_tree->FlushPending();
        }
        if (timerId == kStatusTimer) DrainAlerts();
        if (!IsRuntimeMode()) BlinkAlert();
        if (timerId == kDdeTimer) CDDEPublisher::OfFrame(*this).PublishQueued(&m_document);
        if (timerId == kTitleTimer || (timerId == kStatusTimer && m_sleeping[1])) UpdateTitle();
    } catch (...) {
        PostAlert("Unknown error in frame timer");
    }
    SleepWhenIdle(timerId);
}

void CMainFrame::OnGuiWorkWake() {
    TakeGuiWorkWake();
    ++m_workWakes;
    StartSleepingTimers();
}

void CMainFrame::StartSleepingTimers() {
    for (int i = 0; i < 3; ++i) {
        if (!m_sleeping[i] || m_closed) continue;
        m_sleeping[i] = false;
        m_timers[i]->start();
    }
}

void CMainFrame::SleepWhenIdle(int timerId) {
    if (timerId == kStatusTimer) {
        // The indicator blinks at the fast ticks.
        if (m_blink.IsBlinking()) StartSleepingTimers();
        return;
    }
    if (timerId != kTitleTimer && timerId != kDdeTimer) return;
    const int i = timerId == kTitleTimer ? 1 : 2;
    if (!m_timers[i]->isActive()) return;
    const bool woken = m_workWakes != m_wakesSeen[i];
    m_wakesSeen[i] = m_workWakes;
    if (woken || m_blink.IsBlinking()) return;
    if (timerId == kTitleTimer) {
        // The Comm Monitor shows a port's traffic as it comes, which wakes nothing.
        auto* monitor = qobject_cast<CCommMonitorBar*>(Pane(kCommMonitorPane)->widget());
        if (monitor && monitor->Monitor().GetPort() != 0) return;
    }
    m_timers[i]->stop();
    m_sleeping[i] = true;
}

void CMainFrame::ApplySystemMenu() {
    const bool hidden = IsSystemMenuHidden();
    if (hidden == m_systemMenuHidden) return;
    m_systemMenuHidden = hidden;
    // Changing a window's flags hides it; it shows again as it was.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowSystemMenuHint, !hidden);
    if (visible) show();
}

void CMainFrame::ApplyOnScreenKeyboard() {
    uint32_t word = GetOnScreenKeyboard();
    if (word == m_keyboardApplied) return;
    const bool show = (word & 1) != 0;
    if (!show) {
        // Only the bit that makes value prompts open the keyboard stays.
        word &= 2;
        SetOnScreenKeyboard(word);
    }
    Pane(kKeyboardPane)->setVisible(show);
    m_keyboardApplied = word;
}

void CMainFrame::DrainPopups() {
    // A modal popup runs its own event loop here; ticks go on nested meanwhile.
    const auto page = [this](const std::string& name) -> CPage* {
        CPage* found = nullptr;
        int index = 0;
        return m_document.FindPage(name, found, index) ? found : nullptr;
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

void CMainFrame::DrainAlerts() {
    if (m_running) return;
    const std::vector<SAlertEntry> entries = DrainAlertQueue();
    if (entries.empty()) return;
    // Standard error gets every entry as well, so a run without a screen still shows them.
    WriteToStandardError(CAlertPrinter::FormatEntries(entries));
    // Linked instances get this instance's own alerts; those that came from a link stay.
    if (std::unique_ptr<CAlertData> outgoing = CAlertData::FromDrainedAlerts(entries))
        m_document.GetBroadcaster().Send(std::move(outgoing), 0);
    bool alertSeen = false;
    m_running = true;
    try {
        for (const SAlertEntry& entry : entries) {
            if (entry.flag != 0) {
                AlertMessageBox(entry.text, AlertBoxKey(entry.text), 1);
                // One that "OnAlert" dropped raises no indicator either.
                if (m_commandAlert->AddAlert(entry.text, entry.flag, entry.time)) alertSeen = true;
            } else {
                m_commandAlert->AppendText(entry.text, static_cast<uint32_t>(static_cast<int64_t>(entry.time)));
            }
        }
    } catch (...) {
        // The rest of the batch is dropped, as for queued calls.
    }
    m_running = false;
    if (alertSeen) SetAlertIndicator(true);
}

void CMainFrame::BlinkAlert() {
    const CAlertBlink::EStep step = m_blink.Step(m_alertPending, GetClockTime());
    if (step == CAlertBlink::EStep::idle) return;
    if (step == CAlertBlink::EStep::over) {
        SetAlertIndicator(false);
        return;
    }
    // The window manager's attention request stands in for a flashing caption.
    if (ProgramPreferences().alertFlash && !isActiveWindow()) QApplication::alert(this, 250);
    SetAlertIndicator(step == CAlertBlink::EStep::on);
}

QString StatusIndicatorStyle(bool on) {
    return on ? QStringLiteral("color: rgb(200, 0, 0);") : QStringLiteral("color: rgb(160, 160, 160);");
}

void CMainFrame::SetAlertIndicator(bool on) {
    if (IsRuntimeMode()) return;
    m_alertPending = on;
    m_statusPanes[2]->setStyleSheet(StatusIndicatorStyle(on));
}

void CMainFrame::UpdateTitle() {
    const QString title = FrameTitle(IsRuntimeMode(), DocumentTitle(), m_document.IsModified());
    if (windowTitle() != title) setWindowTitle(title);
}
