#pragma once
// What the page view shares with the threads that serve it (the refresh thread and the
// page idle worker): they hold it by shared ownership and never touch the widget; they
// ask the GUI thread for repaints through an event to the painter's receiver.
#include <QImage>
#include <QObject>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "pages/kv_dc.h"
#include "pages/surface_memory.h"
#include "pages/ui/control_view.h"

struct CControlView::SShared {
    // The repaints the threads ask of the GUI thread: one event at a time is posted to the
    // painter's receiver, and what is asked for until it runs joins it.
    // The event is posted under the receiver lock, which the GUI thread takes only when
    // the painter goes, so that the woken GUI thread does not wait for the poster.
    std::mutex receiverLock; // guards repaintReceiver
    QObject* repaintReceiver = nullptr; // null once the painter goes
    std::mutex repaintLock; // guards the three below
    bool repaintPosted = false;
    bool repaintViewport = false; // the viewport's rectangle, as it is when the repaint runs
    QRect repaintRect;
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
    std::atomic<bool> surfacesCreated{false};
    std::atomic<int> surfaceSide{0};
    // What the idle worker knows of a background surface's pixels: the client rectangle
    // last filled whole with the page colour, and the part of it drawn on since. A
    // background draw under the same colour and within that rectangle fills only the part
    // drawn on.
    struct SFilled {
        bool valid = false;
        uint32_t color = 0;
        QRect client;
        QRect drawn;
    };
    // The two surfaces of the deferred drawing mode, each with what is known of its pixels
    // and the painter kept begun on it between draws (declared after the surface: it ends
    // first). They are mapped at their side when first used (DeferredSurface), so that a
    // program that never draws a 2D graph never pays for them, and are kept from then on;
    // their rows turn white as the view comes to show them. One is the composed
    // background, read by the paint under the page paint lock; the idle worker draws on
    // the other, and the two change places under that lock once it is drawn.
    struct SBackground {
        CWhiteSurface surface;
        SFilled filled;
        CKeptPainter painter;
    };
    SBackground backgrounds[2];
    std::atomic<int> composedIndex{0}; // changed under the page paint lock
    SBackground& Composed() { return backgrounds[composedIndex.load()]; }
    SBackground& Drawn() { return backgrounds[1 - composedIndex.load()]; }
};

namespace control_view_detail {
// Asks the GUI thread for a page refresh (RepaintChanged) of `rect`, or of the viewport's
// rectangle when none is given (any thread). Allocates nothing once warm.
void PostRepaintChanged(CControlView::SShared& shared, std::optional<QRect> rect);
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
