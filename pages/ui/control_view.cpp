#include "pages/ui/control_view.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTimer>
#include <mutex>

#include "core/alert.h"
#include "core/command_line.h"
#include "core/thread_services.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/page.h"
#include "pages/page_capture.h"
#include "pages/ui/control_view_shared.h"
#include "shell/control_app.h"

namespace control_view_detail {

namespace {
std::mutex g_currentLock; // guards g_current
std::shared_ptr<CControlView::SShared> g_current;
std::atomic<bool> g_destroyed{false};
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

void SetCurrentView(std::shared_ptr<CControlView::SShared> shared) {
    std::lock_guard guard(g_currentLock);
    g_current = std::move(shared);
}

void MarkViewDestroyed(bool destroyed) {
    g_destroyed.store(destroyed);
}

} // namespace control_view_detail

using namespace control_view_detail;

namespace {

constexpr const char* kUnknownError = "Unknown Error, save you document under a different name before proceeding: in ";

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
            const uint32_t interval = shared->refreshInterval.load();
            SleepAlertable(interval != 0 ? interval : 200);
        }
    } catch (...) {
        PostAlert(std::string(kUnknownError) + "Paint Thread.  Thread stopped.");
    }
    return 0;
}

// The interval of the pages the document already shows, by the rule that showing them
// sets: the smallest page interval, at least 20 ms. Without shown pages, 1000 ms.
uint32_t ShownPagesInterval(const CControlDoc& document) {
    const std::vector<CPage*> shown = document.GetShownPages();
    if (shown.empty()) return 1000;
    uint32_t interval = 10000;
    for (const CPage* page : shown) interval = std::min(interval, page->m_nInterval);
    return interval >= 1 && interval <= 19 ? 20 : interval;
}

} // namespace

CControlView::CControlView(CControlDoc& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document), m_shared(std::make_shared<SShared>()) {
    setObjectName("CControlView");
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_shared->view = this;
    m_shared->owner = reinterpret_cast<uintptr_t>(this);
    m_shared->document = &document;
    SetCurrentView(m_shared);
    MarkViewDestroyed(false);
    SetControlView(this);
    ResetPageViewUpdateDelayed();
    SetPageViewRequestHandler([this](EPageViewRequest request, int32_t left, int32_t top, int32_t right,
                                     int32_t bottom) {
        OnPageViewRequest(static_cast<int>(request), left, top, right, bottom);
    });

    BuildCommands();
    document.SetPageMenuHandler([this](CControlDoc::EPageMenu menu, int32_t screenX, int32_t screenY) {
        // The menu key's point (-1, -1) opens the menu where it was asked for.
        const QPoint at = screenX < 0 ? m_contextPoint : QPoint(screenX, screenY);
        return ShowContextMenu(menu == CControlDoc::EPageMenu::Component, at.x(), at.y());
    });

    m_tracker.SetView(&document, [this](const CRect& rect) {
        RequestFullRedraw();
        viewport()->update(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
    });

    // Window creation: the refresh thread starts at 1000 ms until pages are shown. Pages
    // the document showed before the view existed (the document opened at start-up) found
    // no view to tell their interval: the view takes it from them.
    m_shared->windowExists.store(true);
    m_shared->refreshInterval.store(ShownPagesInterval(document));
    StartRefreshThread();
}

CControlView::~CControlView() {
    m_shared->windowExists.store(false);
    StopRefreshThread();
    CControlView* registered = nullptr;
    if (GetControlView(registered) && registered == this) {
        SetControlView(nullptr);
        SetPageViewRequestHandler({});
        m_document.SetPageMenuHandler({});
    }
    if (CurrentView() == m_shared) {
        SetCurrentView(nullptr);
        SetPageViewSurfaceSide(0);
    }
    MarkViewDestroyed(true);
    // No background draw still queued may outlive the view: the page idle worker's queue
    // is thrown away (a running call finishes first).
    CIdlersRestarted restarted({&m_document.GetIdler(1)});
}

// --- The refresh thread ----------------------------------------------------------------------

void CControlView::StartRefreshThread() {
    m_shared->runRefresh.store(1);
    std::shared_ptr<SShared> shared = m_shared;
    auto thread = CWorkerThread::Create([shared] { return RefreshThread(shared); },
                                        THREAD_PRIORITY_NORMAL, true);
    m_refreshThread.Set(thread);
    thread->Resume();
}

void CControlView::StopRefreshThread() {
    m_shared->runRefresh.store(0);
    StopThreadWithApc(m_refreshThread, 5000);
    m_refreshThread.Clear();
}

CControlView::ERefresh CControlView::RefreshCycle(double& lastBackground) {
    return RunRefreshCycle(m_shared, lastBackground);
}

uint32_t CControlView::RefreshSleep() const {
    const uint32_t interval = m_shared->refreshInterval.load();
    return interval != 0 ? interval : 200;
}

uint32_t CControlView::RefreshInterval() const {
    return m_shared->refreshInterval.load();
}

uint64_t CControlView::RefreshCycleCount() const {
    return m_shared->refreshCycles.load();
}

// --- Requests ----------------------------------------------------------------------------------

void CControlView::OnPageViewRequest(int request, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    switch (static_cast<EPageViewRequest>(request)) {
    case EPageViewRequest::Invalidate: {
        if (IsPageViewUpdateDelayed()) return;
        // Page pixels: the foreground is drawn at the page scaling and offset by the
        // scroll positions.
        const double zoom = m_document.m_dPageScaling;
        const QRect page(QPoint(static_cast<int>(left * zoom), static_cast<int>(top * zoom)),
                         QPoint(static_cast<int>(right * zoom) + 1, static_cast<int>(bottom * zoom) + 1));
        viewport()->update(page.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()));
        return;
    }
    case EPageViewRequest::Redraw:
        RequestRedraw();
        return;
    case EPageViewRequest::FullRedraw:
        RequestFullRedraw();
        return;
    case EPageViewRequest::HideScrollBars:
        HideScrollBars();
        return;
    case EPageViewRequest::PagesShown:
        PagesShown(static_cast<uint32_t>(left));
        return;
    }
}

