/*
 * Holds a tree as one flat list in which an item is a pair of entries, an opening and a closing
 * one, with its children's pairs between them, like brackets: A, B, /B, /A is A with the child B.
 * Drawing and scrolling walk this list and jump over the run of a collapsed item. The scroll bar
 * reports a new value through OnScrollNotify, which picks the top row; Draw paints from that row
 * and stores the hit areas that OnLButtonDown tests. The entries lock guards the list, the handle
 * map, the top and the selection.
 */
#include "components/drawn_tree.h"

#include <algorithm>

#include "components/value_text.h"
#include "core/number_format.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"

namespace {
constexpr COLORREF kBoxFrame = KvRgb(120, 120, 120);
constexpr COLORREF kSelectionBack = KvRgb(10, 36, 106);
constexpr COLORREF kWhiteText = KvRgb(255, 255, 255);
constexpr COLORREF kBlackText = KvRgb(0, 0, 0);
constexpr int32_t kFontHeight = 14;
constexpr int32_t kDefaultRowHeight = 16;
} // namespace

CDrawnTree::CDrawnTree() {
    m_scrollBar.m_bVertical = 1;
    m_scrollBar.SetCallback(&CDrawnTree::OnScrollNotify, this);
}

CDrawnTree::~CDrawnTree() = default;

// --- Lookups (under the entries lock) ------------------------------------------------------

CDrawnTreeItem* CDrawnTree::Lookup(uint32_t handle) const {
    if (handle == 0) return nullptr;
    const auto found = m_byHandle.find(handle);
    return found == m_byHandle.end() ? nullptr : found->second;
}

int32_t CDrawnTree::IndexOf(const CDrawnTreeItem* entry, size_t from) const {
    if (!entry) return -1;
    for (size_t i = from; i < m_entries.size(); ++i)
        if (m_entries[i].get() == entry) return static_cast<int32_t>(i);
    return -1;
}

// The index just past the item's closing entry: in A, B, /B, /A, C, /C the run of A (index 0) ends
// at 4. Without a closing entry behind it, the run is the entry alone.
size_t CDrawnTree::EndOfRun(size_t index) const {
    const int32_t closing = IndexOf(m_entries[index]->m_pClosing, index + 1);
    return closing < 0 ? index + 1 : static_cast<size_t>(closing) + 1;
}

size_t CDrawnTree::CountVisibleRows() const {
    // Closing entries take no row. With A, B, /B, /A, C, /C the count is 3 while A is expanded and
    // 2 once it is collapsed, as the walk then jumps from A to C.
    size_t rows = 0;
    for (size_t i = 0; i < m_entries.size();) {
        const CDrawnTreeItem& entry = *m_entries[i];
        if (entry.IsClosing()) {
            ++i;
            continue;
        }
        ++rows;
        i = entry.m_bExpanded ? i + 1 : EndOfRun(i);
    }
    return rows;
}

// --- Items -----------------------------------------------------------------------------------

