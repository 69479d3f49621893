// Raw loopback sockets and waits for the instance-link tests.
#pragma once
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/registry_settings.h"
#include "document/broadcaster.h"
#include "document/command_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/link_stream.h"
#include "core/object_clone.h"
#include "document/password.h"
#include "platform/archive.h"
#include "platform/thread.h"

namespace link_test {

constexpr int kWaitMs = 20000; // generous: only a failing test waits this long

// Binds a socket to each of the four ports from `base` on every IPv4 address: the four
// descriptors, or none (all closed) when one of the ports is taken. With `likeServers` the
// sockets bind as the link servers do, so a closed link's waiting ports count as free.
inline std::vector<int> BindFourPorts(uint16_t base, bool likeServers) {
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (likeServers) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(base + i));
        held.push_back(fd);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            for (int taken : held)
                ::close(taken);
            return {};
        }
    }
    return held;
}

// The first of four consecutive link ports that `BindFourPorts` binds, searched from a
// start of this process's own.
inline uint16_t FirstFourPorts(bool likeServers, std::vector<int>& held) {
    for (uint16_t base = static_cast<uint16_t>(20000 + (::getpid() % 2000) * 8);; base = static_cast<uint16_t>(base + 4))
        if (!(held = BindFourPorts(base, likeServers)).empty()) return base;
}

// Four consecutive free ports for one instance's two link servers.
inline uint16_t FreePortBase() {
    std::vector<int> held;
    const uint16_t base = FirstFourPorts(true, held);
    for (int fd : held)
        ::close(fd);
    return base;
}

// While it lives the machine setting "LinkPortBase" names four ports that it holds bound
// but never listening, so a connection to another instance at this machine's address is
// refused at once. A test of an unlinked connection needs that: other link servers may
// listen on the default ports here (another test's, another instance's, kvlink's), and
// the connection would link to them. Nobody else can listen on the held ports, since
// they are bound without address reuse.
class CRefusedLinkPorts {
public:
    CRefusedLinkPorts() : m_portBase(GetRegistryNumber("LinkPortBase", 2345, "")) {
        SetRegistryNumber(FirstFourPorts(false, m_held), "LinkPortBase", "");
    }
    ~CRefusedLinkPorts() {
        SetRegistryNumber(m_portBase, "LinkPortBase", "");
        for (int fd : m_held)
            ::close(fd);
    }
    CRefusedLinkPorts(const CRefusedLinkPorts&) = delete;
    CRefusedLinkPorts& operator=(const CRefusedLinkPorts&) = delete;

private:
    int m_portBase;
    std::vector<int> m_held;
};

// A connected loopback socket (127.0.0.1, or ::1 with v6), or -1. A receive buffer size
// (the system rounds it up to its least) keeps what the peer can push unread small.
inline int RawConnect(uint16_t port, bool v6 = false, int receiveBuffer = 0) {
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    int rc;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(port);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void SendBytes(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// Reads exactly n bytes within the bounded wait; fewer when the peer closed or time ran out.
inline std::vector<uint8_t> RecvBytes(int fd, size_t n, int ms = kWaitMs) {
    std::vector<uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        uint8_t buf[4096];
        const ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

// True when the peer closes the connection within the bounded wait (what arrives before
// is read and dropped).
inline bool WaitClosed(int fd, int ms = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        uint8_t buf[4096];
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0) return true;
    }
}

// An object's plain packet: its class record and body.
inline std::vector<uint8_t> PlainPacket(const CBroadcastable& object) {
    CArchive store;
    const CBroadcastable* p = &object;
    SerializeDynamicObject(store, p);
    return store.TakeBytes();
}

// Counts calls from any thread; waits for a count with a bounded wait.
class CCounter {
public:
    // Notifies under the lock: a waiter that sees the count may return and destroy the
    // counter, which it cannot do before this call lets go of the mutex.
    void Add() {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool WaitFor(int count, int ms = kWaitMs) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_count >= count; });
    }
    int Count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Waits on the calling thread for `receive` (a link's Receive) to give an object: the
// link's receive callback queues an APC here, so the wait is an alertable sleep. An
// object that is there only once the wait has run out came without its wake-up: that
// fails the test rather than pass late.
template <class Link> std::unique_ptr<CBroadcastable> ReceiveWithin(Link& link, int ms = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        std::unique_ptr<CBroadcastable> object;
        if (link.Receive(object)) return object;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return nullptr;
        if (SleepAlertable(static_cast<uint32_t>(left.count())) == 0 && link.Receive(object)) {
            ADD_FAILURE() << "an object arrived without waking the receiver";
            return nullptr;
        }
    }
}

