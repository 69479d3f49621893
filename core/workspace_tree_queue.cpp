#include "core/workspace_tree_queue.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "core/tree_item.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/critical_section.h"
#include "platform/thread.h"

namespace {

struct STreeQueue {
    std::mutex mutex;
    std::vector<CObject*> waiting;      // distinct, in the order first queued
    std::vector<CObject*> draining;     // taken by the running drain, not yet updated
    std::vector<const void*> forgotten; // nodes to remove on the GUI thread
    std::function<void(const void*)> remover;
};

STreeQueue& Queue() {
    static STreeQueue queue;
    return queue;
}

// Holds the document lock for a scope when a document exists.
class CDocumentLockScope {
public:
    CDocumentLockScope() {
        CControlDoc* doc = nullptr;
        if (GetDocument(doc)) m_lock.emplace(&doc->GetConnectionList().GetLock(), true);
    }
    bool HasDocument() const { return m_lock.has_value(); }

private:
    std::optional<CSingleLock> m_lock;
};

} // namespace

void CWorkspaceTreeQueue::QueueUpdate(CObject* object) {
    if (!object) return;
    // Only whether a document exists is asked: callers hold their list's lock, which
    // comes after the document lock, so taking that lock here could deadlock.
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    STreeQueue& queue = Queue();
    std::lock_guard guard(queue.mutex);
    if (std::find(queue.waiting.begin(), queue.waiting.end(), object) == queue.waiting.end())
        queue.waiting.push_back(object);
}

void CWorkspaceTreeQueue::ForgetItem(CObject* object) {
    if (!object) return;
    CDocumentLockScope documentLock;
    STreeQueue& queue = Queue();
    std::function<void(const void*)> remover;
    {
        std::lock_guard guard(queue.mutex);
        std::erase(queue.waiting, object);
        std::erase(queue.draining, object);
        if (!IsGuiThread() || !queue.remover) {
            queue.forgotten.push_back(object);
            return;
        }
        remover = queue.remover;
    }
    remover(object);
}

void CWorkspaceTreeQueue::DrainUpdates() {
    if (!IsGuiThread()) return;
    CDocumentLockScope documentLock;
    STreeQueue& queue = Queue();
    std::vector<const void*> forgotten;
    std::function<void(const void*)> remover;
    {
        std::lock_guard guard(queue.mutex);
        if (!queue.draining.empty()) return; // called again from inside an update
        forgotten.swap(queue.forgotten);
        queue.draining.swap(queue.waiting);
        remover = queue.remover;
    }
    if (remover)
        for (const void* object : forgotten)
            remover(object);
    // One object at a time, so that an update that destroys another waiting object
    // (which then forgets itself) takes it off the list before it is reached.
    for (;;) {
        CObject* object;
        {
            std::lock_guard guard(queue.mutex);
            if (queue.draining.empty()) return;
            object = queue.draining.front();
            queue.draining.erase(queue.draining.begin());
        }
        try {
            if (auto* item = dynamic_cast<CTreeItem*>(object)) item->UpdateTreeItem();
        } catch (...) {
            // One object that cannot show itself must not keep the others stale.
        }
    }
}

bool CWorkspaceTreeQueue::IsForgotten(const void* object) {
    STreeQueue& queue = Queue();
    std::lock_guard guard(queue.mutex);
    return std::find(queue.forgotten.begin(), queue.forgotten.end(), object) != queue.forgotten.end();
}

void CWorkspaceTreeQueue::SetNodeRemover(std::function<void(const void*)> remover) {
    STreeQueue& queue = Queue();
    std::lock_guard guard(queue.mutex);
    queue.remover = std::move(remover);
}
