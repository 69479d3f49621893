#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "core/section_lock.h"
#include "scripting/variable_list.h"

class CArchive;

// The base of every screen component on a page: its rectangle, visibility, speed key,
// move lock, event texts, local variables, script functions and macros, and the
// component's part of the document archive. Events, mouse, keys, script members and
// local threads join with the page framework.
class CComponent : public CDocumentObject {
    KV_DECLARE_SERIAL(CComponent)

public:
    // The event texts, in the order the component keeps them.
    enum EEvent {
        kOnLButtonUp,
        kOnPaint,
        kOnMessage,
        kOnLoad,
        kOnLButtonDblClk,
        kOnContextMenu,
        kOnLButtonDown,
        kOnMouseMove,
        kEventCount
    };

    struct SRect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 100;
        int32_t bottom = 100;
    };

    CComponent();
    ~CComponent() override;

    // The component record, version 10; reads versions 1 to 10, each field from the
    // version that holds it. While reading, InitProperties runs once, after the local
    // variables and before the macros. The object name follows the stored name.
    void Serialize(CArchive& ar) override;

    // The object name and the name the record stores, kept equal.
    void SetName(const std::string& name) override;

    // A member was written: marks the component for rebuild.
    void OnMemberChanged() override;
    // Clears the rebuild mark; subclasses drop their caches first.
    virtual void Rebuild();
    bool NeedsRebuild();

    // Subclasses register their script members here, once.
    virtual void InitProperties();

    SRect m_rect;
    int32_t Visible = 1;
    int32_t MoveLocked = 0;
    std::string m_strSpeedKey;
    std::string m_strNameCopy;
    std::string m_strCategory; // user-component category
    std::array<std::string, kEventCount> m_events;
    CVariableList m_localVariables;
    std::vector<std::string> m_macroNames; // placeholders, parallel to the texts
    std::vector<std::string> m_macroTexts;
    int32_t m_bPropertiesRegistered = 0; // set by the first InitProperties that registers

protected:
    // Guards the rebuild mark; subclasses guard their caches with it too.
    CSectionLock m_componentLock;

private:
    int32_t m_bNeedsRebuild = 0;
};
