// The document's pages and the page editor's operations on the selected components.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "components/display_image_component.h"
#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "pages/component.h"
#include "pages/group_component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "platform/archive.h"
#include "platform/thread.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII a to z change; other bytes pass through untouched and no locale is consulted.
// HandleSpeedKey relies on it to compare keys without regard to case.
std::string ToUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

// --- Pages ---------------------------------------------------------------------------------
//
// Locks: m_pagesLock, then m_shownPagesLock. A page leaves the shown pages under m_pagesLock
// when it leaves the list, and joins them only while listed, so that while m_pagesLock is
// held every shown page is a listed one, which the list keeps alive.

CPage* CControlDoc::AddPage(const std::string& name, const std::string& speedKey, uint32_t interval,
                            uint32_t backColor, int initialPage) {
    CPage* existing = nullptr;
    int index = -1;
    // Page names are unique in the list under IsSameName, since the lookups go by name and stop at
    // the first match. A name in use gives null, so a caller that has not checked the name must
    // test the result.
    if (FindPage(name, existing, index)) return nullptr;
    auto page = std::make_unique<CPage>(name);
    page->m_strSpeedKey = speedKey;
    page->m_nInterval = interval;
    page->m_nBackColor = backColor;
    page->m_bInitialPage = initialPage;
    CPage* added = page.get();
    // The page is filled in before it is listed, so a thread that walks the list under the lock
    // never meets a half set page.
    std::lock_guard guard(m_pagesLock);
    m_pages.push_back(std::move(page));
    return added;
}

// Both outputs are written either way: null and -1 go with a result of 0. The pointer is a plain
// one and the lock is gone on return, so it lasts only while the page stays listed; a thread that
// needs the page longer uses HoldPage.
int CControlDoc::FindPage(const std::string& name, CPage*& page, int& index) const {
    std::lock_guard guard(m_pagesLock);
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (IsSameName(m_pages[i]->GetName(), name)) {
            page = m_pages[i].get();
            index = static_cast<int>(i);
            return 1;
        }
    page = nullptr;
    index = -1;
    return 0;
}

// Returns a share in the page, taken under the lock, so the page outlives a deletion from the list
// for as long as the caller keeps the result.
std::shared_ptr<CPage> CControlDoc::HoldPage(const std::string& name) const {
    std::lock_guard guard(m_pagesLock);
    for (const std::shared_ptr<CPage>& page : m_pages)
        if (IsSameName(page->GetName(), name)) return page;
    return nullptr;
}

void CControlDoc::ClearPages() {
    // Declared outside the locked block so that the pages are destroyed after the lock is
    // released. The swap empties the list and the shown pages are cleared under the same lock, so
    // no shown page is ever left unlisted.
    std::vector<std::shared_ptr<CPage>> doomed;
    {
        std::lock_guard guard(m_pagesLock);
        doomed.swap(m_pages);
        ReplaceShownPages({});
    }
}

void CControlDoc::GetPageNames(std::vector<std::string>& list) const {
    std::lock_guard guard(m_pagesLock);
    for (const auto& page : m_pages) list.push_back(page->GetName());
}

int CControlDoc::DeletePage(const std::string& name) {
    std::string trimmed = name;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
    // The selection holds plain pointers that may lead into the doomed page, so it is emptied
    // before anything goes.
    m_selection.Clear();
    std::vector<CPage*> shown = GetShownPages();
    std::erase_if(shown, [&](CPage* page) { return IsSameName(page->GetName(), trimmed); });
    ReplaceShownPages(std::move(shown));
    // The list is walked from the back and the function returns right after the erase, which would
    // leave the iterator unusable for another turn.
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it) {
        if (!IsSameName((*it)->GetName(), trimmed)) continue;
        // Queued page drawing may refer to the page's components.
        CIdlersRestarted restarted({m_idlers[0].get(), m_idlers[1].get()});
        // Being declared after the idler guard, this is destroyed before it, so if this is the
        // last hold the page and its components go while the guard is still in force.
        std::shared_ptr<CPage> doomed; // goes outside the lock
        {
            std::lock_guard guard(m_pagesLock);
            doomed = std::move(*it);
            // A reverse iterator's base lies one past its element, hence the step: for the last
            // page, next(rbegin()).base() is end() - 1, the page itself.
            m_pages.erase(std::next(it).base());
            // A script that showed it meanwhile does not keep it shown.
            std::vector<CPage*> stillShown = GetShownPages();
            std::erase(stillShown, doomed.get());
            ReplaceShownPages(std::move(stillShown));
        }
        return 1;
    }
    return 0;
}

std::vector<CPage*> CControlDoc::GetShownPages() const {
    std::lock_guard guard(m_shownPagesLock);
    return m_shownPages;
}

// Takes only m_shownPagesLock. A caller that puts pages in, rather than taking some out, must hold
// m_pagesLock and have checked that they are listed, as SetCurrentPages does.
void CControlDoc::ReplaceShownPages(std::vector<CPage*> pages) {
    std::lock_guard guard(m_shownPagesLock);
    m_shownPages = std::move(pages);
}

