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

#include "comm/ui/comm_monitor_bar.h"
#include "core/alarm_sound.h"
#include "core/alert.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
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
    m_keyboardApplied = GetOnScreenKeyboard();
    SetAlertBoxShower([this](const std::string& text, const std::string& key) { return ShowAlertBox(text, key); });
    SetScriptDialogs(std::make_shared<CShellScriptDialogs>(this));
    m_commandAlert->SetDocument(&m_document);
    // The View commands of the pane and of the help windows; F2 works with the menu bar hidden.
    QAction* gotoCommandLine =
        m_commands->AddCommand(m_viewMenu, kGotoCommandLine, "Goto &Command Line", Qt::Key_F2);
    m_commands->Alias(kGotoCommandLineAlias, gotoCommandLine);
    connect(gotoCommandLine, &QAction::triggered, m_commandAlert, &CCommandAlertBar::FocusCommandLine);
    addAction(gotoCommandLine);
    LoadFollowMeHelp();
    QAction* followMe = m_commands->AddCommand(m_viewMenu, kFollowMeHelp, "Follow Me Help");
    followMe->setCheckable(true);
    followMe->setChecked(IsFollowMeHelp());
    connect(followMe, &QAction::toggled, this, [](bool on) { SetFollowMeHelp(on); });
    // The About command; the menus that offer it take it from the command map.
    QAction* about =
        m_commands->Register(kAbout, new QAction(ResourceText(kMenuId, "&About Kelvara..."), this), "about");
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
        m_pump->RunQueuedCalls();
        m_pump->ApplySounds();
        ApplyOnScreenKeyboard();
        UpdateApplicationCommands();
        TickFrameCommands(timerId);
        if (timerId == kTitleTimer) {
            if (auto* monitor = qobject_cast<CCommMonitorBar*>(Pane(kCommMonitorPane)->widget()))
                monitor->FlushQueue();
            m_pump->DrainPopups(m_document);
        }
        if (timerId == kStatusTimer && !IsRuntimeMode()) {
            m_document.GetConnectionList().UpdateConnectionStates();
            m_tree->FlushPending();
        }
        if (timerId == kStatusTimer && m_pump->DrainAlerts(m_document, *m_commandAlert))
            SetAlertIndicator(true);
        if (!IsRuntimeMode()) BlinkAlert();
        if (timerId == kDdeTimer) CDDEPublisher::OfFrame(*this).PublishQueued(&m_document);
        if (timerId == kTitleTimer || (timerId == kStatusTimer && m_pump->IsTitleTimerSleeping()))
            UpdateTitle();
    } catch (...) {
        PostAlert("Unknown error in frame timer");
    }
    // The Comm Monitor shows a port's traffic as it comes, and a debugged sequence moves
    // through its lines, neither of which wakes anything.
    m_pump->SleepWhenIdle(timerId, (timerId == kTitleTimer && IsMonitoringPort()) ||
                                       (timerId == kStatusTimer && IsDebuggingSequence()));
}

bool CMainFrame::IsMonitoringPort() const {
    auto* monitor = qobject_cast<CCommMonitorBar*>(Pane(kCommMonitorPane)->widget());
    return monitor && monitor->Monitor().GetPort() != 0;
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

void CMainFrame::BlinkAlert() {
    const CAlertBlink::EStep step = m_pump->Blink().Step(m_alertPending, GetClockTime());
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
