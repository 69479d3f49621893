// The TCP client, TCP server and UDP ports against local peers: traffic both ways,
// reconnecting, one client at a time, time-outs, the alerts, what Purge drops at each
// transport, the archive forms, and a document holding a serial port and a server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "comm/comm_eserver.h"
#include "comm/comm_ethernet.h"
#include "comm/comm_serial.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/parray.h"
#include "core/registry_settings.h"
#include "devices/data_acquire.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/thread.h"
#include "scripting/class_table.h"
#include "scripting/variable_list.h"
#include "tests/comm/port_test_support.h"
#include "tests/comm/run_script.h"
#include "tests/comm/socat_pair.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Also the time-out that Make gives the ports and the limit for awaited alerts. Waits end as soon
// as something arrives, so a long value costs time only on failure.
constexpr int kWaitMs = 10000; // the longest any peer waits for the port

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Tells which port the kernel chose after a bind to port 0.
uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// A socket of the test: closed with the object.
struct SSocket {
    int fd = -1;
    explicit SSocket(int type) : fd(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
    ~SSocket() {
        if (fd >= 0) close(fd);
    }
    void Close() {
        close(fd);
        // Keeps the destructor from closing the number again, which by then may belong to another
        // descriptor.
        fd = -1;
    }
    // Port 0 lets the kernel choose. False means that the port could not be bound, which FreePort
    // takes as the sign to try the next one.
    bool Bind(uint16_t port = 0) {
        const sockaddr_in address = Loopback(port);
        return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    bool Connect(uint16_t port) {
        const sockaddr_in address = Loopback(port);
        return connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    uint16_t Port() const { return LocalPort(fd); }
    // For a listener, readable means that a connection is waiting. A closed connection is readable
    // too, so Receive learns of the close at once instead of waiting out kWaitMs.
    bool Ready() const {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, kWaitMs) == 1;
    }
    // The next accepted connection (-1 after the wait).
    int Accept() const { return Ready() ? accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1; }
    // Exactly n bytes, or what came before the wait ran out.
    std::string Receive(size_t n) const {
        std::string got;
        while (got.size() < n && Ready()) {
            char buffer[256];
            const ssize_t r = recv(fd, buffer, std::min(sizeof buffer, n - got.size()), 0);
            // Zero is an orderly close and a negative value an error; either ends the read with
            // what came so far. This is how a test sees a dropped connection as an empty string.
            if (r <= 0) break;
            got.append(buffer, static_cast<size_t>(r));
        }
        return got;
    }
    bool Send(const std::string& text) const {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process. A partial send counts as failure.
        return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
};

// The UDP peer of a port: it learns the port's address from the first datagram it takes.
struct SUdpPeer : SSocket {
    // Filled by Receive, so the port must send first; before that SendToPort has no address to
    // send to.
    sockaddr_in port{};
    SUdpPeer() : SSocket(SOCK_DGRAM) { EXPECT_TRUE(Bind()); }
    std::string Receive() {
        char buffer[64];
        socklen_t size = sizeof port;
        const ssize_t n =
            Ready() ? recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&port), &size) : -1;
        // A time-out or error leaves n at -1, which becomes an empty string, the same as an empty
        // datagram. A datagram longer than the buffer is cut at 64 bytes.
        return std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    }
    // Sends a datagram to the port from this peer or from another socket.
    bool SendToPort(const std::string& text, int from = -1) const {
        // Sending through another descriptor gives the datagram that socket's source address,
        // which is how a test plays a stranger.
        return sendto(from < 0 ? fd : from, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&port),
                      sizeof port) == static_cast<ssize_t>(text.size());
    }
};

// A port number that nothing listens on now.
// A port that no socket is bound to, for a server the test starts. It is searched below the
// kernel's range of ephemeral ports, from a start of this process's own: a port the kernel
// handed out and took back could go to another test's outgoing connection before the
// server binds it.
uint16_t FreePort() {
    // Process ids that follow each other start 8 ports apart: id 12345 gives 10000 + 345 * 8 =
    // 12760. The start is at most 17992, and the search wraps from 30000 to 10000.
    static uint16_t next = static_cast<uint16_t>(10000 + (getpid() % 1000) * 8);
    for (;; next = static_cast<uint16_t>(next < 30000 ? next + 1 : 10000)) {
        SSocket probe(SOCK_STREAM);
        // The probe closes on return, which frees the port for the server. Stepping next past it
        // keeps a second call in the same process from handing out the same port straight away.
        if (probe.Bind(next)) return next++;
    }
}

