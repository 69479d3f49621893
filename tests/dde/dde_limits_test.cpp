// What clients can make the server hold: how many connect, how much unread output they
// leave, and a listener out of descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "platform/dde_protocol.h"
#include "tests/dde/dde_fixture.h"

namespace dde_limits {

// Connects a client socket made before; false when it cannot be.
bool ConnectSocket(int fd, const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A client socket of this process, connected without waiting; -1 when it cannot be.
int Connect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (!ConnectSocket(fd, path)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends the message whole, running the event loop while the socket is full (the server
// reads on this thread).
void Send(int fd, const SDdeMessage& message) {
    std::string frame;
    ASSERT_TRUE(EncodeDdeMessage(frame, message));
    size_t at = 0;
    QSocketNotifier writable(fd, QSocketNotifier::Write);
    EXPECT_TRUE(WaitUntil([&] {
        for (ssize_t n; at < frame.size() &&
                        (n = send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT)) > 0;)
            at += static_cast<size_t>(n);
        return at == frame.size();
    }));
}

// Reads what waits without blocking; true once the server has closed the connection.
bool Closed(int fd, std::string* into = nullptr) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EINTR;
        if (into) into->append(buffer, static_cast<size_t>(n));
    }
}

// The Status messages read from a client so far.
size_t Statuses(const std::string& received) {
    size_t count = 0, at = 0, used = 0;
    SDdeMessage message;
    while (DecodeDdeMessage(std::string_view(received).substr(at), message, used) == EDdeDecode::Message) {
        count += message.kind == EDdeMessage::Status;
        at += used;
    }
    return count;
}

// Runs the event loop, woken by the clients' sockets too, until the condition holds.
bool WaitOnClients(const std::vector<int>& fds, const std::function<bool()>& condition) {
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (int fd : fds) notifiers.push_back(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read));
    return WaitUntil(condition);
}

SDdeMessage ItemMessage(EDdeMessage kind, std::string_view item, std::string_view data = {}) {
    SDdeMessage message;
    message.kind = kind;
    message.format = kDdeTextFormat;
    message.topic = "Data";
    message.item = item;
    message.data = data;
    return message;
}

using DdeLimitsTest = DdeTest;

TEST_F(DdeLimitsTest, ClientsPastTheBoundCloseTheLongestSilentAndTheOthersAreServed) {
    Publish("Temp", 1.5, 1000.25);
    std::vector<int> clients;
    for (size_t i = 0; i < CDDEServer::kMaxClients + 5; ++i) {
        clients.push_back(Connect(SocketPath()));
        ASSERT_GE(clients.back(), 0);
        // The listener's backlog is short: let the server take them as they come.
        QCoreApplication::processEvents();
    }
    const std::vector<int> first(clients.begin(), clients.begin() + 5);
    EXPECT_TRUE(WaitOnClients(first, [&] {
        for (int fd : first)
            if (!Closed(fd)) return false;
        return true;
    }));
    // The first one kept and the last one still hold a conversation.
    for (int fd : {clients[5], clients.back()}) {
        Send(fd, ItemMessage(EDdeMessage::Connect, {}));
        std::string received;
        EXPECT_TRUE(WaitOnClients({fd}, [&] { return Closed(fd, &received) || Statuses(received) == 1; }));
        EXPECT_EQ(Statuses(received), 1u);
    }
    for (int fd : clients) close(fd);
}

// The messages of a stream, decoded.
std::vector<SDdeMessage> Messages(const std::string& received) {
    std::vector<SDdeMessage> messages;
    size_t at = 0, used = 0;
    SDdeMessage message;
    while (DecodeDdeMessage(std::string_view(received).substr(at), message, used) == EDdeDecode::Message) {
        messages.push_back(message);
        at += used;
    }
    return messages;
}

