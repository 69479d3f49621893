// "HTTP.Get" against a small web server on loopback (tests/scripting/http_peer.py).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "scripting/http_namespace.h"
#include "tests/scripting/document_call_fixture.h"
#include "tests/support/spawn_pipes.h"

namespace {

// The server runs until its input ends.
class CHttpPeer {
public:
    CHttpPeer() {
        const char* argv[] = {KV_PYTHON3, KV_HTTP_PEER, nullptr};
        int output = -1;
        m_pid = SpawnWithPipes(argv, m_in, output);
        // "PORT n\n", waited for with a bound.
        std::string line;
        pollfd ready{output, POLLIN, 0};
        char c = 0;
        while (line.find('\n') == std::string::npos && poll(&ready, 1, 20000) == 1 && read(output, &c, 1) == 1)
            line += c;
        close(output);
        if (line.rfind("PORT ", 0) != 0) {
            Stop();
            throw std::runtime_error("the server did not listen");
        }
        m_port = std::stoi(line.substr(5));
    }
    ~CHttpPeer() { Stop(); }
    CHttpPeer(const CHttpPeer&) = delete;
    CHttpPeer& operator=(const CHttpPeer&) = delete;

    std::string Server() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    void Stop() {
        close(m_in);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }

    pid_t m_pid = 0;
    int m_in = -1;
    int m_port = 0;
};

// A loopback port that nothing listens on: bound once, then given up.
int ClosedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

class HttpNamespaceTest : public CDocumentCallTest {};

TEST_F(HttpNamespaceTest, GetAnswersTheBodysLinesOrTheError) {
    CHttpPeer peer;
    const std::string server = "\"" + peer.Server() + "\"";
    struct SCase {
        std::string arguments;
        std::string expected;
    } cases[] = {
        {server, "path=/\r\nend\r\n"},
        {server + ", \"\"", "path=/\r\nend\r\n"},
        {server + ", \"q?a=1&b=x y\"", "path=/q?a=1&b=x%20y\r\nend\r\n"},
        {server + ", \"/crlf\"", "one\r\ntwo\r\n"},
        {server + ", \"/moved\"", "one\r\ntwo\r\n"},
        {server + ", \"/missing\"", "error: HTTP Error: 404"},
        {server + ", NoSuchName", "error: C1000 Channel or function not found"},
    };
    for (const SCase& c : cases) EXPECT_EQ(Call("HTTP.Get(" + c.arguments + ")", true), c.expected) << c.arguments;
}

TEST_F(HttpNamespaceTest, ARefusedConnectionGivesTheTransfersMessage) {
    const std::string answer = Call("HTTP.Get(\"127.0.0.1:" + std::to_string(ClosedPort()) + "\")", true);
    EXPECT_EQ(answer.rfind("error: HTTP Error: ", 0), 0u) << answer;
    EXPECT_NE(answer.find("onnect"), std::string::npos) << answer;
}

TEST(HttpPathTest, CharactersAURLCannotHoldAreEncoded) {
    EXPECT_EQ(EncodeHttpPath(""), "/");
    EXPECT_EQ(EncodeHttpPath("a b/\"c\"?x=%41&y=\xC3\xA9#"), "/a%20b/%22c%22?x=%41&y=%C3%A9%23");
}

} // namespace
