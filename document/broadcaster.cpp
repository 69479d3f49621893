/*
 * Carries objects from this instance to linked ones and runs the commands that come back. Send
 * gives the original to the full server and a clone to the slim one; received objects arrive
 * through an APC on the broadcast thread, which sleeps alertably and executes them. A new client
 * makes OnNewClient send the Local connection's lists again. m_bRunning gates sending, executing
 * and both thread loops. Server pointers are copied out under m_serverLock, so a server outlives a
 * call that overlaps DeleteServers. CreateServers and Start may come in either order, since both
 * attach the receive callbacks.
 */
#include "document/broadcaster.h"

#include <new>
#include <set>

#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "core/broadcastable.h"
#include "core/fatal_message.h"
#include "core/object_clone.h"
#include "core/registry_settings.h"
#include "core/string_table.h"
#include "core/alert.h"
#include "core/thread_services.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/link_server.h"
#include "document/link_stream.h"
#include "sequences/sequence_list.h"

namespace {

constexpr int kIdsCannotSendCommand = 8114;    // "C1024 ..."
constexpr int kIdsCommandThreadRestart = 8115; // "C1025 ..."
constexpr int kIdsHeartbeatEnded = 8116;       // "C1026 ..."
constexpr uint32_t kHeartbeatMs = 1000;

std::mutex g_observerMutex;
std::shared_ptr<CBroadcaster::SendObserver> g_observer;
// Mirrors whether g_observer is set, so that Send takes the mutex only when there is an observer
// to fetch.
std::atomic<bool> g_hasObserver{false};
std::shared_ptr<CBroadcaster::FlushObserver> g_flushObserver;

// Hands out a shared reference, so the observer is called outside the mutex and survives being
// replaced during the call.
std::shared_ptr<CBroadcaster::SendObserver> Observer() {
    std::lock_guard guard(g_observerMutex);
    return g_observer;
}

// The addresses a run has said serve no link server.
struct SReportedAddresses {
    std::mutex lock;
    std::set<std::string> addresses;
};

SReportedAddresses& ReportedAddresses() {
    static SReportedAddresses reported;
    return reported;
}

} // namespace

void CBroadcaster::ForgetNoLinkServerReports() {
    SReportedAddresses& reported = ReportedAddresses();
    std::lock_guard guard(reported.lock);
    reported.addresses.clear();
}

std::string CBroadcaster::NoLinkServerText(const std::string& address) {
    return "No link server listens: this machine's address is " + (address.empty() ? "unknown" : address) +
           ", which other machines cannot reach. Set the machine setting \"LinkMachineAddress\" to this "
           "machine's network address to start the link servers.";
}

CBroadcaster::CBroadcaster() = default;

CBroadcaster::~CBroadcaster() {
    // Both threads run on this object, so they are stopped before the servers and the members go.
    Stop();
    DeleteServers();
}

uint16_t CBroadcaster::GetPortBase() {
    const int base = GetRegistryNumber("LinkPortBase", 2345, "");
    // The highest port used is base + 3, so 65532 is the last base that fits (65535); 65533 would
    // wrap the fourth port to 0 and falls back to 2345.
    return base > 0 && base <= 65532 ? static_cast<uint16_t>(base) : 2345;
}

void CBroadcaster::Servers(std::shared_ptr<CLinkServer>& full, std::shared_ptr<CLinkServer>& slim) const {
    std::lock_guard guard(m_serverLock);
    full = m_pFull;
    slim = m_pSlim;
}

int CBroadcaster::HasServers() const {
    std::lock_guard guard(m_serverLock);
    // The two pointers are set and cleared together under the lock, so the full server stands for
    // both.
    return m_pFull != nullptr;
}

std::shared_ptr<CThreadRecord> CBroadcaster::GetBroadcastThreadRecord() const {
    const auto thread = m_broadcastThread.Get();
    return thread ? thread->Record() : nullptr;
}

