#include "shell/workspace_tree.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/command_line.h"
#include "core/string_ops.h"
#include "core/tree_item.h"
#include "core/workspace_tree_queue.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/page.h"
#include "pages/ui/resource_pictures.h"
#include "core/resource_text.h"
#include "shell/control_id.h"

namespace {

// The program's own node images: folders for lists (bold nodes), marks for members, each
// in a colour of its own index.
QPixmap ProgramImage(int index) {
    static const QColor colors[] = {{128, 128, 128}, {0, 128, 0},    {0, 0, 128},   {0, 96, 192},   {128, 0, 128},
                                    {192, 160, 0},   {0, 160, 160},  {160, 80, 0},  {96, 96, 192},  {200, 0, 0},
                                    {64, 64, 64},    {0, 128, 128},  {128, 128, 0}, {0, 96, 0},     {96, 96, 96},
                                    {220, 60, 0},    {0, 176, 0},    {0, 64, 160},  {180, 140, 40}, {120, 60, 160},
                                    {60, 120, 60},   {160, 160, 160}, {80, 40, 120}, {150, 150, 200}, {40, 100, 140},
                                    {180, 180, 180}};
    QPixmap pixmap(CWorkspaceTree::kImageWidth, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colors[index].darker(150));
    painter.setBrush(colors[index]);
    painter.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 2, 2);
    return pixmap;
}

const bool kRegistered = [] {
    RegisterProgramBitmap(CWorkspaceTree::kImagesBitmap,
                          [] { return JoinImages(CWorkspaceTree::kImageCount, ProgramImage); });
    return true;
}();

void SetBold(QTreeWidgetItem* node, bool bold) {
    QFont font = node->font(0);
    font.setBold(bold);
    node->setFont(0, font);
}

} // namespace

CWorkspaceTree::CWorkspaceTree(CControlDoc& document, QWidget* parent) : QTreeWidget(parent), m_document(document) {
    for (const QPixmap& image : LoadImageStrip(kImagesBitmap, kImageWidth, QColor(192, 192, 192)))
        m_images.emplace_back(image);
    Named(this, kControlId, "workspace");
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    SetWorkspaceTree(this);
    CTreeItem::SetNodePlacer([this](const void* key, CTreeItem* item, const std::string& text, int32_t image,
                                    const void* parentKey, bool bold) {
        UpdateItem(key, item, text, image, parentKey, bold);
    });
    CWorkspaceTreeQueue::SetNodeRemover(
        [this](const void* key, uint64_t generation) { RemoveObject(key, generation); });
}

CWorkspaceTree::~CWorkspaceTree() {
    CWorkspaceTreeQueue::SetNodeRemover({});
    CTreeItem::SetNodePlacer({});
    SetWorkspaceTree(nullptr);
}

QIcon CWorkspaceTree::Image(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_images.size() ? m_images[static_cast<size_t>(index)] : QIcon();
}

QTreeWidgetItem* CWorkspaceTree::FindItem(const void* key) const {
    const auto found = m_nodes.find(key);
    return found == m_nodes.end() ? nullptr : found->second;
}

namespace {
uint64_t GenerationOf(const QTreeWidgetItem* node) {
    return node->data(0, CWorkspaceTree::kGenerationRole).value<qulonglong>();
}
} // namespace

bool CWorkspaceTree::IsLeftByObjectGone(const void* key, const QTreeWidgetItem* node) {
    return CWorkspaceTreeQueue::IsForgotten(key, GenerationOf(node));
}

