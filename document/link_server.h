#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/object_queue.h"
#include "platform/critical_section.h"
#include "platform/thread.h"

class CBroadcastable;
class CLinkStream;
struct SLinkServerState;

// One accepted connection of a link server, with its own thread: a reader (receive port)
// or a writer (send port). Items are shared between the server's lists and their thread;
// the thread removes its item from the list when its connection ends.
class CServerListItem : public CObject {
    KV_DECLARE_DYNAMIC(CServerListItem)

public:
    CServerListItem(std::shared_ptr<CLinkStream> stream, bool writer);
    ~CServerListItem() override;

    // Writers, under the link lock with the queue made: queues the object and, unless
    // deferred, wakes the writer thread when it is not already due to run.
    void QueueToSend(std::unique_ptr<CBroadcastable> object, int deferWake);

    std::shared_ptr<CLinkStream> m_stream; // made from the accepted socket; never replaced
    const bool m_bWriter;
    // Writers: objects waiting to be sent; made by the writer thread once it runs.
    // Changed and read under the link lock.
    std::unique_ptr<CObjectQueue> m_queue;
    // Writers: the next object queued must wake the writer thread.
    std::atomic<bool> m_wakeArmed{true};
    // Readers: the right password has arrived on this connection (link lock).
    bool m_bAuthenticated = false;
    // Writers: the new-client callback ran while the address was not authenticated, so
    // the client missed its first objects (link lock).
    bool m_bMissedStart = false;
    CThreadHandle m_thread;
};

// The listening end of the links between instances. Clients write to the receive port
// and read from the send port; every accepted connection gets a CServerListItem with a
// reader or writer thread. A reader first demands the link password (a CPassword), then
// queues every object it reads, marked with the peer's address, for Receive. A writer
// sends every object given to SendToAll, but only while a reader connection from its
// peer's address that gave the right password is open.
//
// Stopping (the destructor) shuts every socket down, so blocked threads end at once, and
// waits for each thread; no thread is killed.
//
// The link lock (LinkLock) is one process-wide lock shared by all servers: it guards
// the lists of connections, the authenticated addresses and the listening sockets.
// The document lock may be held when it is taken, never the other way round.
class CLinkServer {
public:
    // Ports 0 take free ports from the system (see GetReceivePort, GetSendPort). The
    // callback runs on a writer's thread when its connection is ready (and again on a
    // reader's thread when a waiting writer's address gives its password).
    CLinkServer(uint16_t receivePort, uint16_t sendPort, std::function<void()> onNewClient, std::string password);
    ~CLinkServer();
    CLinkServer(const CLinkServer&) = delete;
    CLinkServer& operator=(const CLinkServer&) = delete;

    // Takes the object. One authenticated writer gets the object itself; with more
    // writers each authenticated one gets its own copy. A non-zero deferWake queues
    // without waking the writers (Flush wakes them). Answers 1 when the object was
    // queued or copied, else 0 (it was deleted).
    int SendToAll(std::unique_ptr<CBroadcastable> object, int deferWake);
    // Wakes every writer now.
    void Flush();
    // 1 and the oldest object read from any client (the caller owns it), else 0.
    int Receive(std::unique_ptr<CBroadcastable>& object);
    // Every object a reader queues from now on queues this APC to that thread.
    void SetReceiveCallback(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t context);
    // The number of send-port connections.
    int GetWriterCount() const;

    // Waits up to `ms` until both ports listen; true when they do.
    bool WaitListening(uint32_t ms) const;
    // The ports as bound (0 until listening).
    uint16_t GetReceivePort() const;
    uint16_t GetSendPort() const;

private:
    std::shared_ptr<SLinkServerState> m_state;
};

// The process-wide link lock.
CCriticalSection& LinkLock();
