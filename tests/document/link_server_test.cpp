// The link server over raw loopback sockets: the bytes of a packet, the password
// handshake, the class list, who gets what is sent, encryption, and stopping.
// Every test case runs in a process of its own, so each decides alone whether the
// encryption library is there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/alert_queue.h"
#include "core/debug_trace.h"
#include "core/network_packet.h"
#include "document/command_set_data.h"
#include "document/link_client.h"
#include "document/link_server.h"
#include "document/link_stream.h"
#include "document/password.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "logging/logging.h"
#include "logging/logging_list.h"
#include "platform/install_folder.h"
#include "platform/library.h"
#include "tests/document/link_test_support.h"

using namespace link_test;

namespace {

// Counts its own construction, to show that a refused class is never made.
class CLinkProbe : public CBroadcastable {
    KV_DECLARE_SERIAL(CLinkProbe)

public:
    CLinkProbe() { ++s_made; }
    static inline std::atomic<int> s_made{0};
};
KV_IMPLEMENT_SERIAL(CLinkProbe, CBroadcastable, 1)

std::unique_ptr<CPassword> Password(const std::string& text) {
    auto password = std::make_unique<CPassword>();
    password->SetPassword(text);
    return password;
}

class LinkServerTest : public testing::Test {
protected:
    void StartServer(const std::string& password = "secret") {
        // Like the broadcast engine, the callback greets each new client.
        m_server = std::make_unique<CLinkServer>(
            0, 0,
            [this] {
                if (m_greet) m_server->SendToAll(Marker("hello"), 0);
                m_newClients.Add();
            },
            password);
        ASSERT_TRUE(m_server->WaitListening(kWaitMs));
        WakeMeOnReceive(*m_server);
    }
    // A raw reader connection that has given the password.
    int Authenticated(bool v6 = false) {
        const int fd = RawConnect(m_server->GetReceivePort(), v6);
        SendBytes(fd, PlainPacket(*Password("secret")));
        return fd;
    }
    // A raw client with both connections up whose password the server has taken: an
    // object sent after it has come through.
    bool ConnectBoth(int& reader, int& writer) {
        reader = Authenticated();
        writer = RawConnect(m_server->GetSendPort());
        if (!m_newClients.WaitFor(1)) return false;
        SendBytes(reader, PlainPacket(CBroadcastable()));
        return ReceiveWithin(*m_server) != nullptr;
    }

