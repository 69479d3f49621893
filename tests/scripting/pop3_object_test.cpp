// "POP3": the commands a POP3 server of ours on loopback (tests/scripting/pop3_peer.py)
// receives, the fetched message's parts and the failures.
#include "scripting/pop3_object.h"
#include "tests/scripting/document_call_fixture.h"
#include "tests/scripting/line_peer.h"

namespace {

class Pop3ObjectTest : public CDocumentCallTest {
protected:
    void Account(const CLinePeer& peer) { Account(peer.Port()); }
    // Sets all three texts and the port afresh, so a call also undoes a bad value that a test
    // assigned before.
    void Account(int port) {
        for (const auto& [name, text] : {std::pair<std::string, std::string>{"strServer", "127.0.0.1"},
                                         {"strUserName", "op"}, {"strPassword", "secret"}}) {
            CChannelSpecifier spec;
            spec.SetText("POP3." + name);
            CValue value;
            value.SetString(text);
            std::string error;
            ASSERT_TRUE(DocumentSetGlobalMember(m_doc, spec, value, error));
        }
        ASSERT_TRUE(m_doc.GetPOP3Object().SetMemberNumber("Port", port));
    }
    // The commands the server logged since the last look.
    static std::vector<std::string> Commands(CLinePeer& peer, size_t count) {
        std::vector<std::string> commands;
        // Waits for up to count lines and stops early if none comes in time, so a missing command
        // shows as a shorter list. Lines beyond count stay queued for the next look.
        while (commands.size() < count) {
            const std::string line = peer.ReadLine();
            if (line.empty()) break;
            // Drops the four characters that stand before the command in each logged line.
            commands.push_back(line.substr(4));
        }
        return commands;
    }
};

TEST_F(Pop3ObjectTest, AnEmptyMailboxAnswersZeroAndTheServersError) {
    CLinePeer peer(KV_POP3_PEER, {"empty"});
    Account(peer);
    EXPECT_EQ(Call("POP3.Connect()"), "0");
    EXPECT_EQ(Commands(peer, 5), (std::vector<std::string>{"CAPA", "USER op", "PASS secret", "NOOP", "STAT"}));
    // Scripts count messages from 0 and the protocol from 1, so index 0 goes out as "RETR 1". The
    // server's error line becomes the script error unchanged.
    EXPECT_EQ(Call("POP3.RetrieveMessage(0)"), "error: -ERR no such message");
    EXPECT_EQ(Commands(peer, 1), std::vector<std::string>{"RETR 1"});
    EXPECT_EQ(Call("POP3.GetBody()"), "");
}

TEST_F(Pop3ObjectTest, MessagesHeadersSizesAndDeletes) {
    CLinePeer peer(KV_POP3_PEER);
    Account(peer);
    EXPECT_EQ(Call("POP3.Connect()"), "3");
    // Takes the five login commands off the log, so that the list checked at the end starts with
    // the first retrieval.
    Commands(peer, 5);

    // The index is cut to 2, not rounded to 3, and goes out as "RETR 3". This message has no empty
    // line, so its whole text counts as headers and the body is empty.
    EXPECT_EQ(Call("POP3.RetrieveMessage(2.7)"), "");
    EXPECT_EQ(Call("POP3.GetBody()", true), "");
    EXPECT_EQ(Call("POP3.GetHeaderText()", true), "Subject: three\r\nX-Note: no empty line\r\n");

    EXPECT_EQ(Call("POP3.RetrieveMessage(1)"), "");
    EXPECT_EQ(Call("POP3.GetReplyTo()", true), "sender@example.com");
    // POP3 doubles a dot that begins a line while the message is on the wire; the body must come
    // back with the single one.
    EXPECT_EQ(Call("POP3.GetBody()", true), ".dotted line\r\nlast\r\n");

    // Fetches headers alone, as "TOP 1 0" with zero body lines. The empty body checked below shows
    // that the one from the previous message is not kept.
    EXPECT_EQ(Call("POP3.RetrieveHeader(0)"), "");
    EXPECT_EQ(Call("POP3.GetFrom()", true), "Ann <ann@example.com>");
    EXPECT_EQ(Call("POP3.GetReplyTo()", true), "Ann <ann@example.com>");
    EXPECT_EQ(Call("POP3.GetTo()", true), "op@example.com");
    EXPECT_EQ(Call("POP3.GetCC()", true), "cat@example.com");
    // The subject was folded over two lines; joining them removes the line break but keeps the
    // blanks.
    EXPECT_EQ(Call("POP3.GetSubject()", true), "one  folded");
    EXPECT_EQ(Call("POP3.GetDate()", true), "Mon, 14 Dec 2026 05:00:00 +0000");
    EXPECT_EQ(Call("POP3.GetBody()", true), "");

    EXPECT_EQ(Call("POP3.RetrieveMessageSize(1)"), "64");
    EXPECT_EQ(Call("POP3.RetrieveMessageSize(0)"), "145");
    // With three messages the last index is 2, so 3 is refused.
    EXPECT_EQ(Call("POP3.RetrieveMessageSize(3)"), "error: Invalid Parameter Specified");
    EXPECT_EQ(Call("POP3.DeleteMessage(0)"), "");
    EXPECT_EQ(Call("POP3.RetrieveMessage()"), "error: C1060 Improper number of parameters");
    // One "LIST" stands for three size calls: "DELE 1" follows it directly, so the second size and
    // the refused index sent nothing.
    EXPECT_EQ(Commands(peer, 5),
              (std::vector<std::string>{"RETR 3", "RETR 2", "TOP 1 0", "LIST", "DELE 1"}));
}

TEST_F(Pop3ObjectTest, ConnectingAgainQuitsTheFirstConnection) {
    CLinePeer peer(KV_POP3_PEER);
    Account(peer);
    EXPECT_EQ(Call("POP3.Connect()"), "3");
    EXPECT_EQ(Call("POP3.Connect()"), "3");
    // Six commands belong to the first connection, its closing "QUIT" included, and five to the
    // second. The "QUIT" must come before the new login.
    EXPECT_EQ(Commands(peer, 11), (std::vector<std::string>{"CAPA", "USER op", "PASS secret", "NOOP", "STAT", "QUIT",
                                                           "CAPA", "USER op", "PASS secret", "NOOP", "STAT"}));
    CChannelSpecifier spec;
    spec.SetText("POP3.strPassword");
    CValue value;
    value.SetString("wrong");
    std::string error;
    ASSERT_TRUE(DocumentSetGlobalMember(m_doc, spec, value, error));
    EXPECT_EQ(Call("POP3.Connect()"), "error: -ERR wrong password");
}

TEST_F(Pop3ObjectTest, ServerAndAccountTextsWithLineBreaksAreRefused) {
    CLinePeer peer(KV_POP3_PEER);
    // Account() runs at the start of each pass, so exactly one text is bad at a time and the
    // refusal can be put down to that member.
    for (const char* member : {"strServer", "strUserName", "strPassword"}) {
        Account(peer);
        CChannelSpecifier spec;
        spec.SetText(std::string("POP3.") + member);
        CValue value;
        // Sent as it stands, the part after the line break would reach the server as a command of
        // its own.
        value.SetString(std::string(member == std::string("strServer") ? "127.0.0.1" : "op") + "\r\nDELE 1");
        std::string error;
        ASSERT_TRUE(DocumentSetGlobalMember(m_doc, spec, value, error));
        EXPECT_EQ(Call("POP3.Connect()"), "error: Invalid Parameter Specified") << member;
    }
    // Nothing reached the server: the first commands it logs are the next good login's.
    Account(peer);
    EXPECT_EQ(Call("POP3.Connect()"), "3");
    EXPECT_EQ(Commands(peer, 3), (std::vector<std::string>{"CAPA", "USER op", "PASS secret"}));
}

TEST_F(Pop3ObjectTest, AServerOfferingTlsMustShowATrustedCertificate) {
    CLinePeer peer(KV_POP3_PEER, {"tls"});
    Account(peer);
    const std::string failed = Call("POP3.Connect()");
    // The expected text comes right after "error: ", so the failure must be the certificate check
    // itself and not a later login step.
    EXPECT_EQ(failed.rfind("error: SSL certificate problem", 0), 0u) << failed;
    // The account never went out in clear text.
    EXPECT_EQ(Commands(peer, 3), (std::vector<std::string>{"CAPA", "STLS", "TLS refused"}));
}

TEST_F(Pop3ObjectTest, AServerThatNeverGreetsTimesOut) {
    const CSilentListener listener;
    Account(listener.Port());
    // Shortens the wait for this test; Account() leaves this member alone, so the order of the two
    // does not matter.
    ASSERT_TRUE(m_doc.GetPOP3Object().SetMemberNumber("Timeout", 1000));
    const std::string failed = Call("POP3.Connect()");
    EXPECT_EQ(failed.rfind("error: ", 0), 0u) << failed;
    // libcurl's text: "server response timeout" or, when connecting, "... timed out ...".
    EXPECT_NE(failed.find("time"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("secret"), std::string::npos) << failed;
}

} // namespace