TEST_F(DdeLimitsTest, LargeHotLinkValuesReachEveryClientWholeAndInOrder) {
    Publish("Wave", 1, 1000);
    // The poker hot-links the item too: its answers and the shared frames interleave.
    std::vector<int> clients;
    std::vector<std::string> received(3);
    for (size_t i = 0; i < received.size(); ++i) {
        const int fd = Connect(SocketPath());
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
        Send(fd, ItemMessage(EDdeMessage::Connect, {}));
        Send(fd, ItemMessage(EDdeMessage::AdviseStart, "Wave"));
        ASSERT_TRUE(WaitOnClients({fd}, [&] { return Closed(fd, &received[i]) || Statuses(received[i]) == 2; }));
    }
    const int poker = clients.front();
    const std::vector<std::string> values = {std::string(300000, 'a'), std::string(200000, 'b'), "small",
                                             std::string(kDdeMaxMessage - 64, 'c')};
    for (const std::string& value : values) Send(poker, ItemMessage(EDdeMessage::Poke, "Wave", value));

    const size_t pokerMessages = 2 + 2 * values.size(), watcherMessages = 2 + values.size();
    ASSERT_TRUE(WaitOnClients(clients, [&] {
        for (size_t i = 0; i < clients.size(); ++i)
            if (Closed(clients[i], &received[i]) ||
                Messages(received[i]).size() < (i == 0 ? pokerMessages : watcherMessages))
                return false;
        return true;
    }));
    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<SDdeMessage> messages = Messages(received[i]);
        ASSERT_EQ(messages.size(), i == 0 ? pokerMessages : watcherMessages);
        size_t at = 2;
        for (const std::string& value : values) {
            EXPECT_EQ(messages[at].kind, EDdeMessage::AdviseData);
            EXPECT_EQ(messages[at].data, value + '\0');
            ++at;
            if (i == 0) {
                EXPECT_EQ(messages[at].kind, EDdeMessage::Status);
                EXPECT_EQ(messages[at].answered, EDdeMessage::Poke);
                EXPECT_TRUE(messages[at].accepted);
                ++at;
            }
        }
    }
    for (int fd : clients) close(fd);
}

TEST_F(DdeLimitsTest, UnreadOutputOfAllClientsTogetherIsBounded) {
    Publish("Wave", 1, 1000);
    const int poker = Connect(SocketPath());
    ASSERT_GE(poker, 0);
    Send(poker, ItemMessage(EDdeMessage::Connect, {}));
    const std::string big(kDdeMaxMessage - 64, 'w');
    Send(poker, ItemMessage(EDdeMessage::Poke, "Wave", big));
    std::string answers;
    ASSERT_TRUE(WaitOnClients({poker}, [&] { return Closed(poker, &answers) || Statuses(answers) == 2; }));

    // Forty clients each ask for the 1 MB item three times and never read: 3 MB behind
    // each, below a client's own bound, 120 MB together.
    std::vector<int> readers;
    for (int i = 0; i < 40; ++i) {
        readers.push_back(Connect(SocketPath()));
        ASSERT_GE(readers.back(), 0);
        Send(readers.back(), ItemMessage(EDdeMessage::Connect, {}));
        for (int j = 0; j < 3; ++j) Send(readers.back(), ItemMessage(EDdeMessage::Request, "Wave"));
        QCoreApplication::processEvents();
    }
    // Those furthest behind go until the rest fit: each one kept is at least 2 MB behind
    // (a socket holds less than 1 MB).
    const size_t most = 1 + CDDEServer::kMaxTotalOutput / (2 * big.size());
    EXPECT_TRUE(WaitUntil([&] { return m_publisher->Server().GetConversations().size() <= most; }));
    Send(poker, ItemMessage(EDdeMessage::Request, "Temp"));
    EXPECT_TRUE(WaitOnClients({poker}, [&] { return Closed(poker, &answers) || Statuses(answers) == 3; }));
    EXPECT_EQ(Statuses(answers), 3u) << "a client that reads is served";
    for (int fd : readers) close(fd);
    close(poker);
}

// Sends the bytes from this thread without running the event loop, waiting within a
// bound for the socket to take each part; how many bytes went.
size_t SendWithoutEvents(int fd, std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        pollfd room {fd, POLLOUT, 0};
        if (poll(&room, 1, 20000) <= 0) break;
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (n > 0) at += static_cast<size_t>(n);
    }
    return at;
}

