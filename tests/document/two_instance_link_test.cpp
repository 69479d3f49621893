// Two instances on the loopback: kelvara serving a document "B" with broadcasting on, and
// this test's own document linked to it through connections, as a user links two machines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/raw_data.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "document/command_set_data.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/document/link_test_support.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

constexpr int32_t kMockwellId = 8, kDtoA = 1; // the simulated device, as its device file declares it
// Every wait here ends on its condition; the bound only stops a hang. A second sanitized
// program starting and linking on a loaded machine takes far longer than in-process links,
// so the bound is the one of the tests that start programs.
constexpr int kWaitMs = 60000;

std::string BinaryDir() {
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// kelvara running one document; its standard error goes to a file.
class CInstance {
public:
    CInstance(const std::string& document, const std::string& errors) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const std::string program = BinaryDir() + "/kelvara";
        const char* argv[] = {program.c_str(), document.c_str(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    ~CInstance() {
        Stop();
        ::close(m_out);
    }
    // True once the program says it runs (its document is open and serving).
    bool WaitRunning() {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (m_pid > 0 && text.find("running") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
            char buffer[256];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0) return false;
            text.append(buffer, static_cast<size_t>(n));
        }
        return m_pid > 0;
    }
    // Stops it as a user would and waits for its end.
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// What one connection receives: class names, and the output values of raw records.
struct SArrivals {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> names;
    std::vector<std::tuple<int32_t, uint32_t, double>> outputs; // raw entries: I/O type, channel, value
    bool inputAfterList = false; // a reading of the input came after the channel list

    static void Listener(CBroadcastable* object, void* context) {
        auto* self = static_cast<SArrivals*>(context);
        std::lock_guard guard(self->lock);
        self->names.push_back(object->GetRuntimeClass()->m_lpszClassName);
        if (auto* raw = dynamic_cast<CRawData*>(object)) {
            uint32_t number = 0, channel = 0, isText = 0;
            int32_t ioType = 0;
            std::string name, text;
            double value = 0;
            for (int i = 0; raw->GetValue(i, number, ioType, channel, name, value, text, isText); ++i) {
                self->outputs.emplace_back(ioType, channel, value);
                if (ioType == 0 && channel == 2 && self->Has("CChannelList")) self->inputAfterList = true;
            }
        }
        self->changed.notify_all();
    }
    template <class Pred> bool WaitFor(Pred pred) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return pred(*this); });
    }
    bool Has(const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); }
    bool HasOutput(uint32_t channel, double value) {
        return std::find(outputs.begin(), outputs.end(), std::make_tuple(kDtoA, channel, value)) != outputs.end();
    }
    void Clear() {
        std::lock_guard guard(lock);
        names.clear();
    }
    size_t Count() {
        std::lock_guard guard(lock);
        return names.size();
    }
};

// A write of the number to the simulated device's output of that number, named "Out".
std::unique_ptr<CCommandSetData> WriteOut(uint32_t output, double number) {
    CValue value;
    value.SetNumber(number);
    return std::make_unique<CCommandSetData>("Out", kMockwellId, 1, kDtoA, output, value, 0, 0);
}

bool SnapshotCame(SArrivals& a) { return a.Has("CAlarmList") && a.Has("CSequenceStatus"); }

// Waits for an alert that starts with the text; answers it, or empty.
std::string WaitForAlertStarting(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        for (const auto& alert : DrainAlertQueue())
            if (alert.text.rfind(text, 0) == 0) return alert.text;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitForAlerts(1, left)) return {};
    }
}

class TwoInstances : public testing::Test {
protected:
    void SetUp() override {
        SetRegistryNumber(link_test::FreePortBase(), "LinkPortBase", "");
        // This machine's name may resolve to the loopback only, which serves nobody.
        SetRegistryString("localhost", "LinkMachineAddress", "");
        SetChannelPersistPath(m_dir.Path());
        MakeB();
        m_b = std::make_unique<CInstance>(m_path, m_dir.Path() + "b.err");
        ASSERT_TRUE(m_b->WaitRunning());
        m_doc.OnNewDocument();
        DrainAlertQueue();
    }
    void TearDown() override {
        m_doc.GetConnectionList().DeleteAll();
        m_b.reset();
        SetRegistryString("", "LinkMachineAddress", "");
        if (HasFailure()) {
            std::ifstream errors(m_dir.Path() + "b.err");
            std::cerr << "B wrote:\n" << errors.rdbuf();
        }
    }

