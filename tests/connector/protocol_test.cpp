// The requests on the wire byte for byte, the reply rules and the status table.
#include <sys/socket.h>
#include <netinet/in.h>

#include <cmath>
#include <future>
#include <limits>

#include "tests/connector/connector_fixture.h"

namespace {

using nubravor::BuildJsonBody;
using nubravor::SValueRecord;
using nubravor::ValueBatch;

TEST(ConnectorBody, BatchesAsText) {
    struct SCase {
        ValueBatch batch;
        const char* body;
    };
    const SCase cases[] = {
        {{}, R"({ "c":"ID","data":[]})"},
        {{{"T1", 2.5, 1332438435.126, -1}}, R"({ "c":"ID","data":[["T1",1332438435.13,2.50000]]})"},
        {{{"T1", 2.5, 1332438435.126, 192}}, R"({ "c":"ID","data":[["T1",1332438435.13,2.50000,192]]})"},
        {{{"A", -1, 1e9, -1}, {"B", 0.000004, 1e9, 0}},
         R"({ "c":"ID","data":[["A",1000000000.00,-1.00000],["B",1000000000.00,0.00000,0]]})"},
        // Quote, backslash and control characters are escaped; other bytes stay.
        {{{"a\"b\\c\n\xc3\xa9", 1, 1e9, -1}}, "{ \"c\":\"ID\",\"data\":[[\"a\\\"b\\\\c\\u000a\xc3\xa9\",1000000000.00,1.00000]]}"},
        // Numbers of more than 29 characters are written in full.
        {{{"H", 1e25, 1e9, -1}}, R"({ "c":"ID","data":[["H",1000000000.00,10000000000000000905969664.00000]]})"},
    };
    for (const SCase& c : cases) EXPECT_EQ(BuildJsonBody("ID", c.batch), c.body);
    EXPECT_EQ(BuildJsonBody("i\"d", {}), R"({ "c":"i\"d","data":[]})");
}

class Protocol : public ConnectorFixture {};

TEST_F(Protocol, RequestOnTheWire) {
    Add("T1", 2.5, 1332438435.126);
    Add("T2", 1, 1332438435.126, 192);
    m_peer.Reply(R"({"status":0})");
    const double before = QKV_getSystemTime();
    EXPECT_EQ(m_connector->Flush(), 0);
    SPeerRequest request;
    ASSERT_TRUE(m_peer.NextRequest(request));
    const std::string body = R"({ "c":"ID","data":[["T1",1332438435.13,2.50000],["T2",1332438435.13,1.00000,192]]})";
    // The transfer writes "Host" right after the request line; the rest keep the table's order.
    EXPECT_EQ(request.head,
              "POST /qkv/postJsonData.do HTTP/1.1\r\n"
              "Host: 127.0.0.1\r\n"
              "Accept: */*\r\n"
              "Accept-Encoding: gzip;q=1.0, *;q=0.5\r\n"
              "Connection: Close\r\n"
              "User-Agent: Nubrava (Ostrevane/1.6.0)\r\n"
              "content-type: text/json\r\n"
              "Content-Length: " + std::to_string(body.size()) + "\r\n");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(m_log.TakeLines(), Lines{"[INFO]: Sending: 2 tags to server"});
    EXPECT_GE(m_connector->m_lastSuccessTime.load(), before);
    EXPECT_EQ(m_connector->GetQueueSize(), 0u);
}

TEST_F(Protocol, EmptyBatchSendsNothing) {
    EXPECT_EQ(m_connector->Flush(), 0);
    EXPECT_EQ(m_log.TakeLines(), Lines{"[INFO]: Sending: 0 tags to server"});
    SPeerRequest request;
    EXPECT_FALSE(m_peer.NextRequest(request, std::chrono::milliseconds(200)));
}

