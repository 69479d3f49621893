#pragma once
// The tree list component: a drawn tree of text items on a page, filled and queried by
// scripts ("InsertItem", "DeleteItem", "Expand", "SelectItem", "GetSelected",
// "GetItemText", "GetItemData" ...). A click on an item's text selects it and runs the
// component's click script with "strItemText", "ItemData" and "Item" set to the item's
// text, data and handle. Items live in memory only: the archive holds the script, and a
// new or loaded tree list shows two sample items with three children each.
//
// Threads: the script functions run on the calling script's thread, the draw and the
// mouse on the GUI thread; the tree's entries lock serialises them. The click script runs
// on the GUI thread inside the mouse handling, with no lock of the tree held. The
// component lock guards the click script's text.
#include <cstdint>
#include <string>

#include "components/drawn_tree.h"
#include "pages/component.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"

// How the tree list reaches its "TreeList Properties" dialog (installed by the windows
// library; GUI thread; none installed: no dialog).
class CTreeListDialog {
public:
    virtual ~CTreeListDialog() = default;
    // True after OK with the edited name and click script.
    virtual bool Run(std::string& name, std::string& clickScript) = 0;
};
void SetTreeListDialog(CTreeListDialog* dialog);
CTreeListDialog* GetTreeListDialog();

class CTreeListComponent : public CComponent {
    KV_DECLARE_SERIAL(CTreeListComponent)

public:
    static constexpr uint32_t kVersion = 1;

    // The sample items, the script functions and the click variables.
    CTreeListComponent();
    ~CTreeListComponent() override;

    // After the component's record: the version, the click script and the click
    // sequence's record.
    void Serialize(CArchive& ar) override;
    // The tree at the component's rectangle and the page's scale.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    // No properties-bar members.
    void InitProperties() override {}
    // The component's functions, then the tree's.
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // True also after Cancel.
    bool EditProperties() override;
    // The tree first; a press it does not take (a row press) also runs the base handler.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) override;
    // A tree list runs no double-click event.
    bool OnLButtonDblClk(uint32_t, int32_t, int32_t) override { return false; }

    // The tree's callback: 1000 redraws, 3000 runs the click script for the selected item.
    static int32_t OnTreeNotify(int32_t code, void* component, int32_t argument);

    std::string GetClickScript();
    void SetClickScript(const std::string& script);
    CDrawnTree& Tree() { return m_tree; }
    CVariableList& ClickVariables() { return m_clickVariables; }

private:
    // Sets the click variables and runs the click script; 0 when nothing is selected.
    int32_t OnItemClicked();

    CDrawnTree m_tree;
    CSequence m_clickSequence;
    CVariableList m_clickVariables;
    std::string m_strClickScript;
};
