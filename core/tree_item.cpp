/*
 * Links document objects to the workspace tree through one installed placer function and the
 * tree's update queue. A placement on the GUI thread goes straight to the placer; elsewhere the
 * object is only marked and queued. The destructor ends the link by having the queue forget the
 * object.
 */
#include "core/tree_item.h"

#include "core/command_line.h"
#include "core/workspace_tree_queue.h"
#include "platform/thread.h"

namespace {
// Set and used on the GUI thread only; other threads read only whether a tree exists.
CTreeItem::NodePlacer g_placer;
std::atomic<bool> g_hasPlacer{false};
} // namespace

KV_IMPLEMENT_DYNAMIC(CTreeItem, CObject)

namespace {
std::atomic<uint64_t> g_nextTreeGeneration{1};
}

// Relaxed order is enough, as only the uniqueness of the number counts.
CTreeItem::CTreeItem() : m_nTreeGeneration(g_nextTreeGeneration.fetch_add(1, std::memory_order_relaxed)) {}

CTreeItem::~CTreeItem() {
    if (GetInTree() || m_bEverQueued.load(std::memory_order_acquire))
        CWorkspaceTreeQueue::ForgetItem(this, m_nTreeGeneration);
}

void CTreeItem::UpdateTreeItem() {}

void CTreeItem::SetNodePlacer(NodePlacer placer) {
    g_placer = std::move(placer);
    g_hasPlacer.store(static_cast<bool>(g_placer));
}

void CTreeItem::PlaceNode(const std::string& text, int32_t image, const void* parent, bool bold) {
    if (!g_hasPlacer.load()) return;
    if (!IsGuiThread()) {
        // The node is made by the GUI thread's next drain, which calls UpdateTreeItem.
        SetInTree(1);
        // Queues only because the mark was set first: the base version returns at once while
        // GetInTree is 0.
        QueueTreeUpdate();
        return;
    }
    if (g_placer) g_placer(this, this, text, image, parent, bold);
}

void CTreeItem::PlaceFolderNode(const void* key, const std::string& text, int32_t image, const void* parent,
                                bool bold) {
    if (IsGuiThread() && g_placer) g_placer(key, nullptr, text, image, parent, bold);
}
bool CTreeItem::CanPlaceNodes() { return g_hasPlacer.load() && IsGuiThread() && !IsRuntimeMode(); }

void CTreeItem::OpenView() {}
void CTreeItem::ShowContextMenu(void*, int, int) {}

void CTreeItem::QueueTreeUpdate() {
    if (!GetInTree()) return;
    // Set before the queue can hold the pointer, so the destructor calls ForgetItem even if the
    // mark is cleared meanwhile.
    m_bEverQueued.store(true, std::memory_order_release);
    CWorkspaceTreeQueue::QueueUpdate(this);
}