// A TCP listener of the test on a port of its own.
struct SListener : SSocket {
    explicit SListener(int receiveBuffer = 0) : SSocket(SOCK_STREAM) {
        // Set before listen, because accepted connections take their buffer size from the
        // listener.
        if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        EXPECT_TRUE(Bind());
        EXPECT_EQ(listen(fd, 4), 0);
    }
};

class EthernetPort : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        // Clears alerts left by earlier work, so that the texts a test compares are its own.
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    // Registers the port under the name and holds it in a global variable of that name.
    template <class T> T* Make(const std::string& name) {
        // The registry knows the port by its id, and the global variable holds that id as a
        // handle. Tests use the raw pointer but never delete it; they end a port early through
        // m_registry.Release.
        auto* port = new T;
        const uint64_t id = m_registry.RegisterObject(port);
        port->SetName(name);
        CValue handle;
        handle.SetObjectHandle(id);
        // The variable must exist before the handle is stored. It also lets a script call the port
        // by name, as client.Write does in the time-out test.
        Globals().DeclareVariable(name, 0, 0, 0);
        Globals().StoreVariableValue(name, handle);
        port->SetTimeout(kWaitMs);
        return port;
    }
    // Only sets the address and port. The test calls InitComm, or OpenPort to run without threads.
    CCommEthernet* Client(const std::string& name, uint16_t port) {
        auto* client = Make<CCommEthernet>(name);
        client->Address = "127.0.0.1";
        client->Port = port;
        return client;
    }
    CCommEthernetUDP* Udp(const std::string& name, uint16_t port) {
        auto* udp = Make<CCommEthernetUDP>(name);
        udp->Address = "127.0.0.1";
        udp->Port = port;
        return udp;
    }
    CVariableList& Globals() { return m_doc.GetConnectionList().GetGlobalVariables(); }

    // Members are destroyed in reverse order: the document goes first, while the directory and the
    // registry still exist.
    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

TEST_F(EthernetPort, TcpClientTrafficAndReconnect) {
    SListener peer;
    CCommEthernet* client = Client("client", peer.Port());
    ASSERT_EQ(client->InitComm(), 1);
    SSocket first(SOCK_STREAM);
    first.fd = peer.Accept();
    ASSERT_GE(first.fd, 0);
    ASSERT_EQ(client->Write("ping", 0), 1);
    EXPECT_EQ(first.Receive(4), "ping");
    ASSERT_TRUE(first.Send("pong\r"));
    std::string out;
    // 13 is the carriage return. ReadUntil hands it out as the last character of the text.
    ASSERT_EQ(client->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "pong\r");

    // The peer closes: the client connects again on its next poll.
    first.Close();
    SSocket second(SOCK_STREAM);
    second.fd = peer.Accept();
    ASSERT_GE(second.fd, 0);
    ASSERT_TRUE(second.Send("again\r"));
    ASSERT_EQ(client->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "again\r");
    ASSERT_EQ(client->Write("back", 0), 1);
    EXPECT_EQ(second.Receive(4), "back");
    // Losing and regaining the connection is normal traffic and raises no alert.
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
}

TEST_F(EthernetPort, TcpClientNeedsADottedAddress) {
    SThreadCount threads;
    CCommEthernet* client = Client("client", 80);
    client->Address = "";
    EXPECT_EQ(client->InitComm(), 0) << "no address: no attempt";
    EXPECT_EQ(threads.Made(), 0);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});

    // A name is refused before any connect, without a lookup.
    client->Address = "localhost";
    // The return value is left unchecked, since the refusal shows up as an alert. Error 22 is
    // EINVAL on Linux.
    client->InitComm();
    ASSERT_TRUE(WaitForAlerts(1, std::chrono::milliseconds(kWaitMs)));
    EXPECT_EQ(AlertTexts().front(), "Socket error on init: 22");
    // The write is expected to fail, so a short time-out keeps the test from waiting the full 10
    // s.
    client->SetTimeout(50);
    EXPECT_EQ(client->Write("x", 0), 0);
}

