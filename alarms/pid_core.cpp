/*
 * Runs a control loop on a worker thread that alternates RunPass with an alertable sleep, which a
 * queued APC can cut short. A pass copies the settings, evaluates PV and SP, computes the three
 * effects and updates the loop memory under the lock, lets the event script replace their sum,
 * then limits, records and writes it. During a relay test the pass outputs a two-level signal
 * instead, and TrackPeaks derives gains from the PV's swings. Start reuses a live thread or makes
 * one with a new generation number, which KeepRunning checks between passes to retire an older
 * thread.
 */
#include "alarms/pid_core.h"

#include <algorithm>
#include <cmath>

#include "alarms/pid.h"
#include "alarms/pid_list.h"
#include "core/alert.h"
#include "core/clock.h"
#include "core/string_table.h"
#include "core/thread_services.h"
#include "document/broadcaster.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "sequences/sequence.h"

namespace {

// "C1014 Unable to start PID thread"
constexpr int kIdsCannotStartThread = 8104;
constexpr uint32_t kZeroRangeSleepMs = 1000;
constexpr double kShortestInterval = 0.01;
constexpr double kIntervalForShort = 0.1;

// A term that is not a number counts as 0, so that nothing undefined reaches the output.
double Term(double value) {
    return std::isnan(value) ? 0.0 : value;
}

// The filtered PV by the number of earlier samples: newer samples weigh more.
double FilterPV(uint32_t n, double pv, double past1, double past2, double past3) {
    // Each row of weights adds up to 1, so a steady PV passes unchanged. The past values are
    // themselves filtered: with n = 1, pv = 10 and past1 = 20 the result is 6.6 + 6.8 = 13.4.
    switch (n) {
    case 0:
        return pv;
    case 1:
        return 0.66 * pv + 0.34 * past1;
    case 2:
        return 0.6 * pv + 0.3 * past1 + 0.1 * past2;
    default:
        return 0.5 * pv + 0.25 * past1 + 0.175 * past2 + 0.075 * past3;
    }
}

// Copies from the back because source and target overlap: {5, 4, 3} becomes {5, 5, 4}, and
// RecordHistory then overwrites element 0.
template <class T> void ShiftTowardsEnd(std::vector<T>& values) {
    if (values.size() > 1) std::copy_backward(values.begin(), values.end() - 1, values.end());
}

} // namespace

CPIDCore::CPIDCore() : m_eventSequence(std::make_unique<CSequence>()) {
    m_eventSequence->SetNoStatus(1);
    // Declared in this order; the pass sets them in its own.
    for (const char* name : {"effectI", "effectD", "effectP", "calcedSP", "calcedPV"})
        m_privateVariables.DeclareVariable(name, 0, 0, 0);
    SetHistoryLength(Settings.HistoryLength);
}

CPIDCore::~CPIDCore() {
    DeleteFormulaItems(m_compiledPV);
    DeleteFormulaItems(m_compiledSP);
}

// --- Memory, history, autotune, status ----------------------------------------------------

void CPIDCore::ClearMemory() {
    CSingleLock guard(&lock, true);
    PastPV1 = PastPV2 = PastPV3 = 0;
    LastError = 0;
    IntegralSum = 0;
    LastPassTime = 0;
    PastDt1 = PastDt2 = 0;
    SampleCount = 0;
    AutoTuneFirstPass = 0;
    AutoTuneActive = 0;
}

void CPIDCore::SetHistoryLength(uint32_t n) {
    CSingleLock guard(&lock, true);
    // Set to 0 first, so the early return below leaves the history off; the real length is stored
    // only once the four arrays have been resized.
    Settings.HistoryLength = 0;
    if (n >= kMaxHistoryLength) return;
    PVHistoryValues.resize(n);
    SPHistoryValues.resize(n);
    OVHistoryValues.resize(n);
    HistoryTimes.resize(n);
    Settings.HistoryLength = n;
}

void CPIDCore::StartAutoTune(double height) {
    CSingleLock guard(&lock, true);
    RelayHeight = height;
    // 0 means no peak has been timed yet. TrackPeaks needs two timed peaks before it computes
    // gains, so the results stay 0 until then.
    PrevPeakTime = 0;
    AutoTune_P = AutoTune_I = AutoTune_D = 0;
    AutoTuneActive = 1;
    AutoTuneFirstPass = 1;
}

