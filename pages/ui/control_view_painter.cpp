// The page view's painting: the shared state and the refresh thread, the repaint requests,
// the paint pipeline, its memory surfaces and the background draws of the deferred drawing
// mode.
#include "pages/ui/control_view_painter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <mutex>

#include "core/alert.h"
#include "core/clock.h"
#include "core/registry_settings.h"
#include "core/section_lock.h"
#include "core/thread_services.h"
#include "platform/critical_section.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "pages/draw_targets.h"
#include "pages/page_capture.h"
#include "pages/surface_memory.h"
#include "pages/ui/control_view_input.h"
#include "pages/ui/control_view_shared.h"
#include "scripting/variable_list.h"

namespace control_view_detail {

namespace {
std::atomic<CControlView::ClockFunction> g_clock{nullptr};
QSize g_screenForTesting; // GUI thread
std::mutex g_currentLock; // guards g_current
std::shared_ptr<CControlView::SShared> g_current;
std::atomic<bool> g_destroyed{false};

void SetCurrentView(std::shared_ptr<CControlView::SShared> shared) {
    std::lock_guard guard(g_currentLock);
    g_current = std::move(shared);
}
} // namespace

void PostToView(const std::shared_ptr<CControlView::SShared>& shared, std::function<void(CControlView&)> work) {
    QPointer<CControlView> view = shared->view;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [view, work = std::move(work)] {
            if (view) work(*view);
        },
        Qt::QueuedConnection);
}

std::shared_ptr<CControlView::SShared> CurrentView() {
    std::lock_guard guard(g_currentLock);
    return g_current;
}

bool IsViewDestroyed() {
    return g_destroyed.load();
}

double ViewClock() {
    const CControlView::ClockFunction clock = g_clock.load();
    return clock ? clock() : GetClockTime();
}

QImage& DeferredSurface(QImage& surface, int side) {
    if (surface.isNull() && side > 0) {
        surface = MakeLargeSurface(side, side);
        surface.fill(Qt::white);
    }
    return surface;
}

void FillWithPageColor(CDC& dc, const CRect& rect, uint32_t color) {
    if (color == 0xFFFFFF) {
        dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), WHITENESS);
        return;
    }
    CBrush brush(color);
    CBrush* old = dc.SelectObject(&brush);
    dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATCOPY);
    dc.SelectObject(old);
}

double RunPageEvent(CControlDoc& document, const char* name, CVariableList& variables) {
    CValue result;
    document.GetConnectionList().RunEvent(name, &variables, &result);
    return result.GetNumber();
}

QSize ScreenSizeForSurfaces() {
    if (g_screenForTesting.isValid()) return g_screenForTesting;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(0, 0);
}

} // namespace control_view_detail

using namespace control_view_detail;

namespace {

constexpr const char* kUnknownError = "Unknown Error, save you document under a different name before proceeding: in ";

// The program clock's value at the last paint that was not dropped (GUI thread).
double g_lastPaintTime = 0;

// The variable list of a drawing event: "DC" names the drawing target, declared once.
CVariableList& DrawEventVariables(CVariableList& list, double target) {
    list.DeclareVariable("DC", 0, 0, 0);
    CValue value;
    value.SetNumber(target);
    list.SetVariableByName("DC", value, nullptr, 1);
    return list;
}

// Copies the rectangle of one image into another at the same place, as one block.
void CopyBlock(QImage& target, const QImage& source, const QRect& rect) {
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(rect.topLeft(), source, rect);
}

// One cycle of the refresh thread; it reads the shared state only, never the widget.
CControlView::ERefresh RunRefreshCycle(const std::shared_ptr<CControlView::SShared>& shared,
                                       double& lastBackground) {
    using ERefresh = CControlView::ERefresh;
    shared->refreshCycles.fetch_add(1);
    if (shared->refreshInterval.load() == 0 || !shared->windowExists.load() || IsAcquireMode())
        return ERefresh::Nothing;
    if (IsPageViewUpdateDelayed()) return ERefresh::Nothing;
    const double now = ViewClock();
    if (lastBackground == 0) {
        lastBackground = now;
        return ERefresh::FirstCycle;
    }
    const bool background = now - lastBackground >= 0.1;
    if (background && IsDeferredPageDrawing()) {
        shared->document->GetIdler(1).Queue(&CControlView::DrawBackground, shared->owner);
    } else {
        // In the deferred drawing mode this repaints the foreground over the existing
        // background.
        PostToView(shared, [](CControlView& view) { view.viewport()->update(); });
    }
    if (!background) return ERefresh::Foreground;
    lastBackground = now;
    return ERefresh::Background;
}

// How long the refresh thread sleeps after a cycle: the shown pages' interval, or, when
// they refresh at no interval, until a page is shown with one (PagesShown wakes it) or the
// thread is stopped; a cycle at no interval would repaint nothing.
uint32_t RefreshSleepFor(uint32_t interval) {
    return interval != 0 ? interval : kInfinite;
}

// The refresh thread: it only posts repaints and queues idle-worker calls.
uint32_t RefreshThread(const std::shared_ptr<CControlView::SShared>& shared) {
    try {
        double lastBackground = 0;
        while (shared->runRefresh.load()) {
            try {
                RunRefreshCycle(shared, lastBackground);
            } catch (...) {
                PostAlert(std::string(kUnknownError) + "paint thread loop.  Loop still running.");
            }
            SleepAlertable(RefreshSleepFor(shared->refreshInterval.load()));
        }
    } catch (...) {
        PostAlert(std::string(kUnknownError) + "Paint Thread.  Thread stopped.");
    }
    return 0;
}

} // namespace