TEST_F(EthernetPort, TcpWriteTimesOutWhenThePeerStopsReading) {
    SListener peer(4096);
    CCommEthernet* client = Client("client", peer.Port());
    ASSERT_EQ(client->InitComm(), 1);
    SSocket accepted(SOCK_STREAM);
    accepted.fd = peer.Accept();
    ASSERT_GE(accepted.fd, 0);
    client->SetTimeout(200);
    // More than both socket buffers take: the rest never goes out.
    CValue big;
    // 8 << 20 is 8388608 bytes, against a listener whose receive buffer was asked to be 4096. The
    // text goes through a global variable so that the script can pass it, and the time-out then
    // comes back as the script's error text.
    big.SetString(std::string(8 << 20, 'x'));
    Globals().DeclareVariable("big", 0, 0, 0);
    Globals().StoreVariableValue("big", big);
    EXPECT_EQ(RunScript("client.Write(big)"), "ERR C1136 Timeout");
}

TEST_F(EthernetPort, TcpServerServesOneClientAtATime) {
    const uint16_t port = FreePort();
    SThreadCount threads;
    auto* idle = Make<CCommEServer>("idle");
    EXPECT_EQ(idle->InitComm(), 1) << "Port 0";
    EXPECT_EQ(threads.Made(), 2) << "the read and write threads, no accept thread";
    auto* server = Make<CCommEServer>("server");
    server->Port = port;
    // Starts the count again, so the 3 below covers this server alone: the read, write and accept
    // threads.
    threads.Restart();
    ASSERT_EQ(server->InitComm(), 1);
    EXPECT_EQ(threads.Made(), 3);
    // Short while a failure is expected, and back to kWaitMs before each step that must succeed,
    // so that a slow machine does not fail the test.
    server->SetTimeout(100);
    EXPECT_EQ(server->Write("nobody", 0), 0) << "no client";

    SSocket a(SOCK_STREAM);
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(a.Send("from a\r"));
    server->SetTimeout(kWaitMs);
    std::string out;
    ASSERT_EQ(server->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "from a\r");
    ASSERT_EQ(server->Write("to a", 0), 1);
    EXPECT_EQ(a.Receive(4), "to a");

    // A second client waits in the backlog until the first leaves.
    SSocket b(SOCK_STREAM);
    // Connecting and sending succeed although the server has not accepted: the kernel completes
    // the connection in the backlog and keeps the bytes. That is why "from b" arrives after a
    // leaves without being sent again.
    ASSERT_TRUE(b.Connect(port));
    ASSERT_TRUE(b.Send("from b\r"));
    server->SetTimeout(100);
    EXPECT_EQ(server->ReadUntil(13, out), 0);
    a.Close();
    server->SetTimeout(kWaitMs);
    ASSERT_EQ(server->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "from b\r");
    ASSERT_EQ(server->Write("to b", 0), 1);
    EXPECT_EQ(b.Receive(4), "to b");

    // Restarting serves again; release stops it while its threads wait.
    ASSERT_EQ(server->InitComm(), 1);
    // Receive returns an empty string once the connection ends, so b sees the restart as a close.
    EXPECT_EQ(b.Receive(1), "") << "the client was dropped";
    SSocket c(SOCK_STREAM);
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(c.Send("c\r"));
    ASSERT_EQ(server->ReadUntil(13, out), 1);
    // The release comes before the alert check, so an alert raised while the threads stop would be
    // caught too.
    m_registry.Release(server->GetId());
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
}

