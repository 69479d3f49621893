#pragma once
#include <cstdint>
#include <functional>

class CObject;

// The workspace tree's request queue. Objects change on any thread; the tree lives on
// the GUI thread, which drains this queue (the shell's timer) and only then touches
// nodes or calls the objects' UpdateTreeItem.
//
// Locks: the document lock, then the queue's own lock; the queue's lock is never held
// while an object's operation or the node remover runs.
class CWorkspaceTreeQueue {
public:
    CWorkspaceTreeQueue() = delete;

    // Puts the object on the list of items waiting for an update, once however often it
    // is asked before the next drain. Does nothing when no document exists. Takes only
    // the queue's lock, so callers may hold any lock of the document's objects.
    static void QueueUpdate(CObject* object);

    // The object (a tree item of that generation) is going away: it is taken off the
    // waiting list at once (on any thread, with or without a document, so that no drain can
    // reach it afterwards) and its node and the nodes under it are removed: at once on the
    // GUI thread, else by the next drain. The pointer is used only as a key from here on,
    // never dereferenced; with the generation it names this object's node alone, not that of
    // an object made later at the same address. Takes the document lock: a list deletes its
    // items after letting go of its own lock.
    static void ForgetItem(CObject* object, uint64_t generation);

    // Whether the object of that address and generation has been forgotten and its node
    // waits for the next drain to go (the object is gone: its node must not reach it). Any
    // thread.
    static bool IsForgotten(const void* object, uint64_t generation);

    // GUI thread: removes the nodes of forgotten objects, then calls UpdateTreeItem
    // once on each distinct waiting object that is a tree item, in the order they were
    // queued, under the document lock when a document exists. Does nothing on another
    // thread.
    static void DrainUpdates();

    // The tree installs what removes an object's node and its child nodes (called on the
    // GUI thread with the object's address and generation: a node another object placed
    // since at that address stays); an empty function removes it.
    using NodeRemover = std::function<void(const void* object, uint64_t generation)>;
    static void SetNodeRemover(NodeRemover remover);
};
