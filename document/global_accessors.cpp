#include "document/global_accessors.h"
#include "document/runtime_layout_request.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/alert.h"
#include "core/clock.h"
#include "core/gui_work_wake.h"
#include "core/main_thread_calls.h"
#include "core/number_format.h"
#include "core/registry_settings.h"
#include "platform/thread.h"

namespace {
std::atomic<bool> g_acquireMode{false};
std::atomic<CMainFrame*> g_mainFrame{nullptr};
std::atomic<CControlView*> g_controlView{nullptr};
std::atomic<CWorkspaceTree*> g_workspaceTree{nullptr};
// Written and read on the GUI thread only.
std::function<void(EMainWindowState)> g_windowStateHandler;
std::function<void()> g_runtimeLayoutHandler;
std::function<void()> g_safeModeIndicatorHandler;
std::function<void()> g_acquireModeHandler;
} // namespace

bool GetMainFrame(CMainFrame*& frame) {
    frame = g_mainFrame.load();
    return frame != nullptr;
}

bool GetControlView(CControlView*& view) {
    view = g_controlView.load();
    return view != nullptr;
}

bool GetWorkspaceTree(CWorkspaceTree*& tree) {
    tree = g_workspaceTree.load();
    return tree != nullptr;
}

void SetMainFrame(CMainFrame* frame) {
    g_mainFrame.store(frame);
}

void SetControlView(CControlView* view) {
    g_controlView.store(view);
}

void SetWorkspaceTree(CWorkspaceTree* tree) {
    g_workspaceTree.store(tree);
}

void SetMainWindowState(EMainWindowState state) {
    if (IsGuiThread() && g_windowStateHandler) g_windowStateHandler(state);
}

void SetMainWindowStateHandler(std::function<void(EMainWindowState)> handler) {
    g_windowStateHandler = std::move(handler);
}

void RequestRuntimeLayout() {
    if (IsGuiThread() && g_runtimeLayoutHandler) g_runtimeLayoutHandler();
}

void SetRuntimeLayoutHandler(std::function<void()> handler) {
    g_runtimeLayoutHandler = std::move(handler);
}

void RefreshSafeModeIndicator() {
    if (!IsGuiThread()) {
        QueueMainThreadCall([] { RefreshSafeModeIndicator(); });
        return;
    }
    if (g_safeModeIndicatorHandler) g_safeModeIndicatorHandler();
}

void SetSafeModeIndicatorHandler(std::function<void()> handler) {
    g_safeModeIndicatorHandler = std::move(handler);
}

namespace {
// Written and read on the GUI thread only; the flag lets other threads answer.
PageViewRequestHandler g_pageViewHandler;
std::atomic<bool> g_hasPageViewHandler{false};
} // namespace

bool RequestPageView(EPageViewRequest request, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!g_hasPageViewHandler.load()) return false;
    if (!IsGuiThread()) {
        QueueMainThreadCall([=] { RequestPageView(request, left, top, right, bottom); });
        return true;
    }
    if (g_pageViewHandler) g_pageViewHandler(request, left, top, right, bottom);
    return true;
}

void SetPageViewRequestHandler(PageViewRequestHandler handler) {
    g_pageViewHandler = std::move(handler);
    g_hasPageViewHandler.store(static_cast<bool>(g_pageViewHandler));
}

namespace {
std::atomic<bool> g_updateDelayed{false};
std::atomic<bool> g_deferredDrawing{false};
} // namespace

bool SetPageViewUpdateDelayed(bool delayed) {
    if (!g_hasPageViewHandler.load()) return false;
    g_updateDelayed.store(delayed);
    if (!delayed) RequestPageView(EPageViewRequest::Redraw);
    return true;
}

bool IsPageViewUpdateDelayed() {
    return g_updateDelayed.load();
}

void ResetPageViewUpdateDelayed() {
    g_updateDelayed.store(false);
}

void SetDeferredPageDrawing(bool on) {
    g_deferredDrawing.store(on);
}

bool IsDeferredPageDrawing() {
    return g_deferredDrawing.load();
}

int ShowHelpPane() {
    return 0;
}

void ShowHelpTopic(const std::string&) {}

bool IsAcquireMode() {
    return g_acquireMode.load();
}

void SetAcquireMode(bool on) {
    // The frame hides itself in the acquire mode at its next tick.
    if (g_acquireMode.exchange(on) != on) WakeGuiWork();
}

void RequestAcquireMode() {
    if (IsGuiThread() && g_acquireModeHandler) {
        g_acquireModeHandler();
        return;
    }
    QueueMainThreadCall([] {
        if (g_acquireModeHandler) g_acquireModeHandler();
    });
}

void SetAcquireModeHandler(std::function<void()> handler) {
    g_acquireModeHandler = std::move(handler);
}

namespace {

std::mutex g_showerLock; // guards g_shower
std::shared_ptr<const AlertBoxShower> g_shower;

std::shared_ptr<const AlertBoxShower> Shower() {
    std::lock_guard guard(g_showerLock);
    return g_shower;
}

// Shows the box on the GUI thread and stores what the user ticked.
void ShowAlertBox(const AlertBoxShower& shower, const std::string& text, const std::string& key) {
    const SAlertBoxAnswer answer = shower(text, key);
    if (key.empty()) return;
    if (answer.boxOnly) SetRegistryNumber(1, key, "Alert");
    if (answer.allInBox) SetRegistryNumber(1, "All", "Alert");
}

} // namespace

void SetAlertBoxShower(AlertBoxShower shower) {
    std::lock_guard guard(g_showerLock);
    g_shower = shower ? std::make_shared<const AlertBoxShower>(std::move(shower)) : nullptr;
}

void AlertMessageBox(const std::string& text, const std::string& key, int honourSuppression) {
    if (IsAcquireMode()) return;
    if (!key.empty() && honourSuppression) {
        if (GetRegistryNumber("All", 1, "Alert") != 0 || GetRegistryNumber(key, 0, "Alert") != 0) return;
    }
    const std::shared_ptr<const AlertBoxShower> shower = Shower();
    if (!shower) {
        // No window can show a dialog: the text goes to the alerts, and nothing is stored
        // under "Alert" since no box was ticked.
        PostAlert(text);
        return;
    }
    if (IsGuiThread()) {
        ShowAlertBox(*shower, text, key);
        return;
    }
    // Only the GUI thread shows windows; the caller goes on meanwhile. The box shows with
    // the windows of that moment, or becomes an alert when they have gone.
    QueueMainThreadCall([text, key] {
        if (const std::shared_ptr<const AlertBoxShower> shower = Shower())
            ShowAlertBox(*shower, text, key);
        else
            PostAlert(text);
    });
}

void TrimEmptyGraphPoints(std::vector<double>& y, std::vector<double>* x, double empty) {
    size_t lead = 0;
    while (lead < y.size() && y[lead] == empty)
        ++lead;
    y.erase(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(lead));
    if (x) x->erase(x->begin(), x->begin() + static_cast<std::ptrdiff_t>(std::min(lead, x->size())));
    size_t end = y.size();
    while (end > 0 && y[end - 1] == empty)
        --end;
    if (end < y.size()) {
        y.resize(end);
        if (x && x->size() > end) x->resize(end);
    }
    for (double& value : y)
        if (value == empty) value = GetNaN();
    if (x)
        for (double& value : *x)
            if (value != empty) value = DateToTime(value);
}
