#pragma once
// The graph's commands, menus and cursors as data, and what the graph asks of the windows
// while the operator works on it. The graph lives in the runtime library, which has no
// windows: the windows library installs the hooks when it loads, and a test may put its
// own in. Without a hook the request does nothing (no menu, no status text, no page view
// to convert a screen point for). Hooks run on the GUI thread.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace graph_ui {

// The graph commands (3000 to 3043); the ids between them that are missing here are none.
enum : uint32_t {
    kCapture = 3000,
    kFreezeY = 3001,
    kExportPrint = 3002,
    kZoomInHorizontal = 3004,
    kZoomInVertical = 3005,
    kZoomInBoth = 3006,
    kZoomOutHorizontal = 3007,
    kZoomOutVertical = 3008,
    kZoomOutBoth = 3009,
    kMarkerAAdd = 3010,
    kMarkerAClear = 3011,
    kMarkerBAdd = 3012,
    kMarkerBClear = 3013,
    kPeakMarkerAAdd = 3014,
    kPeakMarkerAClear = 3015,
    kPeakMarkerBAdd = 3016,
    kPeakMarkerBClear = 3017,
    kZoomPrevious = 3019,
    kAutoScaleBoth = 3020,
    kQuickAddTrace = 3021,
    kZoomInTime = 3022,
    kZoomOutTime = 3023,
    kMakeNaNRange = 3024,
    kMakeNaNMarkerA = 3025,
    kProperties = 3034,
    kAutoScaleX = 3035,
    kAutoScaleY = 3036,
    kAutoScaleFromBoth = 3038,
    kAutoScaleFromX = 3039,
    kAutoScaleFromY = 3040,
    kFreezeX = 3042,
    kFreezeBoth = 3043,
};

// The analysis tools' commands of the main frame that the development menu offers.
inline constexpr int kFirstAnalysisCommand = 33038, kLastAnalysisCommand = 33045;

// The graph's context menus: the development layout's, the zoom menu over the box, the
// runtime layout's and its zoom menu (the same as the other).
enum : int { kMenuDevelopment = 28167, kMenuZoom = 28168, kMenuRuntime = 28604, kMenuRuntimeZoom = 28605 };

// The cursors the graph asks for (the page view shows their images): over the zoom box,
// Shift held (ready to pan), and panning.
enum : int32_t { kCursorOverBox = 28153, kCursorPanReady = 28154, kCursorPanning = 28155 };

// A menu as data: command ids with their texts, kSeparator, and a submenu opened by
// kSubmenu (with its title as the text) and closed by kEndSubmenu.
enum : int { kSeparator = 0, kSubmenu = -1, kEndSubmenu = -2 };
struct SMenuItem {
    int id;
    const char* text;
};
// The items of one of the four context menus; empty for another id.
std::span<const SMenuItem> ContextMenu(int menuId);
// The main frame's "&Graphs" menu, and its "&Quick" menu's graph command.
std::span<const SMenuItem> MainGraphsMenu();
inline constexpr SMenuItem kQuickAddTraceItem{kQuickAddTrace, "Add &Trace..."};

// --- Hooks -----------------------------------------------------------------------------------

// A screen point in the page view's client pixels (page pixels); false without a page view.
using ScreenToViewHook = std::function<bool(int32_t& x, int32_t& y)>;
void SetScreenToViewHook(ScreenToViewHook hook);
bool ScreenToView(int32_t& x, int32_t& y);

// Shows a context menu at the screen point, owned by the page view; the chosen command
// goes to the focused graph through the page view (3000 to 3999) or to the main frame
// (the analysis tools). A point with a negative x (the menu key) shows it where the
// windows choose.
using MenuHook = std::function<void(int menuId, int32_t screenX, int32_t screenY)>;
void SetMenuHook(MenuHook hook);
void ShowGraphMenu(int menuId, int32_t screenX, int32_t screenY);

// The main frame's status pane.
using StatusTextHook = std::function<void(const std::string& text)>;
void SetStatusTextHook(StatusTextHook hook);
void SetStatusText(const std::string& text);

} // namespace graph_ui