    // B: broadcasting with both passwords, an input read from the simulated device every
    // tenth of a second, two outputs (only the input broadcast to slim clients) and a
    // sequence whose status is sent.
    void MakeB() {
        CObjectRegistry registry;
        CControlDoc b;
        ASSERT_TRUE(b.OnNewDocument());
        b.m_bDisableBroadcast = 0;
        b.m_strFullPassword = "full word";
        b.m_strSlimPassword = "slim word";
        CConnection* local = nullptr;
        ASSERT_TRUE(b.GetConnectionList().FindConnection("Local", local));
        const struct {
            const char* name;
            int32_t ioType;
            uint32_t number;
            int32_t broadcast;
        } channels[] = {{"Temp", 0, 2, 1}, {"Out", kDtoA, 1, 0}, {"Other", kDtoA, 2, 0}};
        for (const auto& c : channels) {
            CChannel channel;
            channel.Name = c.name;
            channel.DeviceId = kMockwellId;
            channel.DeviceNumber = 1;
            channel.IOType = c.ioType;
            channel.Channel = c.number;
            channel.Timing = c.ioType == 0 ? 0.1 : 0;
            channel.HistoryLength = 100000;
            channel.Broadcast = c.broadcast;
            ASSERT_TRUE(local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
        }
        ASSERT_TRUE(local->GetSequenceList().AddSequence("Idle"));
        ASSERT_TRUE(local->GetSequenceList().AddSequence("Alerter"));
        local->GetSequenceList().FindSequence("Alerter")->SetSource("System.ErrorMessage(\"E500 Pump tripped on B\")");
        std::string error;
        ASSERT_TRUE(b.OnSaveDocument(m_path, &error)) << error;
        b.OnCloseDocument();
    }

    CConnection* Link(const std::string& name, int32_t full, const std::string& password, SArrivals& arrivals,
                      const std::string& address = "127.0.0.1") {
        auto connection = std::make_unique<CConnection>(name, address, full, password);
        connection->AddReceiveListener(&SArrivals::Listener, &arrivals);
        CConnection* raw = connection.get();
        // Adding starts the link again, with the listener in place.
        EXPECT_TRUE(m_doc.GetConnectionList().AddConnection(std::move(connection)));
        return raw;
    }

    int Eval(const std::string& text) {
        CFormulaList code;
        std::string error;
        CValue value;
        const int ok = CompileExpression(text, code, error) && EvaluateFormulaInDocument(&code, nullptr, value, &error);
        EXPECT_TRUE(ok) << text << ": " << error;
        DeleteFormulaItems(code);
        return ok;
    }

    // B's rows of the channel, as its history reply tells them once it is applied here.
    // B sends the reply to every link it serves, and each link posts its own notice: the
    // call waits for all of them, so that no notice is left over for the next request.
    std::string HistoryOf(const std::string& channel) {
        const auto replies = [](SArrivals& a) { return std::count(a.names.begin(), a.names.end(), "CHistoryData"); };
        std::vector<std::pair<SArrivals*, long>> links;
        for (SArrivals* a : {&m_full, &m_slim}) {
            std::lock_guard guard(a->lock);
            if (SnapshotCame(*a)) links.emplace_back(a, replies(*a));
        }
        Eval("B.GetHistory(\"" + channel + "\", 0, 1e12)");
        const std::string notice = WaitForAlertStarting("Received history for: " + channel + ",");
        for (auto& [a, before] : links)
            EXPECT_TRUE(a->WaitFor([&, before = before](SArrivals& arrived) { return replies(arrived) > before; }));
        DrainAlertQueue();
        return notice;
    }
    int Run(const std::string& statement) {
        std::string error;
        const int ok = ExecuteCodeString(statement, &error, nullptr);
        EXPECT_TRUE(ok) << statement << ": " << error;
        return ok;
    }

    uint32_t HistoryCount(CConnection& connection, const std::string& name) {
        CSingleLock lock(&connection.GetLock(), true);
        CChannel* channel = nullptr;
        return connection.GetChannelList().FindChannel(name, channel) ? channel->GetHistoryCount() : 0;
    }
    std::vector<std::string> ChannelNames(CConnection& connection) {
        CSingleLock lock(&connection.GetLock(), true);
        std::vector<std::string> names;
        CChannel* channel = nullptr;
        for (int i = 0; connection.GetChannelList().GetChannelAt(i, channel); ++i)
            names.push_back(channel->Name);
        return names;
    }

    CTempDir m_dir;
    std::string m_path = m_dir.Path() + "b.ctl";
    std::unique_ptr<CInstance> m_b;
    // Declared before the document, whose link threads call them until it has gone.
    SArrivals m_full, m_slim, m_wrong;
    CControlDoc m_doc;
};

TEST_F(TwoInstances, ALinkedInstanceSeesBAndDrivesItsOutputs) {
    CConnection* b = Link("B", 1, "full word", m_full);
    CConnection* slim = Link("S", 0, "slim word", m_slim);

    // Lists, statuses and the input's values arrive. A reading that comes before the
    // channel list finds no channel here; one after it is a row of the linked channel.
    ASSERT_TRUE(m_full.WaitFor([](SArrivals& a) { return SnapshotCame(a) && a.inputAfterList; }));
    EXPECT_EQ(ChannelNames(*b), (std::vector<std::string>{"Temp", "Out", "Other"}));
    EXPECT_GT(HistoryCount(*b, "Temp"), 0u);
    ASSERT_TRUE(m_slim.WaitFor(SnapshotCame));
    EXPECT_EQ(ChannelNames(*slim), std::vector<std::string>{"Temp"}) << "a slim link holds the broadcast channels";

    // The history of the input, and of a name B has no channel of.
    const std::string temp = HistoryOf("Temp");
    int rows = -1;
    ASSERT_EQ(std::sscanf(temp.c_str(), "Received history for: Temp, %d rows", &rows), 1) << temp;
    EXPECT_GT(rows, 0);
    EXPECT_GE(HistoryCount(*b, "Temp"), static_cast<uint32_t>(rows)) << "the rows replace the history here";
    EXPECT_EQ(HistoryOf("Nope"), "Received history for: Nope, 0 rows");

    // An assignment to B's output writes it once there; the device's echo comes back and
    // is a row of B's history, one for each write.
    ASSERT_TRUE(Run("B.Out = 5"));
    ASSERT_TRUE(m_full.WaitFor([](SArrivals& a) { return a.HasOutput(1, 5); }));
    EXPECT_EQ(HistoryOf("Out"), "Received history for: Out, 1 rows");
    // A set-data command named "Out" whose words address "Other" writes B's "Out".
    b->SendCommand(WriteOut(2, 7), 0);
    ASSERT_TRUE(m_full.WaitFor([](SArrivals& a) { return a.HasOutput(1, 7); }));
    EXPECT_EQ(HistoryOf("Other"), "Received history for: Other, 0 rows");
    EXPECT_EQ(HistoryOf("Out"), "Received history for: Out, 2 rows");
    EXPECT_EQ(HistoryCount(*b, "Out"), 2u) << "the reply replaces the history here";
}

TEST_F(TwoInstances, BsAlertsArriveMarkedWithTheirConnection) {
    Link("B", 1, "full word", m_full);
    ASSERT_TRUE(m_full.WaitFor(SnapshotCame));
    DrainAlertQueue();
    // B's window drains its alert queue and sends what it found to the linked instances.
    Run("beginseq(B.Alerter)");
    EXPECT_EQ(WaitForAlertStarting("E500 Pump tripped on B"), "E500 Pump tripped on B - Connection: B");
}

TEST_F(TwoInstances, AWrongPasswordGetsNothingAndItsCommandsNeverRun) {
    // B serves by the peer's address once it gave the password, so the right link comes
    // over IPv6 and the wrong one over IPv4.
    CConnection* wrong = Link("W", 1, "not the word", m_wrong);
    Link("B", 1, "full word", m_full, "::1");
    if (!m_full.WaitFor(SnapshotCame)) GTEST_SKIP() << "no IPv6 loopback";
    for (int i = 0; i < 3; ++i)
        wrong->SendCommand(WriteOut(1, 99), 0);
    ASSERT_TRUE(Run("B.Out = 5"));
    ASSERT_TRUE(m_full.WaitFor([](SArrivals& a) { return a.HasOutput(1, 5); }));
    EXPECT_EQ(HistoryOf("Out"), "Received history for: Out, 1 rows");
    EXPECT_EQ(m_wrong.Count(), 0u);
    std::lock_guard guard(m_full.lock);
    EXPECT_FALSE(m_full.HasOutput(1, 99));
}

TEST_F(TwoInstances, TheLinkWorksAgainAfterBRestartsAndAfterAReset) {
    Link("B", 1, "full word", m_full);
    ASSERT_TRUE(m_full.WaitFor(SnapshotCame));

    m_b.reset();
    m_full.Clear();
    m_b = std::make_unique<CInstance>(m_path, m_dir.Path() + "b.err");
    ASSERT_TRUE(m_b->WaitRunning());
    ASSERT_TRUE(m_full.WaitFor(SnapshotCame)) << "the link is made again to the new B";
    EXPECT_EQ(HistoryOf("Nope"), "Received history for: Nope, 0 rows");

    m_full.Clear();
    ASSERT_TRUE(m_doc.GetConnectionList().ResetConnection("B"));
    ASSERT_TRUE(m_full.WaitFor(SnapshotCame));
    EXPECT_EQ(HistoryOf("Nope"), "Received history for: Nope, 0 rows");
}

} // namespace
