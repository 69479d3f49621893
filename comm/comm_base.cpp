#include "comm/comm_base.h"

#include <chrono>

#include "comm/comm_windows.h"
#include "core/alert.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/thread_services.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"

KV_IMPLEMENT_DYNCREATE(CCommBase, CUserObject)

namespace {

// "C1060 Improper number of parameters"
constexpr int kIdsParameterCount = 8153;
// "Invalid Parameter Specified"
constexpr int kIdsInvalidParameter = 60930;
// "C1136 Timeout"
constexpr int kIdsTimeout = 60974;
// Help texts of the script members.
constexpr int kIdsHelpInitComm = 61201;
constexpr int kIdsHelpConfigure = 61202;
constexpr int kIdsHelpWrite = 61203;
constexpr int kIdsHelpRead = 61204;
constexpr int kIdsHelpPurge = 61205;
constexpr int kIdsHelpReadUntil = 61206;
constexpr int kIdsHelpLockPort = 61207;
constexpr int kIdsHelpUnlockPort = 61208;

using Clock = std::chrono::steady_clock;

// The port whose listeners the calling thread is calling now, if any.
thread_local CCommBase* t_callingPort = nullptr;
// The port whose read thread the calling thread is, if any.
thread_local const CCommBase* t_readingPort = nullptr;

uint64_t CallingThreadSerial() { return CurrentThreadRecord()->Serial(); }

// Milliseconds left until the deadline (0 when past).
uint32_t MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// Waits alertably on the event until it is set or the deadline passes; APCs that run
// meanwhile do not end the wait early. True when the event was set.
bool WaitUntil(CEvent& event, Clock::time_point deadline) {
    for (;;) {
        const uint32_t result = event.WaitAlertable(MsLeft(deadline));
        if (result == kWaitObject0) return true;
        if (result == kWaitTimeout || Clock::now() >= deadline) return false;
    }
}

CCommBase& Port(void* owner) { return *static_cast<CCommBase*>(owner); }

} // namespace

CCommBase::CCommBase() {
    // The registry keeps a released port until it is destroyed, on the GUI thread.
    m_bDestroyOnGuiThread = 1;
    static const CExposerMembers members = CExposerMembers::Build(*this, [](auto& t, CCommBase& c) {
        t.AddFunction("InitComm", kIdsHelpInitComm, &CCommBase::ScriptInitComm, &c, 1, 0, 0, 1);
        t.AddFunction("ConfigureComm", kIdsHelpConfigure, &CCommBase::ScriptConfigure, &c, 1, 0, 0, 1);
        t.AddFunction("Monitor", kNoMemberHelp, &CCommBase::ScriptMonitor, &c, 1, 0, 0, 1);
        t.AddFunction("Write", kIdsHelpWrite, &CCommBase::ScriptWrite, &c, 1, 0, 0, 1);
        t.AddFunction("Read", kIdsHelpRead, &CCommBase::ScriptRead, &c, 1, 0, 0, 1);
        t.AddFunction("Purge", kIdsHelpPurge, &CCommBase::ScriptPurge, &c, 1, 0, 0, 1);
        t.AddFunction("ReadUntil", kIdsHelpReadUntil, &CCommBase::ScriptReadUntil, &c, 1, 0, 0, 1);
        t.AddFunction("LockPort", kIdsHelpLockPort, &CCommBase::ScriptLockPort, &c, 1, 0, 0, 1);
        t.AddFunction("UnlockPort", kIdsHelpUnlockPort, &CCommBase::ScriptUnlockPort, &c, 1, 0, 0, 1);
        t.AddVariable("Timeout", kMemberUnsigned, &c.m_nTimeout, 1, 1, 1, 1);
    });
    UseClassMembers(members);
}

CCommBase::~CCommBase() {
    StopThreads();
    // The port's monitor dialog goes with it.
    if (CCommWindows* windows = GetCommWindows(); windows && GetId()) windows->ForgetPortMonitor(GetId());
}

void CCommBase::StopThreads() {
    std::lock_guard control(m_threadControl);
    m_bRun.store(0);
    m_writeRequestEvent.Set();
    StopThreadWithApc(m_readThread, 0);
    StopThreadWithApc(m_writeThread, 0);
    m_readThread.Clear();
    m_writeThread.Clear();
}

