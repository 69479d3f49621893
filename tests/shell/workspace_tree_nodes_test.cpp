// The document's own objects in the workspace tree: the nodes every list and member
// places (texts, images, bold), the channel group folders and channels moving between
// them, and objects changed or deleted by other threads while the frame's timer flushes.
#include <QTreeWidget>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "logging/export_list.h"
#include "logging/import_list.h"
#include "logging/logging_list.h"
#include "sequences/sequence_list.h"
#include "tests/shell/workspace_tree_fixture.h"

// A channel that counts what the tree asks of it.
class CCountingChannel : public CChannel {
    // SetChannel hands the list a channel from its own stack, and Channel() later expects a
    // CCountingChannel back, so the object the list keeps must have this run-time class and not
    // plain CChannel.
    KV_DECLARE_DYNCREATE(CCountingChannel)

public:
    // Counts and then forwards; without the base call the node would keep its old text and folder.
    void UpdateTreeItem() override {
        ++m_updates;
        CChannel::UpdateTreeItem();
    }
    // Does not call the base, so a click or key is counted without a view opening.
    void OpenView() override { ++m_opened; }

    // Atomic, so a refresh may be counted on one thread and read on another.
    std::atomic<int> m_updates{0};
    int m_opened = 0;
};
KV_IMPLEMENT_DYNCREATE(CCountingChannel, CChannel)