TEST_F(EthernetPort, TcpServerHoldsAPeerThatSendsFasterThanItsListenersTake) {
    // A listener that takes nothing until the gate opens, then checks the byte sequence.
    struct SGate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        size_t taken = 0;
        bool inOrder = true;
        // The owner pointer is only a token that the port passes back. Here it carries the gate,
        // so it must be cast back and never used as a CkvObject.
        static void Listen(const std::string& text, int direction, CkvObject* owner) {
            if (direction != CCommBase::kDirectionReceived) return;
            auto* self = reinterpret_cast<SGate*>(owner);
            std::unique_lock guard(self->lock);
            // Blocks the thread that delivers the bytes. With nobody taking them, the port's
            // buffer and then both socket buffers fill up, until the peer can send no more.
            self->changed.wait(guard, [&] { return self->open; });
            // The byte at position p is p % 251. Since 251 does not divide the chunk size, a lost
            // chunk shows: 65536 % 251 = 25, so the sequence would be off by 25. Looking at
            // text[0] alone relies on one byte per call.
            if (static_cast<uint8_t>(text[0]) != self->taken % 251) self->inOrder = false;
            ++self->taken;
            self->changed.notify_all();
        }
    } gate;
    const uint16_t port = FreePort();
    auto* server = Make<CCommEServer>("server");
    server->Port = port;
    ASSERT_EQ(server->InitComm(), 1);
    server->AddListener(&SGate::Listen, reinterpret_cast<CkvObject*>(&gate));

    SSocket peer(SOCK_STREAM);
    // A small send buffer makes the peer run full sooner and keeps the amount in transit low.
    const int sendBuffer = 16384;
    setsockopt(peer.fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    ASSERT_TRUE(peer.Connect(port));
    std::string chunk(65536, 0);
    size_t sent = 0;
    // Ends the loop after 64 MiB if the port never holds the peer back; held then stays false and
    // the check below fails.
    constexpr size_t kCap = 64u << 20;
    bool held = false;
    while (!held && sent < kCap) {
        // Refilled from sent on each pass, because a send may take only part of the chunk. After
        // 1000 bytes the next chunk starts with 1000 % 251 = 247.
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<char>((sent + i) % 251);
        const ssize_t n = send(peer.fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        ASSERT_EQ(errno, EAGAIN);
        // Nobody takes the bytes: the peer's socket stays full.
        pollfd writable{peer.fd, POLLOUT, 0};
        // A full socket may only be waiting for the port to catch up. It counts as held when it
        // stays unwritable for 2 s; otherwise the loop sends on.
        held = poll(&writable, 1, 2000) == 0;
    }
    EXPECT_TRUE(held) << sent << " bytes went out with nobody taking them";
    EXPECT_LT(sent, size_t{8} << 20);

    // Once the listener takes bytes again, every byte comes, in order.
    {
        // The listener reads open under this lock. wait_for gives the lock up while it waits, so
        // the listener can go on counting, and takes it back before the checks read taken and
        // inOrder.
        std::unique_lock guard(gate.lock);
        gate.open = true;
        gate.changed.notify_all();
        EXPECT_TRUE(gate.changed.wait_for(guard, std::chrono::seconds(60), [&] { return gate.taken == sent; }))
            << gate.taken << " of " << sent;
        EXPECT_TRUE(gate.inOrder);
    }
    // The gate is a local variable, so the port must stop calling it before it goes out of scope.
    server->RemoveListener(&SGate::Listen, reinterpret_cast<CkvObject*>(&gate));
    m_registry.Release(server->GetId());
}

TEST_F(EthernetPort, TcpServerOnAPortInUse) {
    SListener holder;
    auto* server = Make<CCommEServer>("server");
    server->Port = holder.Port();
    // The start still reports success; the failed bind arrives as an alert, which is why the test
    // waits for one. Error 98 is EADDRINUSE on Linux.
    EXPECT_EQ(server->InitComm(), 1);
    ASSERT_TRUE(WaitForAlerts(1, std::chrono::milliseconds(kWaitMs)));
    EXPECT_EQ(AlertTexts(),
              std::vector<std::string>{"Ethernet Server failure: Unable to bind listening socket: 98\n"});
}

TEST_F(EthernetPort, UdpExchangesDatagramsWithItsPeerOnly) {
    SUdpPeer peer;
    auto* udp = Udp("udp", peer.Port());
    ASSERT_EQ(udp->InitComm(), 1);
    // The port has to write first, because the peer learns its address from this datagram.
    ASSERT_EQ(udp->Write("hello", 0), 1);
    EXPECT_EQ(peer.Receive(), "hello");

    // Another sender is not read; an empty datagram hands out nothing.
    SSocket stranger(SOCK_DGRAM);
    // The stranger's text ends in the character that ReadUntil looks for, so if it were read, out
    // would be "x\r" instead of "echo\r".
    ASSERT_TRUE(peer.SendToPort("x\r", stranger.fd));
    ASSERT_TRUE(peer.SendToPort(""));
    ASSERT_TRUE(peer.SendToPort("echo\r"));
    std::string out;
    ASSERT_EQ(udp->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "echo\r");
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
}

TEST_F(EthernetPort, PurgeDropsWhatWaitsAtEachTransport) {
    // Without threads, so that nothing moves the input into the ring meanwhile.
    std::string got;
    // Reads straight from the transport, in up to 10000 / 20 = 500 passes. An empty string means
    // that no byte came.
    auto nextByte = [](CCommBase& port) {
        uint8_t byte = 0;
        for (int pass = 0; pass < kWaitMs / 20; ++pass) // each pass waits for input
            if (port.ReadPort(byte)) return std::string(1, static_cast<char>(byte));
        return std::string();
    };

    SListener listener;
    auto* client = Client("client", listener.Port());
    ASSERT_EQ(client->OpenPort(), 1);
    SSocket server(SOCK_STREAM);
    server.fd = listener.Accept();
    // Both bytes go out in one send. Reading "a" leaves "b" waiting, and if the discard missed it,
    // the next byte would be "b" and not "z".
    ASSERT_TRUE(server.Send("ab"));
    EXPECT_EQ(nextByte(*client), "a");
    EXPECT_EQ(client->DiscardInput(), 1);
    ASSERT_TRUE(server.Send("z"));
    EXPECT_EQ(nextByte(*client), "z");

    const uint16_t port = FreePort();
    auto* eserver = Make<CCommEServer>("eserver");
    eserver->Port = port;
    ASSERT_EQ(eserver->OpenPort(), 1);
    SSocket peer(SOCK_STREAM);
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(peer.Send("ab"));
    EXPECT_EQ(nextByte(*eserver), "a");
    EXPECT_EQ(eserver->DiscardInput(), 1);
    ASSERT_TRUE(peer.Send("z"));
    EXPECT_EQ(nextByte(*eserver), "z");

    SUdpPeer udpPeer;
    auto* udp = Udp("udp", udpPeer.Port());
    ASSERT_EQ(udp->OpenPort(), 1);
    ASSERT_EQ(udp->WritePort("hi", 0), 1);
    ASSERT_EQ(udpPeer.Receive(), "hi");
    // Two datagrams, so the discard has to drop both the unread rest of the first and the whole
    // second one.
    ASSERT_TRUE(udpPeer.SendToPort("ab"));
    ASSERT_TRUE(udpPeer.SendToPort("cd"));
    EXPECT_EQ(nextByte(*udp), "a");
    EXPECT_EQ(udp->DiscardInput(), 1);
    ASSERT_TRUE(udpPeer.SendToPort("z"));
    EXPECT_EQ(nextByte(*udp), "z");
}

TEST_F(EthernetPort, ArchiveFormsAndParameters) {
    CCommEthernet client;
    client.SetName("c");
    client.SetTimeout(1500);
    client.Address = ""; // so that loading connects nowhere
    client.Port = 502;
    CArchive store;
    client.Serialize(store);
    // The fixed byte layout is compared in full, so a change in the order or width of a field
    // fails here. The time-out 1500 comes before the address and the port 502 after it.
    const Bytes clientBytes = CBytes().U32(1).Text("c").U32(1500).U32(1).Text("").U32(502);
    EXPECT_EQ(store.TakeBytes(), clientBytes);
    CCommEthernet loadedClient;
    CArchive loadClient(clientBytes);
    loadedClient.Serialize(loadClient);
    EXPECT_EQ(loadedClient.Port, 502u);
    EXPECT_EQ(loadedClient.GetTimeout(), 1500u);

    CCommEthernetUDP udp;
    udp.SetName("u");
    udp.Port = 7;
    CArchive storeUdp;
    udp.Serialize(storeUdp);
    // The time-out was not set, so 1000 is the default. Unlike the TCP client, the UDP form has
    // one more number after the port.
    const Bytes udpBytes = CBytes().U32(1).Text("u").U32(1000).U32(1).Text("").U32(7).U32(1);
    EXPECT_EQ(storeUdp.TakeBytes(), udpBytes);
    CCommEthernetUDP loadedUdp;
    CArchive loadUdp(udpBytes);
    loadedUdp.Serialize(loadUdp);
    EXPECT_EQ(loadedUdp.Port, 7u);

    CCommEServer server;
    server.SetName("s");
    CArchive storeServer;
    server.Serialize(storeServer);
    const Bytes serverBytes = CBytes().U32(1).Text("s").U32(1000).U32(1).Text("").U32(0);
    EXPECT_EQ(storeServer.TakeBytes(), serverBytes);

    double value = 0;
    // Parameter 2 exists for the client and UDP ports but is refused by the server, which returns
    // 0. Parameter 0 of the server gives 1000, its default time-out as archived above.
    for (CCommBase* port : std::initializer_list<CCommBase*>{&client, &udp}) {
        EXPECT_EQ(port->GetPortParameter(2, value), 1);
        EXPECT_EQ(value, 2.0);
    }
    EXPECT_EQ(server.GetPortParameter(2, value), 0);
    EXPECT_EQ(server.GetPortParameter(0, value), 1);
    EXPECT_EQ(value, 1000);

    // new of each class gives a port of that class.
    for (const char* name : {"CCommEthernet", "CCommEthernetUDP", "CCommEServer"}) {
        uint64_t id = 0;
        ASSERT_EQ(NewObjectOfClass(name, id), 1) << name;
        {
            // The reference lives in a block of its own, so that it is gone before the id is
            // released.
            CObjectRef made(id);
            ASSERT_TRUE(made);
            EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, name);
        }
        m_registry.Release(id);
    }
}