    CCounter m_newClients;
    std::atomic<bool> m_greet{false};
    std::unique_ptr<CLinkServer> m_server;
};

TEST_F(LinkServerTest, APlainHeartbeatIsEighteenBytesAndThePasswordCrossesShifted) {
    CBroadcastable heartbeat;
    const std::vector<uint8_t> expected = {0x01, 0x00, 0x0E, 0x00, 'C', 'B', 'r', 'o', 'a', 'd', 'c', 'a', 's',
                                           't', 'a', 'b', 'l', 'e'};
    EXPECT_EQ(PlainPacket(heartbeat), expected);

    // What a server writer puts on the wire is the same: the heartbeat and nothing else.
    StartServer();
    int reader = -1;
    int writer = -1;
    ASSERT_TRUE(ConnectBoth(reader, writer));
    m_server->SendToAll(std::make_unique<CBroadcastable>(), 0);
    EXPECT_EQ(RecvBytes(writer, 18), expected);

    CPassword password;
    password.SetPassword("Open Sesame");
    const std::vector<uint8_t> bytes = PlainPacket(password);
    const std::string body(bytes.begin() + 4 + 9, bytes.end());
    ASSERT_EQ(body.size(), 12u); // length byte and eleven shifted codes
    EXPECT_EQ(body[0], 11);
    EXPECT_EQ(body.find("Open"), std::string::npos);
    EXPECT_NE(body.substr(1), "Open Sesame");
    EXPECT_EQ(password.GetPassword(), "Open Sesame");
    ::close(reader);
    ::close(writer);
}

TEST_F(LinkServerTest, TheFirstObjectMustBeTheRightPassword) {
    StartServer();
    struct SCase {
        const char* name;
        std::vector<uint8_t> first;
        bool accepted;
    };
    const SCase cases[] = {
        {"right password", PlainPacket(*Password("secret")), true},
        {"one letter in other case", PlainPacket(*Password("Secret")), false},
        {"longer", PlainPacket(*Password("secret!")), false},
        {"a heartbeat first", PlainPacket(CBroadcastable()), false},
        {"a command first", PlainPacket(CCommandSetData()), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = RawConnect(m_server->GetReceivePort());
        SendBytes(fd, c.first);
        SendBytes(fd, PlainPacket(CBroadcastable()));
        if (c.accepted) {
            auto object = ReceiveWithin(*m_server);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->GetText(), "127.0.0.1");
        } else {
            EXPECT_TRUE(WaitClosed(fd));
        }
        ::close(fd);
    }
    std::unique_ptr<CBroadcastable> none;
    EXPECT_EQ(m_server->Receive(none), 0);
}

TEST_F(LinkServerTest, ObjectsCarryThePeerAddressOverIPv4AndIPv6) {
    StartServer();
    for (bool v6 : {false, true}) {
        const int fd = Authenticated(v6);
        if (fd < 0 && v6) GTEST_SKIP() << "no IPv6 loopback";
        CCommandSetData command;
        SendBytes(fd, PlainPacket(command));
        auto object = ReceiveWithin(*m_server);
        ASSERT_NE(dynamic_cast<CCommandSetData*>(object.get()), nullptr);
        EXPECT_EQ(object->GetText(), v6 ? "::1" : "127.0.0.1");
        ::close(fd);
    }
}

TEST_F(LinkServerTest, ClassesOffTheLinkListCloseTheConnectionBeforeAnythingIsMade) {
    StartServer();
    struct SCase {
        const char* name;
        bool authenticate;
    };
    for (const SCase& c : {SCase{"before the password", false}, SCase{"after the password", true}}) {
        SCOPED_TRACE(c.name);
        const int fd = c.authenticate ? Authenticated() : RawConnect(m_server->GetReceivePort());
        SendBytes(fd, PlainPacket(CLinkProbe()));
        EXPECT_TRUE(WaitClosed(fd));
        ::close(fd);
    }
    // Made twice by the test itself, never by the server.
    EXPECT_EQ(CLinkProbe::s_made.load(), 2);

    // A malformed packet ends only its own connection.
    const int good = Authenticated();
    const int bad = Authenticated();
    SendBytes(bad, {0x01, 0x00, 0x40, 0x00}); // a class name of 64 bytes
    EXPECT_TRUE(WaitClosed(bad));
    SendBytes(good, PlainPacket(CBroadcastable()));
    EXPECT_NE(ReceiveWithin(*m_server), nullptr);
    ::close(good);
    ::close(bad);
}

TEST_F(LinkServerTest, WritersGetObjectsOnlyWhileTheirAddressHasGivenThePassword) {
    StartServer();
    // A send-port connection before any password: the callback has run, but what is sent
    // now is dropped for it.
    const int writer1 = RawConnect(m_server->GetSendPort());
    ASSERT_TRUE(m_newClients.WaitFor(1));
    EXPECT_EQ(m_server->GetWriterCount(), 1);
    EXPECT_EQ(m_server->SendToAll(Marker("dropped"), 0), 0);

    // The password arrives: the waiting writer's client is started again.
    const int reader = Authenticated();
    ASSERT_TRUE(m_newClients.WaitFor(2));
    m_server->SendToAll(Marker("one writer"), 0);
    const auto oneBytes = PlainPacket(*Marker("one writer"));
    EXPECT_EQ(RecvBytes(writer1, oneBytes.size()), oneBytes);

    // A second writer from the same address is served without a password of its own;
    // each gets its copy.
    const int writer2 = RawConnect(m_server->GetSendPort());
    ASSERT_TRUE(m_newClients.WaitFor(3));
    m_server->SendToAll(Marker("two writers"), 1);
    m_server->Flush();
    const auto twoBytes = PlainPacket(*Marker("two writers"));
    EXPECT_EQ(RecvBytes(writer1, twoBytes.size()), twoBytes);
    EXPECT_EQ(RecvBytes(writer2, twoBytes.size()), twoBytes);

    ::close(reader);
    ::close(writer1);
    ::close(writer2);
}

TEST_F(LinkServerTest, AnAddressIsTrustedOnlyWhileItsReaderIsOpen) {
    StartServer();
    int reader = -1;
    int writer = -1;
    ASSERT_TRUE(ConnectBoth(reader, writer));
    EXPECT_EQ(m_server->SendToAll(Marker("trusted"), 0), 1);
    const auto trusted = PlainPacket(*Marker("trusted"));
    EXPECT_EQ(RecvBytes(writer, trusted.size()), trusted);

    // The peer ends its reader connection: by the time the server has closed its side,
    // the writer from that address is served no more.
    ::shutdown(reader, SHUT_WR);
    ASSERT_TRUE(WaitClosed(reader));
    EXPECT_EQ(m_server->SendToAll(Marker("untrusted"), 0), 0);

    // A new reader with the password: the same writer is served again, and what was sent
    // meanwhile never reaches it.
    const int again = Authenticated();
    SendBytes(again, PlainPacket(CBroadcastable()));
    ASSERT_NE(ReceiveWithin(*m_server), nullptr);
    EXPECT_EQ(m_server->SendToAll(Marker("again"), 0), 1);
    const auto next = PlainPacket(*Marker("again"));
    EXPECT_EQ(RecvBytes(writer, next.size()), next);
    ::close(reader);
    ::close(again);
    ::close(writer);
}

TEST_F(LinkServerTest, AClientThatNeverReadsCostsOnlyItsOwnBacklog) {
    m_greet = true;
    StartServer();
    const int reader = Authenticated();
    // Never reads, and its small window leaves the backlog in the server's ring, not in
    // the system's buffers.
    const int stalled = RawConnect(m_server->GetSendPort(), false, 1);
    CLinkClient client("127.0.0.1", m_server->GetSendPort(), m_server->GetReceivePort(), "secret");
    WakeMeOnReceive(client);
    auto hello = ReceiveWithin(client);
    ASSERT_EQ(MarkerWord(hello.get()), "hello");
    DrainAlertQueue();
    const std::string payload(2 * 1024, 'x');
    for (int i = 0; i < 3000; ++i)
        m_server->SendToAll(Marker(payload), 0);
    m_server->SendToAll(Marker("last"), 0);
    bool sawLast = false;
    while (!sawLast) {
        auto object = ReceiveWithin(client);
        ASSERT_NE(object, nullptr);
        sawLast = MarkerWord(object.get()) == "last";
    }
    bool overflowed = false;
    for (const auto& alert : DrainAlertQueue())
        overflowed |= alert.text.find("Link server send") != std::string::npos;
    EXPECT_TRUE(overflowed);
    ::close(stalled);
    ::close(reader);
}

TEST_F(LinkServerTest, DeletingTheServerEndsEveryThreadAndFreesItsPorts) {
    StartServer();
    int reader = -1;
    int writer = -1;
    ASSERT_TRUE(ConnectBoth(reader, writer));
    const uint16_t ports[2] = {m_server->GetReceivePort(), m_server->GetSendPort()};
    DrainAlertQueue();
    m_server.reset();
    EXPECT_TRUE(WaitClosed(reader));
    EXPECT_TRUE(WaitClosed(writer));
    for (uint16_t port : ports) {
        const int again = LinkListen(port);
        EXPECT_GE(again, 0) << port;
        ::close(again);
    }
    EXPECT_TRUE(DrainAlertQueue().empty()); // no thread was abandoned
    ::close(reader);
    ::close(writer);
}

TEST_F(LinkServerTest, ClientsComingAndGoingWhileThreadsSend) {
    StartServer();
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&] {
            while (!stop.load()) {
                m_server->SendToAll(std::make_unique<CBroadcastable>(), 0);
                m_server->Flush();
                std::unique_ptr<CBroadcastable> ignored;
                m_server->Receive(ignored);
            }
        });
    for (int round = 0; round < 20; ++round) {
        const int reader = Authenticated();
        const int writer = RawConnect(m_server->GetSendPort());
        SendBytes(reader, PlainPacket(CBroadcastable()));
        RecvBytes(writer, 18, 1000);
        ::close(writer);
        ::close(reader);
    }
    for (int round = 0; round < 3; ++round) {
        CLinkClient client("127.0.0.1", m_server->GetSendPort(), m_server->GetReceivePort(), "secret");
        WakeMeOnReceive(client);
        EXPECT_NE(ReceiveWithin(client), nullptr);
    }
    stop.store(true);
    for (auto& thread : senders)
        thread.join();
}

