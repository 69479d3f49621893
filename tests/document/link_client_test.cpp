// The link client against a link server in this process and against kvlink in another:
// retrying, reconnecting after a server restart, dropping what cannot be sent.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <sstream>

#include "document/command_set_data.h"
#include "document/link_client.h"
#include "document/link_server.h"
#include "document/link_stream.h"
#include "document/password.h"
#include "expr/value.h"
#include "platform/event.h"
#include "tests/document/link_test_support.h"
#include "tests/support/kvlink_process.h"

extern char** environ;

using namespace link_test;

namespace {

// Two free ports, held for the test's life by bound sockets that do not listen: a
// connection to them is refused, no other process gets them meanwhile, and a link
// server may still listen on them (both sides reuse addresses).
class CHeldPorts {
public:
    CHeldPorts() : m_sockets{Hold(), Hold()} {}
    ~CHeldPorts() {
        for (int socket : m_sockets)
            ::close(socket);
    }
    CHeldPorts(const CHeldPorts&) = delete;
    CHeldPorts& operator=(const CHeldPorts&) = delete;
    uint16_t Receive() const { return LinkLocalPort(m_sockets[0]); }
    uint16_t Send() const { return LinkLocalPort(m_sockets[1]); }

private:
    // Bound as a link server binds (every address, IPv6 with IPv4 where there is IPv6).
    static int Hold() {
        const int on = 1;
        const int off = 0;
        int socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket >= 0) {
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_any;
            EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            return socket;
        }
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return socket;
    }

    int m_sockets[2];
};

// A server that greets every new client, as the broadcast engine does. A client already
// waiting on the ports can make the callback run before the constructor returns: the
// callback waits until the server is known.
std::unique_ptr<CLinkServer> GreetingServer(uint16_t receive, uint16_t send, const std::string& greeting = "hello") {
    struct SKnown {
        CEvent set{true, false};
        std::atomic<CLinkServer*> server{nullptr};
    };
    auto known = std::make_shared<SKnown>();
    auto server = std::make_unique<CLinkServer>(
        receive, send,
        [known, greeting] {
            if (known->set.Wait(kWaitMs)) known->server.load()->SendToAll(Marker(greeting), 0);
        },
        "secret");
    known->server.store(server.get());
    known->set.Set();
    return server;
}

// Waits for the greeting on the client: both of its connections are then up.
bool Greeted(CLinkClient& client, const std::string& greeting = "hello") {
    for (;;) {
        auto object = ReceiveWithin(client);
        if (!object) return false;
        if (MarkerWord(object.get()) == greeting) return true;
    }
}

// An object that reports its own deletion.
class CWatched : public CBroadcastable {
public:
    explicit CWatched(std::atomic<bool>& deleted) : m_deleted(deleted) {}
    ~CWatched() override { m_deleted.store(true); }

private:
    std::atomic<bool>& m_deleted;
};

TEST(LinkClientTest, RetriesWhileTheServerIsDownThenLinksBothWays) {
    const CHeldPorts ports;
    const uint16_t receive = ports.Receive();
    const uint16_t send = ports.Send();
    CLinkClient client("127.0.0.1", send, receive, "secret");
    WakeMeOnReceive(client);
    EXPECT_EQ(client.IsConnected(), 0);
    std::atomic<bool> deleted{false};
    EXPECT_EQ(client.Send(std::make_unique<CWatched>(deleted), 0), 0);
    EXPECT_TRUE(deleted.load()); // nothing to send it on

    auto server = GreetingServer(receive, send);
    WakeMeOnReceive(*server);
    ASSERT_TRUE(Greeted(client));
    EXPECT_EQ(client.IsConnected(), 1);
    EXPECT_GE(client.GetPacketsReceived(), 1u);
    EXPECT_GT(client.GetLastReceiveTime(), 0);

    client.Send(std::make_unique<CCommandSetData>("Tank", 1, 2, 1, 3, CValue(), 0, 0), 0);
    std::unique_ptr<CBroadcastable> object;
    while ((object = ReceiveWithin(*server)) && !dynamic_cast<CCommandSetData*>(object.get())) {
    }
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<CCommandSetData*>(object.get())->GetChannelName(), "Tank");
    EXPECT_EQ(object->GetText(), "127.0.0.1");
    EXPECT_GE(client.GetPacketsSent(), 2u); // the password first, then the command
}