// Takes names separated by commas and skips unknown ones. The order matters elsewhere: the first
// shown page gives the page colour, receives new components and is drawn last, on top of the
// others.
void CControlDoc::SetCurrentPages(const std::string& list) {
    // Scripts show pages from their own threads: the pages are held while they are read.
    std::vector<std::shared_ptr<CPage>> held;
    // The fastest page sets the refresh for all, with 10000 as the ceiling and as the value when
    // no page is found.
    uint32_t interval = 10000;
    size_t begin = 0;
    while (begin < list.size()) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        // "A,,B" therefore shows A only, while the trailing comma that SetCurrentPageList leaves
        // does no harm: the loop ends there anyway.
        if (end == begin) break; // the first empty field ends the list
        if (std::shared_ptr<CPage> page = HoldPage(list.substr(begin, end - begin))) {
            interval = std::min(interval, page->m_nInterval);
            held.push_back(std::move(page));
        }
        begin = end + 1;
    }
    // Raises small intervals to 20: pages asking for 500 and 5 give 5, which becomes 20. Zero is
    // outside the range and is kept as zero.
    if (interval >= 1 && interval <= 19) interval = 20;
    {
        // A page deleted since it was looked up is not shown.
        std::lock_guard guard(m_pagesLock);
        std::vector<CPage*> shown;
        for (const std::shared_ptr<CPage>& page : held)
            if (std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end()) shown.push_back(page.get());
        // Checking the list and replacing the shown pages happen under one hold of m_pagesLock, so
        // DeletePage cannot remove a page between the two.
        ReplaceShownPages(std::move(shown));
    }
    m_nRefreshInterval.store(interval);
    if (!HasGuiThread() || IsGuiThread()) {
        AfterShowingPages();
        return;
    }
    // A script shows pages from its own thread: the rest is the GUI thread's, with the
    // document as it then is.
    QueueMainThreadCall([] {
        // The document is looked up again when the call runs rather than captured, because the one
        // that queued it may be gone by then.
        if (CControlDoc* document = Published()) document->AfterShowingPages();
    });
}

void CControlDoc::AfterShowingPages() {
    // The rects saved for undoing moves are no longer offered once other pages are shown.
    m_bUndoMoves = 0;
    // The pages shown before are unknown by now on this thread; no other page's component
    // holds the focus, so every page's components lose it.
    if (!IsDocumentLoading()) {
        for (const auto& page : m_pages) page->KillFocus();
        RequestPageView(EPageViewRequest::HideScrollBars);
    }
    m_idlers[1]->CancelPending();
    RequestPageView(EPageViewRequest::PagesShown, static_cast<int32_t>(m_nRefreshInterval.load()));
    m_selection.Clear();
}

void CControlDoc::SetCurrentPageList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += name + ",";
    SetCurrentPages(list);
}

std::string CControlDoc::GetPageNameList() const {
    std::string list;
    // Held for the whole walk, because it is what keeps the shown pages' plain pointers alive.
    // GetShownPages takes the second lock inside it, in the agreed order.
    std::lock_guard guard(m_pagesLock);
    for (CPage* page : GetShownPages()) list += page->GetName() + ",";
    // Drops the last comma, so pages A and B give "A,B", a form SetCurrentPages takes back. With
    // no page shown the result is empty.
    if (list.size() > 1) list.pop_back();
    return list;
}

uint32_t CControlDoc::GetPageColor() const {
    // Read in place: every refresh and background draw asks, and a copy of the list would
    // allocate each time.
    std::lock_guard guard(m_pagesLock);
    // Taken second, as the lock order requires. The front page decides the colour, and 0xFFFFFF
    // answers when nothing is shown.
    std::lock_guard shownGuard(m_shownPagesLock);
    return m_shownPages.empty() ? 0xFFFFFF : m_shownPages.front()->m_nBackColor;
}

// --- The selection -------------------------------------------------------------------------

CPage* CControlDoc::ShownPageOf(const CComponent* component) const {
    for (CPage* page : GetShownPages())
        for (const auto& entry : page->GetComponents())
            if (entry.get() == component) return page;
    return nullptr;
}

void CControlDoc::SelectAll() {
    m_selection.Clear();
    for (CPage* page : GetShownPages())
        for (const auto& component : page->GetComponents()) m_selection.Add(component.get());
}

int CControlDoc::GetSelectionBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    // With nothing selected the four outputs are left untouched, so the result must be tested
    // before they are used.
    if (m_selection.IsEmpty()) return 0;
    const auto& first = m_selection[0]->m_rect;
    left = first.left;
    top = first.top;
    right = first.right;
    bottom = first.bottom;
    for (CComponent* component : m_selection.Items()) {
        left = std::min(left, component->m_rect.left);
        top = std::min(top, component->m_rect.top);
        right = std::max(right, component->m_rect.right);
        bottom = std::max(bottom, component->m_rect.bottom);
    }
    return 1;
}

