// The connection list: finding, adding and deleting connections by the name rules, the
// default connection, its archive block, the name listings, events and the commands
// that each thread runs for itself.
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/v_connection.h"
#include "core/broadcastable.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "document/l_connection.h"
#include "platform/archive.h"
#include "core/alert_queue.h"
#include "tests/document/document_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

class ConnectionListTest : public testing::Test {
protected:
    void SetUp() override {
        // Channels added by these tests persist into the temporary folder and not into a path left
        // by another test.
        SetChannelPersistPath(m_dir.Path());
        DrainAlertQueue();
    }

    // A list as a new document has it: "V" and "Local", "Local" the default.
    void MakeNew(CConnectionList& list) {
        CArchive ar;
        // A default archive is one for storing; its bytes are thrown away. Only the side effect
        // counts: after an empty list is written, it receives "V" and "Local". Called on a filled
        // list, this would only write it.
        list.Serialize(ar); // an empty list gets the two reserved connections
    }

    std::vector<std::string> Names(CConnectionList& list) {
        std::vector<std::string> names;
        list.GetConnectionNames(names);
        return names;
    }

    CTempDir m_dir;
};

TEST_F(ConnectionListTest, FindsAddsAndDeletesByTheNameRules) {
    CConnectionList list;
    MakeNew(list);
    ASSERT_EQ(list.AddConnection("Lab_2", "10.0.0.7", 1, 0, "pw"), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"V", "Local", "Lab_2"}));

    struct Find {
        const char* name;
        int found;
        int index;
    };
    // The index follows the list order V, Local, Lab_2. Letter case is ignored, but the name must
    // otherwise be equal: "Lab-2" and "Lab_3" are not found.
    for (const Find& f : {Find{"local", 1, 1}, Find{"LOCAL", 1, 1}, Find{"v", 1, 0}, Find{"lab_2", 1, 2},
                          Find{"Lab-2", 0, -1}, Find{"Lab_3", 0, -1}, Find{"", 0, -1}}) {
        SCOPED_TRACE(f.name);
        // A marker address that is compared but never dereferenced. On a miss the pointer keeps
        // it, while the index is set to -1 in place of the 99 given here.
        CConnection* connection = reinterpret_cast<CConnection*>(0x1);
        int index = 99;
        EXPECT_EQ(list.FindConnection(f.name, connection, &index), f.found);
        EXPECT_EQ(index, f.index);
        if (!f.found) {
            EXPECT_EQ(connection, reinterpret_cast<CConnection*>(0x1)) << "left untouched";
        }
    }

    // Adding compares as finding does, so a name that differs from an existing one only in letter
    // case is refused.
    EXPECT_EQ(list.AddConnection("LOCAL", "", 1, 0, ""), 0);
    EXPECT_EQ(list.AddConnection("lab_2", "", 1, 0, ""), 0);
    // The two reserved connections cannot be deleted under any spelling of their case, and an
    // unknown name also returns 0. Only Lab_2 goes.
    EXPECT_EQ(list.DeleteConnection("v"), 0);
    EXPECT_EQ(list.DeleteConnection("local"), 0);
    EXPECT_EQ(list.DeleteConnection("Nowhere"), 0);
    EXPECT_EQ(list.DeleteConnection("LAB_2"), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"V", "Local"}));
    EXPECT_TRUE(DrainAlertQueue().empty()) << "the model operations post nothing";
}

TEST_F(ConnectionListTest, AddedConnectionsAreOfTheirKinds) {
    CConnectionList list;
    MakeNew(list);
    list.AddConnection("Calc", "", 1, 1, "");
    list.AddConnection("Lab2", "10.0.0.7", 0, 0, "");
    CConnection* connection = nullptr;
    ASSERT_TRUE(list.FindConnection("V", connection));
    EXPECT_NE(dynamic_cast<CVConnection*>(connection), nullptr);
    ASSERT_TRUE(list.FindConnection("Local", connection));
    EXPECT_NE(dynamic_cast<CLConnection*>(connection), nullptr);
    // The Local connection carries its own name as its address, though none was given for it.
    EXPECT_EQ(connection->GetAddress(), "Local");
    ASSERT_TRUE(list.FindConnection("Calc", connection));
    EXPECT_NE(dynamic_cast<CVConnection*>(connection), nullptr);
    ASSERT_TRUE(list.FindConnection("Lab2", connection));
    // Compares the exact class. A cast would also succeed for a derived connection, so it could
    // not show that "Lab2" is a plain CConnection.
    EXPECT_EQ(connection->GetRuntimeClass(), KV_RUNTIME_CLASS(CConnection));
    EXPECT_EQ(connection->GetLoadingFlag(), 0) << "a new linked connection may link at once";
    EXPECT_EQ(connection->GetFull(), 0);
}