namespace {

// The environment variable wins. Otherwise the folder is two levels above the running binary:
// /b/tests/shell_test gives /b. /proc/self/exe exists on Linux only.
std::string BuildFolder() {
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

class WorkspaceTreeNodesTest : public WorkspaceTreeTest {
protected:
    // The name must exist: the expectation only reports a missing one, and a reference is returned
    // either way.
    CConnection& Connection(const std::string& name) {
        CConnection* connection = nullptr;
        m_document.GetConnectionList().FindConnection(name, connection);
        EXPECT_NE(connection, nullptr) << name;
        return *connection;
    }

    // Adds (or changes) a Local channel of that group, as the channel table does.
    void SetChannel(const std::string& name, const std::string& group) {
        // This object lives only for the call. A name already in the list changes that channel,
        // which is how the tests move one to another group.
        CCountingChannel channel;
        channel.Name = name;
        channel.strGroup = group;
        Connection("Local").GetChannelList().AddOrUpdateChannel(channel, "Local");
    }

    // Null when the name is missing or the channel is of another class. The pointer refers to the
    // list's own object, so it is good only while the channel stays there.
    CCountingChannel* Channel(const std::string& name) {
        CChannel* channel = nullptr;
        Connection("Local").GetChannelList().FindChannel(name, channel);
        return dynamic_cast<CCountingChannel*>(channel);
    }

    // Every level of the tree in order of text, letters without case.
    void ExpectSorted(QTreeWidgetItem* node, const QString& path = {}) {
        // Writing i + 1 < count leaves nodes with no child or one child without a comparison.
        // Ignoring case matters for pairs such as "lowLevel" and "Noise", where the small l has
        // the higher character code.
        for (int i = 0; i + 1 < node->childCount(); ++i)
            EXPECT_LE(node->child(i)->text(0).compare(node->child(i + 1)->text(0), Qt::CaseInsensitive), 0)
                << (path + "/" + node->child(i + 1)->text(0)).toStdString();
        for (int i = 0; i < node->childCount(); ++i)
            ExpectSorted(node->child(i), path + "/" + node->child(i)->text(0));
    }
};

TEST_F(WorkspaceTreeNodesTest, TheExampleDocumentShowsEveryListAndMemberWithItsImageAndBold) {
    const std::string demo = m_dir.Path() + "demo.ctl";
    // A zero status means that the shell found make_demo and that it succeeded. The check is fatal
    // because the rest of the test reads the document it writes.
    ASSERT_EQ(std::system((BuildFolder() + "/make_demo " + demo + " >/dev/null").c_str()), 0);
    ASSERT_TRUE(m_frame->FileOpen(QString::fromStdString(demo)));
    // Members of every kind, in both states where the test can set them.
    CConnection& local = Connection("Local");
    CAlarm alarm;
    alarm.SetName("HighLevel");
    alarm.Fired = 1;
    local.GetAlarmList().AddOrUpdateAlarm(alarm);
    // The same object is reused under a second name, and the list is expected to hold two alarms:
    // the fired one shows image 15, the other 12.
    alarm.SetName("lowLevel");
    alarm.Fired = 0;
    local.GetAlarmList().AddOrUpdateAlarm(alarm);
    local.GetPIDList().AddByName("Heater");
    local.GetPIDList().AddByName("Cooler");
    // Cooler is left as added, so the two loops show both states: 13 for Heater, 14 for Cooler.
    local.GetPIDList().SetRunningByName("Heater", 1);
    local.GetLoggingList().AddSet("Hourly");
    local.GetExportList().AddSet("Report");
    local.GetImportList().AddSet("Recipes");
    for (const char* name : {"Stopped", "Running", "Debugged"})
        local.GetSequenceList().AddSequence(name);
    // "Stopped" keeps the state it was added with. The three sequences therefore cover three
    // images: 19 untouched, 8 after (1, 0) and 16 after (1, 2).
    local.GetSequenceList().SetSequenceState("Running", 1, 0);
    local.GetSequenceList().SetSequenceState("Debugged", 1, 2);
    // This only queues the work; the nodes are placed when Flush runs the frame's timer tick.
    local.QueueTreeUpdate();
    Flush();

    const QStringList l{"CONNECTIONS:", "Local"};
    // The connections and the nodes that hold lists are bold, the members are not. ExpectNodes
    // stops at the first missing node, but the test then goes on with the checks below.
    ExpectNodes({
        {{"CONNECTIONS:"}, 1, true},
        {l, 1, true},
        {{"CONNECTIONS:", "V:"}, 11, true},
        {l + QStringList{"CHANNELS:"}, 17, true},
        {l + QStringList{"CHANNELS:", "Wave"}, 3, false},
        {l + QStringList{"CHANNELS:", "Noise"}, 3, false},
        {l + QStringList{"CONVERSIONS:"}, 7, true},
        {l + QStringList{"SEQUENCES:"}, 8, true},
        {l + QStringList{"SEQUENCES:", "Stopped"}, 19, false},
        {l + QStringList{"SEQUENCES:", "Running"}, 8, false},
        {l + QStringList{"SEQUENCES:", "Debugged"}, 16, false},
        {l + QStringList{"ALARMS:"}, 15, true},
        {l + QStringList{"ALARMS:", "HighLevel"}, 15, false},
        {l + QStringList{"ALARMS:", "lowLevel"}, 12, false},
        {l + QStringList{"PID:"}, 13, true},
        {l + QStringList{"PID:", "Heater"}, 13, false},
        {l + QStringList{"PID:", "Cooler"}, 14, false},
        {l + QStringList{"LOGGING:"}, 20, true},
        {l + QStringList{"LOGGING:", "Hourly"}, 21, false},
        {l + QStringList{"EXPORT:"}, 24, true},
        {l + QStringList{"EXPORT:", "Report"}, 25, false},
        {l + QStringList{"IMPORT:"}, 22, true},
        {l + QStringList{"IMPORT:", "Recipes"}, 23, false},
        {{"CONNECTIONS:", "V:", "CHANNELS:"}, 17, true},
        {{"CONNECTIONS:", "V:", "CHANNELS:", "Sum"}, 3, false},
        {{"CONNECTIONS:", "V:", "ALARMS:"}, 15, true},
        {{"PAGES:"}, 5, true},
        {{"PAGES:", "Page_0"}, 5, false},
    });
    // The lists that never show under "V"; the conversions have no nodes of their own.
    EXPECT_EQ(ChildTexts({"CONNECTIONS:", "V:"}), QStringList({"ALARMS:", "CHANNELS:"}));
    // ChildTexts also returns an empty list for a path that does not exist; the table above has
    // already shown that this node does.
    EXPECT_EQ(ChildTexts(l + QStringList{"CONVERSIONS:"}), QStringList());
    // Compares the complete list in tree order, so an extra or misplaced node fails too. "Slow" is
    // checked only here.
    EXPECT_EQ(ChildTexts(l + QStringList{"CHANNELS:"}), QStringList({"Noise", "Slow", "Wave"}));
    EXPECT_EQ(ChildTexts(l + QStringList{"ALARMS:"}), QStringList({"HighLevel", "lowLevel"}));
    ExpectSorted(Tree().invisibleRootItem());

    // A state change reaches the node through the member's own queued refresh.
    local.GetPIDList().SetRunningByName("Heater", 0);
    // The join comes before Flush, so the thread's refresh is certain to be queued by then. The
    // image goes from 8 to 19 without a QueueTreeUpdate call in the test.
    std::thread([&] { local.GetSequenceList().SetSequenceState("Running", 0, 0); }).join();
    Flush();
    EXPECT_EQ(Node(l + QStringList{"PID:", "Heater"})->data(0, CWorkspaceTree::kImageRole).toInt(), 14);
    EXPECT_EQ(Node(l + QStringList{"SEQUENCES:", "Running"})->data(0, CWorkspaceTree::kImageRole).toInt(), 19);
}

// The cases build on each other in one document and their order matters: each lists only the
// channels it adds or changes, so A stays in "Main" from the first case to the last.
TEST_F(WorkspaceTreeNodesTest, ChannelsSitInOneFolderPerGroupWhenTheyUseMoreThanOneGroup) {
    struct SCase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> channels; // name, group
        std::vector<QStringList> paths;                            // under CHANNELS:
        QStringList top;                                           // CHANNELS:'s children
    };
    // Groups are told apart without regard to case. In the second case Main, Pumps and PUMPS make
    // two folders; in the last Main, Main and main count as one group, so no folder remains.
    const SCase cases[] = {
        {"one group: no folders",
         {{"A", "Main"}, {"B", "Main"}},
         {{"A"}, {"B"}},
         {"A", "B"}},
        {"two groups, one spelt in another case",
         {{"A", "Main"}, {"B", "Pumps"}, {"C", "PUMPS"}},
         {{"Main", "A"}, {"Pumps", "B"}, {"Pumps", "C"}},
         {"Main", "Pumps"}},
        {"B moves to a new group; C's spelling names the folder now",
         {{"B", "Valves"}},
         {{"Main", "A"}, {"Valves", "B"}, {"PUMPS", "C"}},
         {"Main", "PUMPS", "Valves"}},
        {"back to one group: the folders go",
         {{"B", "Main"}, {"C", "main"}},
         {{"A"}, {"B"}, {"C"}},
         {"A", "B", "C"}},
    };
    const QStringList channels{"CONNECTIONS:", "Local", "CHANNELS:"};
    CConnection& local = Connection("Local");
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        for (const auto& [name, group] : test.channels)
            SetChannel(name, group);
        local.QueueTreeUpdate();
        Flush();
        for (const QStringList& path : test.paths) {
            QTreeWidgetItem* node = Node(channels + path);
            ASSERT_NE(node, nullptr) << path.join("/").toStdString();
            EXPECT_EQ(node->data(0, CWorkspaceTree::kImageRole).toInt(), 3);
            // Two texts mean folder and channel, so the parent is a group folder; with one text
            // the parent is CHANNELS: itself.
            if (path.size() == 2) {
                EXPECT_EQ(node->parent()->data(0, CWorkspaceTree::kImageRole).toInt(), 18);
                EXPECT_TRUE(node->parent()->font(0).bold());
            }
        }
        // The exact list catches a folder left over from the case before, such as "Pumps" once B
        // has moved and C's "PUMPS" names it.
        EXPECT_EQ(ChildTexts(channels), test.top);
    }
}

