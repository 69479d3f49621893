#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/section_lock.h"
#include "expr/channel_specifier.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "platform/thread.h"
#include "scripting/variable_list.h"

class CPID;
class CSequence;

// What a loop stores in the document; the defaults are those of a new loop. The I and D
// times are in minutes.
struct SPIDSettings {
    double P = 1.0;
    double I = 0;
    double D = 0;
    double SPMax = 100;
    double SPMin = 0;
    double OutMax = 100;
    double OutMin = -100;
    double IntLimit = 0;  // bound of the integral sum; 0 = unbounded
    uint32_t PIDType = 0; // 0: P * (e + i/I - D*dPV); other: P*e + i/I - D*dPV
    int32_t ReverseActing = 0;
    double LoopInterval = 1.0; // seconds between passes
    uint32_t HistoryLength = 3600;
    std::string PVExpression;
    std::string SPExpression;
    std::string OutputChannel; // the name the output is assigned to
    std::string EventScript;
    int32_t AutoStart = 0;
    int32_t ResetOnSPChange = 1;
    int32_t ResetOnStart = 1;
};

// The state of one PID loop that its thread works on: settings, run flags, loop memory,
// the results of the last pass, the autotune, the SP/PV/OV history, and the pass itself.
// The loop (CPID) and its thread share it, so a thread that is still finishing a pass
// when its loop is deleted never reaches freed memory.
//
// Locking: `lock` is the loop's own lock and guards every public field. A pass takes it
// briefly (to copy the settings, to store its results, to record the history) and never
// holds it while it evaluates the expressions under the document lock, runs the event
// script or assigns the output. Lock order: document, connection, list, then this lock.
class CPIDCore : public std::enable_shared_from_this<CPIDCore> {
public:
    // SP that no pass has seen: a thread's first pass takes any other SP as a change.
    static constexpr double kNoPreviousSP = -100000;
    // History lengths from this one on leave the history off.
    static constexpr uint32_t kMaxHistoryLength = 100000;

    CPIDCore();
    ~CPIDCore();
    CPIDCore(const CPIDCore&) = delete;
    CPIDCore& operator=(const CPIDCore&) = delete;

    CSectionLock lock;

    // --- Guarded by the lock ---------------------------------------------------------
    std::string Name;
    SPIDSettings Settings;
    int32_t Running = 0;      // the loop writes its output
    int32_t ThreadActive = 0; // the thread goes on with its passes
    // Loop memory: filtered PV of the last three passes (newest first), clock seconds of
    // the last pass, the last two intervals in minutes.
    double PastPV1 = 0, PastPV2 = 0, PastPV3 = 0;
    double LastPassTime = 0;
    double PastDt1 = 0, PastDt2 = 0;
    double LastError = 0;
    uint32_t SampleCount = 0; // 0 to 4
    double IntegralSum = 0;
    // Results of the last pass.
    double LastCalcedPV = 0, LastCalcedSP = 0, LastOutput = 0;
    double LastEffectP = 0, LastEffectI = 0, LastEffectD = 0;
    // Autotune: the results (I and D in minutes) and the relay test's state.
    double AutoTune_P = 0, AutoTune_I = 0, AutoTune_D = 0;
    int32_t AutoTuneActive = 0;
    double RelayHeight = 0;
    double RelayBase = 0; // the output of the last normal pass
    double PeakPV = 0, PeakTime = 0, PrevPeakTime = 0;
    int32_t AutoTuneFirstPass = 0;
    int32_t PeakSeen = 0;
    // History, index 0 newest; HistoryCount valid points. The arrays change size only in
    // SetHistoryLength; HistoryCount may exceed them after a shorter length was read.
    std::vector<float> PVHistoryValues, SPHistoryValues, OVHistoryValues;
    std::vector<double> HistoryTimes;
    uint32_t HistoryCount = 0;
    // The loop whose tree node a status refresh concerns; cleared when the loop goes.
    CPID* Owner = nullptr;

    // Set by any thread after a script changed the loop: the next pass compiles both
    // expressions again.
    std::atomic<bool> Recompile{false};

    // --- Operations (each takes the lock itself) ----------------------------------------
    // Clears the loop memory and ends an autotune (a start, or a changed SP).
    void ClearMemory();
    // 0 < n < 100000: the arrays hold n points (kept points stay, new ones are 0); 0 empties
    // them; larger lengths leave them. HistoryLength is n, or 0 when the history is off.
    void SetHistoryLength(uint32_t n);
    void StartAutoTune(double height);
    void StopAutoTune();
    void AcceptAutoTune();
    // Sends the loop's running state to the linked instances and asks for a refresh of its
    // tree node; nothing without a document.
    void SendStatus();

    // The loop's thread: Start makes it when there is none (0 when it cannot be made) and
    // wakes it; StopThread ends it and waits for it (up to the stop grace); ReleaseThread
    // only tells it to end, for a loop that is going away.
    int Start();
    int Stop();
    void StopThread();
    void ReleaseThread();
    bool HasThread() const { return !m_thread.IsEmpty(); }

    // One pass of the control algorithm at clock time `now` (the thread passes the
    // clock). Answers how long the thread sleeps before the next pass, in milliseconds.
    uint32_t RunPass(double now);
    // Forgets the SP of the previous pass, as a starting thread does.
    void ForgetPreviousSP() { m_previousSP = kNoPreviousSP; }

    // The history as a value of one column, newest first, with its times: the PV (0), SP
    // (1) or OV (2) history. Empty when that array does not match the times.
    void GetHistory(int which, CValue& value);

private:
    static uint32_t ThreadMain(std::shared_ptr<CPIDCore> core, uint64_t generation);
    // Whether the thread of that generation should go on; clears the thread fields when not.
    bool KeepRunning(uint64_t generation);
    uint32_t Pass(double now);
    void PrepareExpressions();
    // Evaluates PV and SP under the document lock (0 each when they cannot be evaluated).
    void EvaluateInputs(double& pv, double& sp);
    // The pass's output as the event script leaves it.
    double RunEvent(double output);
    void WriteOutput(double output);
    void RecordHistory(double pv, double sp, double output, double now);
    // Peak bookkeeping of the relay test, under the lock.
    void TrackPeaks(double pv, double sp, double now);
    uint32_t SleepMilliseconds();

    CThreadHandle m_thread;
    uint64_t m_generation = 0; // under the lock: the thread that may run

    // The thread's own (one pass at a time).
    SPIDSettings m_snapshot;
    CFormulaList m_compiledPV;
    CFormulaList m_compiledSP;
    std::string m_compiledPVText;
    std::string m_compiledSPText;
    CChannelSpecifier m_output;
    std::string m_outputText;
    double m_previousSP = kNoPreviousSP;
    CValue m_work;
    CVariableList m_privateVariables;
    std::unique_ptr<CSequence> m_eventSequence;
};
