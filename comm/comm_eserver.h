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
// moment it opens, and an accept thread serves one client at a time, appending what the client sends to a receive
// buffer that the port's read thread takes byte by byte; further clients wait in the
// listen backlog until the current one leaves. Writes go to the current client.
class CCommEServer : public CCommBase {
    KV_DECLARE_DYNCREATE(CCommEServer)

public:
    CCommEServer();
    ~CCommEServer() override;

    void Serialize(CArchive& ar) override;

    // The next received byte; with none, waits (alertably, at most 20 ms) for the accept
    // thread to bring some.
    int ReadPort(uint8_t& byte) override;
    // The whole text to the current client within Timeout; 0 without a client.
    int WritePort(const std::string& text, uint16_t extra) override;
    // Restarts the server (no accept thread with Port 0); 1.
    int OpenPort() override;
    // Empties the receive buffer; 1.
    int DiscardInput() override;
    // Stops the server.
    void ClosePort() override;

    uint32_t Port = 0; // the TCP port to listen on

    // What the accept thread shares with the port; the thread holds it too, so it never
    // reaches a destroyed port.
    struct SShared {
        std::atomic<bool> running{false};
        CThreadHandle acceptThread;
        std::mutex receiveLock;
        std::string received; // from readPos on (receive lock)
        size_t readPos = 0;
        CEvent dataEvent;     // set when bytes join the receive buffer
        CPortDescriptor listening;
        CPortDescriptor client;
    };

private:
    void Stop();
    // Creates, binds and listens on the listening socket; false (and an alert) on failure.
    static bool Listen(SShared& shared, uint16_t port);
    static void AcceptThread(const std::shared_ptr<SShared>& shared);
    // Moves the client's bytes into the receive buffer until it leaves or the server stops.
    static void ServeClient(SShared& shared);

    std::string m_strUnused; // kept empty; stored in the archive
    std::mutex m_openLock;   // one start or stop at a time
    std::shared_ptr<SShared> m_shared = std::make_shared<SShared>();
};
