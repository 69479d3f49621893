// "Email": messages as a mail server on loopback takes them (tests/scripting/smtp_peer.py),
// logins, the alerts of failed sends, and the Sends made during a send.
#include <json/json.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "core/alert_queue.h"
#include "core/main_thread_calls.h"
#include "scripting/email_object.h"
#include "tests/scripting/document_call_fixture.h"
#include "tests/scripting/line_peer.h"

namespace {

// The longest wait for an alert, not a delay: a wait ends as soon as enough alerts are there.
constexpr auto kBound = std::chrono::seconds(20);

// The outcome of the parse is not examined. An empty line leaves a null value, whose members read
// as empty, so the checks that follow fail without an exception.
Json::Value ParseLine(const std::string& line) {
    Json::Value value;
    std::string errors;
    // newCharReader returns an object that the caller owns; the unique_ptr deletes it.
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    reader->parse(line.data(), line.data() + line.size(), &value, &errors);
    return value;
}

// These are the envelope's recipients as the server was told them, which include those that no
// header shows.
std::vector<std::string> Recipients(const Json::Value& message) {
    std::vector<std::string> list;
    for (const Json::Value& to : message["to"]) list.push_back(to.asString());
    return list;
}

// The message's header, up to its empty line.
std::string Header(const Json::Value& message) {
    // The + 2 keeps the line break of the last header, so each header can be searched for with its
    // ending. If there is no empty line, npos + 2 wraps round to 1 and just one character is left,
    // which fails the checks.
    const std::string data = message["data"].asString();
    return data.substr(0, data.find("\r\n\r\n") + 2);
}

// The count is what to wait for, not a limit: after a timeout the list is shorter, and further
// alerts already queued are returned too. Callers therefore compare the whole list or its size.
std::vector<std::string> AlertTexts(size_t count) {
    WaitForAlerts(count, kBound);
    std::vector<std::string> texts;
    for (const SAlertEntry& entry : DrainAlertQueue()) texts.push_back(entry.text);
    return texts;
}

class EmailObjectTest : public CDocumentCallTest {
protected:
    void Assign(const std::string& name, const std::string& text) {
        CChannelSpecifier spec;
        spec.SetText("Email." + name);
        CValue value;
        value.SetString(text);
        std::string error;
        ASSERT_TRUE(DocumentSetGlobalMember(m_doc, spec, value, error)) << name << ": " << error;
    }
    // Whole numbers come here as well. A literal 0 could also become a string through a null
    // pointer, but the conversion from int to double is a standard one and is preferred.
    void Assign(const std::string& name, double number) {
        CChannelSpecifier spec;
        spec.SetText("Email." + name);
        CValue value;
        value.SetNumber(number);
        std::string error;
        ASSERT_TRUE(DocumentSetGlobalMember(m_doc, spec, value, error)) << name << ": " << error;
    }
    // The account the peer takes, the peer's port and a sender.
    void Account(const CLinePeer& peer, const std::string& method = "AuthLogin") {
        // Host, port, login and sender are all set on each call, so calling it again also repairs
        // a member that a test has spoiled.
        Assign("Host", "127.0.0.1");
        Assign("Port", peer.Port());
        Assign("UserName", "op");
        Assign("Password", "secret");
        Assign("Authenticate", method);
        Assign("ReplyAddress", "plant@example.com");
    }
    // The peer reports each message it has taken as one line of JSON, so one line read is one
    // message.
    Json::Value Receive(CLinePeer& peer) { return ParseLine(peer.ReadLine()); }
};

TEST_F(EmailObjectTest, HeadersAndEnvelopeOfBareAndNamedSenders) {
    CLinePeer peer(KV_SMTP_PEER);
    Account(peer);
    Assign("To", "Ann Op <ann@example.com>; bob@example.com");
    Assign("CC", "cat@example.com");
    Assign("BCC", "Hidden <dan@example.com>");
    Assign("Subject", "Tank high\r\nBcc: eve@example.com");
    // The bare line feed has to reach the server as CR LF. A line that begins with a dot gets a
    // second one in SMTP, which the receiver removes, so it must arrive with a single dot.
    Assign("Body", "Level 97%\n.line with a dot");
    struct SCase {
        std::string replyName;
        std::string from;
    } cases[] = {{"", "plant@example.com"}, {"Plant 1", "\"Plant 1\" <plant@example.com>"}};
    for (const SCase& c : cases) {
        Assign("ReplyName", c.replyName);
        EXPECT_EQ(Call("Email.Send()"), "");
        const Json::Value message = Receive(peer);
        const std::string header = Header(message);
        EXPECT_EQ(message["from"].asString(), "plant@example.com");
        // The order is To, CC, BCC. The whole list is compared, so the address inside the subject
        // must not turn up as a recipient.
        EXPECT_EQ(Recipients(message),
                  (std::vector<std::string>{"ann@example.com", "bob@example.com", "cat@example.com", "dan@example.com"}));
        EXPECT_EQ(message["auth"].asString(), "LOGIN op");
        EXPECT_NE(header.find("\r\nFrom: " + c.from + "\r\n"), std::string::npos) << header;
        EXPECT_NE(header.find("\r\nReply-To: " + c.from + "\r\n"), std::string::npos) << header;
        EXPECT_NE(header.find("\r\nTo: \"Ann Op\" <ann@example.com>, bob@example.com\r\n"), std::string::npos);
        EXPECT_NE(header.find("\r\nCc: cat@example.com\r\n"), std::string::npos);
        EXPECT_NE(header.find("\r\nSubject: Tank highBcc: eve@example.com\r\n"), std::string::npos) << header;
        // The hidden recipient stands in the envelope, checked above, and must not stand in the
        // header.
        EXPECT_EQ(header.find("dan@"), std::string::npos) << "BCC shows in the header";
        EXPECT_EQ(header.find("\r\nBcc"), std::string::npos);
        EXPECT_NE(header.find("Content-Type: text/plain; charset=\"iso-8859-1\""), std::string::npos);
        EXPECT_NE(message["data"].asString().find("\r\n\r\nLevel 97%\r\n.line with a dot"), std::string::npos);
    }
    EXPECT_TRUE(DrainAlertQueue().empty());
}

TEST_F(EmailObjectTest, HtmlBodyWithOneExistingAttachmentIsMimeEvenWithMimeOff) {
    CLinePeer peer(KV_SMTP_PEER);
    Account(peer, "LoginPlain");
    const std::string attached = m_settings.Path() + "/report.bin";
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end. The temporary stream closes at the end of the statement, so the file is complete
    // before the send.
    std::ofstream(attached, std::ios::binary) << std::string("\x00\x01\xFFzz", 5);
    Assign("To", "ann@example.com");
    Assign("HTML", 1);
    Assign("Mime", 0);
    Assign("Encoding", "utf-8");
    Assign("Body", "<b>97%</b>");
    // The second path names a file that does not exist. It is left out, and the message still goes
    // out with the first.
    Assign("File", attached + " ; " + m_settings.Path() + "/missing.bin");
    Call("Email.Send()");
    const Json::Value message = Receive(peer);
    const std::string data = message["data"].asString();
    EXPECT_EQ(message["auth"].asString(), "PLAIN op");
    EXPECT_NE(data.find("Content-Type: multipart/mixed; boundary="), std::string::npos) << data;
    EXPECT_NE(data.find("Content-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
                        "<b>97%</b>\r\n"),
              std::string::npos)
        << data;
    // The five bytes 00 01 FF 7A 7A encode to "AAH/eno=": three bytes give "AAH/" and the
    // remaining two "eno=".
    EXPECT_NE(data.find("Content-Type: application/octet-stream; name=\"report.bin\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n"
                        "Content-Disposition: attachment; filename=\"report.bin\"\r\n\r\nAAH/eno=\r\n"),
              std::string::npos)
        << data;
    EXPECT_EQ(data.find("missing.bin"), std::string::npos);
}

TEST_F(EmailObjectTest, FailedConnectAndRefusedLoginAreAlerts) {
    CLinePeer peer(KV_SMTP_PEER);
    Account(peer);
    Assign("To", "ann@example.com");
    Assign("Password", "wrong");
    Call("Email.Send()");
    const std::vector<std::string> refused = AlertTexts(1);
    ASSERT_EQ(refused.size(), 1u);
    // 535 is the SMTP reply for a refused login. Only the beginning is compared, as the rest is
    // the server's own wording.
    EXPECT_EQ(refused[0].rfind("C1008 Could not send message! Response: 535", 0), 0u) << refused[0];
    // The password that was tried must not show in the alert.
    EXPECT_EQ(refused[0].find("wrong"), std::string::npos);

    // Nothing listens on this port, so the connection is refused; 111 in the alert is that error's
    // number on Linux.
    Assign("Port", FreeLoopbackPort());
    Call("Email.Send()");
    EXPECT_EQ(AlertTexts(1), std::vector<std::string>{"C1007 Could not connect to server!, Error: 111"});
}

TEST_F(EmailObjectTest, ServerAndAccountTextsWithLineBreaksAreRefused) {
    CLinePeer peer(KV_SMTP_PEER);
    const std::string refused = "C1008 Could not send message! Response: Invalid Parameter Specified";
    for (const char* member : {"Host", "UserName", "Password"}) {
        // Runs in each round to restore the member that the round before has spoiled.
        Account(peer);
        Assign("To", "ann@example.com");
        // The comparison goes through std::string because two char pointers would be compared by
        // address. Each member gets a usable value followed by a line break and a further SMTP
        // command.
        Assign(member, std::string(member == std::string("Host") ? "127.0.0.1" : "op") + "\r\nRSET");
        Call("Email.Send()");
        EXPECT_EQ(AlertTexts(1), std::vector<std::string>{refused}) << member;
    }
    // Nothing reached the server: its first message is the next good send's.
    Account(peer);
    Assign("Subject", "clean");
    Call("Email.Send()");
    // The peer reports messages in order, so "clean" arriving first shows that none of the three
    // refused sends delivered one.
    EXPECT_NE(Header(Receive(peer)).find("Subject: clean\r\n"), std::string::npos);
}

TEST_F(EmailObjectTest, AServerOfferingTlsMustShowATrustedCertificate) {
    CLinePeer peer(KV_SMTP_PEER, {"tls"});
    Account(peer);
    Assign("To", "ann@example.com");
    Call("Email.Send()");
    const std::vector<std::string> alerts = AlertTexts(1);
    ASSERT_EQ(alerts.size(), 1u);
    // Only the beginning is checked; what follows is the TLS library's own description.
    EXPECT_EQ(alerts[0].rfind("C1008 Could not send message! Response: SSL certificate problem", 0), 0u) << alerts[0];
}

TEST_F(EmailObjectTest, SendsDuringASendGiveOneMoreComposedWhenTheFirstEnds) {
    CLinePeer peer(KV_SMTP_PEER);
    Account(peer);
    Assign("To", "ann@example.com");
    Assign("Subject", "first");
    peer.WriteLine("hold");
    // The peer's confirmation is awaited before the send. Otherwise the message could be through
    // before the hold is in force.
    ASSERT_EQ(peer.ReadLine(), "{\"hold\": true}");
    Call("Email.Send()");
    // From here on the first send is known to be under way, so the next calls fall within it.
    ASSERT_EQ(peer.ReadLine(), "{\"holding\": true}");
    // Three calls during one send leave one message to follow, not three.
    for (const char* subject : {"second", "third", "fourth"}) {
        Assign("Subject", subject);
        Call("Email.Send()");
    }
    // This changes the subject after the last Send, and it is still the one that goes out, because
    // the waiting message is put together only when the first has ended.
    Assign("Subject", "as it stands");
    peer.WriteLine("release");
    EXPECT_NE(Header(Receive(peer)).find("Subject: first\r\n"), std::string::npos);
    EXPECT_NE(Header(Receive(peer)).find("Subject: as it stands\r\n"), std::string::npos);
    // Nothing else was waiting: the next message is the next Send's.
    Assign("Subject", "last");
    Call("Email.Send()");
    EXPECT_NE(Header(Receive(peer)).find("Subject: last\r\n"), std::string::npos);
}

// The object goes with its document when a run ends. A send under way then and one asked
// for meanwhile still reach the server; one the server does not take within the end's
// time is cut, and the alert names it.
TEST(EmailEnd, SendsAcceptedBeforeTheEndGoOutOrAreNamed) {
    // The object is filled directly, without a document, so that the test itself decides when it
    // is destroyed. No login is set, which leaves the default NoLogin.
    const auto fill = [](CEmailObject& mail, int port, const std::string& subject) {
        mail.SetMemberText("Host", "127.0.0.1");
        mail.SetMemberNumber("Port", port);
        mail.SetMemberText("ReplyAddress", "plant@example.com");
        mail.SetMemberText("To", "ann@example.com");
        mail.SetMemberText("Subject", subject);
    };
    const auto send = [](CEmailObject& mail) {
        CChannelSpecifier spec;
        spec.SetText("Send()");
        CValue result;
        std::string error;
        ASSERT_TRUE(mail.GetMember(spec, result, error)) << error;
    };
    DrainAlertQueue();
    {
        CLinePeer peer(KV_SMTP_PEER);
        auto mail = std::make_unique<CEmailObject>();
        fill(*mail, peer.Port(), "under way");
        peer.WriteLine("hold");
        ASSERT_EQ(peer.ReadLine(), "{\"hold\": true}");
        send(*mail);
        ASSERT_EQ(peer.ReadLine(), "{\"holding\": true}");
        mail->SetMemberText("Subject", "asked for");
        send(*mail);
        // Destroying the object waits for its sends, and the peer is still holding the first. On
        // this thread the wait would block the release on the next line.
        std::thread end([&mail] { mail.reset(); });
        peer.WriteLine("release");
        EXPECT_NE(Header(ParseLine(peer.ReadLine())).find("Subject: under way\r\n"), std::string::npos);
        EXPECT_NE(Header(ParseLine(peer.ReadLine())).find("Subject: asked for\r\n"), std::string::npos);
        // Joined before the block ends, because the thread uses mail by reference.
        end.join();
        EXPECT_TRUE(DrainAlertQueue().empty());
    }
    {
        CSilentListener silent;
        // Shortens the time that destruction waits for a send. The former value is returned and
        // put back below, since the setting is static and would affect other tests.
        const uint32_t grace = CEmailObject::SetEndGraceForTesting(200);
        auto mail = std::make_unique<CEmailObject>();
        fill(*mail, silent.Port(), "stuck");
        mail->SetMemberText("CC", "Bob <bob@example.com>");
        send(*mail);
        // The listener does not answer, so this returns only when the shortened time is over and
        // the send has been cut.
        mail.reset();
        CEmailObject::SetEndGraceForTesting(grace);
        std::vector<std::string> alerts;
        for (const SAlertEntry& entry : DrainAlertQueue()) alerts.push_back(entry.text);
        // The alert names the subject and the plain addresses of To and CC; the name "Bob" is not
        // shown.
        EXPECT_EQ(alerts, std::vector<std::string>{"The email \"stuck\" to ann@example.com, bob@example.com was not "
                                                   "sent: the server had not taken it when the program ended"});
    }
}

TEST_F(EmailObjectTest, AuthenticateTakesTheThreeNamesOnly) {
    EXPECT_EQ(Call("Email.Authenticate", true), "NoLogin");
    // The case does not matter on assignment, and reading gives the regular spelling back.
    // Authenticate and strAuthenticate reach the same value.
    Assign("Authenticate", "authlogin");
    EXPECT_EQ(Call("Email.strAuthenticate", true), "AuthLogin");
    CChannelSpecifier spec;
    spec.SetText("Email.Authenticate");
    CValue value;
    value.SetString("Login");
    std::string error;
    EXPECT_FALSE(DocumentSetGlobalMember(m_doc, spec, value, error));
    EXPECT_EQ(error, "C1018 Invalid authentication type.  Must be either NoLogin, AuthLogin, or LoginPlain");
    // The refused assignment has left the earlier method in place.
    EXPECT_EQ(Call("Email.Authenticate", true), "AuthLogin");
}

TEST_F(EmailObjectTest, AMapiSendEndsOnTheGuiThreadAsWithoutMapi) {
    CLinePeer peer(KV_SMTP_PEER);
    Account(peer);
    Assign("To", "ann@example.com");
    Assign("Subject", "through MAPI");
    Assign("MAPI", 1);
    // Runs whatever was queued before, so that the count of 1 below belongs to this send alone.
    RunMainThreadCalls();
    EXPECT_EQ(Call("Email.Send()"), "");
    EXPECT_TRUE(DrainAlertQueue().empty()) << "nothing happens before the GUI thread runs the call";
    // The send through MAPI is queued for the GUI thread, which the test plays itself by running
    // the calls here.
    EXPECT_EQ(RunMainThreadCalls(), 1u);
    EXPECT_EQ(AlertTexts(2), (std::vector<std::string>{"MapiError::Initialise, Mapi is not installed on this computer",
                                                       "Couldn't login to MAPI! Error:0"}));
    // No SMTP connection was made: the server's first message is the next SMTP send.
    Assign("MAPI", 0);
    Assign("Subject", "over SMTP");
    Call("Email.Send()");
    EXPECT_NE(Header(Receive(peer)).find("Subject: over SMTP\r\n"), std::string::npos);
}

TEST(EmailAddresses, EntriesGiveNamesAndAddresses) {
    using A = CEmailObject::SAddress;
    // Both "," and ";" separate entries. A bare address serves as its own name, a bracket that is
    // never closed gives an empty address, a blank entry is dropped, and "Dan <>" is kept without
    // an address.
    const auto parsed = CEmailObject::ParseAddresses("Ann <a@x>, b@x;Cat <c@x ;  ; Dan <>");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Ann", "a@x"}, {"b@x", "b@x"}, {"Cat", ""}, {"Dan", ""}};
    // An ASSERT, because the loop indexes expected by the positions in parsed.
    ASSERT_EQ(parsed.size(), expected.size());
    for (size_t i = 0; i < parsed.size(); ++i) {
        const A& entry = parsed[i];
        EXPECT_EQ(std::make_pair(entry.name, entry.address), expected[i]) << i;
    }
}

} // namespace