uint32_t CDrawnTree::InsertItem(const std::string& text, uint32_t parent, uint32_t after, double value) {
    // The place depends on which handles are known. With `after` equal to `parent` the item
    // becomes the first child; with another `after` it goes behind that item's run, and without a
    // known parent it takes over that item's parent and level. With a parent alone it becomes the
    // last child, just before the parent's closing entry: A, /A turns into A, B, /B, /A. With
    // neither it goes to the end of the list.
    CSingleLock lock(&m_entriesLock, true);
    m_dScrollFraction = 0.0;
    auto item = std::make_unique<CDrawnTreeItem>();
    auto closing = std::make_unique<CDrawnTreeItem>();
    item->m_strText = text;
    item->m_dValue = value;
    item->m_pClosing = closing.get();
    closing->m_pOpening = item.get();

    CDrawnTreeItem* parentItem = Lookup(parent);
    const int32_t parentIndex = IndexOf(parentItem);
    CDrawnTreeItem* afterItem = Lookup(after);
    const int32_t afterIndex = IndexOf(afterItem);

    size_t position = m_entries.size();
    if (afterIndex >= 0) {
        if (parentIndex < 0) {
            item->m_pParent = afterItem->m_pParent;
            item->m_nLevel = afterItem->m_nLevel;
        } else {
            item->m_pParent = parentItem;
        }
        if (parentItem == afterItem) {
            position = static_cast<size_t>(afterIndex) + 1;
        } else {
            const int32_t afterClosing = IndexOf(afterItem->m_pClosing, static_cast<size_t>(afterIndex) + 1);
            // Nothing is registered or inserted yet, so a failure here just frees the new pair; 0
            // is never handed out as a handle.
            if (afterClosing < 0) return 0;
            position = static_cast<size_t>(afterClosing) + 1;
        }
    } else if (parentIndex >= 0) {
        const int32_t parentClosing = IndexOf(parentItem->m_pClosing, static_cast<size_t>(parentIndex) + 1);
        if (parentClosing < 0) return 0;
        position = static_cast<size_t>(parentClosing);
        item->m_pParent = parentItem;
    }
    if (parentIndex >= 0) item->m_nLevel = parentItem->m_nLevel + 1;

    item->m_nHandle = m_nNextHandle++;
    if (m_nNextHandle == 0) m_nNextHandle = 1;
    const uint32_t handle = item->m_nHandle;
    m_byHandle[handle] = item.get();
    // The closing entry goes in through the iterator the first insert returns, since that insert
    // may invalidate `at`. The raw pointers in the map and between the pair stay good because the
    // list moves the owning pointers, not the entries themselves.
    const auto at = m_entries.begin() + static_cast<std::ptrdiff_t>(position);
    const auto inserted = m_entries.insert(at, std::move(item));
    m_entries.insert(inserted + 1, std::move(closing));
    return handle;
}

bool CDrawnTree::DeleteItem(uint32_t handle) {
    CSingleLock lock(&m_entriesLock, true);
    m_dScrollFraction = 0.0;
    const int32_t index = IndexOf(Lookup(handle));
    if (index < 0) return false;
    const size_t first = static_cast<size_t>(index);
    const size_t end = EndOfRun(first);
    // Whatever of the run the top or the selection rests on goes with it, not only the
    // item itself: a pointer into the removed run would outlive its entry.
    bool topRemoved = false;
    bool selectionRemoved = false;
    for (size_t i = first; i < end; ++i) {
        const CDrawnTreeItem* entry = m_entries[i].get();
        if (entry == m_pTop) topRemoved = true;
        if (entry == m_pSelected) selectionRemoved = true;
        if (entry->m_nHandle != 0) m_byHandle.erase(entry->m_nHandle);
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(first),
                    m_entries.begin() + static_cast<std::ptrdiff_t>(end));
    // Without a top the next draw starts at the first entry.
    if (topRemoved) m_pTop = nullptr;
    // The selection passes to the entry that moved into the gap: in A, /A, B, /B deleting a
    // selected A selects B. It is cleared when the run was the last one.
    if (selectionRemoved) m_pSelected = first < m_entries.size() ? m_entries[first].get() : nullptr;
    return true;
}

bool CDrawnTree::DeleteAllItems() {
    CSingleLock lock(&m_entriesLock, true);
    m_entries.clear();
    m_byHandle.clear();
    m_pTop = nullptr;
    m_pSelected = nullptr;
    m_dScrollFraction = 0.0;
    return true;
}

bool CDrawnTree::SelectItem(uint32_t handle) {
    CSingleLock lock(&m_entriesLock, true);
    CDrawnTreeItem* item = Lookup(handle);
    if (!item) return false;
    m_pSelected = item;
    return true;
}

bool CDrawnTree::ExpandItem(uint32_t handle, int32_t mode) {
    CSingleLock lock(&m_entriesLock, true);
    m_dScrollFraction = 0.0;
    CDrawnTreeItem* item = Lookup(handle);
    if (!item) return false;
    // A mode other than these three changes nothing but still returns true for a known handle.
    if (mode == kCollapse)
        item->m_bExpanded = 0;
    else if (mode == kExpand)
        item->m_bExpanded = 1;
    else if (mode == kToggle)
        item->m_bExpanded = item->m_bExpanded ? 0 : 1;
    // A top row that the collapse hides would leave the tree blank: the item shows instead.
    if (!item->m_bExpanded && m_pTop && m_pTop != item) {
        const int32_t index = IndexOf(item);
        // The search starts behind the item, so a top row above it gives -1 and stays. In A, B,
        // /B, /A with B on top, collapsing A finds B at 1, before the run's end at 4, and A
        // becomes the top.
        const int32_t top = IndexOf(m_pTop, static_cast<size_t>(index) + 1);
        if (top >= 0 && static_cast<size_t>(top) < EndOfRun(static_cast<size_t>(index))) m_pTop = item;
    }
    return true;
}

