/*
 * Forwards page calls to a list of member components, either to all of them or in list order until
 * one answers true. Those walks run on the snapshot that GetMembers copies under m_membersLock, so
 * members are called with the lock released. SetGroupChildren and loading fill the list and record
 * the group's rectangle in m_lastRect; SyncMemberPositions later compares m_rect with it and
 * shifts the members. Drawing, mouse handlers and window messages run that step first, so members
 * work with current coordinates. CMemberChildren gives the exposer the same list by index or name.
 */
#include "pages/group_component.h"

#include <algorithm>

#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/global_accessors.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CGroupComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {

// Written after the base class's record and ahead of the member count, so the loader has to
// consume it even though it ignores the value.
constexpr uint32_t kGroupVersion = 1;
constexpr int kIdsNoGroupProperties = 61004;
// Only the middle byte is set, so the value is green in COLORREF's blue-green-red order.
constexpr uint32_t kEmptyGroupColor = 0x00FF00; // green

} // namespace

CGroupComponent::CGroupComponent() {
    // Being static, the table is built once, while the first group is constructed; later groups
    // reuse it through UseClassMembers.
    static const CExposerMembers members =
        CExposerMembers::Build(*this, [](CExposerMembers& t, CGroupComponent& g) {
            t.AddVariable("Components", kMemberChildArray, &g.m_children, 1, 1, 1, 1);
        });
    UseClassMembers(members);
}

CGroupComponent::~CGroupComponent() {
    // The group's own threads reach the members by name: they stop before the members go.
    DeleteLocalThreads();
    std::vector<ComponentPtr> members;
    {
        std::lock_guard guard(m_membersLock);
        // Emptying the list first means that a lookup through "Components" finds nothing from here
        // on, while the local vector keeps the members alive until their threads have been
        // stopped.
        members.swap(m_members);
    }
    for (const ComponentPtr& member : members) member->DeleteLocalThreads();
}

void CGroupComponent::Serialize(CArchive& ar) {
    CComponent::Serialize(ar);
    if (ar.IsStoring()) {
        // One snapshot supplies both the count and the objects, so the two agree in the archive
        // even if the list changes during the save.
        const std::vector<ComponentPtr> members = GetMembers();
        ar << kGroupVersion;
        ar.WriteCount(static_cast<uint32_t>(members.size()));
        for (const ComponentPtr& member : members) ar.WriteObject(member.get());
        return;
    }
    uint32_t version = 0;
    ar >> version; // any version reads the same
    std::vector<ComponentPtr> members;
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i)
        members.push_back(ReadNewObjectOf<CComponent>(ar, KV_RUNTIME_CLASS(CComponent)));
    // The members get the draw lock before they enter m_members, so a draw that finds them there
    // already uses the group's lock.
    const std::shared_ptr<CSectionLock> drawLock = GetDrawLock();
    for (const ComponentPtr& member : members)
        member->ShareDrawLock(drawLock);
    // Declared after `members`, so it is destroyed first: the lock is released before the previous
    // members are let go.
    std::lock_guard guard(m_membersLock);
    m_members.swap(members);
    m_lastRect = m_rect; // the members stay where they were stored
    // `members` holds what the group had before, let go here.
}

// --- Members -----------------------------------------------------------------------------

bool CGroupComponent::SetGroupChildren(std::vector<ComponentPtr>& children) {
    // Works on a copy, so the caller's vector stays as it was, null entries included.
    std::vector<ComponentPtr> members(children.begin(), children.end());
    std::erase(members, nullptr);
    // Outside the members' lock, which a draw takes under the draw lock.
    const std::shared_ptr<CSectionLock> drawLock = GetDrawLock();
    for (const ComponentPtr& member : members)
        member->ShareDrawLock(drawLock);
    // Declared before the guard so that the former members are released after the lock is.
    std::vector<ComponentPtr> dropped;
    std::lock_guard guard(m_membersLock);
    dropped.swap(m_members);
    // The old members are gone by now, but m_rect and m_lastRect keep their values.
    if (members.empty()) return false;
    CRect united;
    for (size_t i = 0; i < members.size(); ++i) {
        // A reference, so normalising changes the member's own rectangle and the union can rely on
        // ordered edges.
        CRect& r = members[i]->m_rect;
        r.NormalizeRect();
        // The union starts from the first member, not from an all-zero rectangle, which would pull
        // the origin in. Members (10,10,50,40) and (30,20,90,35) give (10,10,90,40).
        if (i == 0) {
            united = r;
            continue;
        }
        united.left = std::min(united.left, r.left);
        united.top = std::min(united.top, r.top);
        united.right = std::max(united.right, r.right);
        united.bottom = std::max(united.bottom, r.bottom);
    }
    m_members = std::move(members);
    m_rect = united;
    // Equal to m_rect, so the next SyncMemberPositions sees no move and leaves the members in
    // place.
    m_lastRect = united;
    return true;
}

