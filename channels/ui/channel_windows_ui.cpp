// The windows side of channels: the channel view, the channel table, the conversion table
// and the virtual channel view the main frame shows (view kinds 2, 4, 5 and 7), and
// the popups of channels and virtual channels, installed for the runtime when the windows
// library loads.
#include "channels/channel_windows.h"
#include "channels/ui/channel_grid_view.h"
#include "channels/ui/channel_menus.h"
#include "channels/ui/channel_view.h"
#include "channels/ui/conversion_grid_view.h"
#include "channels/ui/vchannel_view.h"
#include "shell/frame_services.h"

namespace {

class CChannelWindowsUi : public CChannelWindows {
public:
    void ShowView(int kind, const std::string& connection, const std::string& name) override {
        IFrameServices::SwitchViewLater(kind, connection, name);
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
    IFrameServices::RegisterViewClass(CChannelView::kViewKind, [](CControlDoc&) { return new CChannelView; });
    IFrameServices::RegisterViewClass(CChannelGridView::kViewKind, [](CControlDoc&) { return new CChannelGridView; });
    IFrameServices::RegisterViewClass(CConversionGridView::kViewKind,
                                  [](CControlDoc&) { return new CConversionGridView; });
    IFrameServices::RegisterViewClass(CVChannelView::kViewKind, [](CControlDoc&) { return new CVChannelView; });
    return true;
}();

} // namespace
