#include "core/debug_trace.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

using Sink = std::function<void(std::string_view)>;

struct STrace {
    std::mutex lock;
    std::shared_ptr<const Sink> sink; // under the lock
    std::atomic<bool> on{false};
};

// Kept for the life of the process: threads may still write while statics go.
STrace& Trace() {
    static auto* trace = new STrace;
    return *trace;
}

} // namespace

void SetDebugTraceSink(std::function<void(std::string_view)> sink) {
    STrace& trace = Trace();
    std::shared_ptr<const Sink> held = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard guard(trace.lock);
    trace.on.store(held != nullptr, std::memory_order_release);
    trace.sink.swap(held);
}

bool IsDebugTraceOn() { return Trace().on.load(std::memory_order_acquire); }

void DebugTrace(std::string_view text) {
    STrace& trace = Trace();
    if (!trace.on.load(std::memory_order_acquire)) return;
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard guard(trace.lock);
        sink = trace.sink;
    }
    if (sink) (*sink)(text);
}
