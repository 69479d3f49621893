// The exports: connections, values and their times, the queue limit, the claim address,
// the auto-flush task's timing and its shutdown.
#include <algorithm>
#include <cmath>
#include <future>
#include <cstring>
#include <limits>

#include "tests/connector/connector_fixture.h"

namespace {

using namespace std::chrono_literals;

bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class Exports : public ConnectorFixture {
protected:
    // Connects through the export, to the peer.
    static void Connect(const char* id) { QKV_initConnection("svc", 80, "127.0.0.1", id); }
    // The auto-flush task's waits are 1/100 of the service's: 0.1 s first, then 0.05 s.
};

TEST_F(Exports, WithoutConnection) {
    EXPECT_EQ(QKV_addValue("T", 1, 1e9, -1), 0);
    EXPECT_EQ(QKV_getMaxQueueSize(), 1000);
    QKV_setMaxQueueSize(50);
    EXPECT_EQ(QKV_getMaxQueueSize(), 1000);
    EXPECT_EQ(QKV_getLastSuccessTime(), 0);
    char buffer[QKV_CONNECTOR_UUID_SIZE] = "untouched";
    EXPECT_EQ(QKV_getConnectorUuid(buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(m_log.TakeLines(), Lines{});
}

TEST_F(Exports, ValuesAndTheirTimes) {
    Connect("ID");
    const double before = QKV_getSystemTime();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(QKV_addValue("now", 1, 0, -1), 1);
    EXPECT_EQ(QKV_addValue("minus", 2, -inf, 7), 1);
    EXPECT_EQ(QKV_addValue("kept", 3, 1e9, -1), 1);
    EXPECT_EQ(QKV_addValue("inf", inf, 1e9, -1), 1);
    EXPECT_EQ(QKV_addValue("nan", 1, std::nan(""), -1), 1);
    const Lines refused(2, "[ERROR]: Invalid data: value and time cannot be infinite");
    EXPECT_EQ(m_log.TakeLines(), refused);
    const auto queued = nubravor::CurrentConnector()->CopyQueue();
    ASSERT_EQ(queued.size(), 3u);
    auto record = queued.begin();
    EXPECT_EQ(record->tag, "now");
    EXPECT_GE(record->time, before);
    EXPECT_EQ(record->time * 1000, std::floor(record->time * 1000 + 1e-3)); // whole milliseconds
    ++record;
    EXPECT_GE(record->time, before);
    EXPECT_EQ(record->quality, 7);
    EXPECT_EQ((++record)->time, 1e9);
}

TEST_F(Exports, ConnectionsAndTheirLimits) {
    Connect("first");
    QKV_setMaxQueueSize(50);
    EXPECT_EQ(QKV_getMaxQueueSize(), 50);
    // A new connection starts again with 1000, and stops the old one's task.
    const auto old = nubravor::CurrentConnector()->GetAutoFlushTask();
    Connect("second");
    EXPECT_EQ(QKV_getMaxQueueSize(), 1000);
    EXPECT_TRUE(Contains(m_log.TakeLines(), "[DEBUG]: Stopping auto flush"));
    EXPECT_TRUE(old->WaitUntilEnded(10s));
    char buffer[QKV_CONNECTOR_UUID_SIZE];
    EXPECT_EQ(QKV_getConnectorUuid(buffer), 1);
    EXPECT_STREQ(buffer, "second");

    // At most 255 characters of an id are copied.
    const std::string longId(300, 'x');
    Connect(longId.c_str());
    std::memset(buffer, 'y', sizeof buffer);
    EXPECT_EQ(QKV_getConnectorUuid(buffer), 1);
    EXPECT_EQ(std::string(buffer), longId.substr(0, 255));
}

// The claim pages give back an id; the fake window records its address.
std::string g_claimAddress;
std::string g_claimFinish;
std::string ClaimWith(const std::string& url, const std::string& finish) {
    g_claimAddress = url;
    g_claimFinish = finish;
    return "claimed";
}

TEST_F(Exports, ConnectWindow) {
    // Without a window the claim ends without an id and changes nothing.
    EXPECT_EQ(QKV_displayConnectWindow("https://svc", 80, "127.0.0.1", "https://svc/fin"), 0);
    EXPECT_EQ(nubravor::CurrentConnector().Get(), nullptr);

    nubravor::SetConnectDialog(&ClaimWith);
    EXPECT_EQ(QKV_displayConnectWindow("https://svc", 80, "127.0.0.1", "https://svc/fin"), 0);
    EXPECT_EQ(g_claimAddress, "https://svc/qkv/embed/intro.do?uuid=");
    EXPECT_EQ(g_claimFinish, "https://svc/fin");
    char buffer[QKV_CONNECTOR_UUID_SIZE];
    ASSERT_EQ(QKV_getConnectorUuid(buffer), 1);
    EXPECT_STREQ(buffer, "claimed");

    QKV_setWebPath("/claim", "x=1");
    EXPECT_EQ(QKV_displayConnectWindow("svc", 80, nullptr, nullptr), 0);
    EXPECT_EQ(g_claimAddress, "https://svc/claim?uuid=claimed&x=1");
    // Null texts set empty ones: the library's own path is put back for the tests after.
    QKV_setWebPath("/qkv/embed/intro.do", nullptr);
    nubravor::SetConnectDialog(nullptr);
}

TEST_F(Exports, AutoFlushTiming) {
    const double start = QKV_getSystemTime();
    Connect("ID");
    QKV_addValue("T", 1, 1e9, -1);
    SPeerRequest request;
    ASSERT_TRUE(m_peer.NextRequest(request));
    const double first = QKV_getSystemTime();
    // The first flush comes after the first wait and one loop wait (0.1 s + 0.05 s).
    EXPECT_GE(first - start, 0.149);
    EXPECT_EQ(request.body, R"({ "c":"ID","data":[["T",1000000000.00,1.00000]]})");
    // Then one every loop wait; an empty queue sends nothing.
    QKV_addValue("U", 2, 1e9, -1);
    ASSERT_TRUE(m_peer.NextRequest(request));
    EXPECT_GE(QKV_getSystemTime() - first, 0.049);
    EXPECT_EQ(request.body, R"({ "c":"ID","data":[["U",1000000000.00,2.00000]]})");
    EXPECT_GT(QKV_getLastSuccessTime(), start);

    // Shutdown: the task ends promptly; later values find no connection.
    const auto task = nubravor::CurrentConnector()->GetAutoFlushTask();
    QKV_shutdown();
    EXPECT_TRUE(task->WaitUntilEnded(10s));
    EXPECT_EQ(QKV_addValue("V", 1, 1e9, -1), 0);
    EXPECT_EQ(QKV_getLastSuccessTime(), 0);
}

TEST_F(Exports, CallbacksComeAndGo) {
    QKV_setStatusCallback(nullptr, nullptr);
    Connect("ID");
    QKV_addValue("T", 1, 1e9, -1);
    SPeerRequest request;
    ASSERT_TRUE(m_peer.NextRequest(request));
    const auto task = nubravor::CurrentConnector()->GetAutoFlushTask();
    QKV_shutdown();
    ASSERT_TRUE(task->WaitUntilEnded(10s));
    EXPECT_EQ(m_log.TakeLines(), Lines{});
    QKV_setStatusCallback(&CCallbackLog::OnStatus, &m_log);
    Connect("ID2");
    Connect("ID3");
    EXPECT_TRUE(Contains(m_log.TakeLines(), "[DEBUG]: Stopping auto flush"));
}

TEST_F(Exports, ClearingACallbackWaitsForItsCalls) {
    std::promise<void> entered;
    std::promise<void> release;
    struct SBlocking {
        std::promise<void>* entered;
        std::shared_future<void> release;
        static void OnStatus(const char*, double, void* user) {
            auto* self = static_cast<SBlocking*>(user);
            self->entered->set_value();
            self->release.wait();
        }
    } blocking{&entered, release.get_future().share()};
    QKV_setStatusCallback(&SBlocking::OnStatus, &blocking);
    auto call = std::async(std::launch::async, [] { nubravor::CallStatus("line"); });
    entered.get_future().wait();
    auto clear = std::async(std::launch::async, [] { QKV_setStatusCallback(nullptr, nullptr); });
    EXPECT_EQ(clear.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    clear.get();
    call.get();
    // Once cleared, lines are dropped.
    EXPECT_FALSE(nubravor::CallStatus("later"));
}

} // namespace
