#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "comm/comm_base.h"
#include "comm/port_descriptor.h"

// The comm port that is a TCP client of Address (dotted IPv4, never looked up by name) and
// Port. A connect runs in the background; the read thread reconnects whenever the socket
// is gone or the peer closed it. Reconnects use the settings of the last InitComm.
//
// Opening and reconnecting run under the open lock, one at a time; a transfer holds a
// use of the socket (port_descriptor.h), so a reconnect on one thread never closes a
// socket under the other (it shuts it down, which ends the other's transfer).
class CCommEthernet : public CCommBase {
    KV_DECLARE_DYNCREATE(CCommEthernet)

public:
    CCommEthernet();
    ~CCommEthernet() override;

    void Serialize(CArchive& ar) override;
    // The settings dialog; see FinishConfigure for the answer.
    int Configure(int flag) override;

    // Code 2: 2 (an Ethernet port); others as the base.
    int GetPortParameter(int code, double& value) override;
    // One byte: waits (alertably) at most 50 ms for input; reconnects a lost socket.
    int ReadPort(uint8_t& byte) override;
    // The whole text within Timeout; reconnects a missing socket first.
    int WritePort(const std::string& text, uint16_t extra) override;
    // Takes Address and Port as they are now and connects: 0 when either is unset,
    // else 1, also after a failed connect, so that the read thread retries.
    int OpenPort() override;
    // Drops every byte received and not handed out, and those waiting at the socket; 1.
    int DiscardInput() override;
    void ClosePort() override;
    // Opens again with the settings of the last OpenPort; without an address, closes and
    // answers 0.
    virtual int Reconnect();

    std::string Address; // script member "Address"
    uint32_t Port = 0;   // script member "Port"

protected:
    // Opens the transport with the taken settings (open lock held); `settle` asks for the
    // pause after a connect was started.
    virtual int OpenLocked(bool& settle);
    void CloseLocked();
    // Replaces the socket with a new one of the type (SOCK_STREAM, SOCK_DGRAM) connected
    // (or connecting) to the peer; false, with the init alert, when none could be made.
    bool ConnectSocket(int type);
    // A use of the socket, reconnecting when there is none; empty when none could be made.
    CPortDescriptor::CUse UseOrReconnect();
    // The peer of the taken settings; false (EINVAL) for an address that is not dotted IPv4.
    bool PeerAddress(struct sockaddr_in& peer) const;
    // The archive form without the reopen after loading.
    void SerializeFields(CArchive& ar);

    std::mutex m_openLock;
    std::string m_strOpenAddress; // the settings taken at the last OpenPort (open lock)
    uint32_t m_nOpenPort = 0;
    CPortDescriptor m_socket;

private:
    // Reconnects after the use of that opening found the connection gone, unless the
    // other thread has reconnected meanwhile.
    void ReconnectAfter(uint64_t generation);

    // Bytes received and not yet handed out (input lock; read thread and Purge).
    std::mutex m_inputLock;
    std::array<uint8_t, 4096> m_input{};
    size_t m_nInputPos = 0;
    size_t m_nInputLength = 0;
};

// The comm port that exchanges UDP datagrams with Address:Port. Its socket is connected
// to the peer (no fixed local port), so sends need no destination and only the peer's
// datagrams are read; each datagram is handed out byte by byte.
class CCommEthernetUDP : public CCommEthernet {
    KV_DECLARE_DYNCREATE(CCommEthernetUDP)

public:
    CCommEthernetUDP() = default;
    ~CCommEthernetUDP() override;

    void Serialize(CArchive& ar) override;

    // The next byte of the datagram being handed out, else waits (alertably, at most
    // 50 ms) for the next datagram. An empty datagram hands out nothing.
    int ReadPort(uint8_t& byte) override;
    // The text as one datagram; a send error raises an alert.
    int WritePort(const std::string& text, uint16_t extra) override;
    // Drops the rest of the datagram being handed out and the datagrams waiting; 1.
    int DiscardInput() override;

    static constexpr size_t kDatagramSize = 4096;

protected:
    int OpenLocked(bool& settle) override;

private:
    std::mutex m_datagramLock;
    std::array<uint8_t, kDatagramSize> m_datagram{};
    int16_t m_nReadPos = 0; // the next byte to hand out (datagram lock)
    int16_t m_nLength = 0;  // the bytes of the last datagram
};
