#include "document/link_server.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/broadcastable.h"
#include "core/object_clone.h"
#include "core/thread_services.h"
#include "document/link_stream.h"
#include "document/password.h"

KV_IMPLEMENT_DYNAMIC(CServerListItem, CObject)

namespace {
constexpr uint32_t kBindRetryMs = 100;
enum EPort { kReceive = 0, kSend = 1 };
} // namespace

struct SLinkServerState {
    SLinkServerState(uint16_t receivePort, uint16_t sendPort, std::function<void()> callback, std::string key)
        : password(std::move(key)), onNewClient(std::move(callback)), ports{receivePort, sendPort} {}

    const std::string password;
    const std::function<void()> onNewClient;
    std::atomic<int32_t> running{1};
    CLinkReceiveQueue receiveQueue{"Link server receive"};

    // Under the link lock.
    std::vector<std::shared_ptr<CServerListItem>> readers;
    std::vector<std::shared_ptr<CServerListItem>> writers;
    // Addresses with an open reader connection that gave the password, and how many.
    std::map<std::string, int> authenticated;
    int listening[2] = {-1, -1};

    std::atomic<uint16_t> ports[2];
    CEvent listeningEvents[2] = {CEvent(true, false), CEvent(true, false)};
    CThreadHandle listeners[2];
};

namespace {

using State = std::shared_ptr<SLinkServerState>;
using Item = std::shared_ptr<CServerListItem>;

// Held while a new client's first objects are sent, and while a writer becomes one that
// SendToAll serves. So every client gets one whole run of first objects, in order, and
// never the tail of another client's run ahead of its own. Taken before the document
// lock and the link lock, never while either is held.
std::mutex& SnapshotLock() {
    static std::mutex lock;
    return lock;
}

void RemoveItem(std::vector<Item>& list, const CServerListItem* item) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == item) {
            list.erase(it);
            return;
        }
}

void AnnounceReceived(uintptr_t queue) { reinterpret_cast<CLinkReceiveQueue*>(queue)->Announce(); }

// Reads objects from one client: its password first, then anything it sends. What
// arrives together is queued quietly and announced once the reader must wait.
uint32_t ReaderThread(const State& state, const Item& item) {
    CLinkStream& stream = *item->m_stream;
    const std::string& peer = stream.PeerAddress();
    stream.SetPasswordOnly(true);
    stream.SetBeforeWait(&AnnounceReceived, reinterpret_cast<uintptr_t>(&state->receiveQueue));
    bool authenticated = false;
    while (state->running.load()) {
        std::unique_ptr<CBroadcastable> object;
        try {
            if (!stream.ReadObject(state->password, object, "Invalid Packet\n")) break;
        } catch (...) {
            break; // a closed connection, a malformed or refused packet
        }
        if (!state->running.load()) break;
        if (!authenticated) {
            const auto* password = dynamic_cast<const CPassword*>(object.get());
            if (password == nullptr || !IsSamePassword(password->GetPassword(), state->password)) break;
            object.reset();
            bool restart = false;
            std::unique_lock snapshot(SnapshotLock());
            {
                CSingleLock lock(&LinkLock(), true);
                item->m_bAuthenticated = true;
                ++state->authenticated[peer];
                // A writer from this address that started before the password came has
                // missed the first objects every new client gets: start it again.
                for (const Item& writer : state->writers)
                    if (writer->m_bMissedStart && writer->m_stream->PeerAddress() == peer) {
                        writer->m_bMissedStart = false;
                        restart = true;
                    }
            }
            authenticated = true;
            stream.SetPasswordOnly(false);
            if (restart && state->onNewClient) state->onNewClient();
            snapshot.unlock();
            continue;
        }
        object->SetText(peer);
        if (!state->receiveQueue.Push(std::move(object), true)) break; // the server is stopping
    }
    state->receiveQueue.Announce();
    // The address is trusted only while a reader that took its password is open: it
    // stops being trusted before the peer can see this connection end.
    CSingleLock lock(&LinkLock(), true);
    if (authenticated) {
        auto it = state->authenticated.find(peer);
        if (it != state->authenticated.end() && --it->second <= 0) state->authenticated.erase(it);
    }
    RemoveItem(state->readers, item.get());
    lock.Unlock();
    stream.Shutdown();
    return 0;
}

