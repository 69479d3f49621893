#pragma once
#include <string>

#include "core/broadcastable.h"

// Asks a linked instance for a piece of one of its channels' history, between two times
// (seconds since 1970, local time). The connection's "GetHistory" sends it.
class CCommandGetHistory : public CBroadcastable {
    KV_DECLARE_SERIAL(CCommandGetHistory)

public:
    CCommandGetHistory();
    CCommandGetHistory(const std::string& channel, double start, double end);
    ~CCommandGetHistory() override;

    // Version 1 (skipped when reading), the start time, the end time, the channel name.
    void Serialize(CArchive& ar) override;
    // Answers every linked instance with a CHistoryData holding the Local connection's
    // channel of that name between the two times; an empty value for any other name.
    void Execute() override;

    double m_dStart = 0;
    double m_dEnd = 0;
    std::string m_strChannel;
};
