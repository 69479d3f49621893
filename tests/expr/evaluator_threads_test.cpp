// Compiled expressions evaluated on several threads at once while the document's
// channels and connections they name come and go: every evaluation gives the channel's
// value or fails as a missing or empty channel does, and never reads freed memory (run
// under the sanitizers).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "tests/support/temp_dir.h"

namespace {

class EvaluatorThreads : public testing::Test {
protected:
    void SetUp() override {
        CConnectionList& connections = m_doc.GetConnectionList();
        connections.AddLocalConnection();
        connections.SetDefaultConnection("Local");
        CConnection* local = nullptr;
        ASSERT_TRUE(connections.FindConnection("Local", local));
        m_local = local;
    }

    void AddChannel(const std::string& name, double number) {
        CChannel channel;
        channel.Name = name;
        channel.HistoryLength = 10;
        ASSERT_TRUE(m_local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
        // The history is set through the list (list lock, then channel lock, the order of
        // the reads); a new reading through NewData takes the connection's lock under the
        // channel's, the reverse of the reads' order.
        CValue history;
        history.SetNumber(number, 1.7e9);
        m_local->GetChannelList().SetChannelHistory(name, history);
    }

    CControlDoc m_doc;
    CConnection* m_local = nullptr;
};

TEST_F(EvaluatorThreads, ChannelsDeletedWhileOtherThreadsEvaluateGiveNotFound) {
    AddChannel("Steady", 2);
    AddChannel("Coming", 3);
    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    std::atomic<bool> stop{false};
    std::atomic<int> found{0}, missing{0}, wrong{0};
    // The deletions start once every thread has evaluated its lists (and so holds warm
    // bindings to the channel).
    std::mutex startMutex;
    std::condition_variable startedEvent;
    int started = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread owns its lists; one names the channel by its connection too, two
            // read its history (the whole of it, and rows of it) under the channel's lock
            // alone once warm, which may find the channel destroyed before its name changed.
            CFormulaList plain, qualified, statistic, rows;
            std::string error;
            CompileExpression("Coming[0] * Steady[0] + " + std::to_string(t), plain, error);
            CompileExpression("Local.Coming[0] + 1", qualified, error);
            CompileExpression("Mean(Coming) * 2", statistic, error);
            CompileExpression("Sum(Coming[0,9])", rows, error);
            for (bool first = true; !stop.load(); first = false) {
                for (CFormulaList* list : {&plain, &qualified, &statistic, &rows}) {
                    CValue result;
                    error.clear();
                    if (EvaluateFormulaInDocument(list, nullptr, result, &error)) {
                        const double expected = list == &plain       ? 6 + t
                                                : list == &qualified ? 4
                                                : list == &statistic ? 6
                                                                     : 3;
                        (result.GetNumber() == expected ? found : wrong)++;
                    } else {
                        // Not found (with its message), or found before its history was
                        // set (an empty channel fails without one).
                        missing++;
                    }
                }
                if (first) {
                    {
                        std::lock_guard lock(startMutex);
                        ++started;
                    }
                    startedEvent.notify_one();
                }
            }
            DeleteFormulaItems(plain);
            DeleteFormulaItems(qualified);
            DeleteFormulaItems(statistic);
            DeleteFormulaItems(rows);
        });
    }
    {
        std::unique_lock lock(startMutex);
        EXPECT_TRUE(startedEvent.wait_for(lock, std::chrono::seconds(30), [&] { return started == kThreads; }));
    }
    for (int round = 0; round < kRounds; ++round) {
        m_local->GetChannelList().RemoveChannel("Coming");
        AddChannel("Coming", 3);
    }
    // A second connection named like the channel is added and deleted as well: the
    // first segment may name a connection.
    for (int round = 0; round < 20; ++round) {
        m_doc.GetConnectionList().AddConnection("Coming", "Not Used", 1, 1, "");
        m_doc.GetConnectionList().DeleteConnection("Coming");
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

// Readers of the newest row take no lock: while one thread keeps writing rows whose time
// is tied to their number, every evaluation on the others sees one whole row, never the
// number of one row with the time of another.
TEST_F(EvaluatorThreads, NewestRowsReadWhileWrittenAreWhole) {
    AddChannel("Moving", 0);
    constexpr int kThreads = 3;
    constexpr int kWrites = 20000;
    std::atomic<bool> stop{false};
    std::atomic<int> whole{0}, torn{0};
    CChannel* moving = m_local->GetChannelList().FindByName("Moving");
    ASSERT_NE(moving, nullptr);
    std::mutex startMutex;
    std::condition_variable startedEvent;
    int started = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            CFormulaList list;
            std::string error;
            CompileExpression("Moving[0]", list, error);
            bool first = true;
            while (!stop.load()) {
                CValue result;
                const bool evaluated = EvaluateFormulaInDocument(&list, nullptr, result, &error);
                if (first) { // the writer starts once every reader is evaluating
                    first = false;
                    std::lock_guard lock(startMutex);
                    ++started;
                    startedEvent.notify_all();
                }
                if (!evaluated) continue;
                (result.GetTime() == 1.7e9 + result.GetNumber() ? whole : torn)++;
            }
            DeleteFormulaItems(list);
        });
    }
    {
        std::unique_lock lock(startMutex);
        EXPECT_TRUE(startedEvent.wait_for(lock, std::chrono::seconds(30), [&] { return started == kThreads; }));
    }
    // Writes go on until the readers have seen rows (a loaded machine may starve them).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 1; i <= kWrites || (whole.load() == 0 && std::chrono::steady_clock::now() < deadline); ++i) {
        CSingleLock lock(&moving->GetLock(), true);
        moving->History.SetNumberAt(i, 1.7e9 + i, 0, 0, 0);
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_GT(whole.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
