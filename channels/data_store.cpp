#include "channels/data_store.h"

#include <atomic>
#include <new>

#include "channels/raw_data.h"
#include "core/alert.h"
#include "core/broadcastable.h"
#include "core/object_clone.h"
#include "core/object_queue.h"
#include "document/broadcaster.h"
#include "document/control_doc.h"
#include "document/document_access.h"

namespace {

std::atomic<CAcquiredDataStore*> g_store{nullptr};

// Where the store's trace labels go: nowhere.
void Trace(const char*) {}

// The program's own copy of a queued record. A raw data batch is always of this program's
// class (plug-ins hand over bytes, which the store callback reads into it) and its copy
// through the archive holds exactly what it does, so the batch itself is taken rather than
// copied at every reading; any other record is copied through the archive.
std::unique_ptr<CObject> OwnCopy(std::unique_ptr<CObject>& queued) {
    if (queued && queued->GetRuntimeClass() == KV_RUNTIME_CLASS(CRawData)) return std::move(queued);
    CObject* made = nullptr;
    CloneObject(queued.get(), made);
    return std::unique_ptr<CObject>(made);
}

} // namespace

CBroadcastable* AsBroadcastable(CObject* object) {
    if (object && object->GetRuntimeClass() == KV_RUNTIME_CLASS(CRawData)) return static_cast<CRawData*>(object);
    return dynamic_cast<CBroadcastable*>(object);
}

CAcquiredDataStore::CAcquiredDataStore() {
    try {
        m_pQueue = std::make_unique<CObjectQueue>(kQueueSlots, "Acquired data");
    } catch (const std::bad_alloc&) {
        // Without a queue every record handed over is dropped.
        PostAlert("Unable to create Storage Buffer, out of memory");
    }
    CAcquiredDataStore* expected = nullptr;
    g_store.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

CAcquiredDataStore::~CAcquiredDataStore() {
    CAcquiredDataStore* self = this;
    g_store.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    m_pQueue.reset(); // deletes every record still queued
}

CAcquiredDataStore* CAcquiredDataStore::Instance() {
    return g_store.load(std::memory_order_acquire);
}

void CAcquiredDataStore::Push(std::unique_ptr<CBroadcastable> object) {
    if (!object || !m_pQueue) return;
    Trace("StoreDataStore");
    // A full ring drops everything waiting and keeps the new record (the queue posts its
    // overflow alert once per episode).
    m_pQueue->Push(std::unique_ptr<CObject>(object.release()), 1);
}

void CAcquiredDataStore::FinishStore() {
    if (!m_pQueue) return;
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return; // between documents everything stays queued
    Trace("StoreDataFinishStoreStart");
    try {
        std::unique_ptr<CObject> queued;
        while (m_pQueue->Pop(queued)) {
            std::unique_ptr<CObject> copyOwner = OwnCopy(queued);
            CObject* made = copyOwner.get();
            CBroadcastable* copy = AsBroadcastable(made);
            if (copy && copy->PrepareStore()) {
                const int broadcast = copy->Store();
                copy->AfterStore();
                if (broadcast) {
                    copyOwner.release();
                    doc->GetBroadcaster().Send(std::unique_ptr<CBroadcastable>(copy), 1);
                }
            }
            // The queued record goes through its own virtual destructor, so a plug-in's
            // record is freed by the module that made it.
            queued.reset();
        }
    } catch (...) {
        // The record in hand and its copy are gone with their owners; whatever is still
        // queued waits for the next drain.
        PostAlert("Unknown error in acquiring data (StD:FS).");
        return;
    }
    doc->GetBroadcaster().Flush();
    Trace("StoreDataFinishStoreEnd");
}

extern "C" void StoreDataStore(CBroadcastable* object, int32_t flag) {
    if (!object) return;
    std::unique_ptr<CBroadcastable> owned(object);
    CAcquiredDataStore* store = CAcquiredDataStore::Instance();
    if (!store) return; // not allowed; the record is dropped
    store->Push(std::move(owned));
    if (flag) store->FinishStore();
}

extern "C" void StoreDataFinishStore() {
    if (CAcquiredDataStore* store = CAcquiredDataStore::Instance()) store->FinishStore();
}
