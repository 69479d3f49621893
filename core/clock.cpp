#include "core/clock.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/install_folder.h"
#include "platform/library.h"
#include "platform/profile.h"
#include "platform/thread.h"

namespace {

constexpr int kDefaultMaxSpinTime = 2;
constexpr int kMaxSpinTimeLimit = 20;
constexpr double kBiasUnknown = -999;
// A wait sleeps until its target less the thread's expected wake-up delay and busy-waits
// the rest. The final window never exceeds this ("MaxSpinTime" 0 turns the spin off; any
// other setting, in whole milliseconds, is longer than the window and leaves it): it covers
// the wake-up delay of a timed sleep on an unloaded machine, and beyond it a thread that
// waits half a second or more would spin longer each tick than a 10 Hz one does.
constexpr double kLongestSpinNs = 50000;
// Nor more than this share of the wait itself (from the call to the target): on a loaded
// machine sleeps end later and the learnt delay grows toward the window's limit, and a
// thread that waits 10 ms would spin for 0.5% of a core. Bounded so, a thread spins for at
// most 0.05% of a core whatever its interval (a 10 Hz group for 50 us a tick): ticks need
// to be right within milliseconds, not microseconds, and a wait still ends no later than a
// bare absolute-deadline sleep, since it sleeps to the same deadline less the window.
constexpr double kSpinShareOfWait = 1.0 / 2000;
constexpr int64_t kLongestSleepNs = 1000000000;

// How late this thread's timed sleeps end, learnt from the sleeps themselves (the way a
// retransmission time-out is estimated): the smoothed delay plus four times its smoothed
// deviation covers nearly every wake-up without spinning much longer than needed.
struct SWakeDelay {
    double meanNs = 50000;
    double deviationNs = 0;

