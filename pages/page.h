#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/section_lock.h"
#include "core/tree_item.h"
#include "pages/gdi_types.h"
#include "pages/window_message.h"

class CComponent;
struct SAnalysisSelection;
struct SCommandState;
class CDC;
class CPagePopup;
class CValue;

// One screen of components, in drawing order (the last one in front). The page owns its
// components; it creates them from type codes, reads and writes them with its archive form,
// and answers the script names of one page.
//
// The component list changes under the list lock; scripts, the idle worker and web requests
// walk it from their own threads, so every walk goes over a snapshot that keeps each
// component alive until the walk is over.
//
// Drawing: the page view's paint, the deferred background draws, web page images, captures,
// PDF pages, print and popup windows all draw through DrawComponents, on their own threads.
// Components keep drawing state in members (fonts, compiled expressions, pictures, the
// measured text), so each component is drawn by one thread at a time: every pass holds the
// page's draw lock around each component it draws, and every write of a component's
// members takes the same lock. A drawer waits at most for the one component another thread
// is drawing, or one member write. DeleteComponent and the destructor take it too.
class CPage : public CTreeItem {
    KV_DECLARE_SERIAL(CPage)

public:
    using ComponentPtr = std::shared_ptr<CComponent>;

    // Places or refreshes its node in the workspace tree.
    void UpdateTreeItem() override;
    // Its node opened: the page view shows this page alone. Its node's menu: add a page,
    // this page's properties, delete this page (the document's page tree commands).
    void OpenView() override;
    void ShowContextMenu(void* window, int x, int y) override;
    CPage();
    explicit CPage(const std::string& name);
    ~CPage() override;

    // The components, then version 3, name, interval, speed key, colour and the initial-page
    // flag. Reading a version below 3 makes the page named exactly "Main" an initial page.
    // A stored entry that is not a new component is refused before it is created.
    void Serialize(CArchive& ar) override;

