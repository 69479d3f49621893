/*
 * A tree folder whose parent is its channel list: GetList casts that parent back unchecked, and
 * the context menu is forwarded to it.
 */
#include "channels/channel_group.h"

#include "channels/channel_list.h"

KV_IMPLEMENT_DYNAMIC(CChannelGroup, CTreeItem)

CChannelGroup::CChannelGroup(const std::string& name, CChannelList* list) : m_strGroup(name) {
    SetTreeParent(list);
}

CChannelList* CChannelGroup::GetList() const { return static_cast<CChannelList*>(GetTreeParent()); }

void CChannelGroup::ShowContextMenu(void* window, int x, int y) {
    if (CChannelList* list = GetList()) list->ShowContextMenu(window, x, y);
}
