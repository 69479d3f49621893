/*
 * Carries broadcast objects over one TCP connection as numbered packets, and holds the queueing,
 * stopping and socket helpers that both link ends share. On the way out, WriteQueue pops objects,
 * the archive serializes them into Write, and the bytes are held until they outgrow one buffer or
 * Flush sends them. On the way in, ReadObject drives the archive, which pulls bytes through
 * Receive, and readers hand the results to CLinkReceiveQueue. A stream may start password-only,
 * which limits class, size and time until SetPasswordOnly(false). Failures travel as
 * CFileException, and Shutdown from another thread unblocks a waiting one.
 */
#include "document/link_stream.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "core/broadcastable.h"
#include "core/debug_trace.h"
#include "core/network_packet.h"
#include "core/object_queue.h"
#include "core/registry_settings.h"
#include "core/thread_services.h"
#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/image_data.h"
#include "channels/raw_data.h"
#include "channels/spectrum_data.h"
#include "channels/stream_data.h"
#include "channels/value_data.h"
#include "core/alert_data.h"
#include "logging/export_list.h"
#include "logging/export_set.h"
#include "logging/import_list.h"
#include "logging/import_set.h"
#include "logging/logging_list.h"
#include "document/command_generic.h"
#include "document/command_get_history.h"
#include "document/command_sequence.h"
#include "document/command_set_data.h"
#include "document/command_settings.h"
#include "document/remote_commands.h"
#include "sequences/sequence_list.h"
#include "sequences/sequence_status.h"
#include "document/password.h"
#include "graphs/graph_component.h"
#include "scripting/variable.h"
#include "sequences/user_function.h"