CControlViewPainter::CControlViewPainter(CControlView& view, CControlDoc& document, CControlViewInput& input)
    : m_view(view), m_document(document), m_input(input), m_shared(std::make_shared<CControlView::SShared>()) {
    m_shared->view = &view;
    m_shared->owner = reinterpret_cast<uintptr_t>(&view);
    m_shared->document = &document;
    SetCurrentView(m_shared);
    g_destroyed.store(false);
}

CControlViewPainter::~CControlViewPainter() = default;

void CControlViewPainter::SetClock(CControlView::ClockFunction clock) {
    g_clock.store(clock);
    g_lastPaintTime = 0;
}

void CControlViewPainter::SetScreenSize(QSize size) {
    g_screenForTesting = size;
}

CSectionLock& CControlViewPainter::PaintLock() {
    static CSectionLock* lock = [] {
        auto* made = new CSectionLock; // lives as long as the program: threads may hold it at exit
        made->SetName("CControlView::PaintLock");
        return made;
    }();
    return *lock;
}

// --- The refresh thread ----------------------------------------------------------------------

void CControlViewPainter::StartRefreshThread(uint32_t interval) {
    m_shared->windowExists.store(true);
    m_shared->refreshInterval.store(interval);
    m_shared->runRefresh.store(1);
    std::shared_ptr<CControlView::SShared> shared = m_shared;
    auto thread = CWorkerThread::Create([shared] { return RefreshThread(shared); },
                                        THREAD_PRIORITY_NORMAL, true);
    m_refreshThread.Set(thread);
    thread->Resume();
}

void CControlViewPainter::StopRefreshThread() {
    m_shared->windowExists.store(false);
    m_shared->runRefresh.store(0);
    StopThreadWithApc(m_refreshThread, 5000);
    m_refreshThread.Clear();
}

void CControlViewPainter::Retire() {
    if (CurrentView() == m_shared) {
        SetCurrentView(nullptr);
        SetPageViewSurfaceSide(0);
    }
    g_destroyed.store(true);
    // No background draw still queued may outlive the view: the page idle worker's queue
    // is thrown away (a running call finishes first).
    CIdlersRestarted restarted({&m_document.GetIdler(1)});
}

CControlViewPainter::ERefresh CControlViewPainter::RefreshCycle(double& lastBackground) {
    return RunRefreshCycle(m_shared, lastBackground);
}

uint32_t CControlViewPainter::RefreshSleep() const {
    return RefreshSleepFor(m_shared->refreshInterval.load());
}

uint32_t CControlViewPainter::RefreshInterval() const {
    return m_shared->refreshInterval.load();
}

uint64_t CControlViewPainter::RefreshCycleCount() const {
    return m_shared->refreshCycles.load();
}

// --- Repaint requests ----------------------------------------------------------------------

void CControlViewPainter::Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (IsPageViewUpdateDelayed()) return;
    // Page pixels: the foreground is drawn at the page scaling and offset by the scroll
    // positions.
    const double zoom = m_document.m_dPageScaling;
    const QRect page(QPoint(static_cast<int>(left * zoom), static_cast<int>(top * zoom)),
                     QPoint(static_cast<int>(right * zoom) + 1, static_cast<int>(bottom * zoom) + 1));
    m_view.viewport()->update(
        page.translated(-m_view.horizontalScrollBar()->value(), -m_view.verticalScrollBar()->value()));
}