// Bytes this client sent that the server has not read yet.
int Unread(int fd) {
    int pending = -1;
    return ioctl(fd, SIOCOUTQ, &pending) == 0 ? pending : -1;
}

// Reads a client's messages on a thread of its own as soon as the server sends them, so
// the client keeps up however the GUI thread's turns fall; each read wakes the event loop.
// It closes the descriptor when it ends.
class CClientReader {
public:
    explicit CClientReader(int fd) : m_fd(fd) {
        if (pipe2(m_stop, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        m_thread = std::thread([this] { Run(); });
    }
    ~CClientReader() {
        Stop();
        close(m_fd);
        close(m_stop[0]);
        close(m_stop[1]);
    }
    CClientReader(const CClientReader&) = delete;
    CClientReader& operator=(const CClientReader&) = delete;

    // Whether the server closed the connection (or sent what is no message).
    bool Closed() const {
        std::lock_guard lock(m_lock);
        return m_closed;
    }
    // The messages read whole so far, and the Status messages among them.
    size_t Count() const {
        std::lock_guard lock(m_lock);
        return m_count;
    }
    size_t Statuses() const {
        std::lock_guard lock(m_lock);
        return m_statuses;
    }
    // Waits until `count` messages are in or the connection closed, within a bound; whether
    // they are in.
    bool WaitForCount(size_t count) const {
        std::unique_lock lock(m_lock);
        m_arrived.wait_for(lock, std::chrono::seconds(20), [&] { return m_count >= count || m_closed; });
        return m_count >= count;
    }
    // Stops reading; the bytes read stay, whole, for the caller to decode.
    const std::string& Stop() {
        if (m_thread.joinable()) {
            const char stop = 0;
            while (write(m_stop[1], &stop, 1) < 0 && errno == EINTR) {
            }
            m_thread.join();
        }
        return m_bytes;
    }

private:
    void Run() {
        std::vector<char> buffer(1 << 16);
        for (bool open = true; open;) {
            pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (waits[1].revents != 0) return;
            const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            {
                std::lock_guard lock(m_lock);
                if (n <= 0) {
                    m_closed = true;
                    open = false;
                } else {
                    m_bytes.append(buffer.data(), static_cast<size_t>(n));
                    // Counts what is whole; the messages' views point into the bytes, which
                    // grow, so they are decoded again once reading has stopped.
                    SDdeMessage message;
                    size_t used = 0;
                    EDdeDecode decoded;
                    while ((decoded = DecodeDdeMessage(std::string_view(m_bytes).substr(m_decoded), message,
                                                       used)) == EDdeDecode::Message) {
                        ++m_count;
                        m_statuses += message.kind == EDdeMessage::Status;
                        m_decoded += used;
                    }
                    if (decoded == EDdeDecode::Bad) m_closed = true, open = false;
                }
            }
            m_arrived.notify_all();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        }
    }

    const int m_fd;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_arrived;
    std::string m_bytes;
    size_t m_decoded = 0;
    size_t m_count = 0;
    size_t m_statuses = 0;
    bool m_closed = false;
    std::thread m_thread;
};

TEST_F(DdeLimitsTest, LargePokesAreReadOffTheGuiThreadAndLandInOrder) {
    Publish("Wave", 1, 1000);
    const int watcher = Connect(SocketPath()), poker = Connect(SocketPath());
    ASSERT_GE(watcher, 0);
    ASSERT_GE(poker, 0);
    // The watcher takes every value as it comes: the server drops a client whose unread
    // output passes its bound, and these values pass it twice over.
    CClientReader watched(watcher);
    std::string answers;
    Send(watcher, ItemMessage(EDdeMessage::Connect, {}));
    Send(watcher, ItemMessage(EDdeMessage::AdviseStart, "Wave"));
    Send(poker, ItemMessage(EDdeMessage::Connect, {}));
    ASSERT_TRUE(WaitOnClients({poker}, [&] {
        return watched.Closed() || Closed(poker, &answers) ||
               (watched.Statuses() == 2 && Statuses(answers) == 1);
    }));
    ASSERT_EQ(watched.Count(), 2u);

    // The server sees a 1 MB poke begin; the rest of it is then sent while the GUI thread
    // runs no events at all, far more than the socket holds.
    std::string frame;
    ASSERT_TRUE(EncodeDdeMessage(frame, ItemMessage(EDdeMessage::Poke, "Wave", std::string(kDdeMaxMessage - 64, 'x'))));
    const size_t begun = 16 << 10;
    ASSERT_EQ(SendWithoutEvents(poker, std::string_view(frame).substr(0, begun)), begun);
    ASSERT_TRUE(WaitOnClients({poker}, [&] { return Unread(poker) == 0; }));
    EXPECT_EQ(SendWithoutEvents(poker, std::string_view(frame).substr(begun)), frame.size() - begun)
        << "the poke's bytes waited for the GUI thread";

    // Twenty more from a thread of their own, each a value of its own, while a timer of
    // the GUI thread counts its turns. Each goes once the watcher has the one before: the
    // server sends a client its output only as fast as its own turns allow, and drops one
    // that falls too far behind, which twenty values sent at once could pass.
    std::vector<std::string> values(1, std::string(kDdeMaxMessage - 64, 'x'));
    for (char c = 'a'; values.size() <= 20; ++c) values.push_back(std::string(kDdeMaxMessage - 64 - values.size(), c));
    std::atomic<bool> sent{false};
    std::thread pokes([&] {
        bool whole = true;
        for (size_t i = 1; i < values.size() && whole; ++i) {
            whole = watched.WaitForCount(2 + i);
            std::string next;
            EncodeDdeMessage(next, ItemMessage(EDdeMessage::Poke, "Wave", values[i]));
            whole = whole && SendWithoutEvents(poker, next) == next.size();
        }
        sent = whole;
    });
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(0);
    const bool landed = WaitOnClients({poker}, [&] {
        return watched.Closed() || Closed(poker, &answers) ||
               (Statuses(answers) == 1 + values.size() && watched.Count() == 2 + values.size());
    });
    ticker.stop();
    pokes.join();
    EXPECT_TRUE(sent);
    ASSERT_TRUE(landed);
    EXPECT_FALSE(watched.Closed());
    EXPECT_GE(turns, static_cast<int>(values.size())) << "the event loop turned less than once a poke";
    const std::vector<SDdeMessage> messages = Messages(watched.Stop());
    ASSERT_EQ(messages.size(), 2 + values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(messages[2 + i].kind, EDdeMessage::AdviseData);
        EXPECT_TRUE(messages[2 + i].data == values[i] + '\0') << i;
    }
    for (const SDdeMessage& answer : Messages(answers)) EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(m_publisher->DataItem("Wave")->GetData(), values.back());
    close(poker);
}

// The highest descriptor open in this process.
int HighestDescriptor() {
    int highest = 2;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder)) highest = std::max(highest, std::atoi(entry->d_name));
        closedir(folder);
    }
    return highest;
}

