#pragma once
#include <cstdint>
#include <string>

#include "core/tree_item.h"

class CValue;

// One screen of the application. The page keeps its archive form here; its components
// and drawing come with the component framework, so a page holds no components yet and
// a stored component is an unknown class to the archive.
class CPage : public CTreeItem {
    KV_DECLARE_SERIAL(CPage)

public:
    // Places or refreshes its node in the workspace tree.
    void UpdateTreeItem() override;
    CPage();
    explicit CPage(const std::string& name);

    void Serialize(CArchive& ar) override;

    // Passes a script message ("SendMessage") to each component, from the last to the
    // first; each runs its handler for the message, when it has one. Pages hold no
    // components yet, so nothing runs.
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
};
