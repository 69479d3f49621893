#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/thread.h"

class CBroadcastable;
class CLinkServer;

// The document's broadcast engine: the one road by which this instance gives objects to
// the instances linked to it, and the place where the commands they send run. It owns the
// two link servers: the full one, whose clients receive everything and whose commands
// run here, and the slim one, whose clients receive only the copies an object agrees to
// send and whose objects never run. Two threads: the broadcast thread, on which received
// commands run one at a time, and the heartbeat thread, which sends an empty object every
// second so that the clients see the link alive.
class CBroadcaster {
public:
    CBroadcaster();
    ~CBroadcaster();
    CBroadcaster(const CBroadcaster&) = delete;
    CBroadcaster& operator=(const CBroadcaster&) = delete;

    // Takes ownership of the object in every case: it ends in a server's queues or is
    // deleted (before Start, after Stop, without servers). A non-zero defer flag queues
    // without waking the writers (Flush wakes them).
    void Send(std::unique_ptr<CBroadcastable> object, int defer);
    // Wakes the full server's writers now.
    void Flush();

    // Sets the engine running and starts the broadcast and heartbeat threads.
    void Start();
    // Clears the running mark and ends both threads.
    void Stop();
    int IsRunning() const { return m_bRunning.load(); }
    // Both servers with the document's two link passwords, unless they exist or this
    // machine has no usable address (the lookup fails, or it is "127.0.0.1"/"0.0.0.0"),
    // which an alert then says (NoLinkServerText), once per address in a run.
    void CreateServers(const std::string& fullPassword, const std::string& slimPassword);
    // Why no link server listens on a machine whose address is `address`, and the setting
    // that gives it a usable one.
    static std::string NoLinkServerText(const std::string& address);
    // Lets the next run of the alert say it again for every address (tests only).
    static void ForgetNoLinkServerReports();
    void DeleteServers();
    int HasServers() const;

    int GetBroadcasting() const { return m_bBroadcasting; }
    // Whether an object sent now would reach anyone (the link servers' clients, or the
    // send observer): a sender may skip building an object that nobody would receive.
    bool HasReceivers() const;
    void SetBroadcasting(int on) { m_bBroadcasting = on; }

    // The servers' new-client callback: every client of both servers gets the Local
    // connection's lists and statuses again.
    void OnNewClient();
    // The receive APC of both servers, on the broadcast thread; the context is the engine.
    static void OnObjectReceived(uintptr_t context);

    // The link ports: the full server receives on the base and sends on base+1, the slim
    // server on base+2 and base+3. The machine setting "LinkPortBase" moves them (2345
    // without it); linked connections use the same numbers.
    static uint16_t GetPortBase();

    // The broadcast thread's record (null while there is none).
    std::shared_ptr<CThreadRecord> GetBroadcastThreadRecord() const;

    // Sees every object given to Send while running and broadcasting, before it is passed
    // on. Process-wide; an empty function removes it.
    // A seam kept on purpose: the subsystems that broadcast (channels, alarms, PID loops,
    // sequences, ports) are checked against what they hand to the engine, in order and
    // with its defer flag, without a linked peer, which would see only the objects
    // themselves, after the servers' queues and with the heartbeat between them. The
    // road from here to a peer has its own tests over real links.
    using SendObserver = std::function<void(const CBroadcastable&, int defer)>;
    static void SetSendObserver(SendObserver observer);
    // Sees every Flush (the same seam: a peer cannot tell a flush from the next object).
    // Process-wide; an empty function removes it.
    using FlushObserver = std::function<void()>;
    static void SetFlushObserver(FlushObserver observer);

private:
    uint32_t BroadcastThread();
    // The heartbeat goes once a second while a client is connected to a server.
    uint32_t HeartbeatThread();
    bool HasClients() const;
    void SetReceiveCallbacks();
    void Servers(std::shared_ptr<CLinkServer>& full, std::shared_ptr<CLinkServer>& slim) const;

    int m_bBroadcasting = 1;
    std::atomic<int> m_bRunning{0};
    CThreadHandle m_broadcastThread;
    CThreadHandle m_heartbeatThread;
    std::mutex m_controlLock; // Start and Stop, one at a time
    mutable std::mutex m_serverLock; // the two pointers; never held while calling out
    std::shared_ptr<CLinkServer> m_pFull;
    std::shared_ptr<CLinkServer> m_pSlim;
};
