// What one web client can hold or cost: idle and slow connections, connections from one
// address, requests past the document's connection setting, long request lines and long
// page lists, connections kept for a client's next request. Clients are raw sockets, curl
// and libcurl on loopback addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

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

// Waits, within the bound, until the server has closed `count` of the connections; which
// ones it closed.
std::vector<bool> WaitUntilClosed(const std::vector<int>& fds, size_t count,
                                  std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::vector<bool> closed(fds.size());
    size_t done = 0;
    char buffer[4096];
    while (done < count) {
        std::vector<pollfd> waits;
        std::vector<size_t> which;
        for (size_t i = 0; i < fds.size(); ++i)
            if (!closed[i]) waits.push_back({fds[i], POLLIN, 0}), which.push_back(i);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(waits.data(), waits.size(), static_cast<int>(left.count())) <= 0) break;
        for (size_t k = 0; k < waits.size(); ++k)
            if (waits[k].revents && recv(fds[which[k]], buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
                closed[which[k]] = true;
                ++done;
            }
    }
    return closed;
}

// Sends a GET of the path on the connection; false when it could not be sent whole.
bool SendGet(int fd, const std::string& path, const std::string& headers = {}) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    return send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
}

// Reads a reply's header, at most for the bound; empty when none came.
std::string ReadHeader(int fd, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string reply;
    char buffer[4096];
    while (reply.find("\r\n\r\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return {};
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        reply.append(buffer, static_cast<size_t>(n));
    }
    return reply.substr(0, reply.find("\r\n\r\n") + 2);
}

// Sends a GET of the path on the connection and reads the reply's header, at most for the
// bound; empty when none came.
std::string HeaderOfReplyTo(int fd, const std::string& path, const std::string& headers = {},
                            std::chrono::seconds bound = std::chrono::seconds(20)) {
    return SendGet(fd, path, headers) ? ReadHeader(fd, bound) : std::string();
}

// One request through a libcurl handle, which keeps its connection for the next request
// when the server lets it.
struct SReuse {
    long status = 0;
    long newConnections = -1; // connections the handle opened for it: 0 when it reused one
    bool closing = false;     // the reply said "Connection: close"
};

SReuse AskWith(CURL* curl, const std::string& url) {
    SReuse got;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, +[](char* line, size_t size, size_t count, void* closing) {
        const std::string text(line, size * count);
        if (text.rfind("Connection: close", 0) == 0) *static_cast<bool*>(closing) = true;
        return size * count;
    });
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &got.closing);
    if (curl_easy_perform(curl) != CURLE_OK) return got;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &got.status);
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &got.newConnections);
    return got;
}

// The connections a server with the setting holds: as many as it answers and lets wait.
constexpr int RoomFor(uint32_t maxConnections) {
    return static_cast<int>(maxConnections + std::max(maxConnections, kMinWebWaiting));
}

class WebLimitsTest : public WebFixture {
protected:
    // A server on 127.0.0.1 alone, for the web folder.
    std::string Start(uint32_t maxConnections, uint32_t idleSeconds, const std::string& user = {},
                      SWebClientBounds bounds = {}) {
        bounds.idleSeconds = idleSeconds;
        SWebServerSettings settings;
        settings.folder = m_web;
        settings.defaultFile = "index.html";
        settings.user = user;
        settings.password = user.empty() ? std::string() : "s3cret";
        settings.port = 0;
        settings.maxConnections = maxConnections;
        m_server = StartWebServer(settings, bounds, true);
        return m_server ? "http://127.0.0.1:" + std::to_string(m_server->GetPort()) : std::string();
    }
    uint16_t Port() const { return m_server->GetPort(); }

    std::unique_ptr<CWebServer> m_server;
};

