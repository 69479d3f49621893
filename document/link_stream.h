#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/uio.h>

#include "core/object_queue.h"
#include "platform/archive.h"
#include "platform/thread.h"

class CBroadcastable;

// The slots of every link queue (receive queues and each connection's send queue). A
// full send queue drops its backlog; a full receive queue (CLinkReceiveQueue) holds its
// readers back instead.
constexpr uint32_t kLinkQueueSlots = 1024;

// How long a peer of a link server has to give its password after connecting, and how
// many bytes it may send before the password is whole.
constexpr uint32_t kLinkHandshakeMs = 10000;
constexpr size_t kLinkPasswordBytes = 1024;

// The receive queue of a link: what its readers take from their connections, for one
// consumer. It never drops what it accepted: when its slots are full a reader waits in
// Push until the consumer frees one, and meanwhile reads nothing more, so the peer is
// held back by TCP. The subscriber is woken when an object arrives after a Pop found the
// queue empty (or after SetSubscriber): a consumer takes objects until Pop answers 0,
// then may sleep until the next wake-up.
class CLinkReceiveQueue {
public:
    explicit CLinkReceiveQueue(std::string name);
    CLinkReceiveQueue(const CLinkReceiveQueue&) = delete;
    CLinkReceiveQueue& operator=(const CLinkReceiveQueue&) = delete;

    // Queues the object, waiting for a free slot first. False once Stop was called (the
    // object is deleted). A quiet push leaves the wake-up to Announce, which the reader
    // calls before it waits for more bytes: the objects that arrived together then cost
    // the consumer one wake-up. Every kQuietRun quiet pushes, and before a wait for a
    // slot, the push announces by itself, so a peer that never pauses is still served.
    bool Push(std::unique_ptr<CBroadcastable> object, bool quiet = false);
    // Wakes the consumer for what quiet pushes queued, when it waits for it.
    void Announce();
    // 1 and the oldest object (the caller owns it); 0 when empty.
    int Pop(std::unique_ptr<CBroadcastable>& object);
    void SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter);
    // Ends every wait for a slot, now and later.
    void Stop();
    // Deletes what is queued.
    void Clear();

private:
    bool TakeSlot();
    void ReleaseSlot();

    CObjectQueue m_queue;
    std::atomic<uint32_t> m_count{0}; // slots taken: objects queued or being queued
    std::atomic<bool> m_armed{true};  // the consumer found the queue empty: the next push wakes it
    std::atomic<uint32_t> m_quiet{0}; // quiet pushes not yet announced
    std::atomic<int> m_waiting{0};    // readers waiting for a slot
    std::mutex m_roomLock;
    std::condition_variable m_room;
    bool m_stopped = false; // under m_roomLock
};

// One TCP connection of an instance link, in one direction: a load archive (reader) or a
// store archive (writer) of 4096 bytes over the connected socket. Each archived object
// crosses as one packet of WrapNetworkPacket (core/network_packet.h); a writer flushes
// after every packet.
//
// Errors of the socket and of the bytes reach the caller as CFileException or
// CArchiveException; either ends the connection. The socket is closed when the stream is
// destroyed, never before, so Shutdown may be called from any thread for as long as
// someone holds the stream: a thread blocked in a read or write returns at once.
class CLinkStream : public CArchiveStream {
public:
    // Takes over a connected socket.
    CLinkStream(int socket, CArchive::Mode mode);
    ~CLinkStream() override;
    CLinkStream(const CLinkStream&) = delete;
    CLinkStream& operator=(const CLinkStream&) = delete;

    size_t Read(void* buf, size_t max) override;
    size_t ReadSpilling(void* buf, size_t max, void* spare, size_t spareMax) override;
    // Called on the reading thread whenever a read is about to wait for the peer (null:
    // nothing is called): a reader announces there what it queued quietly.
    void SetBeforeWait(void (*hook)(uintptr_t), uintptr_t context) {
        m_beforeWait = hook;
        m_beforeWaitContext = context;
    }
    // A block smaller than the archive's buffer (what the archive flushes) is held back
    // and leaves with the next write or SendHeld, in one send: a packet's head goes with
    // the large value that follows it, as the bytes of one packet.
    void Write(const void* buf, size_t n) override;

    // Ends both directions of the connection; blocked calls return. Safe from any thread.
    void Shutdown();

    // The peer's IP address as text: dotted for IPv4 (also when mapped into IPv6).
    const std::string& PeerAddress() const { return m_strPeer; }