TEST_F(EthernetPort, ADocumentWithASerialPortAndAServerReopens) {
    CSocatPair pair(m_dir.Path());
    ASSERT_TRUE(pair.Start());
    // Port 21 of the serial object stands for COM21, which this setting maps to one end of the
    // socat pair.
    SetRegistryString(pair.EndA(), "COM21", "SerialPorts");
    const uint16_t port = FreePort();
    {
        // These pointers stay inside the block because opening the document loads ports anew; the
        // test looks them up again by name afterwards.
        auto* serial = new CCommSerial;
        serial->SetName("Line");
        serial->Port = 21;
        m_doc.GetDataAcquire().GetCommPorts().Add("Line", m_registry.RegisterObject(serial));
        auto* server = new CCommEServer;
        server->SetName("Server");
        server->Port = port;
        m_doc.GetDataAcquire().GetCommPorts().Add("Server", m_registry.RegisterObject(server));
    }
    const std::string path = m_dir.Path() + "ports.ctl";
    std::string error;
    ASSERT_TRUE(m_doc.OnSaveDocument(path, &error)) << error;
    // Nothing below calls InitComm, so loading itself must open the serial port and start the
    // server.
    ASSERT_TRUE(m_doc.OnOpenDocument(path, &error)) << error;

    // Looks the port up by name in the document's list. The raw pointer outlives the local
    // reference, so it relies on the document to keep the port alive.
    auto find = [&](const std::string& name) -> CCommBase* {
        uint64_t id = 0;
        if (!m_doc.GetDataAcquire().GetCommPorts().FindId(name, id)) return nullptr;
        CObjectRef ref(id);
        return dynamic_cast<CCommBase*>(ref.Get());
    };
    CCommBase* serial = find("Line");
    CCommBase* server = find("Server");
    ASSERT_NE(serial, nullptr);
    ASSERT_NE(server, nullptr);
    serial->SetTimeout(kWaitMs);
    server->SetTimeout(kWaitMs);

    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int far = open(pair.EndB().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far, 0);
    ASSERT_EQ(write(far, "line\r", 5), 5);
    close(far);
    std::string out;
    ASSERT_EQ(serial->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "line\r");

    SSocket client(SOCK_STREAM);
    // Uses the number chosen before saving, so it connects only if the port number came back from
    // the file and the server listens on it.
    ASSERT_TRUE(client.Connect(port));
    ASSERT_TRUE(client.Send("tcp\r"));
    ASSERT_EQ(server->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "tcp\r");
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
}

} // namespace
