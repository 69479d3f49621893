#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/section_lock.h"
#include "core/tree_item.h"

class CComponent;
class CValue;

// One screen of components, in drawing order (the last one in front). The page owns its
// components; it creates them from type codes, reads and writes them with its archive form,
// and answers the script names of one page.
//
// The component list changes under the list lock; scripts, the idle worker and web requests
// walk it from their own threads, so every walk goes over a snapshot that keeps each
// component alive until the walk is over. DeleteComponent also takes the background lock and
// then the full-background lock, which the background passes hold around each component.
class CPage : public CTreeItem {
    KV_DECLARE_SERIAL(CPage)

public:
    using ComponentPtr = std::shared_ptr<CComponent>;

    // Places or refreshes its node in the workspace tree.
    void UpdateTreeItem() override;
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
    // Appends the component and makes it ready (its properties registered).
    void AddComponent(ComponentPtr component);
    // Takes the component out under both drawing locks and lets it go (it is deleted once
    // no walk holds it any more); 0 when it is not on the page.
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
    // Unites the rectangle with every component's; the caller's rectangle takes part.
    void GetComponentsBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;

    // --- Script names ("Page.<name>.<member>") --------------------------------------------
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;

    // Passes a script message ("SendMessage") to each component, from the last to the
    // first; each runs its handler for the message, when it has one.
    void BroadcastMessage(const std::string& message, CValue& parameter1, CValue& parameter2);

    // Every component of the page loses its focus. Pages hold no components yet, so
    // nothing changes.
    void KillFocus();

    // The page in a popup window, at the given edges (-1 = not given): modal ones return
    // when it closes. GUI thread; nothing happens until the popup window exists.
    void PopupModal(int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t options);
    void PopupModeless(int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t options);
    void ClosePopup();

    uint32_t m_nInterval = 500; // refresh interval, milliseconds
    std::string m_strSpeedKey;
    uint32_t m_nBackColor = 0xFFFFFF; // red in the low byte
    int32_t m_bInitialPage = 0;       // shown when the document opens
    int32_t m_bNubravaPage = 0;       // not stored

private:
    // Replaces the whole list (reading); the old components go once no walk holds them.
    void ReplaceComponents(std::vector<ComponentPtr> components);

    mutable std::mutex m_listLock; // guards m_components
    std::vector<ComponentPtr> m_components;
    CSectionLock m_backgroundLock;
    CSectionLock m_fullBackgroundLock;
};
