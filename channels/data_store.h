#pragma once
#include <cstdint>
#include <memory>

#include "core/doc_exposer.h"

class CBroadcastable;
class CObject;
class CObjectQueue;

// The one hand-off point between everything that produces data records (device drivers,
// comm protocols, user devices, device plug-ins) and the store steps that put them into
// the channels. Producers queue records; a drain on the producer's thread copies each one
// through the archive (so a plug-in's own class becomes this program's class of that
// name), runs its store steps and passes the copy on to linked instances or deletes it.
// The document creates the one store and deletes it.
class CAcquiredDataStore : public CDocumentObject {
public:
    // The ring keeps one slot free, so at most 65535 records wait at a time.
    static constexpr uint32_t kQueueSlots = 65536;

    CAcquiredDataStore();
    ~CAcquiredDataStore() override;
    CAcquiredDataStore(const CAcquiredDataStore&) = delete;
    CAcquiredDataStore& operator=(const CAcquiredDataStore&) = delete;

    // The store the constructor published; null before and after.
    static CAcquiredDataStore* Instance();

    // Takes ownership of the record (dropped when the store has no queue).
    void Push(std::unique_ptr<CBroadcastable> object);
    // Drains the queue on the calling thread.
    void FinishStore();

private:
    std::unique_ptr<CObjectQueue> m_pQueue;
};

// The record as a record the store takes, or null. A raw data batch, what nearly every
// record is, is known by its class record: the type check of a cast would walk the type
// records of its bases, which lie a page apart each, at every reading.
CBroadcastable* AsBroadcastable(CObject* object);

// The producers' entry point, and the first host callback given to device plug-ins: the
// record (created by the caller, in the caller's module) passes to the store, and the
// caller must not touch it again. A non-zero flag drains the store at once on the calling
// thread. A null record does nothing.
extern "C" void StoreDataStore(CBroadcastable* object, int32_t flag);
// Drains the store on the calling thread: once per timing-group tick and output command,
// and for every StoreDataStore with the flag set.
extern "C" void StoreDataFinishStore();