TEST_F(DdeLimitsTest, AListenerOutOfDescriptorsClosesWhatWaitsInsteadOfSpinning) {
    Publish("Temp", 1.5, 1000.25);
    const std::string path = SocketPath();
    const int any = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(any, 0);
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(HighestDescriptor() + 32);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Every descriptor taken but one, which the client takes.
    std::vector<int> filler;
    for (int fd; (fd = dup(any)) >= 0;) filler.push_back(fd);
    if (!filler.empty()) {
        close(filler.back());
        filler.pop_back();
    }
    const int client = Connect(path);

    // The server cannot take the connection as it is; it closes it, and the loop goes
    // quiet (a listener that stays readable would wake it again and again).
    bool closed = client >= 0 && WaitOnClients({client}, [&] { return Closed(client); });
    for (int fd : filler) close(fd);
    close(any);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_GE(client, 0);
    EXPECT_TRUE(closed);
    close(client);

    // With descriptors again, clients are served as before.
    CDdeTool tool;
    EXPECT_EQ(tool.Ask("connect Data"), "accepted");
}

TEST_F(DdeLimitsTest, HalfMessagesAreDroppedInTimeAndSilentClientsMakeRoom) {
    Publish("Temp", 1.5, 1000.25);
    m_publisher->Server().SetMessageDeadline(std::chrono::milliseconds(300));
    const int linked = Connect(SocketPath());
    ASSERT_GE(linked, 0);
    std::string advised;
    Send(linked, ItemMessage(EDdeMessage::Connect, {}));
    Send(linked, ItemMessage(EDdeMessage::AdviseStart, "Temp"));
    ASSERT_TRUE(WaitOnClients({linked}, [&] { return Closed(linked, &advised) || Statuses(advised) == 2; }));

    // Clients that stop within a message: a small one, and one long enough for the reader
    // thread.
    std::string small, large;
    ASSERT_TRUE(EncodeDdeMessage(small, ItemMessage(EDdeMessage::Poke, "Temp", "7")));
    ASSERT_TRUE(EncodeDdeMessage(
        large, ItemMessage(EDdeMessage::Poke, "Temp", std::string(kDdeMaxMessage - 64, 'x'))));
    const int halfSmall = Connect(SocketPath()), halfLarge = Connect(SocketPath());
    ASSERT_GE(halfSmall, 0);
    ASSERT_GE(halfLarge, 0);
    ASSERT_EQ(SendWithoutEvents(halfSmall, std::string_view(small).substr(0, small.size() - 1)),
              small.size() - 1);
    ASSERT_EQ(SendWithoutEvents(halfLarge, std::string_view(large).substr(0, 16 << 10)), size_t(16) << 10);
    EXPECT_TRUE(
        WaitOnClients({halfSmall, halfLarge}, [&] { return Closed(halfSmall) && Closed(halfLarge); }));
    close(halfSmall);
    close(halfLarge);

    // Every place taken, the rest by clients that say nothing: a newcomer is served, the
    // one silent longest goes, and the client with a hot link stays.
    std::vector<int> silent;
    for (size_t i = 1; i < CDDEServer::kMaxClients; ++i) {
        silent.push_back(Connect(SocketPath()));
        ASSERT_GE(silent.back(), 0);
        QCoreApplication::processEvents();
    }
    for (int round = 0; round < 3; ++round) {
        const int newcomer = Connect(SocketPath());
        ASSERT_GE(newcomer, 0);
        Send(newcomer, ItemMessage(EDdeMessage::Connect, {}));
        std::string answers;
        EXPECT_TRUE(
            WaitOnClients({newcomer}, [&] { return Closed(newcomer, &answers) || Statuses(answers) == 1; }));
        EXPECT_EQ(Statuses(answers), 1u) << round;
        EXPECT_TRUE(WaitOnClients({silent[round]}, [&] { return Closed(silent[round]); })) << round;
        silent.push_back(newcomer);
    }
    Publish("Temp", 2.5, 1001);
    EXPECT_TRUE(
        WaitOnClients({linked}, [&] { return Closed(linked, &advised) || Messages(advised).size() == 3; }));
    ASSERT_EQ(Messages(advised).size(), 3u);
    EXPECT_EQ(Messages(advised)[2].data, std::string("2.5", 4));
    for (int fd : silent)
        close(fd);
    close(linked);
}