QTreeWidgetItem* CWorkspaceTree::UpdateItem(const void* key, CTreeItem* item, const std::string& text,
                                            int32_t image, const void* parent, bool bold) {
    if (IsRuntimeMode()) return nullptr;
    if (item) item->SetInTree(1);
    const uint64_t generation = item ? item->GetTreeGeneration() : 0;
    // This object may have the address of one that went, whose node (or whose children's
    // parent node) still waits for the drain: that node goes now, and the drain finds none.
    QTreeWidgetItem* parentNode = parent ? FindItem(parent) : nullptr;
    if (parentNode && IsLeftByObjectGone(parent, parentNode)) {
        DeleteNode(parentNode);
        parentNode = nullptr;
    }
    QTreeWidgetItem* node = FindItem(key);
    if (node && GenerationOf(node) != generation) {
        DeleteNode(node);
        node = nullptr;
    }
    if (node && parentNode && node->parent() != parentNode) {
        // The object moved: its node and the nodes under it go; it starts again under the
        // new parent, and the objects below place themselves again when they update.
        DeleteNode(node);
        node = nullptr;
    }
    if (node) {
        // What the node shows already: nothing to do (most refreshes change nothing).
        if (item && item->GetTreeLabel() == text && item->GetTreeImage() == image && item->GetTreeBold() == bold)
            return node;
        // A tree item's cache says what its node shows; a folder's node is asked.
        if (item ? item->GetTreeLabel() != text : node->text(0) != QString::fromStdString(text)) {
            node->setText(0, QString::fromStdString(text));
            NoteTextChanged(node);
        }
        if (item ? item->GetTreeImage() != image : node->data(0, kImageRole).toInt() != image) {
            node->setData(0, kImageRole, image);
            node->setIcon(0, Image(image));
        }
        if (item ? item->GetTreeBold() != bold : node->font(0).bold() != bold) SetBold(node, bold);
        if (item) item->SetTreeCache(text, image, bold);
        return node;
    }
    QTreeWidgetItem* under = parentNode ? parentNode : invisibleRootItem();
    node = new QTreeWidgetItem(QStringList(QString::fromStdString(text)));
    node->setData(0, kKeyRole, QVariant::fromValue(reinterpret_cast<quintptr>(key)));
    node->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    node->setData(0, kImageRole, image);
    node->setData(0, kGenerationRole, QVariant::fromValue(static_cast<qulonglong>(generation)));
    node->setIcon(0, Image(image));
    if (bold) SetBold(node, bold);
    InsertSorted(under, node);
    m_nodes[key] = node;
    if (item) item->SetTreeCache(text, image, bold);
    if (under != invisibleRootItem() && (!under->parent() || !under->parent()->parent())) under->setExpanded(true);
    return node;
}

namespace {
bool TextBefore(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
}
} // namespace

void CWorkspaceTree::NoteTextChanged(QTreeWidgetItem* node) {
    // A renamed node keeps its place; its siblings are sorted again at the next insertion
    // when it now stands out of order.
    QTreeWidgetItem* parent = node->parent() ? node->parent() : invisibleRootItem();
    const int index = parent->indexOfChild(node);
    if ((index > 0 && TextBefore(node, parent->child(index - 1))) ||
        (index + 1 < parent->childCount() && TextBefore(parent->child(index + 1), node)))
        m_unsorted.insert(parent);
}

