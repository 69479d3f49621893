// Where the page view hands input on to the components of the shown pages.
#include <QKeyEvent>

#include "document/control_doc.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "pages/ui/control_view_input_keys.h"

bool CControlView::OfferMessageToPages(QEvent*) {
    return false;
}

bool CControlView::OfferCharToPages(uint32_t character, QKeyEvent* event) {
    if (!m_document.GetSelection().IsEmpty()) return false;
    for (CPage* page : m_document.GetShownPages())
        if (page->OnChar(character, 1, KeyMessageFlags(event))) return true;
    return false;
}

void CControlView::RouteLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    for (CPage* page : m_document.GetShownPages())
        if (page->OnLButtonDown(flags, x, y)) return;
}

void CControlView::RouteLButtonUp(uint32_t flags, int32_t x, int32_t y) {
    for (CPage* page : m_document.GetShownPages()) page->OnLButtonUp(flags, x, y);
}

void CControlView::RouteMouseMove(uint32_t flags, int32_t x, int32_t y) {
    for (CPage* page : m_document.GetShownPages()) page->OnMouseMove(flags, x, y);
}

void CControlView::RouteLButtonDblClk(uint32_t flags, int32_t x, int32_t y) {
    for (CPage* page : m_document.GetShownPages())
        if (page->OnLButtonDblClk(flags, x, y)) return;
}

void CControlView::RouteContextMenu(int32_t screenX, int32_t screenY) {
    if (m_mode == kEditMode) return;
    const QPoint client = viewport()->mapFromGlobal(QPoint(screenX, screenY));
    for (CPage* page : m_document.GetShownPages())
        if (page->OnContextMenu(client.x(), client.y())) return;
}

void CControlView::CreatePendingComponent(int32_t x, int32_t y) {
    const int type = m_pendingType;
    m_pendingType = 0;
    const std::vector<CPage*> shown = m_document.GetShownPages();
    if (!shown.empty()) shown.front()->CreateComponent(type, x, y, x + 250, y + 250);
}

bool CControlView::SetCursorFromPages(int32_t, int32_t) {
    return false;
}
