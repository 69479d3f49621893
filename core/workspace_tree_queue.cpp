#include "core/workspace_tree_queue.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/gui_work_wake.h"
#include "core/tree_item.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/critical_section.h"
#include "platform/thread.h"

namespace {

// The waiting objects as a set of addresses, by open addressing: asking whether an object
// already waits costs the same however many wait, and allocates nothing once the table
// has grown to the largest burst seen.
class CAddressSet {
public:
    // Whether the address was not in the set before.
    bool Insert(const void* address) {
        if ((m_count + 1) * 2 > m_slots.size()) Grow();
        size_t i = Slot(address);
        while (m_slots[i]) {
            if (m_slots[i] == address) return false;
            i = (i + 1) & (m_slots.size() - 1);
        }
        m_slots[i] = address;
        ++m_count;
        return true;
    }
    // Whether the address was in the set. The entries after it in its run move back, so
    // every lookup still finds its entry without tombstones.
    bool Erase(const void* address) {
        if (m_count == 0) return false;
        const size_t mask = m_slots.size() - 1;
        size_t hole = Slot(address);
        while (m_slots[hole] != address) {
            if (!m_slots[hole]) return false;
            hole = (hole + 1) & mask;
        }
        for (size_t i = (hole + 1) & mask; m_slots[i]; i = (i + 1) & mask) {
            // An entry may fill the hole unless its home slot lies after the hole, up to it.
            const size_t home = Slot(m_slots[i]);
            if (((i - home) & mask) >= ((i - hole) & mask)) {
                m_slots[hole] = m_slots[i];
                hole = i;
            }
        }
        m_slots[hole] = nullptr;
        --m_count;
        return true;
    }
    void Clear() {
        if (m_count == 0) return;
        std::fill(m_slots.begin(), m_slots.end(), nullptr);
        m_count = 0;
    }

private:
    size_t Slot(const void* address) const {
        return (reinterpret_cast<uintptr_t>(address) * 0x9E3779B97F4A7C15ull) >> m_shift;
    }
    void Grow() {
        std::vector<const void*> old(m_slots.empty() ? 64 : m_slots.size() * 2, nullptr);
        old.swap(m_slots);
        m_shift = 64 - std::countr_zero(m_slots.size());
        m_count = 0;
        for (const void* address : old)
            if (address) Insert(address);
    }

    std::vector<const void*> m_slots;
    size_t m_count = 0;
    int m_shift = 64;
};

struct SForgotten {
    const void* object;
    uint64_t generation;
};

struct STreeQueue {
    std::mutex mutex;
    std::vector<CObject*> waiting;      // distinct, in the order first queued; null once forgotten
    CAddressSet waitingSet;             // the same objects, for the duplicate check
    std::vector<CObject*> draining;     // taken by the running drain; null once forgotten
    size_t next = 0;                    // the next of `draining` to update
    // Nodes to remove on the GUI thread, by the address and generation of the object that
    // went: a new object may be at that address already.
    std::vector<SForgotten> forgotten;
    CWorkspaceTreeQueue::NodeRemover remover;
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
    {
        std::lock_guard guard(queue.mutex);
        if (!queue.waitingSet.Insert(object)) return;
        queue.waiting.push_back(object);
    }
    WakeGuiWork();
}

void CWorkspaceTreeQueue::ForgetItem(CObject* object, uint64_t generation) {
    if (!object) return;
    CDocumentLockScope documentLock;
    STreeQueue& queue = Queue();
    NodeRemover remover;
    {
        std::lock_guard guard(queue.mutex);
        // Only a waiting object is looked for in the list; its place there is emptied.
        if (queue.waitingSet.Erase(object))
            std::replace(queue.waiting.begin(), queue.waiting.end(), object, static_cast<CObject*>(nullptr));
        std::replace(queue.draining.begin() + queue.next, queue.draining.end(), object, static_cast<CObject*>(nullptr));
        if (!IsGuiThread() || !queue.remover) {
            queue.forgotten.push_back({object, generation});
            return;
        }
        remover = queue.remover;
    }
    remover(object, generation);
}

void CWorkspaceTreeQueue::DrainUpdates() {
    if (!IsGuiThread()) return;
    CDocumentLockScope documentLock;
    STreeQueue& queue = Queue();
    std::vector<SForgotten> forgotten;
    NodeRemover remover;
    {
        std::lock_guard guard(queue.mutex);
        if (!queue.draining.empty()) return; // called again from inside an update
        forgotten.swap(queue.forgotten);
        queue.draining.swap(queue.waiting);
        queue.waitingSet.Clear();
        queue.next = 0;
        remover = queue.remover;
    }
    if (remover)
        for (const SForgotten& gone : forgotten)
            remover(gone.object, gone.generation);
    // One object at a time, so that an update that destroys another waiting object
    // (which then forgets itself) takes it off the list before it is reached.
    for (;;) {
        CObject* object;
        {
            std::lock_guard guard(queue.mutex);
            if (queue.next == queue.draining.size()) {
                queue.draining.clear();
                queue.next = 0;
                return;
            }
            object = queue.draining[queue.next++];
        }
        if (!object) continue;
        try {
            if (auto* item = dynamic_cast<CTreeItem*>(object)) item->UpdateTreeItem();
        } catch (...) {
            // One object that cannot show itself must not keep the others stale.
        }
    }
}

bool CWorkspaceTreeQueue::IsForgotten(const void* object, uint64_t generation) {
    STreeQueue& queue = Queue();
    std::lock_guard guard(queue.mutex);
    return std::any_of(queue.forgotten.begin(), queue.forgotten.end(), [&](const SForgotten& gone) {
        return gone.object == object && gone.generation == generation;
    });
}

void CWorkspaceTreeQueue::SetNodeRemover(NodeRemover remover) {
    STreeQueue& queue = Queue();
    std::lock_guard guard(queue.mutex);
    queue.remover = std::move(remover);
}