    void Learn(double delayNs) {
        const double error = delayNs - meanNs;
        meanNs += error / 8;
        deviationNs += (std::fabs(error) - deviationNs) / 4;
    }
    double Lead(double limitNs) const { return std::clamp(meanNs + 4 * deviationNs, 0.0, limitNs); }
};
thread_local SWakeDelay t_wakeDelay;

// Clock state: written once under the once-flags, read without locks afterwards.
std::once_flag g_anchorOnce;
std::once_flag g_spinOnce;
// Set while this thread reads the spin setting: reading the profile can post an alert
// (a damaged settings file is moved aside), and the alert asks the clock for the time.
thread_local bool t_readingSpinSetting = false;
int64_t g_anchorTime = 0;
int64_t g_anchorCount = 0;
int64_t g_frequency = 0;
bool g_counterInUse = false;
std::atomic<int32_t> g_maxSpinTime{kDefaultMaxSpinTime};

std::once_flag g_biasOnce;
std::atomic<double> g_bias{kBiasUnknown};

std::once_flag g_outsideOnce;
// Set once the built-in clock is anchored, its spin setting read and the bias computed (and
// no outside source took over): a read then skips the once-checks, each of which costs as
// much as the counter read itself.
std::atomic<bool> g_clockSettled{false};
// Kept loaded for the rest of the run, past static destruction too: a worker may still
// read the clock while the process ends.
std::shared_ptr<CNamedLibrary>* g_outsideLibrary = nullptr;
using GetTimeFn = double (*)();
GetTimeFn g_outsideGetTime = nullptr;

int64_t SystemNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The anchor touches nothing outside the clock, so nothing it calls can come back here.
void AnchorClock() {
    tzset();
    g_counterInUse = false;
    if (QueryPerformanceFrequency(&g_frequency) && g_frequency > 0) {
        g_anchorTime = SystemNanoseconds();
        g_counterInUse = QueryPerformanceCounter(&g_anchorCount);
    }
}

// Marks this thread as reading the spin setting for as long as it lives.
struct SReadingSpinSetting {
    SReadingSpinSetting() { t_readingSpinSetting = true; }
    ~SReadingSpinSetting() { t_readingSpinSetting = false; }
};

void ReadSpinSetting() {
    SReadingSpinSetting reading;
    // Written straight back so that the entry always exists for the user to change.
    const int maxSpin = GetProfileInt("Settings", "MaxSpinTime", kDefaultMaxSpinTime);
    WriteProfileInt("Settings", "MaxSpinTime", maxSpin);
    g_maxSpinTime.store(maxSpin);
}

// The clock's one-time start: the anchor first, then the spin setting from the profile.
// The profile may call back into the clock on this thread (through an alert); that call
// finds the anchor taken and goes on without waiting for the setting it is part of.
// Other threads wait until the start is complete.
void StartClock() {
    std::call_once(g_anchorOnce, AnchorClock);
    if (!t_readingSpinSetting) std::call_once(g_spinOnce, ReadSpinSetting);
}

void ComputeBias(double seconds) {
    const time_t whole = static_cast<time_t>(std::floor(seconds));
    tm local{};
    if (!localtime_r(&whole, &local)) return;
    // tm_gmtoff is the whole local offset (standard offset plus daylight saving) for that
    // instant, which also holds for zones whose daylight shift is not one hour.
    g_bias.store(static_cast<double>(local.tm_gmtoff));
}

void ProbeOutsideSource() {
    // Before the installation folder is settled there is nowhere to look; the built-in
    // clock then serves for the whole run, so that the time base never switches.
    if (GetInstallationFolder().empty()) return;
    auto library = CNamedLibrary::Load("UserTime.dll");
    if (!library) return;
    auto getTime = library->Function<GetTimeFn>("GetTime");
    if (!getTime) return;
    g_outsideLibrary = new std::shared_ptr<CNamedLibrary>(std::move(library));
    g_outsideGetTime = getTime;
}

void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

int64_t GetClockNanoseconds() {
    if (!g_clockSettled.load(std::memory_order_acquire)) StartClock();
    int64_t count = 0;
    if (g_counterInUse && QueryPerformanceCounter(&count)) {
        const int64_t d = count - g_anchorCount;
        // A counter of nanoseconds (the usual one) needs no scaling, nor its two divisions.
        if (g_frequency == 1000000000) return g_anchorTime + d;
        const int64_t whole = d / g_frequency;
        const int64_t rest = d - whole * g_frequency;
        return g_anchorTime + whole * 1000000000 + (rest * 1000000000) / g_frequency;
    }
    return SystemNanoseconds();
}

double GetClockTime() {
    if (!g_clockSettled.load(std::memory_order_acquire)) {
        std::call_once(g_outsideOnce, ProbeOutsideSource);
        if (g_outsideGetTime) return g_outsideGetTime();
        const double s = static_cast<double>(GetClockNanoseconds()) * 1e-9;
        std::call_once(g_biasOnce, ComputeBias, s);
        // A read from inside the spin setting's own reading has not finished that once.
        if (!t_readingSpinSetting) g_clockSettled.store(true, std::memory_order_release);
        const double bias = g_bias.load(std::memory_order_relaxed);
        return (bias == kBiasUnknown ? 0.0 : bias) + s;
    }
    const double s = static_cast<double>(GetClockNanoseconds()) * 1e-9;
    const double bias = g_bias.load(std::memory_order_relaxed);
    return (bias == kBiasUnknown ? 0.0 : bias) + s;
}

double GetTimeZoneBias() {
    return g_bias.load();
}

int32_t WaitUntilTime(double target, const std::atomic<int32_t>& runFlag) {
    // The spin threshold comes from the profile with the clock's start; make sure it has
    // been read even when the outside time source keeps the built-in clock idle.
    StartClock();
    if (g_maxSpinTime.load() > kMaxSpinTimeLimit) g_maxSpinTime.store(kDefaultMaxSpinTime);
    const double spinLimitNs = std::clamp(g_maxSpinTime.load() * 1e6, 0.0, kLongestSpinNs);
    thread_local bool t_exactSleeps = false;
    if (!t_exactSleeps) {
        UseMinimalTimerSlack();
        t_exactSleeps = true;
    }

    double now = GetClockTime();
    const double spinBudgetNs = std::min(spinLimitNs, std::max(0.0, (target - now) * 1e9 * kSpinShareOfWait));
    int64_t spinStart = 0;
    while (now < target && runFlag.load() != 0) {
        // Remaining time in nanoseconds, clamped in double before the conversion so that
        // a target years ahead (or the not-a-number marker 1e308) cannot overflow.
        const double remaining = (target - now) * 1e9;
        const double lead = t_wakeDelay.Lead(spinBudgetNs);
        if (remaining > lead) {
            // One absolute-deadline sleep to the start of the final window; at most a
            // second at a time, so the run flag is read at least once a second even
            // without an APC. An APC ends it early and the loop looks again.
            const int64_t sleepNs = remaining >= static_cast<double>(kLongestSleepNs)
                                        ? kLongestSleepNs
                                        : static_cast<int64_t>(remaining - lead);
            int64_t count = 0;
            QueryPerformanceCounter(&count);
            const int64_t deadline = count + sleepNs;
            // A delay beyond the longest window was the thread being kept from running, not
            // the timer's lateness; spinning could not have covered it, so it counts as
            // the longest window only.
            if (SleepAlertableUntil(deadline) == 0 && QueryPerformanceCounter(&count))
                t_wakeDelay.Learn(std::min(static_cast<double>(count - deadline), spinLimitNs));
        } else {
            // The spin itself is bounded by the window on the counter, so that a program
            // time that stops moving (an outside time source) never holds the thread here.
            int64_t count = 0;
            QueryPerformanceCounter(&count);
            if (spinStart == 0) spinStart = count;
            if (static_cast<double>(count - spinStart) <= spinBudgetNs)
                SpinPause();
            else
                SleepAlertableUntil(count + static_cast<int64_t>(std::max(remaining, 1000.0)));
        }
        now = GetClockTime();
    }
    return runFlag.load();
}

void ReadMaxSpinTime() {
    StartClock();
    // A read from inside the clock's own start (through an alert) leaves it to the start.
    if (t_readingSpinSetting) return;
    SReadingSpinSetting reading;
    g_maxSpinTime.store(GetProfileInt("Settings", "MaxSpinTime", kDefaultMaxSpinTime));
}

int32_t GetMaxSpinTime() {
    return g_maxSpinTime.load();
}

double TimeToDate(double time) {
    const double d = time / 86400.0 + 25569.0;
    if (!(d >= 0) || d > 100000) return 0;
    return d;
}

double DateToTime(double date) {
    const double t = (date - 25569.0) * 86400.0;
    if (!(t >= 1e8) || t > 1e10) return 0;
    return t;
}
