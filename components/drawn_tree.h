#pragma once
// A tree of text rows that a component draws itself: indented rows with expand boxes, one
// highlighted selection and an embedded vertical scroll bar. The whole tree lies in one
// flat array: each item is followed, further on, by its closing entry, and its children's
// entries lie between the two, so the array always ends with a closing entry and an item
// has children exactly when its closing entry does not follow it directly. A collapsed
// item hides everything up to its closing entry.
//
// Callers name items by handle: a positive number drawn from a counter at insertion,
// never reused and never an address, looked up among the live items; 0 is no item (and
// every closing entry). A handle of a deleted item therefore names nothing, whichever
// item later takes its memory.
//
// Threads: the draw and the mouse run on the GUI thread; the item operations also run on
// script threads. The entries lock (re-entrant) is held for the whole of a draw, a mouse
// event and each item operation. The owner's notifications about a click are sent after
// the lock is released, so that the owner may run script code on them; its owner's draw
// takes the lock inside the page's draw lock (pages/component.h).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/drawn_control.h"
#include "components/drawn_scroll_bar.h"
#include "core/section_lock.h"

class CFont;

class CDrawnTreeItem {
public:
    CDrawnTreeItem* m_pParent = nullptr;  // the item it was inserted under (null at top level)
    CDrawnTreeItem* m_pOpening = nullptr; // a closing entry's item; null for an item
    CDrawnTreeItem* m_pClosing = nullptr; // an item's closing entry; null for a closing entry
    std::string m_strText;
    double m_dValue = 0.0;
    int32_t m_bExpanded = 0;
    CRect m_expandBox; // device pixels of the last draw; empty when not drawn
    CRect m_textArea;
    int32_t m_nLevel = 0;
    uint32_t m_nHandle = 0; // 0 for a closing entry

    bool IsClosing() const { return m_pOpening != nullptr; }
};

class CDrawnTree : public CDrawnControl {
public:
    // ExpandItem modes.
    static constexpr int32_t kCollapse = 0;
    static constexpr int32_t kExpand = 1;
    static constexpr int32_t kToggle = 2;

    CDrawnTree();
    ~CDrawnTree() override;

    // --- Items (any thread) ---------------------------------------------------------------

    // A new collapsed item; its handle, or 0 when nothing was inserted. With `after` naming
    // a live item: the item takes after's parent (or `parent` when that names a live item)
    // and goes directly behind after's closing entry, or, when parent and after are the
    // same item, directly behind it (its first child). Otherwise: the last child of a live
    // parent, or the last top-level item. Handles that name nothing count as 0.
    uint32_t InsertItem(const std::string& text, uint32_t parent, uint32_t after, double value);
    // Removes the item with everything below it. A removed top entry is forgotten; a
    // removed selection passes to the entry that now stands where the item stood (a
    // closing entry selects no row), or to none at the end of the array.
    bool DeleteItem(uint32_t item);
    bool DeleteAllItems();
    bool SelectItem(uint32_t item);
    // kCollapse, kExpand or kToggle; another mode changes nothing. False for no item.
    bool ExpandItem(uint32_t item, int32_t mode);
    // Scrolls nothing: 1.
    int32_t EnsureVisible(uint32_t item);
    // The selected item; 0 when none is, or when the selection rests on a closing entry.
    uint32_t GetSelectedItem();
    // The text, or an empty text for no item; the value, or the not-a-number marker.
    std::string GetItemText(uint32_t item);
    double GetItemValue(uint32_t item);
    // The item's index in the array, or -1.
    int32_t FindEntry(uint32_t item);
    bool IsExpanded(uint32_t item);
    // The handle of every entry in array order (0 for the closing entries).
    std::vector<uint32_t> EntryHandles();
    // The first row shown: its item, or 0 while the tree starts at the first entry.
    uint32_t GetTopItem();

    // --- Drawing and mouse (GUI thread) ---------------------------------------------------

    // The visible rows from the top entry down, with the scroll bar when they do not fit.
    void Draw(CDC& dc, double scale, int32_t passThrough) override;
    // The scroll bar first; else a press on an expand box toggles it (1000), on a row's
    // text selects the row (1000, then 3000 with its handle). Answers true only when the
    // scroll bar took the press, so that the owner handles a row press as well.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message, int32_t x, int32_t y) override;
    // The tree or its scroll bar holds the focus.
    bool HasFocus() const override;

    // The scroll bar's callback: a new value (2000) puts the top entry on the item that
    // many visible rows down; every other code goes on to the owner.
    static int32_t OnScrollNotify(int32_t code, void* tree, int32_t argument);

    CDrawnScrollBar& ScrollBar() { return m_scrollBar; }
    CSectionLock& EntriesLock() { return m_entriesLock; }

    int32_t m_nRowHeight = 16;
    int32_t m_nIndent = 16;
    int32_t m_bMarginOn = 1;
    int32_t m_bButtonsOn = 1;

private:
    CDrawnTreeItem* Lookup(uint32_t handle) const;
    int32_t IndexOf(const CDrawnTreeItem* entry, size_t from = 0) const;
    // The index of the entry after the item's run (its closing entry + 1).
    size_t EndOfRun(size_t index) const;
    size_t CountVisibleRows() const;
    void SetTopFromScroll();

    CSectionLock m_entriesLock;
    std::vector<std::unique_ptr<CDrawnTreeItem>> m_entries;
    std::unordered_map<uint32_t, CDrawnTreeItem*> m_byHandle;
    uint32_t m_nNextHandle = 1;
    CDrawnTreeItem* m_pTop = nullptr;
    CDrawnTreeItem* m_pSelected = nullptr;
    std::unique_ptr<CFont> m_font;
    double m_dScrollFraction = 0.0;
    CDrawnScrollBar m_scrollBar;
    std::string m_rowText; // the row text of the draw, kept for its buffer
};