void CGroupComponent::ShareDrawLock(const std::shared_ptr<CSectionLock>& lock) {
    CComponent::ShareDrawLock(lock);
    // A member that is itself a group passes the lock on to its own members in the same way.
    for (const ComponentPtr& member : GetMembers())
        member->ShareDrawLock(lock);
}

bool CGroupComponent::TakeGroupChildren(std::vector<ComponentPtr>& children) {
    std::lock_guard guard(m_membersLock);
    // Replaces whatever the caller's vector held. The copy shares ownership, so clearing the list
    // destroys no member.
    children = m_members;
    m_members.clear();
    return true;
}

bool CGroupComponent::IsGroup() {
    std::lock_guard guard(m_membersLock);
    return !m_members.empty();
}

// The mutex is not recursive, so this, IsGroup and SyncMemberPositions must not be called by code
// that already holds it.
std::vector<CGroupComponent::ComponentPtr> CGroupComponent::GetMembers() const {
    std::lock_guard guard(m_membersLock);
    return m_members;
}

void CGroupComponent::SyncMemberPositions() {
    std::lock_guard guard(m_membersLock);
    if (m_rect == m_lastRect) return;
    // If the group goes from (10,10,110,60) to (15,30,115,80), dx is 5 and dy is 20, and a member
    // at (20,20,40,30) lands on (25,40,45,50).
    const int32_t dx = m_rect.left - m_lastRect.left;
    const int32_t dy = m_rect.top - m_lastRect.top;
    for (const ComponentPtr& member : m_members) member->m_rect.OffsetRect(dx, dy);
    // Recorded even when only the right or bottom edge changed; without it the same offset would
    // be applied again on the next call.
    m_lastRect = m_rect;
}

// Members after the one that answers true are not asked, so list order decides between overlapping
// members. An empty group gives false.
template <class Call> bool CGroupComponent::FirstMember(Call call) {
    for (const ComponentPtr& member : GetMembers())
        if (call(*member)) return true;
    return false;
}

template <class Call> void CGroupComponent::EveryMember(Call call) {
    for (const ComponentPtr& member : GetMembers()) call(*member);
}

size_t CGroupComponent::CMemberChildren::GetChildCount() const {
    std::lock_guard guard(m_group.m_membersLock);
    return m_group.m_members.size();
}

CExposer* CGroupComponent::CMemberChildren::GetChildAt(size_t index) const {
    std::lock_guard guard(m_group.m_membersLock);
    // The list can shrink between GetChildCount and this call, so an index past the end gives
    // null.
    return index < m_group.m_members.size() ? m_group.m_members[index].get() : nullptr;
}

CExposer* CGroupComponent::CMemberChildren::FindChildNamed(const std::string& name) const {
    std::lock_guard guard(m_group.m_membersLock);
    // With duplicate names the earliest member in the list wins.
    for (const ComponentPtr& member : m_group.m_members)
        if (IsSameName(member->GetName(), name)) return member.get();
    return nullptr;
}

// --- Drawing -------------------------------------------------------------------------------

void CGroupComponent::FireOnPaint(CDC& dc) {
    SyncMemberPositions();
    EveryMember([&](CComponent& c) { c.FireOnPaint(dc); });
    CComponent::FireOnPaint(dc);
}

void CGroupComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    // Comes before the visibility test, so members of a hidden group are still moved along.
    SyncMemberPositions();
    if (!Visible) return;
    const std::vector<ComponentPtr> members = GetMembers();
    if (!members.empty()) {
        for (const ComponentPtr& member : members) member->Draw(dc, fullBackground, background, cancel);
        return;
    }
    // An empty group (one kept for its own event code) shows where it is.
    CPen pen(PS_SOLID, 1, kEmptyGroupColor);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(m_rect.left, m_rect.top);
    dc.LineTo(m_rect.right, m_rect.bottom);
    dc.MoveTo(m_rect.right, m_rect.top);
    dc.LineTo(m_rect.left, m_rect.bottom);
    // The pen is a local object, so the previous one must be selected again before it goes out of
    // scope.
    dc.SelectObject(old);
}

void CGroupComponent::DrawClickFrame(CDC& dc) {
    EveryMember([&](CComponent& c) { c.DrawClickFrame(dc); });
    const int32_t pressed = m_bPressed;
    // Cleared just for the base call, which then sees an unpressed group, and restored afterwards
    // so the real state survives the drawing.
    m_bPressed = 0;
    CComponent::DrawClickFrame(dc);
    m_bPressed = pressed;
}

// --- Editing -------------------------------------------------------------------------------

