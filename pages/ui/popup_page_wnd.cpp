/*
 * Shows a page in its own top-level window and keeps its picture fresh from two threads. The
 * constructor enters the window in a registry by id; Open lays it out and starts the timer, whose
 * ticks queue DrawPopupBackground with that id on the idle worker. The worker draws into
 * m_background and publishes a copy, which paintEvent lays under the foreground components. A
 * user's wish to close is queued, and Close stops the drawing before it drops the surfaces. Where
 * locks nest, the order is registry, drawing, surface, composed.
 */
#include "pages/ui/popup_page_wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <map>

#include "core/command_line.h"
#include "core/popup_queue.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "pages/ui/control_view_input_keys.h"
#include "shell/control_id.h"

namespace {

constexpr int kRefreshTimer = 137, kRefreshMs = 500;
constexpr int kMargin = 30;     // around the components' extent
constexpr uint32_t kHitClient = 1; // the hit-test code of the client area, for the page's cursor

uint32_t MouseFlags(const QMouseEvent* event) { return WindowsMouseFlags(event->modifiers(), event->buttons()); }

// The open windows by id: a queued background draw finds its window here, or nothing.
std::mutex g_registryLock;
// Callers hold g_registryLock. The map is a function-local static, so it is built at first use.
std::map<uintptr_t, CPopupPageWnd*>& Registry() {
    static std::map<uintptr_t, CPopupPageWnd*> windows;
    return windows;
}
// Ids count up from 1 and are not handed out again, so a stale queued draw cannot reach a newer
// window, as a reused address could.
std::atomic<uintptr_t> g_lastId{0};

QColor PageColor(const CPage& page) { return CkvDC::ToColor(page.m_nBackColor); }

std::unique_ptr<CPagePopup> MakePopup(CPage& page) { return std::make_unique<CPopupPageWnd>(page); }

// The window library makes the pages' popups.
const bool g_factorySet = [] {
    // Runs during static initialisation, so the factory is set without any call from outside.
    SetPagePopupFactory(&MakePopup);
    return true;
}();

} // namespace

CPopupPageWnd::CPopupPageWnd(CPage& page) : QDialog(nullptr), m_page(page), m_id(++g_lastId) {
    setObjectName("CPopupPageWnd");
    // Qt no longer erases the background before a paint, so paintEvent has to cover the whole clip
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and the cursor would not follow
    // the component under the mouse.
    setMouseTracking(true);
    std::lock_guard lock(g_registryLock);
    Registry()[m_id] = this;
}

CPopupPageWnd::~CPopupPageWnd() {
    {
        // The entry goes first: a later draw finds nothing, and one that had already found the
        // window holds its drawing lock, which StopDrawing then waits for.
        std::lock_guard lock(g_registryLock);
        Registry().erase(m_id);
    }
    StopDrawing();
}

void CPopupPageWnd::Open(bool modal, const CRect& requested, bool noClose) {
    m_requested = requested;
    m_noClose = noClose;
    // Undoes the flag left by an earlier Close, as paints and background draws do nothing while it
    // is set.
    m_closing = 0;
    setWindowTitle(QString::fromStdString(m_page.GetName()));
    InitialisePopup();
    m_open = true;
    if (modal) {
        setModal(true);
        m_inModalRun = true;
        QPointer<CPopupPageWnd> alive(this);
        exec();
        // Ended by Close, which has destroyed the window; Dispose may have deleted it.
        if (alive) m_inModalRun = false;
        return;
    }
    setModal(false);
    show();
}

void CPopupPageWnd::InitialisePopup() {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, PageColor(m_page));
    setPalette(colours);
    int32_t left = 0, top = 0, right = 1, bottom = 1;
    m_page.GetComponentsBounds(left, top, right, bottom);
    // Components spanning 400 x 300 give a window of 430 x 330, placed at (745, 375) on a 1920 x
    // 1080 screen.
    m_surfaceHeight = bottom - top + kMargin;
    m_surfaceWidth = right - left + kMargin;
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().size()
                                                          : QSize(m_surfaceWidth, m_surfaceHeight);
    // A right edge of -1 means that no rectangle was asked for.
    if (m_requested.right != -1)
        MoveTo(m_requested);
    else
        setGeometry((screen.width() - m_surfaceWidth) / 2, (screen.height() - m_surfaceHeight) / 2, m_surfaceWidth,
                    m_surfaceHeight);
    // The timer is made once and restarted when the window opens again; DestroyPopup only stops
    // it.
    if (!m_refresh) {
        m_refresh = new QTimer(this);
        Named(m_refresh, kRefreshTimer, "refresh");
        connect(m_refresh, &QTimer::timeout, this, &CPopupPageWnd::QueueBackgroundDraw);
    }
    m_refresh->start(kRefreshMs);
}

void CPopupPageWnd::MoveTo(const CRect& rect) { setGeometry(rect.left, rect.top, rect.Width(), rect.Height()); }