    // --- The component list ---------------------------------------------------------------
    // The components as they are now; each stays alive as long as the copy holds it.
    std::vector<ComponentPtr> GetComponents() const;
    size_t GetComponentCount() const;
    // Makes the component of the type code at the rectangle (shifted right and down so that
    // it starts at no negative edge, its size kept) and appends it; its OnLoad code does not
    // run. Null (after the "Out of Memory" message) when it cannot be made.
    CComponent* CreateComponent(int code, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Appends the component, makes it ready and runs its OnLoad code.
    void AddComponent(ComponentPtr component);
    // A copy of the component 16 pixels lower, appended; its OnLoad code runs before and
    // after it joins. 0 (copy null) when the component is not on the page or cannot be
    // copied.
    int DuplicateComponent(CComponent* component, CComponent*& copy);
    // Stops the component's local threads, takes it out under the draw lock and lets it go
    // (it is deleted once no walk holds it any more); 0 when it is not on the page.
    int DeleteComponent(CComponent* component);
    // Takes the component out without deleting it and hands it over; null when it is not
    // on the page.
    ComponentPtr DetachComponent(CComponent* component);
    // Moves the component in the drawing order: 0 to the front (end), 1 to the back (start),
    // 2 one step forward, 3 one step back. Another mode leaves the list as it is.
    int ReorderComponent(CComponent* component, int mode);
    // The first component of that name (letters of any case) and its index; 0 (null, -1)
    // when there is none.
    int FindComponent(const std::string& name, CComponent*& component, int& index) const;
    // The first component of that name, held so that it stays alive while it answers; null
    // when there is none.
    ComponentPtr FindComponentHeld(const std::string& name) const;
    // Unites the rectangle with every component's; the caller's rectangle takes part.
    void GetComponentsBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // The same over the components that may draw in a background pass.
    void GetBackgroundComponentsBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;

    // --- Script names ("Page.<name>.<member>") --------------------------------------------
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // Reads a component name from the reference and assigns the value through the rest of
    // it to every component of that name; 1 when any took it. The segment index ends one
    // segment back from where the rest began.
    int SetComponentMember(CChannelSpecifier& spec, CValue& value, std::string& error);

    // --- Drawing ------------------------------------------------------------------------------
    // One of three passes over the components in list order: the full background or the
    // background (the context saved around each component) or the foreground (OnPaint code,
    // the drawing and the click frame). Each component is drawn under the draw lock. A page
    // for the cloud service crosses its components out instead. Answers the number of
    // components.
    int DrawComponents(CDC& dc, bool fullBackground, bool background, int32_t* cancel);

    // --- Events, front (last) to back; "first wins" answers whether one took it ------------
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y);
    // Every component, with the page's name as the click text.
    void OnLButtonUp(uint32_t flags, int32_t x, int32_t y);
    void OnMouseMove(uint32_t flags, int32_t x, int32_t y);
    bool OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y);
    bool OnContextMenu(int32_t x, int32_t y);
    bool OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags);
    bool OnChar(uint32_t character, uint32_t repeat, uint32_t flags);
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message);
    bool OnComponentCommand(uint32_t id);
    bool OnUpdateComponentCommand(SCommandState& state);
    // The first component that answers gives the selection, and is held in it as the graph
    // unless a group inside put its member there.
    bool GetAnalysisSelection(SAnalysisSelection& selection);
    // Each component filters the message, then routes it to its control in the window, until
    // one takes it. A left press or release with Ctrl held is offered to none: it belongs to
    // the editor.
    bool FilterMessage(const SWindowMessage& message, QWidget* window);
    // Passes a script message ("SendMessage") to each component, from the last to the
    // first; each runs its handler for the message, when it has one. Runs on the sender's
    // thread.
    void BroadcastMessage(const std::string& message, CValue& parameter1, CValue& parameter2);
    // Every component loses its focus.
    void KillFocus();
    // Every component remembers its rectangle, or exchanges it with the one remembered.
    void SaveRects();
    void SwapSavedRects();
    // Every component submits its edit.
    void Submit();
    // Every component, first to last, refreshes its edit control from its value.
    void UpdateEdits();

    // The page in a popup window, at the given edges (right -1: centred at the size of the
    // components); a non-zero option refuses the window's close box. An open window only
    // moves there (unless right is -1); a modal one returns when it closes. GUI thread.
    void PopupModal(int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t options);
    void PopupModeless(int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t options);
    // Stops the popup's drawing, ends its dialog and destroys the window, when it is open.
    void ClosePopup();
    // Repaints the rectangle (page pixels) in the page's popup window, when it has one open.
    void InvalidatePopup(const CRect& rect);
    // The popup window while it is open, else null.
    CPagePopup* GetOpenPopup() const;
    // Whether the page ever had a popup window made (any thread): a page without one has
    // none to repaint.
    bool HasPopupWindow() const { return m_popupMade.load(); }

    uint32_t m_nInterval = 500; // refresh interval, milliseconds
    std::string m_strSpeedKey;
    uint32_t m_nBackColor = 0xFFFFFF; // red in the low byte
    int32_t m_bInitialPage = 0;       // shown when the document opens
    int32_t m_bNubravaPage = 0;       // not stored

private:
    // Replaces the whole list (reading); the old components go once no walk holds them.
    void ReplaceComponents(std::vector<ComponentPtr> components);
    // Stops and awaits the local threads of components the page lets go of.
    static void StopLocalThreads(const std::vector<ComponentPtr>& components);

    mutable std::mutex m_listLock; // guards m_components
    std::vector<ComponentPtr> m_components;
    // Held around each component drawn in every pass, by whichever thread draws; shared with
    // the components on the page, whose member writes take it too (CComponent::GetDrawLock).
    // Lock order: the draw lock, then the list lock or a component's own locks (and what its
    // drawing takes: channels, the document's lists); nothing that holds one of those takes
    // the draw lock, and no page is destroyed under the document's page lock.
    const std::shared_ptr<CSectionLock> m_drawLock = std::make_shared<CSectionLock>();
    // Made by the window library on the first popup; GUI thread only.
    std::unique_ptr<CPagePopup> m_popup;
    std::atomic<bool> m_popupMade{false};
    void Popup(bool modal, int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t options);
};