TEST_F(ConnectionListTest, EmptyBlockStoresAndLoadsAsVThenLocal) {
    // The block of an empty list is a 16-bit count of 0, a 32-bit 1 and the default connection's
    // name, which is "Local" even before any connection exists.
    const Bytes empty = CBytes().U16(0).U32(1).Text("Local");
    CConnectionList stored;
    CArchive out;
    stored.Serialize(out);
    EXPECT_EQ(out.TakeBytes(), empty);
    EXPECT_EQ(Names(stored), (std::vector<std::string>{"V", "Local"}))
        << "added after the empty block is written";

    // The block names a default that it does not contain. With a count of 0 the two reserved
    // connections are created and the default falls back to "Local", not to the first entry as it
    // does for a filled block.
    const Bytes otherDefault = CBytes().U16(0).U32(1).Text("Lab2");
    CConnectionList loaded;
    CArchive in(otherDefault);
    loaded.Serialize(in);
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"V", "Local"}));
    EXPECT_EQ(loaded.GetDefaultConnectionName(), "Local");
    CConnection* v = nullptr;
    ASSERT_TRUE(loaded.FindConnection("V", v));
    EXPECT_NE(dynamic_cast<CVConnection*>(v), nullptr);
}

TEST_F(ConnectionListTest, StoredListComesBackWithItsClassesAndTheFirstAsDefaultWhenNeeded) {
    CConnectionList source;
    MakeNew(source);
    source.AddConnection("Lab2", "10.0.0.7", 0, 0, "");
    // The name is stored although no connection has it; it is checked only on loading.
    source.SetDefaultConnection("Gone");
    CArchive out;
    source.Serialize(out);
    const Bytes bytes = out.TakeBytes();
    // The count, then the first connection with its new class record.
    const Bytes head = CBytes().U16(3).NewClass("CVConnection");
    // Asserted first, because the next line would otherwise form an iterator past the end of a
    // shorter block.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())), head);

    CConnectionList loaded;
    CArchive in(bytes);
    loaded.Serialize(in);
    // Loading must use exactly what storing wrote, or whatever follows this block in a document
    // would be read from the wrong place.
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"V", "Local", "Lab2"}));
    EXPECT_EQ(loaded.GetDefaultConnectionName(), "V")
        << "no connection is named Gone: the first one is the default";
    CConnection* lab = nullptr;
    ASSERT_TRUE(loaded.FindConnection("Lab2", lab));
    EXPECT_EQ(lab->GetLoadingFlag(), 1) << "held back until the whole document is read";
    // Ends the hold on the loaded connection. A connection added by AddConnection starts with the
    // flag at 0 and does not need this step.
    loaded.AfterLoad();
    EXPECT_EQ(lab->GetLoadingFlag(), 0);
}

TEST_F(ConnectionListTest, AFailedLoadDeletesEveryConnection) {
    CConnectionList source;
    MakeNew(source);
    CArchive out;
    source.Serialize(out);
    Bytes bytes = out.TakeBytes();
    // The block ends with "Local", so dropping four bytes leaves one letter of the name. Both
    // connections have been read by then, and the failure has to remove them again.
    bytes.resize(bytes.size() - 4); // cut inside the default connection's name
    CConnectionList loaded;
    CArchive in(bytes);
    EXPECT_ANY_THROW(loaded.Serialize(in));
    EXPECT_TRUE(Names(loaded).empty());
}

