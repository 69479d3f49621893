/*
 * Byte ports to a single IPv4 peer: a TCP client and, derived from it, a UDP port. Opening copies
 * the address and port settings under the open lock, and every later reconnect works from those
 * copies. Reads and writes borrow the current socket and try to reconnect when there is none, so a
 * lost TCP connection comes back through normal polling. Received data arrives in blocks and is
 * handed out one byte per call; a separate lock guards each receive buffer, because input can be
 * discarded while another thread reads.
 */
#include "comm/comm_ethernet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "comm/comm_windows.h"
#include "core/alert.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/descriptor_wait.h"

KV_IMPLEMENT_DYNCREATE(CCommEthernet, CCommBase)
KV_IMPLEMENT_DYNCREATE(CCommEthernetUDP, CCommEthernet)

namespace {

// The read thread's longest wait for input; its pause while there is no address; the
// pause after a connect was started, so that the connection can come up.
constexpr uint32_t kReadWaitMs = 50;
constexpr uint32_t kNoAddressMs = 250;
constexpr uint32_t kSettleMs = 50;

void InitAlert(int error) { PostAlert("Socket error on init: " + std::to_string(error)); }

} // namespace

CCommEthernet::CCommEthernet() {
    // Built once, with the first instance, and then used by every later one, UDP ports included,
    // since their construction runs through here.
    static const CExposerMembers members = CExposerMembers::Build(*this, [](auto& t, CCommEthernet& c) {
        t.AddVariable("Address", kMemberText, &c.Address, 1, 1, 1, 1);
        t.AddVariable("Port", kMemberUnsigned, &c.Port, 1, 1, 1, 1);
    });
    UseClassMembers(members);
}

CCommEthernet::~CCommEthernet() {
    // The read thread must end before the socket is closed: ReadPort reconnects when it finds no
    // socket, so a thread still running could open a new one after the close.
    StopThreads();
    std::lock_guard lock(m_openLock);
    CloseLocked();
}

// --- Opening --------------------------------------------------------------------------------

int CCommEthernet::OpenPort() {
    {
        std::lock_guard lock(m_openLock);
        // Reconnect looks only at these copies, so a change of Address or Port takes effect at the
        // next OpenPort; until then a lost connection is retried with the old peer.
        m_strOpenAddress = Address;
        m_nOpenPort = Port;
    }
    return Reconnect();
}

// A result of 1 does not promise a socket: the TCP port also answers 1 after a failed connect.
// Callers therefore take a new use of the socket and test it.
int CCommEthernet::Reconnect() {
    bool settle = false;
    int opened = 0;
    {
        std::lock_guard lock(m_openLock);
        if (m_strOpenAddress.empty()) {
            CloseLocked();
            return 0;
        }
        try {
            opened = OpenLocked(settle);
        } catch (...) {
            PostAlert("Unknown error in Ethernet init.");
            // An exception counts as a failed connect: with the pause and the 1, the caller
            // carries on and a later poll tries again.
            settle = true;
            opened = 1;
        }
    }
    // The pause comes after the lock is released, so that ClosePort need not wait for it. It also
    // spaces out the attempts when each connect fails at once.
    if (settle) SleepAlertable(kSettleMs);
    return opened;
}

// Accepts only a numeric dotted IPv4 address. No name is looked up, so "localhost" fails here and
// ConnectSocket reports EINVAL.
bool CCommEthernet::PeerAddress(sockaddr_in& peer) const {
    peer = sockaddr_in{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(m_nOpenPort));
    return inet_pton(AF_INET, m_strOpenAddress.c_str(), &peer.sin_addr) == 1;
}

// The caller holds m_openLock. The old socket is closed first, so any failure below leaves the
// port without one. For a datagram socket the connect only fixes the peer: sends then need no
// address, and datagrams from other senders are not delivered.
bool CCommEthernet::ConnectSocket(int type) {
    CloseLocked();
    sockaddr_in peer{};
    if (!PeerAddress(peer)) {
        InitAlert(EINVAL);
        return false;
    }
    // Non-blocking from the start, so that the connect does not keep m_openLock for the length of
    // a TCP handshake.
    const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        InitAlert(errno);
        return false;
    }
    // A non-blocking TCP connect answers EINPROGRESS while the connection comes up.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS &&
        errno != EINTR) {
        InitAlert(errno);
        close(fd);
        return false;
    }
    // Other threads can use the socket only from here on; until then a failure closes the
    // descriptor directly.
    m_socket.Set(fd, true);
    return true;
}

