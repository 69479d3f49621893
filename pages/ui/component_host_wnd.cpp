/*
 * Serves Qt events by forwarding them to the component, if one is set, and composes each frame in
 * a static image used by every instance. A paint fetches that image, which may be created or
 * enlarged on the way, whitens the corner the size of the window, has the component draw there and
 * copies that corner out. Since the image holds the pixels of whichever window painted last, each
 * paint starts from white and relies on nothing left in it.
 */
#include "pages/ui/component_host_wnd.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "core/object_clone.h"
#include "document/global_accessors.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "pages/ui/control_view_input_keys.h"

namespace {

constexpr uint32_t kHitClient = 1; // the hit-test code of the client area

// A function-local static, null until SurfaceForPaint fills it. It is returned by reference so
// that an assignment replaces the image for all windows at once.
QImage& Surface() {
    static QImage surface;
    return surface;
}

// Made at the first paint of any host window: the screen's size in device pixels. A window
// larger than that (on a small screen, or across two) gets a larger square surface rather
// than losing its right or bottom part.
QImage& SurfaceForPaint(const QSize& window) {
    QImage& surface = Surface();
    if (surface.isNull()) {
        QSize screen(1, 1);
        // Without a primary screen the size stays 1 x 1, and the check against the window below
        // then enlarges the surface as needed.
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            screen = primary->size() * primary->devicePixelRatio();
        const int side = CComponentHostWnd::SharedSurfaceSide(screen);
        surface = QImage(side, side, QImage::Format_RGB32);
    }
    // Example: with a side of 1920 and a window of 2500 x 900, expandedTo gives 2500 x 1920 and
    // the new side is 2500. The old pixels are dropped, which is harmless because the caller fills
    // its area again. The surface never shrinks here.
    if (window.width() > surface.width() || window.height() > surface.height()) {
        const int side = CComponentHostWnd::SharedSurfaceSide(window.expandedTo(surface.size()));
        surface = QImage(side, side, QImage::Format_RGB32);
    }
    return surface;
}

// The deferred drawing mode for the length of one draw, restored afterwards.
class CForcedDeferredDrawing {
public:
    // The old mode is saved before the body switches it, so the destructor can put back a mode
    // that was already on.
    CForcedDeferredDrawing() : m_saved(IsDeferredPageDrawing()) { SetDeferredPageDrawing(true); }
    ~CForcedDeferredDrawing() { SetDeferredPageDrawing(m_saved); }
    CForcedDeferredDrawing(const CForcedDeferredDrawing&) = delete;
    CForcedDeferredDrawing& operator=(const CForcedDeferredDrawing&) = delete;

private:
    bool m_saved;
};

} // namespace

CComponentHostWnd::CComponentHostWnd(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the background with this attribute, so paintEvent has to cover the whole
    // client area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and the component would miss
    // plain hovering.
    setMouseTracking(true);
}

CComponentHostWnd::~CComponentHostWnd() {
    // The component's local threads go first, while the object still exists.
    if (m_component) m_component->DeleteLocalThreads();
    DeleteObjectPtr(m_component);
}

int CComponentHostWnd::SharedSurfaceSide(const QSize& screen) { return std::max({screen.width(), screen.height(), 1}); }

const QImage& CComponentHostWnd::SharedSurface() { return Surface(); }

void CComponentHostWnd::ForgetSharedSurfaceForTesting() {
    Surface() = QImage();
}

void CComponentHostWnd::paintEvent(QPaintEvent*) {
    QImage& surface = SurfaceForPaint(size());
    const int width = std::min(this->width(), surface.width());
    const int height = std::min(this->height(), surface.height());
    {
        CkvDC dc(&surface);
        dc.FillSolidRect(0, 0, width, height, 0x00FFFFFF);
        if (m_component) {
            // As on a page: the component's member writes wait for the draw.
            const CComponent::CDrawLockScope drawing(*m_component);
            // Set again at each paint, so the component follows a resized window.
            m_component->m_rect = CRect(0, 0, this->width(), this->height());
            CForcedDeferredDrawing deferred;
            // The surface is usually larger than the window; the clip keeps the component inside
            // the corner that is copied below.
            dc.IntersectClipRect(0, 0, width, height);
            m_component->Draw(dc, false, m_passFlag != 0, nullptr);
        }
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), surface, QRect(0, 0, width, height));
}

void CComponentHostWnd::mousePressEvent(QMouseEvent* event) {
    if (m_component && event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        m_component->OnLButtonDown(WindowsMouseFlags(event->modifiers(), event->buttons()), at.x(), at.y());
    }
    QWidget::mousePressEvent(event);
}

void CComponentHostWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (m_component && event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        // On a release, buttons() no longer contains the released button, so the flags passed here
        // differ from those of the press.
        m_component->OnLButtonUp(WindowsMouseFlags(event->modifiers(), event->buttons()), at.x(), at.y(), {});
    }
    QWidget::mouseReleaseEvent(event);
}

void CComponentHostWnd::mouseMoveEvent(QMouseEvent* event) {
    if (m_component) {
        const QPoint at = event->position().toPoint();
        m_component->OnMouseMove(WindowsMouseFlags(event->modifiers(), event->buttons()), at.x(), at.y());
        // The component is asked, but the window keeps its own cursor.
        int32_t cursor = 0;
        m_component->OnSetCursor(cursor, kHitClient, kMsgMouseMove);
    }
    QWidget::mouseMoveEvent(event);
}

void CComponentHostWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_component && event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        m_component->OnLButtonDblClk(WindowsMouseFlags(event->modifiers(), event->buttons()), at.x(), at.y());
    }
    // QWidget's default handler calls mousePressEvent, so the component gets OnLButtonDblClk and
    // then OnLButtonDown for the same event.
    QWidget::mouseDoubleClickEvent(event);
}

void CComponentHostWnd::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Keys without text, such as the arrows, send no OnChar; they reach the component only through
    // OnKeyUp.
    if (m_component && !text.isEmpty()) m_component->OnChar(text.at(0).unicode(), 1, KeyMessageFlags(event));
    QWidget::keyPressEvent(event);
}

void CComponentHostWnd::keyReleaseEvent(QKeyEvent* event) {
    if (m_component) m_component->OnKeyUp(VirtualKeyCode(event), 1, KeyMessageFlags(event));
    QWidget::keyReleaseEvent(event);
}

void CComponentHostWnd::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }
