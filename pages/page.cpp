/*
 * Keeps an ordered list of components and passes drawing, input, script access and archive traffic
 * on to them. The list runs from back to front: drawing walks it forwards and input walks it
 * backwards, so the component painted last gets the first chance at a click. m_listLock is held
 * just long enough to read or change the list, while m_drawLock, which the components share, is
 * held around the drawing of a component and around changes that must not overlap it. Where both
 * are needed the draw lock is taken first. Longer walks run on a copy of the list, whose pointers
 * keep a component alive even if it is removed meanwhile.
 */
#include "pages/page.h"

#include <algorithm>

#include "core/exposer.h"
#include "core/main_thread_calls.h"
#include "core/popup_queue.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/object_clone.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/component_factory.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "pages/page_popup.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/component.h"
#include "platform/archive.h"
#include "platform/archive_exception.h"
#include "platform/thread.h"

// This schema number is separate from the version number that Serialize writes after the
// components; the choice of which fields to read hangs on the latter.
KV_IMPLEMENT_SERIAL(CPage, CTreeItem, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kIdsPopupModalHelp = 60917;
constexpr int kIdsPopupModelessHelp = 60918;
constexpr int kIdsClosePopupHelp = 60919;

// A popup call's argument as an integer; -1 when it is missing or does not evaluate.
int32_t PopupArgument(CChannelSpecifier& spec, int index) {
    CValue value;
    std::string ignored;
    // The error text is dropped, as a missing argument is an ordinary case here. The -1 has a use
    // of its own: Popup takes a right edge of -1 to mean that no position was given.
    if (!spec.EvaluateIndex(index, 0, value, nullptr, nullptr, &ignored)) return -1;
    return static_cast<int32_t>(TruncateTo32(value.GetNumber()));
}

// The script's arguments come in the order options, top, left, bottom, right. The request carries
// the page's name and no pointer to the page, so a queued request does not depend on the page
// still being there.
SPopupRequest PopupRequest(const std::string& page, CChannelSpecifier& spec) {
    SPopupRequest request;
    request.page = page;
    // The narrowing turns a missing argument's -1 into 255, so absent options count as nonzero.
    request.options = static_cast<uint8_t>(PopupArgument(spec, 0));
    request.top = PopupArgument(spec, 1);
    request.left = PopupArgument(spec, 2);
    request.bottom = PopupArgument(spec, 3);
    request.right = PopupArgument(spec, 4);
    return request;
}

} // namespace

CPage::CPage() : CPage("NoName") {}

CPage::CPage(const std::string& name) {
    SetName(name);
}

CPage::~CPage() {
    // The popup window lets go of the page first; the window itself goes on the GUI
    // thread (a document may be read, and its pages replaced, on a thread of its own).
    if (m_popup) {
        // Taking the window out of the page's own pointer leaves its disposal to the call below.
        // The queued call captures nothing but the window, so it can run after the page is gone.
        CPagePopup* popup = m_popup.release();
        popup->PageGoing();
        if (IsGuiThread())
            popup->Dispose();
        else
            QueueMainThreadCall([popup] { popup->Dispose(); });
    }
    std::vector<ComponentPtr> doomed;
    {
        // Waits for a component being drawn; the components go after the lock.
        CSingleLock drawing(m_drawLock.get(), true);
        std::lock_guard guard(m_listLock);
        doomed.swap(m_components);
    }
    StopLocalThreads(doomed);
    while (!doomed.empty()) doomed.pop_back(); // the last first
}

void CPage::StopLocalThreads(const std::vector<ComponentPtr>& components) {
    // Before any component goes: a local thread runs script code on its component's members,
    // which a subclass's destructor would free before the base's stops the thread. No lock
    // of the page is held, since a stopping thread may be drawing the page.
    for (const ComponentPtr& component : components) component->DeleteLocalThreads();
}

void CPage::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Count and objects are written from one copy, so they agree even if another thread
        // changes the list meanwhile.
        const std::vector<ComponentPtr> components = GetComponents();
        ar.WriteCount(static_cast<uint32_t>(components.size()));
        for (const ComponentPtr& component : components) ar.WriteObject(component.get());
        // The order here must match the reading below. A new field goes at the end with a higher
        // version number, so that older archives can still be read by skipping it.
        ar << uint32_t{3} << GetName() << m_nInterval << m_strSpeedKey << m_nBackColor << m_bInitialPage;
        return;
    }
    // The new components gather in a local list and replace the page's own only once all fields
    // are read. An exception on the way leaves the present components in place.
    std::vector<ComponentPtr> components;
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i)
        components.push_back(ReadNewObjectOf<CComponent>(ar, KV_RUNTIME_CLASS(CComponent)));
    uint32_t version = 0;
    std::string name;
    ar >> version >> name >> m_nInterval >> m_strSpeedKey;
    SetName(name);
    // A version 1 archive has no background colour, so the member keeps the value it had. A
    // version 2 archive has the colour but no initial page mark, which is then set from the name:
    // exactly "Main" gives 1, anything else 0.
    if (version >= 2) ar >> m_nBackColor;
    if (version >= 3)
        ar >> m_bInitialPage;
    else
        m_bInitialPage = name == "Main" ? 1 : 0;
    ReplaceComponents(std::move(components));
    // The load events run last, when the name, the fields and the whole list are in place, so a
    // component's event can already find the others through the page.
    for (const ComponentPtr& component : GetComponents()) component->RunLoadEvent();
}

// --- The component list ------------------------------------------------------------------

std::vector<CPage::ComponentPtr> CPage::GetComponents() const {
    // Copying the list also copies its owning pointers, so the caller can walk it without the lock
    // while other threads add or remove components.
    std::lock_guard guard(m_listLock);
    return m_components;
}

size_t CPage::GetComponentCount() const {
    std::lock_guard guard(m_listLock);
    return m_components.size();
}

void CPage::ReplaceComponents(std::vector<ComponentPtr> components) {
    // The lock is shared before the swap, so that no drawer can find a component in the list that
    // does not yet have the page's draw lock.
    for (const ComponentPtr& component : components)
        component->ShareDrawLock(m_drawLock);
    {
        std::lock_guard guard(m_listLock);
        m_components.swap(components);
    }
    // `components` now holds the old list, which goes here, outside the list lock.
    StopLocalThreads(components);
}

CComponent* CPage::CreateComponent(int code, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ComponentPtr component = MakeComponentOfCode(code);
    if (!component) {
        AlertMessageBox("Out of Memory", "", 0);
        return nullptr;
    }
    CRect rect(left, top, right, bottom);
    // A rectangle that starts off the page is moved, not cut, so its size stays: (-5, 10, 95, 60)
    // becomes (0, 10, 100, 60). Positions past the right or bottom are left as they are.
    if (rect.left < 0) rect.OffsetRect(-rect.left, 0);
    if (rect.top < 0) rect.OffsetRect(0, -rect.top);
    component->m_rect = rect; // before any drawer finds it
    component->ShareDrawLock(m_drawLock);
    {
        std::lock_guard guard(m_listLock);
        m_components.push_back(component);
    }
    // These calls come after the list lock is let go, so they may use the page's list themselves.
    // A component made here gets its default size but no load event; AddComponent does the
    // reverse, since it takes a component that already has its state.
    component->OnAddToPage();
    component->SetDefaultSize();
    component->InitProperties();
    return component.get();
}

void CPage::AddComponent(ComponentPtr component) {
    if (!component) return;
    component->ShareDrawLock(m_drawLock);
    {
        std::lock_guard guard(m_listLock);
        m_components.push_back(component);
    }
    component->OnAddToPage();
    component->InitProperties();
    component->RunLoadEvent();
}

int CPage::DuplicateComponent(CComponent* component, CComponent*& copy) {
    copy = nullptr;
    ComponentPtr source;
    // The argument is only compared by address and never followed until it is found in the list,
    // so a pointer to a component already deleted just gives 0. The owning pointer kept in source
    // holds the component while it is cloned.
    for (const ComponentPtr& entry : GetComponents())
        if (entry.get() == component) source = entry;
    if (!source) return 0;
    CObject* cloned = nullptr;
    try {
        if (!CloneObject(source.get(), cloned)) return 0;
    } catch (...) {
        return 0; // an archive error: no copy
    }
    // The clone comes back as a plain object pointer that this method must free. An object of
    // another type is deleted here; a component passes into an owning pointer at once, so later
    // exits release it.
    auto* duplicate = dynamic_cast<CComponent*>(cloned);
    if (!duplicate) {
        delete cloned;
        return 0;
    }
    ComponentPtr owned(duplicate);
    // The copy is put 16 units below its source so that the two do not coincide: (10, 20, 110, 70)
    // gives (10, 36, 110, 86).
    owned->m_rect.OffsetRect(0, 16);
    owned->RunLoadEvent();
    AddComponent(owned);
    copy = duplicate;
    return 1;
}

int CPage::DeleteComponent(CComponent* component) {
    ComponentPtr doomed;
    {
        // Holding the draw lock means the component is not taken out halfway through its drawing.
        // Both locks are free again before its threads are stopped, because such a thread may
        // itself be waiting to draw.
        CSingleLock drawing(m_drawLock.get(), true);
        doomed = DetachComponent(component);
    }
    if (!doomed) return 0;
    StopLocalThreads({doomed});
    return 1; // the component goes here, or with the last walk that holds it
}

CPage::ComponentPtr CPage::DetachComponent(CComponent* component) {
    std::lock_guard guard(m_listLock);
    auto found = std::find_if(m_components.begin(), m_components.end(),
                              [&](const ComponentPtr& entry) { return entry.get() == component; });
    if (found == m_components.end()) return nullptr;
    // The pointer is moved out before the entry is erased, so erasing does not destroy the
    // component under the list lock. The caller now holds it and decides when it goes; null means
    // it was not in the list.
    ComponentPtr detached = std::move(*found);
    m_components.erase(found);
    return detached;
}

int CPage::ReorderComponent(CComponent* component, int mode) {
    std::lock_guard guard(m_listLock);
    auto found = std::find_if(m_components.begin(), m_components.end(),
                              [&](const ComponentPtr& entry) { return entry.get() == component; });
    if (found == m_components.end() || mode < 0 || mode > 3) return 0;
    // The position is noted before the erase, and the target is worked out in the list that is one
    // shorter. With A, B, C, D and B chosen, the list becomes A, C, D and index is 1: mode 0 gives
    // A, C, D, B, mode 1 gives B, A, C, D, mode 2 inserts at 2 for A, C, B, D, and mode 3 inserts
    // at 0 for B, A, C, D. At either end a step further leaves the order unchanged.
    const auto index = static_cast<size_t>(found - m_components.begin());
    ComponentPtr moved = std::move(*found);
    m_components.erase(found);
    size_t at = m_components.size(); // mode 0: the front
    if (mode == 1) at = 0;
    if (mode == 2 && index + 1 < m_components.size()) at = index + 1;
    if (mode == 3) at = index > 0 ? index - 1 : 0;
    m_components.insert(m_components.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
    return 0;
}

// Searches from the back, so of several components with the same name the rearmost is found. The
// index is its place in the list at that moment; a miss gives null and -1.
int CPage::FindComponent(const std::string& name, CComponent*& component, int& index) const {
    std::lock_guard guard(m_listLock);
    for (size_t i = 0; i < m_components.size(); ++i)
        if (IsSameName(m_components[i]->GetName(), name)) {
            component = m_components[i].get();
            index = static_cast<int>(i);
            return 1;
        }
    component = nullptr;
    index = -1;
    return 0;
}

// The owning pointer is copied while the lock is held, so the component stays alive for the caller
// even if it is deleted right after. GetMember needs this, as it calls into the component with no
// lock of the page held.
CPage::ComponentPtr CPage::FindComponentHeld(const std::string& name) const {
    std::lock_guard guard(m_listLock);
    for (const ComponentPtr& component : m_components)
        if (IsSameName(component->GetName(), name)) return component;
    return nullptr;
}

void CPage::GetComponentsBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    // Read under the list's lock rather than from a copy of the list: every page refresh
    // and background draw asks, and the rectangles are all it reads.
    std::lock_guard guard(m_listLock);
    // The four values are widened, not set: the caller must give them starting values, and an
    // empty list leaves them as they were.
    for (const ComponentPtr& component : m_components) {
        left = std::min(left, component->m_rect.left);
        top = std::min(top, component->m_rect.top);
        right = std::max(right, component->m_rect.right);
        bottom = std::max(bottom, component->m_rect.bottom);
    }
}

void CPage::GetBackgroundComponentsBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    std::lock_guard guard(m_listLock);
    for (const ComponentPtr& component : m_components) {
        if (!component->DrawsOnBackground()) continue;
        left = std::min(left, component->m_rect.left);
        top = std::min(top, component->m_rect.top);
        right = std::max(right, component->m_rect.right);
        bottom = std::max(bottom, component->m_rect.bottom);
    }
}

// --- Script names --------------------------------------------------------------------------

int CPage::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string member;
    spec.GetNextSegment(member);
    if (IsSameName(member, "Component")) {
        std::string name;
        spec.GetNextSegment(name);
        const ComponentPtr component = FindComponentHeld(name);
        return component ? component->GetMember(spec, value, error) : 0;
    }
    if (IsSameName(member, "Interval")) {
        // The interval is kept in thousandths of the script's unit: a script that sets 0.25 stores
        // 250 and reads back 0.25.
        value.SetNumber(m_nInterval * 0.001);
        return 1;
    }
    if (IsSameName(member, "SpeedKey") || IsSameName(member, "strSpeedKey")) {
        value.SetString(m_strSpeedKey);
        return 1;
    }
    if (IsSameName(member, "BackColor")) {
        value.SetNumber(m_nBackColor);
        return 1;
    }
    if (IsSameName(member, "PopupModal")) {
        // Reading this name is what makes the call. The 1 says only that the request was queued,
        // not that the window has opened.
        QueuePopupModal(PopupRequest(GetName(), spec));
        value.SetNumber(1);
        return 1;
    }
    if (IsSameName(member, "PopupModeless")) {
        QueuePopupModeless(PopupRequest(GetName(), spec));
        value.SetNumber(1);
        return 1;
    }
    if (IsSameName(member, "ClosePopup")) {
        QueueClosePopup(GetName());
        value.SetNumber(1);
        return 1;
    }
    if (IsSameName(member, "UpdateEdits")) {
        UpdateEdits();
        value.SetNumber(1);
        return 1;
    }
    return 0;
}

int CPage::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string member;
    spec.GetNextSegment(member);
    if (IsSameName(member, "Component")) return SetComponentMember(spec, value, error);
    if (IsSameName(member, "Interval")) {
        m_nInterval = TruncateTo32(value.GetNumber() * 1000);
        // The view's refresh follows the smallest interval of the shown pages.
        if (CControlDoc* document = CControlDoc::Published()) document->SetCurrentPages(document->GetPageNameList());
        return 1;
    }
    if (IsSameName(member, "SpeedKey")) {
        m_strSpeedKey = value.GetString();
        return 1;
    }
    if (IsSameName(member, "BackColor")) {
        m_nBackColor = TruncateTo32(value.GetNumber());
        return 1;
    }
    return 0;
}

int CPage::SetComponentMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string name;
    spec.GetNextSegment(name);
    // Each SetMember call moves the specifier on through its segments, so the place just after the
    // component's name is kept and restored before each call. The loop does not stop at the first
    // match: every component of that name gets the write, while GetMember reads just the first.
    const int32_t rest = spec.GetSegmentIndex();
    int handled = 0;
    // A drawer reads the members without a lock of the component's own: a write waits
    // for the component being drawn, as a rebuild does. A component's SetMember takes the
    // same lock again; held here, it covers the graph's road too, which has its own.
    CSingleLock drawing(m_drawLock.get(), true);
    for (const ComponentPtr& component : GetComponents()) {
        if (!IsSameName(component->GetName(), name)) continue;
        spec.SetSegmentIndex(rest);
        if (component->SetMember(spec, value, error)) handled = 1;
    }
    // The specifier is stepped back by one segment, but not below 0, whether or not a component
    // took the write.
    spec.SetSegmentIndex(std::max(spec.GetSegmentIndex() - 1, 0));
    return handled;
}

namespace {

// The completion prefix after the page's own name: "Component." and what follows answers
// true with that rest; the page's name alone answers false.
bool ComponentPrefix(const std::string& prefix, std::string& rest) {
    const size_t dot = prefix.find('.');
    if (dot == std::string::npos) return false;
    const std::string after = prefix.substr(dot + 1);
    // For "Main.Component.Gauge" the text after the first dot is "Component.Gauge", the next dot
    // is at 9 and rest becomes "Gauge". For "Main.Component" there is no further dot, so rest is
    // empty and the answer is still true.
    const size_t next = after.find('.');
    if (!IsSameName(after.substr(0, next), "Component")) return false;
    rest = next == std::string::npos ? std::string() : after.substr(next + 1);
    return true;
}

} // namespace

void CPage::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    std::string rest;
    if (ComponentPrefix(prefix, rest)) {
        for (const ComponentPtr& component : GetComponents()) component->GetVariableNames(rest, list);
        return;
    }
    // A dot that does not lead to "Component" names a member with nothing below it, so no names
    // are offered for it.
    if (prefix.find('.') != std::string::npos) return;
    for (const char* name : {"Component", "Interval", "strSpeedKey", "BackColor"}) list.emplace_back(name);
}

void CPage::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    std::string rest;
    if (ComponentPrefix(prefix, rest)) {
        for (const ComponentPtr& component : GetComponents()) component->GetFunctionNames(rest, list);
        return;
    }
    if (prefix.find('.') != std::string::npos) return;
    for (const char* name : {"PopupModal", "PopupModeless", "ClosePopup", "UpdateEdits"}) list.emplace_back(name);
}

int CPage::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    std::string member;
    spec.GetNextSegment(member);
    int id = 0;
    if (IsSameName(member, "PopupModal")) id = kIdsPopupModalHelp;
    if (IsSameName(member, "PopupModeless")) id = kIdsPopupModelessHelp;
    if (IsSameName(member, "ClosePopup")) id = kIdsClosePopupHelp;
    // No string has the id 0, as used here: it marks a name without help, and text is then left
    // untouched.
    if (!id) return 0;
    text = LoadStringResource(id);
    return 1;
}

// --- Drawing -------------------------------------------------------------------------------

int CPage::DrawComponents(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    // Declared before any lock is taken, so that a component this walk holds last goes
    // after the draw lock is let go.
    const std::vector<ComponentPtr> components = GetComponents();
    const bool cloudPage = m_bNubravaPage != 0;
    if (fullBackground || background) {
        for (const ComponentPtr& component : components) {
            // The context's state is saved around each component, so that pens, clips or origins
            // it leaves behind do not reach the next one.
            const int saved = dc.SaveDC();
            {
                // The lock is taken anew for each component rather than for the whole walk, so a
                // delete or a script write waits for one component at most before it gets its
                // chance.
                CSingleLock drawing(m_drawLock.get(), true);
                if (!cloudPage || component->IsCloudViewSupported())
                    component->Draw(dc, fullBackground, !fullBackground && background, cancel);
            }
            dc.RestoreDC(saved);
        }
        // This counts the whole list, including components that a cloud page skipped.
        return static_cast<int>(components.size());
    }
    for (const ComponentPtr& component : components) {
        CSingleLock drawing(m_drawLock.get(), true);
        if (!cloudPage || component->IsCloudViewSupported()) {
            // The paint event comes before the component's own drawing, and the click frame comes
            // last so that it lies on top.
            component->FireOnPaint(dc);
            component->Draw(dc, false, false, cancel);
            component->DrawClickFrame(dc);
            continue;
        }
        // Crossed out, at the context's zoom.
        const double zoom = CkvDC::ScaleOf(&dc);
        const CRect& r = component->m_rect;
        // Truncates toward zero: at a zoom of 1.5 an edge at 101 lands on 151.
        const auto scaled = [zoom](int32_t v) { return static_cast<int32_t>(v * zoom); };
        CPen pen(PS_SOLID, 1, 0xFF0000);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(scaled(r.left), scaled(r.top));
        dc.LineTo(scaled(r.right), scaled(r.bottom));
        dc.MoveTo(scaled(r.right), scaled(r.top));
        dc.LineTo(scaled(r.left), scaled(r.bottom));
        dc.TextOut(scaled(r.left), scaled(r.top), "Not supported in Nubrava");
        // The pen is a local object, so the former one must be selected again before this block
        // ends and destroys it.
        dc.SelectObject(old);
    }
    return static_cast<int>(components.size());
}

// --- Events -----------------------------------------------------------------------------------

namespace {

// Front to back (the last component first) until one takes it.
template <class Call> bool FirstWins(const std::vector<CPage::ComponentPtr>& components, Call call) {
    // The walk runs on the caller's copy of the list with no lock of the page held, so a handler
    // may add, delete or reorder components. Such changes do not affect the walk under way.
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        if (call(**it)) return true;
    return false;
}

template <class Call> void ToAll(const std::vector<CPage::ComponentPtr>& components, Call call) {
    for (auto it = components.rbegin(); it != components.rend(); ++it) call(**it);
}

} // namespace

bool CPage::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    return FirstWins(GetComponents(), [&](CComponent& c) { return c.OnLButtonDown(flags, x, y); });
}

void CPage::OnLButtonUp(uint32_t flags, int32_t x, int32_t y) {
    // The name is copied once before the walk, so each component gets the same one even if a
    // handler renames the page.
    const std::string name = GetName();
    ToAll(GetComponents(), [&](CComponent& c) { c.OnLButtonUp(flags, x, y, name); });
}

void CPage::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    ToAll(GetComponents(), [&](CComponent& c) { c.OnMouseMove(flags, x, y); });
}

bool CPage::OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y) {
    return FirstWins(GetComponents(), [&](CComponent& c) { return c.OnLButtonDblClk(flags, x, y); });
}

bool CPage::OnContextMenu(int32_t x, int32_t y) {
    return FirstWins(GetComponents(), [&](CComponent& c) { return c.OnContextMenu(x, y); });
}

bool CPage::OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags) {
    return FirstWins(GetComponents(), [&](CComponent& c) { return c.OnKeyUp(key, repeat, flags); });
}

bool CPage::OnChar(uint32_t character, uint32_t repeat, uint32_t flags) {
    return FirstWins(GetComponents(), [&](CComponent& c) { return c.OnChar(character, repeat, flags); });
}

bool CPage::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    return FirstWins(GetComponents(), [&](CComponent& c) { return c.OnSetCursor(cursor, hitTest, message); });
}

bool CPage::OnComponentCommand(uint32_t id) {
    return FirstWins(GetComponents(), [&](CComponent& c) { return c.OnComponentCommand(id); });
}

bool CPage::OnUpdateComponentCommand(SCommandState& state) {
    return FirstWins(GetComponents(), [&](CComponent& c) { return c.OnUpdateComponentCommand(state); });
}

bool CPage::GetAnalysisSelection(SAnalysisSelection& selection) {
    const std::vector<ComponentPtr> components = GetComponents();
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        if (!(*it)->GetAnalysisSelection(selection)) continue;
        // A component that reports a selection without naming a graph is itself entered as the
        // graph; one already set is kept.
        if (!selection.graph) selection.graph = *it;
        return true;
    }
    return false;
}