void CWorkspaceTree::InsertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node) {
    if (m_unsorted.erase(parent)) {
        // As if added last and the whole level sorted by text.
        parent->addChild(node);
        SortChildren(parent);
        return;
    }
    // The level is in order: the new node goes after every sibling that does not sort
    // after it, where sorting the level with it added last would put it.
    int low = 0, high = parent->childCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (TextBefore(node, parent->child(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    parent->insertChild(low, node);
}

void CWorkspaceTree::SortChildren(QTreeWidgetItem* parent) {
    // Taking nodes out folds them and their subtrees: the open ones are opened again.
    std::vector<QTreeWidgetItem*> open;
    std::vector<QTreeWidgetItem*> pending{parent};
    while (!pending.empty()) {
        QTreeWidgetItem* next = pending.back();
        pending.pop_back();
        if (next != parent && next->isExpanded()) open.push_back(next);
        for (int i = 0; i < next->childCount(); ++i)
            pending.push_back(next->child(i));
    }
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    std::stable_sort(children.begin(), children.end(), TextBefore);
    parent->addChildren(children);
    for (QTreeWidgetItem* node : open)
        node->setExpanded(true);
}

void CWorkspaceTree::DeleteNode(QTreeWidgetItem* node) {
    // The whole subtree leaves the map, so no entry ever points at a deleted node.
    std::vector<QTreeWidgetItem*> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem* next = pending.back();
        pending.pop_back();
        m_nodes.erase(reinterpret_cast<const void*>(next->data(0, kKeyRole).value<quintptr>()));
        m_unsorted.erase(next);
        for (int i = 0; i < next->childCount(); ++i)
            pending.push_back(next->child(i));
    }
    delete node;
}

void CWorkspaceTree::RemoveObject(const void* key) {
    if (QTreeWidgetItem* node = FindItem(key)) DeleteNode(node);
}

void CWorkspaceTree::RemoveObject(const void* key, uint64_t generation) {
    QTreeWidgetItem* node = FindItem(key);
    if (node && GenerationOf(node) == generation) DeleteNode(node);
}

void CWorkspaceTree::FlushPending() {
    if (IsRuntimeMode()) return;
    CWorkspaceTreeQueue::DrainUpdates();
}

void CWorkspaceTree::Rebuild() {
    if (IsRuntimeMode()) return;
    m_document.GetConnectionList().UpdateTreeItem();
    RebuildPageFolder();
}

void CWorkspaceTree::RebuildPageFolder() {
    if (IsRuntimeMode()) return;
    if (QTreeWidgetItem* folder = FindItem(&m_document)) DeleteNode(folder);
    CTreeItem::PlaceFolderNode(&m_document, "PAGES:", 5, nullptr, true);
    for (size_t i = 0; i < m_document.GetPageCount(); ++i)
        m_document.GetPage(i)->UpdateTreeItem();
}

CTreeItem* CWorkspaceTree::GetSelectedObject() const {
    QTreeWidgetItem* node = currentItem();
    if (!node || !node->isSelected()) return nullptr;
    auto* item = reinterpret_cast<CTreeItem*>(node->data(0, kItemRole).value<quintptr>());
    if (!item || IsLeftByObjectGone(item, node)) return nullptr;
    return item;
}

void CWorkspaceTree::OpenSelected() {
    if (CTreeItem* item = GetSelectedObject()) item->OpenView();
}

void CWorkspaceTree::mousePressEvent(QMouseEvent* event) {
    QTreeWidgetItem* node = itemAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // The right button selects the node under it and opens nothing.
        if (node) setCurrentItem(node);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
    // A click on a node opens its view, also when it was selected already.
    if (event->button() == Qt::LeftButton && node && node == currentItem()) OpenSelected();
}

void CWorkspaceTree::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        OpenSelected();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CWorkspaceTree::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    QTreeWidgetItem* node = currentItem();
    if (!node || !node->isSelected()) return;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QRect text = visualItemRect(node);
        at = viewport()->mapToGlobal(QPoint(text.left() + 3, text.bottom() + 3));
    }
    const auto* key = reinterpret_cast<const void*>(node->data(0, kKeyRole).value<quintptr>());
    if (IsLeftByObjectGone(key, node)) return;
    if (CTreeItem* item = GetSelectedObject()) {
        item->ShowContextMenu(this, at.x(), at.y());
        return;
    }
    // The page folder, whose node stands for the document.
    if (key != &m_document) return;
    QMenu menu(ResourceText(28174, "&Page"), this);
    Named(&menu, 28174, "pageMenu");
    QAction* add = Named(menu.addAction(ResourceText(28174, "&Add Page...")), kAddPage, "addPage");
    Named(menu.addAction(ResourceText(28174, "&Page Properties...")), kPageProperties, "pageProperties");
    Named(menu.addAction(ResourceText(28174, "&Delete Page")), kDeletePage, "deletePage");
    for (QAction* action : menu.actions())
        action->setEnabled(action == add);
    if (menu.exec(at) == add) AddPage();
}

void CWorkspaceTree::AddPage() {
    m_document.AddPageFromDialog();
}