void CBroadcaster::CreateServers(const std::string& fullPassword, const std::string& slimPassword) {
    // A cheap early exit; the check that decides between two simultaneous callers is the one under
    // m_serverLock below.
    if (HasServers()) return;
    const std::string address = LinkMachineAddress();
    if (address.empty() || address == "127.0.0.1" || address == "0.0.0.0") {
        // Otherwise nobody learns why linked instances cannot reach this one. Once per
        // address in a run: every new or opened document asks again, and the address
        // may change between them (the setting) and back.
        SReportedAddresses& reported = ReportedAddresses();
        std::lock_guard guard(reported.lock);
        if (reported.addresses.insert(address).second) PostAlert(NoLinkServerText(address));
        return;
    }
    // With the default base the full server takes 2345 and 2346, the slim one 2347 and 2348.
    const uint16_t base = GetPortBase();
    try {
        auto full = std::make_shared<CLinkServer>(base, static_cast<uint16_t>(base + 1), [this] { OnNewClient(); },
                                                  fullPassword);
        auto slim = std::make_shared<CLinkServer>(static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3),
                                                  [this] { OnNewClient(); }, slimPassword);
        // Declared after the two servers, so on the early return the lock is released before the
        // surplus pair is destroyed.
        std::lock_guard guard(m_serverLock);
        if (m_pFull) return; // another caller was first
        m_pFull = std::move(full);
        m_pSlim = std::move(slim);
    } catch (const std::bad_alloc&) {
        FatalMessageAndClose("Unable to allocate memory for Broadcasting");
    }
    SetReceiveCallbacks();
}

void CBroadcaster::DeleteServers() {
    std::shared_ptr<CLinkServer> full, slim;
    {
        std::lock_guard guard(m_serverLock);
        // Moved out under the lock and destroyed after it: the mutex is not recursive, so a call
        // to Servers during the teardown would otherwise block.
        full = std::move(m_pFull);
        slim = std::move(m_pSlim);
    }
    try {
        full.reset(); // a Send in flight may hold the last reference; it ends the server then
        slim.reset();
    } catch (...) {
    }
}

// Does nothing until a broadcast thread exists, which is why Start calls it again. A single queued
// APC is enough for both servers, because OnObjectReceived drains both queues.
void CBroadcaster::SetReceiveCallbacks() {
    const auto record = GetBroadcastThreadRecord();
    if (!record) return;
    std::shared_ptr<CLinkServer> full, slim;
    Servers(full, slim);
    const auto context = reinterpret_cast<uintptr_t>(this);
    if (full) full->SetReceiveCallback(&CBroadcaster::OnObjectReceived, record, context);
    if (slim) slim->SetReceiveCallback(&CBroadcaster::OnObjectReceived, record, context);
    // Commands that came while no thread took them (a restarted thread) run now.
    if (full) QueueApc(record, &CBroadcaster::OnObjectReceived, context);
}

void CBroadcaster::Start() {
    std::lock_guard control(m_controlLock);
    // Set before the threads are resumed, since their loops test it first and would end at once on
    // 0.
    m_bRunning = 1;
    try {
        auto broadcast = CWorkerThread::Create([this] { return BroadcastThread(); }, THREAD_PRIORITY_ABOVE_NORMAL, true);
        if (!broadcast) {
            FatalMessageAndClose("Unable to start Broadcast Thread");
            return;
        }
        // The handle is stored before Resume, so that a thread ending quickly clears it after it
        // was set and leaves no stale handle behind.
        m_broadcastThread.Set(broadcast);
        broadcast->Resume();
        SetReceiveCallbacks();
        auto heartbeat = CWorkerThread::Create([this] { return HeartbeatThread(); }, THREAD_PRIORITY_NORMAL, true);
        if (!heartbeat) {
            FatalMessageAndClose("Unable to start Broadcast Thread");
            return;
        }
        m_heartbeatThread.Set(heartbeat);
        heartbeat->Resume();
    } catch (...) {
        FatalMessageAndClose("Unable to start Broadcast Threads");
    }
}

void CBroadcaster::Stop() {
    std::lock_guard control(m_controlLock);
    // Cleared before the threads are woken, so that their loop test sees 0 and they leave.
    m_bRunning = 0;
    try {
        StopThreadWithApc(m_broadcastThread, 5000);
        StopThreadWithApc(m_heartbeatThread, 5000);
    } catch (...) {
    }
}