void CControlDoc::SaveComponentRects() {
    for (const auto& page : m_pages) page->SaveRects();
}

void CControlDoc::SwapComponentRects() {
    for (const auto& page : m_pages) page->SwapSavedRects();
}

// Must run before the rects change, since it saves them as they are now. It covers every page of
// the document, not just the selection, and each call replaces what the last one saved.
void CControlDoc::SaveRectsForUndo() {
    m_bUndoMoves = 1;
    SaveComponentRects();
}

void CControlDoc::AlignSelection(int mode) {
    if (m_selection.GetSize() < 2) return;
    SaveRectsForUndo();
    // A copy, not a reference: the first selected component is the one the others align to, and it
    // goes through the loop too.
    const auto reference = m_selection[0]->m_rect;
    const int32_t referenceWidth = reference.right - reference.left;
    const int32_t referenceHeight = reference.bottom - reference.top;
    for (CComponent* component : m_selection.Items()) {
        // A reference into the component, so the right edge read in mode 3 is the one after
        // RefreshAutoSize. Only one of dx and dy is set by a mode; both edges of an axis then move
        // together and the size is kept.
        auto& r = component->m_rect;
        const int32_t width = r.right - r.left;
        const int32_t height = r.bottom - r.top;
        int32_t dx = 0, dy = 0;
        switch (mode) {
        case 0: dx = reference.left - r.left; break;
        case 1: dy = reference.top - r.top; break;
        case 2: dy = reference.bottom - r.bottom; break;
        case 3:
            component->RefreshAutoSize();
            dx = reference.right - r.right;
            break;
        case 4:
            component->RefreshAutoSize();
            dx = static_cast<int32_t>((referenceWidth * 0.5 + reference.left) - (width * 0.5 + r.left));
            break;
        case 5:
            // Lines up the centres. A reference from 10 to 50 has its centre at 30 and a component
            // from 0 to 20 has it at 10, so dy is 20 and the component ends at 20 to 40. Half
            // units are cut towards zero.
            dy = static_cast<int32_t>((referenceHeight * 0.5 + reference.top) - (height * 0.5 + r.top));
            break;
        default: break;
        }
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

void CControlDoc::MakeSelectionSameSize(int mode) {
    if (m_selection.GetSize() < 2) return;
    SaveRectsForUndo();
    const auto reference = m_selection[0]->m_rect;
    // Starts at 1 because the first selected component supplies the size. Mode 0 copies the width,
    // 1 the height and 2 both; the left and top edges stay where they are.
    for (size_t i = 1; i < m_selection.GetSize(); ++i) {
        auto& r = m_selection[i]->m_rect;
        if (mode == 0 || mode == 2) r.right = r.left + (reference.right - reference.left);
        if (mode == 1 || mode == 2) r.bottom = r.top + (reference.bottom - reference.top);
    }
}

void CControlDoc::SpaceSelection(int mode) {
    const size_t count = m_selection.GetSize();
    // Also keeps the division below from having a zero divisor, which a single component would
    // give.
    if (count < 2) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetSelectionBounds(left, top, right, bottom);
    SaveRectsForUndo();
    const bool down = mode == 1;
    // The distance between neighbouring left edges, or top edges when mode is 1. Bounds from 10 to
    // 110 with three components give 100 / 2 = 50, so the left edges go to 10, 60 and 110. The
    // division drops any remainder.
    const int32_t step = ((down ? bottom - top : right - left)) / static_cast<int32_t>(count - 1);
    std::vector<CComponent*> sorted = m_selection.Items();
    // Stable, so components that share an edge keep their selection order and the outcome does not
    // vary between runs.
    std::stable_sort(sorted.begin(), sorted.end(), [down](CComponent* a, CComponent* b) {
        return down ? a->m_rect.top < b->m_rect.top : a->m_rect.left < b->m_rect.left;
    });
    // The selection keeps the sorted order, quietly: the same components stay selected.
    const int32_t detached = m_selection.m_bDetached;
    // The old value is put back afterwards rather than zero, so a caller that had already detached
    // the selection finds it still detached.
    m_selection.m_bDetached = 1;
    m_selection.Clear();
    for (CComponent* component : sorted) m_selection.Add(component);
    m_selection.m_bDetached = detached;
    for (size_t i = 0; i < sorted.size(); ++i) {
        auto& r = sorted[i]->m_rect;
        const int32_t edge = static_cast<int32_t>(i) * step + (down ? top : left);
        if (down) {
            // The far edge moves first, because the shift is worked out from the old top; setting
            // the top first would make it zero and change the height.
            r.bottom += edge - r.top;
            r.top = edge;
        } else {
            r.right += edge - r.left;
            r.left = edge;
        }
    }
}

void CControlDoc::ReorderSelection(int mode) {
    for (CComponent* component : m_selection.Items())
        for (CPage* page : GetShownPages()) page->ReorderComponent(component, mode);
    SetModifiedFlag();
}

void CControlDoc::ToggleLockMovement() {
    const bool allLocked = std::all_of(m_selection.Items().begin(), m_selection.Items().end(),
                                       [](CComponent* c) { return c->IsMoveLocked(); });
    // A mixed selection becomes locked as a whole; only when every component is locked already are
    // they unlocked. Two locked and one free gives three locked, and a second call frees all
    // three.
    for (CComponent* component : m_selection.Items()) component->SetMoveLocked(!allLocked);
    SetModifiedFlag();
}

std::string CControlDoc::GetLockMovementText() const {
    // Needed because all_of is true for an empty range, which would otherwise pick the text for a
    // locked selection. The same test as in ToggleLockMovement keeps the text in step with what
    // the command will do.
    if (m_selection.IsEmpty()) return {};
    const bool allLocked = std::all_of(m_selection.Items().begin(), m_selection.Items().end(),
                                       [](CComponent* c) { return c->IsMoveLocked(); });
    return LoadStringResource(allLocked ? 60976 : 60977);
}

void CControlDoc::DeleteSelection() {
    CIdlersRestarted restarted({m_idlers[0].get(), m_idlers[1].get()});
    // A copy, since the selection is emptied before the components are deleted and the loop still
    // needs their addresses.
    const std::vector<CComponent*> selected = m_selection.Items();
    // The selection lets go first: it must not point at deleted components.
    const int32_t detached = m_selection.m_bDetached;
    m_selection.m_bDetached = 1;
    m_selection.Clear();
    m_selection.m_bDetached = detached;
    for (CComponent* component : selected) {
        // A component on no shown page is left alone, and the document is marked modified only
        // when something was really deleted.
        CPage* page = ShownPageOf(component);
        if (page && page->DeleteComponent(component)) SetModifiedFlag();
    }
    // Clears again with the detached flag back at its earlier value, now that the components are
    // gone.
    m_selection.Clear();
}

namespace {

// The page's own hold on one of its components; null when it is not there.
CPage::ComponentPtr HoldOf(const CPage& page, const CComponent* component) {
    for (CPage::ComponentPtr& entry : page.GetComponents())
        if (entry.get() == component) return std::move(entry);
    return nullptr;
}

} // namespace

// Gathers holds on the members, gives them to the group and only then takes them off their pages.
// In that order a refusal by the group leaves the pages and the selection as they were.
void CControlDoc::GroupSelection() {
    const std::vector<CPage*> shown = GetShownPages();
    if (m_selection.GetSize() < 2 || shown.empty()) return;
    std::vector<CComponent*> selected = m_selection.Items();
    // A selected group without members is filled (and stays on its page) rather than a new
    // group made.
    CComponent* group = nullptr;
    for (CComponent* component : selected)
        if (dynamic_cast<CGroupComponent*>(component) && !component->IsGroup()) {
            group = component;
            break;
        }
    std::shared_ptr<CComponent> made;
    if (group) {
        // The group being filled is itself selected and must not become its own member.
        std::erase(selected, group);
    } else {
        made = std::make_shared<CGroupComponent>();
        group = made.get();
    }
    std::vector<CPage::ComponentPtr> members;
    for (CComponent* component : selected)
        if (CPage* page = ShownPageOf(component))
            if (CPage::ComponentPtr held = HoldOf(*page, component)) members.push_back(std::move(held));
    // The group gets a list of its own, so whatever it does to that one, `members` still holds
    // each component to be detached below.
    std::vector<CPage::ComponentPtr> children = members;
    if (!group->SetGroupChildren(children)) return; // a group made here goes with `made`
    // Only a newly made group needs a place, and it gets the first shown page, even when its
    // members came from others.
    if (made) shown.front()->AddComponent(made);
    for (const CPage::ComponentPtr& member : members)
        for (CPage* page : shown)
            if (page->DetachComponent(member.get())) break;
    m_selection.Clear();
    m_selection.Add(group);
    SetModifiedFlag();
}

void CControlDoc::UngroupSelection() {
    const std::vector<CPage*> shown = GetShownPages();
    if (m_selection.GetSize() != 1 || shown.empty()) return;
    CComponent* group = m_selection[0];
    std::vector<CPage::ComponentPtr> children;
    // Nothing has changed yet when this fails, so the selection stays as it was.
    if (!group->TakeGroupChildren(children)) return; // no group
    m_selection.Clear();
    for (CPage::ComponentPtr& child : children) {
        // Read before the move on the next line, which leaves `child` empty.
        CComponent* member = child.get();
        shown.front()->AddComponent(std::move(child));
        m_selection.Add(member);
    }
    // A group with event code stays on its page without members; GroupSelection can fill it again.
    // Any other is deleted from the page that has it.
    if (!group->HasEventCode()) {
        // Queued page drawing may refer to the group.
        CIdlersRestarted restarted({m_idlers[0].get(), m_idlers[1].get()});
        for (CPage* page : shown)
            if (page->DeleteComponent(group)) break;
    }
    SetModifiedFlag();
}

bool CControlDoc::IsSingleGroupSelected() const {
    // A group component without members does not count, as IsGroup is false for it.
    return m_selection.GetSize() == 1 && m_selection[0]->IsGroup();
}

void CControlDoc::MoveSelectionToPage(const std::string& name) {
    CPage* target = nullptr;
    int index = -1;
    if (m_selection.IsEmpty() || !FindPage(name, target, index)) return;
    for (CComponent* component : m_selection.Items()) {
        CPage* page = ShownPageOf(component);
        if (!page) continue;
        // Detaching returns the page's hold, which passes straight to the target, so the component
        // is never without an owner in between.
        if (auto moved = page->DetachComponent(component)) target->AddComponent(std::move(moved));
    }
    SetModifiedFlag();
    // The target page need not be a shown one, and the selection works on shown components, so it
    // is emptied.
    m_selection.Clear();
}

// Takes over the components, puts them on the first shown page moved by dx and dy, and leaves
// exactly them selected. With no page shown the selection is still cleared.
void CControlDoc::AddReadComponents(std::vector<std::shared_ptr<CComponent>> components, int32_t dx, int32_t dy) {
    const std::vector<CPage*> shown = GetShownPages();
    m_selection.Clear();
    if (shown.empty()) return; // the read components go with the vector
    for (auto& component : components) {
        auto& r = component->m_rect;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        CComponent* added = component.get();
        shown.front()->AddComponent(std::move(component));
        m_selection.Add(added);
    }
}

namespace {

// The clipboard form, read whole before anything is added: an entry that is no component
// (or a back reference) fails the read and nothing is added.
std::vector<std::shared_ptr<CComponent>> ReadComponentArray(CArchive& ar) {
    std::vector<std::shared_ptr<CComponent>> components;
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i)
        components.push_back(ReadNewObjectOf<CComponent>(ar, KV_RUNTIME_CLASS(CComponent)));
    return components;
}

} // namespace

void CControlDoc::SerializeSelection(CArchive& ar, bool deleteAfter) {
    if (ar.IsStoring()) {
        // The count comes first, then the objects, in the order ReadComponentArray expects them.
        ar.WriteCount(static_cast<uint32_t>(m_selection.GetSize()));
        for (CComponent* component : m_selection.Items()) ar.WriteObject(component);
        if (deleteAfter) {
            DeleteSelection();
            SetModifiedFlag();
        }
        return;
    }
    // The whole array is read before AddReadComponents is entered, so a read that throws leaves
    // the selection and the pages unchanged.
    AddReadComponents(ReadComponentArray(ar), 0, 0);
    SetModifiedFlag();
}

void CControlDoc::PasteComponentsAt(CArchive& ar, int32_t x, int32_t y) {
    std::vector<std::shared_ptr<CComponent>> components = ReadComponentArray(ar);
    if (components.empty()) return;
    int32_t left = components.front()->m_rect.left;
    int32_t top = components.front()->m_rect.top;
    for (const auto& component : components) {
        left = std::min(left, component->m_rect.left);
        top = std::min(top, component->m_rect.top);
    }
    // Moves the group's top left corner to the given point and keeps the spacing. Lefts of 30 and
    // 80 pasted at x = 100 shift by 70, to 100 and 150.
    AddReadComponents(std::move(components), x - left, y - top);
}

void CControlDoc::AddSymbolAt(int32_t x, int32_t y, const QMimeData* data) {
    const std::vector<CPage*> shown = GetShownPages();
    if (shown.empty()) return;
    auto symbol = std::make_shared<CDisplayImageComponent>();
    symbol->AddImageState(data);
    // Done after the image is in, so it is the rect the symbol has by then that is shifted.
    symbol->m_rect.left += x;
    symbol->m_rect.right += x;
    symbol->m_rect.top += y;
    symbol->m_rect.bottom += y;
    shown.front()->AddComponent(std::move(symbol));
}

// Raises the number at the end of a name: "Pump9" gives "Pump10". A name without such digits, or
// made of digits only, comes back unchanged. Leading zeros are not kept, so "Pump007" gives
// "Pump8".
std::string CControlDoc::NextCopyName(const std::string& name) {
    size_t digits = name.size();
    while (digits > 0 && IsDigit(name[digits - 1])) --digits;
    if (digits == name.size() || digits == 0) return name;
    const std::string number = name.substr(digits);
    // A run of digits too long for a number keeps its name rather than wrapping.
    if (number.size() > 18) return name;
    return name.substr(0, digits) + std::to_string(std::stoll(number) + 1);
}

// --- Clicks, keys and the other editing commands ---------------------------------------------

int CControlDoc::HitTestSelect(int32_t x, int32_t y, bool extend, bool apply) {
    const CRect point(x, y, x + 1, y + 1);
    CComponent* single = nullptr; // the one selected component, when the click is inside it
    if (m_selection.GetSize() == 1) {
        CComponent* only = m_selection[0];
        if (only->IntersectsRect(point) && !only->HitTest(point, false)) return 2; // the grab zone
    }
    for (size_t i = 0; i < m_selection.GetSize(); ++i) {
        CComponent* selected = m_selection[i];
        if (!selected->HitTest(point, false)) continue;
        if (extend) {
            if (apply) {
                m_selection.RemoveAt(i);
                return m_selection.GetSize() < 1 ? 4 : 3;
            }
            // Counts before the removal, where the branch above counts after it. With two selected
            // both give 3, with one selected both give 4.
            return m_selection.GetSize() < 2 ? 4 : 3;
        }
        // A plain click on one of several selected components keeps them all, so that they can be
        // dragged together.
        if (m_selection.GetSize() > 1) return 2;
        single = selected;
        break;
    }
    const std::vector<CPage*> shown = GetShownPages();
    if (shown.empty()) return 0;
    std::vector<CPage::ComponentPtr> candidates; // topmost first
    for (CPage* page : shown) {
        std::vector<CPage::ComponentPtr> components = page->GetComponents();
        candidates.insert(candidates.end(), components.rbegin(), components.rend());
    }
    if (candidates.empty()) return 0;
    // Clicking the single selected component again reaches the ones under it in turn.
    size_t start = 0;
    if (single)
        for (size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].get() == single) start = i + 1;
    CComponent* found = nullptr;
    // All candidates are tried with the title strip test before any is tried without it, so a
    // strip hit on a lower component wins over a plain hit on one above it.
    for (bool titleStrip : {true, false}) {
        for (size_t n = 0; n < candidates.size() && !found; ++n) {
            CComponent* candidate = candidates[(start + n) % candidates.size()].get();
            if (candidate->HitTest(point, titleStrip)) found = candidate;
        }
        if (found) break;
    }
    if (found) {
        if (apply) {
            if (!extend) m_selection.Clear();
            m_selection.Add(found);
        }
        return 1;
    }
    if (single) return 2;
    if (!m_selection.IsEmpty()) {
        if (apply) m_selection.Clear();
        return 4;
    }
    return 0;
}