void CGroupComponent::InitProperties() {
    EveryMember([](CComponent& c) { c.InitProperties(); });
}

bool CGroupComponent::EditPropertiesAt(int32_t x, int32_t y) {
    for (const ComponentPtr& member : GetMembers())
        if (member->m_rect.PtInRect({x, y})) return member->EditProperties();
    return EditProperties();
}

bool CGroupComponent::EditProperties() {
    AlertMessageBox(LoadStringResource(kIdsNoGroupProperties), "", 0);
    return true;
}

bool CGroupComponent::CanResize() {
    return !IsGroup();
}

void CGroupComponent::SetDefaultSize() {
    EveryMember([](CComponent& c) { c.SetDefaultSize(); });
}

// --- Mouse, keys, messages -------------------------------------------------------------------

bool CGroupComponent::UpdateEdit() {
    // The members' answers are dropped: each one gets the call, and the group reports false
    // regardless.
    EveryMember([](CComponent& c) { c.UpdateEdit(); });
    return false;
}

bool CGroupComponent::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    SyncMemberPositions();
    // The base handler runs only if no member took the click, so the group's own event does not
    // fire on top of a member's.
    return FirstMember([&](CComponent& c) { return c.OnLButtonDown(flags, x, y); }) ||
           CComponent::OnLButtonDown(flags, x, y);
}

bool CGroupComponent::OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) {
    SyncMemberPositions();
    return FirstMember([&](CComponent& c) { return c.OnLButtonUp(flags, x, y, pageName); }) ||
           CComponent::OnLButtonUp(flags, x, y, pageName);
}

bool CGroupComponent::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    SyncMemberPositions();
    return FirstMember([&](CComponent& c) { return c.OnMouseMove(flags, x, y); }) ||
           CComponent::OnMouseMove(flags, x, y);
}

bool CGroupComponent::OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y) {
    SyncMemberPositions();
    return FirstMember([&](CComponent& c) { return c.OnLButtonDblClk(flags, x, y); }) ||
           CComponent::OnLButtonDblClk(flags, x, y);
}

bool CGroupComponent::OnContextMenu(int32_t x, int32_t y) {
    SyncMemberPositions();
    return FirstMember([&](CComponent& c) { return c.OnContextMenu(x, y); }) || CComponent::OnContextMenu(x, y);
}

bool CGroupComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    SyncMemberPositions();
    return FirstMember([&](CComponent& c) { return c.OnSetCursor(cursor, hitTest, message); }) ||
           CComponent::OnSetCursor(cursor, hitTest, message);
}

bool CGroupComponent::OnComponentCommand(uint32_t id) {
    return FirstMember([&](CComponent& c) { return c.OnComponentCommand(id); });
}

bool CGroupComponent::OnUpdateComponentCommand(SCommandState& state) {
    return FirstMember([&](CComponent& c) { return c.OnUpdateComponentCommand(state); });
}

bool CGroupComponent::GetAnalysisSelection(SAnalysisSelection& selection) {
    for (const ComponentPtr& member : GetMembers()) {
        if (!member->GetAnalysisSelection(selection)) continue;
        // A graph that is already set is kept, such as the inner member that a nested group has
        // filled in.
        if (!selection.graph) selection.graph = member;
        return true;
    }
    return false;
}

bool CGroupComponent::OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags) {
    // If no member takes the key-up, the members are walked a second time with the key-down call;
    // the base class is not consulted.
    return FirstMember([&](CComponent& c) { return c.OnKeyUp(key, repeat, flags); }) || OnKeyDown(key);
}

bool CGroupComponent::OnKeyDown(uint32_t key) {
    return FirstMember([&](CComponent& c) { return c.OnKeyDown(key); });
}

bool CGroupComponent::OnChar(uint32_t character, uint32_t repeat, uint32_t flags) {
    // There is no fallback to the base class here, so an unclaimed character returns false.
    return FirstMember([&](CComponent& c) { return c.OnChar(character, repeat, flags); });
}

bool CGroupComponent::FilterMessage(const SWindowMessage& message) {
    SyncMemberPositions();
    return FirstMember([&](CComponent& c) { return c.FilterMessage(message); });
}

bool CGroupComponent::RouteMessage(const SWindowMessage& message, QWidget* window) {
    SyncMemberPositions();
    return FirstMember([&](CComponent& c) { return c.RouteMessage(message, window); });
}

void CGroupComponent::Submit() {
    EveryMember([](CComponent& c) { c.Submit(); });
}

void CGroupComponent::OnAddToPage() {
    EveryMember([](CComponent& c) { c.OnAddToPage(); });
}

void CGroupComponent::KillFocus() {
    EveryMember([](CComponent& c) { c.KillFocus(); });
    // The group's own focus handling runs last, after the members have dropped theirs.
    CComponent::KillFocus();
}
