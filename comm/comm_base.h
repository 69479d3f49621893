#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/reg_exp_matcher.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "scripting/user_object.h"

// The base of every comm port. A derived port supplies only the transport (open, close,
// read one byte, write one text, discard waiting input, its parameters); the base owns the
// rest: a read thread that moves the input one byte at a time into a ring and hands each
// byte to the listeners, a write thread that hands the one pending text to the transport,
// and the blocking operations with time-outs on top of the ring (Write, Read, ReadUntil,
// Purge, LockPort) for scripts and, through numbered notifications, for comm devices,
// monitors and protocol libraries.
//
// Locks, never two at once: the ring lock (ring, indices, what a waiting reader wants),
// the write lock (the pending text), the owner lock (the port lock's owner) and the
// listener lock (the listener table). Listeners are called with no port lock held.
class CCommBase : public CUserObject {
    KV_DECLARE_DYNCREATE(CCommBase)

public:
    // Notification codes the port answers.
    enum : int {
        kNotifyInitComm = 1000,
        kNotifyWrite = 1001,
        kNotifyRead = 1002,
        kNotifyReadUntil = 1003,
        kNotifyReadUntilPattern = 1004,
        kNotifyPurge = 1005,
        kNotifyMark = 1006,
        kNotifyGetParameter = 1007,
        kNotifyConfigure = 1008,
        kNotifySerialize = 1009,
        kNotifyAddListener = 1010,
        kNotifyRemoveListener = 1011,
        kNotifyShowMonitor = 1012,
        kNotifyObject = 1013,
        kNotifyLockPort = 1014,
        kNotifyUnlockPort = 1015,
    };
    // Direction codes handed to listeners (peer changed: an empty text, on the read
    // thread, before the first byte from a new peer of the transport).
    enum : int { kDirectionSent = 0, kDirectionReceived = 1, kDirectionMark = 2, kDirectionPeerChanged = 3 };
    static constexpr uint32_t kRingSize = 65536;

    CCommBase();
    ~CCommBase() override;

    void Serialize(CArchive& ar) override;
    int Notify(int code, SNotifyArgs& args) override;
    // Released by the registry: the port is retired, both threads stop and the transport closes.
    void Shutdown() override;

    // --- Operations (1 success, 0 failure) ----------------------------------------------

    // (Re)opens the port: stops both threads, drops unread input and the pending text,
    // opens the transport and, when that worked or the port retries its open, starts both
    // threads; answers what the open answered. Refused when retired or in safe mode.
    int InitComm();
    // Hands the text to the write thread and waits, within Timeout, until it went out.
    // Writers take turns: a Write first waits (within its Timeout) for the one before it.
    // On the port's read thread (a listener that answers) the text goes to the transport
    // and the listeners on that thread, as the write thread would have done meanwhile.
    int Write(const std::string& text, uint16_t extra);
    // Takes count bytes (0: all unread bytes) or fails after Timeout, taking nothing.
    int Read(int64_t count, std::string& out);
    // Takes the bytes up to and including the first end byte among the unread ones.
    int ReadUntilChar(uint8_t endByte, std::string& out);
    // ReadUntilChar, waiting within Timeout for the end byte to arrive.
    int ReadUntil(uint8_t endByte, std::string& out);
    // Takes the bytes up to the end of the first match of the pattern among the unread
    // bytes, waiting within Timeout for one.
    int ReadUntilPattern(const std::string& pattern, std::string& out);
    // Drops the pending text, the unread bytes and the input waiting at the transport.
    int Purge();
    // The advisory port lock: 1 when the calling thread holds it (taken now or before;
    // no nesting count), 0 after the time-out (0 or less: Timeout + 20 ms).
    int LockPort(int64_t timeoutMs);
    // Frees the port lock, whoever holds it.
    int UnlockPort();
    // Calls every listener with an empty text and the mark direction.
    void NotifyListeners();
    // Adds a listener, or moves a listed callback to the new owner; 1.
    int AddListener(CommListener callback, CkvObject* owner);
    // Removes the entry of that callback and owner; 1. Once it returns the owner is never
    // called again (it waits for calls under way, except from within a call of this port).
    int RemoveListener(CommListener callback, CkvObject* owner);

    // The port whose listeners the calling thread is calling now (innermost), or null.
    static CCommBase* CallingPort();

    uint32_t GetTimeout() const;
    void SetTimeout(uint32_t ms);
    uint32_t GetUnreadCount();
    bool IsRetired() const { return m_bRetired.load(); }
    // Makes every operation answer 0 from now on.
    void Retire() { m_bRetired.store(true); }

    // --- What a port overrides ----------------------------------------------------------

