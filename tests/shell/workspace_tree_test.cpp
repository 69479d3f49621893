// The workspace tree: the document's nodes as the objects place them, the moves,
// removals and refreshes that reach it from other threads, and the clicks and keys that
// open an object's view.
#include <QTreeWidget>
#include <atomic>
#include <thread>

#include "core/command_line.h"
#include "core/tree_item.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "sequences/sequence_list.h"
#include "shell/workspace_tree.h"
#include "tests/shell/workspace_tree_fixture.h"

namespace {

// An object that places its node where the test says and counts what the tree asks of it.
class CNodeObject : public CTreeItem {
public:
    CNodeObject(std::string text, const void* parent) : m_text(std::move(text)), m_parent(parent) {}
    void UpdateTreeItem() override {
        ++m_updates;
        PlaceNode(m_text, 3, m_parent, false);
    }
    void OpenView() override { ++m_opened; }

    std::string m_text;
    const void* m_parent;
    std::atomic<int> m_updates{0};
    int m_opened = 0;
};

TEST_F(WorkspaceTreeTest, TheNewDocumentsNodesHaveTheirTextsImagesAndBoldSortedByText) {
    ExpectNodes({
        {{"CONNECTIONS:"}, 1, true},
        {{"CONNECTIONS:", "Local"}, 1, true},
        {{"CONNECTIONS:", "V:"}, 11, true},
        {{"CONNECTIONS:", "Local", "CHANNELS:"}, 17, true},
        {{"CONNECTIONS:", "Local", "CONVERSIONS:"}, 7, true},
        {{"CONNECTIONS:", "Local", "SEQUENCES:"}, 8, true},
        {{"CONNECTIONS:", "Local", "ALARMS:"}, 15, true},
        {{"CONNECTIONS:", "Local", "PID:"}, 13, true},
        {{"CONNECTIONS:", "Local", "LOGGING:"}, 20, true},
        {{"CONNECTIONS:", "Local", "EXPORT:"}, 24, true},
        {{"CONNECTIONS:", "Local", "IMPORT:"}, 22, true},
        {{"CONNECTIONS:", "V:", "CHANNELS:"}, 17, true},
        {{"CONNECTIONS:", "V:", "ALARMS:"}, 15, true},
        {{"PAGES:"}, 5, true},
        {{"PAGES:", "Page_0"}, 5, false},
        {{"PAGES:", "Page_1"}, 5, false},
        {{"PAGES:", "Scratch"}, 5, false},
    });
    // The lists kept off the virtual-channel connection, and every level sorted by text.
    EXPECT_EQ(ChildTexts({"CONNECTIONS:", "V:"}), QStringList({"ALARMS:", "CHANNELS:"}));
    EXPECT_EQ(ChildTexts({"CONNECTIONS:", "Local"}),
              QStringList({"ALARMS:", "CHANNELS:", "CONVERSIONS:", "EXPORT:", "IMPORT:", "LOGGING:", "PID:",
                           "SEQUENCES:"}));
    EXPECT_EQ(ChildTexts({}), QStringList({"CONNECTIONS:", "PAGES:"}));
    EXPECT_EQ(ChildTexts({"CONNECTIONS:"}), QStringList({"Local", "V:"}));
    EXPECT_EQ(ChildTexts({"PAGES:"}).size(), 11);
}

TEST_F(WorkspaceTreeTest, SequencesAddedByAnotherThreadAppearSortedAtTheNextFlush) {
    CConnection* local = nullptr;
    ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i)
            local->GetSequenceList().AddSequence((i % 2 ? "seq" : "Seq") + std::to_string(100 + i));
        done = true;
    });
    // Flushes run while the thread adds.
    while (!done)
        Flush();
    worker.join();
    Flush();
    const QStringList texts = ChildTexts({"CONNECTIONS:", "Local", "SEQUENCES:"});
    ASSERT_EQ(texts.size(), 40);
    QStringList sorted = texts;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(texts, sorted);
    EXPECT_EQ(texts.front(), "Seq100");
}

TEST_F(WorkspaceTreeTest, AMovedNodeKeepsUpdatingAndOpensItsObject) {
    m_frame->show();
    CNodeObject first("First", nullptr), second("Second", nullptr), member("Member", &first);
    for (CNodeObject* object : {&first, &second, &member})
        object->UpdateTreeItem();
    ASSERT_NE(Node({"First", "Member"}), nullptr);
    member.m_parent = &second;
    member.UpdateTreeItem();
    EXPECT_EQ(Node({"First", "Member"}), nullptr);
    ASSERT_NE(Node({"Second", "Member"}), nullptr);
    // A later change from another thread still reaches the moved node.
    member.m_text = "Renamed";
    std::thread([&] { member.QueueTreeUpdate(); }).join();
    Flush();
    QTreeWidgetItem* moved = Node({"Second", "Renamed"});
    ASSERT_NE(moved, nullptr);
    Tree().scrollToItem(moved);
    Click(moved);
    EXPECT_EQ(member.m_opened, 1);
}

