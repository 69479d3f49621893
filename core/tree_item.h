#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/doc_exposer.h"

// The base of every document object the workspace tree shows as a node. It keeps what
// the tree needs (whether the object has a node, its tree parent, and the tree's cache of
// the node's text, image and bold state); changes reach the tree only through the tree's
// update queue, because the tree lives on the GUI thread and objects change on any thread.
class CTreeItem : public CDocumentObject {
    KV_DECLARE_DYNAMIC(CTreeItem)

public:
    CTreeItem();
    // An object that has a node asks the tree to forget it before it goes.
    ~CTreeItem() override;

    // Places or refreshes the object's node (with PlaceNode) and those of the objects
    // listed under it. Empty here.
    virtual void UpdateTreeItem();
    // Opens the object's view. Empty here.
    virtual void OpenView();
    // Shows the object's popup menu at screen point x, y, owned by the window. Empty here.
    virtual void ShowContextMenu(void* window, int x, int y);
    // From any thread: when the object has a node, asks the GUI thread for one
    // UpdateTreeItem (several requests before the next drain give one update).
    virtual void QueueTreeUpdate();

    // A number no other tree item of the process had or will have. The tree and its queue
    // know an object's node by its address and this number: an object made after another
    // went may be given its address.
    uint64_t GetTreeGeneration() const { return m_nTreeGeneration; }

    // Set by the workspace tree when it creates the object's node; read from any thread.
    int32_t GetInTree() const { return m_bInTree.load(std::memory_order_acquire); }
    void SetInTree(int32_t inTree) { m_bInTree.store(inTree, std::memory_order_release); }

    // The object under whose node this one is placed. Subclasses set and read it; it is
    // never archived and never owned.
    CTreeItem* GetTreeParent() const { return m_pTreeParent; }
    void SetTreeParent(CTreeItem* parent) { m_pTreeParent = parent; }

    // The tree's cache of what the node shows (GUI thread only).
    int32_t GetTreeBold() const { return m_bTreeBold; }
    int32_t GetTreeImage() const { return m_nTreeImage; }
    const std::string& GetTreeLabel() const { return m_strTreeLabel; }
    void SetTreeCache(const std::string& label, int32_t image, int32_t bold) {
        m_strTreeLabel = label;
        m_nTreeImage = image;
        m_bTreeBold = bold;
    }

    // What the workspace tree installs to place or refresh a node: the key (an object's
    // address), the tree item it belongs to (null for a folder that is no tree item), the
    // text, the image, the parent's key (null: at the top) and the bold flag. Called on
    // the GUI thread only; set there too. An empty function removes it.
    using NodePlacer = std::function<void(const void* key, CTreeItem* item, const std::string& text,
                                          int32_t image, const void* parent, bool bold)>;
    static void SetNodePlacer(NodePlacer placer);

    // Places or refreshes this object's node. On the GUI thread the tree does it at once;
    // on any other thread the object is marked as having a node and queued, so the GUI
    // thread's next drain calls UpdateTreeItem again. Without a tree nothing happens.
    void PlaceNode(const std::string& text, int32_t image, const void* parent, bool bold);
    // The same for a folder node that belongs to no tree item (GUI thread only).
    static void PlaceFolderNode(const void* key, const std::string& text, int32_t image, const void* parent,
                                bool bold);
    // Whether nodes placed now reach the tree at once: a tree exists, it shows the
    // development layout and this is the GUI thread. Objects that make or delete helper
    // items for their nodes (folders) do so only then.
    static bool CanPlaceNodes();

private:
    const uint64_t m_nTreeGeneration;
    std::atomic<int32_t> m_bInTree{0};
    // Set once the object has been put on the tree's waiting list, so that it is taken
    // off that list when it goes even if the tree has dropped its node meanwhile.
    std::atomic<bool> m_bEverQueued{false};
    CTreeItem* m_pTreeParent = nullptr;
    int32_t m_bTreeBold = 0;
    int32_t m_nTreeImage = 0;
    std::string m_strTreeLabel;
};