void CCommBase::Shutdown() {
    Retire();
    CUserObject::Shutdown();
    StopThreads();
    ClosePort();
}

CCommBase* CCommBase::CallingPort() { return t_callingPort; }

uint32_t CCommBase::GetTimeout() const {
    return std::atomic_ref<const uint32_t>(m_nTimeout).load(std::memory_order_relaxed);
}

void CCommBase::SetTimeout(uint32_t ms) { std::atomic_ref<uint32_t>(m_nTimeout).store(ms, std::memory_order_relaxed); }

uint32_t CCommBase::GetUnreadCount() {
    std::lock_guard lock(m_ringLock);
    return UnreadLocked();
}

// --- Opening and the threads --------------------------------------------------------------

int CCommBase::InitComm() {
    if (IsRetired() || IsSafeMode()) return 0;
    StopThreads();
    Purge();
    const int opened = OpenPort();
    if (opened || RetriesOpen()) {
        std::lock_guard control(m_threadControl);
        if (m_readThread.IsEmpty() && !IsRetired()) {
            {
                std::lock_guard lock(m_ringLock);
                if (!m_ring) m_ring.reset(new uint8_t[kRingSize]);
            }
            m_bRun.store(1);
            auto reader = CWorkerThread::Create(
                [this] {
                    CommReadThread();
                    return 0u;
                },
                THREAD_PRIORITY_TIME_CRITICAL, true);
            auto writer = CWorkerThread::Create(
                [this] {
                    CommWriteThread();
                    return 0u;
                },
                THREAD_PRIORITY_TIME_CRITICAL, true);
            m_readThread.Set(reader);
            m_writeThread.Set(writer);
            reader->Resume();
            writer->Resume();
        }
    }
    return opened;
}

void CCommBase::CommReadThread() {
    t_readingPort = this;
    while (m_bRun.load()) {
        try {
            uint8_t byte = 0;
            if (!ReadPort(byte)) continue;
            StoreByte(byte);
            CallListeners(std::string(1, static_cast<char>(byte)), kDirectionReceived, m_readCopy);
        } catch (...) {
            PostAlert("Unknown error in comm read thread.");
            SleepAlertable(50);
        }
    }
}

void CCommBase::TellPeerChanged() { CallListeners(std::string(), kDirectionPeerChanged, m_readCopy); }

void CCommBase::StoreByte(uint8_t byte) {
    std::lock_guard lock(m_ringLock);
    // A full ring drops its oldest byte, so the unread count never wraps to none.
    if (UnreadLocked() == kRingSize - 1) m_nReadIndex = (m_nReadIndex + 1) & (kRingSize - 1);
    m_ring[m_nWriteIndex] = byte;
    m_nWriteIndex = (m_nWriteIndex + 1) & (kRingSize - 1);
    bool wake = false;
    if (m_nWantedCount > 0 && UnreadLocked() >= m_nWantedCount) {
        m_nWantedCount = 0;
        wake = true;
    }
    if (m_nWantedEndByte != -1 && m_nWantedEndByte == byte) {
        m_nWantedEndByte = -1;
        wake = true;
    }
    if (m_bEndPattern && m_endMatcher.Match(UnreadTextLocked())) {
        m_bEndPattern = false;
        wake = true;
    }
    if (wake) m_dataEvent.Set();
}

void CCommBase::CommWriteThread() {
    while (m_bRun.load()) {
        m_writeRequestEvent.WaitAlertable(kInfinite);
        if (!m_bRun.load()) break;
        try {
            std::string text;
            uint16_t extra = 0;
            uint64_t serial = 0;
            {
                std::lock_guard lock(m_writeLock);
                text = m_strPending;
                extra = m_nExtra;
                serial = m_nPendingSerial;
            }
            if (!text.empty()) {
                const bool written = WritePort(text, extra) != 0;
                if (written) {
                    CallListeners(text, kDirectionSent, m_writeCopy);
                    OnSentTextHandled();
                }
                {
                    std::lock_guard lock(m_writeLock);
                    if (m_nPendingSerial == serial) {
                        m_strPending.clear();
                        m_nPendingSerial = 0;
                    }
                    m_nHandledSerial = serial;
                    m_bHandledOk = written;
                }
                m_writeDoneEvent.Set();
            }
        } catch (...) {
            PostAlert("Unknown error in comm write thread.");
        }
    }
}