TEST_F(LinkServerTest, ABurstOfCommandsArrivesWholeAndInOrder) {
    StartServer();
    constexpr int kBurst = 20000;
    std::vector<uint8_t> burst;
    for (int i = 0; i < kBurst; ++i) {
        CValue value;
        value.SetNumber(i);
        const auto packet = PlainPacket(CCommandSetData("Out", 0, 0, 0, 0, value, 0, 0));
        burst.insert(burst.end(), packet.begin(), packet.end());
    }
    const int fd = Authenticated();
    DrainAlertQueue();
    // Sent at once, and nothing taken until the sender is through (or held back by TCP):
    // the server's queue has far fewer slots than the burst has commands.
    std::mutex lock;
    std::condition_variable done;
    bool sent = false;
    std::thread sender([&] {
        SendBytes(fd, burst);
        std::lock_guard guard(lock);
        sent = true;
        done.notify_all();
    });
    struct SJoin {
        std::thread& thread;
        int fd;
        ~SJoin() {
            ::shutdown(fd, SHUT_RDWR); // a failed check leaves the sender no one to wait for
            thread.join();
            ::close(fd);
        }
    } join{sender, fd};
    {
        std::unique_lock guard(lock);
        done.wait_for(guard, std::chrono::seconds(5), [&] { return sent; });
    }
    int next = 0;
    while (next < kBurst) {
        auto object = ReceiveWithin(*m_server);
        ASSERT_NE(object, nullptr) << "after " << next;
        auto* command = dynamic_cast<CCommandSetData*>(object.get());
        ASSERT_NE(command, nullptr);
        const std::vector<double>& numbers = command->GetValue().Numbers();
        ASSERT_EQ(numbers, std::vector<double>{double(next)}) << "lost or out of order";
        ++next;
    }
    EXPECT_TRUE(DrainAlertQueue().empty()) << "no queue overflowed";
}