TEST_F(DdeLimitsTest, AListenerThatLosesItsSpareDescriptorSaysSoAndTakesItAgain) {
    Publish("Temp", 1.5, 1000.25);
    const std::string path = SocketPath();
    DrainAlertQueue();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // No descriptor can be had at all, not even in the spare's place (as when another
    // thread takes the slot the spare freed): the client waits, and an alert says so.
    const int waiting = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(waiting, 0);
    rlimit none = saved;
    none.rlim_cur = 3;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool connected = ConnectSocket(waiting, path);
    std::vector<SAlertEntry> alerts;
    const bool alerted =
        connected && WaitUntil(
                         [&] {
                             for (SAlertEntry& alert : DrainAlertQueue())
                                 alerts.push_back(alert);
                             return std::any_of(alerts.begin(), alerts.end(), [&](const SAlertEntry& alert) {
                                 return alert.text.find(path) != std::string::npos;
                             });
                         },
                         std::chrono::seconds(5));
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(connected);
    EXPECT_TRUE(alerted);

    // With descriptors again, the client that waited is served.
    Send(waiting, ItemMessage(EDdeMessage::Connect, {}));
    std::string answers;
    EXPECT_TRUE(
        WaitOnClients({waiting}, [&] { return Closed(waiting, &answers) || Statuses(answers) == 1; }));
    EXPECT_EQ(Statuses(answers), 1u);
    close(waiting);

    // Out of descriptors once more, the spare is there again: what waits is closed.
    const int any = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(any, 0);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(HighestDescriptor() + 32);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = dup(any)) >= 0;)
        filler.push_back(fd);
    if (!filler.empty()) {
        close(filler.back());
        filler.pop_back();
    }
    const int client = Connect(path);
    const bool closed = client >= 0 && WaitOnClients({client}, [&] { return Closed(client); });
    for (int fd : filler)
        close(fd);
    close(any);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_GE(client, 0);
    EXPECT_TRUE(closed);
    close(client);
}

