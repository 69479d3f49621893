#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/kv_object.h"

class CArchive;
class CPArray;

// The program's table of live objects reached by id rather than by pointer. Ids are
// never reused. Any thread registers, references, releases, pins and dispatches; a
// released object is deleted once no thread pins it, by the housekeeping thread, or
// on the GUI thread when it must die there. A table that owns objects may instead take
// its reference back (TakeBack): an object nobody else holds then dies at once on the
// calling thread, which keeps short-lived objects (a call's variables) from piling up
// between deletion passes.
//
// Locks: the live lock (all live tables and the id counter; re-entrant, because an
// object's Shutdown runs under it and may release other objects), then the dead lock,
// then the GUI lock; never in the opposite order. No registry lock is held while an
// object's operation runs (dispatch) or while an object is deleted.
//
// There is one registry per program: constructing it publishes it, destroying it
// withdraws it. Destruction waits for the housekeeping thread before it frees anything.
class CObjectRegistry {
public:
    CObjectRegistry();
    ~CObjectRegistry();
    CObjectRegistry(const CObjectRegistry&) = delete;
    CObjectRegistry& operator=(const CObjectRegistry&) = delete;

    // The published registry, or null.
    static CObjectRegistry* Get();
    // A number no other registry of the process has had or will have: a holder of ids
    // tells by it whether the published registry is still the one its ids belong to, where
    // a later registry may sit at the address of a freed one.
    uint64_t Serial() const { return m_serial; }

    // Gives the object the next id and makes it live; the use count is not changed, the
    // reference count is raised by `references` (a table registering an object it holds).
    uint64_t RegisterObject(CkvObject* object, int32_t references = 0);
    void AddRef(uint64_t id);
    // Lowers the reference count; at 0 or below the object is shut down and dies.
    void Release(uint64_t id);
    // Releases the object whatever its count (for tables that own their objects).
    void ReleaseEntry(uint64_t id);
    // Gives back a reference, as Release does, except that an object for which it is the
    // last reference and which no thread pins is shut down and deleted before the call
    // returns (deletion outside every registry lock). True when the object died here;
    // false when it lives on (other references), went to the dead table (pinned, or to
    // die on the GUI thread) or was unknown.
    bool TakeBack(uint64_t id);
    // Whether the live object holds exactly one reference and no pin, read without a lock:
    // asked by the holder of that one reference, the answer stays true for as long as the
    // holder hands the object to no one, since nobody else can reach it to take another.
    static bool IsSolelyHeld(const CkvObject& object) {
        return object.m_nReferenceCount.load(std::memory_order_acquire) == 1 &&
               object.m_nUseCount.load(std::memory_order_acquire) == 0;
    }
    // Pins a live object and answers it; null for an unknown or released id.
    CkvObject* Lookup(uint64_t id);
    // Lowers the use count of a live or dead object; 0 when found in neither.
    int Unpin(uint64_t id);
    // Lowers the use count of an object that the caller pinned (Lookup), without a lock;
    // the object is not to be used afterwards.
    static void Unpin(CkvObject& object) { object.m_nUseCount.fetch_sub(1, std::memory_order_acq_rel); }
    // Deletes the objects that must die on the GUI thread; does nothing on another thread.
    void DeleteGuiObjects();
    // One deletion pass. The housekeeping thread runs one a second after an object goes to
    // the dead table, and one every second while objects wait there (pinned); with none
    // waiting it sleeps until a release wakes it.
    void RunDeletionPass();
    // The passes the housekeeping thread has begun.
    uint64_t HousekeepingPassCount() const { return m_housekeepingPasses.load(); }

    // The archive form of a children table.
    void SerializeObjects(CPArray& table, CArchive& ar);

    // Dispatch by id: pins the object, calls the operation outside every registry lock,
    // unpins it. 1 when the call answered non-zero; an unknown or released id answers 0
    // and calls nothing. All answer 0 when no registry exists.
    static int SetMemberText(uint64_t id, const std::string& name, const std::string& text);
    static int SetMemberNumber(uint64_t id, const std::string& name, double number);
    static int GetMemberText(uint64_t id, const std::string& name, std::string& text);
    static int SetValue(uint64_t id, CChannelSpecifier& spec, CValue& value, std::string& error);
    static int GetValue(uint64_t id, CChannelSpecifier& spec, CValue& value, std::string& error);
    static int SetValueByName(uint64_t id, const std::string& name, CValue& value);
    static int GetValueByName(uint64_t id, const std::string& name, CValue& value);
    static void GetVariableNames(uint64_t id, const std::string& prefix, std::vector<std::string>& list);
    static void GetFunctionNames(uint64_t id, const std::string& prefix, std::vector<std::string>& list);
    static int GetMemberHelp(uint64_t id, CChannelSpecifier& spec, std::string& text);
    static int CallOuterFunction(uint64_t id, CChannelSpecifier& spec, CValue& value, std::string& error);
    static int AccessOuterVariable(uint64_t id, CChannelSpecifier& spec, CValue& value, std::string& error);
    static int Notify(uint64_t id, int code, SNotifyArgs& args);
    static int Notify(uint64_t id, int code);
    // The object's name; empty for an unknown id.
    static std::string GetObjectName(uint64_t id);
    // A new, empty, unregistered object of the id's object's class (caller owns it).
    static int NewObjectOfSameClass(uint64_t id, CkvObject*& object);
    // Registers a deep copy (CloneObject) of the id's object and answers its new id;
    // 0 when the id is unknown or the copy fails.
    static int CloneById(uint64_t id, uint64_t& newId);

private:
    static constexpr size_t kTableCount = 16;
    using Table = std::unordered_map<uint64_t, CkvObject*>;

    Table& LiveTable(uint64_t id) { return m_live[id & (kTableCount - 1)]; }
    // The object when the call shut it down and took it out of the live table for the
    // caller to delete (take back), else null.
    CkvObject* ReleaseLocked(uint64_t id, bool force, bool takeBack);
    static void DeleteGuarded(CkvObject* object);
    // A pass; true when objects still wait in the dead table (pinned ones).
    bool DeletionPass();
    // An object went to the dead table: the housekeeping thread is woken when it sleeps
    // with none waiting.
    void WakeHousekeeping();
    void HousekeepingLoop();

    const uint64_t m_serial;
    std::array<Table, kTableCount> m_live;
    Table m_dead;
    std::vector<CkvObject*> m_gui;
    std::recursive_mutex m_liveLock;
    std::mutex m_deadLock;
    std::mutex m_guiLock;
    uint64_t m_nextId = 1;
    // Ids whose Shutdown is running, so that a re-entrant release does not run it twice
    // (a few at most: the depth of nested releases; the capacity stays).
    std::vector<uint64_t> m_releasing;

    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_running = true;
    // Objects wait in the dead table for a pass; set by the first of them, under the wake
    // lock, so that a release wakes the housekeeping thread once.
    std::atomic<bool> m_deadWaiting{false};
    std::atomic<uint64_t> m_housekeepingPasses{0};
    std::thread m_housekeeping;
};

// A scoped pin: keeps the object of an id alive for the holder's scope.
class CObjectRef {
public:
    explicit CObjectRef(uint64_t id);
    ~CObjectRef();
    CObjectRef(const CObjectRef&) = delete;
    CObjectRef& operator=(const CObjectRef&) = delete;

    CkvObject* Get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    CkvObject* operator->() const { return m_object; }

private:
    CkvObject* m_object = nullptr;
};