TEST_F(LinkServerTest, APeerThatDoesNotGiveItsPasswordInTimeOrInFewBytesIsClosed) {
    StartServer();
    // Connections that never send a byte: each is closed once its time is up, and with it
    // its thread ends.
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i)
        idle.push_back(RawConnect(m_server->GetReceivePort()));
    const auto start = std::chrono::steady_clock::now();
    // A password that announces 4 GB and goes on sending text: closed once the password
    // has taken more bytes than a password ever needs, long before the text ends.
    const int flood = RawConnect(m_server->GetReceivePort());
    std::vector<uint8_t> head = {0x01, 0x00, 0x09, 0x00, 'C', 'P', 'a', 's', 's', 'w', 'o', 'r', 'd',
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::thread flooder([&] {
        SendBytes(flood, head);
        const std::vector<uint8_t> text(1 << 20, 'x');
        for (int i = 0; i < 64; ++i) // until the server closes the connection
            if (::send(flood, text.data(), text.size(), MSG_NOSIGNAL) <= 0) break;
    });
    EXPECT_TRUE(WaitClosed(flood, 5000));
    flooder.join();
    for (int fd : idle) {
        EXPECT_TRUE(WaitClosed(fd, kWaitMs));
        ::close(fd);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLinkHandshakeMs - 1000))
        << "an idle peer has its full time for the password";
    ::close(flood);

    // A client that gives its password at once is served as before.
    int reader = -1;
    int writer = -1;
    EXPECT_TRUE(ConnectBoth(reader, writer));
    ::close(reader);
    ::close(writer);
}