void CPopupPageWnd::Close() {
    StopDrawing();
    // Ends the event loop that exec runs inside Open; a modeless window is simply hidden by
    // DestroyPopup.
    if (isModal() && result() == 0 && isVisible()) done(0);
    DestroyPopup();
}

void CPopupPageWnd::PageGoing() {
    // From here event swallows mouse and key input, and with drawing stopped neither the worker
    // nor a paint touches m_page.
    m_pageGone = true;
    StopDrawing();
}

// The object may be gone when this returns, so the caller must not use it afterwards.
void CPopupPageWnd::Dispose() {
    if (m_open) Close();
    if (m_inModalRun)
        deleteLater(); // the modal run returns first
    else
        delete this;
}

void CPopupPageWnd::Invalidate(const CRect& rect) { update(rect.left, rect.top, rect.Width(), rect.Height()); }

void CPopupPageWnd::StopDrawing() {
    // The flag goes up before the cancel and the wait, so a running draw leaves at its next check
    // and a late one does not start. Don't call this with the drawing or surface lock held: the
    // mutexes are not recursive, and a running draw needs the surface lock to finish.
    m_closing = 1;
    if (CControlDoc* document = CControlDoc::Published())
        document->GetIdler(1).Cancel(&CPopupPageWnd::DrawPopupBackground, m_id);
    // A draw already running has finished once the lock is ours.
    std::lock_guard wait(m_drawingLock);
}

void CPopupPageWnd::DestroyPopup() {
    {
        std::lock_guard lock(m_surfaceLock);
        m_composition = m_background = QImage();
        {
            std::lock_guard composed(m_composedLock);
            m_composedBackground = QImage();
        }
        // Makes the first paint after a new Open build surfaces of the size worked out then.
        m_surfacesNeeded = true;
    }
    if (m_refresh) m_refresh->stop();
    hide();
    m_open = false;
}

void CPopupPageWnd::QueueBackgroundDraw() {
    if (m_closing) return;
    if (CControlDoc* document = CControlDoc::Published())
        document->GetIdler(1).Queue(&CPopupPageWnd::DrawPopupBackground, m_id);
}

void CPopupPageWnd::DrawPopupBackground(uintptr_t id, const std::atomic<int32_t>* cancel) {
    std::unique_lock<std::mutex> drawing;
    CPopupPageWnd* window = nullptr;
    {
        std::lock_guard lock(g_registryLock);
        const auto found = Registry().find(id);
        if (found == Registry().end()) return;
        window = found->second;
        // Taken before the registry is let go: a window going away waits for this draw.
        drawing = std::unique_lock(window->m_drawingLock);
    }
    // The window may have begun to close while this draw was queued or waiting for the lock.
    if (!window->m_closing) window->DrawBackground(cancel);
}

void CPopupPageWnd::DrawBackground(const std::atomic<int32_t>* cancel) {
    {
        std::lock_guard surfaces(m_surfaceLock);
        // Before the first paint there are no surfaces, and the draw ends without a picture.
        if (m_background.isNull() || m_composedBackground.isNull()) return;
        CMainFrame* frame = nullptr;
        if (GetMainFrame(frame)) m_background.fill(PageColor(m_page));
        if (m_closing) return;
        {
            CkvDC dc(&m_background);
            dc.SetBkMode(TRANSPARENT);
            // The components watch a plain flag; a cancel that arrives while they draw is
            // seen by the next background draw.
            int32_t stop = cancel ? cancel->load() : 0;
            m_page.DrawComponents(dc, false, true, &stop);
        }
        if (m_closing) return;
        // Held just for the copy, so a paint with its surfaces in place never waits for the
        // components' whole background pass.
        std::lock_guard composed(m_composedLock);
        m_composedBackground = m_background.copy();
    }
    if (m_closing) return;
    ++m_backgroundDraws;
    // Widgets may be touched only on the GUI thread, so the repaint is posted there; Qt drops the
    // call if the window is destroyed first.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void CPopupPageWnd::paintEvent(QPaintEvent* event) {
    // A paint that arrives while another is still running returns at once; SClear lowers the flag
    // on every way out.
    if (m_closing || m_painting) return;
    m_painting = true;
    struct SClear {
        bool& flag;
        ~SClear() { flag = false; }
    } clear{m_painting};
    if (m_surfacesNeeded) {
        // The surfaces are square, with the longer side: 430 x 330 gives 430 x 430. They start
        // white and stay so until a background draw publishes its picture.
        const int side = std::max(m_surfaceWidth, m_surfaceHeight);
        std::lock_guard lock(m_surfaceLock);
        for (QImage* surface : {&m_composition, &m_background}) {
            *surface = QImage(side, side, QImage::Format_RGB32);
            surface->fill(Qt::white);
        }
        std::lock_guard composed(m_composedLock);
        m_composedBackground = m_background.copy();
        m_surfacesNeeded = false;
    }
    // The background surfaces hold the components, which lie within them; the composition
    // covers the whole window, which may be larger (a requested rectangle, a resize), so
    // that the page colour shows outside the components. It is the GUI thread's alone.
    if (m_composition.width() < width() || m_composition.height() < height())
        m_composition = QImage(std::max(m_composition.width(), width()), std::max(m_composition.height(), height()),
                               QImage::Format_RGB32);
    QRect clip = event->rect();
    if (clip.isEmpty()) clip = rect();
    {
        QPainter composition(&m_composition);
        composition.fillRect(clip, PageColor(m_page));
        std::lock_guard composed(m_composedLock);
        composition.drawImage(clip, m_composedBackground, clip);
    }
    {
        CkvDC dc(&m_composition);
        dc.m_pPaintWindow = this;
        m_page.DrawComponents(dc, false, false, nullptr);
    }
    QPainter screen(this);
    screen.drawImage(clip, m_composition, clip);
}

