#include "connector/module.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nubravor {

double LibraryClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<double>(ms / 1000) + static_cast<double>(ms % 1000) / 1000.0;
}

namespace {

// One registered callback and the calls of it in progress.
template <class Function>
class CCallbackGate {
public:
    // The function and user value to call now, counted as in progress; false when none.
    bool Enter(Function& function, void*& user) {
        std::lock_guard guard(m_lock);
        if (!m_function) return false;
        function = m_function;
        user = m_user;
        ++m_inFlight;
        ++Depth();
        return true;
    }
    void Leave() {
        --Depth();
        std::lock_guard guard(m_lock);
        if (--m_inFlight == 0) m_idle.notify_all();
    }
    void Set(Function function, void* user) {
        std::unique_lock guard(m_lock);
        m_function = function;
        m_user = user;
        if (Depth() == 0) m_idle.wait(guard, [this] { return m_inFlight == 0; });
    }

private:
    // How deep the calling thread is inside this gate's callback.
    static int& Depth() {
        thread_local int depth = 0;
        return depth;
    }

    std::mutex m_lock;
    std::condition_variable m_idle;
    Function m_function = nullptr;
    void* m_user = nullptr;
    int m_inFlight = 0;
};

// Never freed: threads that outlive the library's unload may still log.
CCallbackGate<QKV_StatusCallback>& StatusGate() {
    static auto* gate = new CCallbackGate<QKV_StatusCallback>;
    return *gate;
}
CCallbackGate<QKV_ControlCallback>& ControlGate() {
    static auto* gate = new CCallbackGate<QKV_ControlCallback>;
    return *gate;
}

// Ends a call counted by Enter, however the callback returns.
template <class Gate>
class CLeave {
public:
    explicit CLeave(Gate& gate) : m_gate(gate) {}
    ~CLeave() { m_gate.Leave(); }

private:
    Gate& m_gate;
};

} // namespace

bool CallStatus(const std::string& line) {
    QKV_StatusCallback callback = nullptr;
    void* user = nullptr;
    if (!StatusGate().Enter(callback, user)) return false;
    const CLeave leave(StatusGate());
    callback(line.c_str(), LibraryClock(), user);
    return true;
}

int CallControls(const ControlPairs& pairs) {
    QKV_ControlCallback callback = nullptr;
    void* user = nullptr;
    if (!ControlGate().Enter(callback, user)) return 0;
    const CLeave leave(ControlGate());
    for (const auto& [key, value] : pairs) callback(key.c_str(), value.c_str(), user);
    return static_cast<int>(pairs.size());
}

void SetStatusCallback(QKV_StatusCallback callback, void* user) { StatusGate().Set(callback, user); }
void SetControlCallback(QKV_ControlCallback callback, void* user) { ControlGate().Set(callback, user); }

} // namespace nubravor