TEST_F(ConnectionListTest, ChannelNamesByModeAndDirection) {
    CControlDoc doc; // the I/O flags of a channel come from the document's devices
    CConnectionList& list = doc.GetConnectionList();
    MakeNew(list);
    list.AddConnection("Lab2", "", 1, 0, "");
    // Both connections get a channel of the same name, so only the prefix can tell them apart in
    // the listings.
    for (const char* connectionName : {"Local", "Lab2"}) {
        CConnection* connection = nullptr;
        ASSERT_TRUE(list.FindConnection(connectionName, connection));
        CChannel channel;
        channel.Name = "Temp";
        connection->GetChannelList().AddOrUpdateChannel(channel, connectionName);
    }
    struct Case {
        int mode;
        std::vector<std::string> names;
    };
    // Mode 0 qualifies each name. Mode 2 gives the Local channel plainly and the others qualified.
    // Mode 1 gives the plain Local name and then each name qualified, so "Temp" appears in two
    // forms.
    for (const Case& c : {Case{1, {"Temp", "Local.Temp", "Lab2.Temp"}}, Case{2, {"Temp", "Lab2.Temp"}},
                          Case{0, {"Local.Temp", "Lab2.Temp"}}}) {
        SCOPED_TRACE(c.mode);
        std::vector<std::string> names;
        list.GetChannelNames(names, c.mode, 255);
        EXPECT_EQ(names, c.names);
    }
    std::vector<std::string> plain;
    list.GetConnectionChannelNames(plain, "");
    EXPECT_EQ(plain, (std::vector<std::string>{"Temp"}));
    std::vector<std::string> names;
    std::vector<std::string> specifiers;
    list.ListChannels(names, specifiers);
    // Names come without their connection here, so "Temp" is listed once for each of the two. The
    // specifiers run parallel to the names and must have the same count.
    EXPECT_EQ(names, (std::vector<std::string>{"Temp", "Temp"}));
    EXPECT_EQ(specifiers.size(), 2u);
}

TEST_F(ConnectionListTest, QualifiedNamesSplitAtTheFirstDot) {
    CConnectionList list;
    MakeNew(list);
    std::string connection;
    std::string name;
    // Only the first dot separates, so the channel's name may contain dots itself: "Tank.Level".
    // The trailing blanks are cut.
    list.SplitQualifiedName("Lab2.Tank.Level  ", connection, name);
    EXPECT_EQ(connection, "Lab2");
    EXPECT_EQ(name, "Tank.Level");
    // Without a dot the whole text is the channel's name and the connection is Local.
    list.SplitQualifiedName("Temp", connection, name);
    EXPECT_EQ(connection, "Local");
    EXPECT_EQ(name, "Temp");
}

TEST_F(ConnectionListTest, GlobalNamesIgnoreCaseAndGateEvents) {
    // The names are static and shared by all lists, so what another test may have left is removed
    // first.
    CConnectionList::ClearGlobalNames();
    CConnectionList::AddGlobalName("OnStart");
    EXPECT_EQ(CConnectionList::IsGlobalName("onstart"), 1);
    CConnectionList::RemoveGlobalName("ONSTART");
    EXPECT_EQ(CConnectionList::IsGlobalName("OnStart"), 0);

    // No sequence of that name: the event returns without waiting for the document lock.
    CConnectionList list;
    MakeNew(list);
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        // The lock is taken on a second thread, which reports it through held and keeps it until
        // release is set. The main thread goes on only once the lock is really taken.
        CSingleLock lock(&list.GetLock(), true);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // Run on a thread of its own, so that an event which did wait for the lock would show as a
    // timeout and not hang the test here.
    auto done = std::async(std::launch::async, [&] { list.RunEvent("OnShutDown", nullptr, nullptr); });
    EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Reached after a failed expectation too, since EXPECT does not leave the test. Without it the
    // join below would wait forever.
    release.set_value();
    holder.join();
    done.wait();
}

// A command that notes, under a shared lock, which thread ran it and in what order.
class CNoteCommand : public CBroadcastable {
public:
    CNoteCommand(std::string note, uint32_t thread, std::vector<std::string>& log, std::mutex& mutex)
        : m_note(std::move(note)), m_log(log), m_mutex(mutex) {
        // Binds the command to one thread; the list leaves it pending until that thread runs its
        // commands.
        SetTargetThread(thread, 1);
    }
    void ExecutePending() override {
        std::lock_guard guard(m_mutex);
        // The suffix is 1 when the command runs on its target thread and 0 otherwise, so "a0@1"
        // confirms both the order and the thread.
        m_log.push_back(m_note + "@" +
                        std::to_string(CConnectionList::CurrentThreadId() == GetTargetThread()));
    }

private:
    std::string m_note;
    // The log and the mutex belong to the test and must outlive each run of the command.
    std::vector<std::string>& m_log;
    std::mutex& m_mutex;
};

