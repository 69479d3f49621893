#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "comm/comm_base.h"
#include "comm/port_descriptor.h"
#include "platform/event.h"
#include "platform/thread.h"

// The comm port that is a TCP server: it listens on Port (any local address) from the
// moment it opens, and an accept thread takes one client at a time; further clients wait
// in the listen backlog until the current one leaves. The port's read thread reads the
// client's socket itself into a receive buffer of kReceiveBufferSize bytes, and only when
// it has handed out every byte of it, so a peer that sends faster than the port's
// listeners take its bytes is held by TCP flow control, and the port's memory stays
// bounded. Writes go to the current client.
class CCommEServer : public CCommBase {
    KV_DECLARE_DYNCREATE(CCommEServer)

public:
    CCommEServer();
    ~CCommEServer() override;

    void Serialize(CArchive& ar) override;
    // The settings dialog; see FinishConfigure for the answer.
    int Configure(int flag) override;

    // The next received byte; with none, reads what the client sent meanwhile, waiting
    // (alertably) for it, or at most 20 ms for a client. A client that left is dropped
    // here, which lets the accept thread take the next one.
    int ReadPort(uint8_t& byte) override;
    // The whole text to the current client within Timeout; 0 without a client.
    int WritePort(const std::string& text, uint16_t extra) override;
    // Restarts the server (no accept thread with Port 0); 1.
    int OpenPort() override;
    // Empties the receive buffer (before the read thread's next byte); 1.
    int DiscardInput() override;
    // Stops the server.
    void ClosePort() override;

    static constexpr size_t kReceiveBufferSize = 65536;

    uint32_t Port = 0; // the TCP port to listen on

    // What the accept thread shares with the port; the thread holds it too, so it never
    // reaches a destroyed port.
    struct SShared {
        std::atomic<bool> running{false};
        CThreadHandle acceptThread;
        CEvent clientEvent;  // set when a client is taken
        CEvent droppedEvent; // set when the read thread drops the client
        CPortDescriptor listening;
        CPortDescriptor client;
    };

private:
    void Stop();
    // Creates, binds and listens on the listening socket; false (and an alert) on failure.
    static bool Listen(SShared& shared, uint16_t port);
    static void AcceptThread(const std::shared_ptr<SShared>& shared);
    // Closes the client's socket after it left, so that the next one is taken.
    void DropClient(CPortDescriptor::CUse& client);

    std::string m_strUnused; // kept empty; stored in the archive
    std::mutex m_openLock;   // one start or stop at a time
    std::shared_ptr<SShared> m_shared = std::make_shared<SShared>();

    // The receive buffer, the read thread's alone: it fills it from the client only when
    // it is empty, and hands it out from the read position. DiscardInput, on any thread,
    // asks it to drop what is left before it hands out the next byte.
    std::unique_ptr<char[]> m_received; // made at the first read
    size_t m_nReadPos = 0;
    size_t m_nFill = 0;
    std::atomic<bool> m_bDiscard{false};
    uint64_t m_nServedClient = 0; // the opening of the client socket the buffer was filled from
    bool m_bDrained = false;      // the last read took all the socket held (read thread)
};