// --- Listeners ----------------------------------------------------------------------------

void CCommBase::CallListeners(const std::string& text, int direction, std::vector<SListener>& buffer) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_listenerLock);
        if (m_listeners.empty()) return;
        buffer.assign(m_listeners.begin(), m_listeners.end());
        ++m_nListenerCalls;
        generation = m_nListenerChanges.load(std::memory_order_relaxed);
    }
    CCommBase* outer = t_callingPort;
    t_callingPort = this;
    for (const SListener& listener : buffer) {
        // An entry removed or moved by a listener called before it is skipped.
        bool listed = m_nListenerChanges.load(std::memory_order_acquire) == generation;
        if (!listed) {
            std::lock_guard lock(m_listenerLock);
            for (const SListener& entry : m_listeners)
                if (entry.callback == listener.callback && entry.owner == listener.owner) listed = true;
        }
        if (!listed) continue;
        try {
            listener.callback(text, direction, listener.owner);
        } catch (...) {
            t_callingPort = outer;
            std::lock_guard lock(m_listenerLock);
            if (--m_nListenerCalls == 0) m_listenerIdle.notify_all();
            throw;
        }
    }
    t_callingPort = outer;
    std::lock_guard lock(m_listenerLock);
    if (--m_nListenerCalls == 0) m_listenerIdle.notify_all();
}

void CCommBase::AwaitListenerCalls(std::unique_lock<std::mutex>& lock) {
    if (t_callingPort == this) return;
    m_listenerIdle.wait(lock, [this] { return m_nListenerCalls == 0; });
}

int CCommBase::AddListener(CommListener callback, CkvObject* owner) {
    std::unique_lock lock(m_listenerLock);
    for (SListener& entry : m_listeners) {
        if (entry.callback != callback) continue;
        if (entry.owner != owner) {
            entry.owner = owner;
            m_nListenerChanges.fetch_add(1, std::memory_order_release);
            AwaitListenerCalls(lock);
        }
        return 1;
    }
    m_listeners.push_back({callback, owner});
    return 1;
}

int CCommBase::RemoveListener(CommListener callback, CkvObject* owner) {
    std::unique_lock lock(m_listenerLock);
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->callback == callback && it->owner == owner) {
            m_listeners.erase(it);
            m_nListenerChanges.fetch_add(1, std::memory_order_release);
            AwaitListenerCalls(lock);
            break;
        }
    }
    return 1;
}

void CCommBase::NotifyListeners() {
    std::vector<SListener> copy;
    CallListeners(std::string(), kDirectionMark, copy);
}

// --- The ring -----------------------------------------------------------------------------

bool CCommBase::TakeLocked(uint32_t n, std::string& out) {
    if (UnreadLocked() < n) return false;
    if (n == 0) { // also where no ring was made yet
        out.clear();
        return true;
    }
    std::string taken;
    taken.reserve(n);
    const uint32_t first = std::min(n, kRingSize - m_nReadIndex);
    taken.append(reinterpret_cast<const char*>(&m_ring[m_nReadIndex]), first);
    taken.append(reinterpret_cast<const char*>(&m_ring[0]), n - first);
    m_nReadIndex = (m_nReadIndex + n) & (kRingSize - 1);
    out = std::move(taken);
    return true;
}

std::string CCommBase::UnreadTextLocked() const {
    const uint32_t n = UnreadLocked();
    if (n == 0) return {}; // also where no ring was made yet
    std::string text;
    text.reserve(n);
    const uint32_t first = std::min(n, kRingSize - m_nReadIndex);
    text.append(reinterpret_cast<const char*>(&m_ring[m_nReadIndex]), first);
    text.append(reinterpret_cast<const char*>(&m_ring[0]), n - first);
    return text;
}

