#pragma once
#include <functional>
#include <memory>
#include <string>

class CBroadcastable;

// The document's broadcast engine: hands objects to the link servers that serve linked
// instances. The link servers are not part of the program yet, so every object sent is
// disposed of after the send observer (when one is installed) has seen it.
class CBroadcaster {
public:
    CBroadcaster();
    ~CBroadcaster();
    CBroadcaster(const CBroadcaster&) = delete;
    CBroadcaster& operator=(const CBroadcaster&) = delete;

    // Takes ownership of the object. With broadcasting off the object is deleted; a
    // non-zero defer flag only queues without waking the client senders.
    void Send(std::unique_ptr<CBroadcastable> object, int defer);
    // Wakes the full link server's client senders.
    void Flush();

    // The broadcast and heartbeat threads are not part of the program yet: starting and
    // stopping only mark the engine as running.
    void Start() { m_bRunning = 1; }
    void Stop() { m_bRunning = 0; }
    int IsRunning() const { return m_bRunning; }
    // The link servers are not part of the program yet: creating them only marks them as
    // there (nothing when they are); deleting clears the mark.
    void CreateServers() { m_bServers = 1; }
    void DeleteServers() { m_bServers = 0; }
    int HasServers() const { return m_bServers; }

    int GetBroadcasting() const { return m_bBroadcasting; }
    // Whether an object sent now would reach anyone (the link servers' clients, or the
    // send observer): a sender may skip building an object that nobody would receive.
    bool HasReceivers() const;
    void SetBroadcasting(int on) { m_bBroadcasting = on; }

    // Sees every object given to Send while broadcasting is on, before it is passed on.
    // Process-wide; an empty function removes it.
    using SendObserver = std::function<void(const CBroadcastable&, int defer)>;
    static void SetSendObserver(SendObserver observer);
    // Sees every Flush. Process-wide; an empty function removes it.
    using FlushObserver = std::function<void()>;
    static void SetFlushObserver(FlushObserver observer);

private:
    int m_bBroadcasting = 1;
    int m_bRunning = 0;
    int m_bServers = 0;
};
