#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/kv_object.h"
#include "platform/thread.h"

class CObjectRef;
class CChannelSpecifier;
class CDocExposer;
class CValue;

// User threads: a piece of script code (a call such as "MyFunction(1, 'a')") run on a
// worker thread of its own until it returns or is stopped. The document keeps the threads
// of "StartThread"; each user object keeps its local threads ("StartLocalThread"). Both
// keep them in a CUserThreadList and reach it through the Script... functions below.
//
// Ownership: every start makes a run record that the worker shares with its CUserThread.
// A thread that is told to stop and does not end within the grace of StopThreadWithApc is
// never killed: it is left running on its own with its run record (code, name, run
// control) and, when its owner is a registered object, a pin on that owner, so neither is
// freed under it. An owner that is not in the object registry (a component, a test's
// exposer) must outlive its threads: when it is held by shared pointers and gave the start
// a weak share of itself, a thread left running takes a share that it lets go when it
// ends (the owner may then go on that thread); the threads of an owner that nobody holds
// any more (its destructor stops them) are waited for until they end, however long.
//
// Because a running thread pins its registered owner, the registry deletes such an owner
// only after its threads end: an owner stops its threads when it is released (its
// Shutdown), not only in its destructor.

// Maps a script priority to the platform's: 0 idle, 1 below normal, 2 normal, 3 above
// normal, 4 highest, 5 time critical; any other number (negative ones too) unchanged.
int MapScriptThreadPriority(int scriptPriority);

// The default script priority of the start functions (above normal).
inline constexpr int kDefaultScriptThreadPriority = 3;

class CUserThread : public CkvObject {
public:
    // Empty code and name, no owner, priority 0, not running, status number -1.
    CUserThread();
    // Stops a running thread as Stop does.
    ~CUserThread() override;

    // Set while no thread runs; a start takes what they hold then.
    const std::string& GetCode() const { return m_strCode; }
    void SetCode(const std::string& code) { m_strCode = code; }
    // The object in whose context the code runs; null: the document. The weak share is the
    // owner's own when it is held by shared pointers and not registered (see above).
    CDocExposer* GetOwner() const { return m_pOwner; }
    void SetOwner(CDocExposer* owner, std::weak_ptr<void> share = {}) {
        m_pOwner = owner;
        m_ownerShare = std::move(share);
    }
    // The platform priority (already mapped).
    int GetPriority() const { return m_nPriority; }
    void SetPriority(int priority) { m_nPriority = priority; }

    // Starts a worker running the code (UserThreadProc) at the priority. 0 and nothing done
    // while a thread exists, or when the worker cannot be created; else 1. The pin keeps a
    // registered owner alive while the worker may use it: the caller takes it before any
    // lock of its own, since an object shutting down holds the registry while it stops
    // its threads.
    int Start(std::unique_ptr<CObjectRef> ownerPin);
    // Clears the running flag, wakes an alertable sleep or wait of the code at once and waits
    // for the thread to end (or abandons it after the grace, when it can keep its owner;
    // else waits on). 0 when there is no thread or it did not end; 1 when it ended.
    int Stop();

    // Waits up to `ms` for the thread of the current run to end (its running flag has
    // fallen then); true when it has ended or there is none. Nothing is asked of it.
    bool WaitForEnd(uint32_t ms) const;

    // 1 from Start until the code returns or the thread is told to stop.
    bool IsRunning() const;
    // While code runs: the line it executes and the name of the sequence or function it is
    // in. Both keep their last values after it ends; -1 and empty before the first start.
    int32_t GetStatusNumber() const;
    std::string GetStatusText() const;
    // What "GetThreadStatus" shows: "%s, %d" of the status text and number while running,
    // else "Thread stopped".
    std::string GetStatus() const;

    struct SRun; // shared with the worker (user_thread.cpp)

private:
    friend class CUserThreadList;