TEST_F(WorkspaceTreeNodesTest, AChannelMovedToAnotherGroupKeepsUpdatingAndItsNodeOpensIt) {
    m_frame->show();
    SetChannel("Flow", "Pumps");
    SetChannel("Level", "Tanks");
    Connection("Local").QueueTreeUpdate();
    Flush();
    const QStringList channels{"CONNECTIONS:", "Local", "CHANNELS:"};
    ASSERT_NE(Node(channels + QStringList{"Pumps", "Flow"}), nullptr);
    // Expanded by hand so that the check after the move can tell a kept folder from one that was
    // removed and built again.
    Node(channels + QStringList{"Tanks"})->setExpanded(true);
    // The channel table moves it: a third group, so both old folders stay (and the one
    // the user opened stays open).
    SetChannel("Other", "Pumps");
    // "Other" is what keeps Pumps in use. Without it Flow and Level would both be in Tanks, a
    // single group, and the folders would go.
    SetChannel("Flow", "Tanks");
    Connection("Local").QueueTreeUpdate();
    Flush();
    EXPECT_TRUE(Node(channels + QStringList{"Tanks"})->isExpanded());
    EXPECT_EQ(Node(channels + QStringList{"Pumps", "Flow"}), nullptr);
    ASSERT_NE(Node(channels + QStringList{"Tanks", "Flow"}), nullptr);
    // A change made by another thread, with the channel's own refresh, reaches the moved node.
    CCountingChannel* flow = Channel("Flow");
    ASSERT_NE(flow, nullptr);
    std::thread([&] {
        // The document's lock is taken before the list's, the order the channel commands use;
        // taking them the other way round could deadlock with a thread that follows it. Both are
        // held across the rename and the queueing.
        CSingleLock document(&m_document.GetConnectionList().GetLock(), true);
        CSingleLock lock(&Connection("Local").GetChannelList().GetLock(), true);
        flow->Rename("FlowRate");
        flow->QueueTreeUpdate();
    }).join();
    Flush();
    // The new text has to appear under Tanks: had the refresh gone to a node in the old place,
    // this path would not exist.
    QTreeWidgetItem* moved = Node(channels + QStringList{"Tanks", "FlowRate"});
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(ChildTexts(channels + QStringList{"Tanks"}), QStringList({"FlowRate", "Level"}));
    Tree().setFocus();
    Click(moved);
    // The first opening comes from the click, the second from Space on the node that the click
    // made current.
    EXPECT_EQ(flow->m_opened, 1);
    QTest::keyClick(&Tree(), Qt::Key_Space);
    EXPECT_EQ(flow->m_opened, 2);
}

