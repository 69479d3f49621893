#pragma once
#include <cstdint>
#include <mutex>

#include "platform/event.h"

// The synchronisation objects that a scoped lock works on.
class CSyncObject {
public:
    virtual ~CSyncObject() = default;
    // Acquires the object, waiting up to `timeout` ms; true when acquired.
    virtual bool Lock(uint32_t timeout = kInfinite) = 0;
    virtual bool Unlock() = 0;
    // Releases with a count (semaphores); objects without a count answer true and do nothing.
    virtual bool Unlock(long count, long* previousCount = nullptr);
};

// A recursive critical section: the thread that holds it may enter again and must leave
// as often as it entered.
class CCriticalSection : public CSyncObject {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // Enters, waiting as long as it takes; a critical section cannot time out, so the
    // time-out is ignored and the answer is always true.
    bool Lock(uint32_t = kInfinite) override {
        m_mutex.lock();
        return true;
    }
    bool Unlock() override {
        m_mutex.unlock();
        return true;
    }
    using CSyncObject::Unlock;
    bool TryLock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a synchronisation object for a scope: locks on construction (when asked) or on
// Lock, releases on Unlock or on destruction. A second Lock while holding it does nothing,
// so one Unlock always balances it. Inline: every reading passes through several.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, bool initialLock = false) : m_object(object) {
        if (initialLock) Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    bool Lock(uint32_t timeout = kInfinite) {
        if (m_locked) return true;
        m_locked = m_object->Lock(timeout);
        return m_locked;
    }
    bool Unlock() {
        if (m_locked) {
            m_object->Unlock();
            m_locked = false;
        }
        return true;
    }
    bool IsLocked() const { return m_locked; }

private:
    CSyncObject* m_object;
    bool m_locked = false;
};