    // The settings dialog (flag non-zero lets it change the name); non-zero when confirmed.
    virtual int Configure(int flag);
    // Code 0: Timeout in ms; others unknown (0).
    virtual int GetPortParameter(int code, double& value);
    // The port's monitor dialog, made the first time (GUI thread; elsewhere nothing).
    virtual void ShowMonitor();
    virtual void OnNotifyObject(CkvObject* object);
    // One byte of input: 1 when one was read. It is also where the read thread waits for
    // input, alertably, so that stopping the thread wakes it.
    virtual int ReadPort(uint8_t& byte);
    virtual int WritePort(const std::string& text, uint16_t extra);
    virtual int OpenPort();
    // True when the port's threads are to run although OpenPort failed, because its
    // ReadPort keeps trying to open the transport; base: false.
    virtual bool RetriesOpen() { return false; }
    virtual int DiscardInput();
    virtual void ClosePort();

protected:
    // Called on the write thread once the listeners have seen a text the transport took,
    // before Write returns: a port whose output comes back as input releases it here, so
    // that listeners see a sent text before its bytes come back.
    virtual void OnSentTextHandled() {}
    // Called on the writer's thread once its text waits for the write thread.
    virtual void OnWriteQueued() {}
    // The end of a settings dialog saved with that name: an empty name (after trimming)
    // answers 0 and keeps the settings without a restart; otherwise the port takes the
    // name, restarts and answers 1.
    int FinishConfigure(const std::string& name);
    // Tells the listeners that the bytes read from now on come from a new peer. Called by
    // ReadPort only (on the read thread), with no lock of the port held.
    void TellPeerChanged();
    // Clears the run flag and stops both threads. A derived port calls it first in its
    // destructor, so that no thread reaches its transport while it is destroyed.
    void StopThreads();

private:
    struct SListener {
        CommListener callback;
        CkvObject* owner;
    };

    void CommReadThread();
    void CommWriteThread();
    // Stores one received byte and wakes a reader whose condition it meets.
    void StoreByte(uint8_t byte);
    // Calls the listeners from a copy kept in `buffer` (one per calling thread).
    void CallListeners(const std::string& text, int direction, std::vector<SListener>& buffer);
    // Waits until no listener call is under way (unless this thread is making one).
    void AwaitListenerCalls(std::unique_lock<std::mutex>& lock);
    uint32_t UnreadLocked() const { return (m_nWriteIndex - m_nReadIndex) & (kRingSize - 1); }
    // The n unread bytes from the read index; false (nothing taken) when fewer are unread.
    bool TakeLocked(uint32_t n, std::string& out);
    std::string UnreadTextLocked() const;
    // A pattern match among the unread bytes: takes through its end.
    bool TakeMatchLocked(CRegExpMatcher& matcher, std::string& out);
    bool IsWriteIdle();
    // What the write thread does with a text, on the calling thread (the read thread,
    // holding the writer turn).
    int WriteOnThisThread(const std::string& text, uint16_t extra);

    // Script members.
    static int ScriptInitComm(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptConfigure(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptMonitor(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptWrite(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptRead(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptPurge(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptReadUntil(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptLockPort(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptUnlockPort(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);

    // Listeners.
    std::mutex m_listenerLock;
    std::condition_variable m_listenerIdle;
    std::vector<SListener> m_listeners;
    int m_nListenerCalls = 0;
    // Counts removals and moves, so that a call skips the per-entry check while none happened.
    std::atomic<uint64_t> m_nListenerChanges{0};
    std::vector<SListener> m_readCopy;  // the read thread's copy of the table
    std::vector<SListener> m_writeCopy; // the write thread's copy
    std::vector<SListener> m_readThreadWriteCopy; // the read thread's, for what it writes

    uint32_t m_nTimeout = 1000; // the script member "Timeout"

    // Ring and what a waiting reader wants (ring lock).
    std::mutex m_ringLock;
    // Made when the read thread first starts: a port that never opens (the script classes'
    // prototypes, made with every document) costs no ring.
    std::unique_ptr<uint8_t[]> m_ring;
    uint32_t m_nWriteIndex = 0;
    uint32_t m_nReadIndex = 0;
    int64_t m_nWantedCount = 0;
    int32_t m_nWantedEndByte = -1;
    bool m_bEndPattern = false;
    CRegExpMatcher m_endMatcher; // the read thread's copy of the end pattern
    CEvent m_dataEvent;

    // Writing (write lock), and the turns of the writers.
    std::mutex m_writeLock;
    std::string m_strPending;
    uint16_t m_nExtra = 0;
    // Each Write numbers its text; the write thread clears the pending text only while it
    // is still the one it took, and reports which text it handled and how that went, so a
    // text finished after its Write gave up never stands for the next writer's.
    uint64_t m_nLastSerial = 0;
    uint64_t m_nPendingSerial = 0; // of m_strPending; 0 when none is pending
    uint64_t m_nHandledSerial = 0;
    bool m_bHandledOk = false;
    // Writers take turns: one Write at a time, each waiting for its turn within its
    // Timeout. A flag under a mutex with a condition variable rather than a timed mutex,
    // whose timed lock the thread checker cannot follow.
    class CWriterTurn {
    public:
        bool try_lock_for(std::chrono::milliseconds timeout) {
            std::unique_lock lock(m_lock);
            if (!m_free.wait_for(lock, timeout, [this] { return !m_held; })) return false;
            m_held = true;
            return true;
        }
        void unlock() {
            {
                std::lock_guard lock(m_lock);
                m_held = false;
            }
            m_free.notify_one();
        }

    private:
        std::mutex m_lock;
        std::condition_variable m_free;
        bool m_held = false;
    };
    CWriterTurn m_writerTurn;
    CEvent m_writeDoneEvent;
    CEvent m_writeRequestEvent;

    // The port lock (owner lock): the serial of the owning thread, 0 when free.
    std::mutex m_ownerLock;
    uint64_t m_nLockOwner = 0;
    CEvent m_unlockedEvent;

    // The threads; InitComm, Shutdown and destruction start and stop them (one at a time).
    std::mutex m_threadControl;
    CThreadHandle m_readThread;
    CThreadHandle m_writeThread;
    std::atomic<int32_t> m_bRun{0};
    std::atomic<bool> m_bRetired{false};
};
