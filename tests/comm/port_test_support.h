#pragma once
// Helpers of the port tests: a listener that records, the alerts as texts, a count of the
// worker threads made, and loop-back ports of a document.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "comm/comm_loop_back.h"
#include "core/alert_queue.h"
#include "core/kv_object.h"
#include "core/object_registry.h"
#include "devices/data_acquire.h"
#include "document/control_doc.h"
#include "platform/thread.h"

// A started loop-back port of that name, registered and entered in the document's table
// of comm ports (the registry owns it).
inline CCommLoopBack* AddLoopBackPort(CObjectRegistry& registry, CControlDoc& doc, const std::string& name) {
    auto* port = new CCommLoopBack;
    port->SetName(name);
    doc.GetDataAcquire().GetCommPorts().Add(name, registry.RegisterObject(port));
    EXPECT_EQ(port->InitComm(), 1);
    return port;
}

// What the listeners of a port were told, in order; a test waits for a count of calls.
struct SRecorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::string, int>> calls;

    static void Listen(const std::string& text, int direction, CkvObject* owner) {
        auto* self = reinterpret_cast<SRecorder*>(owner);
        std::lock_guard guard(self->lock);
        self->calls.emplace_back(text, direction);
        self->changed.notify_all();
    }
    bool AwaitCount(size_t count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return calls.size() >= count; });
    }
    std::vector<std::pair<std::string, int>> Calls() {
        std::lock_guard guard(lock);
        return calls;
    }
    CkvObject* Owner() { return reinterpret_cast<CkvObject*>(this); }
};

// Takes the waiting alerts.
inline std::vector<std::string> AlertTexts() {
    std::vector<std::string> texts;
    for (const SAlertEntry& entry : DrainAlertQueue())
        texts.push_back(entry.text);
    return texts;
}

// Counts the worker threads made while it lives (one at a time).
class SThreadCount {
public:
    SThreadCount() {
        Restart();
        SetThreadCreateHookForTesting(&Count);
    }
    ~SThreadCount() { SetThreadCreateHookForTesting(nullptr); }
    SThreadCount(const SThreadCount&) = delete;
    SThreadCount& operator=(const SThreadCount&) = delete;
    void Restart() { Counter().store(0); }
    int Made() const { return Counter().load(); }

private:
    static std::atomic<int>& Counter() {
        static std::atomic<int> counter{0};
        return counter;
    }
    static void Count(int) { Counter().fetch_add(1); }
};
