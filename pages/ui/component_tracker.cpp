/*
 * Snaps the frame to the grid and turns each drag step into a move of the document's selection,
 * with m_rectLast linking one step to the next. The grid size is one atomic value for the process,
 * loaded from the setting at most once.
 */
#include "pages/ui/component_tracker.h"

#include <atomic>
#include <mutex>

#include "core/registry_settings.h"
#include "document/control_doc.h"
#include "pages/component.h"

namespace {

std::atomic<int> g_gridSize{0}; // 0 until read from the setting
std::once_flag g_gridRead;

} // namespace

CComponentTracker::CComponentTracker() {
    m_nStyle = kDefaultStyle;
    m_nHandleSize = 7;
}

void CComponentTracker::SetView(CControlDoc* document, std::function<void(const CRect&)> redraw) {
    m_document = document;
    m_redraw = std::move(redraw);
}

int CComponentTracker::GetGridSize() {
    std::call_once(g_gridRead, [] {
        int expected = 0;
        g_gridSize.compare_exchange_strong(expected, GetRegistryNumber("GridSize", 1, ""));
    });
    return std::max(1, g_gridSize.load());
}

void CComponentTracker::SetGridSize(int pixels) {
    // Uses up the flag, so a later GetGridSize cannot load the stored setting over the new value.
    std::call_once(g_gridRead, [] {});
    g_gridSize = pixels;
    SetRegistryNumber(pixels, "GridSize", "");
}

int32_t CComponentTracker::SnapToGrid(int32_t value, int grid) {
    if (grid <= 1) return value;
    // With grid 8, 11 gives 15 / 8 = 1 and so 8, while 12 gives 16. For -5 the shifted value is
    // -1, which the floor step turns into cell -1, so -8. The 64-bit sum cannot overflow.
    const int64_t shifted = static_cast<int64_t>(value) + grid / 2;
    int64_t cells = shifted / grid;
    if (shifted % grid != 0 && shifted < 0) --cells; // floor, also below zero
    return static_cast<int32_t>(cells * grid);
}

bool SelectionAllowsResize(CControlDoc& document) {
    CSelectionArray& selection = document.GetSelection();
    return selection.GetSize() == 1 && selection[0]->CanResize();
}

unsigned CComponentTracker::GetHandleMask() const {
    return m_document && SelectionAllowsResize(*m_document) ? 0xFF : 0;
}

void CComponentTracker::AdjustRect(int handle, CRect& rect) {
    const int grid = GetGridSize();
    if (grid <= 1) return;
    const int32_t left = SnapToGrid(rect.left, grid), top = SnapToGrid(rect.top, grid);
    if (handle == kHitMiddle) {
        // The whole frame moves: the size stays.
        rect.right += left - rect.left;
        // Needs the unsnapped rect.left and rect.top, which are therefore overwritten last.
        rect.bottom += top - rect.top;
    } else {
        rect.right = SnapToGrid(rect.right, grid);
        rect.bottom = SnapToGrid(rect.bottom, grid);
    }
    rect.left = left;
    rect.top = top;
}

void CComponentTracker::DrawTrackerRect(const CRect& rect) {
    if (!m_redraw) return;
    CRect moved = rect;
    moved.NormalizeRect();
    if (moved.Width() < 1) moved.right = moved.left + 1;
    if (moved.Height() < 1) moved.bottom = moved.top + 1;
    // Passes the previous corner, so m_rectLast may change only after this call.
    if (m_document) m_document->MoveSelectionTo(m_rectLast.left, m_rectLast.top, moved);
    m_rectLast = moved;
    m_redraw(rect);
}

void CComponentTracker::OnChangedRect(const CRect&) {}