uint32_t CBroadcaster::BroadcastThread() {
    SetCurrentThreadPriority(THREAD_PRIORITY_NORMAL);
    try {
        // The loop has no work of its own: received commands run inside the alertable sleep as
        // APCs, and an exception escaping one of them lands in the handler below.
        while (m_bRunning.load())
            SleepAlertable(kInfinite);
    } catch (...) {
        PostAlertFromResource(kIdsCommandThreadRestart);
        // A fresh pair of threads takes over; stopping this thread from itself returns at once.
        Stop();
        Start();
        // Returns without Clear, which would drop the handle of the thread that Start has just
        // stored.
        return 0;
    }
    m_broadcastThread.Clear();
    ReleaseThreadObjects();
    return 0;
}

bool CBroadcaster::HasClients() const {
    std::shared_ptr<CLinkServer> full, slim;
    Servers(full, slim);
    return (full && full->GetWriterCount() > 0) || (slim && slim->GetWriterCount() > 0);
}

uint32_t CBroadcaster::HeartbeatThread() {
    SetCurrentThreadPriority(THREAD_PRIORITY_NORMAL);
    try {
        while (m_bRunning.load()) {
            if (!HasClients()) {
                // No one to hear it: the thread sleeps until a client connects (OnNewClient
                // wakes it) or it is stopped, and beats a period after.
                SleepAlertable(kInfinite);
                continue;
            }
            // A wake-up cuts this sleep short, so a new client can bring the next beat sooner than
            // a full period. The running mark is tested again afterwards, because a stop wakes the
            // thread the same way.
            SleepAlertable(kHeartbeatMs);
            if (!m_bRunning.load()) break;
            try {
                Send(std::make_unique<CBroadcastable>(), 0);
            } catch (const std::bad_alloc&) {
                FatalMessageAndClose("Out of memory, can't create heartbeat");
            }
        }
    } catch (...) {
        PostAlertFromResource(kIdsHeartbeatEnded);
        return 0;
    }
    m_heartbeatThread.Clear();
    return 0;
}

void CBroadcaster::Send(std::unique_ptr<CBroadcastable> object, int defer) {
    // An early return deletes the object, as the parameter owns it.
    if (!object || !m_bRunning.load() || !m_bBroadcasting) return;
    try {
        if (g_hasObserver.load(std::memory_order_acquire))
            if (const auto observer = Observer()) (*observer)(*object, defer);
        std::shared_ptr<CLinkServer> full, slim;
        Servers(full, slim);
        // The clone has to be made before the full server takes the original below. Without slim
        // clients the cost of cloning is saved.
        if (slim && slim->GetWriterCount() > 0) {
            CBroadcastable* copy = nullptr;
            if (CloneObject(object.get(), copy)) {
                std::unique_ptr<CBroadcastable> owned(copy);
                // The copy is asked, not the original; when it declines, it is deleted with its
                // owner here.
                if (owned->ShouldSend()) slim->SendToAll(std::move(owned), defer);
            }
        }
        if (full) full->SendToAll(std::move(object), defer);
    } catch (const std::bad_alloc&) {
        // Gives the object's memory back before the message needs some; harmless when the object
        // was already handed over.
        object.reset();
        FatalMessageAndClose("Out of memory.  Unable to broadcast data.");
    } catch (...) {
    }
}

void CBroadcaster::Flush() {
    std::shared_ptr<FlushObserver> observer;
    {
        std::lock_guard guard(g_observerMutex);
        // Copied here and called after the lock is released, so an observer may itself replace the
        // observers without blocking.
        observer = g_flushObserver;
    }
    if (observer) (*observer)();
    try {
        std::shared_ptr<CLinkServer> full, slim;
        Servers(full, slim);
        if (full) full->Flush();
    } catch (...) {
        PostAlert("Unknown error in broadcasting data.");
    }
}

void CBroadcaster::OnObjectReceived(uintptr_t context) {
    // The context is a bare address, so the engine has to outlive the APCs queued with it.
    auto* engine = reinterpret_cast<CBroadcaster*>(context);
    std::shared_ptr<CLinkServer> full, slim;
    engine->Servers(full, slim);
    std::unique_ptr<CBroadcastable> object;
    // What slim clients send never runs; it is taken and deleted, so that their readers,
    // which wait while the queue is full, go on reading.
    while (slim && slim->Receive(object))
        object.reset();
    if (!full) return;
    // The running mark is tested between commands, so Stop takes effect after the current one.
    // What is left stays queued until SetReceiveCallbacks wakes the next thread for it.
    while (engine->m_bRunning.load() && full->Receive(object)) {
        try {
            object->Execute();
        } catch (...) {
            object.reset();
            PostAlertFromResource(kIdsCannotSendCommand);
            // The rest waits for the next wake-up: the queue wakes this thread once for
            // the objects that arrived together, so that wake-up is queued here.
            QueueApc(CurrentThreadRecord(), &CBroadcaster::OnObjectReceived, context);
            return;
        }
        object.reset();
    }
}