int32_t CDrawnTree::EnsureVisible(uint32_t) {
    CSingleLock lock(&m_entriesLock, true);
    return 1;
}

uint32_t CDrawnTree::GetSelectedItem() {
    CSingleLock lock(&m_entriesLock, true);
    return m_pSelected ? m_pSelected->m_nHandle : 0;
}

std::string CDrawnTree::GetItemText(uint32_t handle) {
    CSingleLock lock(&m_entriesLock, true);
    const CDrawnTreeItem* item = Lookup(handle);
    return item ? item->m_strText : std::string();
}

double CDrawnTree::GetItemValue(uint32_t handle) {
    CSingleLock lock(&m_entriesLock, true);
    const CDrawnTreeItem* item = Lookup(handle);
    return item ? item->m_dValue : GetNaN();
}

int32_t CDrawnTree::FindEntry(uint32_t handle) {
    // The index counts closing entries too: in A, /A, B, /B the item B is at 2.
    CSingleLock lock(&m_entriesLock, true);
    return IndexOf(Lookup(handle));
}

bool CDrawnTree::IsExpanded(uint32_t handle) {
    CSingleLock lock(&m_entriesLock, true);
    const CDrawnTreeItem* item = Lookup(handle);
    return item && item->m_bExpanded;
}

std::vector<uint32_t> CDrawnTree::EntryHandles() {
    CSingleLock lock(&m_entriesLock, true);
    std::vector<uint32_t> handles;
    handles.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        handles.push_back(entry->m_nHandle);
    return handles;
}

uint32_t CDrawnTree::GetTopItem() {
    CSingleLock lock(&m_entriesLock, true);
    return m_pTop ? m_pTop->m_nHandle : 0;
}

// --- Scrolling -----------------------------------------------------------------------------

int32_t CDrawnTree::OnScrollNotify(int32_t code, void* tree, int32_t argument) {
    auto* self = static_cast<CDrawnTree*>(tree);
    // A value change is handled here and not passed to the tree's owner; the other codes are
    // passed on. The bar calls this from inside Draw and the mouse methods, which already hold the
    // entries lock, so the lock must allow the same thread to take it again.
    if (code != kNotifyValueChanged) {
        self->NotifyChange(code, argument);
        return 0;
    }
    CSingleLock lock(&self->m_entriesLock, true);
    self->SetTopFromScroll();
    return 1;
}

void CDrawnTree::SetTopFromScroll() {
    const double value = m_scrollBar.m_dValue;
    const double whole = static_cast<double>(static_cast<int64_t>(value));
    m_dScrollFraction = value - whole;
    const size_t count = m_entries.size();
    if (count == 0) return;
    // Pass `whole` visible rows: a collapsed item takes its hidden run with it.
    size_t position = 0;
    double passed = 0;
    // In A, B, /B, /A, C, /C with A expanded, a value of 2.6 passes A and B and stops on a closing
    // entry; the search forward then makes C the top, and 0.6 stays as the fraction. For a
    // collapsed item the position is set to its closing entry, and the increment below steps past
    // it.
    while (passed < whole && position < count - 1) {
        const CDrawnTreeItem& entry = *m_entries[position];
        if (!entry.IsClosing()) {
            passed += 1;
            if (!entry.m_bExpanded) position = EndOfRun(position) - 1;
        }
        ++position;
    }
    position = std::min(position, count - 1);
    // The walk may stop on the closing entries that end a run: the next row is the item
    // after them; only past the last item does the top fall back to the last one before.
    size_t forward = position;
    while (forward < count && m_entries[forward]->IsClosing())
        ++forward;
    if (forward < count) {
        m_pTop = m_entries[forward].get();
        return;
    }
    // Counts down from `position` to 0 inclusive; testing before the decrement keeps the unsigned
    // index from wrapping.
    for (size_t back = position + 1; back-- > 0;)
        if (!m_entries[back]->IsClosing()) {
            m_pTop = m_entries[back].get();
            return;
        }
}

