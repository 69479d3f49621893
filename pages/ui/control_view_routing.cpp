// Where the page view hands input on to the components of the shown pages, through the
// document's routing.
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <map>
#include <mutex>

#include "core/command_line.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/component.h"
#include "pages/ui/control_view.h"
#include "pages/ui/control_view_input_keys.h"
#include "pages/window_message.h"
#include "shell/frame_services.h"

// The event type decides the cast, so a new case must go with the group whose event class it
// really has. The flags serve the mouse messages only. An event of another type is reported as not
// taken, without asking the pages.
bool CControlView::OfferMessageToPages(QEvent* event, uint32_t flags) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return m_document.FilterMessagePages(KeyWindowMessage(static_cast<QKeyEvent*>(event), this));
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return m_document.FilterMessagePages(MouseWindowMessage(static_cast<QMouseEvent*>(event), flags, this));
    default:
        return false;
    }
}

// Sends the character through the same message filter as the keys and the mouse, whereas
// OfferCharToPages hands it to the document's own character call.
bool CControlView::OfferCharMessageToPages(uint32_t character, QKeyEvent* event) {
    SWindowMessage message;
    message.window = this;
    message.message = kMsgChar;
    message.key = character;
    message.repeat = 1;
    message.flags = KeyMessageFlags(event);
    return m_document.FilterMessagePages(message);
}

bool CControlView::OfferCharToPages(uint32_t character, QKeyEvent* event) {
    return m_document.OfferCharToPages(character, 1, KeyMessageFlags(event));
}

void CControlView::RouteLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    m_document.OnLButtonDownPages(x, y, flags);
}

void CControlView::RouteLButtonUp(uint32_t flags, int32_t x, int32_t y) {
    m_document.OnLButtonUpPages(x, y, flags);
}

// The text the document returns goes to the status pane on each move, even when it is empty.
void CControlView::RouteMouseMove(uint32_t flags, int32_t x, int32_t y) {
    const std::string position = m_document.OnMouseMovePages(x, y, flags);
    if (IFrameServices* frame = IFrameServices::Get()) frame->SetStatusPaneText(QString::fromStdString(position));
}

void CControlView::RouteLButtonDblClk(uint32_t flags, int32_t x, int32_t y) {
    m_document.OnLButtonDblClkPages(x, y, flags);
}

void CControlView::RouteContextMenu(int32_t screenX, int32_t screenY) {
    // The page point is where the menu was asked for, also for the menu key.
    const QPoint client = viewport()->mapFromGlobal(m_contextPoint);
    // The document gets both points: the screen position as passed in, and the client position
    // mapped from m_contextPoint.
    m_document.OnContextMenuPages(m_mode, screenX, screenY, client.x(), client.y());
    // Where no component lies, the runtime layout offers its system menu: a road to it
    // that no window manager takes.
    if (IsRuntimeMode() && m_document.HitTestSelect(client.x(), client.y(), false, false) == 0)
        if (IFrameServices* frame = IFrameServices::Get()) frame->ShowRuntimeMenu(m_contextPoint);
}

namespace {

std::mutex g_cursorsMutex;
// Does not lock by itself: callers hold g_cursorsMutex for as long as they use the map or an
// iterator into it.
std::map<int32_t, CControlView::CursorMaker>& AppCursors() {
    static std::map<int32_t, CControlView::CursorMaker> cursors;
    return cursors;
}

} // namespace

// A second registration under the same id replaces the first. One under kHandCursor has no effect,
// as AppCursor answers that id before it looks in the map.
void CControlView::RegisterAppCursor(int32_t id, CursorMaker make) {
    std::lock_guard<std::mutex> lock(g_cursorsMutex);
    AppCursors()[id] = std::move(make);
}

QCursor CControlView::AppCursor(int32_t id) {
    if (id == CComponent::kHandCursor) return Qt::PointingHandCursor;
    CursorMaker make;
    {
        // The maker is copied under the lock and called after it is released, so a maker may
        // itself register or ask for a cursor without deadlock.
        std::lock_guard<std::mutex> lock(g_cursorsMutex);
        const auto found = AppCursors().find(id);
        if (found != AppCursors().end()) make = found->second;
    }
    // An id nobody registered, or one registered with an empty maker, gives the arrow.
    return make ? make() : QCursor(Qt::ArrowCursor);
}

// On false the viewport keeps the cursor it had.
bool CControlView::SetCursorFromPages(int32_t, int32_t) {
    int32_t cursor = 0;
    if (!m_document.OnSetCursorPages(cursor, 1, 0x0200)) return false;
    viewport()->setCursor(AppCursor(cursor));
    return true;
}

void CControlView::CreatePendingComponent(int32_t x, int32_t y) {
    const int type = m_pendingType;
    // Cleared before the document is called, so the request is used up even if creation fails, and
    // code reached from that call no longer finds it pending.
    m_pendingType = 0;
    // The point is the top left corner: a click at 40, 60 gives the rectangle 40, 60, 290, 310.
    m_document.CreateComponentAt(type, CRect(x, y, x + 250, y + 250));
}
