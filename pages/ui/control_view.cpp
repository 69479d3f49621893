/*
 * Connects the page view to the rest of the program and hands nearly all work to its input,
 * painter and command parts. Qt events and page requests arrive here and go on to the part in
 * charge; the view itself decides only the display mode, the automatic save timer and which cursor
 * an id stands for. Order matters at both ends of its life: the refresh thread is started last in
 * the constructor and stopped first in the destructor, and the handlers that capture the view are
 * withdrawn before its parts are destroyed.
 */
#include "pages/ui/control_view.h"
#include "pages/ui/resource_pictures.h"

#include <QCursor>
#include <QDropEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <map>
#include <mutex>

#include "core/alert.h"
#include "core/command_line.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/component.h"
#include "pages/page.h"
#include "pages/page_capture.h"
#include "pages/ui/control_view_commands.h"
#include "pages/ui/control_view_input.h"
#include "pages/ui/control_view_painter.h"
#include "shell/control_app.h"
#include "shell/control_id.h"

namespace {

constexpr const char* kUnknownError = "Unknown Error, save you document under a different name before proceeding: in ";

// The interval of the pages the document already shows, by the rule that showing them
// sets: the smallest page interval, at least 20 ms. Without shown pages, 1000 ms.
uint32_t ShownPagesInterval(const CControlDoc& document) {
    const std::vector<CPage*> shown = document.GetShownPages();
    if (shown.empty()) return 1000;
    // The starting value is also the upper limit: pages that all ask for more than 10000 ms still
    // give 10000.
    uint32_t interval = 10000;
    for (const CPage* page : shown) interval = std::min(interval, page->m_nInterval);
    // Intervals of 50 and 200 give 50, and 5 is raised to 20. An interval of 0 is not raised but
    // returned as 0, the case of pages without a refresh interval.
    return interval >= 1 && interval <= 19 ? 20 : interval;
}

// Guards the map returned by AppCursors; hold it for every access.
std::mutex g_cursorsMutex;
std::map<int32_t, CControlView::CursorMaker>& AppCursors() {
    // Built at the first call, so a library can register a cursor while it loads, whatever the
    // order of static initialisation.
    static std::map<int32_t, CControlView::CursorMaker> cursors;
    return cursors;
}

} // namespace

// The parts exist before the constructor's body: the scroll area sends the view events as
// it is set up, and the commands add their actions to the view.
CControlView::CControlView(CControlDoc& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document),
      m_input(std::make_unique<CControlViewInput>(*this, document)),
      m_painter(std::make_unique<CControlViewPainter>(*this, document, *m_input)),
      m_commands(std::make_unique<CControlViewCommands>(*this, document, *m_input)) {
    setObjectName("CControlView");
    setFrameShape(QFrame::NoFrame);
    // The two attributes stop Qt from clearing the viewport before a paint, so the painter must
    // supply every pixel of the repainted area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setMouseTracking(true);
    // The filter sees the viewport's events before they are delivered, which lets eventFilter drop
    // a nested paint.
    viewport()->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    SetControlView(this);
    ResetPageViewUpdateDelayed();
    // This handler and the page menu handler below capture the raw view pointer, so the destructor
    // must remove both.
    SetPageViewRequestHandler([this](EPageViewRequest request, int32_t left, int32_t top, int32_t right,
                                     int32_t bottom) {
        OnPageViewRequest(static_cast<int>(request), left, top, right, bottom);
    });

    document.SetPageMenuHandler([this](CControlDoc::EPageMenu menu, int32_t screenX, int32_t screenY) {
        // The menu key's point (-1, -1) opens the menu where it was asked for.
        const QPoint at = screenX < 0 ? m_input->ContextPoint() : QPoint(screenX, screenY);
        return m_commands->ShowContextMenu(menu == CControlDoc::EPageMenu::Component, at.x(), at.y());
    });

    // Window creation: the refresh thread starts at 1000 ms until pages are shown. Pages
    // the document showed before the view existed (the document opened at start-up) found
    // no view to tell their interval: the view takes it from them.
    m_painter->StartRefreshThread(ShownPagesInterval(document));
}

CControlView::~CControlView() {
    // Comes first, so that no refresh cycle works on the view while the rest is taken down.
    m_painter->StopRefreshThread();
    CControlView* registered = nullptr;
    // Only the view that is still registered clears the registrations. If another view has
    // registered itself since, its handlers must stay in place.
    if (GetControlView(registered) && registered == this) {
        SetControlView(nullptr);
        SetPageViewRequestHandler({});
        m_document.SetPageMenuHandler({});
    }
    // Done for every view, registered or not, and while the painter and the input it refers to
    // still exist.
    m_painter->Retire();
}

// --- The refresh thread ----------------------------------------------------------------------

CControlView::ERefresh CControlView::RefreshCycle(double& lastBackground) {
    return m_painter->RefreshCycle(lastBackground);
}

uint32_t CControlView::RefreshSleep() const {
    return m_painter->RefreshSleep();
}