    // The two halves of Stop, so that a list stops all its threads within one grace: clear
    // the running flag and wake the worker (answers it; null when there is none or it is the
    // calling thread), then await it against the deadline.
    std::shared_ptr<CWorkerThread> WakeToStop(std::shared_ptr<SRun>& run);
    int AwaitStop(const std::shared_ptr<SRun>& run, const std::shared_ptr<CWorkerThread>& worker,
                  std::chrono::steady_clock::time_point deadline);

    std::string m_strCode;
    CDocExposer* m_pOwner = nullptr;
    std::weak_ptr<void> m_ownerShare;
    int m_nPriority = 0;

    // Guards the run record and the start and stop bookkeeping (never held while waiting).
    mutable std::mutex m_lock;
    std::shared_ptr<SRun> m_run; // the current or last run; null before the first start
};

// The worker's body: evaluates the run's code as a read or call of the owner's outer
// names (a fresh document scope when there is no owner) and posts "Error in thread %s: %s"
// when the code leaves an error text. Clears the running flag and forgets the thread
// however it ends. Answers 0.
uint32_t UserThreadProc(const std::shared_ptr<CUserThread::SRun>& run);

// A list of user threads by name (IsSameName), with its own lock. Entries stay after their
// thread ends and are reused by the next start of that name; they go with the list.
// Nothing waits for a thread while the lock is held, so a thread's code may use the list.
class CUserThreadList {
public:
    CUserThreadList() = default;
    // Stops and deletes every thread.
    ~CUserThreadList();
    CUserThreadList(const CUserThreadList&) = delete;
    CUserThreadList& operator=(const CUserThreadList&) = delete;

    // Starts code under the name (already trimmed, not empty) at a script priority: a
    // running thread of that name gives 61007 "Thread already running"; a stopped one is
    // reused, else a new entry is appended. 1 on success (also when the worker could not be
    // created); 0 with the error text.
    int StartThread(const std::string& code, const std::string& name, int scriptPriority, CDocExposer* owner,
                    std::string& error, std::weak_ptr<void> ownerShare = {});
    // Stops the thread of that name (the entry stays): 0 with 61008 "Thread not found"
    // when there is none, else 1.
    int StopThread(const std::string& name, std::string& error);
    // "Thread not found", "Thread stopped", or the running thread's status.
    std::string GetThreadStatus(const std::string& name);
    // The thread of that name, or null (shared: it stays valid after RemoveAll).
    std::shared_ptr<CUserThread> FindThread(const std::string& name);

    // Stops every thread (all woken first, then awaited within one grace) and deletes them.
    void RemoveAll();
    // Tells every thread to stop (running flag cleared, woken) without waiting for any; the
    // entries stay. For an owner that must not wait where it is told to go.
    void WakeAllToStop();
    size_t GetCount();

private:
    std::mutex m_lock;
    std::vector<std::shared_ptr<CUserThread>> m_threads; // creation order
};

// The script functions on a list, for the document's "StartThread", "StopThread" and
// "GetThreadStatus" and a user object's "StartLocalThread", "StopLocalThread" and
// "GetLocalThreadStatus". The arguments are the call arguments of the specifier.
//
// Start: call text, thread name (trimmed), [script priority, default 3]; 60930 "Invalid
// Parameter Specified" without a call text or with an empty name. The value is untouched.
// The owner's weak share as StartThread takes it.
int ScriptStartThread(CUserThreadList& list, CChannelSpecifier& spec, CDocExposer* owner, std::string& error,
                      std::weak_ptr<void> ownerShare = {});
// Stop: thread name (trimmed); a missing argument gives its own error, an empty name 0 with
// no text. The value is untouched.
int ScriptStopThread(CUserThreadList& list, CChannelSpecifier& spec, std::string& error);
// Status: thread name (trimmed); the status text into the value, "Thread not found"
// included. A missing argument gives its own error, an empty name 0 with no text.
int ScriptGetThreadStatus(CUserThreadList& list, CChannelSpecifier& spec, CValue& value, std::string& error);