bool CCommBase::TakeMatchLocked(CRegExpMatcher& matcher, std::string& out) {
    if (!matcher.Match(UnreadTextLocked())) return false;
    return TakeLocked(static_cast<uint32_t>(matcher.MatchStart() + matcher.MatchLength()), out);
}

int CCommBase::Read(int64_t count, std::string& out) {
    if (IsRetired() || count < 0) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(GetTimeout());
    std::unique_lock lock(m_ringLock);
    if (count == 0) return TakeLocked(UnreadLocked(), out) ? 1 : 0;
    if (count >= kRingSize) return 0; // more than the ring can ever hold
    const auto n = static_cast<uint32_t>(count);
    for (;;) {
        if (TakeLocked(n, out)) return 1;
        if (Clock::now() >= deadline) return 0;
        m_dataEvent.Reset();
        m_nWantedCount = count;
        lock.unlock();
        WaitUntil(m_dataEvent, deadline);
        lock.lock();
        m_nWantedCount = 0;
    }
}

int CCommBase::ReadUntilChar(uint8_t endByte, std::string& out) {
    std::lock_guard lock(m_ringLock);
    const uint32_t unread = UnreadLocked();
    for (uint32_t i = 0; i < unread; ++i)
        if (m_ring[(m_nReadIndex + i) & (kRingSize - 1)] == endByte) return TakeLocked(i + 1, out) ? 1 : 0;
    return 0;
}

int CCommBase::ReadUntil(uint8_t endByte, std::string& out) {
    if (IsRetired()) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(GetTimeout());
    {
        // The wanted byte is set under the same lock as the scan, so no byte slips between.
        std::lock_guard lock(m_ringLock);
        m_dataEvent.Reset();
        m_nWantedEndByte = endByte;
    }
    if (ReadUntilChar(endByte, out)) {
        std::lock_guard lock(m_ringLock);
        m_nWantedEndByte = -1;
        return 1;
    }
    WaitUntil(m_dataEvent, deadline);
    {
        std::lock_guard lock(m_ringLock);
        m_nWantedEndByte = -1;
    }
    return ReadUntilChar(endByte, out);
}

int CCommBase::ReadUntilPattern(const std::string& pattern, std::string& out) {
    if (IsRetired()) return 0;
    CRegExpMatcher matcher;
    if (!matcher.LoadPattern(pattern)) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(GetTimeout());
    {
        std::lock_guard lock(m_ringLock);
        if (TakeMatchLocked(matcher, out)) return 1;
        m_dataEvent.Reset();
        m_bEndPattern = m_endMatcher.LoadPattern(pattern);
    }
    WaitUntil(m_dataEvent, deadline);
    std::lock_guard lock(m_ringLock);
    m_bEndPattern = false;
    return TakeMatchLocked(matcher, out) ? 1 : 0;
}

int CCommBase::Purge() {
    if (IsRetired()) return 0;
    {
        std::lock_guard lock(m_writeLock);
        m_strPending.clear();
        m_nPendingSerial = 0;
    }
    {
        std::lock_guard lock(m_ringLock);
        m_nReadIndex = m_nWriteIndex;
    }
    DiscardInput();
    return 1;
}

// --- Writing ------------------------------------------------------------------------------

int CCommBase::Write(const std::string& text, uint16_t extra) {
    if (IsRetired() || text.empty()) return 0;
    const auto timeout = std::chrono::milliseconds(GetTimeout());
    const auto deadline = Clock::now() + timeout;
    if (!m_writerTurn.try_lock_for(timeout)) return 0;
    struct SGiveTurnBack {
        CWriterTurn& turn;
        ~SGiveTurnBack() { turn.unlock(); }
    } giveBack{m_writerTurn};
    // The read thread (a listener answering what it received) would only wait for the
    // write thread: it hands the text to the transport itself.
    if (t_readingPort == this) return WriteOnThisThread(text, extra);
    uint64_t serial = 0;
    {
        std::lock_guard lock(m_writeLock);
        m_strPending = text;
        m_nExtra = extra;
        serial = m_nPendingSerial = ++m_nLastSerial;
    }
    m_writeDoneEvent.Reset();
    m_writeRequestEvent.Set();
    OnWriteQueued();
    // Only the handling of this text ends the wait; the signal of a text that the write
    // thread finished after its own Write gave up does not.
    for (;;) {
        const bool signalled = WaitUntil(m_writeDoneEvent, deadline);
        std::lock_guard lock(m_writeLock);
        if (m_nHandledSerial == serial) return m_bHandledOk ? 1 : 0;
        if (signalled) continue;
        // Given up: a text not taken yet never goes out (one taken may still, but late).
        if (m_nPendingSerial == serial) {
            m_strPending.clear();
            m_nPendingSerial = 0;
        }
        return 0;
    }
}