TEST_F(WebLimitsTest, IdleAndSlowClientsAreDroppedWithinTheTimeOut) {
    const std::string url = Start(4, 1);
    ASSERT_FALSE(url.empty());
    // A connection kept open after its answer is idle too.
    const int kept = ConnectFrom("127.0.0.1", Port());
    ASSERT_GE(kept, 0);
    const std::string header = HeaderOfReplyTo(kept, "/notes.txt");
    ASSERT_NE(header.find(" 200 "), std::string::npos) << header;
    EXPECT_EQ(header.find("Connection: close"), std::string::npos) << header;
    const int idle = ConnectFrom("127.0.0.1", Port());
    const int slow = ConnectFrom("127.0.0.1", Port());
    ASSERT_GE(idle, 0);
    ASSERT_GE(slow, 0);
    const std::string part = "GET /notes.txt HTTP/1.1\r\nHo";
    ASSERT_EQ(send(slow, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    EXPECT_TRUE(ClosedByServer(kept));
    EXPECT_TRUE(ClosedByServer(idle));
    EXPECT_TRUE(ClosedByServer(slow));
    close(kept);
    close(idle);
    close(slow);
    EXPECT_EQ(Curl("'" + url + "/notes.txt'").body, "plain notes");
}

TEST_F(WebLimitsTest, OneAddressCannotCrowdOutAClientWithCredentials) {
    const std::string url = Start(2, 60, "viewer");
    ASSERT_FALSE(url.empty());
    // One address opens many connections at once and leaves them idle: it keeps what the
    // room holds, the rest are closed as they come.
    std::vector<int> crowd;
    for (int i = 0; i < 42; ++i) {
        crowd.push_back(ConnectFrom("127.0.0.2", Port()));
        ASSERT_GE(crowd.back(), 0);
    }
    const std::vector<bool> closed = WaitUntilClosed(crowd, 42 - RoomFor(2));
    EXPECT_EQ(std::count(closed.begin(), closed.end(), true), 42 - RoomFor(2));
    for (size_t i = 0; i < crowd.size(); ++i) {
        if (closed[i]) continue;
        pollfd now {crowd[i], POLLIN, 0};
        EXPECT_EQ(poll(&now, 1, 0), 0) << "a connection the address may hold was closed";
    }
    EXPECT_EQ(Curl("-u viewer:s3cret '" + url + "/notes.txt'").body, "plain notes");

    // Past the setting, only requests with credentials are served.
    const int other = ConnectFrom("127.0.0.3", Port());
    ASSERT_GE(other, 0);
    const SHttpReply refused = Curl("'" + url + "/notes.txt'");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.Header("connection"), "close");
    EXPECT_EQ(Curl("-u viewer:s3cret '" + url + "/notes.txt'").body, "plain notes");
    close(other);
    for (int fd : crowd) close(fd);
}

TEST_F(WebLimitsTest, AConnectionServesTheNextRequestWhileThereIsRoomAndARefusalClosesIt) {
    const std::string url = Start(2, 60);
    ASSERT_FALSE(url.empty());
    const std::string tooLong = "/" + std::string(kMaxWebRequestPath + 1, 'a');
    struct SStep {
        const char* what;
        std::string path;
        long status;
        long newConnections;
    } const alone[] = {
        {"the first request connects", "/notes.txt", 200, 1},
        {"a page image on the same connection", "/Page_0+Page_1", 200, 0},
        {"a missing file too", "/missing.txt", 404, 0},
        {"a refusal is answered on it", tooLong, 414, 0},
        {"and closes it", "/notes.txt", 200, 1},
    };
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    for (const SStep& step : alone) {
        const SReuse got = AskWith(curl, url + step.path);
        EXPECT_EQ(got.status, step.status) << step.what;
        EXPECT_EQ(got.newConnections, step.newConnections) << step.what;
    }
    curl_easy_cleanup(curl);

    // With half the setting taken (another client's connection, kept after its answer), an
    // answer closes its connection: idle connections kept for reuse cannot fill the room.
    m_server.reset();
    ASSERT_FALSE(Start(2, 60).empty());
    const int other = ConnectFrom("127.0.0.2", Port());
    ASSERT_GE(other, 0);
    const std::string header = HeaderOfReplyTo(other, "/notes.txt");
    ASSERT_NE(header.find(" 200 "), std::string::npos) << header;
    EXPECT_EQ(header.find("Connection: close"), std::string::npos) << header;
    curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    // Each answer closes; the next request connects at once and must find the room free.
    for (int i = 0; i < 20; ++i) {
        const SReuse got = AskWith(curl, "http://127.0.0.1:" + std::to_string(Port()) + "/notes.txt");
        EXPECT_EQ(got.status, 200) << i;
        EXPECT_TRUE(got.closing) << i;
        EXPECT_EQ(got.newConnections, 1) << i;
    }
    curl_easy_cleanup(curl);
    close(other);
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

// What clients do at a steady pace, from a thread of their own until it stops: the pace
// is the clients' behaviour under test, not a wait for the server.
class CPacedClients {
public:
    CPacedClients(std::chrono::milliseconds pace, std::function<void()> step) : m_step(std::move(step)) {
        m_thread = std::thread([this, pace] {
            std::unique_lock guard(m_lock);
            do
                m_step();
            while (!m_wake.wait_for(guard, pace, [this] { return m_stop; }));
        });
    }
    ~CPacedClients() {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

private:
    const std::function<void()> m_step;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false; // guarded by m_lock
    std::thread m_thread;
};

// Clients that send their requests a byte at a time, each byte well within the idle
// time-out. Each connection first gets `opening` (a request's first line and header, say),
// then one byte of filler at a time.
class CTrickle {
public:
    CTrickle(std::vector<int> fds, std::string opening)
        : m_fds(std::move(fds)), m_opening(std::move(opening)),
          m_clients(std::chrono::milliseconds(150), [this] {
              for (int fd : m_fds)
                  send(fd, m_opening.data(), m_opening.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
              m_opening = "a";
          }) {}

private:
    const std::vector<int> m_fds;
    std::string m_opening; // the clients' thread's
    CPacedClients m_clients;
};

TEST_F(WebLimitsTest, SlowRequestsAreCutAndDoNotLockOutAClientWithCredentials) {
    // Two addresses fill the room with headers that never end, while a client with
    // credentials from a third asks again and again: it is served every time (the bound
    // on a header is long here, so the room is made by cutting the longest waiting).
    SWebClientBounds bounds;
    bounds.header = std::chrono::seconds(60);
    std::string url = Start(2, 60, "viewer", bounds);
    ASSERT_FALSE(url.empty());
    std::vector<int> stalled;
    for (int i = 0; i < RoomFor(2); ++i) {
        stalled.push_back(ConnectFrom(i % 2 ? "127.0.0.3" : "127.0.0.2", Port()));
        ASSERT_GE(stalled.back(), 0);
    }
    {
        const CTrickle trickle(stalled, "GET /notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Curl("--interface 127.0.0.4 -u viewer:s3cret '" + url + "/notes.txt'").body,
                      "plain notes")
                << i;
    }
    for (int fd : stalled)
        close(fd);

    m_server.reset();
    bounds.header = std::chrono::milliseconds(800);
    bounds.body = std::chrono::milliseconds(800);
    bounds.bodyBytesPerSecond = 1000;
    url = Start(2, 60, "viewer", bounds);
    ASSERT_FALSE(url.empty());
    // A header that never ends and a body that comes too slowly are cut within their
    // bounds, though each byte keeps the connection from being idle.
    const int header = ConnectFrom("127.0.0.2", Port()), body = ConnectFrom("127.0.0.3", Port());
    ASSERT_GE(header, 0);
    ASSERT_GE(body, 0);
    const std::string post =
        "POST /notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic dmlld2VyOnMzY3JldA==\r\n"
        "Content-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n";
    ASSERT_EQ(send(body, post.data(), post.size(), MSG_NOSIGNAL), static_cast<ssize_t>(post.size()));
    {
        const CTrickle slowHeader({header}, "GET /notes.txt HTTP/1.1\r\nX-Slow: ");
        const CTrickle slowBody({body}, std::string(1500, 'b'));
        const std::vector<bool> closed = WaitUntilClosed({header, body}, 2, std::chrono::seconds(10));
        EXPECT_TRUE(closed[0]) << "the header";
        EXPECT_TRUE(closed[1]) << "the body";
    }
    close(header);
    close(body);
    EXPECT_EQ(Curl("-u viewer:s3cret '" + url + "/notes.txt'").body, "plain notes");
}

TEST_F(WebLimitsTest, RequestsPastTheSettingWaitForAPlaceInTurnAndAFullQueueIsAnswered) {
    SWebClientBounds bounds;
    bounds.answer = std::chrono::seconds(60); // the stalled answers keep their places here
    const std::string url = Start(2, 60, "viewer", bounds);
    ASSERT_FALSE(url.empty());
    WriteTextFile(m_web + "/big.bin", std::string(size_t(8) << 20, 'b'));
    const std::string credentials = "Authorization: Basic dmlld2VyOnMzY3JldA==\r\n";
    std::vector<int> all;
    const auto connect = [&](const char* address) {
        all.push_back(ConnectFrom(address, Port()));
        return all.back();
    };
    const auto ok = [](const std::string& header) { return header.find(" 200 ") != std::string::npos; };
    // Nothing has come: the request still waits.
    const auto silent = [](int fd) {
        pollfd now {fd, POLLIN, 0};
        return poll(&now, 1, 0) == 0;
    };

    // Two answers whose clients take no more than their header hold both places.
    const int heldAt2 = connect("127.0.0.2"), heldAt4 = connect("127.0.0.4");
    ASSERT_TRUE(ok(HeaderOfReplyTo(heldAt2, "/big.bin", credentials)));
    ASSERT_TRUE(ok(HeaderOfReplyTo(heldAt4, "/big.bin", credentials)));
    // Six more wait, as many as the queue holds (the setting is below its least): five from
    // the first address, one from a third, which asks for the large file too. Each is in
    // the queue before the next is sent.
    std::vector<int> waiters;
    for (uint32_t i = 1; i <= 5; ++i) {
        waiters.push_back(connect("127.0.0.2"));
        ASSERT_TRUE(SendGet(waiters.back(), "/notes.txt", credentials));
        ASSERT_TRUE(WaitForWebWaiting(*m_server, i, std::chrono::seconds(20)));
    }
    const int at3 = connect("127.0.0.3");
    ASSERT_TRUE(SendGet(at3, "/big.bin", credentials));
    ASSERT_TRUE(WaitForWebWaiting(*m_server, 6, std::chrono::seconds(20)));

    // The queue is full: one more from the address with the most waiting is answered at
    // once; one from an address with none puts out that address's newest instead.
    const std::string refused = HeaderOfReplyTo(connect("127.0.0.2"), "/notes.txt", credentials);
    EXPECT_NE(refused.find(" 503 "), std::string::npos) << refused;
    EXPECT_NE(refused.find("Connection: close"), std::string::npos) << refused;
    const int at5 = connect("127.0.0.5");
    ASSERT_TRUE(SendGet(at5, "/big.bin", credentials));
    const std::string putOut = ReadHeader(waiters.back());
    EXPECT_NE(putOut.find(" 503 "), std::string::npos) << putOut;
    EXPECT_TRUE(ClosedByServer(waiters.back()));
    waiters.pop_back();

    // A freed place goes to an address that holds none, the one waiting longest first,
    // ahead of older requests from an address that holds one.
    close(heldAt4);
    EXPECT_TRUE(ok(ReadHeader(at3)));
    EXPECT_TRUE(silent(at5));
    close(at3);
    EXPECT_TRUE(ok(ReadHeader(at5)));
    for (int fd : waiters)
        EXPECT_TRUE(silent(fd));
    // Then every one still waiting is answered.
    close(heldAt2);
    close(at5);
    for (int fd : waiters)
        EXPECT_TRUE(ok(ReadHeader(fd)));
    for (int fd : all)
        close(fd);
}

// Clients that ask for a large file with credentials and never read the answer: a
// connection from each address in turn, four times a second; each stays open to the end.
class CStallers {
public:
    CStallers(uint16_t port, std::vector<const char*> addresses)
        : m_port(port), m_addresses(std::move(addresses)) {
        m_clients.emplace(std::chrono::milliseconds(250), [this] {
            for (const char* address : m_addresses) {
                const int fd = ConnectFrom(address, m_port);
                if (fd < 0) continue;
                m_fds.push_back(fd);
                SendGet(fd, "/big.bin", "Authorization: Basic dmlld2VyOnMzY3JldA==\r\n");
            }
        });
    }
    ~CStallers() {
        m_clients.reset();
        for (int fd : m_fds)
            close(fd);
    }

private:
    const uint16_t m_port;
    const std::vector<const char*> m_addresses;
    std::vector<int> m_fds; // the clients' thread's until it stops
    std::optional<CPacedClients> m_clients;
};

TEST_F(WebLimitsTest, AnswersThatMakeNoProgressGiveTheirPlacesToAClientThatReads) {
    // Four addresses keep asking for a large file they never read, sixteen connections a
    // second, while a client from a fifth asks again and again: it is served every time.
    SWebClientBounds bounds;
    bounds.answer = std::chrono::milliseconds(300);
    const std::string url = Start(2, 60, "viewer", bounds);
    ASSERT_FALSE(url.empty());
    WriteTextFile(m_web + "/big.bin", std::string(size_t(8) << 20, 'b'));
    const CStallers stallers(Port(), {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"});
    ASSERT_TRUE(WaitForWebWaiting(*m_server, 1, std::chrono::seconds(20)))
        << "the stalled answers fill the places";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Curl("--interface 127.0.0.6 -u viewer:s3cret '" + url + "/notes.txt'").body, "plain notes") << i;
}

} // namespace web_limits
