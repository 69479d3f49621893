// The windows side of channels: the channel table the main frame shows as view kind 4, and
// the popups of channels and virtual channels, installed for the runtime when the windows
// library loads.
#include "channels/channel_windows.h"
#include "channels/ui/channel_grid_view.h"
#include "channels/ui/channel_menus.h"
#include "shell/main_frame.h"

namespace {

class CChannelWindowsUi : public CChannelWindows {
public:
    void ShowView(int kind, const std::string& connection, const std::string& name) override {
        CMainFrame::SwitchViewLater(kind, connection, name);
    }

    void ShowMenu(EMenu menu, void* window, int x, int y, const std::string& connection,
                  const std::string& channel) override {
        ShowChannelMenu(menu, static_cast<QWidget*>(window), QPoint(x, y), connection, channel);
    }
};

// Installed once and kept for the life of the process: channel lists may go after every
// window has.
const bool g_installed = [] {
    static auto* windows = new CChannelWindowsUi;
    SetChannelWindows(windows);
    CMainFrame::RegisterViewClass(CChannelGridView::kViewKind, [](CControlDoc&) { return new CChannelGridView; });
    return true;
}();

} // namespace
