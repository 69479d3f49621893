// Tree items and their road to the workspace tree: the update queue the GUI thread
// drains and the removal of nodes of objects that go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <type_traits>
#include <memory>
#include <thread>
#include <vector>

#include "core/broadcastable.h"
#include "core/tree_item.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "core/workspace_tree_queue.h"

namespace {

class CCountingItem : public CTreeItem {
public:
    void UpdateTreeItem() override {
        ++m_updates;
        if (m_onUpdate) m_onUpdate();
    }
    int m_updates = 0;
    std::function<void()> m_onUpdate;
};

class TreeItemTest : public testing::Test {
protected:
    void SetUp() override {
        CWorkspaceTreeQueue::SetNodeRemover(
            [this](const void* object, uint64_t) { m_removed.push_back(object); });
        CWorkspaceTreeQueue::DrainUpdates();
        m_removed.clear();
    }
    void TearDown() override { CWorkspaceTreeQueue::SetNodeRemover({}); }

    std::vector<const void*> m_removed;
};

TEST(TreeItemClasses, RecordsNameTheirBases) {
    const CRuntimeClass* tree = KV_RUNTIME_CLASS(CTreeItem);
    EXPECT_STREQ(tree->m_lpszClassName, "CTreeItem");
    EXPECT_EQ(tree->m_wSchema, 0xFFFFu);
    EXPECT_EQ(tree->m_pfnCreateObject, nullptr);
    EXPECT_EQ(tree->m_pBaseClass, &CObject::classCObject);

    const CRuntimeClass* broadcastable = KV_RUNTIME_CLASS(CBroadcastable);
    EXPECT_EQ(broadcastable->m_wSchema, VERSIONABLE_SCHEMA | 1);
    EXPECT_EQ(broadcastable->m_pBaseClass, tree);
    EXPECT_EQ(CRuntimeClass::FromName("CBroadcastable"), broadcastable);
    std::unique_ptr<CObject> made(broadcastable->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(tree));

    CTreeItem item;
    EXPECT_EQ(item.GetInTree(), 0);
    EXPECT_EQ(item.GetTreeParent(), nullptr);
    EXPECT_EQ(item.GetTreeLabel(), "");
}

TEST_F(TreeItemTest, SeveralRequestsGiveOneUpdate) {
    CControlDoc document;
    CCountingItem shown;
    CCountingItem hidden;
    shown.SetInTree(1);
    for (int i = 0; i < 3; ++i) {
        shown.QueueTreeUpdate();
        hidden.QueueTreeUpdate(); // not in the tree: nothing
    }
    CWorkspaceTreeQueue::DrainUpdates();
    EXPECT_EQ(shown.m_updates, 1);
    EXPECT_EQ(hidden.m_updates, 0);
    CWorkspaceTreeQueue::DrainUpdates();
    EXPECT_EQ(shown.m_updates, 1);

    // From several threads at once: still one update per drain.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shown] {
            for (int i = 0; i < 100; ++i)
                shown.QueueTreeUpdate();
        });
    for (auto& thread : threads)
        thread.join();
    CWorkspaceTreeQueue::DrainUpdates();
    EXPECT_EQ(shown.m_updates, 2);
}

TEST_F(TreeItemTest, NothingIsQueuedWithoutADocument) {
    CControlDoc* none = nullptr;
    ASSERT_FALSE(GetDocument(none));
    CCountingItem shown;
    shown.SetInTree(1);
    shown.QueueTreeUpdate();
    CWorkspaceTreeQueue::DrainUpdates();
    EXPECT_EQ(shown.m_updates, 0);
}