void CControlView::RequestRedraw() {
    if (IsPageViewUpdateDelayed()) return;
    if (IsDeferredPageDrawing()) {
        m_document.GetIdler(1).Queue(&CControlView::DrawBackground, m_shared->owner);
        return;
    }
    viewport()->update();
}

void CControlView::RequestFullRedraw() {
    if (IsPageViewUpdateDelayed()) return;
    if (IsDeferredPageDrawing()) {
        CIdler& idler = m_document.GetIdler(1);
        idler.Cancel(&CControlView::DrawBackground, m_shared->owner);
        idler.Queue(&CControlView::DrawFullBackground, m_shared->owner);
        return;
    }
    viewport()->update();
}

void CControlView::UpdatePageExtent() {
    if (!m_document.GetSelection().IsEmpty()) SetTrackerToSelection();
    viewport()->update();
}

void CControlView::PagesShown(uint32_t refreshInterval) {
    m_shared->refreshInterval.store(refreshInterval);
    // The refresh thread may sleep for the old interval: it starts over with the new one.
    if (auto thread = m_refreshThread.Get()) QueueApc(*thread, NoOpApc, 0);
    RequestRedraw();
    RequestFullRedraw();
    setFocus();
}

void CControlView::HideScrollBars() {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CControlView::scrollContentsBy(int, int) {
    PublishGeometry();
    viewport()->update();
}

// --- Mode ------------------------------------------------------------------------------------

void CControlView::SetMode(int mode) {
    CMainFrame* frame = nullptr;
    if (IsRuntimeMode() || !GetMainFrame(frame)) return;
    if (mode != kRunMode && mode != kEditMode) return;
    if (mode == m_mode) return;
    m_mode = mode;
    viewport()->update();
}

void CControlView::ToggleEditMode() {
    SetMode(m_mode == kEditMode ? kRunMode : kEditMode);
}

// --- Timer 126 -------------------------------------------------------------------------------

void CControlView::SetAutoPersistPeriod(int ms) {
    if (ms <= 0) {
        if (m_autoPersist) m_autoPersist->stop();
        return;
    }
    if (!m_autoPersist) {
        m_autoPersist = new QTimer(this);
        m_autoPersist->setObjectName(QString::number(kAutoSaveTimer));
        connect(m_autoPersist, &QTimer::timeout, this, [this] { OnAutoSaveTimer(); });
    }
    m_autoPersist->start(ms);
}

int CControlView::AutoPersistPeriod() const {
    return m_autoPersist && m_autoPersist->isActive() ? m_autoPersist->interval() : 0;
}

void CControlView::Tick(int timerId) {
    if (timerId == kAutoSaveTimer) OnAutoSaveTimer();
}

void CControlView::OnAutoSaveTimer() {
    try {
        CMainFrame* frame = nullptr;
        if (!GetMainFrame(frame)) return;
        if (m_document.m_nAutoPersist == 0) return;
        OnSaveWithHistory(*frame, false);
    } catch (...) {
        PostAlert(std::string(kUnknownError) + "timer");
    }
}
