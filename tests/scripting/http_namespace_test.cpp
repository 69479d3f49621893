// "HTTP.Get" against a small web server on loopback (tests/scripting/http_peer.py).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/http_namespace.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

// The server runs until its input ends.
class CHttpPeer {
public:
    CHttpPeer() {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {KV_PYTHON3, KV_HTTP_PEER, nullptr};
        const int spawned = posix_spawn(&m_pid, KV_PYTHON3, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        if (spawned != 0) {
            close(out[0]);
            throw std::runtime_error("the server did not start");
        }
        // "PORT n\n", waited for with a bound.
        std::string line;
        pollfd ready{out[0], POLLIN, 0};
        char c = 0;
        while (line.find('\n') == std::string::npos && poll(&ready, 1, 20000) == 1 && read(out[0], &c, 1) == 1)
            line += c;
        close(out[0]);
        if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("the server did not listen");
        m_port = std::stoi(line.substr(5));
    }
    ~CHttpPeer() {
        close(m_in);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    CHttpPeer(const CHttpPeer&) = delete;
    CHttpPeer& operator=(const CHttpPeer&) = delete;

    std::string Server() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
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

class HttpNamespaceTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_settings.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
    }
    std::string Call(const std::string& text) {
        CChannelSpecifier spec;
        spec.SetText(text);
        CValue result;
        std::string error;
        if (!DocumentGetGlobalMember(m_doc, spec, result, error)) return "error: " + error;
        return result.GetString();
    }

    CObjectRegistry m_registry;
    CTempDir m_settings;
    CControlDoc m_doc;
};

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
    for (const SCase& c : cases) EXPECT_EQ(Call("HTTP.Get(" + c.arguments + ")"), c.expected) << c.arguments;
}

TEST_F(HttpNamespaceTest, ARefusedConnectionGivesTheTransfersMessage) {
    const std::string answer = Call("HTTP.Get(\"127.0.0.1:" + std::to_string(ClosedPort()) + "\")");
    EXPECT_EQ(answer.rfind("error: HTTP Error: ", 0), 0u) << answer;
    EXPECT_NE(answer.find("onnect"), std::string::npos) << answer;
}

TEST(HttpPathTest, CharactersAURLCannotHoldAreEncoded) {
    EXPECT_EQ(EncodeHttpPath(""), "/");
    EXPECT_EQ(EncodeHttpPath("a b/\"c\"?x=%41&y=\xC3\xA9#"), "/a%20b/%22c%22?x=%41&y=%C3%A9%23");
}

} // namespace
