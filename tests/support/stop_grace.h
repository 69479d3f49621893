#pragma once
// A shorter stop grace for one scope of a test: the grace it replaced comes back however
// the scope ends, so the tests that run after it in the same program stop their threads
// with the usual five seconds.
#include <cstdint>

#include "core/thread_services.h"

class CShortStopGrace {
public:
    explicit CShortStopGrace(uint32_t ms) : m_restored(SetStopThreadGraceForTesting(ms)) {}
    ~CShortStopGrace() { SetStopThreadGraceForTesting(m_restored); }
    CShortStopGrace(const CShortStopGrace&) = delete;
    CShortStopGrace& operator=(const CShortStopGrace&) = delete;

private:
    uint32_t m_restored;
};
