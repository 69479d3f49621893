// The windows side of logging, import and export sets: the views the main frame shows
// for them, their popups, installed for the runtime when the windows library loads.
#include "logging/logging_windows.h"
#include "logging/ui/logging_menu.h"
#include "logging/ui/set_summary_view.h"
#include "logging/ui/set_view.h"
#include "shell/frame_services.h"

namespace {

class CLoggingWindowsUi : public CLoggingWindows {
public:
    void ShowView(int kind, const std::string& connection, const std::string& name) override {
        IFrameServices::SwitchViewLater(kind, connection, name);
    }

    void ShowMenu(EKind kind, void* window, int x, int y, const std::string& connection, const std::string& set,
                  bool running) override {
        ShowSetMenu(static_cast<QWidget*>(window), QPoint(x, y), kind, connection, set, running);
    }
};

// Installed once and kept for the life of the process: sets may go after every window has.
const bool g_installed = [] {
    static auto* windows = new CLoggingWindowsUi;
    SetLoggingWindows(windows);
    IFrameServices::RegisterViewClass(CLoggingSummaryView::kViewKind, [](CControlDoc&) { return new CLoggingSummaryView; });
    IFrameServices::RegisterViewClass(CExportSummaryView::kViewKind, [](CControlDoc&) { return new CExportSummaryView; });
    IFrameServices::RegisterViewClass(CLoggingView::kViewKind, [](CControlDoc&) { return new CLoggingView; });
    IFrameServices::RegisterViewClass(CExportView::kViewKind, [](CControlDoc&) { return new CExportView; });
    return true;
}();

} // namespace