int CCommBase::WriteOnThisThread(const std::string& text, uint16_t extra) {
    if (!WritePort(text, extra)) return 0;
    CallListeners(text, kDirectionSent, m_readThreadWriteCopy);
    OnSentTextHandled();
    return 1;
}

// --- The port lock ------------------------------------------------------------------------

int CCommBase::LockPort(int64_t timeoutMs) {
    if (IsRetired()) return 0;
    if (timeoutMs <= 0) timeoutMs = static_cast<int64_t>(GetTimeout()) + 20;
    const uint64_t self = CallingThreadSerial();
    auto tryTake = [&] {
        std::lock_guard lock(m_ownerLock);
        m_unlockedEvent.Reset();
        if (m_nLockOwner == self) return true;
        if (m_nLockOwner == 0) {
            m_nLockOwner = self;
            return true;
        }
        return false;
    };
    if (tryTake()) return 1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Clock::now() >= deadline) return 0;
        m_unlockedEvent.WaitAlertable(MsLeft(deadline));
        if (tryTake()) return 1;
    }
}

int CCommBase::UnlockPort() {
    if (IsRetired()) return 0;
    std::lock_guard lock(m_ownerLock);
    m_nLockOwner = 0;
    m_unlockedEvent.Set();
    return 1;
}

// --- Transport defaults ---------------------------------------------------------------

int CCommBase::Configure(int) { return 0; }

int CCommBase::FinishConfigure(const std::string& name) {
    const std::string trimmed = TrimWhiteSpace(name);
    if (trimmed.empty()) return 0;
    SetName(trimmed);
    InitComm();
    return 1;
}

int CCommBase::GetPortParameter(int code, double& value) {
    value = code == 0 ? GetTimeout() : 0;
    return code == 0 ? 1 : 0;
}

void CCommBase::ShowMonitor() {
    // The monitor reaches the port through the registry, so an unregistered port has none.
    if (CCommWindows* windows = GetCommWindowsOnGuiThread(); windows && GetId()) windows->ShowPortMonitor(GetId());
}
void CCommBase::OnNotifyObject(CkvObject*) {}
int CCommBase::ReadPort(uint8_t&) { return 0; }
int CCommBase::WritePort(const std::string&, uint16_t) { return 0; }
int CCommBase::OpenPort() { return 0; }
int CCommBase::DiscardInput() { return 0; }
void CCommBase::ClosePort() {}

// --- Notifications and archive ------------------------------------------------------------

int CCommBase::Notify(int code, SNotifyArgs& args) {
    std::string scratch;
    std::string& out = args.outText ? *args.outText : scratch;
    switch (code) {
    case kNotifyInitComm: return InitComm();
    case kNotifyWrite: return Write(args.text, static_cast<uint16_t>(args.number));
    case kNotifyRead: return Read(args.number, out);
    case kNotifyReadUntil: return ReadUntil(static_cast<uint8_t>(args.number & 0xFF), out);
    case kNotifyReadUntilPattern: return ReadUntilPattern(args.text, out);
    case kNotifyPurge: return Purge();
    case kNotifyMark: NotifyListeners(); return 1;
    case kNotifyGetParameter: {
        double number = 0;
        const int known = GetPortParameter(static_cast<int>(args.number), number);
        if (args.outNumber) *args.outNumber = number;
        return known;
    }
    case kNotifyConfigure: return Configure(static_cast<int>(args.number));
    case kNotifySerialize:
        if (args.archive) Serialize(*args.archive);
        return 1;
    case kNotifyAddListener: return args.listener ? AddListener(args.listener, args.object) : 0;
    case kNotifyRemoveListener: return RemoveListener(args.listener, args.object);
    case kNotifyShowMonitor: ShowMonitor(); return 1;
    case kNotifyObject: OnNotifyObject(args.object); return 1;
    case kNotifyLockPort: return LockPort(args.number);
    case kNotifyUnlockPort: return UnlockPort();
    default: return CUserObject::Notify(code, args);
    }
}

