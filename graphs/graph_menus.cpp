// The graph's menus as data, and the hooks through which the graph reaches the windows.
#include <mutex>
#include <utility>

#include "graphs/graph_interaction.h"

namespace graph_ui {

namespace {

// The blanks in front of the second and third items of each zoom group are part of the
// texts: they line the items up under the first.
#define KV_ZOOM_IN_ITEMS                                                                     \
    {kZoomInHorizontal, "Zoom In &Horiz"}, {kZoomInVertical, "              &Vert"},          \
        {kZoomInBoth, "              &Both"}
// The caption of the third item is a parameter because the two menus that use this group put the
// mnemonic on different letters: kZoomMenu passes Bot&h, kGraphsMenu passes B&oth.
#define KV_ZOOM_OUT_ITEMS(both)                                                              \
    {kZoomOutHorizontal, "&Zoom Out Horiz"}, {kZoomOutVertical, "                 Ve&rt"},    \
        {kZoomOutBoth, both}
#define KV_TIME_ZOOM_ITEMS {kZoomInTime, "Zoom In &Time"}, {kZoomOutTime, "Zoom Out Ti&me"}
// Three submenus, each closed by its own kEndSubmenu, then Zoom Previous. The group ends with a
// separator, so a menu that puts one right after it would show two in a row.
#define KV_FREEZE_MENUS                                                                      \
    {kSubmenu, "&Freeze / Thaw"}, {kFreezeX, "Freeze / Thaw X"}, {kFreezeY, "&Freeze / Thaw Y"}, \
        {kFreezeBoth, "Freeze / Thaw Both"}, {kEndSubmenu, nullptr}, {kSubmenu, "&AutoScale"},   \
        {kAutoScaleBoth, "&Both Axes"}, {kAutoScaleX, "&X Axis"}, {kAutoScaleY, "&Y Axis"},     \
        {kEndSubmenu, nullptr}, {kSubmenu, "Auto&Scale From"}, {kAutoScaleFromBoth, "&Both Axes"}, \
        {kAutoScaleFromX, "&X Axis"}, {kAutoScaleFromY, "&Y Axis"}, {kEndSubmenu, nullptr},     \
        {kZoomPrevious, "&Zoom Previous"}, {kSeparator, nullptr}
// The menu tables are flat: nesting exists only through the kSubmenu and kEndSubmenu pair, so an
// entry put after the closing one lands a level higher.
#define KV_MARKER_MENU(title, add, clear) \
    {kSubmenu, title}, {add, "&Add"}, {clear, "&Clear"}, { kEndSubmenu, nullptr }
#define KV_MARKER_MENUS                                                                      \
    KV_MARKER_MENU("&Marker A", kMarkerAAdd, kMarkerAClear),                                 \
        KV_MARKER_MENU("Marker &B", kMarkerBAdd, kMarkerBClear),                             \
        KV_MARKER_MENU("Pea&k Marker A", kPeakMarkerAAdd, kPeakMarkerAClear),                \
        KV_MARKER_MENU("P&eak Marker B", kPeakMarkerBAdd, kPeakMarkerBClear)
#define KV_MAKE_NAN_MENU                                                                     \
    {kSubmenu, "Make &NaN"}, {kMakeNaNRange, "&Range"}, {kMakeNaNMarkerA, "&Marker A"}, { kEndSubmenu, nullptr }

constexpr SMenuItem kZoomMenu[] = {
    KV_ZOOM_IN_ITEMS, {kSeparator, nullptr}, KV_ZOOM_OUT_ITEMS("                 Bot&h"), {kSeparator, nullptr},
    KV_TIME_ZOOM_ITEMS,
};

// The entries under Analysis carry bare command numbers, and they are not in numeric order: 33042
// stands before 33041. A new entry needs its own number, not the next one by position.
constexpr SMenuItem kDevelopmentMenu[] = {
    {kProperties, "&Properties..."},
    {kSeparator, nullptr},
    KV_FREEZE_MENUS,
    KV_MARKER_MENUS,
    KV_MAKE_NAN_MENU,
    {kSubmenu, "Anal&ysis"},
    {33038, "&General Statistics"},
    {33039, "&Curve Fitting"},
    {33040, "&Interpolate"},
    {33042, "Co&rrelate"},
    {33041, "Con&volve"},
    {33043, "&FFT"},
    {33044, "&Histogram"},
    {33045, "&Percentile"},
    {kEndSubmenu, nullptr},
    {kSeparator, nullptr},
    {kCapture, "&Capture..."},
    {kExportPrint, "Exp&ort / Print..."},
};

// Shares the freeze and marker groups with the development menu but leaves out Properties, Make
// NaN, Analysis and Capture.
constexpr SMenuItem kRuntimeMenu[] = {
    KV_FREEZE_MENUS,
    KV_MARKER_MENUS,
    {kSeparator, nullptr},
    {kExportPrint, "Exp&ort / Print..."},
};

// Here the freeze items stand at the top level and the zoom items go into a submenu, the reverse
// of the context menus' arrangement.
constexpr SMenuItem kGraphsMenu[] = {
    {kFreezeBoth, "Freeze / Thaw Both"},
    {kFreezeX, "Freeze / Thaw X"},
    {kFreezeY, "&Freeze / Thaw Y"},
    {kSeparator, nullptr},
    {kSubmenu, "Zoo&m"},
    KV_ZOOM_IN_ITEMS,
    {kSeparator, nullptr},
    KV_ZOOM_OUT_ITEMS("                 B&oth"),
    {kSeparator, nullptr},
    KV_TIME_ZOOM_ITEMS,
    {kEndSubmenu, nullptr},
    {kZoomPrevious, "&Zoom Previous"},
    {kSeparator, nullptr},
    KV_MAKE_NAN_MENU,
    {kSeparator, nullptr},
    {kCapture, "&Capture..."},
    {kExportPrint, "Exp&ort / Print..."},
};

#undef KV_ZOOM_IN_ITEMS
#undef KV_ZOOM_OUT_ITEMS
#undef KV_TIME_ZOOM_ITEMS
#undef KV_FREEZE_MENUS
#undef KV_MARKER_MENU
#undef KV_MARKER_MENUS
#undef KV_MAKE_NAN_MENU

// The hooks, each copied out under the lock and run without it.
std::mutex g_hooksMutex;
// Empty until a setter stores something, and an empty hook is a normal state: the functions below
// then do nothing or return false.
ScreenToViewHook g_screenToView;
MenuHook g_menu;
StatusTextHook g_statusText;

// One mutex serves the three slots, so a hook can be replaced while another thread is fetching it.
template <class Hook> void Set(Hook& slot, Hook hook) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    slot = std::move(hook);
}
// The returned copy is made before the lock goes, because the return value is built before local
// objects are destroyed. Running that copy unlocked lets a hook install another hook without
// deadlock, and a hook replaced during its own call still finishes on the copy. It also means a
// replaced hook may still be running after its setter has returned.
template <class Hook> Hook Get(const Hook& slot) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    return slot;
}

} // namespace

