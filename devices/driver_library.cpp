#include "devices/driver_library.h"

#include <optional>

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

namespace {
// Records up to this size are read through an archive each thread keeps, so that a warm
// reading allocates nothing for it; a larger one (a stream or an image) gets an archive of
// its own, so that no thread keeps the room of its largest record.
constexpr uint64_t kKeptArchiveBytes = 64 * 1024;
} // namespace

void StoreArchivedData(const void* bytes, uint64_t length, int32_t finish) {
    if (!bytes || length == 0) return;
    try {
        const auto* from = static_cast<const uint8_t*>(bytes);
        const auto size = static_cast<size_t>(length);
        thread_local CArchive kept(nullptr, 0);
        std::optional<CArchive> own;
        if (length <= kKeptArchiveBytes)
            kept.Restart(from, size);
        else
            own.emplace(from, size);
        CArchive& ar = own ? *own : kept;
        std::unique_ptr<CObject> object = ar.ReadNewObject(KV_RUNTIME_CLASS(CBroadcastable));
        auto* data = dynamic_cast<CBroadcastable*>(object.get());
        if (!data) return;
        object.release();
        StoreDataStore(data, finish);
    } catch (...) {
        PostAlert("Acquired data from a device plug-in could not be read.");
    }
}

