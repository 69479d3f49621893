#include "comm/comm_eserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "comm/comm_windows.h"
#include "core/alert.h"
#include "core/thread_services.h"
#include "platform/archive.h"
#include "platform/descriptor_wait.h"

KV_IMPLEMENT_DYNCREATE(CCommEServer, CCommBase)

namespace {

// The read thread's longest wait for a client, and the pause after a client leaves.
constexpr uint32_t kIdleWaitMs = 20;
constexpr uint32_t kAfterClientMs = 200;

} // namespace

CCommEServer::CCommEServer() = default;

CCommEServer::~CCommEServer() {
    StopThreads();
    Stop();
}

// --- Starting and stopping ------------------------------------------------------------------

int CCommEServer::Configure(int flag) {
    CCommWindows* windows = GetCommWindowsOnGuiThread();
    if (!windows) return 0;
    CCommWindows::SEthernetForm form{GetName(), {}, Port, GetTimeout(), flag != 0, false};
    if (!windows->EditEthernetPort(form)) return 0;
    Port = form.port;
    SetTimeout(form.timeout);
    return FinishConfigure(form.name);
}

int CCommEServer::OpenPort() {
    std::lock_guard lock(m_openLock);
    Stop();
    SShared& shared = *m_shared;
    // Listening before the accept thread starts, so that clients may connect as soon as
    // the port is open.
    if (shared.acceptThread.IsEmpty() && Port != 0 && Listen(shared, static_cast<uint16_t>(Port))) {
        shared.running.store(true);
        try {
            auto thread = CWorkerThread::Create(
                [shared = m_shared] {
                    AcceptThread(shared);
                    return 0u;
                },
                THREAD_PRIORITY_NORMAL, true);
            shared.acceptThread.Set(thread);
            thread->Resume();
        } catch (...) {
            shared.running.store(false);
            shared.acceptThread.Clear();
            shared.listening.Close();
        }
    }
    return 1;
}

bool CCommEServer::Listen(SShared& shared, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        PostAlert("Ethernet Server failure: Unable to create listening socket.");
        return false;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        PostAlert("Ethernet Server failure: Unable to bind listening socket: " + std::to_string(errno) + "\n");
        close(fd);
        return false;
    }
    if (listen(fd, SOMAXCONN) != 0) {
        PostAlert("Ethernet Server failure: Unknown error.");
        close(fd);
        return false;
    }
    shared.listening.Set(fd, true);
    return true;
}

void CCommEServer::ClosePort() {
    std::lock_guard lock(m_openLock);
    Stop();
}

void CCommEServer::Stop() {
    SShared& shared = *m_shared;
    shared.running.store(false);
    StopThreadWithApc(shared.acceptThread, 0);
    shared.acceptThread.Clear();
    shared.listening.Close();
    shared.client.Close();
}

// --- The accept thread ----------------------------------------------------------------------

void CCommEServer::AcceptThread(const std::shared_ptr<SShared>& sharedPtr) {
    SShared& shared = *sharedPtr;
    try {
        while (shared.running.load()) {
            CPortDescriptor::CUse listening = shared.listening.Use();
            if (!listening) break;
            const uint32_t wait = WaitForDescriptorAlertable(listening.Fd(), kDescriptorReadable, kInfinite);
            if (!shared.running.load()) break;
            if (wait == kWaitIoCompletion) continue;
            const int client =
                wait == kWaitObject0 ? accept4(listening.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC) : -1;
            if (client < 0) {
                // A client that gave up before it was taken is no failure of the server.
                if (wait == kWaitObject0 && (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)) continue;
                if (shared.running.load()) PostAlert("Ethernet Server failure: Unable to connect client.");
                break;
            }
            listening.Release();
            shared.client.Set(client, true);
            shared.clientEvent.Set();
            // The read thread serves the client and drops it when it leaves.
            while (shared.running.load() && shared.client.IsOpen())
                shared.droppedEvent.WaitAlertable(kInfinite);
            if (shared.running.load()) SleepAlertable(kAfterClientMs);
        }
    } catch (...) {
        PostAlert("Ethernet Server failure: Unknown error.");
    }
    shared.listening.Close();
    shared.client.Close();
    // After a failure the server stays stopped until the next InitComm.
    if (auto self = shared.acceptThread.Get(); self && self->IsCurrentThread()) shared.acceptThread.Clear();
}

// --- Transfers ------------------------------------------------------------------------------

int CCommEServer::ReadPort(uint8_t& byte) {
    if (m_bDiscard.load(std::memory_order_acquire) && m_bDiscard.exchange(false)) m_nReadPos = m_nFill = 0;
    if (m_nReadPos < m_nFill) {
        byte = static_cast<uint8_t>(m_received[m_nReadPos++]);
        return 1;
    }
    SShared& shared = *m_shared;
    CPortDescriptor::CUse client = shared.client.Use();
    if (!client) {
        shared.clientEvent.WaitAlertable(kIdleWaitMs);
        return 0;
    }
    if (client.Generation() != m_nServedClient) {
        // A new client starts with an empty buffer, and the listeners start afresh.
        m_nReadPos = m_nFill = 0;
        m_nServedClient = client.Generation();
        m_bDrained = false;
        TellPeerChanged();
    }
    // Only this thread fills the buffer, and only while it is empty. After a read that
    // drained the socket it waits first, since a read would only say so again.
    if (!m_received) m_received.reset(new char[kReceiveBufferSize]);
    for (;;) {
        if (m_bDrained) {
            // Without a time limit: the client's bytes, its leaving, the server's stop (which
            // shuts the socket down) and the thread's stop (an APC) all end the wait.
            const uint32_t wait = WaitForDescriptorAlertable(client.Fd(), kDescriptorReadable, kInfinite);
            if (wait == kWaitFailed) break;
            if (wait != kWaitObject0) return 0;
        }
        const ssize_t n = recv(client.Fd(), m_received.get(), kReceiveBufferSize, MSG_DONTWAIT);
        if (n > 0) {
            m_bDrained = static_cast<size_t>(n) < kReceiveBufferSize;
            m_nFill = static_cast<size_t>(n);
            m_nReadPos = 1;
            byte = static_cast<uint8_t>(m_received[0]);
            return 1;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            m_bDrained = true;
            continue;
        }
        break;
    }
    DropClient(client); // the client closed the connection, or it failed
    return 0;
}

void CCommEServer::DropClient(CPortDescriptor::CUse& client) {
    const uint64_t generation = client.Generation();
    client.Release();
    m_shared->client.CloseIfCurrent(generation);
    m_shared->droppedEvent.Set();
}

int CCommEServer::WritePort(const std::string& text, uint16_t) {
    CPortDescriptor::CUse client = m_shared->client.Use();
    if (!client) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GetTimeout());
    return WriteAllWithin(client, text, deadline) ? 1 : 0;
}

int CCommEServer::DiscardInput() {
    m_bDiscard.store(true, std::memory_order_release);
    return 1;
}

// --- Archive --------------------------------------------------------------------------------

void CCommEServer::Serialize(CArchive& ar) {
    CCommBase::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{1} << m_strUnused << Port;
    } else {
        int32_t version = 0;
        ar >> version >> m_strUnused >> Port;
        InitComm();
    }
}
