/*
 * Keeps one program-wide source pointer behind a mutex; callers get a shared copy, so a
 * replacement never destroys one in use.
 */
#include "devices/opc_browse_source.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::shared_ptr<COPCBrowseSource> g_source; // under g_lock
} // namespace

void SetOPCBrowseSource(std::shared_ptr<COPCBrowseSource> source) {
    std::lock_guard guard(g_lock);
    g_source = std::move(source);
}

std::shared_ptr<COPCBrowseSource> GetOPCBrowseSource() {
    std::lock_guard guard(g_lock);
    return g_source;
}