// Waits, at most for a bound, until the server has closed `count` of the clients; how many
// it closed. What waits for them stays unread (reading it would take their updates). A
// connection whose message the reader thread was reading closes once that thread lets go.
size_t WaitUntilHungUp(const std::vector<int>& fds, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        std::vector<pollfd> waits;
        for (int fd : fds) waits.push_back({fd, POLLRDHUP, 0});
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        poll(waits.data(), waits.size(), 0);
        const size_t hungUp = std::count_if(waits.begin(), waits.end(), [](const pollfd& wait) {
            return (wait.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
        });
        if (hungUp >= count || left.count() <= 0) return hungUp;
        // Those still open, woken by the first to close.
        std::vector<pollfd> open;
        for (const pollfd& wait : waits)
            if (!(wait.revents & (POLLHUP | POLLRDHUP | POLLERR))) open.push_back({wait.fd, POLLRDHUP, 0});
        poll(open.data(), open.size(), static_cast<int>(left.count()));
    }
}

// Connects a newcomer and opens a conversation; whether it was answered. Room is made for
// it as it is taken, before its answer.
bool NewcomerServed(const std::string& path, std::vector<int>& kept) {
    const int newcomer = Connect(path);
    if (newcomer < 0) return false;
    kept.push_back(newcomer);
    Send(newcomer, ItemMessage(EDdeMessage::Connect, {}));
    std::string answers;
    WaitOnClients({newcomer}, [&] { return Closed(newcomer, &answers) || Statuses(answers) == 1; });
    return Statuses(answers) == 1;
}

TEST_F(DdeLimitsTest, ClientsStoppedWithinALargeMessageMakeRoomLikeSilentOnes) {
    Publish("Temp", 1.5, 1000.25);
    m_publisher->Server().SetMessageDeadline(std::chrono::seconds(60)); // no message is overdue here
    // Every place is taken by clients that sent the first 60 KB of a 1 MB poke and
    // stopped: the server reads each start at once and leaves the rest to the reader
    // thread.
    std::string large;
    ASSERT_TRUE(EncodeDdeMessage(
        large, ItemMessage(EDdeMessage::Poke, "Temp", std::string(kDdeMaxMessage - 64, 'x'))));
    const std::string_view begun = std::string_view(large).substr(0, 60 << 10);
    std::vector<int> stalled;
    for (size_t i = 0; i < CDDEServer::kMaxClients; ++i) {
        stalled.push_back(Connect(SocketPath()));
        ASSERT_GE(stalled.back(), 0);
        QCoreApplication::processEvents();
        ASSERT_EQ(SendWithoutEvents(stalled.back(), begun), begun.size());
    }
    ASSERT_TRUE(WaitOnClients(stalled, [&] {
        return std::all_of(stalled.begin(), stalled.end(), [](int fd) { return Unread(fd) == 0; });
    }));

    // Each newcomer is served, and one of the stalled clients goes for it.
    std::vector<int> newcomers;
    for (size_t round = 1; round <= 3; ++round) {
        EXPECT_TRUE(NewcomerServed(SocketPath(), newcomers)) << round;
        EXPECT_EQ(WaitUntilHungUp(stalled, round), round);
    }
    EXPECT_EQ(WaitUntilHungUp(newcomers, 0), 0u) << "newcomers spoke after the stalled clients";
    for (int fd : newcomers)
        close(fd);
    for (int fd : stalled)
        close(fd);
}