TEST_F(WorkspaceTreeTest, AnObjectDeletedOnAnotherThreadKeepsItsNodeUntilTheFlushAndCannotBeOpened) {
    m_frame->show();
    auto* doomed = new CNodeObject("Doomed", nullptr);
    doomed->UpdateTreeItem();
    QTreeWidgetItem* node = Node({"Doomed"});
    ASSERT_NE(node, nullptr);
    Tree().setCurrentItem(node);
    ASSERT_EQ(Tree().GetSelectedObject(), doomed);
    std::thread([doomed] { delete doomed; }).join();
    EXPECT_EQ(Node({"Doomed"}), node) << "the node waits for the flush";
    EXPECT_EQ(Tree().GetSelectedObject(), nullptr);
    // Neither a click nor Space reaches the object that is gone (the sanitizer would say).
    Click(node);
    QTest::keyClick(&Tree(), Qt::Key_Space);
    Flush();
    EXPECT_EQ(Node({"Doomed"}), nullptr);
}

TEST_F(WorkspaceTreeTest, AnObjectMadeWhereOneWentGetsItsNodeAndKeepsItAfterTheFlush) {
    // The one that goes has a child node; it goes on another thread, so its removal waits
    // for the flush while the new object, in the same storage, places its own node and a
    // child under it.
    alignas(CNodeObject) unsigned char storage[sizeof(CNodeObject)];
    auto* gone = new (storage) CNodeObject("Gone", nullptr);
    CNodeObject goneChild("GoneChild", gone);
    gone->UpdateTreeItem();
    goneChild.UpdateTreeItem();
    ASSERT_NE(Node({"Gone", "GoneChild"}), nullptr);
    std::thread([gone] { gone->~CNodeObject(); }).join();
    auto* made = new (storage) CNodeObject("Made", nullptr);
    CNodeObject madeChild("MadeChild", made);
    made->UpdateTreeItem();
    madeChild.UpdateTreeItem();
    EXPECT_EQ(Node({"Gone"}), nullptr) << "the node left by the one that went";
    ASSERT_NE(Node({"Made", "MadeChild"}), nullptr);
    Tree().setCurrentItem(Node({"Made"}));
    EXPECT_EQ(Tree().GetSelectedObject(), made);
    Flush();
    EXPECT_NE(Node({"Made", "MadeChild"}), nullptr) << "the flush removes only the node of the one that went";
    EXPECT_EQ(Tree().GetSelectedObject(), made);
    made->~CNodeObject();
    Flush();
    EXPECT_EQ(Node({"Made"}), nullptr);
}

TEST_F(WorkspaceTreeTest, UpdatesQueuedSeveralTimesRefreshOnce) {
    CNodeObject object("Object", nullptr);
    object.UpdateTreeItem();
    std::thread([&] {
        for (int i = 0; i < 5; ++i)
            object.QueueTreeUpdate();
    }).join();
    object.m_updates = 0;
    Flush();
    EXPECT_EQ(object.m_updates, 1);
    Flush();
    EXPECT_EQ(object.m_updates, 1);
}

TEST_F(WorkspaceTreeTest, ClicksAndSpaceOpenTheSelectedObjectArrowsAndTheRightButtonDoNot) {
    m_frame->show();
    CNodeObject a("Aa", nullptr), b("Bb", nullptr);
    a.UpdateTreeItem();
    b.UpdateTreeItem();
    QTreeWidgetItem* nodeA = Node({"Aa"});
    QTreeWidgetItem* nodeB = Node({"Bb"});
    Tree().setFocus();
    struct SStep {
        const char* what;
        std::function<void()> act;
        int openedA, openedB;
    };
    const SStep steps[] = {
        {"click A", [&] { Click(nodeA); }, 1, 0},
        {"click A again", [&] { Click(nodeA); }, 2, 0},
        {"Space", [&] { QTest::keyClick(&Tree(), Qt::Key_Space); }, 3, 0},
        {"arrow down", [&] { QTest::keyClick(&Tree(), Qt::Key_Down); }, 3, 0},
        {"right button on A", [&] { Click(nodeA, Qt::RightButton); }, 3, 0},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(a.m_opened, step.openedA);
        EXPECT_EQ(b.m_opened, step.openedB);
    }
    // The arrow moved the selection to B without opening it; the right button took it back.
    EXPECT_EQ(Tree().currentItem(), nodeA);
    (void)nodeB;
}

TEST_F(WorkspaceTreeTest, NothingUpdatesTheTreeInTheRuntimeLayout) {
    CNodeObject object("Before", nullptr);
    object.UpdateTreeItem();
    SetRuntimeMode(true);
    object.m_text = "After";
    object.QueueTreeUpdate();
    Flush();
    object.UpdateTreeItem();
    EXPECT_NE(Node({"Before"}), nullptr);
    EXPECT_EQ(Node({"After"}), nullptr);
    SetRuntimeMode(false);
    Flush();
    EXPECT_NE(Node({"After"}), nullptr) << "the queued update waited";
}

} // namespace