int CControlDoc::SelectInRect(const CRect& rect, bool keep) {
    if (!keep) m_selection.Clear();
    const std::vector<CPage*> shown = GetShownPages();
    if (shown.empty()) return 0;
    // The same two passes as in HitTestSelect: components are taken by the plain test only when
    // the title strip test matched none on any shown page.
    for (bool titleStrip : {true, false}) {
        bool any = false;
        for (CPage* page : shown)
            for (const auto& component : page->GetComponents())
                if (component->HitTest(rect, titleStrip)) {
                    m_selection.Add(component.get());
                    any = true;
                }
        if (any) return 1;
    }
    return 0;
}

void CControlDoc::MoveSelectionTo(int32_t oldLeft, int32_t oldTop, CRect newRect) {
    // Comes first because a rect dragged up or to the left has its edges swapped, and the offsets
    // need the true left and top.
    newRect.NormalizeRect();
    const int32_t dx = newRect.left - oldLeft;
    const int32_t dy = newRect.top - oldTop;
    const bool alone = m_selection.GetSize() == 1;
    for (CComponent* component : m_selection.Items()) {
        if (component->IsMoveLocked()) continue;
        // A single component takes the new rect whole, which also resizes it. Several only shift:
        // from 10, 20 to a rect at 15, 50 each moves by 5 and 30 and keeps its size. Locked ones
        // stay put.
        if (alone)
            component->m_rect = newRect;
        else
            component->m_rect.OffsetRect(dx, dy);
    }
}