bool CPage::FilterMessage(const SWindowMessage& message, QWidget* window) {
    // With Ctrl held, a left button press or release goes to no component here and is reported as
    // not taken. Other messages are offered to both of a component's handlers before the next
    // component behind it is asked.
    const bool leftButton = message.message == kMsgLButtonDown || message.message == kMsgLButtonUp;
    if (leftButton && (message.flags & kMouseFlagControl)) return false;
    return FirstWins(GetComponents(),
                     [&](CComponent& c) { return c.FilterMessage(message) || c.RouteMessage(message, window); });
}

void CPage::BroadcastMessage(const std::string& message, CValue& parameter1, CValue& parameter2) {
    ToAll(GetComponents(), [&](CComponent& c) { c.OnMessage(message, parameter1, parameter2); });
}

void CPage::KillFocus() {
    ToAll(GetComponents(), [](CComponent& c) { c.KillFocus(); });
}

void CPage::SaveRects() {
    ToAll(GetComponents(), [](CComponent& c) { c.SaveRect(); });
}

void CPage::SwapSavedRects() {
    ToAll(GetComponents(), [](CComponent& c) { c.SwapSavedRect(); });
}

void CPage::Submit() {
    ToAll(GetComponents(), [](CComponent& c) { c.Submit(); });
}

void CPage::UpdateEdits() {
    for (const ComponentPtr& component : GetComponents()) component->UpdateEdit();
}

namespace {
// Stays null until SetPagePopupFactory is called, and until then Popup opens nothing. This way the
// page needs only the popup's interface and not the window class behind it.
PagePopupFactory g_popupFactory = nullptr;
}

void SetPagePopupFactory(PagePopupFactory factory) { g_popupFactory = factory; }

void CPage::Popup(bool modal, int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t options) {
    // The parameters come as top, left, bottom, right, while CRect takes left, top, right, bottom.
    const CRect requested(left, top, right, bottom);
    if (m_popup && m_popup->IsOpen()) {
        // An open window is at most moved; the modal flag and the options of the new call have no
        // effect on it.
        if (right != -1) m_popup->MoveTo(requested);
        return;
    }
    // The window object is made on the first use and kept. ClosePopup closes it without dropping
    // it, so a later call opens the same object again.
    if (!m_popup && g_popupFactory) {
        m_popup = g_popupFactory(*this);
        m_popupMade.store(m_popup != nullptr);
    }
    if (m_popup) m_popup->Open(modal, requested, options != 0);
}

void CPage::PopupModal(int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t options) {
    Popup(true, top, left, bottom, right, options);
}

void CPage::PopupModeless(int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t options) {
    Popup(false, top, left, bottom, right, options);
}

void CPage::ClosePopup() {
    if (m_popup && m_popup->IsOpen()) m_popup->Close();
}

void CPage::InvalidatePopup(const CRect& rect) {
    if (m_popup && m_popup->IsOpen()) m_popup->Invalidate(rect);
}

CPagePopup* CPage::GetOpenPopup() const { return m_popup && m_popup->IsOpen() ? m_popup.get() : nullptr; }

void CPage::UpdateTreeItem() {
    // Without a published document there is no tree to place the page in, and the call does
    // nothing. The view and menu calls below do the same, and hand the document the page's name
    // rather than the page.
    CControlDoc* document = CControlDoc::Published();
    if (!document) return;
    // A page drawn for the cloud service has an image of its own.
    PlaceNode(GetName(), m_bNubravaPage ? 6 : 5, document, false);
}

void CPage::OpenView() {
    if (CControlDoc* document = CControlDoc::Published()) document->OpenPageView(GetName());
}

void CPage::ShowContextMenu(void* window, int x, int y) {
    if (CControlDoc* document = CControlDoc::Published()) document->ShowPageMenu(GetName(), window, x, y);
}
