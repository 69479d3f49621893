// "HTTP.Get" against a small web server on loopback (tests/scripting/http_peer.py).
#include <gtest/gtest.h>

#include <string>

#include "scripting/http_namespace.h"
#include "tests/scripting/document_call_fixture.h"
#include "tests/scripting/line_peer.h"

namespace {

// The server runs until its input ends.
class CHttpPeer : public CLinePeer {
public:
    CHttpPeer() : CLinePeer(KV_HTTP_PEER) {}
    std::string Server() const { return "127.0.0.1:" + std::to_string(Port()); }
};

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
    const std::string answer = Call("HTTP.Get(\"127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "\")", true);
    EXPECT_EQ(answer.rfind("error: HTTP Error: ", 0), 0u) << answer;
    EXPECT_NE(answer.find("onnect"), std::string::npos) << answer;

    // A host name longer than any name can be fails before any look-up; the message
    // that names it is cut to 254 characters.
    std::string host;
    for (int label = 0; label < 5; ++label) host += std::string(60, 'a') + ".";
    const std::string cut = Call("HTTP.Get(\"" + host + "example\")", true);
    EXPECT_EQ(cut.rfind("error: HTTP Error: ", 0), 0u) << cut;
    EXPECT_EQ(cut.size(), std::string("error: HTTP Error: ").size() + 254) << cut;
}

TEST_F(HttpNamespaceTest, AServerThatNeverAnswersFailsAtTheTimeLimit) {
    // It takes the connection and never says a word.
    const CSilentListener silent;
    struct SShortLimit {
        SShortLimit() { SetHttpTimeLimitForTesting(std::chrono::milliseconds(300)); }
        ~SShortLimit() { SetHttpTimeLimitForTesting(std::chrono::milliseconds(0)); }
    } limit;
    const std::string answer = Call("HTTP.Get(\"127.0.0.1:" + std::to_string(silent.Port()) + "\")", true);
    EXPECT_EQ(answer.rfind("error: HTTP Error: ", 0), 0u) << answer;
    EXPECT_NE(answer.find("timed out"), std::string::npos) << answer;
}

TEST_F(HttpNamespaceTest, RedirectsReachHttpsButNoOtherScheme) {
    CHttpPeer peer;
    const std::string server = "\"" + peer.Server() + "\"";
    // The server speaks no TLS, so the followed https address fails in its handshake,
    // not for its scheme.
    const std::string secure = Call("HTTP.Get(" + server + ", \"/secure\")", true);
    EXPECT_EQ(secure.rfind("error: HTTP Error: ", 0), 0u) << secure;
    EXPECT_EQ(secure.find("rotocol \"https\""), std::string::npos) << secure;
    const std::string local = Call("HTTP.Get(" + server + ", \"/local\")", true);
    EXPECT_EQ(local.rfind("error: HTTP Error: ", 0), 0u) << local;
    EXPECT_NE(local.find("rotocol \"file\""), std::string::npos) << local;
    EXPECT_EQ(local.find("root"), std::string::npos) << local;
}

TEST(HttpPathTest, CharactersAURLCannotHoldAreEncoded) {
    EXPECT_EQ(EncodeHttpPath(""), "/");
    EXPECT_EQ(EncodeHttpPath("a b/\"c\"?x=%41&y=\xC3\xA9#"), "/a%20b/%22c%22?x=%41&y=%C3%A9%23");
}

} // namespace