void CControlDoc::DuplicateSelection() {
    std::vector<CComponent*> copies;
    for (CComponent* component : m_selection.Items()) {
        CPage* page = ShownPageOf(component);
        CComponent* copy = nullptr;
        if (!page || !page->DuplicateComponent(component, copy)) continue;
        const std::string name = NextCopyName(copy->GetName());
        if (name != copy->GetName()) copy->SetName(name);
        copies.push_back(copy);
    }
    SetModifiedFlag();
    // The selection changes only after the loop, which walks its items; it then holds the copies
    // instead of the originals.
    m_selection.Clear();
    for (CComponent* copy : copies) m_selection.Add(copy);
}

int CControlDoc::HandleSpeedKey(const std::string& key, bool controlHeld) {
    // An empty key must stop here, since find() matches an empty string in every speed key.
    if (controlHeld || key.empty()) return 0;
    const std::string wanted = ToUpper(key);
    std::vector<CComponent*> matched;
    for (CPage* page : GetShownPages())
        for (const auto& component : page->GetComponents()) {
            // The stored speed key itself is turned to upper case. The match is by substring, so a
            // component whose speed key is "AB" answers to both A and B.
            component->m_strSpeedKey = ToUpper(component->m_strSpeedKey);
            if (component->m_strSpeedKey.find(wanted) != std::string::npos) matched.push_back(component.get());
        }
    if (!matched.empty()) {
        m_selection.Clear();
        for (CComponent* component : matched) m_selection.Add(component);
        if (matched.size() == 1) matched.front()->SetFocus();
        return 1;
    }
    std::string pages;
    // Reached only when no component on the shown pages matched. All pages are searched, shown or
    // not, and every match is shown together.
    for (const auto& page : m_pages) {
        page->m_strSpeedKey = ToUpper(page->m_strSpeedKey);
        if (page->m_strSpeedKey.find(wanted) != std::string::npos) pages += page->GetName() + ",";
    }
    if (pages.empty()) return 0;
    SetCurrentPages(pages);
    return 1;
}