uint32_t CControlView::RefreshInterval() const {
    return m_painter->RefreshInterval();
}

uint64_t CControlView::RefreshCycleCount() const {
    return m_painter->RefreshCycleCount();
}

// --- Requests ----------------------------------------------------------------------------------

void CControlView::OnPageViewRequest(int request, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The request travels as a plain int and is cast back here; a value that matches no case does
    // nothing.
    switch (static_cast<EPageViewRequest>(request)) {
    case EPageViewRequest::Invalidate:
        m_painter->Invalidate(left, top, right, bottom);
        return;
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
        // This request has no rectangle: the left argument carries the refresh interval, and the
        // other three are unused.
        PagesShown(static_cast<uint32_t>(left));
        return;
    }
}

void CControlView::RequestRedraw() {
    m_painter->RequestRedraw();
}

void CControlView::RequestFullRedraw() {
    m_painter->RequestFullRedraw();
}

void CControlView::RepaintChanged(const QRect& rect) {
    m_painter->RepaintChanged(rect);
}

void CControlView::UpdatePageExtent() {
    // With nothing selected the frame is left as it is, and only the repaint is scheduled.
    if (!m_document.GetSelection().IsEmpty()) m_input->SetTrackerToSelection();
    viewport()->update();
}

void CControlView::PagesShown(uint32_t refreshInterval) {
    m_painter->PagesShown(refreshInterval);
    setFocus();
}

void CControlView::HideScrollBars() {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The scroll distances are not used, because the whole viewport is repainted instead of its pixels
// being shifted. The painter gets the new geometry before the repaint is scheduled.
void CControlView::scrollContentsBy(int, int) {
    m_painter->PublishGeometry();
    viewport()->update();
}

// --- Drawing -----------------------------------------------------------------------------------

bool CControlView::DrawPage(const QRect& clip) {
    return m_painter->DrawPage(clip);
}

const QImage& CControlView::CompositionSurface() const {
    return m_painter->CompositionSurface();
}

int CControlView::SurfaceSide() const {
    return m_painter->SurfaceSide();
}

uint64_t CControlView::ComposedPaintCount() const {
    return m_painter->ComposedPaintCount();
}

bool CControlView::IsDrawing() const {
    return m_painter->IsDrawing();
}

// Static, so the worker can call it without going through a view object; the view is passed on as
// a number. The last argument selects the ordinary pass here and the full one in
// DrawFullBackground.
void CControlView::DrawBackground(uintptr_t view, const std::atomic<int32_t>* cancel) {
    CControlViewPainter::DrawQueuedBackground(view, cancel, false);
}

void CControlView::DrawFullBackground(uintptr_t view, const std::atomic<int32_t>* cancel) {
    CControlViewPainter::DrawQueuedBackground(view, cancel, true);
}

CSectionLock& CControlView::PaintLock() {
    return CControlViewPainter::PaintLock();
}

void CControlView::SetClockForTesting(ClockFunction clock) {
    CControlViewPainter::SetClock(clock);
}

void CControlView::SetScreenSizeForTesting(QSize size) {
    CControlViewPainter::SetScreenSize(size);
}

// Qt's scroll area calls this for paints of the viewport, not of the frame around it. The painter
// receives the exact region rather than its bounding rectangle, so separate dirty areas stay
// distinguishable.
void CControlView::paintEvent(QPaintEvent* event) {
    m_painter->Paint(event->region());
}

// Called for the viewport's size changes; the painter's geometry has to be published again after
// each.
void CControlView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_painter->PublishGeometry();
}

bool CControlView::eventFilter(QObject* watched, QEvent* event) {
    // A paint while a paint runs (a script's nested message loop in "OnPostDraw") is
    // dropped.
    if (watched == viewport() && event->type() == QEvent::Paint && m_painter->IsDrawing()) return true;
    return QAbstractScrollArea::eventFilter(watched, event);
}

// --- Input ---------------------------------------------------------------------------------------

bool CControlView::event(QEvent* event) {
    // The input part is asked first, and an event it reports as handled never reaches Qt's own
    // handling.
    return m_input->HandleViewEvent(event) || QAbstractScrollArea::event(event);
}

bool CControlView::viewportEvent(QEvent* event) {
    // The base class dispatches the viewport's paint and resize events to paintEvent and
    // resizeEvent, so the input part must return false for those or the view would stop drawing.
    return m_input->HandleViewportEvent(event) || QAbstractScrollArea::viewportEvent(event);
}

void CControlView::focusOutEvent(QFocusEvent* event) {
    m_input->FocusOut(event);
    QAbstractScrollArea::focusOutEvent(event);
}

const CComponentTracker& CControlView::Tracker() const {
    return m_input->Tracker();
}

int CControlView::PendingComponentType() const {
    return m_input->PendingComponentType();
}

void CControlView::SetPendingComponentType(int type) {
    m_input->SetPendingComponentType(type);
}