// A consumer that takes objects until the queue is empty and then sleeps is woken for
// whatever arrives next, however the producer's pushes and its own takes interleave. The
// producer sends small bursts, each once the last is taken, so that the consumer often
// catches up just as a push lands: every sleep must end in a wake-up, never in the time
// running out.
TEST(LinkReceiveQueueTest, AConsumerThatCaughtUpIsWokenByTheNextArrival) {
    constexpr int kBursts = 10000;
    constexpr int kBurst = 4;
    CLinkReceiveQueue queue("test");
    queue.SetSubscriber(&NothingApc, CurrentThreadRecord(), 1);
    std::atomic<int> taken{0};
    std::thread producer([&] {
        for (int burst = 0; burst < kBursts; ++burst) {
            for (int i = 0; i < kBurst; ++i)
                if (!queue.Push(std::make_unique<CBroadcastable>())) return;
            const int sent = (burst + 1) * kBurst;
            for (int seen = taken.load(); seen < sent; seen = taken.load())
                taken.wait(seen);
        }
    });
    while (taken.load() < kBursts * kBurst) {
        std::unique_ptr<CBroadcastable> object;
        if (queue.Pop(object)) {
            taken.fetch_add(1);
            taken.notify_one();
            continue;
        }
        if (SleepAlertable(kWaitMs) != kWaitIoCompletion) {
            ADD_FAILURE() << "no wake-up after " << taken.load() << " objects";
            break;
        }
    }
    queue.Stop();
    taken.store(kBursts * kBurst);
    taken.notify_one();
    producer.join();
    queue.Clear();
}

// Each packet is a whole archive on both ends: an object that crossed before is not
// referred to by a later packet, even when a later object stands at its address.
TEST(LinkStreamTest, EachPacketStartsAFreshObjectMap) {
    CLoggingList list;
    ASSERT_TRUE(list.AddSet("Log"));
    for (const char* call : {"AddChannel(\"In\")", "AddChannel(\"Out\")"}) {
        CChannelSpecifier spec;
        spec.SetText(call);
        CValue result;
        std::string error;
        list.FindSet("Log")->GetMember(spec, result, error);
    }
    ASSERT_EQ(list.FindSet("Log")->GetChannels().size(), 2u);
    const std::vector<uint8_t> one = PlainPacket(list);

    // Two loopback connections: the writer's bytes are read raw, then fed to a reader.
    const auto pair = [](int& a, int& b) {
        const int listener = LinkListen(0);
        std::thread acceptor([&] { b = ::accept(listener, nullptr, nullptr); });
        a = LinkConnect("127.0.0.1", LinkLocalPort(listener), -1);
        acceptor.join();
        ::close(listener);
    };
    int out = -1, rawIn = -1, rawOut = -1, in = -1;
    pair(out, rawIn);
    pair(rawOut, in);
    CLinkStream writer(out, CArchive::store);
    CLinkStream reader(in, CArchive::load);

    // The same list twice: its entries stand at the same addresses both times.
    writer.WritePacket(list, "");
    writer.WritePacket(list, "");
    writer.Flush();
    std::vector<uint8_t> twice = one;
    twice.insert(twice.end(), one.begin(), one.end());
    const std::vector<uint8_t> wire = RecvBytes(rawIn, twice.size());
    EXPECT_EQ(wire, twice);

    SendBytes(rawOut, twice);
    for (int packet = 0; packet < 2; ++packet) {
        std::unique_ptr<CBroadcastable> object;
        bool read = false;
        ASSERT_NO_THROW(read = reader.ReadObject("", object, "")) << "packet " << packet;
        ASSERT_TRUE(read);
        auto* received = dynamic_cast<CLoggingList*>(object.get());
        ASSERT_NE(received, nullptr);
        ASSERT_NE(received->FindSet("Log"), nullptr);
        EXPECT_EQ(received->FindSet("Log")->GetChannels().size(), 2u);
    }
    ::close(rawIn);
    ::close(rawOut);
}

