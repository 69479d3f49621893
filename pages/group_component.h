#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/exposer.h"
#include "pages/component.h"

// A component that holds other components, its members, and stands for them on the page:
// the page draws the group and offers it mouse, keyboard and window messages, and the
// group hands each call on to its members. Only the group is on the page; the members live
// inside it, are saved and deleted with it, and reach scripts through "Components".
//
// Members follow the group lazily: a move of the group's top-left corner reaches them at
// its next draw, mouse event or window message (SyncMemberPositions). An empty group draws
// a green cross in every pass.
//
// Threads: the member list changes on the GUI thread (grouping, ungrouping) under the
// members lock, and every walk goes over a snapshot that keeps each member alive until it
// ends, since the idle worker draws and script threads reach the members meanwhile. The
// position step runs under the same lock. It comes after the draw lock, which the group
// shares with its members (pages/component.h): nothing is called under it.
class CGroupComponent : public CComponent {
    KV_DECLARE_SERIAL(CGroupComponent)

public:
    using ComponentPtr = std::shared_ptr<CComponent>;

    CGroupComponent();
    ~CGroupComponent() override;

    // The component record, version 1, then the members as an object array. The members
    // keep the positions they were stored with.
    void Serialize(CArchive& ar) override;

    // Takes the components as its members (dropping any it had): each member's rectangle is
    // normalised and the group's becomes their union. False, with no members, for none.
    bool SetGroupChildren(std::vector<ComponentPtr>& children) override;
    // The members are drawn under the group's draw lock, whichever it is.
    void ShareDrawLock(const std::shared_ptr<CSectionLock>& lock) override;
    // Hands the members out (in their order) and keeps none; always true.
    bool TakeGroupChildren(std::vector<ComponentPtr>& children) override;
    // Whether the group has members.
    bool IsGroup() override;
    std::vector<ComponentPtr> GetMembers() const;

    // Offsets every member by the move of the group's top-left corner since the members
    // were last placed; a change of the right or bottom edge alone moves nobody.
    void SyncMemberPositions();

    // --- Drawing ---------------------------------------------------------------------------
    void FireOnPaint(CDC& dc) override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    // The members' click frames; the group itself never shows one.
    void DrawClickFrame(CDC& dc) override;

    // --- Editing -----------------------------------------------------------------------------
    void InitProperties() override;
    // The first member under the point edits its properties; elsewhere the group's message.
    bool EditPropertiesAt(int32_t x, int32_t y) override;
    // A group has no properties of its own: says so and answers true.
    bool EditProperties() override;
    // Only an empty group offers sizing handles.
    bool CanResize() override;
    void SetDefaultSize() override;
    // The group takes no focus and passes none on.
    bool SetFocus() override { return false; }
    void RefreshAutoSize() override {}

    // --- Mouse, keys, messages: the first member that takes it; the mouse and the cursor
    // then fall back to the group's own events ------------------------------------------
    bool OnClick(const std::string&, bool) override { return false; }
    bool UpdateEdit() override;
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y) override;
    bool OnContextMenu(int32_t x, int32_t y) override;
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) override;
    bool OnComponentCommand(uint32_t id) override;
    bool OnUpdateComponentCommand(SCommandState& state) override;
    // The first member that answers, held in the selection as its graph.
    bool GetAnalysisSelection(SAnalysisSelection& selection) override;
    // A member's key-up, else the members' key-down.
    bool OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags) override;
    bool OnKeyDown(uint32_t key) override;
    bool OnChar(uint32_t character, uint32_t repeat, uint32_t flags) override;
    bool FilterMessage(const SWindowMessage& message) override;
    bool RouteMessage(const SWindowMessage& message, QWidget* window) override;
    // Every member's.
    void Submit() override;
    void OnAddToPage() override;
    void KillFocus() override;

private:
    // "Components": the members, reached by their names.
    class CMemberChildren : public CExposerChildren {
    public:
        explicit CMemberChildren(const CGroupComponent& group) : m_group(group) {}
        size_t GetChildCount() const override;
        CExposer* GetChildAt(size_t index) const override;
        CExposer* FindChildNamed(const std::string& name) const override;

    private:
        const CGroupComponent& m_group;
    };

    // The first member whose call answers true.
    template <class Call> bool FirstMember(Call call);
    template <class Call> void EveryMember(Call call);

    mutable std::mutex m_membersLock; // guards m_members and m_lastRect
    std::vector<ComponentPtr> m_members;
    CRect m_lastRect{0, 0, 0, 0}; // the group's rectangle when the members were last placed
    CMemberChildren m_children{*this};
};
