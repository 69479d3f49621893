#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/section_lock.h"

class CConnection;

// A connection's alarms. The alarms themselves are not part of the program yet: the list
// is always empty, a pass over it fires and resets nothing, and its archive form (with the
// log settings) keeps its place in documents and between instances. The passes keep their
// guards (a pass that is already running is skipped; paused alarms are skipped unless
// forced), and a process-wide observer sees each pass that runs.
class CAlarmList : public CBroadcastable {
    KV_DECLARE_SERIAL(CAlarmList)

public:
    enum EPass { kFirePass, kResetPass };

    CAlarmList();
    ~CAlarmList() override;

    // Version 2, the log target and the log-to-database flag, then the alarms as an object
    // array. Reading a version 1 record has no log settings. A failure empties the list.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;

    // Fires each alarm whose condition newly holds.
    void CheckFireConditions(int force);
    // Acknowledges every alarm, or the named one; 1 when one was found (none yet: the
    // list holds no alarms).
    int AckAllAlarms(CConnection* connection);
    int AckAlarm(const std::string& name, CConnection* connection);
    // Resets each fired alarm whose reset condition holds.
    void CheckResetConditions(int force);

    int GetPaused() const { return m_bPaused.load(); }
    void SetPaused(int paused) { m_bPaused.store(paused); }

    const std::string& GetLogTarget() const { return m_strLogTarget; }
    void SetLogTarget(const std::string& target) { m_strLogTarget = target; }
    int32_t GetLogToDatabase() const { return m_bLogToDatabase; }
    void SetLogToDatabase(int32_t on) { m_bLogToDatabase = on; }

    using PassObserver = std::function<void(CAlarmList&, EPass, int force)>;
    static void SetPassObserver(PassObserver observer);

private:
    void RunPass(EPass pass, std::atomic<int>& running, int force);

    CSectionLock m_lock;
    std::vector<CObject*> m_alarms; // owned; none can be made yet
    std::string m_strLogTarget = "Alarms.dat";
    int32_t m_bLogToDatabase = 0;
    std::atomic<int> m_bPaused{0};
    std::atomic<int> m_bFiring{0};
    std::atomic<int> m_bResetting{0};
};
