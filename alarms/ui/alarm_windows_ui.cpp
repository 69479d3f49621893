// The windows side of alarms: the views the main frame shows for them, their popup and
// the log settings dialog, installed for the runtime when the windows library loads.
#include "alarms/alarm_windows.h"
#include "alarms/ui/alarm_log_dlg.h"
#include "alarms/ui/alarm_menu.h"
#include "alarms/ui/pid_menu.h"
#include "shell/frame_services.h"

namespace {

class CAlarmWindowsUi : public CAlarmWindows {
public:
    void ShowView(int kind, const std::string& connection, const std::string& name) override {
        IFrameServices::SwitchViewLater(kind, connection, name);
    }

    void ShowMenu(void* window, int x, int y, const std::string& connection, const std::string& alarm) override {
        ShowAlarmMenu(static_cast<QWidget*>(window), QPoint(x, y), connection, alarm);
    }

    void ShowPIDMenu(void* window, int x, int y, const std::string& connection, const std::string& loop,
                     const SPIDMenuState& state) override {
        ::ShowPIDMenu(static_cast<QWidget*>(window), QPoint(x, y), connection, loop, state);
    }

    bool EditLogSettings(SLogSettings& settings) override {
        CAlarmLogDlg dialog(settings, IFrameServices::DialogParent());
        return dialog.exec() == QDialog::Accepted;
    }
};

// Installed once and kept for the life of the process: alarm lists may go after every
// window has.
const bool g_installed = [] {
    static auto* windows = new CAlarmWindowsUi;
    SetAlarmWindows(windows);
    return true;
}();

} // namespace