int CCommEthernet::OpenLocked(bool& settle) {
    if (m_strOpenAddress.empty() || m_nOpenPort == 0) {
        CloseLocked();
        return 0;
    }
    // 1 also after a failed connect, so that the read thread tries again.
    ConnectSocket(SOCK_STREAM);
    settle = true;
    return 1;
}

void CCommEthernet::CloseLocked() {
    if (m_socket.Close() != 0) PostAlert("Socket error on closeSocket: " + std::to_string(errno));
}

void CCommEthernet::ClosePort() {
    std::lock_guard lock(m_openLock);
    CloseLocked();
}

CPortDescriptor::CUse CCommEthernet::UseOrReconnect() {
    CPortDescriptor::CUse use = m_socket.Use();
    if (use || !Reconnect()) return use;
    return m_socket.Use();
}

// Replaces the socket that failed, named by its generation. If another thread, such as a writer,
// has already opened a newer one, that one is kept. The lock is given up before Reconnect, which
// takes it itself.
void CCommEthernet::ReconnectAfter(uint64_t generation) {
    {
        std::lock_guard lock(m_openLock);
        if (m_socket.IsOpen() && m_socket.Generation() != generation) return;
    }
    Reconnect();
}

// --- Transfers ------------------------------------------------------------------------------

int CCommEthernet::ReadPort(uint8_t& byte) {
    {
        std::lock_guard lock(m_inputLock);
        if (m_nInputPos < m_nInputLength) {
            byte = m_input[m_nInputPos++];
            return 1;
        }
    }
    CPortDescriptor::CUse use = m_socket.Use();
    if (!use) {
        if (!Reconnect()) {
            SleepAlertable(kNoAddressMs);
            return 0;
        }
        use = m_socket.Use();
        if (!use) return 0; // the connect failed at once; the next poll tries again
    }
    bool waited = false;
    for (;;) {
        ssize_t n = 0;
        int error = 0;
        {
            // What one receive brings is handed out byte by byte from the input buffer.
            std::lock_guard lock(m_inputLock);
            // Receiving under the input lock keeps DiscardInput from running between the receive
            // and the update of the positions. If 5 bytes arrive, this call returns the first, the
            // next four calls are served from the buffer, and the sixth receives again.
            n = recv(use.Fd(), m_input.data(), m_input.size(), MSG_DONTWAIT);
            error = errno;
            if (n > 0) {
                m_nInputLength = static_cast<size_t>(n);
                m_nInputPos = 1;
                byte = m_input[0];
                return 1;
            }
        }
        if (n < 0 && error == EINTR) continue;
        // The zero must be tested first, since a receive that returns 0 does not set errno.
        if (n == 0 || error != EAGAIN) break; // the peer closed the connection, or it failed
        if (waited) return 0;
        // Waits without the input lock, so DiscardInput is not held up. One call waits for input
        // at most once, then returns 0 to the read thread.
        if (WaitForDescriptorAlertable(use.Fd(), kDescriptorReadable, kReadWaitMs) != kWaitObject0) return 0;
        waited = true;
    }
    // The generation is noted before the use is given up, and the use is given up before the
    // reconnect closes that socket.
    const uint64_t generation = use.Generation();
    use.Release();
    ReconnectAfter(generation);
    return 0;
}

int CCommEthernet::WritePort(const std::string& text, uint16_t) {
    CPortDescriptor::CUse use = UseOrReconnect();
    if (!use) return 0;
    const uint32_t timeout = GetTimeout();
    // Set before the wait, so that connecting and writing share one timeout: with 1000 ms, a
    // connection that takes 300 ms leaves 700 ms for the text.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    // A connect still under way ends in writability.
    if (WaitForDescriptorAlertable(use.Fd(), kDescriptorWritable, timeout) != kWaitObject0) return 0;
    return WriteAllWithin(use, text, deadline) ? 1 : 0;
}

int CCommEthernet::DiscardInput() {
    std::lock_guard lock(m_inputLock);
    m_nInputPos = m_nInputLength = 0;
    CPortDescriptor::CUse use = m_socket.Use();
    if (!use) return 1;
    for (;;) {
        // The input buffer serves as scratch space here; both positions stay 0, so the drained
        // bytes are never handed out. A closed or failed connection just ends the loop and is left
        // for ReadPort to handle.
        const ssize_t n = recv(use.Fd(), m_input.data(), m_input.size(), MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        return 1;
    }
}

int CCommEthernet::Configure(int flag) {
    CCommWindows* windows = GetCommWindowsOnGuiThread();
    if (!windows) return 0;
    CCommWindows::SEthernetForm form{GetName(), Address, Port, GetTimeout(), flag != 0, true};
    if (!windows->EditEthernetPort(form)) return 0;
    Address = form.address;
    Port = form.port;
    SetTimeout(form.timeout);
    return FinishConfigure(form.name);
}

int CCommEthernet::GetPortParameter(int code, double& value) {
    if (code == 2) {
        value = 2.0;
        return 1;
    }
    return CCommBase::GetPortParameter(code, value);
}

// Does not start the port, so that the UDP class can read its own trailing version number before
// InitComm runs.
void CCommEthernet::SerializeFields(CArchive& ar) {
    CCommBase::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{1} << Address << Port;
    } else {
        int32_t version = 0;
        ar >> version >> Address >> Port;
    }
}

