#pragma once
// The page view's painting: the square memory surfaces, the refresh thread that repaints
// the view at the shown pages' interval, the repaint requests, and the paint pipeline
// that composes the shown pages, "OnPostDraw", the selection frame and the rubber band.
// GUI thread, but for the refresh thread's cycle and the deferred background draws, which
// reach only the shared state (never the widget) and the composed background surface
// under the page paint lock.
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pages/kv_dc.h"
#include "pages/surface_memory.h"
#include "pages/ui/control_view.h"
#include "platform/thread.h"

class CControlViewInput;
class CSectionLock;

class CControlViewPainter {
public:
    using ERefresh = CControlView::ERefresh;

    // Makes the state the view shares with its threads and makes the view the current
    // page view; the refresh thread is started apart (StartRefreshThread).
    CControlViewPainter(CControlView& view, CControlDoc& document, CControlViewInput& input);
    ~CControlViewPainter();
    CControlViewPainter(const CControlViewPainter&) = delete;
    CControlViewPainter& operator=(const CControlViewPainter&) = delete;

    // --- The refresh thread ------------------------------------------------------------
    // The window exists: the thread starts at the interval given.
    void StartRefreshThread(uint32_t interval);
    // The window is going: the thread is told to stop and waited for.
    void StopRefreshThread();
    // The view is no longer the current page view, and no background draw still queued on
    // the page idle worker outlives it.
    void Retire();
    ERefresh RefreshCycle(double& lastBackground);
    uint32_t RefreshSleep() const;
    uint32_t RefreshInterval() const;
    uint64_t RefreshCycleCount() const;

    // --- Repaint requests (GUI thread) -------------------------------------------------
    // The page rectangle (in page units) is repainted where it shows.
    void Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RequestRedraw();
    void RequestFullRedraw();
    // The refresh thread takes the new interval at once; the view redraws.
    void PagesShown(uint32_t refreshInterval);
    // The scroll positions and client size, for the idle worker.
    void PublishGeometry();
    // A page refresh of the view's rectangle: composed now, and only the pixels that
    // changed reach the screen (nothing when none did).
    void RepaintChanged(const QRect& rect);

    // --- Drawing -------------------------------------------------------------------------
    // The paint pipeline for the rectangle, on the composition surface or on `target` (an
    // image of the same coordinates); dropped (false) by the paint throttle.
    bool DrawPage(const QRect& clip, QImage* target = nullptr);
    // A paint event's region: composed (a failure is reported after the paint) and
    // copied to the screen; what a page refresh composed just before is only copied.
    void Paint(const QRegion& region);
    const QImage& CompositionSurface() const { return m_composition.Image(); }
    int SurfaceSide() const;
    uint64_t ComposedPaintCount() const { return m_composedPaints; }
    bool IsDrawing() const { return m_drawing; }

    // The background draws queued on the page idle worker (idle worker thread).
    static void DrawQueuedBackground(uintptr_t view, const std::atomic<int32_t>* cancel, bool full);
    static CSectionLock& PaintLock();
    static void SetClock(CControlView::ClockFunction clock);
    static void SetScreenSize(QSize size);

private:
    // What a refresh must compose again besides the components: everything the page
    // shows whole (colour, zoom, scroll positions, view size).
    struct SRefreshFrame {
        uint32_t color = 0;
        double zoom = 0;
        int scrollX = 0, scrollY = 0;
        QSize client;
        bool operator==(const SRefreshFrame&) const = default;
    };
    SRefreshFrame CurrentRefreshFrame() const;
    // The viewport's part of the composition surface: where a refresh works.
    QRect ShownArea() const;
    // What a refresh fills with the page colour (or the composed background) before the
    // components draw: where the last draws reached (components since moved, changed or
    // deleted) and where the composed background was drawn on. (The whole shown area is
    // filled while the refresh surface holds anything else outside them.) None when the
    // whole must be painted: before the first paint, after the frame changed, or while a
    // selection or the rubber band is drawn.
    std::optional<QRect> RefreshArea() const;
    // The paint pipeline for the rectangle, without the paint throttle. It notes in
    // m_drawn what the page drawing reached, wherever that is.
    void Compose(const QRect& clip, QImage* target = nullptr);
    // DrawPage (or Compose, not throttled), with a failure reported after the paint;
    // false when nothing was composed.
    bool ComposeAndReport(const QRect& area, bool throttled, QImage* target = nullptr);
    void CreateSurfaces();
    void DrawSelectionFrame(CkvDC& dc);

    CControlView& m_view;
    CControlDoc& m_document;
    // The selection frame and the rubber band are the input's; the paint draws them.
    CControlViewInput& m_input;
    std::shared_ptr<CControlView::SShared> m_shared;

    // The composition surface (GUI thread) and its wrapper, attached during a paint.
    CWhiteSurface m_composition;
    CkvDC m_compositionDC;
    bool m_drawing = false;
    uint64_t m_composedPaints = 0;

    // What the last composition's page drawing reached (view pixels), and the part of the
    // composed background it copied.
    CRect m_drawn;
    QRect m_backgroundCopied;
    // The page refresh's state: the area where the composition and the refresh surface
    // may show anything but the page colour (all that refreshes and paints drew and
    // copied since the frame was set), under which frame, the surface it composes on (the
    // composition surface's coordinates, as large as the shown area; the page colour
    // outside that area once filled) with the painter kept begun on it, until the paint
    // that shows it the region it composed and found changed (the paint only copies
    // that), and the compare's working memory.
    QRect m_refreshArea;
    SRefreshFrame m_refreshFrame;
    bool m_refreshFrameValid = false;
    QImage m_refreshSurface;
    bool m_refreshSurfaceFilled = false;
    CKeptPainter m_refreshPainter;
    QRegion m_refreshed;
    // Where the composition surface holds pixels the screen does not show: a paint of a
    // region composes the page, whose drawing may reach outside the region, but copies
    // only the region. The next refresh shows these whether or not they changed again.
    QRegion m_unshown;
    std::vector<char> m_differs;
    std::vector<QRect> m_changedRuns;

    CThreadHandle m_refreshThread;

    // Where the threads' repaint requests arrive (GUI thread).
    class CRepaintReceiver;
    std::unique_ptr<CRepaintReceiver> m_repaintReceiver;
};