TEST_F(TreeItemTest, AnObjectThatGoesIsForgotten) {
    CControlDoc document;
    {
        CCountingItem neverShown;
        neverShown.QueueTreeUpdate();
    }
    CWorkspaceTreeQueue::DrainUpdates();
    EXPECT_TRUE(m_removed.empty()); // never shown: the tree is not touched

    // On the GUI thread the node goes at once.
    auto onGui = std::make_unique<CCountingItem>();
    onGui->SetInTree(1);
    const void* guiAddress = onGui.get();
    onGui.reset();
    EXPECT_EQ(m_removed, std::vector<const void*>{guiAddress});
    m_removed.clear();

    // On another thread it is taken off the waiting list at once and its node goes at
    // the next drain; the drain never reaches the destroyed object.
    auto* elsewhere = new CCountingItem;
    elsewhere->SetInTree(1);
    elsewhere->QueueTreeUpdate();
    const void* address = elsewhere;
    std::thread([elsewhere] { delete elsewhere; }).join();
    EXPECT_TRUE(m_removed.empty());
    CWorkspaceTreeQueue::DrainUpdates();
    EXPECT_EQ(m_removed, std::vector<const void*>{address});
}

TEST_F(TreeItemTest, AnUpdateThatDestroysAWaitingObjectSkipsIt) {
    CControlDoc document;
    CCountingItem first;
    auto* second = new CCountingItem;
    first.SetInTree(1);
    second->SetInTree(1);
    first.m_onUpdate = [&second] {
        delete second;
        second = nullptr;
    };
    first.QueueTreeUpdate();
    second->QueueTreeUpdate();
    CWorkspaceTreeQueue::DrainUpdates(); // AddressSanitizer catches a use of the deleted one
    EXPECT_EQ(first.m_updates, 1);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(m_removed.size(), 1u);
}

TEST_F(TreeItemTest, ADroppedNodeStillLeavesTheWaitingList) {
    CControlDoc document;
    int updatesOfTheDeleted = 0;
    auto* item = new CCountingItem;
    item->m_onUpdate = [&updatesOfTheDeleted] { ++updatesOfTheDeleted; };
    item->SetInTree(1);
    item->QueueTreeUpdate();
    CCountingItem queuedBehind;
    queuedBehind.SetInTree(1);
    queuedBehind.QueueTreeUpdate();
    item->SetInTree(0); // the tree dropped its node (a new layout) before the drain
    const void* address = item;
    std::thread([item] { delete item; }).join();
    // The drain must not reach the deleted object (AddressSanitizer also sees it), still
    // updates the one queued behind it, and removes what node is left of the deleted one.
    CWorkspaceTreeQueue::DrainUpdates();
    EXPECT_EQ(updatesOfTheDeleted, 0);
    EXPECT_EQ(queuedBehind.m_updates, 1);
    EXPECT_EQ(m_removed, std::vector<const void*>{address});
}

TEST_F(TreeItemTest, ObjectsThatGoAmongManyWaitingLeaveTheOthersQueuedOnce) {
    // Objects at scattered addresses that fill the waiting set nearly half (so they
    // collide there), every second going while queued: each other one still waits once
    // however often it asks again.
    CControlDoc document;
    constexpr size_t kCount = 1000, kPlaces = 4096;
    std::vector<size_t> places(kPlaces);
    for (size_t i = 0; i < kPlaces; ++i)
        places[i] = i;
    std::shuffle(places.begin(), places.end(), std::mt19937(7));
    std::vector<std::aligned_storage_t<sizeof(CCountingItem), alignof(CCountingItem)>> storage(kPlaces);
    std::vector<CCountingItem*> items;
    for (size_t i = 0; i < kCount; ++i) {
        items.push_back(new (&storage[places[i]]) CCountingItem);
        items.back()->SetInTree(1);
        items.back()->QueueTreeUpdate();
    }
    for (size_t i = 0; i < kCount; i += 2) {
        items[i]->~CCountingItem();
        items[i] = nullptr;
    }
    for (CCountingItem* item : items)
        if (item) item->QueueTreeUpdate();
    CWorkspaceTreeQueue::DrainUpdates();
    for (CCountingItem* item : items) {
        if (item) {
            EXPECT_EQ(item->m_updates, 1);
            item->~CCountingItem();
        }
    }
}

} // namespace
