#pragma once
#include <cstdint>
#include <string>

#include "core/broadcastable.h"

// Asks a linked instance to start, stop or continue one of its sequences: the sequence
// lists of linked connections send it.
class CCommandSequence : public CBroadcastable {
    KV_DECLARE_SERIAL(CCommandSequence)

public:
    CCommandSequence();
    CCommandSequence(const std::string& name, int32_t start, int32_t resume);
    ~CCommandSequence() override;

    // Version 1 (skipped when reading), the name, the start flag, a reserved word (0),
    // the continue flag.
    void Serialize(CArchive& ar) override;
    // On the Local connection: the continue word leaves the debugger; otherwise start or
    // stop by the start word.
    void Execute() override;

    std::string m_strSequenceName;
    int32_t m_bStart = 0;    // 1 start, 0 stop
    int32_t m_nReserved = 0; // always 0
    int32_t m_bContinue = 0; // leave the debugger
};