TEST_F(DdeLimitsTest, HotLinkedClientsThatStallMakeRoomLikeSilentOnesAndOnesThatReadStay) {
    Publish("Temp", 1.5, 1000.25);
    CDDEServer& server = m_publisher->Server();
    server.SetStallGrace(std::chrono::seconds(60));
    server.SetMessageDeadline(std::chrono::seconds(60)); // the message begun is not dropped for lateness
    // Every place is taken by clients with a hot link: one reads every update as it comes,
    // one reads them too but stops within a message of its own, and the others read
    // nothing after opening their links.
    std::vector<int> pair;
    for (int i = 0; i < 2; ++i) {
        pair.push_back(Connect(SocketPath()));
        ASSERT_GE(pair.back(), 0);
    }
    CClientReader reading(pair[0]), halfway(pair[1]);
    std::vector<int> stuck;
    for (size_t i = 0; i < CDDEServer::kMaxClients; ++i) {
        const int fd = i < 2 ? pair[i] : Connect(SocketPath());
        ASSERT_GE(fd, 0);
        if (i >= 2) stuck.push_back(fd);
        Send(fd, ItemMessage(EDdeMessage::Connect, {}));
        Send(fd, ItemMessage(EDdeMessage::AdviseStart, "Temp"));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitUntil([&] {
        const CDDEConvList& conversations = server.GetConversations();
        return conversations.size() == CDDEServer::kMaxClients &&
               std::all_of(conversations.begin(), conversations.end(),
                           [](CDDEConv* conv) { return conv->Links().size() == 1; });
    }));
    Publish("Temp", 2.5, 1001);
    ASSERT_TRUE(WaitUntil([&] {
        return (reading.Count() == 3 && halfway.Count() == 3) || reading.Closed() || halfway.Closed();
    }));
    std::string poke;
    ASSERT_TRUE(EncodeDdeMessage(poke, ItemMessage(EDdeMessage::Poke, "Temp", "7")));
    ASSERT_EQ(SendWithoutEvents(pair[1], std::string_view(poke).substr(0, poke.size() - 1)), poke.size() - 1);
    ASSERT_TRUE(WaitOnClients({}, [&] { return Unread(pair[1]) == 0; }));

    // Within the grace, none of them may go: the newcomer is closed.
    const int early = Connect(SocketPath());
    ASSERT_GE(early, 0);
    EXPECT_TRUE(WaitOnClients({early}, [&] { return Closed(early); }));
    close(early);

    // Past it, each newcomer is served and the stalled ones go for them, the one silent
    // longest first: those that never read, then the one within its message. The newcomers,
    // which spoke last, and the client that reads stay.
    server.SetStallGrace(std::chrono::milliseconds(0));
    std::vector<int> newcomers;
    for (size_t round = 1; round <= stuck.size(); ++round)
        ASSERT_TRUE(NewcomerServed(SocketPath(), newcomers)) << round;
    EXPECT_EQ(WaitUntilHungUp(stuck, stuck.size()), stuck.size());
    EXPECT_FALSE(halfway.Closed());
    EXPECT_TRUE(NewcomerServed(SocketPath(), newcomers));
    EXPECT_TRUE(WaitUntil([&] { return halfway.Closed(); }));
    Publish("Temp", 3.5, 1002);
    EXPECT_TRUE(WaitUntil([&] { return reading.Count() == 4 || reading.Closed(); }));
    EXPECT_FALSE(reading.Closed());
    EXPECT_EQ(WaitUntilHungUp(newcomers, 0), 0u);
    for (int fd : newcomers)
        close(fd);
    for (int fd : stuck)
        close(fd);
}

} // namespace dde_limits