// --- With the encryption library ---------------------------------------------------------

class EncryptedLinkTest : public LinkServerTest {
protected:
    void SetUp() override {
        // The library is probed once per process and the packet counter is the process's
        // own, so these cases hold only as the one case of their process (as CTest runs
        // them). Among other cases they would leave every later link of the process
        // encrypting, which the programs those cases start, without the library, cannot read.
        if (testing::UnitTest::GetInstance()->test_to_run_count() != 1)
            GTEST_SKIP() << "runs only as the one case of its process";
        // A copy under another name moved into place: an earlier test of this process may
        // have the library mapped, and writing over that file would change its code in place.
        const std::string target = GetInstallationFolder() + "SocketE.so";
        std::filesystem::copy_file(KV_SOCKETE_FIXTURE, target + ".new",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(target + ".new", target);
        m_library = CNamedLibrary::Load("SocketE.dll");
        ASSERT_NE(m_library, nullptr);
        SetDebugTraceSink([this](std::string_view text) {
            std::lock_guard lock(m_debugLock);
            m_debug += text;
        });
    }
    void TearDown() override { SetDebugTraceSink(nullptr); }

    uint32_t CipherSize(uint32_t n) const { return m_library->Function<SocketECipherSize>("CS")(n); }

    // An encrypted packet built by hand, with the number chosen by the test.
    std::vector<uint8_t> Packet(double number, const CBroadcastable& object, const std::string& key = "secret") {
        CArchive plain;
        plain << number;
        for (uint32_t word : kNetworkPacketCheckWords)
            plain << word;
        const CBroadcastable* p = &object;
        SerializeDynamicObject(plain, p);
        plain << number;
        std::vector<uint8_t> bytes = plain.TakeBytes();
        const auto size = static_cast<uint32_t>(bytes.size());
        const uint32_t cipher = CipherSize(size);
        bytes.resize(cipher);
        m_library->Function<SocketEEncrypt>("En")(bytes.data(), size, key.data(), static_cast<uint32_t>(key.size()));
        CArchive packet;
        packet << cipher << size;
        packet.Write(bytes.data(), bytes.size());
        return packet.TakeBytes();
    }
    int AuthenticatedEncrypted() {
        const int fd = RawConnect(m_server->GetReceivePort());
        SendBytes(fd, Packet(5, *Password("secret")));
        return fd;
    }
    std::string Debug() {
        std::lock_guard lock(m_debugLock);
        return m_debug;
    }

    std::shared_ptr<CNamedLibrary> m_library;
    std::mutex m_debugLock;
    std::string m_debug;
};

TEST_F(EncryptedLinkTest, TheFirstPacketOfAProcessCarriesNumberOne) {
    StartServer();
    const int reader = AuthenticatedEncrypted();
    SendBytes(reader, Packet(6, CBroadcastable()));
    ASSERT_NE(ReceiveWithin(*m_server), nullptr);
    const int writer = RawConnect(m_server->GetSendPort());
    ASSERT_TRUE(m_newClients.WaitFor(1));
    m_server->SendToAll(std::make_unique<CBroadcastable>(), 0);
    std::vector<uint8_t> header = RecvBytes(writer, 8);
    ASSERT_EQ(header.size(), 8u);
    uint32_t cipher = 0;
    uint32_t size = 0;
    std::memcpy(&cipher, header.data(), 4);
    std::memcpy(&size, header.data() + 4, 4);
    std::vector<uint8_t> bytes = RecvBytes(writer, cipher);
    ASSERT_EQ(bytes.size(), cipher);
    ASSERT_NE(m_library->Function<SocketEDecrypt>("De")(bytes.data(), cipher, "secret", 6), 0);
    double number = 0;
    std::memcpy(&number, bytes.data(), 8);
    EXPECT_EQ(number, 1);
    ::close(reader);
    ::close(writer);
}

TEST_F(EncryptedLinkTest, AReplayIsRefusedAndAnEqualNumberAccepted) {
    StartServer();
    const int fd = AuthenticatedEncrypted();
    SendBytes(fd, Packet(7, CBroadcastable()));
    SendBytes(fd, Packet(7, CBroadcastable()));
    EXPECT_NE(ReceiveWithin(*m_server), nullptr);
    EXPECT_NE(ReceiveWithin(*m_server), nullptr);
    SendBytes(fd, Packet(6, CBroadcastable()));
    EXPECT_TRUE(WaitClosed(fd));
    EXPECT_EQ(Debug(), "Invalid Packet\n");
    std::unique_ptr<CBroadcastable> none;
    EXPECT_EQ(m_server->Receive(none), 0);
    ::close(fd);
}

TEST_F(EncryptedLinkTest, HeadersOutOfBoundsAreRefusedBeforeTheCipherText) {
    StartServer();
    const uint32_t overhead = CipherSize(0);
    struct SCase {
        uint32_t cipher;
        uint32_t plain;
    };
    for (const SCase c : {SCase{0, 0}, SCase{1048577, 1048561}, SCase{41, 42}, SCase{100 + overhead + 2, 100}}) {
        SCOPED_TRACE(c.cipher);
        const int fd = RawConnect(m_server->GetReceivePort());
        CArchive header;
        header << c.cipher << c.plain;
        SendBytes(fd, header.TakeBytes());
        EXPECT_TRUE(WaitClosed(fd));
        ::close(fd);
    }
    // One byte more than the library's growth is taken: the packet does not decrypt and
    // is dropped, and the connection reads on.
    const int fd = RawConnect(m_server->GetReceivePort());
    CArchive header;
    header << uint32_t{100 + overhead + 1} << uint32_t{100};
    std::vector<uint8_t> bytes = header.TakeBytes();
    bytes.resize(bytes.size() + 100 + overhead + 1, 0x5A);
    SendBytes(fd, bytes);
    SendBytes(fd, Packet(5, *Password("secret")));
    SendBytes(fd, Packet(6, CBroadcastable()));
    EXPECT_NE(ReceiveWithin(*m_server), nullptr);
    bool failed = false;
    for (const auto& alert : DrainAlertQueue())
        failed |= alert.text == "Failed to decrypt packet";
    EXPECT_TRUE(failed);
    ::close(fd);
}

TEST_F(EncryptedLinkTest, DifferentPasswordsFailInTheCipherNotInTheComparison) {
    StartServer("alpha");
    DrainAlertQueue();
    const int fd = RawConnect(m_server->GetReceivePort());
    SendBytes(fd, Packet(5, *Password("alpha"), "beta")); // right password, wrong key
    EXPECT_TRUE(WaitClosed(fd));
    bool cipher = false;
    for (const auto& alert : DrainAlertQueue())
        cipher |= alert.text == "Invalid network packet" || alert.text == "Failed to decrypt packet";
    EXPECT_TRUE(cipher);
    ::close(fd);
}

} // namespace