TEST_F(WorkspaceTreeNodesTest, AChannelQueuedSeveralTimesByAThreadRefreshesOnce) {
    SetChannel("Flow", "Main");
    Connection("Local").QueueTreeUpdate();
    Flush();
    CCountingChannel* flow = Channel("Flow");
    ASSERT_NE(flow, nullptr);
    // Placing the node has already raised the count, so it starts again from zero here.
    flow->m_updates = 0;
    std::thread([&] {
        for (int i = 0; i < 5; ++i)
            flow->QueueTreeUpdate();
    }).join();
    Flush();
    // Five requests for the same channel end in one refresh. The second flush then shows that the
    // request was used up and does not run again.
    EXPECT_EQ(flow->m_updates, 1);
    Flush();
    EXPECT_EQ(flow->m_updates, 1);
}

TEST_F(WorkspaceTreeNodesTest, AConnectionDeletedByAnotherThreadKeepsItsNodeUntilTheFlushAndCannotBeOpened) {
    m_frame->show();
    CConnectionList& connections = m_document.GetConnectionList();
    ASSERT_TRUE(connections.AddConnection("Remote", "", 1, 0, ""));
    connections.QueueTreeUpdate();
    Flush();
    QTreeWidgetItem* node = Node({"CONNECTIONS:", "Remote"});
    ASSERT_NE(node, nullptr);
    // The connection's list nodes are there as well, so the later removal has to take a whole
    // subtree and not just one node.
    ASSERT_NE(Node({"CONNECTIONS:", "Remote", "CHANNELS:"}), nullptr);
    EXPECT_EQ(node->data(0, CWorkspaceTree::kImageRole).toInt(), 9) << "not linked";
    Tree().setFocus();
    Tree().setCurrentItem(node);
    // Shows that the selection reaches the connection before the deletion; otherwise the null
    // expected afterwards would prove nothing.
    ASSERT_NE(Tree().GetSelectedObject(), nullptr);
    std::thread([&] { EXPECT_TRUE(connections.DeleteConnection("Remote")); }).join();
    // Compares the pointer and not just the text, so the same item must still be there. Only its
    // link to the connection has gone, as the null selection shows.
    EXPECT_EQ(Node({"CONNECTIONS:", "Remote"}), node) << "the node waits for the flush";
    EXPECT_EQ(Tree().GetSelectedObject(), nullptr);
    // Neither a click, nor Space, nor the menu reaches the connection that is gone (the
    // sanitizer would say).
    Click(node);
    QTest::keyClick(&Tree(), Qt::Key_Space);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
    QCoreApplication::sendEvent(Tree().viewport(), &menu);
    // This removes the item, so node must not be used from here on; the next check looks the path
    // up again.
    Flush();
    EXPECT_EQ(Node({"CONNECTIONS:", "Remote"}), nullptr);
    EXPECT_EQ(ChildTexts({"CONNECTIONS:"}), QStringList({"Local", "V:"}));
}

