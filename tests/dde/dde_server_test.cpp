// The server as clients in other processes see it: the system topic's lists, requests,
// pokes and hot links, refusals, one server per service, and connections that misbehave.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/dde_client.h"
#include "platform/dde_socket.h"
#include "tests/dde/dde_fixture.h"

namespace {

// One command line for the tool and the complete line expected back, accepted or refused included.
struct SExchange {
    const char* command;
    const char* answer;
};

// Runs the commands in order over the tool's one connection, so each answer depends on the
// conversation left by the ones before. A mismatch does not stop the list; the command is added to
// the failure to show which step went wrong.
void Converse(CDdeTool& tool, std::initializer_list<SExchange> exchanges) {
    for (const SExchange& exchange : exchanges) EXPECT_EQ(tool.Ask(exchange.command), exchange.answer) << exchange.command;
}

TEST_F(DdeTest, SystemTopicListsTopicsItemsAndFormats) {
    Publish("Temp", 1.5, 1000.25);
    CDdeTool tool;
    Converse(tool, {
        // Wild connects: every topic without service or topic, one topic, or none.
        {"wild", "accepted Kelvara|System Kelvara|Data Kelvara|Time"},
        {"wild kelvara data", "accepted Kelvara|Data"},
        {"wild - Nowhere", "refused"},
        {"wild Other", "refused"},
        {"connect Nowhere", "refused"},
        {"connect System", "accepted"},
        {"connect Data", "refused"}, // one conversation per connection
        {"request Topics", R"(accepted "System\tData\tTime\0")"},
        {"request sysitems", R"(accepted "TopicItemList\tFormats\tTopics\tSysItems\0")"},
        // Any format gets the text.
        {"request Topics 7", R"(accepted "System\tData\tTime\0")"},
        {"request Missing", "refused"},
        {"exec [Quit]", "refused"},
        {"disconnect", "accepted"},
        {"request Topics", "refused"},
        // The shared list items describe the topic that was asked.
        {"connect Data", "accepted"},
        {"request TopicItemList", R"(accepted "TopicItemList\tFormats\tTemp\0")"},
        {"request Formats", R"(accepted "TEXT\0")"},
        {"request Temp", R"(accepted "1.5\0")"},
        {"exec anything", "refused"},
        {"disconnect", "accepted"},
        {"disconnect", "refused"},
        {"connect time", "accepted"},
        {"request TEMP", R"(accepted "1000.250000\0")"},
    });
}

TEST_F(DdeTest, APokeReachesTheOtherHotLinksAndLaterRequests) {
    Publish("Temp", 1.5, 1000.25);
    Publish("Level", 3, 1000.25);
    // The watcher holds the hot link and the poker only writes, so an advise seen by the watcher
    // has crossed from one client to another.
    CDdeTool poker, watcher;
    Converse(watcher, {
        {"connect Data", "accepted"},
        {"advise Temp", "accepted"},
        {"advise Temp 2", "refused"},   // text only
        {"advise Missing", "refused"},
        {"advise TopicItemList", "accepted"},
        {"unadvise Level", "refused"},
    });
    Converse(poker, {
        {"connect Data", "accepted"},
        {"poke Temp 42.5", "accepted"},
        {"request Temp", R"(accepted "42.5\0")"},
    });
    EXPECT_EQ(watcher.NextAdvise(), R"(advise Temp "42.5\0")");
    // The poke changes the item's text only.
    EXPECT_EQ(m_publisher->DataItem("Temp")->GetData(), "42.5");
    // Data and Time are separate items of the same name, and a poke to one leaves the other's time
    // as it was published.
    EXPECT_EQ(m_publisher->TimeItem("Temp")->GetData(), "1000.250000");
    // A later value reaches the link; after unadvise nothing does.
    Publish("Temp", 7, 1001);
    EXPECT_EQ(watcher.NextAdvise(), R"(advise Temp "7\0")");
    // The second unadvise is refused because the first has already removed the link.
    Converse(watcher, {{"unadvise Temp", "accepted"}, {"unadvise Temp", "refused"}});
    Publish("Temp", 8, 1002);
    // Ask takes the next line the tool prints, so an advise sent after the unadvise would turn up
    // here in place of the answer.
    EXPECT_EQ(watcher.Ask("request Temp"), R"(accepted "8\0")");
    EXPECT_EQ(poker.Ask("poke Nowhere 1"), "refused");
}

TEST_F(DdeTest, DestroyingTheServerEndsItsClientsAndRemovesTheSocket) {
    Publish("Temp", 1, 1);
    // Kept in a variable because the same path is checked again after the publisher is gone.
    const std::string path = SocketPath();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask leaves the permission bits: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CDdeTool tool;
    EXPECT_EQ(tool.Ask("connect Data"), "accepted");
    EXPECT_EQ(m_publisher->Server().GetConversations().size(), 1u);
    m_publisher.reset();
    EXPECT_NE(stat(path.c_str(), &info), 0);
    // The tool ends by itself once the server closes its connection.
    EXPECT_TRUE(tool.WaitForExit());
}

// Opens the service's socket and sends bytes as they are.
int SendRaw(const std::string& bytes) {
    std::string error;
    const int fd = ConnectDdeService("Kelvara", error);
    EXPECT_GE(fd, 0) << error;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would kill the whole test process. The descriptor returned afterwards belongs to the caller,
    // who closes it.
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    return fd;
}

// The server closed the connection (all its answers read).
bool ClosedByServer(int fd) {
    return WaitReadable(fd, [&] {
        char buffer[4096];
        // Zero is an orderly close, and an error other than EAGAIN, such as a reset, counts as
        // closed too. Bytes that arrive are answers sent before the close: they are thrown away
        // and the wait goes on.
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN);
    });
}

