// The page view's paint pipeline, its memory surfaces and the background draws of the
// deferred drawing mode.
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "core/alert.h"
#include "core/clock.h"
#include "core/registry_settings.h"
#include "core/section_lock.h"
#include "platform/critical_section.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "pages/draw_targets.h"
#include "pages/page_capture.h"
#include "pages/surface_memory.h"
#include "pages/ui/control_view_shared.h"
#include "scripting/variable_list.h"

namespace control_view_detail {

namespace {
std::atomic<CControlView::ClockFunction> g_clock{nullptr};
QSize g_screenForTesting; // GUI thread
} // namespace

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

} // namespace

void CControlView::SetClockForTesting(ClockFunction clock) {
    g_clock.store(clock);
    g_lastPaintTime = 0;
}

void CControlView::SetScreenSizeForTesting(QSize size) {
    g_screenForTesting = size;
}

CSectionLock& CControlView::PaintLock() {
    static CSectionLock* lock = [] {
        auto* made = new CSectionLock; // lives as long as the program: threads may hold it at exit
        made->SetName("CControlView::PaintLock");
        return made;
    }();
    return *lock;
}

const QImage& CControlView::CompositionSurface() const {
    return m_composition;
}

int CControlView::SurfaceSide() const {
    return m_shared->surfacesCreated.load() ? m_composition.width() : 0;
}

void CControlView::CreateSurfaces() {
    int side = 0;
    const int setting = GetRegistryNumber("ScreenRes", 0, "");
    if (setting >= 400) {
        side = setting;
    } else {
        const QSize screen = ScreenSizeForSurfaces();
        side = std::max(screen.width(), screen.height());
    }
    // A view larger than the display (a virtual screen) still paints whole.
    side = std::max({side, width(), height(), 1});
    m_composition = MakeLargeSurface(side, side);
    m_composition.fill(Qt::white);
    PublishGeometry();
    m_shared->surfaceSide.store(side);
    m_shared->surfacesCreated.store(true);
    // Captures of pages draw on a surface of the same side.
    SetPageViewSurfaceSide(side);
}

void CControlView::PublishGeometry() {
    m_shared->scrollX.store(horizontalScrollBar()->value());
    m_shared->scrollY.store(verticalScrollBar()->value());
    m_shared->clientWidth.store(viewport()->width());
    m_shared->clientHeight.store(viewport()->height());
}

void CControlView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    PublishGeometry();
}

bool CControlView::DrawPage(const QRect& clip) {
    const double now = ViewClock();
    const double since = now - g_lastPaintTime;
    // A clock that went backwards does not drop the paint.
    if (since > 0 && since < 0.03) return false;
    g_lastPaintTime = now;

    m_drawing = true;
    struct SDrawingScope {
        CControlView& view;
        ~SDrawingScope() {
            view.m_compositionDC.Detach();
            view.m_drawing = false;
        }
    } scope{*this};

    if (!m_shared->surfacesCreated.load()) CreateSurfaces();
    const QRect area = clip & m_composition.rect();
    const CRect rect(area.left(), area.top(), area.right() + 1, area.bottom() + 1);

    CkvDC& dc = m_compositionDC;
    dc.Attach(&m_composition);
    dc.m_dZoom = m_document.m_dPageScaling;
    dc.m_rect = rect;
    dc.m_pPaintWindow = viewport();
    const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();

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

    if (m_rubberBandActive) {
        CRect band = m_rubberBand;
        band.NormalizeRect();
        CBrush black(0x000000);
        dc.FrameRect(band, &black);
    }
    ++m_composedPaints;
    return true;
}

void CControlView::DrawSelectionFrame(CkvDC& dc) {
    if (m_document.GetSelection().IsEmpty()) {
        m_tracker.m_rect = CRect();
        return;
    }
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (!m_document.GetSelectionBounds(left, top, right, bottom)) return;
    m_tracker.m_rect = CRect(left, top, right, bottom);
    // A selection that is one group has a dotted frame, any other a hatched one.
    m_tracker.m_nStyle = m_document.IsSingleGroupSelected()
                             ? CTrackerFrame::kDottedLine | CTrackerFrame::kResizeOutside
                             : CTrackerFrame::kHatchedBorder | CTrackerFrame::kResizeOutside;
    if (QPainter* painter = dc.GetPainter()) {
        painter->save();
        m_tracker.Draw(*painter);
        painter->restore();
    }
}

void CControlView::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    try {
        DrawPage(area);
    } catch (...) {
        m_drawing = false;
        const std::string text = std::string(kUnknownError) + "draw";
        // Not from inside the paint: the box runs a loop of its own.
        QMetaObject::invokeMethod(this, [text] { AlertMessageBox(text, "", 0); }, Qt::QueuedConnection);
    }
    QPainter painter(viewport());
    if (!m_composition.isNull()) painter.drawImage(area.topLeft(), m_composition, area & m_composition.rect());
    CMainFrame* frame = nullptr;
    if (GetMainFrame(frame)) RefreshSafeModeIndicator();
}

// --- The deferred drawing mode ------------------------------------------------------------

void CControlView::DrawBackground(uintptr_t view, const std::atomic<int32_t>* cancel) {
    DrawQueuedBackground(view, cancel, false);
}

void CControlView::DrawFullBackground(uintptr_t view, const std::atomic<int32_t>* cancel) {
    DrawQueuedBackground(view, cancel, true);
}

void CControlView::DrawQueuedBackground(uintptr_t view, const std::atomic<int32_t>* cancel, bool full) {
    if (IsViewDestroyed() || !IsDeferredPageDrawing()) return;
    const std::shared_ptr<SShared> shared = CurrentView();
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