int CControlDoc::OnKeyUpPages(uint32_t key, uint32_t repeat, uint32_t flags, bool shiftHeld, bool controlHeld) {
    constexpr uint32_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
    if (m_selection.IsEmpty()) {
        for (CPage* page : GetShownPages())
            if (page->OnKeyUp(key, repeat, flags)) return 1;
        return 0;
    }
    if (key < kLeft || key > kDown) return 0;
    // At run time the arrows count as handled but move nothing.
    if (IsRuntimeMode()) return 1;
    const int32_t step = shiftHeld ? 16 : 1;
    // Left and up count down. Shift with Up gives -16 with `horizontal` false, and a plain Right
    // gives 1 with it true.
    const int32_t amount = key == kLeft || key == kUp ? -step : step;
    const bool horizontal = key == kLeft || key == kRight;
    SaveRectsForUndo();
    for (CComponent* component : m_selection.Items()) component->MoveBy(amount, horizontal, controlHeld);
    SetModifiedFlag();
    return 1;
}

void CControlDoc::SubmitPage(const std::string& name) {
    if (name.empty()) {
        // An empty name submits every page of the document, including those not shown; an unknown
        // name submits none.
        for (const auto& page : m_pages) page->Submit();
        return;
    }
    CPage* page = nullptr;
    int index = -1;
    if (FindPage(name, page, index)) page->Submit();
}

