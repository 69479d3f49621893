// What one web client can hold or cost: idle and slow connections, connections from one
// address, requests past the document's connection setting, long request lines and long
// page lists. Clients are raw sockets and curl on loopback addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "document/web_server_tuning.h"
#include "pages/page_image.h"
#include "tests/document/web_test_support.h"

namespace web_limits {

// A connection to the server from a loopback address of the caller's choosing; -1 when it
// cannot be made.
int ConnectFrom(const char* source, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the server closes the connection, at most for the bound; true when it did.
bool ClosedByServer(int fd, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
}

// Sends one request for the notes with the credentials and reads the reply's status line
// and body; the connection stays open (HTTP/1.1).
std::string AskKeepingOpen(int fd) {
    const std::string request = "GET /notes.txt HTTP/1.1\r\nHost: localhost\r\n"
                                "Authorization: Basic dmlld2VyOnMzY3JldA==\r\n\r\n"; // viewer:s3cret
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return {};
    std::string reply;
    char buffer[4096];
    while (reply.find("plain notes") == std::string::npos) {
        pollfd wait {fd, POLLIN, 0};
        if (poll(&wait, 1, 20000) <= 0) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    return reply.substr(0, reply.find("\r\n"));
}

class WebLimitsTest : public WebFixture {
protected:
    // A server on 127.0.0.1 alone, for the web folder.
    std::string Start(uint32_t maxConnections, uint32_t idleSeconds, const std::string& user = {}) {
        SWebServerSettings settings;
        settings.folder = m_web;
        settings.defaultFile = "index.html";
        settings.user = user;
        settings.password = user.empty() ? std::string() : "s3cret";
        settings.port = 0;
        settings.maxConnections = maxConnections;
        m_server = StartWebServer(settings, idleSeconds, true);
        return m_server ? "http://127.0.0.1:" + std::to_string(m_server->GetPort()) : std::string();
    }
    uint16_t Port() const { return m_server->GetPort(); }

    std::unique_ptr<CWebServer> m_server;
};

TEST_F(WebLimitsTest, IdleAndSlowClientsAreDroppedWithinTheTimeOut) {
    const std::string url = Start(4, 1);
    ASSERT_FALSE(url.empty());
    const int idle = ConnectFrom("127.0.0.1", Port());
    const int slow = ConnectFrom("127.0.0.1", Port());
    ASSERT_GE(idle, 0);
    ASSERT_GE(slow, 0);
    const std::string part = "GET /notes.txt HTTP/1.1\r\nHo";
    ASSERT_EQ(send(slow, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    EXPECT_TRUE(ClosedByServer(idle));
    EXPECT_TRUE(ClosedByServer(slow));
    close(idle);
    close(slow);
    EXPECT_EQ(Curl("'" + url + "/notes.txt'").body, "plain notes");
}

TEST_F(WebLimitsTest, OneAddressCannotCrowdOutAClientWithCredentials) {
    const std::string url = Start(2, 60, "viewer");
    ASSERT_FALSE(url.empty());
    // One address holds what the setting allows; the rest of its connections are closed
    // as they come, however many it opens.
    std::vector<int> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(ConnectFrom("127.0.0.2", Port()));
        EXPECT_EQ(AskKeepingOpen(held.back()), "HTTP/1.1 200 OK");
    }
    for (int i = 0; i < 40; ++i) {
        const int crowd = ConnectFrom("127.0.0.2", Port());
        ASSERT_GE(crowd, 0);
        EXPECT_TRUE(ClosedByServer(crowd)) << i;
        close(crowd);
    }
    EXPECT_EQ(Curl("-u viewer:s3cret '" + url + "/notes.txt'").status, 200);

    // Past the setting, only requests with credentials are served.
    held.push_back(ConnectFrom("127.0.0.3", Port()));
    EXPECT_EQ(AskKeepingOpen(held.back()), "HTTP/1.1 200 OK");
    const SHttpReply refused = Curl("'" + url + "/notes.txt'");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.Header("connection"), "close");
    EXPECT_EQ(Curl("-u viewer:s3cret '" + url + "/notes.txt'").body, "plain notes");
    for (int fd : held) close(fd);
}

// A box that counts its full-background draws.
class CCountedBox : public CPaintedBox {
public:
    using CPaintedBox::CPaintedBox;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override {
        if (fullBackground) ++draws;
        CPaintedBox::Draw(dc, fullBackground, background, cancel);
    }
    std::atomic<int> draws{0};
};

TEST_F(WebLimitsTest, LongRequestLinesAndPageListsAreRefusedAndAPageIsDrawnOnce) {
    const std::string url = Start(4, 10);
    ASSERT_FALSE(url.empty());
    const auto names = [](size_t count) {
        std::string list = "Page_0";
        for (size_t i = 1; i < count; ++i) list += i % 2 ? "+page_1" : "+Page_0";
        return list;
    };
    struct SCase {
        size_t names;
        int status;
    } cases[] = {
        {kMaxListedPageNames, 200},
        {kMaxListedPageNames + 1, 404}, // no image: the file, which does not exist
        {300, 414},                     // a request path of 2 KB
        {3000, 414},                    // and of 21 KB
    };
    for (const SCase& c : cases) EXPECT_EQ(Curl("'" + url + "/" + names(c.names) + "'").status, c.status) << c.names;

    CPage* page = nullptr;
    int index = -1;
    ASSERT_TRUE(m_doc.FindPage("Page_1", page, index));
    auto box = std::make_shared<CCountedBox>(kRed, kBlue);
    box->m_rect = {200, 200, 220, 220};
    page->AddComponent(box);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(RenderPageImage(names(kMaxListedPageNames), jpeg));
    EXPECT_EQ(box->draws.load(), 1) << "named 16 times, drawn once";
}

} // namespace web_limits