namespace {

// Every class that may cross a link. A class joins when something starts to send it.
const CRuntimeClass* const kLinkClasses[] = {
    KV_RUNTIME_CLASS(CBroadcastable),
    KV_RUNTIME_CLASS(CPassword),
    KV_RUNTIME_CLASS(CCommandSetData),
    KV_RUNTIME_CLASS(CCommandGeneric),
    KV_RUNTIME_CLASS(CCommandSettings),
    KV_RUNTIME_CLASS(CCommandSequence),
    KV_RUNTIME_CLASS(CCommandGetHistory),
    KV_RUNTIME_CLASS(CCommandAlarm),
    KV_RUNTIME_CLASS(CCommandPID),
    KV_RUNTIME_CLASS(CCommandLogging),
    KV_RUNTIME_CLASS(CHistoryData),
    // What the engine sends: lists, statuses, data records and values.
    KV_RUNTIME_CLASS(CChannelList),
    KV_RUNTIME_CLASS(CConversionList),
    KV_RUNTIME_CLASS(CConversion), // the conversion list's items
    KV_RUNTIME_CLASS(CSequenceList),
    KV_RUNTIME_CLASS(CPIDList),
    KV_RUNTIME_CLASS(CPID),
    KV_RUNTIME_CLASS(CPIDStatus),
    KV_RUNTIME_CLASS(CAlarmList),
    KV_RUNTIME_CLASS(CAlarm),
    KV_RUNTIME_CLASS(CAlarmEvent),
    KV_RUNTIME_CLASS(CSequenceStatus),
    KV_RUNTIME_CLASS(CValueData),
    KV_RUNTIME_CLASS(CRawData),
    KV_RUNTIME_CLASS(CRawDataValues), // the raw data's entries
    KV_RUNTIME_CLASS(CStreamData),
    KV_RUNTIME_CLASS(CSpectrumData),
    KV_RUNTIME_CLASS(CImageData),
    KV_RUNTIME_CLASS(CAlert),
    KV_RUNTIME_CLASS(CAlertData),
    KV_RUNTIME_CLASS(CLoggingList),
    KV_RUNTIME_CLASS(CExportList),
    KV_RUNTIME_CLASS(CImportList),
    KV_RUNTIME_CLASS(CLogging),
    KV_RUNTIME_CLASS(CImport),
    KV_RUNTIME_CLASS(CExport),
    KV_RUNTIME_CLASS(CLoggingChannel),
    // A graph's record, with what its component part stores.
    KV_RUNTIME_CLASS(CGraphComponent),
    KV_RUNTIME_CLASS(CTrace),
    KV_RUNTIME_CLASS(CLineAnnotation),
    KV_RUNTIME_CLASS(CAxisAnnotation),
    KV_RUNTIME_CLASS(CColors),
    KV_RUNTIME_CLASS(CUserFunction),
    KV_RUNTIME_CLASS(CVariable),
    KV_RUNTIME_CLASS(CDeadObject),
};

// The callers count this value in nanoseconds: deadlines are built and compared in that unit.
int64_t MonotonicNs() {
    int64_t now = 0;
    QueryPerformanceCounter(&now);
    return now;
}

// The filter in force while a password is awaited. It compares the class pointer itself, so a
// class derived from CPassword is refused too.
bool IsPasswordClass(const CRuntimeClass* cls) {
    return cls == KV_RUNTIME_CLASS(CPassword);
}

// A link socket closes gracefully in the background (no lingering close).
void SetNoLinger(int socket) {
    const linger off{0, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

// The text serves as a key: the server matches a writer to its authenticated reader by comparing
// it. A listener that takes both families sees IPv4 peers as IPv4-mapped IPv6 addresses, so these
// are reduced to the plain IPv4 form, which is the last four of the sixteen bytes. Any other
// family gives an empty string.
std::string AddressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
            ::inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    }
    return text;
}

// Empty when the socket has no peer any more, for example when the connection was reset before
// this call.
std::string PeerOf(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return AddressText(address);
}

// Connecting again and again to a port of this machine that nothing listens on can
// end in a connection of the socket with itself, when the port lies in the range the
// system hands out for outgoing connections and happens to be handed to this socket.
// Such a socket talks to nobody: it counts as a refusal.
bool IsConnectedToItself(int socket) {
    // Zeroed first, so that bytes the system leaves unfilled compare equal in the memcmp below.
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    return localLength == peerLength && std::memcmp(&local, &peer, localLength) == 0;
}

// Connects one address; -1 with errno set on failure or when the stop event is written.
int ConnectOne(const addrinfo& address, int stopEvent) {
    // Non-blocking only for the connect, so that poll can watch the stop event as well. Blocking
    // mode is restored before the socket is handed out: Receive and SendWithHeld rely on it and
    // would treat EAGAIN from a plain wait as a broken link.
    const int socket = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                address.ai_protocol);
    if (socket < 0) return -1;
    int rc = ::connect(socket, address.ai_addr, address.ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd waits[2] = {{socket, POLLOUT, 0}, {stopEvent, POLLIN, 0}};
        // A negative stop event means that nobody can cancel, and only the socket is watched.
        const nfds_t count = stopEvent >= 0 ? 2 : 1;
        do {
            rc = ::poll(waits, count, -1);
        } while (rc < 0 && errno == EINTR);
        // The stop event wins even if the connection completed at the same moment. It is only
        // polled, never read, so it stays signalled for whoever looks next. ECANCELED tells
        // LinkConnect to give up rather than try another address.
        if (rc > 0 && (waits[1].revents & POLLIN) != 0 && count == 2) {
            ::close(socket);
            errno = ECANCELED;
            return -1;
        }
        // A socket also turns writable when its connect failed, so the real outcome has to be
        // fetched from SO_ERROR. It goes into errno, where the check below and the caller expect
        // it.
        int error = 0;
        socklen_t length = sizeof error;
        if (rc > 0 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0) {
            rc = error == 0 ? 0 : -1;
            errno = error;
        } else {
            rc = -1;
        }
    }
    if (rc != 0 && errno != EISCONN) {
        // close may overwrite errno, and the caller needs the reason for the failed connect.
        const int error = errno;
        ::close(socket);
        errno = error;
        return -1;
    }
    if (IsConnectedToItself(socket)) {
        ::close(socket);
        errno = ECONNREFUSED;
        return -1;
    }
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) & ~O_NONBLOCK);
    SetNoLinger(socket);
    return socket;
}

} // namespace