std::string Frame(std::string body) {
    // The prefix is four bytes, lowest first, and counts the body without itself: a body of 9
    // bytes starts with 09 00 00 00.
    const auto length = static_cast<uint32_t>(body.size());
    return std::string{char(length), char(length >> 8), char(length >> 16), char(length >> 24)} + body;
}

TEST_F(DdeTest, AMalformedMessageEndsOnlyItsConnection) {
    Publish("Temp", 1.5, 1000.25);
    CDdeTool bystander;
    EXPECT_EQ(bystander.Ask("connect Data"), "accepted");
    EXPECT_EQ(bystander.Ask("advise Temp"), "accepted");

    // Put in front of some of the cases, so that their bad message arrives inside an accepted
    // conversation and not as the first thing on the connection.
    std::string connect;
    SDdeMessage message;
    message.kind = EDdeMessage::Connect;
    message.topic = "Data";
    ASSERT_TRUE(EncodeDdeMessage(connect, message));
    // Only one byte of the announced body follows, so the server must refuse on the length alone
    // instead of waiting for the rest. The explicit size 5 is needed because the zero byte would
    // otherwise end the string early, and the same goes for the sized strings below.
    const std::string oversized("\x01\x00\x10\x00\x03", 5); // 1 MiB + 1
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a field longer than its frame", connect + Frame(std::string("\x03\x01\x00\x64\x00\x00\x00Te", 9))},
        {"bytes left after the fields", connect + Frame(std::string("\x08\x00", 2))},
        {"a frame over the bound", connect + oversized},
        {"an unknown kind", Frame("\x42")},
        {"a kind only servers send", Frame(std::string("\x80\x03\x01\x00\x00\x00\x00", 7))},
        {"an empty frame", Frame("")},
    };
    for (const auto& bad : cases) {
        const int fd = SendRaw(bad.bytes);
        EXPECT_TRUE(ClosedByServer(fd)) << bad.what;
        close(fd);
        // The one left is the bystander, so every bad connection has been taken off the list
        // before the next case starts.
        EXPECT_EQ(m_publisher->Server().GetConversations().size(), 1u) << bad.what;
    }
    Publish("Temp", 2.5, 1001);
    EXPECT_EQ(bystander.NextAdvise(), R"(advise Temp "2.5\0")");
    EXPECT_EQ(bystander.Ask("request Temp"), R"(accepted "2.5\0")");
}

TEST_F(DdeTest, AClientThatStopsReadingIsDisconnected) {
    Publish("Big", 0, 0);
    CDdeTool stalled, reader;
    for (CDdeTool* tool : {&stalled, &reader}) {
        EXPECT_EQ(tool->Ask("connect Data"), "accepted");
        EXPECT_EQ(tool->Ask("advise Big"), "accepted");
    }
    // A stopped process keeps its socket open, so the server sees no hang-up, only output that
    // nobody takes.
    ASSERT_EQ(kill(static_cast<pid_t>(stalled.Pid()), SIGSTOP), 0);
    const std::string text(64 * 1024, 'x');
    // Enough messages to pass the bound, plus 64 more, which is 4 MiB, for what the socket buffers
    // take before output piles up in the server. With a bound of 8 MiB, for example, it would be
    // 128 + 64 = 192.
    const size_t count = CDDEServer::kMaxClientOutput / text.size() + 64;
    size_t seen = 0;
    for (size_t i = 0; i < count; ++i) {
        QueueDdeString("Big", text, static_cast<double>(i));
        m_publisher->PublishQueued(&m_document);
        // The reader keeps up; the stalled one falls behind until it is dropped.
        if (reader.NextAdvise().size() > text.size()) ++seen;
    }
    EXPECT_EQ(seen, count);
    EXPECT_EQ(m_publisher->Server().GetConversations().size(), 1u);
    // A stopped process cannot notice the closed connection, so it has to run again before it can
    // exit.
    kill(static_cast<pid_t>(stalled.Pid()), SIGCONT);
    EXPECT_TRUE(stalled.WaitForExit());
}