void CCommBase::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{1} << GetName() << GetTimeout();
    } else {
        int32_t version = 0;
        std::string name;
        uint32_t timeout = 0;
        ar >> version >> name >> timeout;
        SetName(name);
        SetTimeout(timeout);
    }
}

// --- Script members -----------------------------------------------------------------------

int CCommBase::ScriptInitComm(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    const int opened = Port(owner).InitComm();
    value.SetNumber(opened);
    return opened ? 1 : 0;
}

int CCommBase::ScriptConfigure(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    if (!IsGuiThread()) {
        // "C1009 Dialog can only be displayed in main application thread."
        PostAlertFromResource(8099);
        return 0;
    }
    const int confirmed = Port(owner).Configure(0);
    value.SetNumber(confirmed);
    return confirmed ? 1 : 0;
}

int CCommBase::ScriptMonitor(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    if (IsGuiThread()) {
        Port(owner).ShowMonitor();
    } else {
        // The window opens at the GUI thread's next tick, if the port is still there then.
        const uint64_t id = Port(owner).GetId();
        QueueMainThreadCall([id] { CObjectRegistry::Notify(id, kNotifyShowMonitor); });
    }
    value.SetNumber(1);
    return 1;
}

int CCommBase::ScriptWrite(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    CValue argument;
    if (!spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &error))
        return error.empty() ? SetErrorTextFromResource(kIdsParameterCount, error) : 0;
    const std::string text = argument.GetString();
    if (text.empty()) return SetErrorTextFromResource(kIdsInvalidParameter, error);
    if (!Port(owner).Write(text, 0)) return SetErrorTextFromResource(kIdsTimeout, error);
    value.SetNumber(1);
    return 1;
}

int CCommBase::ScriptRead(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    CValue argument;
    if (!spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &error))
        return error.empty() ? SetErrorTextFromResource(kIdsParameterCount, error) : 0;
    const double count = argument.GetNumber();
    if (count < 0) return SetErrorTextFromResource(kIdsInvalidParameter, error);
    std::string text;
    const int ok = Port(owner).Read(static_cast<int64_t>(count), text);
    value.SetString(text);
    return ok ? 1 : SetErrorTextFromResource(kIdsTimeout, error);
}

int CCommBase::ScriptPurge(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    const int ok = Port(owner).Purge();
    value.SetNumber(ok);
    return ok;
}

int CCommBase::ScriptReadUntil(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    CValue argument;
    if (!spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &error))
        return error.empty() ? SetErrorTextFromResource(kIdsParameterCount, error) : 0;
    std::string text;
    int ok = 0;
    if (argument.IsString()) {
        ok = Port(owner).ReadUntilPattern(argument.GetString(), text);
    } else {
        const double endByte = argument.GetNumber();
        if (!(endByte >= 1)) return SetErrorTextFromResource(kIdsInvalidParameter, error);
        ok = Port(owner).ReadUntil(static_cast<uint8_t>(static_cast<int64_t>(endByte) & 0xFF), text);
    }
    value.SetString(text);
    return ok ? 1 : SetErrorTextFromResource(kIdsTimeout, error);
}

int CCommBase::ScriptLockPort(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    CValue argument;
    int64_t timeout = 0;
    if (spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &error)) {
        const double number = argument.GetNumber();
        if (number < 0) return SetErrorTextFromResource(kIdsInvalidParameter, error);
        timeout = static_cast<int64_t>(number);
    } else if (!error.empty()) {
        return 0;
    }
    if (timeout == 0) timeout = Port(owner).GetTimeout();
    value.SetNumber(Port(owner).LockPort(timeout));
    return 1;
}

int CCommBase::ScriptUnlockPort(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    value.SetNumber(Port(owner).UnlockPort());
    return 1;
}