// The stream owns the socket once construction succeeds, and the destructor closes it. If
// construction throws, the destructor does not run and the socket is still the caller's to close,
// as ListenerThread does. The peer's address is taken now because it can't be asked for after the
// connection has ended.
CLinkStream::CLinkStream(int socket, CArchive::Mode mode)
    : m_socket(socket), m_strPeer(PeerOf(socket)), m_archive(*this, mode) {
    m_archive.m_pfnAllowClass = &IsLinkClass;
    // Each packet is flushed as soon as it is whole: its last bytes leave at once rather
    // than wait for the peer to acknowledge the packet before.
    const int on = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

CLinkStream::~CLinkStream() {
    // The archive member is destroyed only after this body, when the socket is already closed, so
    // it is aborted here while the descriptor is still valid.
    m_archive.Abort();
    ::close(m_socket);
}

size_t CLinkStream::Read(void* buf, size_t max) {
    iovec part{buf, max};
    return Receive(&part, 1);
}

// Lets one system call fill the caller's buffer and put any surplus in the spare one. The result
// is the total of both: with max 100, an answer of 130 means 30 bytes are in spare.
size_t CLinkStream::ReadSpilling(void* buf, size_t max, void* spare, size_t spareMax) {
    iovec parts[2] = {{buf, max}, {spare, spareMax}};
    // While the password is awaited, nothing beyond what was asked for is taken.
    return Receive(parts, m_handshakeDeadline != 0 ? 1 : 2);
}

// A non-zero deadline marks the password phase, in which each read is cut to the remaining byte
// allowance. With 100 bytes left, a request for 4096 asks the socket for 100; if 60 arrive, 40
// remain. A read attempted at zero throws. An answer of 0 means the peer closed its end.
size_t CLinkStream::Receive(iovec* parts, int count) {
    if (m_handshakeDeadline != 0) {
        if (m_handshakeBytes == 0)
            throw CFileException(CFileException::invalidFile, -1, "link", "password packet too long");
        // Never more than the password may take: what follows it stays in the socket.
        parts[0].iov_len = std::min(parts[0].iov_len, m_handshakeBytes);
        count = 1;
        AwaitHandshakeBytes();
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    // Whatever the socket already holds is taken without waiting; only a read that must
    // wait tells the reader first.
    int flags = m_beforeWait ? MSG_DONTWAIT : 0;
    for (;;) {
        const ssize_t got = ::recvmsg(m_socket, &message, flags);
        // The first try found the socket empty. The callback runs once, letting ReaderThread
        // announce what it queued quietly, and the next try blocks. Without this the consumer
        // might not hear of those objects until more data came.
        if (got < 0 && flags != 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_beforeWait(m_beforeWaitContext);
            flags = 0;
            continue;
        }
        if (got >= 0) {
            if (m_handshakeDeadline != 0) m_handshakeBytes -= static_cast<size_t>(got);
            return static_cast<size_t>(got);
        }
        if (errno == EINTR) continue;
        throw CFileException(CFileException::ErrnoToCause(errno), errno, "link");
    }
}

// The deadline covers the whole password, not each read, so a peer that sends single bytes gains
// no time. A poll that times out or is interrupted goes round again, and the time left is worked
// out afresh.
void CLinkStream::AwaitHandshakeBytes() {
    for (;;) {
        const int64_t left = m_handshakeDeadline - MonotonicNs();
        if (left <= 0) throw CFileException(CFileException::genericException, ETIMEDOUT, "link", "no password in time");
        pollfd wait{m_socket, POLLIN, 0};
        // Rounded up to whole milliseconds: 1 ns left waits 1 ms and 1,500,000 ns waits 2 ms.
        // Rounding down would turn the last fraction into a busy loop of zero waits.
        const int ms = static_cast<int>(std::min<int64_t>((left + 999999) / 1000000, INT32_MAX));
        const int rc = ::poll(&wait, 1, ms);
        if (rc > 0) return; // bytes, the peer's end or an error: recv tells which
        if (rc < 0 && errno != EINTR) throw CFileException(CFileException::ErrnoToCause(errno), errno, "link");
    }
}

namespace {
// The archive's buffer of a link stream: what it flushes is never more.
constexpr size_t kHeldBytes = 4096;
} // namespace

// Collects small flushes of the archive so that several packets can leave in one send. With 4000
// bytes held, 96 more still fit, while 200 more make 4200 and send everything at once. Held bytes
// stay here until such an overflow or Flush.
void CLinkStream::Write(const void* buf, size_t n) {
    if (m_heldSize + n <= kHeldBytes) {
        if (!m_held) m_held = std::make_unique<uint8_t[]>(kHeldBytes);
        std::memcpy(m_held.get() + m_heldSize, buf, n);
        m_heldSize += n;
        return;
    }
    SendWithHeld(buf, n);
}

void CLinkStream::SendWithHeld(const void* buf, size_t n) {
    // The held buffer may not exist yet; its length is then 0 and the loop skips it.
    iovec parts[2] = {{m_held.get(), m_heldSize}, {const_cast<void*>(buf), n}};
    // Whatever happens to this send, the held bytes are not sent twice.
    m_heldSize = 0;
    iovec* next = parts;
    int count = 2;
    while (count > 0) {
        // Empty parts are dropped before sending, so a Flush with nothing held makes no system
        // call.
        if (next->iov_len == 0) {
            ++next;
            --count;
            continue;
        }
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<size_t>(count);
        // MSG_NOSIGNAL makes a closed connection an EPIPE error, thrown below, instead of a
        // SIGPIPE that would by default end the process.
        const ssize_t put = ::sendmsg(m_socket, &message, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw CFileException(CFileException::ErrnoToCause(errno), errno, "link");
        }
        auto taken = static_cast<size_t>(put);
        // The system may take only part of the data. With parts of 1000 and 500 bytes and 1200
        // taken, the first part is finished, 200 is carried over, and the second goes on at offset
        // 200 with 300 bytes left.
        while (count > 0 && taken >= next->iov_len) {
            taken -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + taken;
            next->iov_len -= taken;
        }
    }
}

// May be called from another thread to end a blocked read or write. The descriptor stays open
// until the destructor, so its number cannot be reused under a thread still using it. Repeated
// calls do nothing.
void CLinkStream::Shutdown() {
    if (!m_shutdown.exchange(true)) ::shutdown(m_socket, SHUT_RDWR);
}

void CLinkStream::SetPasswordOnly(bool only) {
    m_archive.m_pfnAllowClass = only ? &IsPasswordClass : &IsLinkClass;
    // The multiplication is done in 64 bits, since even 3000 ms is 3,000,000,000 ns and exceeds a
    // 32-bit int. Passing false clears the deadline, which also lifts the byte limit in Receive.
    m_handshakeDeadline = only ? MonotonicNs() + int64_t{kLinkHandshakeMs} * 1000000 : 0;
    m_handshakeBytes = only ? kLinkPasswordBytes : 0;
}

// Packets that carry no object are skipped, and their numbers are not checked. A false answer
// means the number was refused and object is empty; a broken connection or a malformed packet
// throws instead. Callers must handle both.
bool CLinkStream::ReadObject(const std::string& password, std::unique_ptr<CBroadcastable>& object,
                             const char* refusal) {
    double number = 0;
    do {
        // Each packet is encoded with fresh object maps, matching the reset in WritePacket. If
        // only one side reset them, references to classes or objects seen earlier would no longer
        // line up.
        m_archive.ResetObjectMaps();
        CBroadcastable* received = nullptr;
        number = WrapNetworkPacket(m_archive, received, password);
        object.reset(received);
    } while (!object);
    if (AcceptPacketNumber(number)) return true;
    object.reset();
    LinkDebugOutput(refusal);
    return false;
}

// Numbers may repeat but not go back, and 0 is accepted without being remembered. After 7, the
// numbers 7, 0 and 9 pass, and then 8 is refused because 9 is now the last.
bool CLinkStream::AcceptPacketNumber(double number) {
    if (number == 0) return true;
    if (number < m_lastNumber) return false;
    m_lastNumber = number;
    return true;
}

// Only buffers the packet; the end of it may stay in the archive or the held bytes until Flush.
void CLinkStream::WritePacket(const CBroadcastable& object, const std::string& password) {
    m_archive.ResetObjectMaps();
    CBroadcastable* written = const_cast<CBroadcastable*>(&object); // storing only reads it
    WrapNetworkPacket(m_archive, written, password);
}

// The order matters: the archive first empties its buffer into Write, which may merely hold the
// bytes, and then the held bytes are sent.
void CLinkStream::Flush() {
    m_archive.Flush();
    SendWithHeld(nullptr, 0);
}

// Drains the queue and flushes once for the whole batch. If running is cleared midway, the
// remaining objects stay queued but packets already written are still flushed. The sent counter
// rises when a packet is serialized, which can be before its bytes leave.
bool CLinkStream::WriteQueue(CObjectQueue& queue, const std::string& password, const std::atomic<int32_t>& running,
                             std::atomic<uint32_t>* sent) {
    std::unique_ptr<CObject> popped;
    try {
        bool buffered = false;
        while (running.load() && queue.Pop(popped)) {
            // The cast is unchecked, so the queue must hold nothing but CBroadcastable objects.
            WritePacket(*static_cast<CBroadcastable*>(popped.get()), password);
            if (sent) sent->fetch_add(1);
            popped.reset();
            buffered = true;
        }
        if (buffered) Flush();
    } catch (...) {
        // A packet may have been cut off in the middle, so the stream can't be continued. The
        // buffered bytes are dropped and the connection is shut down; false tells the caller to
        // stop using it.
        m_archive.Abort();
        m_heldSize = 0;
        Shutdown();
        return false;
    }
    return true;
}

namespace {
// Quiet pushes in a row that announce themselves.
constexpr uint32_t kQuietRun = 64;
} // namespace

CLinkReceiveQueue::CLinkReceiveQueue(std::string name) : m_queue(kLinkQueueSlots, std::move(name)) {}

// Reserves room before the push, so that several readers together can't overfill the ring. A
// failed exchange reloads taken, and the loop then tests the limit again.
bool CLinkReceiveQueue::TakeSlot() {
    // The ring holds one object less than its slots.
    uint32_t taken = m_count.load();
    while (taken < kLinkQueueSlots - 1)
        if (m_count.compare_exchange_weak(taken, taken + 1)) return true;
    return false;
}

// The count drops before m_waiting is read, while Push raises m_waiting before it tries for a
// slot. So either this call sees the waiter or the waiter sees the free slot. Taking the lock
// keeps the notification from falling between a waiter's test and its sleep.
void CLinkReceiveQueue::ReleaseSlot() {
    m_count.fetch_sub(1);
    if (m_waiting.load() > 0) {
        std::lock_guard lock(m_roomLock);
        m_room.notify_all();
    }
}

// Blocks while the ring is full. False means Stop was called during that wait, and the object is
// destroyed. Stop isn't looked at when a slot is free, so callers check their own running flag as
// well.
bool CLinkReceiveQueue::Push(std::unique_ptr<CBroadcastable> object, bool quiet) {
    if (!TakeSlot()) {
        Announce(); // the consumer must see the full queue to free a slot
        std::unique_lock lock(m_roomLock);
        m_waiting.fetch_add(1);
        // The predicate itself takes the slot, so a woken reader either owns one or sleeps again.
        // m_stopped is tested first, so no slot is taken when stopping.
        m_room.wait(lock, [&] { return m_stopped || TakeSlot(); });
        m_waiting.fetch_sub(1);
        if (m_stopped) return false;
    }
    m_queue.Push(std::move(object), 1);
    // A quiet push is only counted, and the 64th in a row wakes the consumer, so a steady stream
    // cannot delay it without end. The armed flag then allows a single wake-up until Pop finds the
    // queue empty.
    if (!quiet || m_quiet.fetch_add(1) + 1 >= kQuietRun) {
        m_quiet.store(0);
        if (m_armed.exchange(false)) m_queue.Notify();
    }
    return true;
}

// Wakes the consumer for quiet pushes not yet announced. Readers call it before they block and
// when they end, so nothing is left lying unnoticed.
void CLinkReceiveQueue::Announce() {
    if (m_quiet.load() == 0) return;
    m_quiet.store(0);
    if (m_armed.exchange(false)) m_queue.Notify();
}

// The consumer should call this until it answers 0: only an empty queue arms the next wake-up. On
// 0, object is left as it was.
int CLinkReceiveQueue::Pop(std::unique_ptr<CBroadcastable>& object) {
    std::unique_ptr<CObject> popped;
    if (!m_queue.Pop(popped)) {
        // The consumer has caught up: the next arrival must wake it. Armed before a second
        // look, so an object pushed meanwhile is either taken here or wakes the consumer
        // (a push that found the queue armed already wakes it anyway).
        if (m_armed.exchange(true) || !m_queue.Pop(popped)) return 0;
    }
    object.reset(static_cast<CBroadcastable*>(popped.release()));
    ReleaseSlot();
    return 1;
}

void CLinkReceiveQueue::SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread,
                                      uintptr_t parameter) {
    // The subscriber is set before arming, so the wake-up is not spent on the previous one.
    m_queue.SetSubscriber(routine, std::move(thread), parameter);
    m_armed.store(true);
}

// The flag changes under the lock, so a reader about to sleep in Push cannot miss it.
void CLinkReceiveQueue::Stop() {
    std::lock_guard lock(m_roomLock);
    m_stopped = true;
    m_room.notify_all();
}

// Goes through Pop so that every discarded object also gives its slot back.
void CLinkReceiveQueue::Clear() {
    std::unique_ptr<CBroadcastable> object;
    while (Pop(object))
        object.reset();
}

// The socket is shut down first, so a thread blocked in it returns and can see that it must stop.
// Listeners have no stream and pass null. The address of the handle is kept, so the handle must
// stay in place until Await is done.
void CLinkThreadStopper::Wake(const CThreadHandle& thread, CLinkStream* stream) {
    if (stream) stream->Shutdown();
    m_threads.emplace_back(WakeThreadToStop(thread), &thread);
}

// All threads share one deadline, so the waiting time does not grow with their number. They were
// all woken beforehand and wind down side by side.
void CLinkThreadStopper::Await() {
    const auto deadline = StopThreadDeadline();
    for (const auto& [thread, handle] : m_threads)
        AwaitThreadStop(thread, *handle, deadline);
    m_threads.clear();
}

// Exact match only: a class derived from a listed one needs an entry of its own.
bool IsLinkClass(const CRuntimeClass* cls) {
    for (const CRuntimeClass* allowed : kLinkClasses)
        if (cls == allowed) return true;
    return false;
}

// Prefers one IPv6 socket that also takes IPv4 connections, and falls back to IPv4 when no IPv6
// socket can be created. Port 0 lets the system choose; LinkLocalPort then tells which. On failure
// it answers -1, with errno from the call that failed.
int LinkListen(uint16_t port) {
    int socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool v6 = socket >= 0;
    if (!v6) socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    const int on = 1;
    const int off = 0;
    // A restarted server takes its ports back at once, whatever connections of the last
    // one are still closing.
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    SetNoLinger(socket);
    int rc;
    if (v6) {
        ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        rc = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        rc = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (rc == 0) rc = ::listen(socket, 5);
    if (rc != 0) {
        const int error = errno;
        ::close(socket);
        errno = error;
        return -1;
    }
    return socket;
}

// Answers in host byte order. 0 means the port could not be determined.
uint16_t LinkLocalPort(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

// Tries the host's addresses in the order the resolver gives and returns the first that connects,
// as a blocking socket the caller owns. The stop event is watched during the connects, not during
// the name lookup. After a failure errno belongs to the last address tried.
int LinkConnect(const std::string& host, uint16_t port, int stopEvent) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        errno = EHOSTUNREACH;
        return -1;
    }
    int socket = -1;
    for (const addrinfo* a = found; a != nullptr && socket < 0; a = a->ai_next) {
        socket = ConnectOne(*a, stopEvent);
        if (socket < 0 && errno == ECANCELED) break;
    }
    const int error = errno;
    ::freeaddrinfo(found);
    errno = error;
    return socket;
}

namespace {
std::mutex g_machineAddressLock;
std::string g_machineAddress; // set by tests; empty: ask the system
} // namespace

void SetLinkMachineAddressForTesting(const std::string& address) {
    std::lock_guard guard(g_machineAddressLock);
    g_machineAddress = address;
}

// Takes the first source that gives an answer: the address set for tests, the LinkMachineAddress
// setting, the first IPv4 address of the host name, and last the loopback address. The result is
// therefore never empty.
std::string LinkMachineAddress() {
    {
        // The lock covers just this copy and is not held during the name lookup below, which may
        // take long.
        std::lock_guard guard(g_machineAddressLock);
        if (!g_machineAddress.empty()) return g_machineAddress;
    }
    if (std::string set = GetRegistryString("LinkMachineAddress", "", ""); !set.empty()) return set;
    char name[256] = {};
    // One byte less than the buffer is offered, so a cut-off name still ends in a zero.
    if (::gethostname(name, sizeof name - 1) != 0) return "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return "127.0.0.1";
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    const std::string text = AddressText(address);
    return text.empty() ? "127.0.0.1" : text;
}

void LinkDebugOutput(const char* text) { DebugTrace(text); }
