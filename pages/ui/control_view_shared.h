#pragma once
// What the page view shares with the threads that serve it (the refresh thread and the
// page idle worker): they hold it by shared ownership and never touch the widget, which
// only the GUI thread reaches through the guarded pointer.
#include <QImage>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "pages/surface_memory.h"
#include "pages/ui/control_view.h"

struct CControlView::SShared {
    // Dereferenced on the GUI thread only.
    QPointer<CControlView> view;
    // The view's address: the argument of its idle-worker calls.
    uintptr_t owner = 0;
    CControlDoc* document = nullptr;

    std::atomic<int32_t> runRefresh{0};
    std::atomic<uint32_t> refreshInterval{1000};
    std::atomic<bool> windowExists{false};
    std::atomic<uint64_t> refreshCycles{0};

    // The view's scroll positions and client size, for the idle worker.
    std::atomic<int32_t> scrollX{0}, scrollY{0}, clientWidth{0}, clientHeight{0};

    // Set once the first paint has sized the surfaces; the side never changes afterwards.
    // The two surfaces of the deferred drawing mode are mapped at their side when first
    // used (DeferredSurface), so that a program that never draws a 2D graph never pays for
    // them, and are kept from then on; their rows turn white as the view comes to show
    // them. The background surface belongs to the idle worker; the composed background
    // surface is read by the paint under the page paint lock, under which a drawn
    // background and it change places.
    std::atomic<bool> surfacesCreated{false};
    std::atomic<int> surfaceSide{0};
    CWhiteSurface background;
    CWhiteSurface composed;
};

namespace control_view_detail {
// Runs `work` on the GUI thread later, with the view when it still exists (any thread).
void PostToView(const std::shared_ptr<CControlView::SShared>& shared, std::function<void(CControlView&)> work);
// The clock of the paint throttle and the refresh thread, in seconds.
double ViewClock();
// The shared state of the view that is the current page view, or null (any thread).
std::shared_ptr<CControlView::SShared> CurrentView();
bool IsViewDestroyed();
// The surface of the deferred drawing mode, mapped at the surfaces' side on its first use,
// with its first `rows` rows white (by its owner: the idle worker for the background, and
// under the page paint lock for the composed background).
QImage& DeferredSurface(CWhiteSurface& surface, int side, int rows);
// Fills the rectangle with the page colour: white as WHITENESS, another colour with a
// solid brush.
void FillWithPageColor(CDC& dc, const CRect& rect, uint32_t color);
// Runs a page event with its variables; the event's result as a number (0 without one).
double RunPageEvent(CControlDoc& document, const char* name, CVariableList& variables);
} // namespace control_view_detail
