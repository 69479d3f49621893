#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/archive.h"

class CBroadcastable;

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
    void Write(const void* buf, size_t n) override;

    // Ends both directions of the connection; blocked calls return. Safe from any thread.
    void Shutdown();

    // The peer's IP address as text: dotted for IPv4 (also when mapped into IPv6).
    const std::string& PeerAddress() const { return m_strPeer; }

    // Reads one packet with the link password as key. Until the peer has given the
    // password only a CPassword may be named (SetPasswordOnly); afterwards only the link
    // classes. Answers the packet's number; `object` stays empty when the library could
    // not decrypt the packet (the stream stays in step).
    double ReadPacket(const std::string& password, std::unique_ptr<CBroadcastable>& object);
    void SetPasswordOnly(bool only);

    // The packet-number rule of a connection: a number below the last one accepted is
    // refused (false); otherwise it becomes the last one. 0 is never refused and never
    // lowers the last number, so a packet that did not decrypt cannot open the way to a
    // replay.
    bool AcceptPacketNumber(double number);

    // Writes one packet and flushes it; answers its number (0 for a plain packet, or when
    // the library refused to encrypt it and nothing was written).
    double WritePacket(CBroadcastable& object, const std::string& password);

    // Drops whatever is buffered without writing it (a connection that failed).
    void Abort();

private:
    int m_socket;
    std::atomic<bool> m_shutdown{false};
    std::string m_strPeer;
    CArchive m_archive;
    double m_lastNumber = 0;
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
// when the lookup fails.
std::string LinkMachineAddress();

// The links' debug output ("Invalid Packet\n", ...): nothing unless a sink is set.
// Process-wide; an empty function removes it.
void SetLinkDebugSink(std::function<void(const char*)> sink);
void LinkDebugOutput(const char* text);
