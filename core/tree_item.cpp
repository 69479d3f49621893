#include "core/tree_item.h"

#include "core/workspace_tree_queue.h"

KV_IMPLEMENT_DYNAMIC(CTreeItem, CObject)

CTreeItem::CTreeItem() = default;

CTreeItem::~CTreeItem() {
    if (GetInTree() || m_bEverQueued.load(std::memory_order_acquire)) CWorkspaceTreeQueue::ForgetItem(this);
}

void CTreeItem::UpdateTreeItem() {}
void CTreeItem::OpenView() {}
void CTreeItem::ShowContextMenu(void*, int, int) {}

void CTreeItem::QueueTreeUpdate() {
    if (!GetInTree()) return;
    m_bEverQueued.store(true, std::memory_order_release);
    CWorkspaceTreeQueue::QueueUpdate(this);
}