CComponent* CControlDoc::CreateComponentAt(int typeCode, const CRect& rect) {
    const std::vector<CPage*> shown = GetShownPages();
    if (shown.empty()) return nullptr;
    CComponent* component = shown.front()->CreateComponent(typeCode, rect.left, rect.top, rect.right, rect.bottom);
    // On failure the selection is left as it was.
    if (!component) return nullptr;
    m_selection.Clear();
    m_selection.Add(component);
    return component;
}

// --- The shown pages' input ----------------------------------------------------------------

bool CControlDoc::OnLButtonDownPages(int32_t x, int32_t y, uint32_t flags) {
    for (CPage* page : GetShownPages())
        if (page->OnLButtonDown(flags, x, y)) return true;
    ClearFocus(); // not while a document is being read
    return false;
}

void CControlDoc::OnLButtonUpPages(int32_t x, int32_t y, uint32_t flags) {
    // Goes to all shown pages without stopping, so the page that took the press sees the release
    // wherever the pointer is by then.
    for (CPage* page : GetShownPages()) page->OnLButtonUp(flags, x, y);
}

std::string CControlDoc::OnMouseMovePages(int32_t x, int32_t y, uint32_t flags) {
    for (CPage* page : GetShownPages()) page->OnMouseMove(flags, x, y);
    char text[64];
    // The text fits: 19 fixed characters and two numbers of at most 11 make 41, plus the
    // terminator.
    std::snprintf(text, sizeof text, "Screen Pos X: %d, Y: %d", x, y);
    return text;
}

bool CControlDoc::OnLButtonDblClkPages(int32_t x, int32_t y, uint32_t flags) {
    for (CPage* page : GetShownPages())
        if (page->OnLButtonDblClk(flags, x, y)) return true;
    return false;
}

bool CControlDoc::OfferCharToPages(uint32_t character, uint32_t repeat, uint32_t flags) {
    // While components are selected the keys belong to editing, so the pages are not offered the
    // character.
    if (!m_selection.IsEmpty()) return false;
    for (CPage* page : GetShownPages())
        if (page->OnChar(character, repeat, flags)) return true;
    return false;
}

bool CControlDoc::FilterMessagePages(const SWindowMessage& message) {
    if (!m_selection.IsEmpty()) return false;
    for (CPage* page : GetShownPages())
        if (page->FilterMessage(message, message.window)) return true;
    return false;
}

bool CControlDoc::OnSetCursorPages(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    for (CPage* page : GetShownPages())
        if (page->OnSetCursor(cursor, hitTest, message)) return true;
    return false;
}

