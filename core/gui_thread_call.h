#pragma once
#include <functional>
#include <memory>

#include "core/main_thread_calls.h"
#include "platform/event.h"
#include "platform/thread.h"

// Work that must run on the GUI thread while its caller waits for the answer (a dialog a
// script asks for). On the GUI thread the work runs at once. From any other thread it is
// queued as a main-thread call and the caller waits alertably: an APC (the way a running
// script is asked to stop) ends the wait and the call answers false. The work and its
// result live in a request that the queued call shares, so an answer that comes after the
// caller gave up touches nothing freed; the work must therefore hold only what it owns.
//
// Answers true with the work's result, or false when the caller stopped waiting, the work
// threw, or no thread has registered as the GUI thread.
template <typename Result> bool CallOnGuiThread(std::function<Result()> work, Result& result) {
    if (IsGuiThread()) {
        try {
            result = work();
        } catch (...) {
            return false;
        }
        return true;
    }
    if (!HasGuiThread()) return false;
    struct SRequest {
        std::function<Result()> work;
        Result result{};
        bool answered = false;
        CEvent done{true, false};
    };
    auto request = std::make_shared<SRequest>();
    request->work = std::move(work);
    QueueMainThreadCall([request] {
        // The done event is set even when the work throws, and the batch goes on failing.
        struct SSetDone {
            CEvent& done;
            ~SSetDone() { done.Set(); }
        } setDone{request->done};
        request->result = request->work();
        request->answered = true;
    });
    if (request->done.WaitAlertable(kInfinite) != kWaitObject0 || !request->answered) return false;
    result = request->result;
    return true;
}