// --- Drawing -------------------------------------------------------------------------------

void CDrawnTree::Draw(CDC& dc, double scale, int32_t passThrough) {
    if (!IsEnabled()) return;
    const CRect device = ScaleRect(m_rect, scale);
    if (!dc.RectVisible(device)) return;
    CSingleLock lock(&m_entriesLock, true);
    if (!m_font) {
        m_font = std::make_unique<CFont>();
        m_font->CreateFont(kFontHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, static_cast<uint8_t>(FontCharSet() & 0xFF),
                           0, 0, 0, 0, "Arial");
        m_nRowHeight = kDefaultRowHeight;
    }
    const int32_t h = static_cast<int32_t>(m_nRowHeight * scale);
    const int32_t indent = static_cast<int32_t>(m_nIndent * scale);
    const int32_t box = static_cast<int32_t>(m_bButtonsOn * m_nRowHeight * 0.7);
    const int32_t margin = static_cast<int32_t>(m_bMarginOn * scale * 3);
    const int32_t bar = static_cast<int32_t>(scale * 18);
    const int32_t pad = static_cast<int32_t>(scale * 2);
    // The row count below divides by h; returning before anything is selected into the context
    // leaves nothing to restore.
    if (h <= 0) return;

    CFont* previousFont = dc.SelectObject(m_font.get());
    const COLORREF previousText = dc.SetTextColor(kBlackText);
    // Cleared for all entries, so that rows now scrolled away or hidden by a collapse no longer
    // take clicks.
    for (auto& entry : m_entries) {
        entry->m_expandBox = CRect();
        entry->m_textArea = CRect();
    }

    const size_t visible = CountVisibleRows();
    const size_t rows = static_cast<size_t>(std::max(0, (device.bottom - device.top) / h));
    // With a height of 100 and rows of 16 pixels, 6 rows fit; 10 visible rows then give a range of
    // 0 to 4, the number of rows that can be scrolled off. The bar is drawn before the rows
    // because a held arrow may step in its Draw and change the top through OnScrollNotify.
    if (visible > rows) {
        m_scrollBar.SetEnabled(true);
        m_scrollBar.m_rect = CRect(device.right - bar, device.top, device.right, device.bottom);
        m_scrollBar.m_dMinimum = 0.0;
        m_scrollBar.m_dMaximum = static_cast<double>(visible - rows);
        m_scrollBar.m_bVertical = 1;
        // The rectangle is already in device pixels, hence the scale of 1.0.
        m_scrollBar.Draw(dc, 1.0, passThrough);
    } else {
        m_scrollBar.SetEnabled(false);
        m_pTop = nullptr;
    }

    const int32_t leftBase = device.left + pad + margin + box;
    const int32_t right = device.right - pad - (m_scrollBar.IsEnabled() ? bar : 0);
    int32_t rowTop = device.top + pad;
    if (!m_pTop && !m_entries.empty()) m_pTop = m_entries.front().get();
    CPen boxPen(PS_SOLID, 1, kBlackText);
    CBrush frameBrush(kBoxFrame);
    CPen* previousPen = dc.SelectObject(&boxPen);
    bool started = false;
    // Stopping one entry early keeps the read of m_entries[i + 1] in bounds and loses no row,
    // since the last entry is a closing one. Rows above the top are walked without being painted,
    // and a row that does not fit whole ends the loop.
    for (size_t i = 0; i + 1 < m_entries.size() && rowTop + h <= device.bottom;) {
        CDrawnTreeItem& entry = *m_entries[i];
        if (&entry == m_pTop) started = true;
        if (entry.IsClosing()) {
            ++i;
            continue;
        }
        const int32_t textLeft = leftBase + entry.m_nLevel * indent;
        if (started && textLeft < right) {
            // An item without children is followed directly by its own closing entry.
            const bool hasChildren = m_entries[i + 1].get() != entry.m_pClosing;
            if (m_bButtonsOn && hasChildren) {
                const int32_t boxRight = textLeft - margin;
                const int32_t boxTop = rowTop + (h - box) / 2;
                const CRect square(boxRight - box, boxTop, boxRight, boxTop + box);
                dc.FrameRect(square, &frameBrush);
                const int32_t midY = square.top + box / 2;
                const int32_t midX = square.left + box / 2;
                // LineTo leaves out its end point: in a box of 11 the line covers pixels 3 to 7,
                // centred on 5. The upright stroke turns the minus into a plus for a collapsed
                // item.
                dc.MoveTo(square.left + 3, midY);
                dc.LineTo(square.right - 3, midY);
                if (!entry.m_bExpanded) {
                    dc.MoveTo(midX, square.top + 3);
                    dc.LineTo(midX, square.bottom - 3);
                }
                entry.m_expandBox = square;
            }
            if (&entry == m_pSelected) {
                dc.SetBkMode(OPAQUE);
                dc.SetBkColor(kSelectionBack);
                dc.SetTextColor(kWhiteText);
            } else {
                dc.SetBkMode(TRANSPARENT);
                dc.SetTextColor(kBlackText);
            }
            // The spaces widen the opaque background of a selected row a little beyond its text.
            m_rowText.assign(1, ' ');
            m_rowText += entry.m_strText;
            m_rowText += ' ';
            CRect area(textLeft, rowTop, right, rowTop + h);
            dc.DrawText(m_rowText, &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            // Reaches to the right edge, so a click beside the text also selects the row.
            entry.m_textArea = CRect(textLeft, rowTop, right, rowTop + h);
        }
        if (started) rowTop += h;
        i = entry.m_bExpanded ? i + 1 : EndOfRun(i);
    }
    // The pen and the brush are locals, so the old pen must be back in the context before they are
    // destroyed.
    dc.SelectObject(previousPen);
    dc.SelectObject(previousFont);
    dc.SetTextColor(previousText);
    dc.SetBkMode(TRANSPARENT);
}

// --- Mouse ---------------------------------------------------------------------------------

bool CDrawnTree::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    if (!IsEnabled()) return false;
    SetFocusControl(this);
    // The hit is only recorded under the lock and reported after it is released, so the owner's
    // callback does not run with the list locked. The handle is copied because the entry may be
    // deleted by then.
    enum { kNone, kToggled, kSelected } action = kNone;
    uint32_t clicked = 0;
    {
        CSingleLock lock(&m_entriesLock, true);
        // The bar comes first and takes the focus over from the tree, so the owner sees gained,
        // lost and gained again; HasFocus counts the bar's focus as the tree's.
        if (m_scrollBar.OnLButtonDown(flags, x, y)) return true;
        if (!m_rect.PtInRect({x, y})) return false;
        for (auto& entry : m_entries) {
            if (entry->m_expandBox.PtInRect({x, y})) {
                entry->m_bExpanded = entry->m_bExpanded ? 0 : 1;
                m_dScrollFraction = 0.0;
                action = kToggled;
                break;
            }
            if (entry->m_textArea.PtInRect({x, y})) {
                m_pSelected = entry.get();
                clicked = entry->m_nHandle;
                action = kSelected;
                break;
            }
        }
    }
    if (action != kNone) NotifyChange(kNotifyRepaint, 0);
    if (action == kSelected) NotifyChange(kNotifyRowClicked, static_cast<int32_t>(clicked));
    // A hit on a row or an expand box is not reported as consumed, unlike one on the bar.
    return false;
}

bool CDrawnTree::OnLButtonUp(uint32_t flags, int32_t x, int32_t y) {
    if (!IsEnabled()) return false;
    // Needed although just the bar is called: its step can lead to SetTopFromScroll, which walks
    // the entries.
    CSingleLock lock(&m_entriesLock, true);
    return m_scrollBar.OnLButtonUp(flags, x, y);
}

bool CDrawnTree::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    if (!IsEnabled()) return false;
    CSingleLock lock(&m_entriesLock, true);
    return m_scrollBar.OnMouseMove(flags, x, y);
}

bool CDrawnTree::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message, int32_t x, int32_t y) {
    CSingleLock lock(&m_entriesLock, true);
    if (!m_rect.PtInRect({x, y})) return false;
    return m_scrollBar.OnSetCursor(cursor, hitTest, message, x, y);
}

bool CDrawnTree::HasFocus() const {
    const CDrawnControl* focused = GetFocusControl();
    return focused == this || focused == &m_scrollBar;
}
