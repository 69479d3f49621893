#pragma once
#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CControlDoc;
class CTreeItem;

// The workspace: the document as a tree of connections with their lists, and the pages.
// Objects place and refresh their own nodes (CTreeItem::PlaceNode, on the GUI thread or
// through the tree's update queue); the tree keeps the map from each object to its node,
// and turns clicks and keys into the objects' own operations. GUI thread only; nothing in
// it changes in the runtime layout.
class CWorkspaceTree : public QTreeWidget {
    Q_OBJECT

public:
    // Item data roles of a node: the object's key, the tree item (or null), the image, the
    // tree item's generation (0 for a folder).
    static constexpr int kKeyRole = Qt::UserRole, kItemRole = Qt::UserRole + 1, kImageRole = Qt::UserRole + 2,
                         kGenerationRole = Qt::UserRole + 3;
    // The node images: bitmap 28364 cut 16 pixels wide, silver see-through; the program's
    // own has kImageCount of them.
    static constexpr int kImagesBitmap = 28364, kImageWidth = 16, kImageCount = 26;

    static constexpr int kControlId = 1005;
    CWorkspaceTree(CControlDoc& document, QWidget* parent = nullptr);
    ~CWorkspaceTree() override;

    // Places or refreshes the node of the object under the parent's node (the top without
    // one, or when the parent has none); moves it when its parent's node changed. A node
    // left at the key (or the parent's) by an object that went, waiting for the queue's
    // drain to remove it, goes first. The node, or null in the runtime layout.
    QTreeWidgetItem* UpdateItem(const void* key, CTreeItem* item, const std::string& text, int32_t image,
                                const void* parent, bool bold);
    QTreeWidgetItem* FindItem(const void* key) const;
    // Removes the object's node and every node under it.
    void RemoveObject(const void* key);
    // The same, only when the node is that of the tree item of that generation.
    void RemoveObject(const void* key, uint64_t generation);
    // The queued removals and updates (the frame's timer, development layout).
    void FlushPending();
    // Places every node of the document afresh: the connections and the page folder.
    void Rebuild();
    // Empties the page folder and places it and its pages again.
    void RebuildPageFolder();
    // The selected node's tree item; null without one or while it waits to be removed.
    CTreeItem* GetSelectedObject() const;

    // Command ids of the page folder's menu.
    static constexpr int kAddPage = 32957, kDeletePage = 32958, kPageProperties = 32959;
    // "&Add Page...": the page properties dialog for a new page, which the document adds
    // and the page folder shows.
    void AddPage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A node whose object went, left until the queue's drain removes it.
    static bool IsLeftByObjectGone(const void* key, const QTreeWidgetItem* node);
    void OpenSelected();
    void DeleteNode(QTreeWidgetItem* node);
    void SortChildren(QTreeWidgetItem* parent);
    // Adds the node to the parent's children where it sorts by text.
    void InsertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node);
    // A node's text changed: its level may be out of order now.
    void NoteTextChanged(QTreeWidgetItem* node);
    // The node image of the index; none for an index the images lack.
    QIcon Image(int index) const;

    CControlDoc& m_document;
    // Taken from the language pack or the program as the tree is made.
    std::vector<QIcon> m_images;
    std::unordered_map<const void*, QTreeWidgetItem*> m_nodes;
    // Levels (parent nodes, the invisible root among them) whose children may be out of
    // order after a rename; every other level is sorted by text.
    std::unordered_set<QTreeWidgetItem*> m_unsorted;
};
