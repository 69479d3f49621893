#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/thread.h"

class CBroadcastable;
struct SLinkClientState;

// The client end of a link to a link server of another instance: two TCP connections,
// each with a thread of its own. The receive thread reads from the server's send port
// and queues what arrives for Receive; the send thread writes to the server's receive
// port, the CPassword first on every connection it makes, then whatever Send is given.
// Both sides retry every 200 ms while the server cannot be reached. The send side makes
// its connection again after a failed write and whenever the read side reconnects, so
// a restarted server is served again without re-creating the client.
//
// The destructor shuts both sockets down, so blocked threads end at once, and waits for
// both threads; no thread is killed.
class CLinkClient {
public:
    // An empty host means this machine's first IP address.
    CLinkClient(const std::string& host, uint16_t readPort, uint16_t writePort, std::string password);
    ~CLinkClient();
    CLinkClient(const CLinkClient&) = delete;
    CLinkClient& operator=(const CLinkClient&) = delete;

    // Takes the object: queued for the server while the send connection is up (waking
    // the send thread unless deferWake is set), else deleted. Answers 0.
    int Send(std::unique_ptr<CBroadcastable> object, int deferWake);
    // Wakes the send thread now.
    void Flush();
    // 1 and the oldest object received (the caller owns it); 0 when none.
    int Receive(std::unique_ptr<CBroadcastable>& object);
    // Every object received from now on queues this APC to that thread.
    void SetReceiveCallback(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t context);

    // 1 while the reading connection is up.
    int IsConnected() const;
    // Packets written since the send connection was made.
    uint32_t GetPacketsSent() const;
    // Objects read since the reading connection was made.
    uint32_t GetPacketsReceived() const;
    // Program time of the last packet accepted; 0 before the first.
    double GetLastReceiveTime() const;
    // The server's address as used (an empty host resolved).
    const std::string& GetHost() const;

private:
    std::shared_ptr<SLinkClientState> m_state;
};
