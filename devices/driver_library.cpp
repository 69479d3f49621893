#include "devices/driver_library.h"

#include "channels/data_store.h"
#include "core/broadcastable.h"
#include "platform/archive.h"

const char* const kDriverLoadOutOfMemory = "C1034 Unable to load device driver, out of memory";

std::string DriverLoadFailureText(const std::string& library) {
    std::string text =
        "C1033 Unable to load device driver %s, check file path and make sure manufacturer's drivers are installed.";
    text.replace(text.find("%s"), 2, library);
    return text;
}

void StoreArchivedData(const void* bytes, uint64_t length, int32_t finish) {
    if (!bytes || length == 0) return;
    try {
        // The record is read where the caller holds it, through an archive the thread
        // keeps: nothing is copied or allocated for the bytes, and a reading touches no
        // memory of its own for them.
        thread_local CArchive ar(nullptr, 0);
        ar.RestartOn(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length));
        std::unique_ptr<CObject> object = ar.ReadNewObject(KV_RUNTIME_CLASS(CBroadcastable));
        CBroadcastable* data = AsBroadcastable(object.get());
        if (!data) return;
        object.release();
        StoreDataStore(data, finish);
    } catch (...) {
        PostAlert("Acquired data from a device plug-in could not be read.");
    }
}