// The spans point into constant arrays of static storage, so a caller may keep them for as long as
// the program runs. An unknown id gives an empty span, not an error.
std::span<const SMenuItem> ContextMenu(int menuId) {
    switch (menuId) {
    case kMenuDevelopment: return kDevelopmentMenu;
    case kMenuRuntime: return kRuntimeMenu;
    // Both zoom ids share one table, so a change to kZoomMenu shows in development and at run time
    // alike.
    case kMenuZoom:
    case kMenuRuntimeZoom: return kZoomMenu;
    default: return {};
    }
}

std::span<const SMenuItem> MainGraphsMenu() {
    return kGraphsMenu;
}

void SetScreenToViewHook(ScreenToViewHook hook) { Set(g_screenToView, std::move(hook)); }
// With no hook installed the result is false and both coordinates keep the values the caller
// passed, so the result must be checked before they are used as view coordinates.
bool ScreenToView(int32_t& x, int32_t& y) {
    const ScreenToViewHook hook = Get(g_screenToView);
    return hook && hook(x, y);
}

void SetMenuHook(MenuHook hook) { Set(g_menu, std::move(hook)); }
void ShowGraphMenu(int menuId, int32_t screenX, int32_t screenY) {
    // The hook lives for the whole if statement, so the copy outlasts the call it makes.
    if (const MenuHook hook = Get(g_menu)) hook(menuId, screenX, screenY);
}

void SetStatusTextHook(StatusTextHook hook) { Set(g_statusText, std::move(hook)); }
void SetStatusText(const std::string& text) {
    if (const StatusTextHook hook = Get(g_statusText)) hook(text);
}

} // namespace graph_ui
