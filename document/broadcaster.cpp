#include "document/broadcaster.h"

#include <atomic>
#include <mutex>

#include "core/broadcastable.h"

namespace {

std::mutex g_observerMutex;
std::shared_ptr<CBroadcaster::SendObserver> g_observer;
std::atomic<bool> g_hasObserver{false};
std::shared_ptr<CBroadcaster::FlushObserver> g_flushObserver;

} // namespace

CBroadcaster::CBroadcaster() = default;
CBroadcaster::~CBroadcaster() = default;

void CBroadcaster::Send(std::unique_ptr<CBroadcastable> object, int defer) {
    if (!object || !m_bBroadcasting) return;
    std::shared_ptr<SendObserver> observer;
    {
        std::lock_guard guard(g_observerMutex);
        observer = g_observer;
    }
    if (observer) (*observer)(*object, defer);
    // No link server runs yet: there is no client to pass the object to.
}

void CBroadcaster::Flush() {
    std::shared_ptr<FlushObserver> observer;
    {
        std::lock_guard guard(g_observerMutex);
        observer = g_flushObserver;
    }
    if (observer) (*observer)();
}

void CBroadcaster::SetFlushObserver(FlushObserver observer) {
    std::lock_guard guard(g_observerMutex);
    g_flushObserver = observer ? std::make_shared<FlushObserver>(std::move(observer)) : nullptr;
}

bool CBroadcaster::HasReceivers() const {
    // No link server runs yet: only the observer receives.
    return m_bBroadcasting && g_hasObserver.load(std::memory_order_acquire);
}

void CBroadcaster::SetSendObserver(SendObserver observer) {
    std::lock_guard guard(g_observerMutex);
    g_observer = observer ? std::make_shared<SendObserver>(std::move(observer)) : nullptr;
    g_hasObserver.store(g_observer != nullptr, std::memory_order_release);
}