void CCommEthernet::Serialize(CArchive& ar) {
    SerializeFields(ar);
    if (ar.IsLoading()) InitComm();
}

// --- UDP ------------------------------------------------------------------------------------

CCommEthernetUDP::~CCommEthernetUDP() { StopThreads(); }

// Unlike TCP, a failed connect answers 0, which makes ReadPort pause for kNoAddressMs before the
// next attempt. No settling time is asked for, since a datagram connect has no handshake.
int CCommEthernetUDP::OpenLocked(bool&) {
    if (m_strOpenAddress.empty() || m_nOpenPort == 0) {
        CloseLocked();
        return 0;
    }
    return ConnectSocket(SOCK_DGRAM) ? 1 : 0;
}

int CCommEthernetUDP::ReadPort(uint8_t& byte) {
    {
        std::lock_guard lock(m_datagramLock);
        if (m_nReadPos < m_nLength) {
            byte = m_datagram[static_cast<size_t>(m_nReadPos++)];
            return 1;
        }
    }
    CPortDescriptor::CUse use = m_socket.Use();
    if (!use) {
        if (!Reconnect()) SleepAlertable(kNoAddressMs);
        return 0;
    }
    const uint32_t wait = WaitForDescriptorAlertable(use.Fd(), kDescriptorReadable, kReadWaitMs);
    // A failing wait or receive is the read thread's to report.
    if (wait == kWaitFailed) throw std::system_error(errno, std::generic_category(), "readability");
    if (wait != kWaitObject0) return 0;
    std::lock_guard lock(m_datagramLock);
    const ssize_t n = recv(use.Fd(), m_datagram.data(), m_datagram.size(), MSG_DONTWAIT);
    if (n < 0) {
        // The wait ran without the lock, so DiscardInput may have taken the datagram meanwhile;
        // that counts as no input.
        if (errno == EAGAIN || errno == EINTR) return 0;
        throw std::system_error(errno, std::generic_category(), "receive");
    }
    m_nLength = static_cast<int16_t>(n);
    // An empty datagram is valid and carries no byte; it does not mean a closed connection, as a
    // zero does for TCP.
    if (n == 0) return 0;
    byte = m_datagram[0];
    m_nReadPos = 1;
    return 1;
}

int CCommEthernetUDP::WritePort(const std::string& text, uint16_t) {
    CPortDescriptor::CUse use = UseOrReconnect();
    if (!use) return 0;
    if (WaitForDescriptorAlertable(use.Fd(), kDescriptorWritable, GetTimeout()) != kWaitObject0) return 0;
    ssize_t n = 0;
    do {
        // A datagram goes out whole in one send, so there is no remainder to continue with, and
        // only an interrupted call is repeated. An empty text sends an empty datagram and counts
        // as success.
        n = send(use.Fd(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno != EAGAIN) PostAlert("Error writing to Ethernet socket: " + std::string(std::strerror(errno)));
        return 0;
    }
    return static_cast<size_t>(n) == text.size() ? 1 : 0;
}

int CCommEthernetUDP::DiscardInput() {
    std::lock_guard lock(m_datagramLock);
    // Marks the rest of the current datagram as read even when there is no socket to drain: at
    // position 4 of 10, the last 6 bytes are dropped.
    m_nReadPos = m_nLength;
    CPortDescriptor::CUse use = m_socket.Use();
    if (!use) return 1;
    for (;;) {
        const ssize_t n = recv(use.Fd(), m_datagram.data(), m_datagram.size(), MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        break; // none left, an empty one, or an error
    }
    m_nReadPos = m_nLength = 0;
    return 1;
}

void CCommEthernetUDP::Serialize(CArchive& ar) {
    SerializeFields(ar);
    if (ar.IsStoring()) {
        ar << int32_t{1};
    } else {
        int32_t version = 0;
        ar >> version;
        InitComm();
    }
}
