#pragma once
// The workspace tree tests' frame: nodes found by their path of texts, clicks on them and
// the flush the frame's timer runs.
#include <QTreeWidget>
#include <vector>

#include "core/command_line.h"
#include "shell/workspace_tree.h"
#include "tests/shell/shell_fixture.h"

class WorkspaceTreeTest : public ShellTest {
protected:
    // A test before may have left the process in the runtime layout, where the tree
    // places nothing.
    void SetUp() override {
        SetRuntimeMode(false);
        ShellTest::SetUp();
    }

    CWorkspaceTree& Tree() { return *m_frame->WorkspaceTree(); }

    // The node at a path of texts from the top, or null.
    QTreeWidgetItem* Node(const QStringList& path) {
        QTreeWidgetItem* node = Tree().invisibleRootItem();
        for (const QString& text : path) {
            QTreeWidgetItem* found = nullptr;
            for (int i = 0; i < node->childCount(); ++i)
                if (node->child(i)->text(0) == text) found = node->child(i);
            if (!found) return nullptr;
            node = found;
        }
        return node;
    }

    QStringList ChildTexts(const QStringList& path) {
        QStringList texts;
        if (QTreeWidgetItem* node = Node(path))
            for (int i = 0; i < node->childCount(); ++i)
                texts << node->child(i)->text(0);
        return texts;
    }

    void Click(QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton) {
        Tree().scrollToItem(node);
        QTest::mouseClick(Tree().viewport(), button, {}, Tree().visualItemRect(node).center());
    }

    // What a node shows: its path of texts from the top, its image and whether it is bold.
    struct SNode {
        QStringList path;
        int image;
        bool bold;
    };
    void ExpectNodes(const std::vector<SNode>& nodes) {
        for (const SNode& node : nodes) {
            SCOPED_TRACE(node.path.join("/").toStdString());
            QTreeWidgetItem* item = Node(node.path);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->data(0, CWorkspaceTree::kImageRole).toInt(), node.image);
            EXPECT_EQ(item->font(0).bold(), node.bold);
        }
    }

    // A click through the window system, as the platform delivers it (with the context
    // menu that the right button brings).
    void ClickInWindow(QTreeWidgetItem* node, Qt::MouseButton button) {
        Tree().scrollToItem(node);
        QWidget* viewport = Tree().viewport();
        const QPoint at = viewport->mapTo(viewport->window(), Tree().visualItemRect(node).center());
        QTest::mouseClick(viewport->window()->windowHandle(), button, {}, at);
    }

    void Flush() { m_frame->Tick(CMainFrame::kStatusTimer); }
};