// A marker object the tests can tell apart: a password object holding a word.
inline std::unique_ptr<CBroadcastable> Marker(const std::string& word) {
    auto password = std::make_unique<CPassword>();
    password->SetPassword(word);
    return password;
}

// A marker's word; empty for any other object.
inline std::string MarkerWord(const CBroadcastable* object) {
    auto* password = dynamic_cast<const CPassword*>(object);
    return password ? password->GetPassword() : std::string();
}

inline void NothingApc(uintptr_t) {}

// Makes the link wake the calling thread for each object it receives.
template <class Link> void WakeMeOnReceive(Link& link) {
    link.SetReceiveCallback(&NothingApc, CurrentThreadRecord(), 1);
}

// This instance serving links on free ports: a new document with its link servers.
inline void ServeLinks(CControlDoc& doc) {
    SetLinkMachineAddressForTesting("localhost");
    SetRegistryNumber(FreePortBase(), "LinkPortBase", "");
    doc.OnNewDocument();
    doc.GetBroadcaster().CreateServers("", "");
}

// The link servers of an open document on free ports, for the length of a test: the
// machine settings it changes are given back as they were.
class CServedLinks {
public:
    explicit CServedLinks(CControlDoc& doc) : m_portBase(GetRegistryNumber("LinkPortBase", 2345, "")) {
        SetLinkMachineAddressForTesting("localhost");
        SetRegistryNumber(FreePortBase(), "LinkPortBase", "");
        doc.GetBroadcaster().CreateServers("", "");
        EXPECT_TRUE(doc.GetBroadcaster().HasServers());
    }
    ~CServedLinks() {
        SetRegistryNumber(m_portBase, "LinkPortBase", "");
        SetLinkMachineAddressForTesting("");
    }
    // kvlink's arguments to join them without a password.
    static std::vector<std::string> JoinArguments() {
        const uint16_t base = CBroadcaster::GetPortBase();
        return {"connect", "127.0.0.1", std::to_string(base + 1), std::to_string(base)};
    }

private:
    int m_portBase;
};

// A connection of the name to this same instance, read from its block with the listener
// in place before it links; the after-load pass has not run for it yet.
inline CConnection* LoadBackToSelf(CControlDoc& doc, CConnection::ReceiveListener listener, void* context,
                                   const std::string& name) {
    auto connection = std::make_unique<CConnection>();
    connection->AddReceiveListener(listener, context);
    CArchive block;
    block << uint32_t{6} << name << std::string("127.0.0.1") << int32_t{1};
    CCommandSettings().Serialize(block);
    CArchive in{block.TakeBytes()};
    connection->Serialize(in);
    CConnection* raw = connection.get();
    EXPECT_TRUE(doc.GetConnectionList().AddConnection(std::move(connection)));
    return raw;
}

// A connection "B" to this same instance, with the listener in place before it links.
inline CConnection* LinkBackToSelf(CControlDoc& doc, CConnection::ReceiveListener listener, void* context) {
    CConnection* raw = LoadBackToSelf(doc, listener, context, "B");
    raw->SetLoadingFlag(0); // the after-load pass
    return raw;
}

} // namespace link_test
