#include "document/link_client.h"

#include <atomic>
#include <sys/eventfd.h>
#include <unistd.h>

#include "core/broadcastable.h"
#include "core/clock.h"
#include "core/gui_work_wake.h"
#include "core/object_queue.h"
#include "core/thread_services.h"
#include "document/link_stream.h"
#include "document/password.h"
#include "platform/critical_section.h"

namespace {
constexpr uint32_t kRetryMs = 200;
} // namespace

struct SLinkClientState {
    SLinkClientState(std::string server, uint16_t read, uint16_t write, std::string key)
        : host(std::move(server)), readPort(read), writePort(write), password(std::move(key)),
          stopEvent(::eventfd(0, EFD_CLOEXEC)) {}
    ~SLinkClientState() {
        if (stopEvent >= 0) ::close(stopEvent);
    }

    const std::string host;
    const uint16_t readPort;
    const uint16_t writePort;
    const std::string password;
    // Written once by the destructor: ends a connection attempt at once.
    const int stopEvent;

    std::atomic<int32_t> running{1};
    std::atomic<int32_t> connected{0};
    std::atomic<uint32_t> packetsSent{0};
    std::atomic<uint32_t> packetsReceived{0};
    std::atomic<double> lastReceive{0};
    // Set when the send connection must be made again (failed write, read side back).
    std::atomic<bool> rebuildSend{false};

    CLinkReceiveQueue receiveQueue{"Link client receive"};
    CThreadHandle receiveThread;
    CThreadHandle sendThread;

    // Guards the streams and the send queue pointer; never held while a packet moves.
    CCriticalSection lock;
    std::shared_ptr<CLinkStream> readStream;
    std::shared_ptr<CLinkStream> writeStream;
    std::unique_ptr<CObjectQueue> sendQueue;

    // The next object queued must wake the send thread (it sends everything waiting when
    // it runs, so one wake-up serves until then).
    std::atomic<bool> sendArmed{true};

    // Queues the object for the send thread when there is a send connection, else drops it.
    void QueueToSend(std::unique_ptr<CBroadcastable> object, int deferWake) {
        CSingleLock guard(&lock, true);
        if (!sendQueue || !running.load()) return;
        sendQueue->Push(std::move(object), 1);
        if (!deferWake && sendArmed.exchange(false)) sendQueue->Notify();
    }
};

namespace {

using State = std::shared_ptr<SLinkClientState>;

// Connects to one port of the server, retrying every 200 ms; null once running ends.
std::shared_ptr<CLinkStream> Connect(SLinkClientState& state, uint16_t port, CArchive::Mode mode) {
    while (state.running.load()) {
        const int socket = LinkConnect(state.host, port, state.stopEvent);
        if (socket >= 0) {
            try {
                return std::make_shared<CLinkStream>(socket, mode);
            } catch (...) {
                ::close(socket);
            }
        }
        if (!state.running.load()) break;
        SleepAlertable(kRetryMs);
    }
    return nullptr;
}

// Publishes a new stream under the lock unless the client is stopping.
bool Publish(SLinkClientState& state, std::shared_ptr<CLinkStream>& slot, const std::shared_ptr<CLinkStream>& stream) {
    CSingleLock guard(&state.lock, true);
    if (!state.running.load()) return false;
    slot = stream;
    return true;
}

void Unpublish(SLinkClientState& state, std::shared_ptr<CLinkStream>& slot, CLinkStream& stream) {
    stream.Shutdown();
    CSingleLock guard(&state.lock, true);
    slot.reset();
}

void AnnounceReceived(uintptr_t queue) { reinterpret_cast<CLinkReceiveQueue*>(queue)->Announce(); }

// Reads what the server sends. What arrives together is queued quietly and announced
// once the reader must wait.
uint32_t ReceiveThread(const State& state) {
    bool connectedBefore = false;
    bool stopped = false;
    while (state->running.load() && !stopped) {
        std::shared_ptr<CLinkStream> stream = Connect(*state, state->readPort, CArchive::load);
        if (!stream || !Publish(*state, state->readStream, stream)) break;
        stream->SetBeforeWait(&AnnounceReceived, reinterpret_cast<uintptr_t>(&state->receiveQueue));
        state->connected.store(1);
        // The workspace shows the connection's state.
        WakeGuiWork();
        // Two plain objects make a send connection to a server that went away fail soon.
        for (int i = 0; i < 2; ++i)
            state->QueueToSend(std::make_unique<CBroadcastable>(), 0);
        if (connectedBefore) {
            // The server may have restarted: the send side must give the password again.
            state->rebuildSend.store(true);
            if (auto sender = state->sendThread.Get()) QueueApc(*sender, NoOpApc, 0);
        }
        connectedBefore = true;

        while (state->running.load()) {
            std::unique_ptr<CBroadcastable> object;
            try {
                if (!stream->ReadObject(state->password, object, "Invalid Packet Client\n")) {
                    stopped = true; // the client stays unconnected until it is made again
                    break;
                }
            } catch (...) {
                break; // connect again at once
            }
            state->packetsReceived.fetch_add(1);
            state->lastReceive.store(GetClockTime());
            if (!state->running.load() || !state->receiveQueue.Push(std::move(object), true)) break;
        }
        state->receiveQueue.Announce();
        state->connected.store(0);
        WakeGuiWork();
        state->packetsReceived.store(0);
        Unpublish(*state, state->readStream, *stream);
    }
    return 0;
}

// What the send routine writes to; empty while there is no send connection.
struct SSendContext {
    SLinkClientState* state;
    CLinkStream* stream = nullptr;
    CObjectQueue* queue = nullptr;
};

// The send routine, an APC on the send thread. A failed write makes the connection
// again, password first.
void OnSendQueue(uintptr_t parameter) {
    auto& context = *reinterpret_cast<SSendContext*>(parameter);
    SLinkClientState& state = *context.state;
    if (context.queue == nullptr || state.rebuildSend.load()) return;
    state.sendArmed.store(true);
    if (!context.stream->WriteQueue(*context.queue, state.password, state.running, &state.packetsSent))
        state.rebuildSend.store(true);
}

uint32_t SendThread(const State& state) {
    // Lives as long as the thread: a wake-up queued just before a connection was taken
    // down runs in a later sleep and must find the context empty, not gone.
    SSendContext context{state.get()};
    while (state->running.load()) {
        state->rebuildSend.store(false);
        std::shared_ptr<CLinkStream> stream = Connect(*state, state->writePort, CArchive::store);
        if (!stream) break;
        std::unique_ptr<CObjectQueue> queue;
        try {
            queue = std::make_unique<CObjectQueue>(kLinkQueueSlots, "Link client send");
            queue->SetSubscriber(&OnSendQueue, CurrentThreadRecord(), reinterpret_cast<uintptr_t>(&context));
            // The password goes in before anyone else can queue: the server refuses a
            // connection whose first object is anything else.
            auto password = std::make_unique<CPassword>();
            password->SetPassword(state->password);
            queue->Push(std::move(password));
        } catch (...) {
            SleepAlertable(kRetryMs);
            continue;
        }
        context.stream = stream.get();
        context.queue = queue.get();
        state->packetsSent.store(0);
        {
            CSingleLock guard(&state->lock, true);
            if (!state->running.load()) break;
            state->writeStream = stream;
            state->sendQueue = std::move(queue);
            state->sendArmed.store(true);
        }

        while (state->running.load() && !state->rebuildSend.load())
            SleepAlertable(kInfinite);

        stream->Shutdown();
        {
            CSingleLock guard(&state->lock, true);
            queue = std::move(state->sendQueue);
            state->writeStream.reset();
        }
        context.stream = nullptr;
        context.queue = nullptr;
        queue.reset(); // what was still queued goes, outside the lock
        state->packetsSent.store(0);
    }
    return 0;
}

} // namespace