bool CControlView::IsMovementLocked() const {
    return m_input->IsMovementLocked();
}

void CControlView::SetMovementLock(bool locked) {
    m_input->SetMovementLock(locked);
}

bool CControlView::IsRubberBandActive() const {
    return m_input->IsRubberBandActive();
}

const CRect& CControlView::RubberBand() const {
    return m_input->RubberBand();
}

QPoint CControlView::ContextPoint() const {
    return m_input->ContextPoint();
}

QWidget* CControlView::LastLeftButtonWindow() {
    return CControlViewInput::LastLeftButtonWindow();
}

void CControlView::SetLastLeftButtonWindow(QWidget* window) {
    CControlViewInput::SetLastLeftButtonWindow(window);
}

// Entering and leaving are tied to the object's lifetime, so the state is also left when the
// menu's code returns early or throws.
CControlView::CComponentMenuScope::CComponentMenuScope() {
    CControlViewInput::EnterComponentMenu();
}

CControlView::CComponentMenuScope::~CComponentMenuScope() {
    CControlViewInput::LeaveComponentMenu();
}

void CControlView::RegisterAppCursor(int32_t id, CursorMaker make) {
    std::lock_guard<std::mutex> lock(g_cursorsMutex);
    // A second registration under the same id replaces the first.
    AppCursors()[id] = std::move(make);
}

QCursor CControlView::AppCursor(int32_t id) {
    if (std::optional<QCursor> pack = PackCursor(id)) return *pack;
    // Tested before the registered makers, so a maker registered under the hand cursor's id is
    // never used; only the language pack can replace that cursor.
    if (id == CComponent::kHandCursor) return Qt::PointingHandCursor;
    CursorMaker make;
    {
        std::lock_guard<std::mutex> lock(g_cursorsMutex);
        const auto found = AppCursors().find(id);
        // The maker is copied under the lock but called after its release, so it can register
        // cursors itself without a deadlock and does not hold up other threads.
        if (found != AppCursors().end()) make = found->second;
    }
    // An empty maker counts as none and also gives the arrow.
    return make ? make() : QCursor(Qt::ArrowCursor);
}

// --- Commands ------------------------------------------------------------------------------------

QAction* CControlView::Command(int id) const {
    return m_commands->Command(id);
}

void CControlView::RunCommand(int id) {
    m_commands->RunCommand(id);
}

void CControlView::UpdateCommandStates() {
    m_commands->UpdateCommandStates();
}

// The caller owns the returned menu and must keep it alive while it is open.
std::unique_ptr<QMenu> CControlView::MakeComponentMenu() {
    return m_commands->MakeComponentMenu();
}

std::unique_ptr<QMenu> CControlView::MakePageMenu() {
    return m_commands->MakePageMenu();
}

// Entering and moving share one check, so the drag is judged by the same rule from its first event
// on.
void CControlView::dragEnterEvent(QDragEnterEvent* event) {
    m_commands->DragMove(event);
}

void CControlView::dragMoveEvent(QDragMoveEvent* event) {
    m_commands->DragMove(event);
}

void CControlView::dropEvent(QDropEvent* event) {
    m_commands->Drop(event);
}

// --- Mode ------------------------------------------------------------------------------------

void CControlView::SetMode(int mode) {
    CMainFrame* frame = nullptr;
    // In runtime mode, or before a main frame exists, the mode stays unchanged and no error is
    // reported.
    if (IsRuntimeMode() || !GetMainFrame(frame)) return;
    if (mode != kRunMode && mode != kEditMode) return;
    // Setting the current mode again causes no repaint.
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
        // The timer is only stopped, not deleted, so a later positive period uses it again.
        if (m_autoPersist) m_autoPersist->stop();
        return;
    }
    // Created at the first positive period and connected once; as a child of the view it is
    // deleted with it.
    if (!m_autoPersist) {
        m_autoPersist = new QTimer(this);
        Named(m_autoPersist, kAutoSaveTimer, "autoSave");
        connect(m_autoPersist, &QTimer::timeout, this, [this] { OnAutoSaveTimer(); });
    }
    // Starting a running timer restarts it: a change to 60000 ms puts the next save a full minute
    // from now, whatever part of the old period had passed.
    m_autoPersist->start(ms);
}

void CControlView::Tick(int timerId) {
    if (timerId == kAutoSaveTimer) OnAutoSaveTimer();
}

void CControlView::OnAutoSaveTimer() {
    // Nothing thrown by the save may leave this function, since the timer calls it from Qt's event
    // loop. An exception becomes an alert whose text ends in "in timer".
    try {
        CMainFrame* frame = nullptr;
        if (!GetMainFrame(frame)) return;
        // Checked at each expiry, so a tick that comes after the document's setting was turned off
        // saves nothing, even if the timer still runs.
        if (m_document.m_nAutoPersist == 0) return;
        OnSaveWithHistory(*frame, false);
    } catch (...) {
        PostAlert(std::string(kUnknownError) + "timer");
    }
}