struct SWriterContext {
    SLinkServerState* state;
    CServerListItem* item;
    bool failed = false;
};

// The writer's send routine, an APC on its own thread. A failed write ends the
// connection; the client connects again by itself.
void OnWriterQueue(uintptr_t parameter) {
    auto& context = *reinterpret_cast<SWriterContext*>(parameter);
    CServerListItem& item = *context.item;
    if (context.failed || !item.m_queue) return;
    item.m_wakeArmed.store(true); // what is queued from now on wakes this thread again
    context.failed = !item.m_stream->WriteQueue(*item.m_queue, context.state->password, context.state->running);
}

// Sends to one client what SendToAll gives the server.
uint32_t WriterThread(const State& state, const Item& item) {
    SWriterContext context{state.get(), item.get()};
    const std::string& peer = item->m_stream->PeerAddress();
    bool ready = false;
    std::unique_lock snapshot(SnapshotLock());
    try {
        auto queue = std::make_unique<CObjectQueue>(kLinkQueueSlots, "Link server send");
        queue->SetSubscriber(&OnWriterQueue, CurrentThreadRecord(), reinterpret_cast<uintptr_t>(&context));
        CSingleLock lock(&LinkLock(), true);
        item->m_queue = std::move(queue);
        item->m_bMissedStart = state->authenticated.count(peer) == 0;
        ready = true;
    } catch (...) {
    }
    if (ready && state->onNewClient) state->onNewClient();
    snapshot.unlock();
    if (ready) {
        OnWriterQueue(reinterpret_cast<uintptr_t>(&context)); // what the callback queued quietly
        while (state->running.load() && !context.failed)
            SleepAlertable(kInfinite);
    }
    item->m_stream->Shutdown();
    std::unique_ptr<CObjectQueue> queue;
    {
        CSingleLock lock(&LinkLock(), true);
        queue = std::move(item->m_queue);
        RemoveItem(state->writers, item.get());
    }
    return 0; // the queue and what it still holds go now, outside the lock
}

// Listens on one port and starts a reader or writer for every connection accepted.
uint32_t ListenerThread(const State& state, EPort which) {
    int socket = -1;
    while (state->running.load()) {
        {
            CSingleLock lock(&LinkLock(), true);
            if (!state->running.load()) break;
            socket = LinkListen(state->ports[which].load());
            if (socket >= 0) {
                state->listening[which] = socket;
                state->ports[which].store(LinkLocalPort(socket));
            }
        }
        if (socket >= 0) break;
        SleepAlertable(kBindRetryMs); // the port is taken: try again
    }
    if (socket >= 0) state->listeningEvents[which].Set();

    while (socket >= 0 && state->running.load()) {
        const int accepted = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                SleepAlertable(kBindRetryMs);
                continue;
            }
            break; // the destructor shut the socket down
        }
        const bool writer = which == kSend;
        std::shared_ptr<CLinkStream> stream;
        try {
            stream = std::make_shared<CLinkStream>(accepted, writer ? CArchive::store : CArchive::load);
        } catch (...) {
            ::close(accepted); // out of memory: that connection is refused
            continue;
        }
        try {
            CSingleLock lock(&LinkLock(), true);
            if (!state->running.load()) continue; // the stream closes the socket
            auto item = std::make_shared<CServerListItem>(stream, writer);
            auto thread = CWorkerThread::Create(
                [state, item, writer] { return writer ? WriterThread(state, item) : ReaderThread(state, item); },
                THREAD_PRIORITY_NORMAL, true);
            item->m_thread.Set(thread);
            (writer ? state->writers : state->readers).push_back(item);
            thread->Resume();
        } catch (...) {
            // Out of memory: that connection is closed; the next one may do better.
        }
    }
    CSingleLock lock(&LinkLock(), true);
    if (socket >= 0) ::close(socket);
    state->listening[which] = -1;
    return 0;
}

std::vector<Item> Snapshot(const std::vector<Item>& list) {
    CSingleLock lock(&LinkLock(), true);
    return list;
}

} // namespace

CCriticalSection& LinkLock() {
    static CCriticalSection lock;
    return lock;
}

CServerListItem::CServerListItem(std::shared_ptr<CLinkStream> stream, bool writer)
    : m_stream(std::move(stream)), m_bWriter(writer) {}

CServerListItem::~CServerListItem() = default;

