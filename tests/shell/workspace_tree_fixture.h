#pragma once
// The workspace tree tests' frame: nodes found by their path of texts, clicks on them and
// the flush the frame's timer runs.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "core/command_line.h"
#include "shell/workspace_tree.h"
#include "tests/shell/shell_fixture.h"

// What a popup offered: its name and the names of its enabled and greyed entries.
struct SPopupSeen {
    QString name;
    QStringList enabled, greyed;
};

class WorkspaceTreeTest : public ShellTest {
protected:
    // A test before may have left the process in the runtime layout, where the tree
    // places nothing.
    void SetUp() override {
        SetRuntimeMode(false);
        ShellTest::SetUp();
    }

    CWorkspaceTree& Tree() { return *m_frame->findChild<CWorkspaceTree*>(); }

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

    // Opens the node's popup as the menu key does, notes what it offers and chooses the
    // entry of that text (none: closes it). False when no popup showed.
    bool UseMenu(const QStringList& path, const QString& choice, SPopupSeen* seen = nullptr) {
        Flush();
        QTreeWidgetItem* node = Node(path);
        EXPECT_NE(node, nullptr) << path.join("/").toStdString();
        if (!node) return false;
        Tree().setFocus();
        Tree().setCurrentItem(node);
        auto shown = std::make_shared<bool>(false);
        auto armed = std::make_shared<bool>(true);
        QTimer::singleShot(0, [=] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!*armed || !menu) return;
            *shown = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                if (seen) (action->isEnabled() ? seen->enabled : seen->greyed) << action->objectName();
                if (action->text() == choice) chosen = action;
            }
            if (seen) seen->name = menu->objectName();
            if (!chosen) {
                menu->close();
                return;
            }
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
        QCoreApplication::sendEvent(Tree().viewport(), &event);
        *armed = false;
        return *shown;
    }
};