void CControlViewPainter::RequestRedraw() {
    if (IsPageViewUpdateDelayed()) return;
    if (IsDeferredPageDrawing()) {
        m_document.GetIdler(1).Queue(&CControlView::DrawBackground, m_shared->owner);
        return;
    }
    m_view.viewport()->update();
}

void CControlViewPainter::RequestFullRedraw() {
    if (IsPageViewUpdateDelayed()) return;
    if (IsDeferredPageDrawing()) {
        CIdler& idler = m_document.GetIdler(1);
        idler.Cancel(&CControlView::DrawBackground, m_shared->owner);
        idler.Queue(&CControlView::DrawFullBackground, m_shared->owner);
        return;
    }
    m_view.viewport()->update();
}

void CControlViewPainter::PagesShown(uint32_t refreshInterval) {
    m_shared->refreshInterval.store(refreshInterval);
    // The refresh thread may sleep for the old interval: it starts over with the new one.
    if (auto thread = m_refreshThread.Get()) QueueApc(*thread, NoOpApc, 0);
    RequestRedraw();
    RequestFullRedraw();
}

void CControlViewPainter::PublishGeometry() {
    m_shared->scrollX.store(m_view.horizontalScrollBar()->value());
    m_shared->scrollY.store(m_view.verticalScrollBar()->value());
    m_shared->clientWidth.store(m_view.viewport()->width());
    m_shared->clientHeight.store(m_view.viewport()->height());
}

// --- Drawing -------------------------------------------------------------------------------

int CControlViewPainter::SurfaceSide() const {
    return m_shared->surfacesCreated.load() ? m_composition.width() : 0;
}

void CControlViewPainter::CreateSurfaces() {
    int side = 0;
    const int setting = GetRegistryNumber("ScreenRes", 0, "");
    if (setting >= 400) {
        side = setting;
    } else {
        const QSize screen = ScreenSizeForSurfaces();
        side = std::max(screen.width(), screen.height());
    }
    // A view larger than the display (a virtual screen) still paints whole.
    side = std::max({side, m_view.width(), m_view.height(), 1});
    m_composition = MakeLargeSurface(side, side);
    m_composition.fill(Qt::white);
    PublishGeometry();
    m_shared->surfaceSide.store(side);
    m_shared->surfacesCreated.store(true);
    // Captures of pages draw on a surface of the same side.
    SetPageViewSurfaceSide(side);
}

bool CControlViewPainter::DrawPage(const QRect& clip) {
    const double now = ViewClock();
    const double since = now - g_lastPaintTime;
    // A clock that went backwards does not drop the paint.
    if (since > 0 && since < 0.03) return false;
    g_lastPaintTime = now;

    m_drawing = true;
    struct SDrawingScope {
        CControlViewPainter& painter;
        ~SDrawingScope() {
            painter.m_compositionDC.Detach();
            painter.m_drawing = false;
        }
    } scope{*this};

    if (!m_shared->surfacesCreated.load()) CreateSurfaces();
    const QRect area = clip & m_composition.rect();
    const CRect rect(area.left(), area.top(), area.right() + 1, area.bottom() + 1);

    CkvDC& dc = m_compositionDC;
    dc.Attach(&m_composition);
    dc.m_dZoom = m_document.m_dPageScaling;
    dc.m_rect = rect;
    dc.m_pPaintWindow = m_view.viewport();
    const int h = m_view.horizontalScrollBar()->value(), v = m_view.verticalScrollBar()->value();

    if (IsDeferredPageDrawing()) {
        dc.Detach();
        {
            CSingleLock lock(&PaintLock(), true);
            CopyBlock(m_composition, DeferredSurface(m_shared->composed, m_shared->surfaceSide.load()), area);
        }
        dc.Attach(&m_composition);
    } else {
        FillWithPageColor(dc, rect, m_document.GetPageColor());
        dc.SetBkMode(TRANSPARENT);
        dc.SetViewportOrg(-h, -v);
        int32_t cancel = 0;
        m_document.DrawShownPagesPost(dc, &cancel);
        dc.SetViewportOrg(0, 0);
    }

    dc.SetViewportOrg(-h, -v);
    m_document.DrawShownPages(dc);
    dc.SetViewportOrg(0, 0);

    {
        // The variables of "OnPostDraw", declared once for the program; "DC" is the id under
        // which scripts may paint on the composition surface during the event.
        static CVariableList postDrawVariables(CVariableList::kOwnVariables);
        CActiveDrawTarget target(dc);
        RunPageEvent(m_document, "OnPostDraw", DrawEventVariables(postDrawVariables, target.Id()));
    }

    DrawSelectionFrame(dc);

    if (m_input.IsRubberBandActive()) {
        CRect band = m_input.RubberBand();
        band.NormalizeRect();
        CBrush black(0x000000);
        dc.FrameRect(band, &black);
    }
    ++m_composedPaints;
    return true;
}