TEST_F(Protocol, RepliesAndTheirResults) {
    struct SCase {
        const char* body;
        int status;
        const char* reason;
        bool gzip;
        bool noBody;
        int result;
        Lines lines; // after the "Sending" line
    };
    const std::string parse = "[ERROR]: ConnectorImpl::flushTags: Error parsing response from Nubrava server: ";
    const SCase cases[] = {
        {"{}", 200, "OK", false, false, 0, {}},
        {"{\"status\":\r\n0}\n", 200, "OK", false, false, 0, {}},
        {R"({"status":0})", 200, "OK", true, false, 0, {}},
        {R"({"status":2})", 200, "OK", false, false, 2, {"[ERROR]: Customer expired"}},
        {R"({"status":3})", 200, "OK", false, false, 3, {"[ERROR]: Connector is invalid"}},
        {R"({"status":5})", 200, "OK", false, false, -1, {}},
        {R"({"status":6})", 200, "OK", false, false, 6, {"[ERROR]: Too many tags"}},
        {R"({"status":8})", 200, "OK", false, false, 8, {"[ERROR]: The data is invalid"}},
        {R"({"status":"0"})", 200, "OK", false, false, -1, {parse + "\"status\" is not an integer"}},
        {R"([0])", 200, "OK", false, false, -1, {parse + "the reply is not a JSON object"}},
        {"", 200, "OK", false, true, -1, {"[ERROR]: Error send tags to server: Service Temporarily Unavailable"}},
        {"oops", 500, "Internal Server Error", false, false, -1,
         {"[ERROR]: Error send tags to server: Internal Server Error"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.body);
        Add("T", 1);
        m_peer.Reply(c.body, c.status, c.reason, c.gzip, 0, c.noBody);
        m_connector->m_lastSuccessTime.store(0);
        EXPECT_EQ(m_connector->Flush(), c.result);
        Lines expected{"[INFO]: Sending: 1 tags to server"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(m_log.TakeLines(), expected);
        // Only a batch not delivered stays queued; only status 0 is a success.
        EXPECT_EQ(m_connector->GetQueueSize(), c.result == -1 ? 1u : 0u);
        EXPECT_EQ(m_connector->m_lastSuccessTime.load() != 0, c.result == 0);
        while (m_connector->GetQueueSize()) m_connector->Flush();
        m_log.TakeLines();
        SPeerRequest request;
        while (m_peer.NextRequest(request, std::chrono::milliseconds(1))) {
        }
    }
}

TEST_F(Protocol, NotJson) {
    Add("T", 1);
    m_peer.Reply("ok");
    EXPECT_EQ(m_connector->Flush(), -1);
    const Lines lines = m_log.TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("[ERROR]: ConnectorImpl::flushTags: Error parsing response from Nubrava server: * Line 1",
                             0),
              0u)
        << lines[1];
    EXPECT_EQ(QueuedTags(), std::vector<std::string>{"T"});
}

TEST_F(Protocol, NoListenerIsServiceUnavailable) {
    // A port that was free a moment ago.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(s);
    nubravor::SOverrides overrides = nubravor::GetOverrides();
    overrides.port = ntohs(address.sin_port);
    nubravor::SetOverrides(overrides);

    nubravor::QKVHttpRequestImpl request;
    const auto response = m_connector->m_httpClient->Execute(request, true);
    EXPECT_EQ(response->m_statusCode, 503);
    EXPECT_NE(response->m_statusText.find("onnect"), std::string::npos) << response->m_statusText;
    EXPECT_LE(response->m_statusText.size(), 253u);

    Add("T", 1);
    EXPECT_EQ(m_connector->Flush(), -1);
    const Lines lines = m_log.TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("[ERROR]: Error send tags to server: Failed to connect to 127.0.0.1", 0), 0u) << lines[1];
}

TEST_F(Protocol, UntrustedCertificateIsRefused) {
    nubravor::SOverrides overrides = nubravor::GetOverrides();
    overrides.caFile = "/dev/null";
    nubravor::SetOverrides(overrides);
    Add("T", 1);
    EXPECT_EQ(m_connector->Flush(), -1);
    EXPECT_EQ(m_connector->GetQueueSize(), 1u);
}