TEST_F(ConnectionListTest, EachThreadRunsExactlyItsOwnPendingCommandsInOrder) {
    CConnectionList list;
    std::mutex mutex;
    std::vector<std::string> logA;
    std::vector<std::string> logB;
    std::promise<uint32_t> idA;
    std::promise<uint32_t> idB;
    std::promise<void> queued;
    // Shared, because both workers wait for the same signal and a plain future can be read only
    // once.
    std::shared_future<void> go = queued.get_future().share();
    auto worker = [&](std::promise<uint32_t>& id) {
        // The number is published first, as commands cannot be addressed to a thread before its
        // number is known. The wait then holds both workers back until the whole queue is filled.
        id.set_value(CConnectionList::CurrentThreadId());
        go.wait();
        list.ExecutePendingCommands();
    };
    std::thread a(worker, std::ref(idA));
    std::thread b(worker, std::ref(idB));
    const uint32_t threadA = idA.get_future().get();
    const uint32_t threadB = idB.get_future().get();
    // The queue alternates a0, b0, a1, b1 and so on, so each thread has to pass over the other's
    // commands and still keep the order of its own.
    for (int i = 0; i < 3; ++i) {
        list.QueueCommand(std::make_unique<CNoteCommand>("a" + std::to_string(i), threadA, logA, mutex));
        list.QueueCommand(std::make_unique<CNoteCommand>("b" + std::to_string(i), threadB, logB, mutex));
    }
    // Addressed to the main thread but writing to logA, so the exact comparison of logA below
    // would fail if either worker ran it.
    list.QueueCommand(
        std::make_unique<CNoteCommand>("main", CConnectionList::CurrentThreadId(), logA, mutex));
    queued.set_value();
    a.join();
    b.join();

    // Both workers have been joined, so the logs can be read here without the mutex.
    EXPECT_EQ(logA, (std::vector<std::string>{"a0@1", "a1@1", "a2@1"}));
    EXPECT_EQ(logB, (std::vector<std::string>{"b0@1", "b1@1", "b2@1"}));
    ASSERT_EQ(list.GetPendingCommands().size(), 1u) << "the main thread's command waits for it";
    list.ExecutePendingCommands();
    EXPECT_EQ(logA.back(), "main@1");
    EXPECT_TRUE(list.GetPendingCommands().empty());
}

// A command that queues another for its own thread while it runs.
class CChainCommand : public CBroadcastable {
public:
    CChainCommand(CConnectionList& list, int& runs) : m_list(list), m_runs(runs) {
        SetTargetThread(CConnectionList::CurrentThreadId(), 1);
    }
    // Queues a successor from inside the list's own run: the first and second run each add one,
    // the third stops. The list must therefore accept new commands while it is working through the
    // old ones.
    void ExecutePending() override {
        if (++m_runs < 3) m_list.QueueCommand(std::make_unique<CChainCommand>(m_list, m_runs));
    }

private:
    CConnectionList& m_list;
    int& m_runs;
};

TEST_F(ConnectionListTest, CommandsQueuedWhileTheThreadRunsItsOwnAlsoRun) {
    CConnectionList list;
    int runs = 0;
    list.QueueCommand(std::make_unique<CChainCommand>(list, runs));
    // A single call has to run all three, although only one command was queued when it began.
    list.ExecutePendingCommands();
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(list.GetPendingCommands().empty());
}

TEST_F(ConnectionListTest, DeleteAllEmptiesTheListAndThePendingCommands) {
    CConnectionList list;
    MakeNew(list);
    int runs = 0;
    list.QueueCommand(std::make_unique<CChainCommand>(list, runs));
    // Removes V and Local too, which DeleteConnection refuses to do. The pending command is
    // discarded and not run, so the counter stays at 0.
    list.DeleteAll();
    EXPECT_TRUE(Names(list).empty());
    EXPECT_TRUE(list.GetPendingCommands().empty());
    EXPECT_EQ(runs, 0);
}

} // namespace
