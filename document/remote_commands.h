#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "channels/value_data.h"
#include "core/broadcastable.h"

class CConnection;

// Commands one instance sends another to act on its named objects; each runs on the
// receiving instance's broadcast thread against its own Local connection. A name that the
// Local connection does not hold does nothing.

// Acknowledges every alarm, the named one, or both (all first).
class CCommandAlarm : public CBroadcastable {
    KV_DECLARE_SERIAL(CCommandAlarm)

public:
    CCommandAlarm();
    CCommandAlarm(int32_t ackAll, int32_t ackOne, const std::string& name);
    ~CCommandAlarm() override;

    // Version 1 (skipped when reading), acknowledge all, acknowledge one, the name.
    void Serialize(CArchive& ar) override;
    void Execute() override;

    int32_t m_bAckAll = 0;
    int32_t m_bAckOne = 0;
    std::string m_strAlarm;
};

// Starts or stops a PID loop or its autotune; the first word set (start, stop, autotune
// start, autotune stop, accept) acts.
class CCommandPID : public CBroadcastable {
    KV_DECLARE_SERIAL(CCommandPID)

public:
    CCommandPID();
    ~CCommandPID() override;

    // Version 1 (skipped), name, start, autotune start, relay height, autotune stop,
    // stop, accept autotune.
    void Serialize(CArchive& ar) override;
    void Execute() override;

    std::string m_strPID;
    int32_t m_bStart = 0;
    int32_t m_bAutotuneStart = 0;
    double m_dRelayHeight = 0;
    int32_t m_bAutotuneStop = 0;
    int32_t m_bStop = 0;
    int32_t m_bAccept = 0;
};

// Starts or stops a logging set; only a command word of 1 acts.
class CCommandLogging : public CBroadcastable {
    KV_DECLARE_SERIAL(CCommandLogging)

public:
    CCommandLogging();
    CCommandLogging(const std::string& name, int32_t start);
    ~CCommandLogging() override;

    // Version 1 (skipped), name, start, command word.
    void Serialize(CArchive& ar) override;
    void Execute() override;

    std::string m_strSet;
    int32_t m_bStart = 0;
    int32_t m_nCommand = 1;
};

// A piece of a channel's history, the answer to a history request: stored into the
// receiving connection's channel of that name.
class CHistoryData : public CValueData {
    KV_DECLARE_SERIAL(CHistoryData)

public:
    CHistoryData();
    ~CHistoryData() override;

    void ApplyReceived(CConnection* connection) override;
};