// Races a worker that adds, moves, removes and queues channels against flushes on the GUI thread,
// then compares the settled tree with the list in both directions.
TEST_F(WorkspaceTreeNodesTest, ChannelsChangedByAThreadWhileTheTimerFlushesEndInTheRightFolders) {
    CConnection& local = Connection("Local");
    CChannelList& list = local.GetChannelList();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int round = 0; round < 60; ++round) {
            // As the channel table's commands do: the document lock, then the list's.
            CSingleLock document(&m_document.GetConnectionList().GetLock(), true);
            // Names repeat every 20 rounds and groups every 3, so a channel changes group each
            // time it returns: C0 is put in G0 in round 0, G2 in round 20 and G1 in round 40.
            const std::string name = "C" + std::to_string(round % 20);
            CChannel channel;
            channel.Name = name;
            channel.strGroup = "G" + std::to_string(round % 3);
            list.AddOrUpdateChannel(channel, "Local");
            // Runs in rounds 6, 13, 20 and so on to 55. The first two name C11 and C18 before they
            // exist; round 20 removes C5, which round 25 adds again. Round 55 removes C0 for good,
            // so 19 channels are left. The name is five ahead of the round's own, so the channel
            // just added is still there for the next line.
            if (round % 7 == 6) list.RemoveChannel("C" + std::to_string((round + 5) % 20));
            if (CChannel* found = list.FindByName(name)) found->QueueTreeUpdate();
            local.QueueTreeUpdate();
        }
        done = true;
    });
    // Flushes without a pause so that many of them fall between or during the worker's changes;
    // joining first would leave no overlap to test.
    while (!done)
        Flush();
    worker.join();
    // Picks up what the worker queued after the last flush of the loop had begun.
    Flush();
    // Every channel under the folder of its group, and no node for a removed one.
    const QStringList channels{"CONNECTIONS:", "Local", "CHANNELS:"};
    // Counting two levels down relies on the folders being there: rounds 41 to 59 set the
    // remaining channels and use all of G0, G1 and G2.
    int nodes = 0;
    for (const QString& group : ChildTexts(channels))
        nodes += static_cast<int>(ChildTexts(channels + QStringList{group}).size());
    // Equal counts rule out a node left by a removed channel or by an old group, given that the
    // loop below finds a node for each channel in the list.
    EXPECT_EQ(static_cast<size_t>(nodes), list.GetCount());
    // The worker has been joined, so the list no longer changes and is read here without its lock.
    for (int i = 0; i < static_cast<int>(list.GetCount()); ++i) {
        CChannel* channel = nullptr;
        ASSERT_TRUE(list.GetChannelAt(i, channel));
        EXPECT_NE(Node(channels + QStringList{QString::fromStdString(channel->strGroup),
                                              QString::fromStdString(channel->Name)}),
                  nullptr)
            << channel->Name;
    }
}

} // namespace
