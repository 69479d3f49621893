#pragma once
#include <cstdint>
#include <string>

#include "core/broadcastable.h"

// The record that tells linked instances a sequence's running flag and debugger state.
// A sequence sends it (CSequence::SendStatus); the receiving instance applies it to its
// mirror of the sender's sequence list.
class CSequenceStatus : public CBroadcastable {
    KV_DECLARE_SERIAL(CSequenceStatus)

public:
    CSequenceStatus();
    ~CSequenceStatus() override;

    // Version 1 (skipped when reading), the name, the running flag, a reserved word, two
    // reserved texts, the debugger state.
    void Serialize(CArchive& ar) override;
    // A record from the instance the connection stands for: under the document lock, the
    // connection's mirror of that sequence takes the running flag and debugger state.
    void ApplyReceived(CConnection* connection) override;

    std::string m_strSequenceName;
    int32_t m_bSequenceRunning = 0;
    int32_t m_nReserved = 0; // receivers ignore it
    std::string m_strReserved1;
    std::string m_strReserved2;
    int32_t m_nSequenceDebugState = 0;
};