void CControlViewPainter::DrawSelectionFrame(CkvDC& dc) {
    CComponentTracker& tracker = m_input.Tracker();
    if (m_document.GetSelection().IsEmpty()) {
        tracker.m_rect = CRect();
        return;
    }
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (!m_document.GetSelectionBounds(left, top, right, bottom)) return;
    tracker.m_rect = CRect(left, top, right, bottom);
    // A selection that is one group has a dotted frame, any other a hatched one.
    tracker.m_nStyle = m_document.IsSingleGroupSelected()
                           ? CTrackerFrame::kDottedLine | CTrackerFrame::kResizeOutside
                           : CTrackerFrame::kHatchedBorder | CTrackerFrame::kResizeOutside;
    if (QPainter* painter = dc.GetPainter()) {
        painter->save();
        tracker.Draw(*painter);
        painter->restore();
    }
}

void CControlViewPainter::Paint(const QRect& area) {
    try {
        DrawPage(area);
    } catch (...) {
        m_drawing = false;
        const std::string text = std::string(kUnknownError) + "draw";
        // Not from inside the paint: the box runs a loop of its own.
        QMetaObject::invokeMethod(&m_view, [text] { AlertMessageBox(text, "", 0); }, Qt::QueuedConnection);
    }
    QPainter painter(m_view.viewport());
    if (!m_composition.isNull()) painter.drawImage(area.topLeft(), m_composition, area & m_composition.rect());
    CMainFrame* frame = nullptr;
    if (GetMainFrame(frame)) RefreshSafeModeIndicator();
}

// --- The deferred drawing mode ------------------------------------------------------------

void CControlViewPainter::DrawQueuedBackground(uintptr_t view, const std::atomic<int32_t>* cancel, bool full) {
    if (IsViewDestroyed() || !IsDeferredPageDrawing()) return;
    const std::shared_ptr<CControlView::SShared> shared = CurrentView();
    if (!shared || shared->owner != view || !shared->surfacesCreated.load()) return;

    const int h = shared->scrollX.load(), v = shared->scrollY.load();
    const CRect client(0, 0, shared->clientWidth.load(), shared->clientHeight.load());
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    const int side = shared->surfaceSide.load();
    CDC background;
    background.Attach(&DeferredSurface(shared->background, side));
    FillWithPageColor(background, client, document->GetPageColor());
    if (IsViewDestroyed()) return;
    if (!full) background.SetBkMode(TRANSPARENT);

    // Each of the two calls has its own variable list, used on the idle worker only.
    static CVariableList preDrawVariables(CVariableList::kOwnVariables);
    static CVariableList fullPreDrawVariables(CVariableList::kOwnVariables);
    {
        CActiveDrawTarget target(background);
        RunPageEvent(*document, "OnPreDraw",
                     DrawEventVariables(full ? fullPreDrawVariables : preDrawVariables, target.Id()));
    }

    background.SetViewportOrg(-h, -v);
    // The components watch a plain flag; a cancel that arrives while they draw is seen by
    // the next background draw.
    int32_t stop = cancel ? cancel->load() : 0;
    if (full)
        document->DrawShownPagesPre(background, &stop);
    else
        document->DrawShownPagesPost(background, &stop);
    background.SetViewportOrg(0, 0);
    background.Detach();

    if (IsViewDestroyed()) return;
    {
        CSingleLock lock(&PaintLock(), true);
        if (IsViewDestroyed()) return;
        // The drawn background becomes the composed one and the old composed surface the
        // next draw's, which fills its client area first: the paint reads only the client
        // area, so a swap shows what a copy would, and the lock is held for no time.
        DeferredSurface(shared->composed, side);
        std::swap(shared->composed, shared->background);
    }
    if (IsViewDestroyed()) return;
    PostToView(shared, [client](CControlView& target) {
        target.viewport()->update(QRect(client.left, client.top, client.Width(), client.Height()));
    });
}