CLinkClient::CLinkClient(const std::string& host, uint16_t readPort, uint16_t writePort, std::string password)
    : m_state(std::make_shared<SLinkClientState>(host.empty() ? LinkMachineAddress() : host, readPort, writePort,
                                                 std::move(password))) {
    auto receiver = CWorkerThread::Create([state = m_state] { return ReceiveThread(state); },
                                          THREAD_PRIORITY_NORMAL, true);
    auto sender =
        CWorkerThread::Create([state = m_state] { return SendThread(state); }, THREAD_PRIORITY_NORMAL, true);
    m_state->receiveThread.Set(receiver);
    m_state->sendThread.Set(sender);
    receiver->Resume();
    sender->Resume();
}

CLinkClient::~CLinkClient() {
    SLinkClientState& state = *m_state;
    state.running.store(0);
    const uint64_t one = 1;
    if (state.stopEvent >= 0 && ::write(state.stopEvent, &one, sizeof one) < 0) {
        // Cannot fail for an eventfd far from its limit; the sockets' shutdown still ends the waits.
    }
    state.receiveQueue.Stop(); // the reader waiting for a slot
    CLinkThreadStopper stopper;
    {
        CSingleLock guard(&state.lock, true);
        stopper.Wake(state.receiveThread, state.readStream.get());
        stopper.Wake(state.sendThread, state.writeStream.get());
    }
    stopper.Await();
    state.receiveQueue.Clear();
}

int CLinkClient::Send(std::unique_ptr<CBroadcastable> object, int deferWake) {
    if (object) m_state->QueueToSend(std::move(object), deferWake);
    return 0;
}

void CLinkClient::Flush() {
    CSingleLock guard(&m_state->lock, true);
    if (m_state->sendQueue && m_state->running.load()) m_state->sendQueue->Notify();
}

int CLinkClient::Receive(std::unique_ptr<CBroadcastable>& object) {
    if (!m_state->running.load()) return 0;
    return m_state->receiveQueue.Pop(object);
}

void CLinkClient::SetReceiveCallback(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t context) {
    m_state->receiveQueue.SetSubscriber(routine, std::move(thread), context);
}

int CLinkClient::IsConnected() const { return m_state->connected.load(); }
uint32_t CLinkClient::GetPacketsSent() const { return m_state->packetsSent.load(); }
uint32_t CLinkClient::GetPacketsReceived() const { return m_state->packetsReceived.load(); }
double CLinkClient::GetLastReceiveTime() const { return m_state->lastReceive.load(); }
const std::string& CLinkClient::GetHost() const { return m_state->host; }