// --- Input, each offered to the page first ---------------------------------------------

bool CPopupPageWnd::event(QEvent* event) {
    // Input for a page that is going goes nowhere.
    if (m_pageGone) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: return true;
        default: return QDialog::event(event);
        }
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        SWindowMessage message = KeyWindowMessage(key, this);
        if (m_page.FilterMessage(message, this)) return true;
        // A key that types a character brings its character message too.
        if (event->type() == QEvent::KeyPress && !key->text().isEmpty()) {
            // Typing "a" is thus offered twice, first as the key message and then as kMsgChar with
            // key 97; if the page takes the first, the second is not sent.
            message.message = kMsgChar;
            message.key = key->text().at(0).unicode();
            if (m_page.FilterMessage(message, this)) return true;
        }
        break;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Presses, releases and double clicks of other buttons skip the filter; moves reach it
        // whatever is held.
        if (event->type() != QEvent::MouseMove && mouse->button() != Qt::LeftButton) break;
        // Recorded before the filter, so a press the page takes counts too.
        if (event->type() == QEvent::MouseButtonPress) CControlView::SetLastLeftButtonWindow(this);
        if (m_page.FilterMessage(MouseWindowMessage(mouse, MouseFlags(mouse), this), this)) return true;
        break;
    }
    default: break;
    }
    return QDialog::event(event);
}

void CPopupPageWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    if (QWidget* menu = QApplication::activePopupWidget()) menu->hide();
    const QPoint at = event->position().toPoint();
    m_page.OnLButtonDown(MouseFlags(event), at.x(), at.y());
    update();
    QDialog::mousePressEvent(event);
}

void CPopupPageWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        const QPoint at = event->position().toPoint();
        // A release with Ctrl but not Shift is kept from the page; Ctrl+Shift, Shift alone or
        // neither passes.
        if (held != Qt::ControlModifier) m_page.OnLButtonUp(MouseFlags(event), at.x(), at.y());
    }
    QDialog::mouseReleaseEvent(event);
}

void CPopupPageWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    m_page.OnMouseMove(MouseFlags(event), at.x(), at.y());
    // The page's cursor, else the default one.
    int32_t cursor = 0;
    if (m_page.OnSetCursor(cursor, kHitClient, kMsgMouseMove))
        setCursor(cursor == CComponent::kHandCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
    else
        unsetCursor();
    QDialog::mouseMoveEvent(event);
}

void CPopupPageWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler is not called, as by default it would treat the double click as another
    // press.
    if (event->button() != Qt::LeftButton || IsRuntimeMode()) return;
    const QPoint at = event->position().toPoint();
    m_page.OnLButtonDblClk(MouseFlags(event), at.x(), at.y());
}

void CPopupPageWnd::keyReleaseEvent(QKeyEvent* event) {
    if (m_page.OnKeyUp(VirtualKeyCode(event), 1, KeyMessageFlags(event))) {
        update();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void CPopupPageWnd::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Printable characters go to the page here, Enter and Backspace below. Other control
    // characters go straight to QDialog, so Escape (0x1B) ends in reject.
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F &&
        m_page.OnChar(text.at(0).unicode(), 1, KeyMessageFlags(event)))
        return;
    if (!text.isEmpty() && (text.at(0) == '\r' || text.at(0) == '\b') &&
        m_page.OnChar(text.at(0).unicode(), 1, KeyMessageFlags(event)))
        return;
    QDialog::keyPressEvent(event);
}

// --- Closing ----------------------------------------------------------------------------

void CPopupPageWnd::AskToClose() {
    if (m_noClose) return;
    // Paints and new background draws stop now, before the queued request is handled; with
    // m_noClose nothing changes at all.
    m_closing = 1;
    QueueClosePopup(windowTitle().toStdString());
}

void CPopupPageWnd::closeEvent(QCloseEvent* event) {
    // The window goes when the page closes it; the close box only asks for that.
    if (!m_open) return QDialog::closeEvent(event);
    AskToClose();
    event->ignore();
}

// QDialog calls this for Escape; the base version would hide the window at once, without asking.
void CPopupPageWnd::reject() { AskToClose(); }