    // Reads the next object with the link password as key (a packet the library could
    // not decrypt is skipped: the stream stays in step). Until the peer has given the
    // password only a CPassword may be named (SetPasswordOnly); afterwards only the link
    // classes. False when the packet's number breaks AcceptPacketNumber: `refusal` then
    // goes to the debug output and the object is deleted.
    //
    // Each packet is a whole archive: no class or object of an earlier packet is
    // referred to, on either end.
    bool ReadObject(const std::string& password, std::unique_ptr<CBroadcastable>& object, const char* refusal);
    // While set, only a CPassword may arrive, within kLinkPasswordBytes and within
    // kLinkHandshakeMs of the call that set it; a read beyond either fails as a stream
    // error.
    void SetPasswordOnly(bool only);

    // The packet-number rule of a connection: a number below the last one accepted is
    // refused (false); otherwise it becomes the last one. 0 is never refused and never
    // lowers the last number, so a packet that did not decrypt cannot open the way to a
    // replay.
    bool AcceptPacketNumber(double number);

    // Writes one object as one packet into the buffer (Flush sends it).
    void WritePacket(const CBroadcastable& object, const std::string& password);
    // Sends everything written so far.
    void Flush();

    // The send routine of a writing connection: while `running` is set, writes each
    // object `queue` gives as one packet, and sends what is buffered as soon as the queue
    // has nothing more waiting, so the packets waiting together leave in one send and
    // none waits for a later one. `sent` (when given) counts a packet once it is in the
    // buffer, so one whose send fails still counts. A failed write drops what is buffered
    // and shuts the connection down, so the peer sees its end at once; answers false then.
    bool WriteQueue(CObjectQueue& queue, const std::string& password, const std::atomic<int32_t>& running,
                    std::atomic<uint32_t>* sent = nullptr);

private:
    // Receives into `parts` (one or two), as Read describes.
    size_t Receive(iovec* parts, int count);
    // Waits until the socket has bytes or the handshake's time is up (then throws).
    void AwaitHandshakeBytes();
    // Sends the held-back bytes and then `n` more from `buf` (none: only the held ones).
    void SendWithHeld(const void* buf, size_t n);

    int m_socket;
    void (*m_beforeWait)(uintptr_t) = nullptr;
    uintptr_t m_beforeWaitContext = 0;
    std::atomic<bool> m_shutdown{false};
    std::string m_strPeer;
    CArchive m_archive;
    // Bytes Write held back (their count in m_heldSize); made with the first of them.
    std::unique_ptr<uint8_t[]> m_held;
    size_t m_heldSize = 0;
    double m_lastNumber = 0;
    // Set while only the password may arrive: its deadline (monotonic ns) and the bytes
    // it may still take.
    int64_t m_handshakeDeadline = 0;
    size_t m_handshakeBytes = 0;
};

// Stops link threads in two halves, so that many end within one grace: the owner clears
// its run flag, wakes each thread (shutting its stream down, when it has one, so that a
// blocked read or write returns, and queuing an empty APC for an alertable sleep), then
// awaits them all against one deadline. No thread is killed: one that does not end in
// time is left running on its own state and reported (AwaitThreadStop).
class CLinkThreadStopper {
public:
    void Wake(const CThreadHandle& thread, CLinkStream* stream);
    void Await();

private:
    std::vector<std::pair<std::shared_ptr<CWorkerThread>, const CThreadHandle*>> m_threads;
};

// The classes that may be created from a link packet (nested objects included); any
// other name ends the connection before anything is made. Classes join the list as they
// start to cross.
bool IsLinkClass(const CRuntimeClass* cls);

// Sockets of the links. Each answers a socket, or -1 with errno set.
// A listening socket on `port` (0: any free port) of every local address (IPv6 and IPv4
// together where the system has IPv6), backlog 5.
int LinkListen(uint16_t port);
// The port a socket is bound to, or 0.
uint16_t LinkLocalPort(int socket);
// Connects to `host` (a name or an address) and `port`. Blocks until the connection is
// made or refused; a write to `stopEvent` (an eventfd) ends the wait at once.
int LinkConnect(const std::string& host, uint16_t port, int stopEvent);
// This machine's first IP address from a host-name lookup, in dotted form; "127.0.0.1"
// when the lookup fails. The machine setting "LinkMachineAddress", when not empty, is
// answered instead (a test machine whose name resolves only to the loopback).
std::string LinkMachineAddress();
// Makes LinkMachineAddress answer this address (tests only); empty asks the system again.
void SetLinkMachineAddressForTesting(const std::string& address);

// The links' debug output ("Invalid Packet\n", ...), written to the program's debug trace.
void LinkDebugOutput(const char* text);
