#pragma once
#include <string>

#include "platform/critical_section.h"

// The lock of the model objects. Its Lock always waits and always succeeds, so it works
// with CSingleLock everywhere; it is re-entrant for the thread that holds it.
class CSectionLock : public CCriticalSection {
public:
    CSectionLock() = default;

    bool Lock(uint32_t = kInfinite) override { return CCriticalSection::Lock(kInfinite); }
    bool Unlock() override { return CCriticalSection::Unlock(); }
    // Leaves the critical section (once, whatever the count) and answers true.
    bool Unlock(long, long* = nullptr) override { return CCriticalSection::Unlock(); }

    // An owner may name a shared instance ("RawData"); the lock itself never reads it.
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

private:
    std::string m_name;
};