bool CControlDoc::OnPageCommand(uint32_t id) {
    if (id < 3000 || id > 3999) return false;
    for (CPage* page : GetShownPages())
        if (page->OnComponentCommand(id)) return true;
    return false;
}

bool CControlDoc::OnUpdatePageCommand(SCommandState& state) {
    // Must cover the same range as OnPageCommand, both ends included, or a command's state and its
    // handling would part ways.
    if (state.id < 3000 || state.id > 3999) return false;
    for (CPage* page : GetShownPages())
        if (page->OnUpdateComponentCommand(state)) return true;
    return false;
}

bool CControlDoc::GetAnalysisSelection(SAnalysisSelection& selection) {
    for (CPage* page : GetShownPages())
        if (page->GetAnalysisSelection(selection)) return true;
    return false;
}

void CControlDoc::GetShownPagesExtent(CRect& rect) const {
    UniteShownBounds(rect, &CPage::GetComponentsBounds);
}

void CControlDoc::GetShownBackgroundExtent(CRect& rect) const {
    UniteShownBounds(rect, &CPage::GetBackgroundComponentsBounds);
}

void CControlDoc::UniteShownBounds(CRect& rect, PageBounds bounds) const {
    // Every refresh and background draw asks: the list is copied into memory the calling
    // thread keeps, so that a warm call allocates nothing.
    thread_local std::vector<CPage*> shown;
    {
        std::lock_guard guard(m_shownPagesLock);
        shown.assign(m_shownPages.begin(), m_shownPages.end());
    }
    // The lock is released before the pages are asked. Each call works on the same rect, so the
    // caller must have set it beforehand. The functions passed in must not come back here on the
    // same thread, as that would overwrite the list being walked.
    for (CPage* page : shown) (page->*bounds)(rect.left, rect.top, rect.right, rect.bottom);
}

int CControlDoc::OnContextMenuPages(int viewMode, int32_t screenX, int32_t screenY, int32_t pageX, int32_t pageY) {
    if (viewMode == 0) return 0;
    // The pages' own menus come first, but only with nothing selected and a view mode other than
    // 2; a page that handles the click ends the matter.
    if (viewMode != 2 && m_selection.IsEmpty())
        for (CPage* page : GetShownPages())
            if (page->OnContextMenu(screenX, screenY)) return 0;
    if (IsRuntimeMode()) return 0;
    CRect selection;
    const bool overSelection =
        GetSelectionBounds(selection.left, selection.top, selection.right, selection.bottom) &&
        selection.PtInRect({pageX, pageY});
    if (!m_pageMenuHandler) return 0;
    // The selection is tested in page coordinates, while the menu is placed in screen coordinates.
    return m_pageMenuHandler(overSelection ? EPageMenu::Component : EPageMenu::Page, screenX, screenY);
}

// --- Drawing the shown pages -----------------------------------------------------------------

void CControlDoc::DrawShownPages(CDC& dc) {
    DrawShownPagesPass(dc, false, false, nullptr);
}

void CControlDoc::DrawShownPagesPost(CDC& dc, int32_t* cancel) {
    DrawShownPagesPass(dc, false, true, cancel);
}

void CControlDoc::DrawShownPagesPre(CDC& dc, int32_t* cancel) {
    DrawShownPagesPass(dc, true, false, cancel);
}

void CControlDoc::DrawShownPagesPass(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    if (IsDocumentLoading()) return;
    m_connections.AfterLoad();
    const std::vector<CPage*> shown = GetShownPages();
    try {
        // Walks from the last shown page to the first, so the first is painted on top, matching
        // the order in which HitTestSelect tries them.
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            (*it)->DrawComponents(dc, fullBackground, background, cancel);
    } catch (...) {
        // A failing component ends the walk; what was drawn stays.
    }
    CRect clip;
    dc.GetClipBox(&clip);
    // Runs after a failed walk as well, so the popups over the clip area are repainted in either
    // case.
    InvalidatePagePopups(clip);
}

bool CControlDoc::HasPagePopupWindow() const {
    // Drawing threads ask this too, so the list is read under its lock.
    std::lock_guard guard(m_pagesLock);
    for (const std::shared_ptr<CPage>& page : m_pages)
        if (page->HasPopupWindow()) return true;
    return false;
}

void CControlDoc::InvalidatePagePopups(const CRect& rect) {
    if (HasGuiThread() && !IsGuiThread()) {
        // The page list and the popup windows are the GUI thread's. Without a popup window
        // there is nothing to repaint, and the GUI thread is not woken for it.
        if (!HasPagePopupWindow()) return;
        // The rect is captured by value, because the caller's is a local that is gone when the GUI
        // thread gets to it. The queued call then passes the thread test above and reaches the
        // loop below.
        QueueMainThreadCall([rect] {
            if (CControlDoc* document = Published()) document->InvalidatePagePopups(rect);
        });
        return;
    }
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it) (*it)->InvalidatePopup(rect);
}