void CServerListItem::QueueToSend(std::unique_ptr<CBroadcastable> object, int deferWake) {
    m_queue->Push(std::move(object), 1);
    // One wake-up until the writer runs: it sends everything waiting by then.
    if (!deferWake && m_wakeArmed.exchange(false)) m_queue->Notify();
}

CLinkServer::CLinkServer(uint16_t receivePort, uint16_t sendPort, std::function<void()> onNewClient,
                         std::string password)
    : m_state(std::make_shared<SLinkServerState>(receivePort, sendPort, std::move(onNewClient),
                                                 std::move(password))) {
    for (EPort which : {kReceive, kSend}) {
        auto thread = CWorkerThread::Create([state = m_state, which] { return ListenerThread(state, which); },
                                            THREAD_PRIORITY_NORMAL, true);
        m_state->listeners[which].Set(thread);
        thread->Resume();
    }
}

CLinkServer::~CLinkServer() {
    SLinkServerState& state = *m_state;
    state.running.store(0);
    SleepPlain(0);
    {
        CSingleLock lock(&LinkLock(), true);
        for (int socket : state.listening)
            if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
    }
    // No listener adds a connection once running is clear (it checks under the link
    // lock), so the snapshots hold every one.
    state.receiveQueue.Stop(); // readers waiting for a slot
    CLinkThreadStopper stopper;
    stopper.Wake(state.listeners[kReceive], nullptr);
    stopper.Wake(state.listeners[kSend], nullptr);
    for (const Item& item : Snapshot(state.readers))
        stopper.Wake(item->m_thread, item->m_stream.get());
    for (const Item& item : Snapshot(state.writers))
        stopper.Wake(item->m_thread, item->m_stream.get());
    stopper.Await();
    state.receiveQueue.Clear();
}

int CLinkServer::SendToAll(std::unique_ptr<CBroadcastable> object, int deferWake) {
    if (!object) return 0;
    try {
        CSingleLock lock(&LinkLock(), true);
        const auto served = [this](const Item& writer) {
            return writer->m_queue && m_state->authenticated.count(writer->m_stream->PeerAddress()) != 0;
        };
        size_t count = 0;
        CServerListItem* only = nullptr;
        for (const Item& writer : m_state->writers)
            if (served(writer)) {
                ++count;
                only = writer.get();
            }
        if (count == 0) return 0;
        if (count == 1) {
            only->QueueToSend(std::move(object), deferWake);
            return 1;
        }
        // Each writer owns its own copy: the object is archived once and read back per writer.
        CArchive store;
        const CBroadcastable* original = object.get();
        SerializeDynamicObject(store, original);
        const std::vector<uint8_t> bytes = store.TakeBytes();
        object.reset();
        for (const Item& writer : m_state->writers) {
            if (!served(writer)) continue;
            CArchive load(bytes.data(), bytes.size());
            CBroadcastable* copy = nullptr;
            SerializeDynamicObject(load, copy, KV_RUNTIME_CLASS(CBroadcastable));
            writer->QueueToSend(std::unique_ptr<CBroadcastable>(copy), deferWake);
        }
        return 1;
    } catch (...) {
        return 0; // out of memory: the object is gone
    }
}

void CLinkServer::Flush() {
    CSingleLock lock(&LinkLock(), true);
    for (const Item& writer : m_state->writers)
        if (writer->m_queue) writer->m_queue->Notify();
}

int CLinkServer::Receive(std::unique_ptr<CBroadcastable>& object) {
    return m_state->receiveQueue.Pop(object);
}

void CLinkServer::SetReceiveCallback(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t context) {
    m_state->receiveQueue.SetSubscriber(routine, std::move(thread), context);
}

int CLinkServer::GetWriterCount() const {
    CSingleLock lock(&LinkLock(), true);
    return static_cast<int>(m_state->writers.size());
}

bool CLinkServer::WaitListening(uint32_t ms) const {
    return m_state->listeningEvents[kReceive].Wait(ms) && m_state->listeningEvents[kSend].Wait(ms);
}

uint16_t CLinkServer::GetReceivePort() const {
    return m_state->listeningEvents[kReceive].Wait(0) ? m_state->ports[kReceive].load() : 0;
}

uint16_t CLinkServer::GetSendPort() const {
    return m_state->listeningEvents[kSend].Wait(0) ? m_state->ports[kSend].load() : 0;
}