void CBroadcaster::OnNewClient() {
    // Ends the heartbeat thread's endless sleep, so that it counts the clients again. The handle
    // is empty while that thread is not running.
    if (const auto heartbeat = m_heartbeatThread.Get()) QueueApc(*heartbeat, NoOpApc, 0);
    try {
        CControlDoc* doc = nullptr;
        if (!GetDocument(doc)) return;
        CConnectionList& connections = doc->GetConnectionList();
        auto channels = std::make_unique<CChannelList>();
        auto conversions = std::make_unique<CConversionList>();
        auto sequences = std::make_unique<CSequenceList>();
        auto pids = std::make_unique<CPIDList>();
        auto alarms = std::make_unique<CAlarmList>();
        {
            // The lists are copied under the lock and sent after it is released, so the sends do
            // not hold up the document. They go out together: if one copy fails, nothing is sent.
            CSingleLock documentLock(&connections.GetLock(), true);
            CConnection* local = nullptr;
            if (!connections.FindConnection("Local", local)) return;
            if (!local->CopyChannelList(*channels) || !local->CopyConversionList(*conversions) ||
                !local->CopySequenceList(*sequences) || !local->CopyPIDList(*pids) || !local->CopyAlarmList(*alarms))
                return;
        }
        Send(std::make_unique<CBroadcastable>(), 0);
        Send(std::make_unique<CBroadcastable>(), 0);
        Send(std::make_unique<CBroadcastable>(), 0);
        // The defer flag 1 queues the lists without waking the writers; the Flush at the end wakes
        // them once for the whole batch.
        Send(std::move(channels), 1);
        Send(std::move(conversions), 1);
        Send(std::move(sequences), 1);
        Send(std::move(pids), 1);
        Send(std::move(alarms), 1);
        {
            CSingleLock documentLock(&connections.GetLock(), true);
            CConnection* local = nullptr;
            // Looked up again because the lock was released in between, and the earlier pointer
            // may no longer be valid.
            if (!connections.FindConnection("Local", local)) return;
            {
                // The document lock is taken before the connection lock. The connection is
                // released between the two status runs, so other threads can get at it.
                CSingleLock connectionLock(&local->GetLock(), true);
                local->GetSequenceList().SendAllStatus();
            }
            {
                CSingleLock connectionLock(&local->GetLock(), true);
                local->GetPIDList().SendAllStatus();
            }
        }
        Flush();
    } catch (const std::bad_alloc&) {
        FatalMessageAndClose("Out of memory.  Unable to broadcast settings.");
        // Objects queued before the failure still need the wake-up that their defer flag left out.
        Flush();
    } catch (...) {
    }
}

bool CBroadcaster::HasReceivers() const {
    if (!m_bBroadcasting || !m_bRunning.load()) return false;
    // Existing servers are enough here; their client counts are not looked at, so true does not
    // mean that somebody is connected.
    return g_hasObserver.load(std::memory_order_acquire) || HasServers();
}

void CBroadcaster::SetSendObserver(SendObserver observer) {
    std::lock_guard guard(g_observerMutex);
    g_observer = observer ? std::make_shared<SendObserver>(std::move(observer)) : nullptr;
    // Stored after the pointer. A sender that reads the old true just after a removal gets a null
    // observer from Observer, which Send checks for.
    g_hasObserver.store(g_observer != nullptr, std::memory_order_release);
}

void CBroadcaster::SetFlushObserver(FlushObserver observer) {
    std::lock_guard guard(g_observerMutex);
    // This observer has no flag beside it, so Flush takes the mutex at each call.
    g_flushObserver = observer ? std::make_shared<FlushObserver>(std::move(observer)) : nullptr;
}