TEST(LinkClientTest, AfterAServerRestartItReceivesAndSendsAgain) {
    const CHeldPorts ports;
    const uint16_t receive = ports.Receive();
    const uint16_t send = ports.Send();
    auto server = GreetingServer(receive, send);
    CLinkClient client("127.0.0.1", send, receive, "secret");
    WakeMeOnReceive(client);
    ASSERT_TRUE(Greeted(client));

    // A client can be greeted more than once (its writer starts, then its address gives
    // the password): the new server's greeting is its own.
    server.reset();
    server = GreetingServer(receive, send, "hello again");
    WakeMeOnReceive(*server);
    ASSERT_TRUE(Greeted(client, "hello again"));
    EXPECT_EQ(client.IsConnected(), 1);
    client.Send(Marker("again"), 0);
    std::unique_ptr<CBroadcastable> object;
    while ((object = ReceiveWithin(*server)) && MarkerWord(object.get()) != "again") {
    }
    EXPECT_NE(object, nullptr);
}

// Whether an address is on one of this machine's interfaces: a sandbox can name the
// host in its hosts file by an address that no interface carries.
bool IsLocalAddress(const std::string& text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return false;
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
}

TEST(LinkClientTest, AnEmptyHostLinksToThisMachine) {
    auto server = GreetingServer(0, 0);
    ASSERT_TRUE(server->WaitListening(kWaitMs));
    CLinkClient client("", server->GetSendPort(), server->GetReceivePort(), "secret");
    EXPECT_EQ(client.GetHost(), LinkMachineAddress());
    if (!IsLocalAddress(client.GetHost()))
        GTEST_SKIP() << "this machine's name resolves to " << client.GetHost() << ", which no interface here carries";
    WakeMeOnReceive(client);
    EXPECT_TRUE(Greeted(client));
}

TEST(LinkClientTest, AWrongPasswordGetsNothing) {
    auto server = GreetingServer(0, 0);
    ASSERT_TRUE(server->WaitListening(kWaitMs));
    const uint16_t receive = server->GetReceivePort();
    const uint16_t send = server->GetSendPort();
    WakeMeOnReceive(*server);
    // A right client from the same address shows when the server has settled.
    CLinkClient wrong("127.0.0.1", send, receive, "Secret");
    CLinkClient right("127.0.0.1", send, receive, "secret");
    WakeMeOnReceive(right);
    ASSERT_TRUE(Greeted(right));
    std::unique_ptr<CBroadcastable> object;
    // The wrong client's read side is served only because the right one's address is
    // the same; its own objects never reach the server.
    wrong.Send(Marker("wrong"), 0);
    right.Send(Marker("right"), 0);
    while ((object = ReceiveWithin(*server)) && MarkerWord(object.get()).empty()) {
    }
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(MarkerWord(object.get()), "right");
}

// --- A second process ----------------------------------------------------------------------

TEST(LinkProcessTest, AClientHereLinksToKvlinkServing) {
    CKvlink child(KV_KVLINK, {"serve", "-p", "secret", "0", "0"});
    std::istringstream listening(child.ReadUntil("listening"));
    std::string word;
    int receive = 0;
    int send = 0;
    ASSERT_TRUE(listening >> word >> receive >> send);
    CLinkClient client("127.0.0.1", static_cast<uint16_t>(send), static_cast<uint16_t>(receive), "secret");
    WakeMeOnReceive(client);
    ASSERT_NE(ReceiveWithin(client), nullptr); // the greeting: both connections are up
    CValue value;
    value.SetNumber(42.5);
    client.Send(std::make_unique<CCommandSetData>("Tank", 0, 0, 0, 0, value, 0, 0), 0);
    EXPECT_EQ(child.ReadUntil("received CCommandSetData"), "received CCommandSetData Tank 42.5 from 127.0.0.1");
    child.Write("plain");
    auto object = ReceiveWithin(client);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), KV_RUNTIME_CLASS(CBroadcastable));
}

TEST(LinkProcessTest, KvlinkConnectingLinksToAServerHere) {
    auto server = GreetingServer(0, 0);
    ASSERT_TRUE(server->WaitListening(kWaitMs));
    WakeMeOnReceive(*server);
    CKvlink child(KV_KVLINK, {"connect", "-p", "secret", "127.0.0.1", std::to_string(server->GetSendPort()),
                   std::to_string(server->GetReceivePort())});
    EXPECT_EQ(child.ReadUntil("received CPassword"), "received CPassword");
    child.Write("set Valve 7");
    std::unique_ptr<CBroadcastable> object;
    while ((object = ReceiveWithin(*server)) && !dynamic_cast<CCommandSetData*>(object.get())) {
    }
    ASSERT_NE(object, nullptr);
    auto* command = static_cast<CCommandSetData*>(object.get());
    EXPECT_EQ(command->GetChannelName(), "Valve");
    ASSERT_EQ(command->GetValue().Numbers().size(), 1u);
    EXPECT_EQ(command->GetValue().Numbers()[0], 7);
    EXPECT_EQ(object->GetText(), "127.0.0.1");
}

} // namespace