void CPIDCore::StopAutoTune() {
    CSingleLock guard(&lock, true);
    AutoTuneActive = 0;
}

void CPIDCore::AcceptAutoTune() {
    CSingleLock guard(&lock, true);
    Settings.P = AutoTune_P;
    Settings.D = AutoTune_D;
    Settings.I = AutoTune_I;
    AutoTuneActive = 0;
}

void CPIDCore::SendStatus() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    auto status = std::make_unique<CPIDStatus>();
    {
        // Owner is used under the lock because ReleaseThread clears it under the same lock. The
        // message goes to the broadcaster only after the lock is released.
        CSingleLock guard(&lock, true);
        status->m_strPID = Name;
        status->m_bRunning = static_cast<uint32_t>(Running);
        if (Owner) Owner->QueueTreeUpdate();
    }
    doc->GetBroadcaster().Send(std::move(status), 0);
}

void CPIDCore::GetHistory(int which, CValue& value) {
    CSingleLock guard(&lock, true);
    const std::vector<float>& values = which == 0   ? PVHistoryValues
                                       : which == 1 ? SPHistoryValues
                                                    : OVHistoryValues;
    if (values.empty() || values.size() != HistoryTimes.size()) {
        value.Clear();
        return;
    }
    // Only slots already filled are returned: after 12 passes a 3600-point array gives 12 points.
    // The array size caps a count left over from a longer history.
    const size_t count = std::min<size_t>(HistoryCount, values.size());
    const std::vector<float> points(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
    const std::vector<double> times(HistoryTimes.begin(),
                                    HistoryTimes.begin() + static_cast<std::ptrdiff_t>(count));
    value.SetFromFloatArrays(points, static_cast<uint32_t>(count), 1, 1, &times);
}

// --- The thread -----------------------------------------------------------------------------

int CPIDCore::Start() {
    {
        CSingleLock guard(&lock, true);
        if (Running) return 1;
        if (Settings.ResetOnStart) ClearMemory();
        Running = 1;
        // A thread left over from Stop is still active and is reused. One that was told to end is
        // replaced even if it has not finished yet.
        if (!ThreadActive || m_thread.IsEmpty()) {
            ThreadActive = 1;
            // Raised before the new thread exists, so an older thread that is still finishing
            // fails the check in KeepRunning and leaves the new thread's handle and run flags
            // alone.
            const uint64_t generation = ++m_generation;
            try {
                auto thread = CWorkerThread::Create(
                    [core = shared_from_this(), generation] { return ThreadMain(core, generation); },
                    THREAD_PRIORITY_HIGHEST, true);
                m_thread.Set(thread);
                thread->Resume();
            } catch (...) {
                PostAlertFromResource(kIdsCannotStartThread);
                ThreadActive = 0;
                Running = 0;
                return 0;
            }
        }
        // A sleeping loop runs a pass at once.
        if (auto thread = m_thread.Get()) QueueApc(*thread, NoOpApc, 0);
    }
    SendStatus();
    return 1;
}

int CPIDCore::Stop() {
    {
        CSingleLock guard(&lock, true);
        Running = 0;
        AutoTuneFirstPass = 0;
        AutoTuneActive = 0;
    }
    SendStatus();
    return 0;
}

void CPIDCore::StopThread() {
    {
        CSingleLock guard(&lock, true);
        ThreadActive = 0;
        Running = 0;
    }
    // Waits without the lock, because the ending thread needs it to finish its pass and to run
    // KeepRunning.
    StopThreadWithApc(m_thread, 0);
    m_thread.Clear();
}

void CPIDCore::ReleaseThread() {
    {
        CSingleLock guard(&lock, true);
        ThreadActive = 0;
        Running = 0;
        Owner = nullptr;
    }
    // Wakes a sleeping thread so that it sees ThreadActive at 0 now rather than after its
    // interval. No wait is needed, as the thread holds its own reference to this object.
    if (auto thread = m_thread.Get()) QueueApc(*thread, NoOpApc, 0);
}

bool CPIDCore::KeepRunning(uint64_t generation) {
    CSingleLock guard(&lock, true);
    if (generation != m_generation) return false; // a newer thread has taken over
    if (ThreadActive) return true;
    Running = 0;
    m_thread.Clear();
    return false;
}

uint32_t CPIDCore::ThreadMain(std::shared_ptr<CPIDCore> core, uint64_t generation) {
    try {
        CControlDoc* doc = nullptr;
        if (!GetDocument(doc)) {
            {
                CSingleLock guard(&core->lock, true);
                core->ThreadActive = 0;
            }
            // Called for its cleanup, not its answer: with ThreadActive at 0 it clears Running and
            // the handle, so a later Start makes a thread again.
            core->KeepRunning(generation);
            return 2;
        }
        int32_t running = 0;
        {
            CSingleLock guard(&core->lock, true);
            running = core->Running;
        }
        if (!running) SleepAlertable(kInfinite);
        core->ForgetPreviousSP();
        core->SendStatus();
        double mark = GetClockTime();
        while (core->KeepRunning(generation)) {
            const uint32_t sleepMs = core->RunPass(GetClockTime());
            // A clock set back by more than a second sends the status again.
            const double now = GetClockTime();
            if (now < mark - 1) {
                mark = now;
                core->SendStatus();
            }
            SleepAlertable(sleepMs);
        }
        return 0;
    } catch (...) {
        PostAlert("Unknown error in PID thread");
        {
            CSingleLock guard(&core->lock, true);
            core->ThreadActive = 0;
        }
        core->KeepRunning(generation);
        return 1;
    }
}

// --- One pass ------------------------------------------------------------------------------

uint32_t CPIDCore::RunPass(double now) {
    try {
        return Pass(now);
    } catch (...) {
        // Only Running is cleared, so the thread goes on with its passes but writes no output
        // until the next Start.
        PostAlert("Unknown error running PID, loop stopped.");
        {
            CSingleLock guard(&lock, true);
            Running = 0;
        }
        SendStatus();
        return SleepMilliseconds();
    }
}

void CPIDCore::PrepareExpressions() {
    // Reads and clears the request in one step, so one that arrives during compilation is kept for
    // the next pass.
    if (Recompile.exchange(false)) {
        DeleteFormulaItems(m_compiledPV);
        DeleteFormulaItems(m_compiledSP);
    }
    std::string error;
    // A list that is still empty is compiled again on the next pass, even when its text has not
    // changed.
    if (m_compiledPV.empty() || m_snapshot.PVExpression != m_compiledPVText) {
        CompileExpression(m_snapshot.PVExpression, m_compiledPV, error);
        m_compiledPVText = m_snapshot.PVExpression;
    }
    if (m_compiledSP.empty() || m_snapshot.SPExpression != m_compiledSPText) {
        CompileExpression(m_snapshot.SPExpression, m_compiledSP, error);
        m_compiledSPText = m_snapshot.SPExpression;
    }
}

void CPIDCore::EvaluateInputs(double& pv, double& sp) {
    pv = 0;
    sp = 0;
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
    if (EvaluateFormulaInDocument(&m_compiledPV, nullptr, m_work, nullptr)) pv = m_work.GetNumber();
    if (EvaluateFormulaInDocument(&m_compiledSP, nullptr, m_work, nullptr)) sp = m_work.GetNumber();
}

uint32_t CPIDCore::Pass(double now) {
    {
        CSingleLock guard(&lock, true);
        // The rest of the pass reads this copy without the lock, so a setting changed meanwhile
        // mostly takes effect on the next pass. The history length and loop interval are read
        // live.
        m_snapshot = Settings;
    }
    const SPIDSettings& s = m_snapshot;
    PrepareExpressions();
    double pv = 0;
    double sp = 0;
    EvaluateInputs(pv, sp);

    double output = 0;
    double effectP = 0;
    double effectI = 0;
    double effectD = 0;
    double pvFiltered = 0;
    bool autotune = false;
    {
        CSingleLock guard(&lock, true);
        // Must come before SampleCount is read, so that a reset makes this pass count as the
        // first. With ResetOnSPChange set, an SP that differs on each pass keeps n at 0 and leaves
        // only the P effect.
        if (sp != m_previousSP) {
            m_previousSP = sp;
            if (s.ResetOnSPChange) ClearMemory();
        }
        const uint32_t n = SampleCount;
        pvFiltered = FilterPV(n, pv, PastPV1, PastPV2, PastPV3);
        LastCalcedPV = pvFiltered;
        LastCalcedSP = sp;

        // A zero SP range stops the output; the memory and the pass time stay.
        if (s.SPMax - s.SPMin == 0) {
            Running = 0;
            AutoTuneFirstPass = 0;
            AutoTuneActive = 0;
            // Released here because SendStatus passes its message to the broadcaster, which must
            // not happen under this lock.
            guard.Unlock();
            SendStatus();
            return kZeroRangeSleepMs;
        }

        const double dt = (now - LastPassTime) / 60;
        LastPassTime = now;
        // Without a positive interval there is nothing to integrate or differentiate.
        const bool timed = n >= 1 && dt > 0;
        const double e = sp - pvFiltered;

        effectP = Term(s.P * e);
        LastEffectP = effectP;

        if (s.I != 0) {
            if (timed) {
                // Large errors add little to the sum, which limits wind-up. With an SP range of
                // 100, e = 1 gives 1 / 1.1 = 0.91 and e = 10 gives 1 / 11 = 0.09.
                const double weight = 1 / (10 * e * e / (s.SPMax - s.SPMin) + 1);
                const double step = n == 1 ? weight * e * dt : weight * (e + LastError) * dt * 0.5;
                const double sum = IntegralSum + step;
                // A sum that is not finite is dropped, since it would spoil the later sums too.
                if (std::isfinite(sum)) IntegralSum = sum;
            }
            if (s.IntLimit != 0) {
                if (IntegralSum > s.IntLimit) IntegralSum = s.IntLimit;
                if (IntegralSum < -s.IntLimit) IntegralSum = -s.IntLimit;
            }
            if (timed) effectI = Term(s.PIDType == 0 ? (s.P / s.I) * IntegralSum : (1 / s.I) * IntegralSum);
        }
        LastEffectI = effectI;

        if (timed) {
            // Averages the slopes back to the last one, two or three passes to calm noise. For
            // filtered PVs of 10, 12 and 15 one minute apart, n = 2 gives (3 + 2.5) / 2 = 2.75 per
            // minute. The huge first interval is never used: it has left PastDt1 by n = 2 and
            // PastDt2 by n = 3.
            double slope = (pvFiltered - PastPV1) / dt;
            if (n == 2) {
                slope = 0.5 * (slope + (pvFiltered - PastPV2) / (dt + PastDt1));
            } else if (n >= 3) {
                slope = (slope + (pvFiltered - PastPV2) / (dt + PastDt1) +
                         (pvFiltered - PastPV3) / (dt + PastDt1 + PastDt2)) /
                        3;
            }
            // Works on the PV, not the error, so a rising PV lowers the output and a step in SP
            // causes no spike here.
            effectD = -s.D * slope;
            if (s.PIDType == 0) effectD *= s.P;
            effectD = Term(effectD);
        }
        LastEffectD = effectD;

        if (n < 4) SampleCount = n + 1;
        LastError = e;
        // The oldest values move first; the other order would overwrite them before they are
        // passed on.
        PastDt2 = PastDt1;
        PastDt1 = dt;
        PastPV3 = PastPV2;
        PastPV2 = PastPV1;
        PastPV1 = pvFiltered;

        autotune = AutoTuneActive != 0;
        if (autotune) {
            // A base of 40 and a height of 5 give 45 while the P effect is zero or positive, and
            // 35 otherwise. RelayBase is set only in the other branch, so it stays fixed during
            // the test.
            output = RelayBase + (effectP >= 0 ? 1 : -1) * RelayHeight;
        } else {
            output = effectI + effectD + effectP;
            RelayBase = output;
        }
    }

    if (!autotune) {
        // Stored in place: the variables are plain numbers, and a warm pass allocates nothing.
        const auto post = [this](const char* name, double number) {
            m_work.SetSingleNumber(number, nullptr);
            m_privateVariables.StoreVariableValue(name, m_work);
        };
        post("calcedPV", pvFiltered);
        post("calcedSP", sp);
        post("effectI", effectI);
        post("effectP", effectP);
        post("effectD", effectD);
        // Removes the last posted number, so RunEvent cannot mistake it for a result of the
        // script.
        m_work.Clear();
        output = RunEvent(output);
    }

    // Reversed before limiting, so the limits apply to the value that is written: 30 becomes -30,
    // and an OutMin of -20 then makes it -20.
    if (s.ReverseActing) output = -output;
    if (output > s.OutMax) output = s.OutMax;
    if (output < s.OutMin) output = s.OutMin;
    // NaN fails both comparisons above and would pass the limits unchanged.
    output = Term(output);

    int32_t running = 0;
    {
        CSingleLock guard(&lock, true);
        LastOutput = output;
        RecordHistory(pv, sp, output, now);
        // Read after the event script, so a Stop during the script keeps this output from being
        // written, though the history still records it.
        running = Running;
    }
    if (running) WriteOutput(output);
    {
        CSingleLock guard(&lock, true);
        if (AutoTuneActive) TrackPeaks(pv, sp, now);
    }
    return SleepMilliseconds();
}

double CPIDCore::RunEvent(double output) {
    if (m_snapshot.EventScript.empty()) return output;
    std::string error;
    if (m_eventSequence->CallSynchronous(m_snapshot.EventScript, &error, &m_privateVariables, &m_work,
                                         nullptr, "")) {
        // A result without rows or one that is NaN leaves the computed output as it is, and so
        // does a failed script.
        if (m_work.GetRows() >= 1) {
            const double replaced = m_work.GetNumber();
            if (!std::isnan(replaced)) output = replaced;
        }
    } else if (!error.empty()) {
        PostAlert(error);
    }
    return output;
}

void CPIDCore::RecordHistory(double pv, double sp, double output, double now) {
    CSingleLock guard(&lock, true);
    // Taken from the live settings, not the snapshot, because the arrays may have been resized
    // since the pass began.
    const uint32_t length = Settings.HistoryLength;
    if (length > 1 && PVHistoryValues.size() > 1) {
        ShiftTowardsEnd(PVHistoryValues);
        ShiftTowardsEnd(SPHistoryValues);
        ShiftTowardsEnd(OVHistoryValues);
        ShiftTowardsEnd(HistoryTimes);
    }
    if (length == 0) return;
    if (!PVHistoryValues.empty()) PVHistoryValues[0] = static_cast<float>(pv);
    if (!SPHistoryValues.empty()) SPHistoryValues[0] = static_cast<float>(sp);
    if (!OVHistoryValues.empty()) OVHistoryValues[0] = static_cast<float>(output);
    if (!HistoryTimes.empty()) HistoryTimes[0] = now;
    HistoryCount = std::min(HistoryCount + 1, length);
}

void CPIDCore::WriteOutput(double output) {
    if (m_snapshot.OutputChannel.empty()) return;
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    // The specifier is kept between passes and set again only when the output name changes.
    if (m_outputText != m_snapshot.OutputChannel) {
        m_output.ResetAndSetText(m_snapshot.OutputChannel);
        m_outputText = m_snapshot.OutputChannel;
    }
    m_work.SetSingleNumber(output, nullptr);
    std::string error; // not looked at
    DocumentSetGlobalMember(*doc, m_output, m_work, error);
}

void CPIDCore::TrackPeaks(double pv, double sp, double now) {
    if (AutoTuneFirstPass) {
        // Starting from SP means that only a PV above it can count as a peak.
        PeakPV = sp;
        AutoTuneFirstPass = 0;
        PeakSeen = 1;
    }
    if (pv > PeakPV && pv > sp) {
        PeakPV = pv;
        PeakTime = now;
        PeakSeen = 1;
    }
    // The first pass below SP closes a swing; clearing PeakSeen keeps further passes below SP from
    // counting it again.
    if (pv < sp && PeakSeen) {
        PeakSeen = 0;
        const double amplitude = PeakPV - sp;
        // Ku = 4 d / (pi a); the gain is Ku / 1.7, the times an eighth and a half period.
        if (PrevPeakTime != 0 && amplitude > 0) {
            const double period = PeakTime - PrevPeakTime;
            AutoTune_P = (RelayHeight / amplitude) * 1.2732395447715545 * 0.5882352941176471;
            AutoTune_D = period * 0.125 / 60;
            AutoTune_I = period * 0.5 / 60;
        }
        PrevPeakTime = PeakTime;
        // Lowers the mark halfway to SP, so a somewhat smaller next peak still counts: with SP 50
        // and a peak of 52, the next one must exceed 51.
        PeakPV = PeakPV - (PeakPV - sp) * 0.5;
    }
}

uint32_t CPIDCore::SleepMilliseconds() {
    CSingleLock guard(&lock, true);
    double& interval = Settings.LoopInterval;
    // Written as a negation so that NaN is caught too. The reference puts the replacement into the
    // settings: 0.005 s becomes 0.1 s, a sleep of 100 ms.
    if (!(interval >= kShortestInterval)) interval = kIntervalForShort;
    // The cap keeps the conversion within 32 bits, where a larger value would be undefined.
    return static_cast<uint32_t>(std::min(interval * 1000, 4.0e9));
}