TEST_F(Protocol, ControlPairs) {
    struct SCase {
        const char* reply;
        Lines lines;
        Lines pairs;
    };
    const SCase cases[] = {
        {R"({"status":0,"controls":{"data":[["K1","5"],["K2","abc"]]}})",
         {"[INFO]: Received control data: 2"},
         {"K1=5", "K2=abc"}},
        {R"({"controls":{"data":[]}})", {}, {}},
        {R"({"controls":{}})", {}, {}},
        // Numbers give their JSON text; null, arrays and objects an empty text; elements
        // that are not pairs are skipped but counted.
        {R"({"controls":{"data":[[1,2.5],[null,true],["x"],[[1],{"a":1}],"k"]}})",
         {"[INFO]: Received control data: 5"},
         {"1=2.5", "=true", "="}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.reply);
        Add("T", 1);
        m_peer.Reply(c.reply);
        EXPECT_EQ(m_connector->Flush(), 0);
        Lines expected{"[INFO]: Sending: 1 tags to server"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(m_log.TakeLines(), expected);
        EXPECT_EQ(m_log.TakePairs(), c.pairs);
    }

    // Without a handler the pairs are dropped with an error line; without a callback,
    // silently.
    m_connector->m_controlHandler.Reset();
    Add("T", 1);
    m_peer.Reply(R"({"controls":{"data":[["K","V"]]}})");
    EXPECT_EQ(m_connector->Flush(), 0);
    EXPECT_EQ(m_log.TakeLines(), (Lines{"[INFO]: Sending: 1 tags to server", "[INFO]: Received control data: 1",
                                        "[ERROR]: Received control data but no control handler is defined"}));
    m_connector->m_controlHandler = nubravor::MakeBody<nubravor::MyDataControlHandler>();
    QKV_setControlCallback(nullptr, nullptr);
    Add("T", 1);
    m_peer.Reply(R"({"controls":{"data":[["K","V"]]}})");
    EXPECT_EQ(m_connector->Flush(), 0);
    EXPECT_EQ(m_log.TakePairs(), Lines{});
}

TEST_F(Protocol, QueueLimits) {
    // The 1001st value removes the first.
    for (int i = 0; i <= 1000; ++i) Add("T" + std::to_string(i), i);
    EXPECT_EQ(m_connector->GetQueueSize(), 1000u);
    EXPECT_EQ(QueuedTags().front(), "T1");

    // A failed post of 1000 while 10 arrive: the 10 oldest of the batch go, the new come last.
    m_peer.ReplyHeld("busy", 500, "Busy");
    auto flush = std::async(std::launch::async, [this] { return m_connector->Flush(); });
    SPeerRequest request;
    const bool requested = m_peer.NextRequest(request);
    for (int i = 0; i < 10; ++i) Add("N" + std::to_string(i), i);
    // Released in any case: the flush waits for its answer.
    m_peer.Release();
    ASSERT_TRUE(requested);
    EXPECT_EQ(flush.get(), -1);
    std::vector<std::string> tags = QueuedTags();
    ASSERT_EQ(tags.size(), 1000u);
    EXPECT_EQ(tags.front(), "T11");
    EXPECT_EQ(tags[989], "T1000");
    EXPECT_EQ(tags.back(), "N9");

    // A refused batch is not posted again.
    m_peer.Reply(R"({"status":6})");
    EXPECT_EQ(m_connector->Flush(), 6) << ::testing::PrintToString(m_log.TakeLines());
    EXPECT_EQ(m_connector->GetQueueSize(), 0u);

    // A lower limit with 8 queued: adds keep 8, a failed flush trims to 5, a success empties.
    for (int i = 0; i < 8; ++i) Add("L" + std::to_string(i), i);
    m_connector->m_maxQueueSize.store(5);
    Add("L8", 8);
    EXPECT_EQ(m_connector->GetQueueSize(), 8u);
    m_peer.Reply("no", 500, "No");
    EXPECT_EQ(m_connector->Flush(), -1);
    EXPECT_EQ(QueuedTags(), (std::vector<std::string>{"L4", "L5", "L6", "L7", "L8"}));
    m_peer.Reply("{}");
    EXPECT_EQ(m_connector->Flush(), 0);
    EXPECT_EQ(m_connector->GetQueueSize(), 0u);

    // Limits below 1 count as 1.
    for (const int limit : {0, -5}) {
        m_connector->m_maxQueueSize.store(limit);
        Add("A", 1);
        Add("B", 2);
        EXPECT_EQ(QueuedTags(), std::vector<std::string>{"B"});
    }
}

TEST_F(Protocol, WithoutIdNothingIsSent) {
    m_connector->m_connectorId.clear();
    m_connector->m_maxQueueSize.store(3);
    for (int i = 0; i < 5; ++i) Add("T", i);
    EXPECT_EQ(m_connector->Flush(), 3);
    EXPECT_EQ(m_log.TakeLines(), Lines{"[ERROR]: Connector ID is missing"});
    EXPECT_EQ(m_connector->GetQueueSize(), 3u);
    SPeerRequest request;
    EXPECT_FALSE(m_peer.NextRequest(request, std::chrono::milliseconds(200)));
}

TEST_F(Protocol, FailureInsideAFlushKeepsTheBatch) {
    Add("T", 1);
    m_connector->m_httpClient.Reset();
    EXPECT_EQ(m_connector->Flush(), -1);
    EXPECT_EQ(m_log.TakeLines(), (Lines{"[INFO]: Sending: 1 tags to server",
                                        "[ERROR]: Error send tags to server: Attempt to deference null body"}));
    EXPECT_EQ(QueuedTags(), std::vector<std::string>{"T"});
}

TEST_F(Protocol, NotFiniteIsRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [value, time] : {std::pair{inf, 1e9}, {1.0, inf}, {std::nan(""), 1e9}, {1.0, std::nan("")}}) {
        EXPECT_FALSE(m_connector->AddValue(SValueRecord{"T", value, time, -1}));
        EXPECT_EQ(m_log.TakeLines(), Lines{"[ERROR]: Invalid data: value and time cannot be infinite"});
    }
    EXPECT_EQ(m_connector->GetQueueSize(), 0u);
}

} // namespace