TEST_F(DdeTest, ASecondServerOfTheServiceCannotStartButItsItemsStillChange) {
    // Another process holds the service.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // A real second process is needed: the service must be held by someone whose death leaves the
    // socket file behind.
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        CDdeListener listener;
        std::string error;
        const char ok = listener.Open("Kelvara", error) ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        // Blocks until the process is killed: nothing is written to this pipe, and the child's own
        // copy of the write end keeps it from reading end of file.
        char done;
        (void)!read(release[0], &done, 1);
        // _exit leaves without running the test program's exit handlers or the fixture's
        // destructors a second time in the child.
        _exit(0);
    }
    char ok = 0;
    // Waits until the holder has opened the service; without this the publisher could get there
    // first.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);

    Publish("Temp", 1.5, 1000.25);
    // Zero means that no service was started; the items checked below are filled all the same.
    EXPECT_EQ(m_publisher->Server().GetInstance(), 0u);
    Publish("Temp", 2.5, 1001);
    EXPECT_EQ(m_publisher->DataItem("Temp")->GetData(), "2.5");
    EXPECT_EQ(m_publisher->TimeItem("Temp")->GetData(), "1001.000000");

    // The holder dies without cleaning up: its socket file stays, and the next server
    // replaces it.
    kill(holder, SIGKILL);
    // Returns once the holder is really gone, and with it its hold on the socket; it also collects
    // the child.
    waitpid(holder, nullptr, 0);
    struct stat info {};
    EXPECT_EQ(stat(SocketPath().c_str(), &info), 0);
    // The new publisher is built before the old one is destroyed, so for a moment both exist. The
    // service starts with the Publish step and not with construction, so the two do not compete
    // for it.
    m_publisher = std::make_unique<CDDEPublisher>();
    Publish("Temp", 3.5, 1002);
    EXPECT_NE(m_publisher->Server().GetInstance(), 0u);
    CDdeTool tool;
    EXPECT_EQ(tool.Ask("connect Data"), "accepted");
    EXPECT_EQ(tool.Ask("request Temp"), R"(accepted "3.5\0")");

    // And a second server in this process is refused while the first lives.
    CDDEServer second;
    // Another service name does not help: the limit is one server for the process, not one for
    // each name.
    EXPECT_FALSE(second.Create("Other"));
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(DdeTest, AnotherUsersPeerIsRefusedWhateverTheModes) {
    // Only root can switch the child to a different user.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    Publish("Temp", 1.5, 1000.25);
    // Open the way to the socket for everyone, so only the credentials check stands.
    const std::string path = SocketPath();
    // Climbs from the socket's folder to the runtime folder and stops above it. The -1 allows for
    // the slash at the end of Path(): with "/tmp/a/", "/tmp/a/b" and "/tmp/a" are opened, while
    // "/tmp" is shorter than 6 characters and ends the loop.
    for (std::string folder = path.substr(0, path.rfind('/')); folder.size() >= m_runtime.Path().size() - 1;
         folder = folder.substr(0, folder.rfind('/')))
        chmod(folder.c_str(), 0755);
    chmod(path.c_str(), 0777);

    std::string frame;
    SDdeMessage message;
    message.kind = EDdeMessage::Connect;
    message.topic = "Data";
    ASSERT_TRUE(EncodeDdeMessage(frame, message));
    int result[2];
    // Nonblocking, so that the read in the wait below returns at once while the child has not
    // answered yet.
    ASSERT_EQ(pipe2(result, O_NONBLOCK), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's answer: 2 could not become the other user or connect; 1 answered;
        // 0 refused.
        auto finish = [&](char code) {
            (void)!write(result[1], &code, 1);
            _exit(0);
        };
        // The group has to change first: after setuid the process is no longer root and may not
        // change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0) finish(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The extra byte copies the terminating zero.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) finish(2);
        (void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        char byte;
        // Blocks until the server answers or closes; end of file and an error both count as
        // refused.
        finish(recv(fd, &byte, 1, 0) > 0 ? 1 : 0);
    }
    close(result[1]);
    // Starts at a value the child never sends, so a child that dies silently is not taken for a
    // refusal, which is 0.
    char code = -1;
    EXPECT_TRUE(WaitReadable(result[0], [&] { return read(result[0], &code, 1) == 1; }));
    EXPECT_EQ(code, 0);
    waitpid(child, nullptr, 0);
    close(result[0]);
    EXPECT_TRUE(m_publisher->Server().GetConversations().empty());
}

} // namespace
