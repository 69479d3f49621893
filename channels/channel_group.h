#pragma once
#include <string>

#include "core/tree_item.h"

class CChannelList;

// A folder of the workspace tree for the channels of one list that share a group name
// (strGroup). Groups are never stored: the list makes them when it places its node and
// the channels use more than one group name, and deletes them with itself.
class CChannelGroup : public CTreeItem {
    KV_DECLARE_DYNAMIC(CChannelGroup)

public:
    CChannelGroup(const std::string& name, CChannelList* list);

    const std::string& GetGroupName() const { return m_strGroup; }
    void SetGroupName(const std::string& name) { m_strGroup = name; }
    CChannelList* GetList() const;

    // The list places the folders' nodes; nothing here.
    void UpdateTreeItem() override {}
    // The channel table of the list's connection with the group's tab.
    void OpenView() override;
    // The list's menu.
    void ShowContextMenu(void* window, int x, int y) override;

private:
    std::string m_strGroup;
};
